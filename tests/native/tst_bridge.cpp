// The page bridge against a real page in Qt WebEngine: answer encodings, arguments, events during a
// call, nesting, posted work, the callback guard and the end of the renderer.
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <memory>

#include "EditorViewTestSupport.h"
#include "view/CommandIds.h"
#include "view/EditorView.h"

namespace {

// A view whose change event tries a page call, as a careless handler would.
class CallingFromCallbackView : public CEditorView {
public:
  using CEditorView::CEditorView;
  // Runs the base change handler first, then makes a page call from inside it. The answer and a
  // flag are recorded so that callFromInsideCallbackIsRefused can tell a refused call, which
  // answers empty, from a handler that never ran.
  void OnChangeDone() override {
    CEditorView::OnChangeDone();
    answerInsideCallback = Execute("answer42");
    calledInsideCallback = true;
  }
  // Starts as "not called" so that an empty answer can be told apart from the call never being
  // made.
  QByteArray answerInsideCallback = "not called";
  bool calledInsideCallback = false;
};

}  // namespace

// QtTest runs private slots in the order they are declared, which is why killedRendererEndsTheWait
// comes last. Most cases share one view; cases that need a fresh or specially built page make
// their own local view.
class TestBridge : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void answers_data();
  void answers();
  void executeBool_data();
  void executeBool();
  void argumentsArriveAsGiven_data();
  void argumentsArriveAsGiven();
  void largeArgumentAndAnswer();
  void stateIsCleanAfterEveryCall();
  void eventFunctionsTakeNoArgumentsAndYieldUndefined();
  void changeDuringCallSetsModifiedBeforeReturn();
  void nestedCallFromTimerGetsItsOwnAnswer();
  void navigationDuringCallRunsFollowLinkAfterIt();
  void selectionMadeReachesTheView();
  void callsBeforeThePageIsReadyAnswerEmpty();
  void callFromInsideCallbackIsRefused();
  void refusedNavigationKeepsThePage();
  void killedRendererEndsTheWait();

private:
  // Built once in initTestCase and released in cleanupTestCase. Each case that uses it shares the
  // same page, so whatever the page keeps, such as the target set by setTarget, carries over from
  // one case to the next.
  std::unique_ptr<CEditorView> m_view;
  // Collects the targets that Follow Link opens, as "type:target" strings, which
  // navigationDuringCallRunsFollowLinkAfterIt compares.
  RecordingCallback m_callback;
};

// Every case that uses the shared view relies on Create having succeeded and the page being alive.
void TestBridge::initTestCase() {
  m_view = ShowBridgeTestView(&m_callback);
  QVERIFY(m_view->Create());
  QVERIFY(m_view->IsPageAlive());
}

void TestBridge::cleanupTestCase() {
  m_view.reset();
}

// The table sets the encoding rules. Only integers within the signed 32-bit range, booleans and
// strings come back as text. Negative zero, 2147483648, fractions, NaN, null, objects, arrays,
// functions, undefined, thrown values and missing or empty names all answer empty.
void TestBridge::answers_data() {
  QTest::addColumn<QByteArray>("function");
  QTest::addColumn<QByteArray>("answer");
  QTest::newRow("42") << QByteArray("answer42") << QByteArray("42");
  QTest::newRow("-7") << QByteArray("answerMinus7") << QByteArray("-7");
  QTest::newRow("0") << QByteArray("answerZero") << QByteArray("0");
  QTest::newRow("-0") << QByteArray("answerMinusZero") << QByteArray("");
  QTest::newRow("2147483647") << QByteArray("answerMaxInt32") << QByteArray("2147483647");
  // 2147483647 is the largest signed 32-bit integer, so the value one past it expects an empty
  // answer.
  QTest::newRow("2147483648") << QByteArray("answerBeyondInt32") << QByteArray("");
  QTest::newRow("2.5") << QByteArray("answerFraction") << QByteArray("");
  QTest::newRow("NaN") << QByteArray("answerNaN") << QByteArray("");
  QTest::newRow("true") << QByteArray("answerTrue") << QByteArray("true");
  QTest::newRow("false") << QByteArray("answerFalse") << QByteArray("false");
  QTest::newRow("null") << QByteArray("answerNull") << QByteArray("");
  QTest::newRow("object") << QByteArray("answerObject") << QByteArray("");
  QTest::newRow("array") << QByteArray("answerArray") << QByteArray("");
  QTest::newRow("function") << QByteArray("answerFunction") << QByteArray("");
  QTest::newRow("undefined") << QByteArray("answerUndefined") << QByteArray("");
  QTest::newRow("no return") << QByteArray("answerNothing") << QByteArray("");
  QTest::newRow("non-BMP string") << QByteArray("answerNonBmp")
                                  << QByteArray("\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E \xC3\xBC \xE4\xB8\xAD");
  QTest::newRow("throws Error") << QByteArray("thrower") << QByteArray("");
  QTest::newRow("throws string") << QByteArray("throwString") << QByteArray("");
  QTest::newRow("not a function") << QByteArray("notAFunction") << QByteArray("");
  QTest::newRow("undefined name") << QByteArray("noSuchFunction") << QByteArray("");
  QTest::newRow("empty name") << QByteArray("") << QByteArray("");
}

