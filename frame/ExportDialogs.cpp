/*
 * Holds the save dialog used for exports, the modeless progress dialog shown while an export runs,
 * and the replaceable instance through which an export file is asked for. GetExportFileName builds
 * a CExportFileDialog on the stack, runs it modally, then reads the absolute path and the template
 * name that OnTemplateChanged has kept in m_template. The progress dialog ignores close requests
 * and rejects, and a timer started in showEvent later calls OfferCancel. From then on
 * RequestCancel emits cancelRequested at most once. Instance returns whatever SetInstance
 * installed, or else a function-local default.
 */
#include "frame/ExportDialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The instance set by SetInstance, which is not owned; while it is null, Instance returns its
// static default.
ExportFileDialogs* g_exportFileDialogs = nullptr;

// Used as the template box's object name, so that the box can be found by name.
constexpr int kTemplateBoxId = 1008;

}  // namespace

// --- CExportFileDialog ---

CExportFileDialog::CExportFileDialog(QWidget* parent, const QString& defaultExtension, const QString& fileName,
                                     const QString& filter, const QStringList* templates)
    : QFileDialog(parent), m_templates(templates) {
  // Qt's own dialog, so that the template row can be added to it.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setWindowTitle(QStringLiteral("Save As"));
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setNameFilter(filter);
  // QFileDialog takes the suffix without its dot, so ".pdf" becomes "pdf", while "pdf" passes
  // through unchanged.
  setDefaultSuffix(defaultExtension.startsWith(QLatin1Char('.')) ? defaultExtension.mid(1) : defaultExtension);
  // With an empty name the dialog keeps Qt's own starting folder; "/home/a/notes.pdf" opens in
  // "/home/a" with "notes.pdf" already typed.
  if (!fileName.isEmpty()) {
    const QFileInfo file(fileName);
    setDirectory(file.absolutePath());
    selectFile(file.fileName());
  }

  // m_template must hold "Default" on this early return too, because GetExportFileName reads it
  // whether or not a box exists.
  if (!m_templates || m_templates->isEmpty()) {
    m_template = QStringLiteral("Default");
    return;
  }
  // If the layout is a grid, the label and box take a new row below its last one; any other layout
  // gets them appended; with no layout at all they are created but never placed.
  auto* grid = qobject_cast<QGridLayout*>(layout());
  auto* label = new QLabel(QStringLiteral("Template:"), this);
  m_box = new QComboBox(this);
  m_box->setObjectName(QString::number(kTemplateBoxId));
  m_box->addItem(QStringLiteral("Default"));
  m_box->addItems(*m_templates);
  // Index 0 is "Default", which matches the m_template set just below, so no signal is needed for
  // the initial choice.
  m_box->setCurrentIndex(0);
  label->setBuddy(m_box);
  m_template = QStringLiteral("Default");
  if (grid) {
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(m_box, row, 1);
  } else if (layout()) {
    layout()->addWidget(label);
    layout()->addWidget(m_box);
  }
  // The connection is made only after the box is filled and its index set, so the handler only
  // reacts to the user's own changes.
  connect(m_box, qOverload<int>(&QComboBox::currentIndexChanged), this, &CExportFileDialog::OnTemplateChanged);
}

CExportFileDialog::~CExportFileDialog() = default;

void CExportFileDialog::OnTemplateChanged(int index) {
  // currentIndexChanged passes -1 when the box has no current item; in that case m_template keeps
  // the last name chosen.
  if (index >= 0)
    m_template = m_box->itemText(index);
}

// --- CExportProgressDialog ---

CExportProgressDialog::CExportProgressDialog(QWidget* parent, const QString& title)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(title);
  setModal(false);
  m_label = new QLabel(QStringLiteral("Please wait..."), this);
  m_label->setAlignment(Qt::AlignCenter);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_cancel->setObjectName(QStringLiteral("2"));
  // Cancelling is a deliberate act, Escape or a click: keys typed meanwhile (Space, Return) never press
  // the button, which takes no focus.
  m_cancel->setAutoDefault(false);
  m_cancel->setFocusPolicy(Qt::NoFocus);
  // Hidden until OfferCancel, so that nothing can be cancelled before kCancelAfterMs has passed.
  m_cancel->hide();
  connect(m_cancel, &QPushButton::clicked, this, &CExportProgressDialog::RequestCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_label);
  layout->addWidget(m_cancel, 0, Qt::AlignCenter);
  // 187 by 42 dialog units: a quarter of the average character width across, an eighth of the line
  // height down; the Cancel button's row below that.
  const QFontMetrics metrics(font());
  setFixedSize(qRound(187 * metrics.averageCharWidth() / 4.0),
               qRound(42 * metrics.height() / 8.0) + m_cancel->sizeHint().height() + layout->spacing());
}

// QDialog::reject is never called here, so Escape cannot hide or end the dialog.
void CExportProgressDialog::reject() {
  // Escape cancels once Cancel is offered; the dialog itself stays until its owner ends it.
  if (m_canCancel)
    RequestCancel();
}

void CExportProgressDialog::OfferCancel() {
  m_canCancel = true;
  m_cancel->show();
  activateWindow();  // Escape reaches the dialog
}

void CExportProgressDialog::RequestCancel() {
  // The button is disabled after the first request, but Escape still reaches reject; this flag
  // stops a second emit.
  if (!m_canCancel || m_cancelRequested)
    return;
  m_cancelRequested = true;
  m_label->setText(QStringLiteral("Cancelling..."));
  m_cancel->setEnabled(false);
  emit cancelRequested();
}

void CExportProgressDialog::showEvent(QShowEvent* event) {
  // Centred on the frame of the owner's top-level window; with no parent, Qt's own placement
  // stands.
  if (QWidget* owner = parentWidget()) {
    const QRect area = owner->window()->frameGeometry();
    move(area.center() - rect().center());
  }
  QDialog::showEvent(event);
  // The timer belongs to this dialog, so it does not fire after the dialog is destroyed; once
  // Cancel is offered, showing the dialog again starts no new timer.
  if (!m_canCancel)
    QTimer::singleShot(kCancelAfterMs, this, &CExportProgressDialog::OfferCancel);
}

void CExportProgressDialog::closeEvent(QCloseEvent* event) {
  // Every close request is refused, whatever its source; only the owner ends the dialog.
  event->ignore();
}

// --- ExportFileDialogs ---

bool ExportFileDialogs::GetExportFileName(QWidget* parent, const QString& defaultExtension, const QString& fileName,
                                          const QString& filter, const QStringList& templates, QString& path,
                                          QString& templateName) {
  // The address of templates stays valid because the dialog does not outlive this call.
  CExportFileDialog dialog(parent, defaultExtension, fileName, filter, &templates);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  const QStringList files = dialog.selectedFiles();
  // An accepted dialog with no name counts as a cancel, and path and templateName stay unchanged.
  if (files.isEmpty() || files.first().isEmpty())
    return false;
  // A relative selection is resolved against the current folder.
  path = QFileInfo(files.first()).absoluteFilePath();
  templateName = dialog.m_template;
  return true;
}

ExportFileDialogs& ExportFileDialogs::Instance() {
  // Built on the first call; a null installed pointer falls back to it.
  static ExportFileDialogs defaultDialogs;
  return g_exportFileDialogs ? *g_exportFileDialogs : defaultDialogs;
}

void ExportFileDialogs::SetInstance(ExportFileDialogs* dialogs) {
  g_exportFileDialogs = dialogs;
}
