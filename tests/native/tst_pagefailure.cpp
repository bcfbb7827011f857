// A page that stops answering or whose renderer ends: a page that gives no answer in time is reported
// as not responding and waited for, until it answers again or the user gives it up; the loss is
// reported once, nothing is sent to a lost page, and the page can be restarted.
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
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
  void unansweredCallIsReportedAndWaitsUntilGivenUp_data();
  void unansweredCallIsReportedAndWaitsUntilGivenUp();
  void busyPageIsReportedAndAnswersAgain();
  void watchCountsOnlyTimeThePageCouldAnswer_data();
  void watchCountsOnlyTimeThePageCouldAnswer();
  void endedRendererIsReportedAndThePageRestarts();
  void pageThatMissedTheBridgeScriptStillComesUp();
  void watchNoticesAStoppedRendererWithoutACall();
  void watchLeavesALongCallToItsOwnTimeLimit();
  void startWaitsForASilentPageWhileItsRendererRuns_data();
  void startWaitsForASilentPageWhileItsRendererRuns();
  void startFailsWhenTheRendererEndsOrTheLoadFails_data();
  void startFailsWhenTheRendererEndsOrTheLoadFails();
};

namespace {

// Sends `signal` to the renderer of `view`'s page as soon as it has one, before the page can come up:
// watched at every turn of the event loop. Call it after StartPage and before Create; the renderer's
// process id, once signalled, lands in `pid`.
void SignalRendererAtStart(CEditorView* view, int signal, qint64& pid) {
  auto* watch = new QTimer(view);
  QObject::connect(watch, &QTimer::timeout, view, [view, watch, signal, &pid] {
    const qint64 renderer = view->Page()->renderProcessPid();
    if (renderer <= 0)
      return;
    watch->stop();
    if (!view->IsPageAlive() && ::kill(pid_t(renderer), signal) == 0)
      pid = renderer;
  });
  watch->start(0);
}

QDialog* StartProgressWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QStringLiteral("startProgress") && widget->isVisible())
      return qobject_cast<QDialog*>(widget);
  }
  return nullptr;
}

}  // namespace

void TestPageFailure::unansweredCallIsReportedAndWaitsUntilGivenUp_data() {
  QTest::addColumn<bool>("stopRenderer");
  QTest::newRow("script that never returns") << false;
  QTest::newRow("stopped renderer") << true;
}

void TestPageFailure::unansweredCallIsReportedAndWaitsUntilGivenUp() {
  QFETCH(bool, stopRenderer);
  RecordingCallback callback;
  std::unique_ptr<CEditorView> view = ShowBridgeTestView(&callback);
  QVERIFY(view->Create());
  view->SetCallTimeout(1500);
  QSignalSpy lost(view.get(), &CEditorView::pageLost);
  QSignalSpy notResponding(view.get(), &CEditorView::pageNotResponding);
  const qint64 pid = view->Page()->renderProcessPid();
  QVERIFY(pid > 0);
  if (stopRenderer)
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);

  // Past its limit the call is reported, and goes on waiting: only the user's choice gives the page
  // up. A call made meanwhile from the event loop (a key, a timer) waits as well and ends with it.
  QElapsedTimer timer;
  qint64 reportedAt = -1;
  bool waitingAfterReport = false;
  connect(view.get(), &CEditorView::pageNotResponding, view.get(), [&] {
    reportedAt = timer.elapsed();
    QTimer::singleShot(1000, view.get(), [&] {
      waitingAfterReport = view->Handler()->pending() == 2 && view->IsPageAlive() && view->IsPageNotResponding();
      view->GiveUpPage();
    });
  });
  QByteArray inner = "not called";
  QTimer::singleShot(200, view.get(), [&] { inner = view->Execute("answer42"); });
  timer.start();
  const QByteArray outer = view->Execute(stopRenderer ? "answer42" : "hang");
  const qint64 elapsed = timer.elapsed();
  QCOMPARE(outer, QByteArray(""));
  QCOMPARE(inner, QByteArray(""));
  QCOMPARE(notResponding.count(), 1);
  QVERIFY2(reportedAt >= 1500, qPrintable(QString::number(reportedAt)));
  QVERIFY(waitingAfterReport);
  QVERIFY(elapsed >= reportedAt + 1000);
  QCOMPARE(view->Handler()->pending(), 0);
  QCOMPARE(view->Handler()->answerCount(), 0);
  QVERIFY(!view->IsPageAlive());
  QVERIFY(view->IsPageLost());
  QVERIFY(view->IsPageGivenUp());

  // Reported once, from the event loop, and every later call answers at once without sending.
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
  QVERIFY(!view->IsPageNotResponding());
  QVERIFY(view->Page()->renderProcessPid() != pid);
  QCOMPARE(view->Execute("answer42"), QByteArray("42"));
  QCOMPARE(view->Execute("echoFirst", "caf\xC3\xA9"), QByteArray("caf\xC3\xA9"));
  QTest::qWait(0);
  QCOMPARE(lost.count(), 1);
}