// After every row, even a row where the page threw or the name did not exist, the handler must
// hold no pending call and no leftover answer.
void TestBridge::answers() {
  QFETCH(QByteArray, function);
  QFETCH(QByteArray, answer);
  QCOMPARE(m_view->Execute(function.constData()), answer);
  QCOMPARE(m_view->Handler()->pending(), 0);
  QCOMPARE(m_view->Handler()->answerCount(), 0);
}

// Only a boolean true or the exact string "true" gives true. A capital letter, "1", the empty
// string, false and a thrown error all give false.
void TestBridge::executeBool_data() {
  QTest::addColumn<QByteArray>("function");
  QTest::addColumn<bool>("result");
  QTest::newRow("true") << QByteArray("answerTrue") << true;
  QTest::newRow("\"true\"") << QByteArray("answerStringTrue") << true;
  QTest::newRow("\"True\"") << QByteArray("answerCapitalTrue") << false;
  QTest::newRow("\"1\"") << QByteArray("answerOne") << false;
  QTest::newRow("\"\"") << QByteArray("answerEmpty") << false;
  QTest::newRow("false") << QByteArray("answerFalse") << false;
  QTest::newRow("throws") << QByteArray("thrower") << false;
}

void TestBridge::executeBool() {
  QFETCH(QByteArray, function);
  QFETCH(bool, result);
  QCOMPARE(m_view->ExecuteBool(function.constData()), result);
}

// Arguments come back as JSON array text. Empty strings must arrive as "" rather than be dropped,
// and each row sets the argument count explicitly because a null QByteArray is not passed at all.
void TestBridge::argumentsArriveAsGiven_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<QByteArray>("first");
  QTest::addColumn<QByteArray>("second");
  QTest::addColumn<QByteArray>("seen");
  QTest::newRow("none") << 0 << QByteArray() << QByteArray() << QByteArray("[]");
  QTest::newRow("one empty") << 1 << QByteArray("") << QByteArray() << QByteArray("[\"\"]");
  QTest::newRow("one") << 1 << QByteArray("a b") << QByteArray() << QByteArray("[\"a b\"]");
  QTest::newRow("two, second empty") << 2 << QByteArray("x") << QByteArray("") << QByteArray("[\"x\",\"\"]");
  QTest::newRow("two empty") << 2 << QByteArray("") << QByteArray("") << QByteArray("[\"\",\"\"]");
  // In the echoed array, the quote, backslash and newline of the first argument come back escaped,
  // and "</script>" comes back unchanged.
  QTest::newRow("quotes, backslash, newline, script end")
      << 2 << QByteArray("\"'\\\n") << QByteArray("</script>") << QByteArray("[\"\\\"'\\\\\\n\",\"</script>\"]");
  QTest::newRow("non-BMP") << 1 << QByteArray("\xF0\x9F\x98\x80") << QByteArray()
                           << QByteArray("[\"\xF0\x9F\x98\x80\"]");
}

void TestBridge::argumentsArriveAsGiven() {
  QFETCH(int, count);
  QFETCH(QByteArray, first);
  QFETCH(QByteArray, second);
  QFETCH(QByteArray, seen);
  QByteArray answer;
  // The count selects the Execute overload with no, one or two arguments. Columns beyond the count
  // are ignored.
  if (count == 0)
    answer = m_view->Execute("echoArguments");
  else if (count == 1)
    answer = m_view->Execute("echoArguments", first);
  else
    answer = m_view->Execute("echoArguments", first, second);
  QCOMPARE(answer, seen);
}

