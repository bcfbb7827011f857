// Held keys with plain widgets and the window system's own keys (xdotool): keys typed while a command
// holds them reach the keyboard focus afterwards in the order typed, an accelerator among them runs at
// its place in that order, a menu it opens takes the keys after it, text composed from dead keys stays
// composed, a click behind held keys waits for them, a box that appears meanwhile takes none of them, and
// keys the program sends itself are never held.
#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>
#include <memory>

#include "view/HeldInput.h"

class TestHeldInput : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanupTestCase();
  void keysTypedDuringAHoldFollowIt();
  void aBoxShownDuringAHoldTakesNoneOfTheKeys();
  void aWaitSetsKeysAsideButEscapeForItsWindow();
  void keysTheProgramSendsAreNotHeld();
  void composedTextFollowsInItsPlace_data();
  void composedTextFollowsInItsPlace();
  void aHeldKeyThatOpensAMenuGivesItTheKeysAfterIt();
  void aClickBehindHeldKeysWaitsForThem();

private:
  // Types `keys` (xdotool key names) into the window system's queue while this thread is blocked.
  void QueueKeys(const QStringList& keys);
  // Clicks the middle of `widget` through the window system.
  void QueueClick(QWidget* widget);

  std::unique_ptr<QWidget> m_window;
  QLineEdit* m_edit = nullptr;
  QLineEdit* m_other = nullptr;
  QStringList m_saves;  // the edit's text each time Ctrl+S ran
  int m_zooms = 0;      // View > Zoom chosen
};

void TestHeldInput::initTestCase() {
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    QSKIP("xdotool is not installed");
  m_window = std::make_unique<QWidget>();
  m_edit = new QLineEdit(m_window.get());
  m_other = new QLineEdit(m_window.get());
  auto* layout = new QVBoxLayout(m_window.get());
  layout->addWidget(m_edit);
  layout->addWidget(m_other);
  auto* menuBar = new QMenuBar(m_window.get());
  QMenu* view = menuBar->addMenu(QStringLiteral("&View"));
  connect(view->addAction(QStringLiteral("&Zoom")), &QAction::triggered, this, [this] { ++m_zooms; });
  view->addAction(QStringLiteral("&Other"));
  layout->setMenuBar(menuBar);
  auto* save = new QAction(m_window.get());
  save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  connect(save, &QAction::triggered, this, [this] { m_saves << m_edit->text(); });
  m_window->addAction(save);
  m_window->resize(400, 100);
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
  m_window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestHeldInput::init() {
  QTRY_COMPARE(HeldInput::Instance().SetAsideCount(), 0);  // nothing left from the case before
  m_window->activateWindow();
  QTRY_VERIFY(m_window->isActiveWindow());
  m_edit->setFocus();
  m_edit->clear();
  m_other->clear();
  m_saves.clear();
  m_zooms = 0;
}

void TestHeldInput::cleanupTestCase() {
  m_window.reset();
}

void TestHeldInput::QueueKeys(const QStringList& keys) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"),
                                                       QStringLiteral("20")} + keys);
  QVERIFY(xdotool.waitForFinished());
  QCOMPARE(xdotool.exitCode(), 0);
}

void TestHeldInput::QueueClick(QWidget* widget) {
  const QPoint at = widget->mapTo(widget->window(), widget->rect().center());
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(widget->window()->winId()),
                 QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
  QVERIFY(xdotool.waitForFinished());
  QCOMPARE(xdotool.exitCode(), 0);
}

