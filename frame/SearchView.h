#pragma once
// CSearchView: the search bar, a one-line strip with the search text (1003) and a Find Next button
// (1004) that the main window keeps hidden below the editor and shows for Edit > Find. It searches
// nothing itself: it reports to its owner through CSearchViewCallback.
#include <QWidget>

class QLineEdit;
class QPushButton;

class CSearchViewCallback {
public:
  virtual ~CSearchViewCallback() = default;
  // The search text changed (typed, deleted, pasted or set); `text` is the whole new text.
  virtual void OnSearchTextChanged(const QString& text) = 0;
  // Enter in the bar or Find Next: find the next match of `text`, the bar's current text.
  virtual void OnFindNext(const QString& text) = 0;
  // Escape in the bar: the owner hides it.
  virtual void OnSearchClosed() = 0;
};

class CSearchView : public QWidget {
  Q_OBJECT
public:
  // The ids of the bar's own commands (besides its controls' ids 1003 and 1004).
  static constexpr int kIdOk = 1;
  static constexpr int kIdCancel = 2;
  static constexpr int kIdEdit = 1003;
  static constexpr int kIdFindNext = 1004;

  explicit CSearchView(QWidget* parent = nullptr);

  // Gives the keyboard focus to the search text with the whole text selected.
  void FocusEdit();
  // The bar's commands: kIdOk and kIdFindNext find next, kIdCancel closes. False for any other id.
  bool OnCommand(int id);

  QLineEdit* Edit() const { return m_edit; }
  QPushButton* FindNextButton() const { return m_findNext; }

  // Not owned; set by the owner. While it is null the bar reports nothing.
  CSearchViewCallback* m_callback = nullptr;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void OnTextChanged();
  void OnFindNext();
  void OnClose();

  QLineEdit* m_edit;
  QPushButton* m_findNext;
};