void TestBridge::largeArgumentAndAnswer() {
  // 5 million characters, with characters that need escaping and a non-BMP one.
  const QByteArray piece("ab\"\\\n\xC3\xA9\xF0\x9F\x98\x80<>");  // 10 UTF-16 units
  QByteArray big;
  // 500000 pieces of 10 UTF-16 units each gives the 5000000 that lengthOf must report. In bytes,
  // big is larger, so the page must count units, not bytes.
  big.reserve(piece.size() * 500000);
  for (int i = 0; i < 500000; ++i)
    big += piece;
  QCOMPARE(m_view->Execute("lengthOf", big), QByteArray("5000000"));
  const QByteArray back = m_view->Execute("echoFirst", big);
  // Comparing the sizes first gives a short failure message before the full byte comparison.
  QCOMPARE(back.size(), big.size());
  QVERIFY(back == big);
}

void TestBridge::stateIsCleanAfterEveryCall() {
  // Covers a plain answer, a throw, a missing function and a call that raises a change event.
  for (const char* name : {"answer42", "thrower", "noSuchFunction", "changeDuring"}) {
    m_view->Execute(name);
    QCOMPARE(m_view->Handler()->pending(), 0);
    QCOMPARE(m_view->Handler()->answerCount(), 0);
  }
}

void TestBridge::eventFunctionsTakeNoArgumentsAndYieldUndefined() {
  // onChangeDone() yields undefined; the functions exist before the page's own scripts ran.
  QCOMPARE(m_view->Execute("eventResults"), QByteArray("[null,false,\"function\",null]"));
}

void TestBridge::changeDuringCallSetsModifiedBeforeReturn() {
  // Clearing the flag before each call proves that IsModified reading 1 comes from the change or
  // undo event raised inside the page call, handled before Execute returned.
  m_view->SetModified(false);
  QCOMPARE(m_view->Execute("changeDuring"), QByteArray("changed"));
  QCOMPARE(int(m_view->IsModified()), 1);
  m_view->SetModified(false);
  QCOMPARE(m_view->Execute("undoDuring"), QByteArray("undone"));
  QCOMPARE(int(m_view->IsModified()), 1);
}

void TestBridge::nestedCallFromTimerGetsItsOwnAnswer() {
  // The outer call carries a large argument, so it is still outstanding when the timer fires in its
  // wait; the inner call then waits for both answers and takes its own.
  const QByteArray big(2000000, 'x');
  QByteArray inner;
  // -1 shows that the timer never fired. Reading 1 means the outer call was still outstanding when
  // the inner one began.
  int pendingAtInner = -1;
  QStringList order;
  // A zero-delay timer fires only when the event loop runs, which here happens inside the outer
  // Execute's wait.
  QTimer::singleShot(0, this, [&] {
    pendingAtInner = m_view->Handler()->pending();
    inner = m_view->Execute("answerMinus7");
    order << QStringLiteral("inner");
  });
  const QByteArray outer = m_view->Execute("lengthOf", big);
  order << QStringLiteral("outer");
  QCOMPARE(pendingAtInner, 1);
  QCOMPARE(inner, QByteArray("-7"));
  QCOMPARE(outer, QByteArray("2000000"));
  // The inner call finishing first shows that it completed inside the outer call's wait.
  QCOMPARE(order, QStringList({"inner", "outer"}));
  QCOMPARE(m_view->Handler()->pending(), 0);
  QCOMPARE(m_view->Handler()->answerCount(), 0);
}

