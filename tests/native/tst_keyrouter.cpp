// Key routing with the focus in a real page: accelerators run their commands and never reach the
// page; typing still does; the search bar keeps its keys; middle clicks do not paste into the DOM.
#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>
#include <memory>

#include "EditorViewTestSupport.h"
#include "frame/CommandTable.h"
#include "view/CommandIds.h"
#include "view/EditorView.h"
#include "view/KeyRouter.h"

class TestKeyRouter : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void isAccelerator_data();
  void isAccelerator();
  void acceleratorsRunOnceAndThePageSeesNothing_data();
  void acceleratorsRunOnceAndThePageSeesNothing();
  void typedPunctuationReachesThePage();
  void searchBarKeepsItsKeys();
  void middleClickIsRoutedNotPasted();

private:
  // Puts the caret at the end of the page's editable element, holding `text`, with the keyboard
  // focus in the page.
  void FocusPage(const QByteArray& text);
  // Adds the page's recorded events to `events`; true once `last` is among them.
  bool CollectPageEvents(QStringList& events, const QString& last);
  QWidget* PageWidget() const { return m_view->WebView()->focusProxy(); }

  std::unique_ptr<QWidget> m_window;
  CEditorView* m_view = nullptr;
  QLineEdit* m_searchBar = nullptr;
  KeyRouter* m_router = nullptr;
  QMap<int, int> m_triggered;  // command id -> times run
};

void TestKeyRouter::initTestCase() {
  m_window = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(m_window.get());
  m_view = new CEditorView(m_window.get(), BridgeTestPage());
  m_searchBar = new QLineEdit(m_window.get());
  layout->addWidget(m_view);
  layout->addWidget(m_searchBar);
  m_window->resize(600, 400);
  m_window->show();
  QVERIFY(m_view->Create());

  // A small accelerator table: each key runs its command through a QAction of the window.
  const QList<QPair<QKeySequence, int>> table{
      {QKeySequence("Ctrl+B"), ID_WORD_STRONG}, {QKeySequence("Ctrl+I"), ID_WORD_EMPHASIS},
      {QKeySequence("Ctrl+C"), ID_EDIT_COPY},   {QKeySequence("Ctrl+Insert"), ID_EDIT_COPY},
      {QKeySequence("Ctrl+V"), ID_EDIT_PASTE},  {QKeySequence("Shift+Insert"), ID_EDIT_PASTE},
      {QKeySequence("Ctrl+X"), ID_EDIT_CUT},    {QKeySequence("Shift+Delete"), ID_EDIT_CUT},
      {QKeySequence("Ctrl+Z"), ID_EDIT_UNDO},   {QKeySequence("Ctrl+Shift+Z"), ID_EDIT_REDO},
  };
  QMap<int, QAction*> actions;
  QList<QKeySequence> keys;
  for (const auto& [sequence, id] : table) {
    QAction*& action = actions[id];
    if (!action) {
      action = new QAction(m_window.get());
      m_window->addAction(action);
      const int command = id;
      connect(action, &QAction::triggered, this, [this, command] {
        ++m_triggered[command];
        RunCommandHandler(command, nullptr, m_view);
      });
    }
    action->setShortcuts(action->shortcuts() << sequence);
    keys << sequence;
  }
  m_router = new KeyRouter(m_window.get());
  m_router->SetAccelerators(keys);
  m_router->SetSearchBar(m_searchBar);
  m_router->SetEditor(m_view);
  qApp->installEventFilter(m_router);
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
  // There is no window manager under Xvfb to activate the window.
  m_window->activateWindow();
  QApplication::setActiveWindow(m_window.get());
  QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestKeyRouter::cleanupTestCase() {
  qApp->removeEventFilter(m_router);
  m_window.reset();
}

void TestKeyRouter::FocusPage(const QByteArray& text) {
  m_view->setFocus();
  QTRY_VERIFY(PageWidget()->hasFocus());
  QCOMPARE(m_view->Execute("focusEditor", text), QByteArray("true"));
  m_view->Execute("getCalls");
  m_triggered.clear();
}

bool TestKeyRouter::CollectPageEvents(QStringList& events, const QString& last) {
  const QJsonArray seen = QJsonDocument::fromJson(m_view->Execute("getEvents")).array();
  for (const QJsonValue& event : seen)
    events << event.toString();
  return events.contains(last);
}

void TestKeyRouter::isAccelerator_data() {
  QTest::addColumn<QKeyCombination>("key");
  QTest::addColumn<bool>("result");
  QTest::newRow("Ctrl+B") << QKeyCombination(Qt::ControlModifier, Qt::Key_B) << true;
  QTest::newRow("Ctrl+B on the keypad") << QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_B)
                                        << true;
  QTest::newRow("Ctrl+Shift+B") << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_B) << false;
  QTest::newRow("B") << QKeyCombination(Qt::Key_B) << false;
  QTest::newRow("Ctrl+A") << QKeyCombination(Qt::ControlModifier, Qt::Key_A) << false;
  QTest::newRow("Ctrl+Shift+Z") << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z) << true;
  QTest::newRow("Shift+Insert") << QKeyCombination(Qt::ShiftModifier, Qt::Key_Insert) << true;
  QTest::newRow("Insert") << QKeyCombination(Qt::Key_Insert) << false;
}

