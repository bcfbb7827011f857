// The main frame's File > Export commands, Repeat Export and the stored export.
#include <QApplication>
#include <QFileInfo>
#include <QUrl>

#include "app/Settings.h"
#include "convert/ExportMetadata.h"
#include "convert/XeLaTeX.h"
#include "frame/ExportDialogs.h"
#include "frame/MainFrame.h"
#include "frame/Seams.h"
#include "view/CommandIds.h"

namespace {

// The help page that tells how to install XeLaTeX.
constexpr char kXeLaTeXHelpPage[] = "https://orvel.app/xelatex";

// The kind each Export command exports to.
struct ExportCommand {
  int id;
  ExportKind kind;
};

constexpr ExportCommand kExportCommands[] = {
    {ID_FILE_EXPORT_PDF, ExportKind::Pdf},
    {ID_FILE_EXPORT_HTML, ExportKind::HtmlPage},
    {ID_FILE_EXPORT_LATEX, ExportKind::Latex},
    {ID_FILE_EXPORT_DOCX, ExportKind::Docx},
    {ID_FILE_EXPORT_RTF, ExportKind::Rtf},
    {ID_FILE_EXPORT_EPUB, ExportKind::Epub},
    {ID_FILE_EXPORT_SLIDES, ExportKind::HtmlSlides},
};

const ExportKindInfo* FindExportCommandKind(int id) {
  for (const ExportCommand& command : kExportCommands) {
    if (command.id == id)
      return FindExportKind(command.kind);
  }
  return nullptr;
}

}  // namespace

void CMainFrame::OnFileExport(int id) {
  const ExportKindInfo* kind = FindExportCommandKind(id);
  if (!kind)
    return;
  QStringList templates;
  if (kind->listsTemplates)
    ListTemplates(kind->kind, templates);
  if (kind->kind == ExportKind::Pdf && !CheckXeLaTeX())
    return;

  const QString extension = QString::fromLatin1(kind->outputExtension);
  const QString filter = QString::fromLatin1(kind->filter) + QStringLiteral(";;All Files (*)");
  QString path;
  QString templateName;
  bool chosen = false;
  {
    Operation operation(m_busy);
    chosen = ExportFileDialogs::Instance().GetExportFileName(this, extension, GetExportFileName(extension), filter,
                                                             templates, path, templateName);
  }
  if (!chosen)
    return;
  m_exportKind = kind->kind;
  m_exportPath = path;
  m_exportTemplate = templateName;
  SetEnabled(ID_FILE_REPEAT_EXPORT, true);
  RunExport();
}

void CMainFrame::OnFileRepeatExport() {
  if (m_exportKind == ExportKind::None)
    return;
  RunExport();
}

bool CMainFrame::CheckXeLaTeX() {
  if (IsXeLaTeXAvailable())
    return true;
  QMessageBox::StandardButton answer = QMessageBox::NoButton;
  {
    Operation operation(m_busy);
    answer = MessageBoxes::Instance().Show(this, QStringLiteral("Export to PDF requires XeLaTeX. Download it now?"),
                                           QStringLiteral("Orvel"), QMessageBox::Warning,
                                           QMessageBox::Ok | QMessageBox::Cancel);
  }
  if (answer == QMessageBox::Ok)
    Shell::Instance().OpenUrl(QUrl(QString::fromLatin1(kXeLaTeXHelpPage)));
  return false;
}

QString CMainFrame::GetExportFileName(const QString& extension) const {
  const QString& path = m_document->Path();
  if (path.isEmpty())
    return QString();
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  // A dot that starts the file name (".notes") begins no extension.
  if (dot > slash + 1)
    return path.left(dot) + extension;
  return path + extension;
}

void CMainFrame::ResetExport() {
  m_exportKind = ExportKind::None;
  m_exportPath.clear();
  m_exportTemplate.clear();
  SetEnabled(ID_FILE_REPEAT_EXPORT, false);
}

bool CMainFrame::RunExport() {
  if (m_exportKind == ExportKind::None)
    return false;
  Operation operation(m_busy);
  // Tables get the header row that the saved Markdown gives them: the first row, in pipe and grid tables.
  QByteArray pandocJson = m_view->Execute("getPandocJson", QByteArrayLiteral("{\"tableHeader\":true}"));
  if (pandocJson.isEmpty() || !m_view->IsPageAlive()) {
    MessageBoxes::Instance().Show(this, QStringLiteral("The document could not be read from the editor."),
                                  QStringLiteral("Error"), QMessageBox::Warning, QMessageBox::Ok);
    return false;
  }

  const ExportKind kind = m_exportKind;
  const QString path = m_exportPath;
  const QString templateName = m_exportTemplate;
  const QString workingFolder = m_document->WorkingFolder();
  // A document without a title is named by its file (a new one by the exported file).
  const QString name = QFileInfo(m_document->Path().isEmpty() ? path : m_document->Path()).completeBaseName();
  pandocJson = WithExportMetadata(pandocJson, kind, name);

  // Pandoc and XeLaTeX run on a worker thread while the progress dialog shows over the disabled window;
  // the operation keeps commands, autosave and closing away until they end or the user cancels them.
  bool exported = false;
  QString error;
  LeftOutFiles leftOut;
  QString warning;
  const bool ran = m_busy.RunChildren(this, QStringLiteral("Exporting"), 0, [&] {
    exported = ExportDocument(path, kind, pandocJson, workingFolder, templateName, error, leftOut, &warning);
  });
  // A cancel that came once the file was complete did not stop the export: it succeeded.
  if (!ran && !exported)
    return false;  // cancelled: the user knows, and an existing file at the path is as it was
  if (!exported) {
    MessageBoxes::Instance().Show(this, error, QStringLiteral("Error"), QMessageBox::Warning, QMessageBox::Ok);
    return false;
  }
  if (!leftOut.isEmpty())
    MessageBoxes::Instance().Show(this, LeftOutFilesMessage(leftOut), QStringLiteral("Orvel"), QMessageBox::Warning,
                                  QMessageBox::Ok);
  if (!warning.isEmpty())
    MessageBoxes::Instance().Show(this, warning, QStringLiteral("Orvel"), QMessageBox::Warning, QMessageBox::Ok);
  return true;
}
