// A page that stops answering or whose renderer ends: page calls run out of time instead of freezing
// the window, the loss is reported once, nothing is sent to a lost page, and the page can be restarted.
#include <QElapsedTimer>
#include <QWebEngineScriptCollection>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <memory>

#include "EditorViewTestSupport.h"
#include "view/EditorView.h"

Q_DECLARE_METATYPE(CEditorView::PageLoss)

class TestPageFailure : public QObject {
  Q_OBJECT

private slots:
  void unansweredCallRunsOut_data();
  void unansweredCallRunsOut();
  void endedRendererIsReportedAndThePageRestarts();
  void pageThatMissedTheBridgeScriptStillComesUp();
  void watchNoticesAStoppedRendererWithoutACall();
  void watchLeavesALongCallToItsOwnTimeLimit();
};

void TestPageFailure::unansweredCallRunsOut_data() {
  QTest::addColumn<bool>("stopRenderer");
  QTest::newRow("script that never returns") << false;
  QTest::newRow("stopped renderer") << true;
}

void TestPageFailure::unansweredCallRunsOut() {
  QFETCH(bool, stopRenderer);
  RecordingCallback callback;
  std::unique_ptr<CEditorView> view = ShowBridgeTestView(&callback);
  QVERIFY(view->Create());
  view->SetCallTimeout(1500);
  QSignalSpy lost(view.get(), &CEditorView::pageLost);
  const qint64 pid = view->Page()->renderProcessPid();
  QVERIFY(pid > 0);
  if (stopRenderer)
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);

  // A call made meanwhile from the event loop (a key, a timer) waits as well and is given up with it.
  QByteArray inner = "not called";
  QTimer::singleShot(200, view.get(), [&] { inner = view->Execute("answer42"); });
  QElapsedTimer timer;
  timer.start();
  const QByteArray outer = view->Execute(stopRenderer ? "answer42" : "hang");
  const qint64 elapsed = timer.elapsed();
  QCOMPARE(outer, QByteArray(""));
  QCOMPARE(inner, QByteArray(""));
  QVERIFY2(elapsed >= 1500 && elapsed < 15000, qPrintable(QString::number(elapsed)));
  QCOMPARE(view->Handler()->pending(), 0);
  QCOMPARE(view->Handler()->answerCount(), 0);
  QVERIFY(!view->IsPageAlive());
  QVERIFY(view->IsPageLost());

  // Reported once, from the event loop, and every later call answers at once without sending.
  QCOMPARE(lost.count(), 0);
  QTRY_COMPARE(lost.count(), 1);
  QCOMPARE(lost.at(0).at(0).value<CEditorView::PageLoss>(), CEditorView::PageLoss::Unresponsive);
  timer.restart();
  QCOMPARE(view->Execute("answer42"), QByteArray(""));
  QVERIFY(timer.elapsed() < 1000);
  QCOMPARE(view->Handler()->pending(), 0);

  // The page comes back in a new renderer (the old one is ended, stopped or not).
  QVERIFY(view->RestartPage());
  QVERIFY(view->IsPageAlive());
  QVERIFY(!view->IsPageLost());
  QVERIFY(view->Page()->renderProcessPid() != pid);
  QCOMPARE(view->Execute("answer42"), QByteArray("42"));
  QCOMPARE(view->Execute("echoFirst", "caf\xC3\xA9"), QByteArray("caf\xC3\xA9"));
  QTest::qWait(0);
  QCOMPARE(lost.count(), 1);
}

void TestPageFailure::endedRendererIsReportedAndThePageRestarts() {
  RecordingCallback callback;
  std::unique_ptr<CEditorView> view = ShowBridgeTestView(&callback);
  QVERIFY(view->Create());
  QSignalSpy lost(view.get(), &CEditorView::pageLost);
  const qint64 pid = view->Page()->renderProcessPid();
  QVERIFY(pid > 0);
  QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
  // Reported at once, with no page call needed to notice it.
  QTRY_COMPARE(lost.count(), 1);
  QCOMPARE(lost.at(0).at(0).value<CEditorView::PageLoss>(), CEditorView::PageLoss::Ended);
  QVERIFY(view->IsPageLost());
  QCOMPARE(view->Execute("answer42"), QByteArray(""));

  QVERIFY(view->RestartPage());
  QCOMPARE(view->Execute("answer42"), QByteArray("42"));
  // The restarted page got the stored zoom, as a page at creation does.
  QCOMPARE(view->Execute("getCalls"), QByteArray(R"([["setZoomFactor","1.0"]])"));

  // A second loss is reported again.
  QCOMPARE(::kill(pid_t(view->Page()->renderProcessPid()), SIGKILL), 0);
  QTRY_COMPARE(lost.count(), 2);
  QVERIFY(view->RestartPage());
  QCOMPARE(view->Execute("answer42"), QByteArray("42"));
}

