#pragma once
// CBusyGuard: whether the main window is in the middle of something that a command, the autosave
// tick or a close request must not interrupt. The frame owns the one guard and hands it to the parts
// that run such work (the document, the export commands, the frame's dialogs).
//
// Busy means any of: an Operation is alive (open, save, import, export, a dialog of the frame ...), a
// modal dialog is up, or a page call of the editor view is waiting for its answer.
#include <QObject>

class CEditorView;

class CBusyGuard : public QObject {
  Q_OBJECT
public:
  explicit CBusyGuard(QObject* parent = nullptr) : QObject(parent) {}
  // The view whose page calls in progress make the guard busy; none until set.
  void SetView(CEditorView* view) { m_view = view; }

  // Marks an operation as in progress for its lifetime. Operations nest; `ended` is emitted when the
  // outermost one ends.
  class Operation {
  public:
    explicit Operation(CBusyGuard& guard);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

  private:
    CBusyGuard& m_guard;
  };

  // True while an operation is alive.
  bool InOperation() const { return m_operations > 0; }
  // True while a modal dialog is up or a page call is answered, or InOperation().
  bool IsBusy() const;
  // True while a page call of the view waits for its answer.
  bool IsPageCallPending() const;

signals:
  // The outermost operation has ended (the guard may still be busy with a dialog or a page call).
  void ended();

private:
  CEditorView* m_view = nullptr;
  int m_operations = 0;
};
