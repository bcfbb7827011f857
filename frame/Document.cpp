// The document lifecycle of the main window: new, open, the welcome document, the save prompt, save,
// save as, import, reload, autosave and the recent-document list, with the guard that keeps these
// operations from running inside one another.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <system_error>

#include "app/Files.h"
#include "app/Settings.h"
#include "convert/Pandoc.h"
#include "convert/Scripts.h"
#include "frame/FileDialogs.h"
#include "frame/MainFrame.h"
#include "frame/Seams.h"
#include "view/CommandIds.h"

namespace {

constexpr int kWelcomeDocument = 206;
const QString kMarkdownReader = QStringLiteral("markdown-smart");

// A message of Pandoc or of a converter script as text (invalid UTF-8 shows as replacement
// characters), without the line end it closes with.
QString MessageText(const QByteArray& message) {
  QString text = QString::fromUtf8(message);
  while (!text.isEmpty() && text.back().isSpace())
    text.chop(1);
  return text;
}

// `path` as an absolute path without "." and ".." parts.
QString AbsolutePath(const QString& path) {
  return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// The file filter and Pandoc reader of an Import command.
struct ImportKind {
  int id;
  const char* filter;
  const char* reader;
};
constexpr ImportKind kImportKinds[] = {
    {ID_FILE_IMPORT_HTML, "HTML Files (*.html *.htm);;All Files (*)", "html"},
    {ID_FILE_IMPORT_LATEX, "LaTeX Files (*.tex *.latex);;All Files (*)", "latex"},
    {ID_FILE_IMPORT_DOCX, "Word Documents (*.docx);;All Files (*)", "docx"},
};

}  // namespace

// --- The guard ---

CMainFrame::Operation::Operation(CMainFrame* frame) : m_frame(frame) {
  ++m_frame->m_operations;
}

CMainFrame::Operation::~Operation() {
  m_frame->EndOperation();
}

void CMainFrame::EndOperation() {
  if (--m_operations == 0 && (m_closePending || !m_deferredCommands.isEmpty()))
    ScheduleDeferredWork();
}

bool CMainFrame::IsBusy() const {
  return m_operations > 0 || QApplication::activeModalWidget() != nullptr ||
         (m_view->Handler() && m_view->Handler()->pending() > 0);
}

void CMainFrame::ScheduleDeferredWork() {
  if (!m_deferredTimer.isActive())
    m_deferredTimer.start();
}

void CMainFrame::RunDeferredWork() {
  if (m_destroyed) {
    m_deferredCommands.clear();
    m_closePending = false;
    return;
  }
  while (!m_deferredCommands.isEmpty()) {
    if (IsBusy()) {
      m_deferredTimer.start();
      return;
    }
    OnCommand(m_deferredCommands.takeFirst());
  }
  if (m_closePending) {
    if (IsBusy()) {
      m_deferredTimer.start();
      return;
    }
    m_closePending = false;
    close();
  }
}

QWidget* CMainFrame::DialogParent() {
  QWidget* active = QApplication::activeWindow();
  return active ? active : this;
}

QMessageBox::StandardButton CMainFrame::ShowMessage(const QString& text, const QString& caption,
                                                    QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
  Operation operation(this);
  return MessageBoxes::Instance().Show(DialogParent(), text, caption, icon, buttons);
}

// --- Opening ---

void CMainFrame::NewDocument() {
  m_view->SetBaseUrl(QString());
  m_view->SetTextJson(QByteArrayLiteral("[\"text\"]"));
  m_baseUrl.clear();
  m_path.clear();
  m_welcome = 0;
  m_autosaveFailureReported = false;
  UpdateTitle();
  ResetExport();
}

QByteArray CMainFrame::ConvertWithPandoc(const QByteArray& input, const QString& reader, QByteArray& error) {
  QByteArray output;
  if (PandocToJson(input, reader, output))
    return output;
  error = output;
  return QByteArray();
}

bool CMainFrame::InstallPandocJson(const QByteArray& pandocJson) {
  // The page answers "true" only once the document is in place; anything else leaves its document.
  return !pandocJson.isEmpty() && m_view->Execute("setPandocJson", pandocJson) == "true" && m_view->IsPageAlive();
}

void CMainFrame::ReportReadFailure(const QString& reason, const QString& caption, QMessageBox::Icon icon) {
  ShowMessage(reason, caption, icon, QMessageBox::Ok);
}

bool CMainFrame::OpenDocument(const QString& path) {
  Operation operation(this);
  const QString file = AbsolutePath(path);
  QByteArray bytes;
  try {
    bytes = ReadFileText(file);
  } catch (const std::system_error& e) {
    ReportReadFailure(QString::fromUtf8(e.what()), QStringLiteral("Orvel"), QMessageBox::Warning);
    return false;
  }
  QByteArray error;
  const QByteArray pandocJson = ConvertWithPandoc(bytes, kMarkdownReader, error);
  QString problem;
  const QString baseUrl = MakeDocumentUrl(file).toString(QUrl::FullyEncoded);
  if (pandocJson.isEmpty()) {
    problem = MessageText(error);
  } else {
    // Relative image and link paths resolve from the document's folder.
    m_view->SetBaseUrl(baseUrl);
    if (!InstallPandocJson(pandocJson)) {
      m_view->SetBaseUrl(m_baseUrl);
      problem = QStringLiteral("The editor could not show this document");
    }
  }
  if (!problem.isEmpty()) {
    if (ShowMessage(QStringLiteral("%1.\nPlease report error to Orvel support.").arg(problem), QStringLiteral("Orvel"),
                    QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok)
      Shell::Instance().OpenUrl(QUrl(QString::fromLatin1(WebPages::kSupport)));
    return false;
  }
  m_baseUrl = baseUrl;
  m_view->m_modified = 0;
  m_path = file;
  m_welcome = 0;
  m_autosaveFailureReported = false;
  UpdateTitle();
  AddToRecentList(file);
  ResetExport();
  return true;
}

bool CMainFrame::OpenWelcomeDocument() {
  Operation operation(this);
  QByteArray error;
  const QByteArray pandocJson = ConvertWithPandoc(LoadHtmlResource(kWelcomeDocument), kMarkdownReader, error);
  InstallPandocJson(pandocJson);  // the built-in document converts; should it not, the page keeps its own
  m_view->m_modified = 0;
  m_path.clear();
  m_welcome = 1;
  m_autosaveFailureReported = false;
  UpdateTitle();
  ResetExport();
  return true;
}

void CMainFrame::OpenMostRecentDocument() {
  const QString path = m_recent.At(0);
  if (!path.isEmpty() && QFileInfo::exists(path))
    OpenDocument(path);
}

void CMainFrame::OnFileOpen() {
  Operation operation(this);
  const QString path =
      FileDialogs::Instance().GetOpenFileName(DialogParent(), GetMarkdownFilter(), Settings::GetDefaultExtension());
  if (path.isEmpty())
    return;
  if (QuerySaveChanges())
    OpenDocument(path);
}

void CMainFrame::OnFileRecent(int id) {
  Operation operation(this);
  const QString path = m_recent.At(id - ID_FILE_MRU_FIRST);
  if (path.isEmpty())
    return;  // the list's placeholder item
  if (QFileInfo::exists(path)) {
    if (QuerySaveChanges())
      OpenDocument(path);
    return;
  }
  ShowMessage(QStringLiteral("File %1 doesn't exist.").arg(path), QStringLiteral("Orvel"), QMessageBox::Warning,
              QMessageBox::Ok);
  m_recent.RemoveAt(int(m_recent.Paths().indexOf(path)));
  RebuildRecentMenu();
}

void CMainFrame::OnFileReload() {
  if (m_path.isEmpty())
    return;
  Operation operation(this);
  if (m_view->m_modified &&
      ShowMessage(QStringLiteral("Document has unsaved changes. Do you want to reload it?"), QStringLiteral("Orvel"),
                  QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  const QByteArray scrolling = m_view->Execute("getScrolling");
  if (OpenDocument(m_path))
    m_view->Execute("setScrolling", scrolling);
}

// --- Import ---

bool CMainFrame::ImportDocument(const QString& path, const QString& reader) {
  Operation operation(this);
  QByteArray output;
  bool converted = false;
  if (reader == QStringLiteral("docx")) {
    converted = PandocFileToJson(path, reader, output);
  } else {
    QByteArray bytes;
    try {
      bytes = ReadFileText(path);
    } catch (const std::system_error& e) {
      ReportReadFailure(QString::fromUtf8(e.what()), QStringLiteral("Import failed"), QMessageBox::Critical);
      return false;
    }
    converted = PandocToJson(bytes, reader, output);
  }
  if (!converted) {
    ShowMessage(QStringLiteral("Pandoc Error\n%1").arg(MessageText(output)), QStringLiteral("Import failed"),
                QMessageBox::Critical, QMessageBox::Ok);
    return false;
  }
  if (!InstallPandocJson(output)) {
    ShowMessage(QStringLiteral("The editor could not show the imported document."), QStringLiteral("Import failed"),
                QMessageBox::Critical, QMessageBox::Ok);
    return false;
  }
  m_view->m_modified = 0;
  m_autosaveFailureReported = false;
  return true;
}

void CMainFrame::OnFileImport(int id) {
  const ImportKind* kind = nullptr;
  for (const ImportKind& k : kImportKinds) {
    if (k.id == id)
      kind = &k;
  }
  if (!kind)
    return;
  Operation operation(this);
  if (!QuerySaveChanges())
    return;
  const QString path =
      FileDialogs::Instance().GetOpenFileName(DialogParent(), QString::fromLatin1(kind->filter), QString());
  if (path.isEmpty() || !ImportDocument(path, QString::fromLatin1(kind->reader)))
    return;
  // The imported document is untitled; relative links still resolve as before.
  m_path.clear();
  m_welcome = 0;
  UpdateTitle();
  ResetExport();
}

// --- Saving ---

QString CMainFrame::GetMarkdownFilter() {
  return QStringLiteral("Markdown Files (*.%1 *.text *.md *.markdown *.mdown *.mkdn *.mkd *.mdwn *.mdtxt *.mdtext "
                        "*.rmd *.mmd);;All Files (*)")
      .arg(Settings::GetDefaultExtension());
}

bool CMainFrame::SaveDocument(const QString& path) {
  return WriteDocument(path, true);
}

bool CMainFrame::WriteDocument(const QString& path, bool reportFormattingError) {
  Operation operation(this);
  m_saveError.clear();
  // An empty answer is no document: the page is gone or failed, and nothing may be written from it.
  const QByteArray editorJson = m_view->Execute("getTextJson");
  if (editorJson.isEmpty() || !m_view->IsPageAlive()) {
    m_saveError = QStringLiteral("The editor did not give the document; the file was not written.");
    return false;
  }
  const bool wrap = !Settings::GetSaveUnwrapped();
  const bool atx = Settings::GetAtxHeadings();
  const bool referenceLinks = Settings::GetLinksStyle() == QStringLiteral("reference");
  const bool pipetables = Settings::GetTablesStyle() == QStringLiteral("pipe");
  const bool backticks = Settings::GetCodeBlocksStyle() == QStringLiteral("backticks");
  const bool mathSingleDollar = Settings::GetInlineMathStyle() == QStringLiteral("single-dollar");
  QByteArray error;
  QByteArray markdown =
      ConvertEditorToMarkdown(editorJson, wrap, atx, referenceLinks, pipetables, backticks, mathSingleDollar, &error);
  if (!error.isEmpty()) {
    m_saveError = QStringLiteral("The document could not be written as Markdown (%1).").arg(MessageText(error));
    if (reportFormattingError &&
        ShowMessage(QStringLiteral("Formatting Error. Please report this to Orvel support.\n\n") + MessageText(error),
                    QStringLiteral("Orvel"), QMessageBox::Warning,
                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok)
      Shell::Instance().OpenUrl(QUrl(QString::fromLatin1(WebPages::kSupport)));
    return false;
  }
  if (Settings::GetNewlines() == QStringLiteral("Windows"))
    markdown = ConvertLfToCrLf(markdown);
  try {
    WriteFileText(path, markdown);
  } catch (const std::system_error& e) {
    m_saveError = QString::fromUtf8(e.what());
    return false;
  }
  m_view->m_modified = 0;
  m_autosaveFailureReported = false;
  return true;
}

void CMainFrame::ReportSaveFailure() {
  QString text = QStringLiteral("Error writing file!");
  if (!m_saveError.isEmpty())
    text += QStringLiteral("\n") + m_saveError;
  ShowMessage(text, QString(), QMessageBox::NoIcon, QMessageBox::Ok);
}

bool CMainFrame::QuerySaveChanges() {
  if (!m_view->m_modified)
    return true;
  Operation operation(this);
  const QMessageBox::StandardButton answer = ShowMessage(QStringLiteral("Save changes?"), QStringLiteral("Orvel"),
                                                         QMessageBox::Warning,
                                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::No)
    return true;
  if (answer != QMessageBox::Yes)
    return false;
  if (m_path.isEmpty())
    return SaveAs();
  const bool saved = SaveDocument(m_path);
  UpdateTitle();
  if (!saved)
    ReportSaveFailure();
  return saved;
}

bool CMainFrame::SaveAs() {
  Operation operation(this);
  const QString chosen =
      FileDialogs::Instance().GetSaveFileName(DialogParent(), GetMarkdownFilter(), Settings::GetDefaultExtension());
  if (chosen.isEmpty())
    return false;
  const QString path = AbsolutePath(chosen);
  if (!SaveDocument(path)) {
    ReportSaveFailure();
    return false;
  }
  m_path = path;
  m_welcome = 0;
  UpdateTitle();
  AddToRecentList(path);
  return true;
}

void CMainFrame::OnFileSave() {
  Operation operation(this);
  if (m_path.isEmpty()) {
    SaveAs();
    return;
  }
  const bool saved = SaveDocument(m_path);
  UpdateTitle();
  if (!saved)
    ReportSaveFailure();
}

void CMainFrame::OnAutosaveTick() {
  if (IsBusy())
    return;
  if (m_path.isEmpty() || !m_view->m_modified || !Settings::GetAutosave())
    return;
  Operation operation(this);
  // A failing autosave is reported once, not at every tick, until a save succeeds again.
  const bool report = !m_autosaveFailureReported;
  const bool saved = WriteDocument(m_path, report);
  UpdateTitle();
  if (!saved && report) {
    m_autosaveFailureReported = true;
    ReportSaveFailure();
  }
}

// --- Folders ---

QString CMainFrame::GetWorkingFolder() {
  if (!m_path.isEmpty())
    return GetDocumentFolder();
  try {
    return GetModuleFolder();
  } catch (const std::system_error&) {
    return QString();
  }
}

// --- The recent-document list ---

void CMainFrame::AddToRecentList(const QString& path) {
  m_recent.Add(path);
  RebuildRecentMenu();
}

void CMainFrame::RebuildRecentMenu() {
  if (!m_recentMenu)
    return;
  // The old items go later: this may run from inside one of them.
  for (QAction* item : m_recentMenu->actions()) {
    m_recentMenu->removeAction(item);
    item->deleteLater();
  }
  for (int id = ID_FILE_MRU_FIRST; id <= ID_FILE_MRU_LAST; ++id)
    m_menuItems.remove(id);
  if (m_recent.IsEmpty()) {
    QString caption;
    for (const CommandRow& row : CommandTable()) {
      if (row.kind == CommandRow::Item && row.id == ID_FILE_MRU_FIRST)
        caption = QString::fromUtf8(row.caption);
    }
    QAction* item = m_recentMenu->addAction(caption);
    item->setObjectName(QString::number(ID_FILE_MRU_FIRST));
    item->setEnabled(false);
    m_menuItems.insert(ID_FILE_MRU_FIRST, item);
    return;
  }
  for (int i = 0; i < m_recent.Count() && i <= ID_FILE_MRU_LAST - ID_FILE_MRU_FIRST; ++i) {
    const int id = ID_FILE_MRU_FIRST + i;
    QString path = m_recent.At(i);
    path.replace(QLatin1Char('&'), QStringLiteral("&&"));  // a path is never a mnemonic
    QAction* item = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(QString::number(i + 1), path));
    item->setObjectName(QString::number(id));
    item->setData(id);
    connect(item, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_menuItems.insert(id, item);
  }
}
