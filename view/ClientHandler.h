#pragma once
// The native end of the page bridge: the state of the synchronous page calls and the receiver of
// everything the page sends.
//
// One PageBridge object is published as "bridge" on one QWebChannel of the editor's page; every
// message in both directions travels over that one ordered transport, so answers arrive in the order
// of the calls and events raised during a call arrive before its answer. The page end is the injected
// script view/bridge.js.
//
// Rules that keep the synchronous calls safe:
// - Nothing that runs inside a Qt WebEngine callback (the bridge's slots, load, print and render-process
//   signals, the context-menu event) makes a page call: Chromium runs no task in a loop nested in its
//   own task, so such a call could never be answered. Those handlers only record state or post work;
//   CallbackScope marks them, and a page call made inside one is refused (see IsInsideCallback).
// - Before "initialized", and after the renderer has gone, no call is sent.
// - When the renderer ends or the page is loaded anew, every outstanding call is answered "".
// - A call whose answer does not come in time is given up like a dead page (GiveUp): every outstanding
//   call is answered "" and nothing more is sent until the page is loaded anew.
// - Answers carry the id of their call; an answer whose id is not outstanding is dropped.
#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWebEnginePage>
#include <utility>
#include <vector>

#include "view/HeldInput.h"

class QWebChannel;
class QWebEngineProfile;

// How the view hears about the page's events. Each operation is called from inside a Qt WebEngine
// callback: it records state or posts work and never calls the page.
class ClientHandlerCallback {
public:
  virtual ~ClientHandlerCallback() = default;
  virtual void OnChangeDone() = 0;    // "changedone": a change or a redo was made
  virtual void OnChangeUndone() = 0;  // "changeundone": an undo was made
  virtual void OnNavigation() = 0;    // "navigation": a click in navigation mode
  virtual void OnSelectionMade() = 0; // "selectionmade": the selection became a range (not a caret)
};

class ClientHandler;

// The object the page sees as "bridge". Its slots are called by the page end only.
class PageBridge : public QObject {
  Q_OBJECT
public:
  explicit PageBridge(ClientHandler* handler);

signals:
  // Asks the page to call its global function `name` with `args` (0, 1 or 2 strings).
  void execute(int id, const QString& name, const QStringList& args);

public slots:
  void result(int id, const QString& text);
  void exception(int id, const QString& message);
  void initialized();
  void changeDone();
  void changeUndone();
  void navigation();
  void selectionMade();

private:
  ClientHandler* m_handler;
};

class ClientHandler : public QObject {
  Q_OBJECT
public:
  // `callback` is not owned and must outlive the handler.
  explicit ClientHandler(ClientHandlerCallback* callback, QObject* parent = nullptr);
  ~ClientHandler() override;

  // Connects the handler to `page` (the "browser"): publishes the bridge on a new web channel of the
  // page, adds the bridge's page end to the page's scripts (and runs it in a page that finished
  // loading without it) and follows the page's render-process signal. Call once, before the page
  // loads anything.
  void Attach(QWebEnginePage* page);

  // To be called whenever the page accepts a main-frame navigation to a new document. The first is
  // the page's own load; any later one replaces the page, and with it every call in flight: those are
  // answered "" and no call is sent until the new page reports "initialized". (A navigation that the
  // page refuses changes nothing, although Qt WebEngine reports its start.)
  void OnNavigationAccepted();

  // The bridge waits. Each runs the wait loop (WaitWhile) and returns true when its condition was
  // met: WaitForBrowser until a page is attached, WaitForInitialized until the page has reported
  // "initialized" (false when `timeoutMs` (>= 0) ran out first, or the renderer ended), and
  // WaitForAnswers while calls are outstanding (false when `timeoutMs` (>= 0) ran out first).
  bool WaitForBrowser();
  bool WaitForInitialized(int timeoutMs = -1);
  bool WaitForAnswers(int timeoutMs = -1);

  // Gives the page up as dead although its renderer may still run (it did not answer in time): every
  // outstanding call is answered "", and no call is sent until the page is loaded anew and reports
  // "initialized".
  void GiveUp();
  // True after the renderer ended or GiveUp, until the page reports "initialized" again.
  bool IsPageLost() const { return m_initialized && !m_rendererAlive; }

  // Runs the event loop while `condition()` holds: each pass sends the posted events, then processes
  // events, blocking until some arrive. With `timeoutMs` >= 0 the loop also ends when that many
  // milliseconds have passed; returns false then, true when the condition ended it. While a
  // UserInputHold lives, the user's input (keys, mouse, wheel) stays queued during the wait.
  template <typename Condition>
  bool WaitWhile(Condition condition, int timeoutMs = -1);

