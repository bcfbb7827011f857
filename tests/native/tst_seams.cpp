// The real message boxes of the MessageBoxes seam: their default button and title, and a box that
// appears while the user types.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include "frame/Seams.h"
#include "view/HeldInput.h"

Q_DECLARE_METATYPE(QMessageBox::Icon)
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

class TestSeams : public QObject {
  Q_OBJECT
private slots:
  void messageBoxDefaults_data();
  void messageBoxDefaults();
  void unaskedBoxIgnoresKeysTypedAsItAppears();
  void questionThatKeepsWaiting_data();
  void questionThatKeepsWaiting();
  void unaskedBoxWaitsUntilTheTypingStops();
  void typedKeysNeverGiveUpTheDocument_data();
  void typedKeysNeverGiveUpTheDocument();
  void boxKeepsTheKeysTypedThroughIt_data();
  void boxKeepsTheKeysTypedThroughIt();
};

namespace {

// Presses `token` in `box` the way the window system delivers it (a key name as QKeySequence spells it,
// "Shift+Tab", or "click" for a mouse click on `deliberate`).
void Press(QMessageBox* box, const QString& token, QMessageBox::StandardButton deliberate) {
  if (token == QStringLiteral("click")) {
    QTest::mouseClick(box->button(deliberate), Qt::LeftButton);
    return;
  }
  if (token == QStringLiteral("Shift+Tab")) {
    QTest::keyClick(box->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    return;
  }
  const QKeyCombination key = QKeySequence(token)[0];
  QTest::keyClick(box->windowHandle(), key.key(), key.keyboardModifiers());
}

}  // namespace

void TestSeams::messageBoxDefaults_data() {
  QTest::addColumn<QMessageBox::Icon>("icon");
  QTest::addColumn<QMessageBox::StandardButtons>("buttons");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QMessageBox::StandardButton>("defaultButton");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QMessageBox::StandardButton>("asked");  // ShowWithDefault's button; NoButton: Show
  using B = QMessageBox;
  // An error whose OK opens the support page: Enter must not open it.
  QTest::newRow("warning, OK opens a page") << B::Warning << B::StandardButtons(B::Ok | B::Cancel) << "Orvel"
                                            << B::Cancel << "Orvel" << B::NoButton;
  QTest::newRow("error, OK opens a page") << B::Critical << B::StandardButtons(B::Ok | B::Cancel) << "Error"
                                          << B::Cancel << "Error" << B::NoButton;
  QTest::newRow("save prompt") << B::Warning << B::StandardButtons(B::Yes | B::No | B::Cancel) << "Orvel" << B::Yes
                               << "Orvel" << B::NoButton;
  QTest::newRow("plain message") << B::Information << B::StandardButtons(B::Ok) << "Orvel" << B::Ok << "Orvel" << B::NoButton;
  QTest::newRow("no caption") << B::Warning << B::StandardButtons(B::Ok) << "" << B::Ok << "Orvel" << B::NoButton;
  // A question whose Yes destroys something is asked with No as the default.
  QTest::newRow("overwrite question") << B::Warning << B::StandardButtons(B::Yes | B::No) << "Orvel" << B::No
                                      << "Orvel" << B::No;
}

void TestSeams::messageBoxDefaults() {
  QFETCH(QMessageBox::Icon, icon);
  QFETCH(QMessageBox::StandardButtons, buttons);
  QFETCH(QString, caption);
  QFETCH(QMessageBox::StandardButton, defaultButton);
  QFETCH(QString, title);
  QFETCH(QMessageBox::StandardButton, asked);
  QString seenTitle = QStringLiteral("<no box>");
  QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
      return;
    seenTitle = box->windowTitle();
    seenIcon = box->icon();
    // Enter answers the default button.
    QTest::keyClick(box, Qt::Key_Return);
  });
  const QString text = QStringLiteral("Something failed.");
  const QMessageBox::StandardButton answer =
      asked == QMessageBox::NoButton
          ? MessageBoxes::Instance().Show(nullptr, text, caption, icon, buttons)
          : MessageBoxes::Instance().ShowWithDefault(nullptr, text, caption, icon, buttons, asked);
  QCOMPARE(seenTitle, title);
  QCOMPARE(seenIcon, icon);
  QCOMPARE(answer, defaultButton);
}