// A page that is only busy, in a call or after one, is reported once and is back when it answers: its
// call gets its answer, the page is neither given up nor restarted. The probes that notice its answer
// go on while the window is not watched (the question takes the window's activation).
void TestPageFailure::busyPageIsReportedAndAnswersAgain() {
  RecordingCallback callback;
  std::unique_ptr<CEditorView> view = ShowBridgeTestView(&callback);
  QVERIFY(view->Create());
  view->SetCallTimeout(1000);
  view->SetWatchTimes(100, 600);
  QSignalSpy lost(view.get(), &CEditorView::pageLost);
  QSignalSpy notResponding(view.get(), &CEditorView::pageNotResponding);
  QSignalSpy responding(view.get(), &CEditorView::pageResponding);
  const qint64 pid = view->Page()->renderProcessPid();

  QCOMPARE(view->Execute("busyFor", "3500"), QByteArray("done"));
  QCOMPARE(notResponding.count(), 1);
  QCOMPARE(responding.count(), 1);
  QVERIFY(!view->IsPageNotResponding());
  QVERIFY(view->IsPageAlive());

  // Busy after its answer, unwatched: the probes that began with the report notice the answer.
  QCOMPARE(view->Execute("busyAfterAnswer", "3500"), QByteArray("answered"));
  view->StartWatching();
  QVERIFY(notResponding.wait(5000));
  view->StopWatching();
  QVERIFY(view->IsPageNotResponding());
  QVERIFY(responding.wait(10000));
  QCOMPARE(notResponding.count(), 2);
  QVERIFY(!view->IsPageNotResponding());

  QCOMPARE(view->Execute("answer42"), QByteArray("42"));
  QCOMPARE(view->Page()->renderProcessPid(), pid);
  QTest::qWait(0);
  QCOMPARE(lost.count(), 0);
  QVERIFY(!view->IsPageLost());
  // GiveUpPage is the answer to a report only: a responding page is kept.
  view->GiveUpPage();
  QVERIFY(view->IsPageAlive());
}

// The watch counts only time in which the page could have answered: not the rendering of a call's
// result (the page's first answer after a call has the call's limit), not a stretch in which this
// thread does native work while the page's answer waits in its queue.
void TestPageFailure::watchCountsOnlyTimeThePageCouldAnswer_data() {
  QTest::addColumn<bool>("nativeWork");
  QTest::newRow("page renders after a call") << false;
  QTest::newRow("this thread busy") << true;
}