  // For its lifetime, the waits of `handler` leave the user's input in the window system's queue:
  // it is handled, in the order it came, once the code that holds it returns to the event loop. Keys
  // that another wait takes from that queue meanwhile are set aside and delivered in order after the
  // hold (view/HeldInput.h). Holds nest.
  class UserInputHold {
  public:
    explicit UserInputHold(ClientHandler* handler) : m_handler(handler) { ++m_handler->m_inputHolds; }
    // The input that waited is handled at the next turn of the event loop: the window system's queue
    // is looked at again only when something wakes the loop, which a wait that goes on (a page call
    // after the hold) may not do by itself.
    ~UserInputHold() {
      if (--m_handler->m_inputHolds == 0)
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
          dispatcher->wakeUp();
    }
    UserInputHold(const UserInputHold&) = delete;
    UserInputHold& operator=(const UserInputHold&) = delete;

  private:
    ClientHandler* m_handler;
    HeldInput::Hold m_keys;
  };

  // True while calls can be sent: the page has reported "initialized" and its renderer is running.
  bool IsPageAlive() const;

  // Sends one call and counts it as pending; returns its id, or 0 (nothing sent) when the page is not
  // alive.
  int SendCall(const QString& name, const QStringList& args);
  // Stops waiting for call `id`, which was sent and not yet answered: its answer is dropped when it comes.
  // It still counts as pending until then (the page owes it, and answers in call order).
  void Forget(int id);
  // True while call `id` was sent and neither answered nor forgotten.
  bool IsOutstanding(int id) const;
  // Removes the answer of call `id` from the answer stack and returns it (UTF-8). The answer of the
  // newest call is on top; when the top is not `id`'s (a fault of the bridge) the entry is still
  // found and removed, and "" is returned when there is none.
  QByteArray TakeAnswer(int id);

  // True while code runs inside a Qt WebEngine callback of this handler or of its view.
  bool IsInsideCallback() const { return m_callbackDepth > 0; }

  // Marks the running code as a Qt WebEngine callback for its lifetime.
  class CallbackScope {
  public:
    explicit CallbackScope(ClientHandler* handler) : m_handler(handler) { ++m_handler->m_callbackDepth; }
    ~CallbackScope() { --m_handler->m_callbackDepth; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

  private:
    ClientHandler* m_handler;
  };

  QWebEnginePage* browser() const { return m_browser; }
  bool initialized() const { return m_initialized; }
  int pending() const { return m_pending; }
  int answerCount() const { return int(m_answers.size()); }

signals:
  // The page's renderer process ended (crashed, was killed or ran out of memory). Emitted from inside
  // a Qt WebEngine callback, after every outstanding call was answered "".
  void renderProcessEnded();

private:
  friend class PageBridge;
  void OnResult(int id, const QByteArray& text);
  void OnInitialized();
  void OnRenderProcessTerminated();
  // Runs the bridge script in the page when its document lacks the bridge (see Attach).
  void InstallMissingBridge();
  // Answers every outstanding call with "" and sets the pending count to 0.
  void AbandonOutstandingCalls();

  QPointer<QWebEnginePage> m_browser;
  bool m_initialized = false;
  int m_pending = 0;
  std::vector<std::pair<int, QByteArray>> m_answers;  // (call id, answer), newest on top
  ClientHandlerCallback* m_callback;

  bool m_rendererAlive = true;
  int m_terminations = 0;  // how often the renderer ended
  bool m_loadedOnce = false;
  int m_lastId = 0;
  std::vector<int> m_outstanding;  // ids of the calls sent and not yet answered, oldest first
  std::vector<int> m_forgotten;    // ids of the calls sent, not yet answered and no longer waited for
  int m_callbackDepth = 0;
  int m_inputHolds = 0;
  QWebChannel* m_channel = nullptr;
  PageBridge* m_bridge = nullptr;
};

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

template <typename Condition>
bool ClientHandler::WaitWhile(Condition condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
  // Wakes the blocking wait below when the deadline passes.
  QTimer wake;
  if (timeoutMs >= 0) {
    wake.setSingleShot(true);
    wake.start(timeoutMs);
  }
  while (condition()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::sendPostedEvents();
    if (!condition())
      break;
    QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents;
    if (m_inputHolds > 0)
      flags |= QEventLoop::ExcludeUserInputEvents;
    QCoreApplication::processEvents(flags);
  }
  return true;
}
