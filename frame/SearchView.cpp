#include "frame/SearchView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

CSearchView::CSearchView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("205"));
  m_edit = new QLineEdit(this);
  m_edit->setObjectName(QString::number(kIdEdit));
  // A search text of any length is kept whole (a line edit cuts at 32767 characters by default).
  m_edit->setMaxLength(std::numeric_limits<int>::max());
  m_findNext = new QPushButton(QStringLiteral("Find Next"), this);
  m_findNext->setObjectName(QString::number(kIdFindNext));
  m_findNext->setDefault(true);
  m_findNext->setAutoDefault(false);

  // The edit takes every width change; the button keeps its size at the right edge.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 6, 10, 6);
  layout->setSpacing(7);
  layout->addWidget(m_edit, 1);
  layout->addWidget(m_findNext, 0);
  setTabOrder(m_edit, m_findNext);

  connect(m_edit, &QLineEdit::textChanged, this, &CSearchView::OnTextChanged);
  connect(m_edit, &QLineEdit::returnPressed, this, &CSearchView::OnFindNext);
  connect(m_findNext, &QPushButton::clicked, this, &CSearchView::OnFindNext);
}

void CSearchView::FocusEdit() {
  m_edit->setFocus(Qt::OtherFocusReason);
  m_edit->selectAll();
}

bool CSearchView::OnCommand(int id) {
  switch (id) {
    case kIdOk:
    case kIdFindNext:
      OnFindNext();
      return true;
    case kIdCancel:
      OnClose();
      return true;
    default:
      return false;
  }
}

void CSearchView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    OnClose();
    event->accept();
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_findNext->hasFocus()) {
    OnFindNext();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CSearchView::OnTextChanged() {
  if (m_callback)
    m_callback->OnSearchTextChanged(m_edit->text());
}

void CSearchView::OnFindNext() {
  if (m_callback)
    m_callback->OnFindNext(m_edit->text());
}

void CSearchView::OnClose() {
  if (m_callback)
    m_callback->OnSearchClosed();
}