void TestPageFailure::watchCountsOnlyTimeThePageCouldAnswer() {
  QFETCH(bool, nativeWork);
  RecordingCallback callback;
  std::unique_ptr<CEditorView> view = ShowBridgeTestView(&callback);
  QVERIFY(view->Create());
  view->SetCallTimeout(8000);
  view->SetWatchTimes(100, 1500);
  view->StartWatching();
  QSignalSpy notResponding(view.get(), &CEditorView::pageNotResponding);
  if (nativeWork) {
    // The renderer stops, so that a probe is outstanding when this thread starts its work, and goes on
    // as the work ends: its answer then waits behind the next tick.
    const qint64 pid = view->Page()->renderProcessPid();
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    bool worked = false;
    QTimer::singleShot(300, view.get(), [&] {
      QElapsedTimer work;
      work.start();
      volatile quint64 sum = 0;
      while (work.elapsed() < 3000)
        sum = sum + 1;
      ::kill(pid_t(pid), SIGCONT);
      worked = true;
    });
    QTRY_VERIFY(worked);
  } else {
    QCOMPARE(view->Execute("busyAfterAnswer", "3000"), QByteArray("answered"));
  }
  QVERIFY(!notResponding.wait(4000));
  QCOMPARE(view->Execute("answer42"), QByteArray("42"));
  QVERIFY(!view->IsPageNotResponding());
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
// reports it as a call that ran out would, naming its own time limit.
void TestPageFailure::watchNoticesAStoppedRendererWithoutACall() {
  RecordingCallback callback;
  std::unique_ptr<CEditorView> view = ShowBridgeTestView(&callback);
  QVERIFY(view->Create());
  QSignalSpy lost(view.get(), &CEditorView::pageLost);
  QSignalSpy notResponding(view.get(), &CEditorView::pageNotResponding);
  view->SetWatchTimes(100, 1500);
  view->StartWatching();
  // A page that answers is left alone.
  QVERIFY(!notResponding.wait(2000));
  QVERIFY(view->IsPageAlive());

  const qint64 pid = view->Page()->renderProcessPid();
  QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
  QTRY_COMPARE_WITH_TIMEOUT(notResponding.count(), 1, 15000);
  QCOMPARE(view->LossTimeLimit(), 1500);
  QVERIFY(view->IsPageNotResponding());
  // Reported, not given up: that is the user's choice.
  QVERIFY(!view->IsPageLost());
  QCOMPARE(lost.count(), 0);
  view->GiveUpPage();
  QTRY_COMPARE(lost.count(), 1);
  QCOMPARE(lost.at(0).at(0).value<CEditorView::PageLoss>(), CEditorView::PageLoss::Unresponsive);
  QVERIFY(view->IsPageLost());
  QCOMPARE(view->Handler()->pending(), 0);

  // The stopped renderer is ended and the page comes back, still watched.
  QVERIFY(view->RestartPage());
  QVERIFY(view->Page()->renderProcessPid() != pid);
  QCOMPARE(view->Execute("answer42"), QByteArray("42"));
  QVERIFY(!notResponding.wait(2000));
  QCOMPARE(::kill(pid_t(view->Page()->renderProcessPid()), SIGSTOP), 0);
  QTRY_COMPARE_WITH_TIMEOUT(notResponding.count(), 2, 15000);
  QVERIFY(view->RestartPage());

  // Not watched (the window is not active): nothing is noticed until a call is made.
  view->StopWatching();
  QCOMPARE(::kill(pid_t(view->Page()->renderProcessPid()), SIGSTOP), 0);
  QVERIFY(!notResponding.wait(2500));
  QVERIFY(view->RestartPage());
}

// A page call that keeps the page busy longer than the watch's limit is judged by its own limit.
void TestPageFailure::watchLeavesALongCallToItsOwnTimeLimit() {
  RecordingCallback callback;
  std::unique_ptr<CEditorView> view = ShowBridgeTestView(&callback);
  QVERIFY(view->Create());
  QSignalSpy notResponding(view.get(), &CEditorView::pageNotResponding);
  view->SetWatchTimes(100, 600);
  view->StartWatching();
  QCOMPARE(view->Execute("busyFor", "2000"), QByteArray("done"));
  QVERIFY(!notResponding.wait(1500));
  QVERIFY(view->IsPageAlive());
  QCOMPARE(view->Execute("answer42"), QByteArray("42"));
}

// A renderer held stopped from its start: the view waits for as long as the renderer runs, showing the
// window that says the editor is starting, which no key answers. The page comes up once the renderer
// goes on; or the user chooses Exit there (a click), which ends the start.
void TestPageFailure::startWaitsForASilentPageWhileItsRendererRuns_data() {
  QTest::addColumn<bool>("exit");
  QTest::newRow("renderer goes on") << false;
  QTest::newRow("Exit clicked") << true;
}

void TestPageFailure::startWaitsForASilentPageWhileItsRendererRuns() {
  QFETCH(bool, exit);
  RecordingCallback callback;
  std::unique_ptr<CEditorView> view = ShowBridgeTestView(&callback);
  view->SetStartProgressDelay(200);
  view->StartPage();
  qint64 pid = 0;
  SignalRendererAtStart(view.get(), SIGSTOP, pid);

  // Held well past the window's showing; meanwhile the keys a typist presses anyway do not end it.
  QPointer<QDialog> progress;
  QElapsedTimer shown;
  bool keysIgnored = false;
  bool released = false;
  QTimer poll;
  poll.setInterval(20);
  connect(&poll, &QTimer::timeout, view.get(), [&] {
    if (!progress) {
      progress = StartProgressWindow();
      if (!progress)
        return;
      shown.start();
      for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space, Qt::Key_Tab, Qt::Key_Down})
        QTest::keyClick(progress.data(), key);
      keysIgnored = progress && progress->isVisible() && !view->IsPageAlive();
      return;
    }
    if (released || shown.elapsed() < 2000)
      return;
    released = true;
    if (exit)
      QTest::mouseClick(progress->findChild<QPushButton*>(QStringLiteral("exit")), Qt::LeftButton);
    else
      ::kill(pid_t(pid), SIGCONT);
  });
  poll.start();
  const bool created = view->Create();
  poll.stop();
  if (exit && pid > 0)
    ::kill(pid_t(pid), SIGCONT);

  QVERIFY(pid > 0);
  QVERIFY(released);
  QVERIFY(keysIgnored);
  QVERIFY(!progress);  // gone with the wait
  QCOMPARE(created, !exit);
  QCOMPARE(view->StartExited(), exit);
  if (!exit) {
    QCOMPARE(view->Execute("answer42"), QByteArray("42"));
    QCOMPARE(view->Page()->renderProcessPid(), pid);  // the same renderer: none was ended
  }
}

// Only a renderer that ended, or a page that failed to load, fails the start; not the user's Exit.
void TestPageFailure::startFailsWhenTheRendererEndsOrTheLoadFails_data() {
  QTest::addColumn<bool>("missingPage");
  QTest::newRow("renderer ended") << false;
  QTest::newRow("page failed to load") << true;
}

void TestPageFailure::startFailsWhenTheRendererEndsOrTheLoadFails() {
  QFETCH(bool, missingPage);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  RecordingCallback callback;
  auto view = std::make_unique<CEditorView>(
      nullptr, missingPage ? QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.html"))) : BridgeTestPage());
  view->m_callback = &callback;
  view->resize(600, 400);
  view->show();
  view->StartPage();
  qint64 pid = 0;
  if (!missingPage)
    SignalRendererAtStart(view.get(), SIGKILL, pid);
  QVERIFY(!view->Create());
  QVERIFY(!view->StartExited());
  QVERIFY(!view->IsPageAlive());
  QCOMPARE(pid > 0, !missingPage);
}

ORVEL_VIEW_TEST_MAIN(TestPageFailure)
#include "tst_pagefailure.moc"