void TestSeams::unaskedBoxIgnoresKeysTypedAsItAppears() {
  // Each key a typing user may send next would answer a plain box (Space or Enter its default, a
  // letter its button, Escape No).
  const QList<Qt::Key> keys{Qt::Key_Space, Qt::Key_Y, Qt::Key_N, Qt::Key_Return, Qt::Key_Escape};
  bool disabledWhenShown = false;
  bool openAfterKeys = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
      return;
    disabledWhenShown = !box->button(QMessageBox::Yes)->isEnabled() && !box->button(QMessageBox::No)->isEnabled();
    for (Qt::Key key : keys) {
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
      QTest::keyClick(target, key);
      QTest::keyClick(box, key);
    }
    QTest::qWait(100);
    openAfterKeys = QApplication::activeModalWidget() == box && box->isVisible();
    // Once the moment has passed the box answers as usual.
    if (!QTest::qWaitFor([box] { return box->button(QMessageBox::No)->isEnabled(); },
                         MessageBoxes::kUnaskedInputDelayMs + 5000))
      return box->reject();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_N);
  });
  const QMessageBox::StandardButton answer = MessageBoxes::Instance().ShowUnasked(
      nullptr, QStringLiteral("The editor stopped working. Reload?"), QStringLiteral("Orvel"), QMessageBox::Critical,
      QMessageBox::Yes | QMessageBox::No);
  QVERIFY(disabledWhenShown);
  QVERIFY(openAfterKeys);
  QCOMPARE(answer, QMessageBox::No);
}

// The question about an editor that does not respond: its buttons named, waiting is what Enter, Escape
// and closing the box choose, and it goes away by itself when closed from outside.
void TestSeams::questionThatKeepsWaiting_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QMessageBox::StandardButton>("expected");
  QTest::newRow("Escape") << "escape" << QMessageBox::Retry;
  QTest::newRow("Enter") << "enter" << QMessageBox::Retry;
  QTest::newRow("window closed") << "close" << QMessageBox::Retry;
  QTest::newRow("closed from outside") << "closer" << QMessageBox::Retry;
  QTest::newRow("restart clicked") << "restart" << QMessageBox::Discard;
}

void TestSeams::questionThatKeepsWaiting() {
  QFETCH(QString, action);
  QFETCH(QMessageBox::StandardButton, expected);
  BoxCloser closer;
  QStringList captions;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
      return;
    captions = {box->button(QMessageBox::Retry)->text(), box->button(QMessageBox::Discard)->text()};
    if (action == QStringLiteral("closer"))
      return closer.Close();  // at once, while the box still holds its input
    if (!QTest::qWaitFor([box] { return box->button(QMessageBox::Retry)->isEnabled(); },
                         MessageBoxes::kUnaskedInputDelayMs + 5000))
      return box->reject();
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : box;
    if (action == QStringLiteral("escape"))
      QTest::keyClick(focus, Qt::Key_Escape);
    else if (action == QStringLiteral("enter"))
      QTest::keyClick(focus, Qt::Key_Return);
    else if (action == QStringLiteral("close"))
      box->close();
    else
      box->button(QMessageBox::Discard)->click();
  });
  const QMessageBox::StandardButton answer = MessageBoxes::Instance().AskUnasked(
      nullptr, QStringLiteral("The editor is not responding."), QStringLiteral("Orvel"), QMessageBox::Warning,
      QMessageBox::Retry | QMessageBox::Discard, QMessageBox::Retry,
      {{QMessageBox::Retry, QStringLiteral("Keep Waiting")}, {QMessageBox::Discard, QStringLiteral("Restart Editor")}},
      closer);
  QCOMPARE(answer, expected);
  QCOMPARE(captions, (QStringList{QStringLiteral("Keep Waiting"), QStringLiteral("Restart Editor")}));
  QVERIFY(!QApplication::activeModalWidget());
  // Closed before it shows, it does not show.
  BoxCloser early;
  early.Close();
  QCOMPARE(MessageBoxes::Instance().AskUnasked(nullptr, QStringLiteral("x"), QString(), QMessageBox::Warning,
                                               QMessageBox::Retry | QMessageBox::Discard, QMessageBox::Retry, {}, early),
           QMessageBox::Retry);
}

