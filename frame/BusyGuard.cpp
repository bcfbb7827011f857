#include "frame/BusyGuard.h"

#include <QApplication>

#include "view/EditorView.h"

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
