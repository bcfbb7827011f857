#include "view/KeyRouter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace {

constexpr Qt::KeyboardModifiers kModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

QKeyCombination Normalized(QKeyCombination key) {
  Qt::KeyboardModifiers modifiers = key.keyboardModifiers() & kModifiers;
  Qt::Key code = key.key();
  if (code == Qt::Key_Backtab) {  // Shift+Tab arrives as Backtab
    code = Qt::Key_Tab;
    modifiers |= Qt::ShiftModifier;
  }
  return QKeyCombination(modifiers, code);
}

}  // namespace

KeyRouter::KeyRouter(QObject* parent) : QObject(parent) {}

void KeyRouter::SetAccelerators(const QList<QKeySequence>& accelerators) {
  m_keys.clear();
  for (const QKeySequence& sequence : accelerators) {
    if (!sequence.isEmpty())
      m_keys.append(Normalized(sequence[0]));
  }
}

void KeyRouter::SetSearchBar(QWidget* searchBar) {
  m_searchBar = searchBar;
}

void KeyRouter::SetEditor(QWidget* editor) {
  m_editor = editor;
}

bool KeyRouter::IsAccelerator(QKeyCombination key) const {
  return m_keys.contains(Normalized(key));
}

bool KeyRouter::IsInside(QObject* object, const QWidget* container) const {
  if (!container)
    return false;
  for (QObject* o = object; o; o = o->parent()) {
    if (o == container)
      return true;
  }
  return false;
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (!IsAccelerator(key->keyCombination()))
        return false;
      if (IsInside(QApplication::focusWidget(), m_searchBar)) {
        key->accept();  // the search bar's edit takes the key; no shortcut fires
        return true;
      }
      key->ignore();  // the shortcut map runs the command; the focus widget never sees the key
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::MiddleButton || !IsInside(watched, m_editor))
        return false;
      if (event->type() == QEvent::MouseButtonPress)
        emit middleClickPaste(mouse->globalPosition().toPoint());
      return true;
    }
    default:
      return false;
  }
}
