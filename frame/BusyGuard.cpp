#include "frame/BusyGuard.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <utility>

#include "app/Process.h"
#include "frame/ExportDialogs.h"
#include "frame/WaitCursor.h"
#include "view/EditorView.h"
#include "view/HeldInput.h"

namespace {

// Keeps the user's input from every widget but those of one dialog for its lifetime, as a modal dialog
// would: the wait's work must not see the document change under it. Keys are set aside meanwhile and
// reach the page afterwards, in the order typed (view/HeldInput.h); the dialog takes Escape.
// A click elsewhere is refused, never kept for later: what it was aimed at is about to change (the wait
// ends by putting a document or a paste in place, which moves the text under the pointer), and a click
// on a menu, a toolbar button or the window's controls would run its command after the wait, on what
// the wait left. The refusal is shown at once: a beep, and `refused` (the wait's progress dialog).
class InputHold : public QObject {
public:
  InputHold() { qApp->installEventFilter(this); }
  ~InputHold() override { qApp->removeEventFilter(this); }
  void Allow(QWidget* dialog) {
    m_allowed = dialog;
    m_keys.Allow(dialog);
  }
  void OnRefusedClick(std::function<void()> refused) { m_refused = std::move(refused); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::InputMethod:
        return false;  // set aside by m_keys
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::Drop:
        break;
      default:
        return false;
    }
    const QEvent::Type type = event->type();
    const bool button = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                        type == QEvent::MouseButtonDblClick;
    // The window system's input reaches a window first, which hands it to its widgets: decided there.
    // Except a click, which is decided at its window, before the window moves the keyboard focus to the
    // widget clicked.
    if (watched->isWindowType()) {
      if (!button || (m_allowed && m_allowed->windowHandle() == watched))
        return false;
      if (type != QEvent::MouseButtonRelease) {
        QApplication::beep();
        if (m_refused)
          m_refused();
      }
      return true;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    return !(widget && m_allowed && (widget == m_allowed || m_allowed->isAncestorOf(widget)));
  }

private:
  HeldInput::Wait m_keys;  // its filter runs after this one, which leaves keys to it
  QPointer<QWidget> m_allowed;
  std::function<void()> m_refused;
};

// The progress dialog of a wait, shown over its window on demand: the window is disabled meanwhile
// (the dialog, a window of its own, stays usable), and Cancel calls `cancel`.
class ProgressWindow {
public:
  ProgressWindow(QWidget* window, const QString& title, InputHold& hold, std::function<void()> cancel)
      : m_owner(window), m_focus(QApplication::focusWidget()), m_title(title), m_hold(hold),
        m_cancel(std::move(cancel)) {}

  void Show() {
    if (m_owner) {
      m_owner->setEnabled(false);
      m_disabled = true;
    }
    m_progress = std::make_unique<CExportProgressDialog>(m_owner, m_title);
    m_progress->setEnabled(true);
    QObject::connect(m_progress.get(), &CExportProgressDialog::cancelRequested, m_progress.get(), m_cancel);
    m_hold.Allow(m_progress.get());
    m_progress->show();
  }

  // Shows the dialog now, or brings it to the front when it is up.
  void ShowNow() {
    if (!m_progress) {
      Show();
      return;
    }
    m_progress->raise();
    m_progress->activateWindow();
  }

  // Closes the dialog and enables the window again. The dialog took the keyboard when it appeared: the
  // window takes it back, unless the user had gone to another program meanwhile.
  void Close() {
    const bool dialogActive = m_progress && m_progress->isActiveWindow();
    if (m_disabled && m_owner)
      m_owner->setEnabled(true);
    m_progress.reset();
    if (dialogActive && m_owner)
      m_owner->window()->activateWindow();
  }

  // Gives the focus back to the widget that had it, when the dialog was shown.
  void RestoreFocus() {
    if (m_disabled && m_focus)
      m_focus->setFocus(Qt::OtherFocusReason);
  }

private:
  QPointer<QWidget> m_owner;
  QPointer<QWidget> m_focus;
  QString m_title;
  InputHold& m_hold;
  std::function<void()> m_cancel;
  std::unique_ptr<CExportProgressDialog> m_progress;
  bool m_disabled = false;
};

}  // namespace

CBusyGuard::Operation::Operation(CBusyGuard& guard) : m_guard(guard) {
  ++m_guard.m_operations;
}

CBusyGuard::Operation::~Operation() {
  if (--m_guard.m_operations == 0)
    emit m_guard.ended();
}

bool CBusyGuard::IsPageCallPending() const {
  return m_view && m_view->Handler() && m_view->Handler()->pending() > 0;
}

bool CBusyGuard::IsBusy() const {
  return m_operations > 0 || QApplication::activeModalWidget() != nullptr || IsPageCallPending();
}

bool CBusyGuard::RunChildren(QWidget* window, const QString& title, int showAfterMs,
                             const std::function<void()>& work) {
  Operation operation(*this);
  WaitCursor cursor;
  InputHold hold;
  CancelFlag cancel;
  m_setAsideAtCancel = -1;
  ProgressWindow progress(window, title, hold, [this, &cancel] {
    if (!cancel.IsCancelled())
      m_setAsideAtCancel = HeldInput::Instance().SetAsideCount();
    cancel.Cancel();
  });
  const auto showProgress = [&progress] { progress.Show(); };

  QEventLoop loop;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    CancelScope scope(cancel);
    work();
  }));
  connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  QTimer showTimer;
  showTimer.setSingleShot(true);
  connect(&showTimer, &QTimer::timeout, &loop, showProgress);
  hold.OnRefusedClick([&showTimer, &progress] {
    showTimer.stop();
    progress.ShowNow();
  });
  if (showAfterMs <= 0)
    showProgress();
  else
    showTimer.start(showAfterMs);
  worker->start();
  loop.exec();
  worker->wait();
  showTimer.stop();

  progress.Close();
  cursor.Done();
  progress.RestoreFocus();
  return !cancel.IsCancelled();
}

bool CBusyGuard::Run(const QString& title, const std::function<void()>& work) {
  return RunChildren(m_window, title, kShowAfterMs, work);
}

bool CBusyGuard::Wait(const QString& title, const std::function<bool()>& answered) {
  Operation operation(*this);
  WaitCursor cursor;
  InputHold hold;
  bool cancelled = false;
  ProgressWindow progress(m_window, title, hold, [&cancelled] { cancelled = true; });
  QTimer showTimer;
  showTimer.setSingleShot(true);
  connect(&showTimer, &QTimer::timeout, this, [&progress] { progress.Show(); });
  hold.OnRefusedClick([&showTimer, &progress] {
    showTimer.stop();
    progress.ShowNow();
  });
  showTimer.start(kShowAfterMs);
  while (!answered() && !cancelled) {
    QCoreApplication::sendPostedEvents();
    if (answered() || cancelled)
      break;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  showTimer.stop();
  progress.Close();
  cursor.Done();
  progress.RestoreFocus();
  return !cancelled;
}
