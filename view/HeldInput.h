#pragma once
// HeldInput: the keys that a hold keeps from the page while a command runs, delivered in the order
// they were typed once the command is over; none is dropped.
//
// A hold (ClientHandler::UserInputHold) leaves the user's input in the window system's queue while the
// view waits for the page: it is handled, in order, when the command returns to the event loop. Some
// waits must take input meanwhile, and the keys that they do not take are set aside here instead:
// - a wait for work that shows a window of its own (Wait: the progress dialog of a child process) sets
//   aside every key that comes while it runs, except Escape for that window (its Cancel);
// - a message box that appears during a hold first sets aside what the window system queued until then
//   (SetAsideQueued), so a key typed before the box appeared never answers it;
// - while keys are set aside, later keys for the window they were typed in join them, behind;
// - while a command works on the document (Busy: opening, reloading, importing, saving ...), every key
//   typed for the program's windows but a modal one is set aside, so none reaches the document before the
//   command is over, and set-aside keys wait until no such command runs.
// Set-aside keys are delivered one at a time, from the event loop, once no hold, no wait and no Busy is
// left, no modal window is up and one of the program's windows has the keyboard, each where a key typed
// then would go: to a window that grabs the keyboard, else to an open menu, else to the keyboard focus
// (accelerators run their commands).
// Text composed by the input method (dead keys, compose sequences, an input method's commits) is set
// aside as composed, in its place among the keys: while a wait runs, the input method keeps composing
// whatever widget has the keyboard, and its result waits with the keys.
// Mouse input during a wait is not set aside: the wait's own rules decide about it. A click that comes
// while keys are set aside (the wait is over, they are not delivered yet) joins them, behind, before it
// reaches a widget (or moves the keyboard focus), and goes to its window once the keys before it are
// delivered, as if it came then.
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <memory>

class QEvent;
class QWidget;
class QWindow;

class HeldInput : public QObject {
  Q_OBJECT
public:
  static HeldInput& Instance();

  // Counts a hold for its lifetime; set-aside keys wait until no hold is left.
  class Hold {
  public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
  };

  // For its lifetime, every key that comes is set aside, except Escape for the window given to Allow.
  class Wait {
  public:
    Wait();
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;
    // The window that takes Escape (null: none).
    void Allow(QWidget* window);

  private:
    QPointer<QWidget> m_outer;  // the window allowed by the wait around this one
  };

  // For its lifetime a command works on the document: keys typed meanwhile are set aside, except those
  // for a modal window, and set-aside keys are delivered only once no Busy is left.
  class Busy {
  public:
    Busy();
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
  };

  // The keys that close the window (its Exit command's). They are not set aside for a Busy while no key
  // typed is set aside: a close is taken up during a command, which it offers to leave, as the window
  // system's own close is.
  static void SetCloseKeys(const QList<QKeySequence>& keys);

  // During a hold or a Busy, sets aside the keys that the window system has queued so far (clicks queued
  // with them are dropped). Call it before a window appears that takes keys during the hold. Outside a
  // hold it does nothing: the queue then holds nothing that was typed long before.
  static void SetAsideQueued();

  bool IsHolding() const { return m_holds > 0; }
  // How many keys (presses and releases) are set aside.
  int SetAsideCount() const { return int(m_events.size()); }
  // Sets `event` aside, a key typed for a window that must not take it now (a box that appeared while
  // the user typed); it is delivered with the others, in order. The caller then drops the event.
  static void SetAsideKey(QEvent* event);
  // True when `event` is a key typed: the press of another key than Shift, Ctrl, Alt and the like, or
  // an input method's commit.
  static bool IsTyped(const QEvent* event);
  // How many of the set-aside keys are keys typed (IsTyped).
  int TypedCount() const;
  // Removes the set-aside keys from position `from` up to (not including) `to`: keys meant for what
  // did not come (a document whose opening was cancelled). Answers how many keys typed were removed.
  int Discard(int from, int to);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  HeldInput() = default;
  class BlockedKeys;
  BlockedKeys* m_blockedKeys = nullptr;
  struct Entry {
    std::unique_ptr<QEvent> event;
    QPointer<QWindow> clicked;  // a click's window; keys go where the keyboard is when delivered
  };
  bool SetAside(QEvent* event, QWindow* clicked = nullptr);
  // Where a key typed now would go.
  static QWidget* KeyTarget();
  // Installs the filter ahead of every other application filter while it has work, removes it when not.
  void UpdateFilter(bool moveToFront = false);
  void ScheduleDelivery();
  void DeliverNext();
  bool MayDeliver() const;

  int m_holds = 0;
  int m_waits = 0;
  int m_busy = 0;
  QList<QKeySequence> m_closeKeys;
  bool IsCloseKey(const QEvent* event) const;
  bool m_draining = false;
  bool m_filtering = false;
  bool m_deliveryPosted = false;
  QPointer<QWidget> m_allowed;
  std::deque<Entry> m_events;
  // The key being delivered; while its press goes through the accelerator check, the check's own
  // ShortcutOverride event (it passes from widget to widget up to the window).
  QEvent* m_delivering = nullptr;
  bool m_checking = false;
  QEvent* m_deliveringOverride = nullptr;
  QTimer m_retry;  // delivery waits for a modal window to go, or for the keyboard to come back
};
