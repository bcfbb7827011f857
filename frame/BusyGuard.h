#pragma once
// CBusyGuard: whether the main window is in the middle of something that a command, the autosave
// tick or a close request must not interrupt. The frame owns the one guard and hands it to the parts
// that run such work (the document, the export commands, the frame's dialogs).
//
// Busy means any of: an Operation is alive (open, save, import, export, a dialog of the frame ...), a
// modal dialog is up, or a page call of the editor view is waiting for its answer.
//
// The guard also runs the waits for child processes (RunChildren): the work runs on a worker thread
// while the window stays painted, and the progress dialog lets the user cancel it. As the program's
// ChildWait it serves the waits of opening, importing and pasting.
#include <QObject>
#include <QPointer>
#include <functional>

#include "app/ChildWait.h"
#include "view/EditorView.h"
#include "view/HeldInput.h"

class QWidget;

class CBusyGuard : public QObject, public ChildWait, public CEditorView::LongCallWait {
  Q_OBJECT
public:
  explicit CBusyGuard(QObject* parent = nullptr) : QObject(parent) {}
  // The view whose page calls in progress make the guard busy; none until set.
  void SetView(CEditorView* view) { m_view = view; }
  // The window that the waits of Run disable and centre their progress dialog on; none until set.
  void SetWindow(QWidget* window) { m_window = window; }

  // Marks an operation as in progress for its lifetime. Operations nest; `ended` is emitted when the
  // outermost one ends. Keys typed meanwhile wait until no operation runs (HeldInput::Busy): none reaches
  // a document being replaced, and a command among them runs at its place in the order.
  class Operation {
  public:
    explicit Operation(CBusyGuard& guard);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

  private:
    CBusyGuard& m_guard;
    HeldInput::Busy m_keys;
  };

  // True while an operation is alive.
  bool InOperation() const { return m_operations > 0; }
  // True while a modal dialog is up or a page call is answered, or InOperation().
  bool IsBusy() const;
  // True while a page call of the view waits for its answer.
  bool IsPageCallPending() const;

  // Runs `work`, which runs child processes, on a worker thread under a CancelScope, as an Operation,
  // with the wait cursor; this thread keeps handling events meanwhile, but the user's input (keys,
  // mouse, wheel) reaches nothing but the progress dialog. `showAfterMs` after the start (at once for 0)
  // `window` (when not null) is disabled and the progress dialog titled `title` shows over it; its
  // Cancel (offered a moment later) kills the child that `work` waits for, and `work` starts no other.
  // When `work` has returned the dialog goes, the window is enabled and the focus is put back. True
  // when `work` ran uncancelled.
  bool RunChildren(QWidget* window, const QString& title, int showAfterMs, const std::function<void()>& work);

  // ChildWait: RunChildren over the window set with SetWindow, the dialog showing after kShowAfterMs.
  bool Run(const QString& title, const std::function<void()>& work) override;

  // CEditorView::LongCallWait: a page call that installs a document. Runs the event loop until
  // `answered()`, as an Operation with the wait cursor; after kShowAfterMs the window set with SetWindow
  // is disabled and the progress dialog titled `title` shows over it, its Cancel offered a moment later.
  // No time limit: the page may take long on a loaded machine. False when the user cancelled.
  bool Wait(const QString& title, const std::function<bool()>& answered) override;

  // How many keys were set aside (HeldInput) when the user cancelled the last wait of RunChildren;
  // -1 when it was not cancelled.
  int SetAsideAtCancel() const { return m_setAsideAtCancel; }

  // How long a wait of Run goes without a dialog: most conversions end before.
  static constexpr int kShowAfterMs = 1000;

signals:
  // The outermost operation has ended (the guard may still be busy with a dialog or a page call).
  void ended();

private:
  CEditorView* m_view = nullptr;
  QPointer<QWidget> m_window;
  int m_operations = 0;
  int m_setAsideAtCancel = -1;
};