// A user who keeps typing (a key every 100 ms for three seconds, far longer than the quiet time the box
// waits for) never answers the box; the first key after a pause of the quiet time does.
void TestSeams::unaskedBoxWaitsUntilTheTypingStops() {
  const QList<Qt::Key> keys{Qt::Key_Y, Qt::Key_Space, Qt::Key_Return, Qt::Key_N, Qt::Key_Escape, Qt::Key_E};
  int sent = 0;
  int answeredDuringStream = 0;  // ticks that found the box gone or its buttons enabled
  QTimer stream;
  stream.setInterval(100);
  QPointer<QMessageBox> shownBox;
  QObject::connect(&stream, &QTimer::timeout, [&] {
    if (!shownBox || !shownBox->isVisible() || shownBox->button(QMessageBox::No)->isEnabled())
      ++answeredDuringStream;
    if (!shownBox)
      return stream.stop();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : shownBox.data();
    QTest::keyClick(target, keys[sent % keys.size()]);
    if (++sent == 30)
      stream.stop();
  });
  bool releasedAfterPause = false;
  QTimer::singleShot(0, [&] {
    shownBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!shownBox)
      return;
    stream.start();
    if (!QTest::qWaitFor([&] { return !stream.isActive(); }, 20000))
      return shownBox->reject();
    // The box stays closed to input for the quiet time after the last key, then takes it.
    releasedAfterPause =
        QTest::qWaitFor([&] { return shownBox->button(QMessageBox::No)->isEnabled(); },
                        MessageBoxes::kUnaskedInputDelayMs + 5000);
    if (!releasedAfterPause)
      return shownBox->reject();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shownBox.data(), Qt::Key_N);
  });
  const QMessageBox::StandardButton answer = MessageBoxes::Instance().ShowUnasked(
      nullptr, QStringLiteral("The editor stopped working. Reload?"), QStringLiteral("Orvel"), QMessageBox::Critical,
      QMessageBox::Yes | QMessageBox::No);
  QCOMPARE(sent, 30);
  QCOMPARE(answeredDuringStream, 0);
  QVERIFY(releasedAfterPause);
  QCOMPARE(answer, QMessageBox::No);
}