// A new renderer can create the document before the page's injected scripts reach it; the bridge is
// then installed after the load, once.
void TestPageFailure::pageThatMissedTheBridgeScriptStillComesUp() {
  RecordingCallback callback;
  std::unique_ptr<CEditorView> view = ShowBridgeTestView(&callback);
  QVERIFY(view->Create());
  const QWebEngineScript bridge = view->Page()->scripts().find(QStringLiteral("orvel-bridge")).value(0);
  QCOMPARE(bridge.name(), QStringLiteral("orvel-bridge"));
  QVERIFY(view->Page()->scripts().remove(bridge));
  QCOMPARE(::kill(pid_t(view->Page()->renderProcessPid()), SIGKILL), 0);
  QTRY_VERIFY(view->IsPageLost());

  QVERIFY(view->RestartPage());
  QCOMPARE(view->Execute("answer42"), QByteArray("42"));
  // One bridge: each call ran once, and events still reach the view.
  QCOMPARE(view->Execute("getCalls"), QByteArray(R"([["setZoomFactor","1.0"]])"));
  view->SetModified(false);
  QCOMPARE(view->Execute("changeDuring"), QByteArray("changed"));
  QVERIFY(view->IsModified());
  // A later load of the same page (its script is back) has one bridge as well.
  view->Page()->scripts().insert(bridge);
  QCOMPARE(::kill(pid_t(view->Page()->renderProcessPid()), SIGKILL), 0);
  QTRY_VERIFY(view->IsPageLost());
  QVERIFY(view->RestartPage());
  QCOMPARE(view->Execute("getCalls"), QByteArray(R"([["setZoomFactor","1.0"]])"));
  QCOMPARE(view->Execute("echoFirst", "x"), QByteArray("x"));
}

// Keys typed into a stopped renderer vanish: the watch notices it although no page call is made, and
// reports it as a call that ran out, naming its own time limit.
void TestPageFailure::watchNoticesAStoppedRendererWithoutACall() {
  RecordingCallback callback;
  std::unique_ptr<CEditorView> view = ShowBridgeTestView(&callback);
  QVERIFY(view->Create());
  QSignalSpy lost(view.get(), &CEditorView::pageLost);
  view->SetWatchTimes(100, 1500);
  view->StartWatching();
  // A page that answers is left alone.
  QVERIFY(!lost.wait(2000));
  QVERIFY(view->IsPageAlive());

  const qint64 pid = view->Page()->renderProcessPid();
  QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
  QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 15000);
  QCOMPARE(lost.at(0).at(0).value<CEditorView::PageLoss>(), CEditorView::PageLoss::Unresponsive);
  QCOMPARE(view->LossTimeLimit(), 1500);
  QVERIFY(view->IsPageLost());
  QCOMPARE(view->Handler()->pending(), 0);

  // The stopped renderer is ended and the page comes back, still watched.
  QVERIFY(view->RestartPage());
  QVERIFY(view->Page()->renderProcessPid() != pid);
  QCOMPARE(view->Execute("answer42"), QByteArray("42"));
  QVERIFY(!lost.wait(2000));
  QCOMPARE(::kill(pid_t(view->Page()->renderProcessPid()), SIGSTOP), 0);
  QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 2, 15000);
  QVERIFY(view->RestartPage());

  // Not watched (the window is not active): nothing is noticed until a call is made.
  view->StopWatching();
  QCOMPARE(::kill(pid_t(view->Page()->renderProcessPid()), SIGSTOP), 0);
  QVERIFY(!lost.wait(2500));
  QVERIFY(view->RestartPage());
}

// A page call that keeps the page busy longer than the watch's limit is judged by its own limit.
void TestPageFailure::watchLeavesALongCallToItsOwnTimeLimit() {
  RecordingCallback callback;
  std::unique_ptr<CEditorView> view = ShowBridgeTestView(&callback);
  QVERIFY(view->Create());
  QSignalSpy lost(view.get(), &CEditorView::pageLost);
  view->SetWatchTimes(100, 600);
  view->StartWatching();
  QCOMPARE(view->Execute("busyFor", "2000"), QByteArray("done"));
  QVERIFY(!lost.wait(1500));
  QVERIFY(view->IsPageAlive());
  QCOMPARE(view->Execute("answer42"), QByteArray("42"));
}

ORVEL_VIEW_TEST_MAIN(TestPageFailure)
#include "tst_pagefailure.moc"