void TestBridge::navigationDuringCallRunsFollowLinkAfterIt() {
  m_callback.opened.clear();
  // The answer of this first getCalls is discarded. The later calls compare what the page recorded
  // after the target was set.
  m_view->Execute("getCalls");
  m_view->Execute("setTarget", R"({"Type":"url","Target":"https://example.org/"})");
  QCOMPARE(m_view->Execute("navigateDuring"), QByteArray("navigated"));
  // The event has arrived, but Follow Link has not run: it waits for the event loop.
  QCOMPARE(m_callback.opened, QStringList());
  // A call made now (still before the posted command) must not run it inside its wait either.
  QCOMPARE(m_view->Execute("getCalls"), QByteArray("[]"));
  QCOMPARE(m_callback.opened, QStringList());
  // QTRY_COMPARE spins the event loop until the posted Follow Link opens the target.
  QTRY_COMPARE(m_callback.opened, QStringList({"url:https://example.org/"}));
  // Follow Link asked the page for its target only once it ran, after the calls above.
  QCOMPARE(m_view->Execute("getCalls"), QByteArray(R"([["getTarget"]])"));
}

void TestBridge::selectionMadeReachesTheView() {
  // The spy counts selectionMade emissions from this point on.
  QSignalSpy made(m_view.get(), &CEditorView::selectionMade);
  QCOMPARE(m_view->Execute("selectDuring"), QByteArray("selected"));
  // Events raised during a call arrive before its answer.
  QCOMPARE(made.count(), 1);
}

void TestBridge::callsBeforeThePageIsReadyAnswerEmpty() {
  // Built without Create, so the page is not loaded yet.
  CEditorView view(nullptr, BridgeTestPage());
  QCOMPARE(view.Execute("answer42"), QByteArray(""));  // not created
  QVERIFY(!view.IsPageAlive());
  QByteArray early = "not called";
  int pendingAfter = -1;
  // The timer fires inside Create's wait, before the page is ready. The call made there must
  // answer empty and leave nothing pending.
  QTimer::singleShot(0, &view, [&] {
    early = view.Execute("answer42");
    pendingAfter = view.Handler()->pending();
  });
  QVERIFY(view.Create());
  QCOMPARE(early, QByteArray(""));
  QCOMPARE(pendingAfter, 0);
  // Once Create has returned, the same call answers normally.
  QCOMPARE(view.Execute("answer42"), QByteArray("42"));
}

void TestBridge::callFromInsideCallbackIsRefused() {
#ifndef QT_NO_DEBUG
  QSKIP("debug builds assert on a page call made inside a Qt WebEngine callback");
#else
  CallingFromCallbackView view(nullptr, BridgeTestPage());
  QVERIFY(view.Create());
  // ignoreMessage also makes the case fail if the refusal warning is not printed.
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused: called from inside a Qt WebEngine callback"));
  // Without the guard this call would never return: the answer cannot arrive inside the slot.
  QCOMPARE(view.Execute("changeDuring"), QByteArray("changed"));
  QVERIFY(view.calledInsideCallback);
  QCOMPARE(view.answerInsideCallback, QByteArray(""));
  // After the refusal, the view still answers ordinary calls.
  QCOMPARE(view.Execute("answer42"), QByteArray("42"));
#endif
}

void TestBridge::refusedNavigationKeepsThePage() {
  // Qt WebEngine reports the start of a navigation that the page then refuses.
  QSignalSpy started(m_view->Page(), &QWebEnginePage::loadStarted);
  // "eval" runs the given script in the page. A reload and a move elsewhere both start a load,
  // counted 1 then 2, yet the page stays alive, answers, and keeps its URL.
  m_view->Execute("eval", "location.reload()");
  QTRY_COMPARE(started.count(), 1);
  m_view->Execute("eval", "location.href = 'https://example.org/'");
  QTRY_COMPARE(started.count(), 2);
  QVERIFY(m_view->IsPageAlive());
  QCOMPARE(m_view->Execute("answer42"), QByteArray("42"));
  QCOMPARE(m_view->Page()->url(), BridgeTestPage());
}

void TestBridge::killedRendererEndsTheWait() {
  // Last: the renderer may be shared with the other views of this test.
  CEditorView view(nullptr, BridgeTestPage());
  QVERIFY(view.Create());
  QSignalSpy terminated(view.Page(), &QWebEnginePage::renderProcessTerminated);
  // A positive pid means a separate renderer process exists for the signal to be sent to.
  const qint64 pid = view.Page()->renderProcessPid();
  QVERIFY(pid > 0);
  // The kill is sent from the event loop, which runs during the wait for "hang". The renderer's
  // end must finish that wait with an empty answer.
  QTimer::singleShot(0, &view, [pid] { ::kill(pid_t(pid), SIGKILL); });
  QCOMPARE(view.Execute("hang"), QByteArray(""));
  QCOMPARE(terminated.count(), 1);
  // The ended wait leaves no pending call and no stored answer.
  QCOMPARE(view.Handler()->pending(), 0);
  QCOMPARE(view.Handler()->answerCount(), 0);
  QVERIFY(!view.IsPageAlive());
  // Nothing is sent to a dead page.
  QCOMPARE(view.Execute("answer42"), QByteArray(""));
  QCOMPARE(view.Handler()->pending(), 0);
}

ORVEL_VIEW_TEST_MAIN(TestBridge)
#include "tst_bridge.moc"