// The boxes that appear while the user may be typing, and whose other choice gives the document up: the
// question about an editor that does not respond (restart, losing the unsaved changes) and the box after
// the editor's process ended (an empty document instead of the file). However the keys of a typist
// move and press (arrows, Tab, Return, Space, letters), they choose to keep waiting or to reload; only a
// click or the button's own accelerator gives up, the question's accelerator after a confirmation whose
// default keeps waiting. Keys go to the box as the window system delivers them, once it takes input.
void TestSeams::typedKeysNeverGiveUpTheDocument_data() {
  QTest::addColumn<QString>("box");       // "question" or "ended"
  QTest::addColumn<QString>("keys");      // pressed in the box, in order
  QTest::addColumn<QString>("confirm");   // pressed in the confirmation, when one comes
  QTest::addColumn<QMessageBox::StandardButton>("expected");
  using B = QMessageBox;
  const B::StandardButton keep = B::Retry, restart = B::Discard, reload = B::Yes, empty = B::No;
  for (const char* keys : {"Down Return", "Down Space", "Up Return", "Right Return", "Left Space", "Tab Return",
                           "Tab Space", "Shift+Tab Return", "Tab Right Down Tab Space", "R E S T A R T Return",
                           "Down Down Enter"}) {
    QTest::addRow("question: %s", keys) << "question" << keys << "" << keep;
    QTest::addRow("ended: %s", keys) << "ended" << keys << "" << reload;
  }
  QTest::newRow("ended: N, Return") << "ended" << "N O Return" << "" << reload;
  QTest::newRow("question: click") << "question" << "click" << "" << restart;
  QTest::newRow("question: Alt+R, then Return") << "question" << "Alt+R Return" << "Return" << keep;
  QTest::newRow("question: Alt+R, then Down Space") << "question" << "Alt+R Return" << "Down Space" << keep;
  QTest::newRow("question: Alt+R, then Tab Return") << "question" << "Alt+R Return" << "Tab Return" << keep;
  QTest::newRow("question: Alt+R, then Escape") << "question" << "Alt+R Return" << "Escape" << keep;
  QTest::newRow("question: Alt+R, then R Return") << "question" << "Alt+R Return" << "R Return" << keep;
  QTest::newRow("question: Alt+R, then Alt+R") << "question" << "Alt+R Return" << "Alt+R" << restart;
  QTest::newRow("question: Alt+R, then click") << "question" << "Alt+R Return" << "click" << restart;
  QTest::newRow("ended: click") << "ended" << "click" << "" << empty;
  QTest::newRow("ended: Alt+N") << "ended" << "Alt+N" << "" << empty;
}

void TestSeams::typedKeysNeverGiveUpTheDocument() {
  QFETCH(QString, box);
  QFETCH(QString, keys);
  QFETCH(QString, confirm);
  QFETCH(QMessageBox::StandardButton, expected);
  const bool question = box == QStringLiteral("question");
  const QMessageBox::StandardButton keepButton = question ? QMessageBox::Retry : QMessageBox::Yes;
  const QMessageBox::StandardButton deliberate = question ? QMessageBox::Discard : QMessageBox::No;
  bool released = false;
  bool answeredByKeys = false;
  QStringList confirmations;
  QTimer watch;
  QTimer::singleShot(0, [&] {
    QPointer<QMessageBox> shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!shown)
      return;
    released = QTest::qWaitFor([&] { return shown->button(keepButton)->isEnabled(); },
                               MessageBoxes::kUnaskedInputDelayMs + 5000);
    if (!released)
      return shown->reject();
    for (const QString& token : keys.split(QLatin1Char(' '))) {
      if (token.startsWith(QStringLiteral("Alt+"))) {
        // The confirmation runs inside the accelerator's key: it is answered from the event loop.
        watch.callOnTimeout([&] {
          auto* confirmation = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (!confirmation || confirmation == shown)
            return;
          watch.stop();
          confirmations << confirmation->text();
          for (const QString& inner : confirm.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (confirmation->isVisible())
              Press(confirmation, inner, deliberate);
          }
          if (confirmation->isVisible())
            confirmation->reject();
        });
        watch.start(10);
      }
      Press(shown, token, deliberate);
      if (!shown->isVisible())
        break;
    }
    answeredByKeys = !shown->isVisible();
    if (shown->isVisible())
      shown->reject();
  });
  BoxCloser closer;
  QMessageBox::StandardButton answer;
  if (question) {
    answer = MessageBoxes::Instance().AskUnasked(
        nullptr, QStringLiteral("The editor is not responding."), QStringLiteral("Orvel"), QMessageBox::Warning,
        QMessageBox::Retry | QMessageBox::Discard, QMessageBox::Retry,
        {{QMessageBox::Retry, QStringLiteral("Keep Waiting")}, {QMessageBox::Discard, QStringLiteral("&Restart Editor")}},
        closer,
        MessageBoxes::Deliberate{QMessageBox::Discard, QKeySequence(QStringLiteral("Alt+R")),
                                 QStringLiteral("Restart the editor? The unsaved changes will be lost.")});
  } else {
    answer = MessageBoxes::Instance().ShowUnasked(
        nullptr, QStringLiteral("The editor stopped working. Reload? (No starts an empty document.)"),
        QStringLiteral("Orvel"), QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
        MessageBoxes::Deliberate{QMessageBox::No, QKeySequence(QStringLiteral("Alt+N")), QString()});
  }
  QVERIFY(released);
  QVERIFY2(answeredByKeys, "the keys left the box open");
  QCOMPARE(answer, expected);
  // The accelerator of the question asks first, and only there.
  QCOMPARE(confirmations, question && keys.startsWith(QStringLiteral("Alt+"))
                              ? QStringList{QStringLiteral("Restart the editor? The unsaved changes will be lost.")}
                              : QStringList());
  QVERIFY(!QApplication::activeModalWidget());
}