void TestKeyRouter::isAccelerator() {
  QFETCH(QKeyCombination, key);
  QFETCH(bool, result);
  QCOMPARE(m_router->IsAccelerator(key), result);
}

void TestKeyRouter::acceleratorsRunOnceAndThePageSeesNothing_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("command");
  QTest::addColumn<QByteArray>("pageCalls");
  QTest::newRow("Ctrl+B") << int(Qt::Key_B) << int(Qt::ControlModifier) << ID_WORD_STRONG
                          << QByteArray(R"([["styleWordStrong"]])");
  QTest::newRow("Ctrl+I") << int(Qt::Key_I) << int(Qt::ControlModifier) << ID_WORD_EMPHASIS
                          << QByteArray(R"([["styleWordEmphasis"]])");
  QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier) << ID_EDIT_UNDO
                          << QByteArray(R"([["undo"]])");
  QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier) << ID_EDIT_REDO
                                << QByteArray(R"([["redo"]])");
  // The clipboard commands are not the view's; only the action runs.
  QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << ID_EDIT_COPY << QByteArray("[]");
  QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << int(Qt::ControlModifier) << ID_EDIT_COPY
                               << QByteArray("[]");
  QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier) << ID_EDIT_CUT << QByteArray("[]");
  QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << ID_EDIT_CUT
                                << QByteArray("[]");
  QTest::newRow("Ctrl+V") << int(Qt::Key_V) << int(Qt::ControlModifier) << ID_EDIT_PASTE << QByteArray("[]");
  QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << ID_EDIT_PASTE
                                << QByteArray("[]");
}

void TestKeyRouter::acceleratorsRunOnceAndThePageSeesNothing() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(int, command);
  QFETCH(QByteArray, pageCalls);
  FocusPage("plain text");
  m_view->Execute("selectAll");
  const QByteArray html = m_view->Execute("getHtml");
  QTest::keyClick(PageWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  QCOMPARE(m_triggered.value(command), 1);
  QCOMPARE(m_triggered.size(), 1);
  QCOMPARE(m_view->Execute("getCalls"), pageCalls);
  // A plain key afterwards: once it has arrived, anything sent before it would have arrived too.
  QTest::keyClick(PageWidget(), Qt::Key_F2);
  QStringList events;
  QTRY_VERIFY(CollectPageEvents(events, QStringLiteral("keydown:F2")));
  // QTest presses the modifier keys on their own first; the page may see those, and nothing else.
  events.removeAll(QStringLiteral("keydown:Control"));
  events.removeAll(QStringLiteral("keydown:Shift"));
  QCOMPARE(events, QStringList{"keydown:F2"});
  QCOMPARE(m_view->Execute("getHtml"), html);
}

void TestKeyRouter::typedPunctuationReachesThePage() {
  // These characters share their codes with arrow, Home and End keys on some systems.
  FocusPage("");
  QTest::keyClicks(PageWidget(), QStringLiteral(".'%(&$#"));
  QTRY_COMPARE(m_view->Execute("getText"), QByteArray(".'%(&$#"));
  QVERIFY(m_triggered.isEmpty());
}

void TestKeyRouter::searchBarKeepsItsKeys() {
  m_searchBar->setText(QStringLiteral("find me"));
  m_searchBar->setFocus();
  QTRY_VERIFY(m_searchBar->hasFocus());
  m_triggered.clear();
  m_view->Execute("getCalls");
  QTest::keyClick(m_searchBar, Qt::Key_B, Qt::ControlModifier);
  QTest::keyClick(m_searchBar, Qt::Key_Z, Qt::ControlModifier);
  QVERIFY(m_triggered.isEmpty());
  QCOMPARE(m_view->Execute("getCalls"), QByteArray("[]"));
  // The edit handled Ctrl+Z itself (its own undo).
  QVERIFY(m_searchBar->text() != QStringLiteral("find me") || !m_searchBar->isUndoAvailable());
  // Back in the page, the accelerators work again.
  FocusPage("x");
  QTest::keyClick(PageWidget(), Qt::Key_B, Qt::ControlModifier);
  QCOMPARE(m_triggered.value(ID_WORD_STRONG), 1);
}

void TestKeyRouter::middleClickIsRoutedNotPasted() {
  QSignalSpy routed(m_router, &KeyRouter::middleClickPaste);
  FocusPage("");
  const QPoint inside(40, 20);
  QTest::mouseClick(PageWidget(), Qt::MiddleButton, {}, inside);
  QCOMPARE(routed.count(), 1);
  QCOMPARE(routed.at(0).at(0).toPoint(), PageWidget()->mapToGlobal(inside));
  // A left click afterwards arrives; the middle one never did.
  QTest::mouseClick(PageWidget(), Qt::LeftButton, {}, inside);
  QStringList events;
  QTRY_VERIFY(CollectPageEvents(events, QStringLiteral("mousedown:0")));
  QVERIFY2(events == QStringList{"mousedown:0"}, qPrintable(events.join(QStringLiteral(", "))));
  QCOMPARE(m_view->Execute("getText"), QByteArray(""));
}

ORVEL_VIEW_TEST_MAIN(TestKeyRouter)
#include "tst_keyrouter.moc"
