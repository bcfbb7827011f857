#pragma once
// KeyRouter: the application-wide filter that makes the program's accelerators win over Chromium.
//
// Chromium claims many keys for itself (Ctrl+B/I/U, Ctrl+C/X/V, Ctrl+Z, Ctrl+Insert, Shift+Delete,
// Shift+Insert ...) and would run its own bold, copy, paste or undo in the page's DOM. KeyRouter decides
// at QEvent::ShortcutOverride, before the key reaches the page: for a key sequence of its accelerator
// table it declines the override, so Qt's shortcut map runs the command's QAction and the page never
// sees the key press. While the keyboard focus is inside the search bar no accelerator fires: the
// override is accepted there and the bar's edit gets the key. Keys outside the table are untouched.
//
// On X11 a middle click pastes the primary selection straight into the page's DOM. KeyRouter swallows
// middle-button presses, releases and double clicks on the editor and reports each click through
// middleClickPaste, for the plain-text paste path.
//
// It filters application-wide because Qt WebEngine replaces the widget that has the keyboard focus
// (after a renderer crash, for instance). Install it with qApp->installEventFilter(router).
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class KeyRouter : public QObject {
  Q_OBJECT
public:
  explicit KeyRouter(QObject* parent = nullptr);

  // The accelerator table: every key sequence that runs a command (only the first key of each
  // sequence counts). Replaces the previous table.
  void SetAccelerators(const QList<QKeySequence>& accelerators);
  // The search bar: while the focus is inside it, accelerators do not fire. May be null.
  void SetSearchBar(QWidget* searchBar);
  // The widget whose middle clicks are routed (the editor view). May be null.
  void SetEditor(QWidget* editor);

  // True when `key` (a key with its modifiers; keypad and group-switch modifiers are ignored) is the
  // first key of a sequence of the accelerator table.
  bool IsAccelerator(QKeyCombination key) const;

signals:
  // A middle click on the editor at `position` (global coordinates), swallowed before it reached the
  // page.
  void middleClickPaste(const QPoint& position);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool IsInside(QObject* object, const QWidget* container) const;

  QList<QKeyCombination> m_keys;
  QPointer<QWidget> m_searchBar;
  QPointer<QWidget> m_editor;
};