// The hold of a command that waits with the window system's input left in its queue, and a wait in it
// that takes that input meanwhile (as a child process's progress wait does).
void TestHeldInput::keysTypedDuringAHoldFollowIt() {
  {
    HeldInput::Hold hold;
    QueueKeys({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("ctrl+s"), QStringLiteral("c"),
               QStringLiteral("space"), QStringLiteral("d")});
    {
      HeldInput::Wait wait;
      QTRY_VERIFY(HeldInput::Instance().SetAsideCount() >= 12);  // presses and releases
    }
    QTest::qWait(50);
    QCOMPARE(m_edit->text(), QString());  // still held: the command has not returned
    QCOMPARE(m_saves, QStringList());
  }
  QTRY_COMPARE(m_edit->text(), QStringLiteral("abc d"));
  QCOMPARE(m_saves, QStringList{QStringLiteral("ab")});
  QTRY_COMPARE(HeldInput::Instance().SetAsideCount(), 0);
}

// Return typed before a box appears would answer it: the box takes none of the keys, which reach the
// edit once the box is gone and the hold is over.
void TestHeldInput::aBoxShownDuringAHoldTakesNoneOfTheKeys() {
  QMessageBox::StandardButton answer = QMessageBox::NoButton;
  {
    HeldInput::Hold hold;
    QueueKeys({QStringLiteral("x"), QStringLiteral("Return"), QStringLiteral("y")});
    HeldInput::SetAsideQueued();
    QCOMPARE(HeldInput::Instance().SetAsideCount(), 6);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Question"), QStringLiteral("Go on?"),
                    QMessageBox::Yes | QMessageBox::No, m_window.get());
    box.setDefaultButton(QMessageBox::Yes);
    QTimer::singleShot(500, &box, [&box] { box.button(QMessageBox::No)->click(); });
    answer = QMessageBox::StandardButton(box.exec());
    m_window->activateWindow();  // the keyboard back to the window, as the program's boxes do
  }
  QCOMPARE(answer, QMessageBox::No);  // the user's own answer, not the Return typed before
  QTRY_COMPARE(m_edit->text(), QStringLiteral("xy"));
}

// While a wait runs, every key is set aside but Escape for its own window, which gets it at once.
void TestHeldInput::aWaitSetsKeysAsideButEscapeForItsWindow() {
  QWidget dialog(m_window.get(), Qt::Dialog);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  int escapes = 0;
  auto* escape = new QAction(&dialog);
  escape->setShortcut(QKeySequence(Qt::Key_Escape));
  escape->setShortcutContext(Qt::WindowShortcut);
  connect(escape, &QAction::triggered, this, [&escapes] { ++escapes; });
  dialog.addAction(escape);
  {
    HeldInput::Wait wait;
    wait.Allow(&dialog);
    dialog.show();
    dialog.activateWindow();
    QTRY_VERIFY(dialog.isActiveWindow());
    cancel->setFocus();
    QueueKeys({QStringLiteral("p"), QStringLiteral("space"), QStringLiteral("Escape"), QStringLiteral("q")});
    QTRY_COMPARE(escapes, 1);
    QTRY_VERIFY(HeldInput::Instance().SetAsideCount() >= 6);  // p, Space and q, pressed and released
    dialog.hide();
    m_window->activateWindow();
  }
  // The Space typed before Escape did not press Cancel's window's button; the keys reach the edit.
  QTRY_COMPARE(m_edit->text(), QStringLiteral("p q"));
  QCOMPARE(escapes, 1);
}

// Keys that the program sends itself (a delivered key, the key mark that follows typed keys to the page,
// a key the web view hands back) pass while typed ones are held.
void TestHeldInput::keysTheProgramSendsAreNotHeld() {
  {
    HeldInput::Wait wait;
    QTest::keyClick(m_edit, Qt::Key_Z);
    QCOMPARE(HeldInput::Instance().SetAsideCount(), 2);  // QTest's keys count as typed
    QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
    QCoreApplication::sendEvent(m_edit, &press);
    QCOMPARE(m_edit->text(), QStringLiteral("w"));
    QCOMPARE(HeldInput::Instance().SetAsideCount(), 2);
  }
  QTRY_COMPARE(m_edit->text(), QStringLiteral("wz"));
}

void TestHeldInput::composedTextFollowsInItsPlace_data() {
  QTest::addColumn<bool>("waitWindowHasTheKeyboard");
  QTest::newRow("the edit has the keyboard") << false;
  QTest::newRow("the wait's own window has it") << true;
}

