#include "frame/BusyGuard.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <memory>

#include "app/Process.h"
#include "frame/ExportDialogs.h"
#include "frame/WaitCursor.h"
#include "view/EditorView.h"

namespace {

// Keeps the user's input from every widget but those of one dialog for its lifetime, as a modal dialog
// would: the wait's work must not see the document change under it.
class InputHold : public QObject {
public:
  InputHold() { qApp->installEventFilter(this); }
  ~InputHold() override { qApp->removeEventFilter(this); }
  void Allow(QWidget* dialog) { m_allowed = dialog; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::InputMethod:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::Drop:
        break;
      default:
        return false;
    }
    // The window system's input reaches a window first, which hands it to its widgets: decided there.
    if (watched->isWindowType())
      return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    return !(widget && m_allowed && (widget == m_allowed || m_allowed->isAncestorOf(widget)));
  }

private:
  QPointer<QWidget> m_allowed;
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
  QPointer<QWidget> owner = window;
  QPointer<QWidget> focus = QApplication::focusWidget();
  std::unique_ptr<CExportProgressDialog> progress;
  bool disabled = false;

  const auto showProgress = [&] {
    if (owner) {
      owner->setEnabled(false);
      disabled = true;
    }
    progress = std::make_unique<CExportProgressDialog>(owner, title);
    progress->setEnabled(true);  // a window of its own stays usable over the disabled one
    connect(progress.get(), &CExportProgressDialog::cancelRequested, progress.get(), [&cancel] { cancel.Cancel(); });
    hold.Allow(progress.get());
    progress->show();
  };

  QEventLoop loop;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    CancelScope scope(cancel);
    work();
  }));
  connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  QTimer showTimer;
  showTimer.setSingleShot(true);
  connect(&showTimer, &QTimer::timeout, &loop, showProgress);
  if (showAfterMs <= 0)
    showProgress();
  else
    showTimer.start(showAfterMs);
  worker->start();
  loop.exec();
  worker->wait();
  showTimer.stop();

  if (disabled && owner)
    owner->setEnabled(true);
  progress.reset();
  cursor.Done();
  if (disabled && focus)
    focus->setFocus(Qt::OtherFocusReason);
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
  QPointer<QWidget> owner = m_window;
  QPointer<QWidget> focus = QApplication::focusWidget();
  std::unique_ptr<CExportProgressDialog> progress;
  bool disabled = false;
  QTimer showTimer;
  showTimer.setSingleShot(true);
  connect(&showTimer, &QTimer::timeout, this, [&] {
    if (owner) {
      owner->setEnabled(false);
      disabled = true;
    }
    progress = std::make_unique<CExportProgressDialog>(owner, title);
    progress->setEnabled(true);
    connect(progress.get(), &CExportProgressDialog::cancelRequested, progress.get(), [&cancelled] { cancelled = true; });
    hold.Allow(progress.get());
    progress->show();
  });
  showTimer.start(kShowAfterMs);
  while (!answered() && !cancelled) {
    QCoreApplication::sendPostedEvents();
    if (answered() || cancelled)
      break;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  showTimer.stop();
  if (disabled && owner)
    owner->setEnabled(true);
  progress.reset();
  cursor.Done();
  if (disabled && focus)
    focus->setFocus(Qt::OtherFocusReason);
  return !cancelled;
}