// A box at the end of work that the user may have typed through (ShowKeepingKeys): it takes no key
// before a quiet time after it shows; from then on a key that types text is the user typing on. The
// keys it does not take reach the window behind it once it is gone, in order; once the user typed
// through it only Escape and a click answer it.
void TestSeams::boxKeepsTheKeysTypedThroughIt_data() {
  QTest::addColumn<QString>("asItAppears");  // keys typed before it takes input (space-separated)
  QTest::addColumn<QString>("then");         // keys typed once it takes input; the last one closes it
  QTest::addColumn<QString>("behind");       // what the line edit behind it gets afterwards
  QTest::newRow("quiet user, Return") << QString() << QStringLiteral("Return") << QString();
  QTest::newRow("quiet user, Space") << QString() << QStringLiteral("Space") << QString();
  QTest::newRow("typing on") << QString() << QStringLiteral("A Return Space Tab Escape") << QStringLiteral("a ");
  QTest::newRow("typed through") << QStringLiteral("B Space Return") << QStringLiteral("C Space Return Escape")
                                 << QStringLiteral("b c ");
  QTest::newRow("typed through, click") << QStringLiteral("D Return") << QStringLiteral("Space click")
                                        << QStringLiteral("d ");
}

void TestSeams::boxKeepsTheKeysTypedThroughIt() {
  QFETCH(QString, asItAppears);
  QFETCH(QString, then);
  QFETCH(QString, behind);
  QLineEdit edit;
  edit.show();
  QVERIFY(QTest::qWaitForWindowExposed(&edit));
  edit.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&edit));
  edit.setFocus();
  const QStringList before = asItAppears.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QStringList after = then.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  bool tookInput = false;
  bool stayedUp = true;
  bool closedByLast = false;
  QTimer::singleShot(0, [&] {
    QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
      return;
    for (const QString& key : before)
      Press(box, key, QMessageBox::Ok);
    tookInput = QTest::qWaitFor([&] { return box->button(QMessageBox::Ok)->isEnabled(); },
                                MessageBoxes::kUnaskedInputDelayMs + 5000);
    for (int i = 0; box && i < after.size(); ++i) {
      if (!box->isVisible()) {
        stayedUp = false;
        return;
      }
      Press(box, after[i], QMessageBox::Ok);
      QTest::qWait(20);
    }
    closedByLast = QTest::qWaitFor([&] { return !box || !box->isVisible(); }, 3000);
    if (!closedByLast && box)
      box->reject();
  });
  const QMessageBox::StandardButton answer = MessageBoxes::Instance().ShowKeepingKeys(
      &edit, QStringLiteral("Some content has been left out."), QStringLiteral("Orvel"), QMessageBox::Warning,
      QMessageBox::Ok);
  QVERIFY(tookInput);
  QVERIFY(stayedUp);
  QVERIFY(closedByLast);
  QCOMPARE(answer, QMessageBox::Ok);
  QTRY_COMPARE(edit.text(), behind);
  QTRY_COMPARE(HeldInput::Instance().SetAsideCount(), 0);
}

QTEST_MAIN(TestSeams)
#include "tst_seams.moc"