// Text that the input method composes (from a dead key and the letter after it, a compose sequence, or
// an input method's own commit) during a wait reaches the edit as composed, in its place among the keys.
// The input method composes only for a widget that says it takes composed text: during the wait whatever
// has the keyboard does, the wait's own window included (a button), and afterwards each answers for
// itself again.
void TestHeldInput::composedTextFollowsInItsPlace() {
  QFETCH(bool, waitWindowHasTheKeyboard);
  const auto takesComposedText = [](QObject* object) {
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(object, &query);
    return query.value(Qt::ImEnabled).toBool();
  };
  QWidget dialog(m_window.get(), Qt::Dialog);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  QVERIFY(!takesComposedText(cancel));
  {
    HeldInput::Hold hold;
    HeldInput::Wait wait;
    wait.Allow(&dialog);
    if (waitWindowHasTheKeyboard) {
      dialog.show();
      dialog.activateWindow();
      QTRY_VERIFY(dialog.isActiveWindow());
      cancel->setFocus();
      QTRY_VERIFY(cancel->hasFocus());
    }
    QVERIFY(takesComposedText(QApplication::focusObject()));
    QueueKeys({QStringLiteral("a")});
    QTRY_COMPARE(HeldInput::Instance().SetAsideCount(), 2);
    // What the input method sends once `dead_acute e` is typed: the text, to what has the keyboard.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u00e9"));
    QCoreApplication::sendEvent(QApplication::focusObject(), &composed);
    QueueKeys({QStringLiteral("b")});
    QTRY_COMPARE(HeldInput::Instance().SetAsideCount(), 5);
    QCOMPARE(m_edit->text(), QString());  // nothing, the composed text included, went ahead of the hold
    dialog.hide();
    m_window->activateWindow();
  }
  QVERIFY(!takesComposedText(cancel));
  QTRY_COMPARE(m_edit->text(), QStringLiteral("a\u00e9b"));
  QTRY_COMPARE(HeldInput::Instance().SetAsideCount(), 0);
}

// Alt+V opens the View menu; Return typed behind it chooses the menu's first item and the letter after
// that reaches the edit, as they would without the hold.
void TestHeldInput::aHeldKeyThatOpensAMenuGivesItTheKeysAfterIt() {
  {
    HeldInput::Hold hold;
    HeldInput::Wait wait;
    QueueKeys({QStringLiteral("alt+v"), QStringLiteral("Return"), QStringLiteral("z")});
    QTRY_VERIFY(HeldInput::Instance().SetAsideCount() >= 8);  // Alt, V, Return and Z, pressed and released
  }
  QTRY_COMPARE(m_edit->text(), QStringLiteral("z"));
  QCOMPARE(m_zooms, 1);
  QVERIFY(!QApplication::activePopupWidget());
}

// A click that comes while typed keys wait for their turn waits behind them: the keys typed before it go
// where the focus was, those typed after it to the edit it clicked.
void TestHeldInput::aClickBehindHeldKeysWaitsForThem() {
  {
    HeldInput::Hold hold;
    {
      HeldInput::Wait wait;
      QueueKeys({QStringLiteral("a"), QStringLiteral("b")});
      QTRY_VERIFY(HeldInput::Instance().SetAsideCount() >= 4);
    }
    QueueClick(m_other);
    QueueKeys({QStringLiteral("c")});
    QTRY_VERIFY(HeldInput::Instance().SetAsideCount() >= 8);  // the click's press and release, then c
    QVERIFY(m_edit->hasFocus());
  }
  QTRY_COMPARE(m_other->text(), QStringLiteral("c"));
  QCOMPARE(m_edit->text(), QStringLiteral("ab"));
  QVERIFY(m_other->hasFocus());
}

QTEST_MAIN(TestHeldInput)
#include "tst_heldinput.moc"
