#pragma once

#include <QApplication>
#include <QCursor>

// Shows the wait cursor over the whole program from its construction until Done() or its
// destruction, whichever comes first; nested ones stack.
class WaitCursor {
public:
  WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { Done(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

  // Restores the cursor shown before; later calls do nothing.
  void Done() {
    if (m_shown) {
      m_shown = false;
      QApplication::restoreOverrideCursor();
    }
  }

private:
  bool m_shown = true;
};
