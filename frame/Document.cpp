#include "frame/Document.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <limits>
#include <system_error>

#include "app/ChildWait.h"
#include "app/DocumentFile.h"
#include "app/Files.h"
#include "app/Settings.h"
#include "convert/Pandoc.h"
#include "convert/Scripts.h"
#include "convert/WriterOptions.h"
#include "frame/BusyGuard.h"
#include "frame/FileDialogs.h"
#include "frame/LeftOutNotice.h"
#include "frame/Seams.h"
#include "frame/WaitCursor.h"
#include "view/EditorView.h"
#include "view/HeldInput.h"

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

// False when the file at `path`, which Pandoc's Word reader failed to read with `error`, is no Word
// document at all: no ZIP package (a Word document is one), or a package that the reader could not
// unpack or find a document in.
bool LooksLikeWordDocument(const QString& path, const QByteArray& error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.read(4) != QByteArray("PK\x03\x04", 4))
    return false;
  return !error.startsWith("couldn't unpack docx container") && !error.startsWith("couldn't parse docx file");
}

// `path` as an absolute path without "." and ".." parts.
QString AbsolutePath(const QString& path) {
  return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

using Operation = CBusyGuard::Operation;

}  // namespace

CDocument::CDocument(CEditorView* view, CBusyGuard& busy, QWidget* window, QObject* parent)
    : QObject(parent), m_view(view), m_busy(busy), m_window(window) {}

QWidget* CDocument::DialogParent() const {
  QWidget* active = QApplication::activeWindow();
  return active ? active : m_window;
}

QMessageBox::StandardButton CDocument::ShowMessage(const QString& text, const QString& caption, QMessageBox::Icon icon,
                                                   QMessageBox::StandardButtons buttons) {
  Operation operation(m_busy);
  return MessageBoxes::Instance().Show(DialogParent(), text, caption, icon, buttons);
}

QMessageBox::StandardButton CDocument::ShowNotice(const QString& text, const QString& caption, QMessageBox::Icon icon,
                                                  QMessageBox::StandardButtons buttons) {
  Operation operation(m_busy);
  return MessageBoxes::Instance().ShowKeepingKeys(DialogParent(), text, caption, icon, buttons);
}

void CDocument::DropKeysOfCancelled(int typedFrom, const QString& what, const QString& path) {
  HeldInput& held = HeldInput::Instance();
  // Keys typed after the cancel are for the document shown; those before it, for the one being opened.
  int typedTo = held.SetAsideCount();
  if (auto* guard = dynamic_cast<CBusyGuard*>(&ChildWait::Instance()); guard && guard->SetAsideAtCancel() >= 0)
    typedTo = guard->SetAsideAtCancel();
  const int dropped = held.Discard(typedFrom, typedTo);
  if (dropped == 0)
    return;
  const QString keys = dropped == 1 ? QStringLiteral("The key typed while it ran was meant for that document and has")
                                    : QStringLiteral("The %1 keys typed while it ran were meant for that document and "
                                                     "have")
                                          .arg(dropped);
  ShowNotice(QStringLiteral("%1 \u2018%2\u2019 was cancelled. %3 not been typed into the document shown.")
                 .arg(what, path, keys),
             QStringLiteral("Orvel"), QMessageBox::Information, QMessageBox::Ok);
}

QString CDocument::Folder() const {
  if (m_path.isEmpty())
    return QString();
  return QFileInfo(m_path).absolutePath();
}

QString CDocument::WorkingFolder() const {
  if (!m_path.isEmpty())
    return Folder();
  try {
    return GetModuleFolder();
  } catch (const std::system_error&) {
    return QString();
  }
}

void CDocument::Adopt(const QString& path, int welcome) {
  m_stampPath.clear();
  m_stamp = FileStamp();
  m_path = path;
  m_welcome = welcome;
  m_view->SetModified(false);
  m_autosaveFailureReported = false;
  if (!path.isEmpty())
    AddToRecentList(path);
  emit adopted();
  emit changed();
}

// --- Opening ---

void CDocument::New() {
  m_view->SetBaseUrl(QString());
  m_view->SetTextJson(QByteArrayLiteral("[\"text\"]"));
  m_baseUrl.clear();
  Adopt(QString(), 0);
}

QByteArray CDocument::ConvertWithPandoc(const QByteArray& input, const QString& reader, QByteArray& error) {
  QByteArray output;
  if (PandocToJson(input, reader, output))
    return output;
  error = output;
  return QByteArray();
}

bool CDocument::InstallPandocJson(const QByteArray& pandocJson) {
  // The page answers "true" only once the document is in place; anything else leaves its document.
  return m_view->SetPandocJson(pandocJson);
}

bool CDocument::Open(const QString& path) {
  Operation operation(m_busy);
  m_openCancelled = false;
  // Keys typed from now on are for the document being opened: they wait until it is in place.
  const int typedFrom = HeldInput::Instance().SetAsideCount();
  // Until the new document is in place the old one must not look ready for editing.
  WaitCursor wait;
  const QString file = AbsolutePath(path);
  const DocumentFile read = ReadDocumentFile(file);
  if (read.status != DocumentFile::Status::Read) {
    wait.Done();
    ShowNotice(read.error, QStringLiteral("Orvel"), QMessageBox::Warning, QMessageBox::Ok);
    return false;
  }
  QByteArray error;
  QByteArray pandocJson;
  // A conversion that the user cancels leaves everything as it was, the document shown too.
  if (!ChildWait::Instance().Run(QStringLiteral("Opening"),
                                 [&] { pandocJson = ConvertWithPandoc(read.text.utf8, kMarkdownReader, error); })) {
    m_openCancelled = true;
    wait.Done();
    DropKeysOfCancelled(typedFrom, QStringLiteral("Opening"), file);
    return false;
  }
  QString problem;
  QByteArray leftOut;
  const QString baseUrl = MakeDocumentUrl(file).toString(QUrl::FullyEncoded);
  if (pandocJson.isEmpty()) {
    problem = MessageText(error);
  } else {
    // Relative image and link paths resolve from the document's folder.
    m_view->SetBaseUrl(baseUrl);
    if (!InstallPandocJson(pandocJson)) {
      m_view->SetBaseUrl(m_baseUrl);
      // The user cancelled the wait for the page: the editor restarts, nothing failed.
      if (m_view->IsPageGivenUp())
        return false;
      problem = QStringLiteral("The editor could not show this document");
    } else {
      leftOut = m_view->Execute("getLeftOut");
    }
  }
  wait.Done();
  // A Pandoc that could not be started is the user's to install or name: its message says how.
  if (pandocJson.isEmpty() && IsPandocStartFailure(error)) {
    ShowNotice(problem, QStringLiteral("Orvel"), QMessageBox::Warning, QMessageBox::Ok);
    return false;
  }
  if (!problem.isEmpty()) {
    if (ShowNotice(QStringLiteral("%1.\nPlease report error to Orvel support.").arg(problem), QStringLiteral("Orvel"),
                   QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok)
      Shell::Instance().OpenUrl(QUrl(QString::fromLatin1(WebPages::kSupport)));
    return false;
  }
  m_baseUrl = baseUrl;
  Adopt(file, 0);
  m_stampPath = file;
  m_stamp = read.stamp;
  // The file still holds the bytes that were replaced: only a save writes the document over it.
  if (read.text.replacedBytes > 0) {
    m_view->SetModified(true);
    emit changed();
    ShowNotice(ReplacedBytesMessage(read.text, file), QStringLiteral("Orvel"), QMessageBox::Warning, QMessageBox::Ok);
  }
  // A file in another encoding than the one it will be saved in is told about now, not at the save.
  const QString encodingChange = EncodingChangeMessage(read.text, file);
  if (!encodingChange.isEmpty())
    ShowNotice(encodingChange, QStringLiteral("Orvel"), QMessageBox::Information, QMessageBox::Ok);
  // What the editor cannot hold is told about now, before any save could write the file without it.
  // The document stays unmodified: the file is only written when the user saves it.
  const QString leftOutNotice = LeftOutMessage(leftOut, file, Settings::GetAutosave());
  if (!leftOutNotice.isEmpty())
    ShowNotice(leftOutNotice, QStringLiteral("Orvel"), QMessageBox::Warning, QMessageBox::Ok);
  return true;
}

bool CDocument::OpenWelcome() {
  Operation operation(m_busy);
  QByteArray error;
  const QByteArray pandocJson = ConvertWithPandoc(LoadHtmlResource(kWelcomeDocument), kMarkdownReader, error);
  InstallPandocJson(pandocJson);  // the built-in document converts; should it not, the page keeps its own
  Adopt(QString(), 1);
  return true;
}

void CDocument::OpenMostRecent() {
  const QString path = m_recent.At(0);
  if (!path.isEmpty() && QFileInfo::exists(path))
    Open(path);
}

void CDocument::OpenWithDialog() {
  Operation operation(m_busy);
  const QString path =
      FileDialogs::Instance().GetOpenFileName(DialogParent(), MarkdownFilter(), Settings::GetDefaultExtension());
  if (path.isEmpty())
    return;
  if (QuerySaveChanges())
    Open(path);
}

void CDocument::OpenRecent(int index) {
  Operation operation(m_busy);
  const QString path = m_recent.At(index);
  if (path.isEmpty())
    return;  // the list's placeholder item
  if (QFileInfo::exists(path)) {
    if (QuerySaveChanges())
      Open(path);
    return;
  }
  ShowMessage(QStringLiteral("File %1 doesn't exist.").arg(path), QStringLiteral("Orvel"), QMessageBox::Warning,
              QMessageBox::Ok);
  m_recent.RemoveAt(int(m_recent.Paths().indexOf(path)));
  emit recentChanged();
}

void CDocument::Reload() {
  if (m_path.isEmpty())
    return;
  Operation operation(m_busy);
  if (m_view->IsModified() &&
      ShowMessage(QStringLiteral("Document has unsaved changes. Do you want to reload it?"), QStringLiteral("Orvel"),
                  QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  const QByteArray scrolling = m_view->Execute("getScrolling");
  if (Open(m_path))
    m_view->Execute("setScrolling", scrolling);
}

// --- Import ---

bool CDocument::Import(const QString& path, const QString& reader) {
  Operation operation(m_busy);
  WaitCursor wait;
  m_importReplaced = false;
  const int typedFrom = HeldInput::Instance().SetAsideCount();
  QByteArray output;
  bool converted = false;
  DocumentFile read;
  const bool docx = reader == QStringLiteral("docx");
  // Pandoc reads a DOCX file itself; it is checked as a document file, at any size.
  read = docx ? CheckDocumentFile(path, std::numeric_limits<qint64>::max()) : ReadDocumentFile(path);
  if (read.status == DocumentFile::Status::Read &&
      !ChildWait::Instance().Run(QStringLiteral("Importing"), [&] {
        converted = docx ? PandocFileToJson(path, reader, output) : PandocToJson(read.text.utf8, reader, output);
      })) {
    // Cancelled: the page keeps its document as it was.
    wait.Done();
    DropKeysOfCancelled(typedFrom, QStringLiteral("Importing"), path);
    return false;
  }
  if (read.status != DocumentFile::Status::Read) {
    wait.Done();
    ShowNotice(read.error, QStringLiteral("Import failed"), QMessageBox::Critical, QMessageBox::Ok);
    return false;
  }
  if (!converted) {
    wait.Done();
    const QString message = docx && !IsPandocStartFailure(output) && !LooksLikeWordDocument(path, output)
                                ? QStringLiteral("\u2018%1\u2019 is not a Word document (DOCX), so it cannot be "
                                                 "imported as one.")
                                      .arg(QFileInfo(path).fileName())
                                : QStringLiteral("Pandoc Error\n%1").arg(MessageText(output));
    ShowNotice(message, QStringLiteral("Import failed"), QMessageBox::Critical, QMessageBox::Ok);
    return false;
  }
  const bool installed = InstallPandocJson(output);
  wait.Done();
  // The user cancelled the wait for the page: the editor restarts, nothing failed.
  if (!installed && m_view->IsPageGivenUp())
    return false;
  if (!installed) {
    ShowNotice(QStringLiteral("The editor could not show the imported document."), QStringLiteral("Import failed"),
               QMessageBox::Critical, QMessageBox::Ok);
    return false;
  }
  m_view->SetModified(false);
  m_autosaveFailureReported = false;
  if (read.text.replacedBytes > 0) {
    m_importReplaced = true;
    m_view->SetModified(true);
    ShowNotice(ReplacedBytesMessage(read.text, path), QStringLiteral("Orvel"), QMessageBox::Warning,
               QMessageBox::Ok);
  }
  return true;
}

void CDocument::ImportWithDialog(const QString& filter, const QString& reader) {
  Operation operation(m_busy);
  if (!QuerySaveChanges())
    return;
  const QString path = FileDialogs::Instance().GetOpenFileName(DialogParent(), filter, QString());
  if (path.isEmpty() || !Import(path, reader))
    return;
  // The imported document is untitled; relative links still resolve as before.
  Adopt(QString(), 0);
  if (m_importReplaced) {
    m_view->SetModified(true);
    emit changed();
  }
}

// --- Saving ---

QString CDocument::MarkdownFilter() {
  return QStringLiteral("Markdown Files (*.%1 *.text *.md *.markdown *.mdown *.mkdn *.mkd *.mdwn *.mdtxt *.mdtext "
                        "*.rmd *.mmd);;All Files (*)")
      .arg(Settings::GetDefaultExtension());
}

bool CDocument::Save(const QString& path) {
  return Write(path, true);
}

bool CDocument::MayOverwrite(const QString& path, bool autosave) {
  if (path != m_stampPath || !FileChangedSince(path, m_stamp))
    return true;
  const QString quoted = QStringLiteral("\u2018%1\u2019").arg(path);
  if (autosave) {
    m_saveError = QStringLiteral("%1 was changed by another program since Orvel last read or wrote it; the autosave "
                                 "did not overwrite it. Save the document to choose whether to overwrite it.")
                      .arg(quoted);
    return false;
  }
  Operation operation(m_busy);
  const QMessageBox::StandardButton answer = MessageBoxes::Instance().ShowWithDefault(
      DialogParent(),
      QStringLiteral("%1 was changed by another program since Orvel last read or wrote it.\n\nOverwrite it with this "
                     "document? The other program's changes will be lost.")
          .arg(quoted),
      QStringLiteral("Orvel"), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  if (answer == QMessageBox::Yes)
    return true;
  m_overwriteDeclined = true;
  m_saveError = QStringLiteral("%1 was not overwritten.").arg(quoted);
  return false;
}

bool CDocument::Write(const QString& path, bool reportFormattingError, bool autosave) {
  Operation operation(m_busy);
  m_saveError.clear();
  m_overwriteDeclined = false;
  // The page runs the Markdown writer on its own document, much faster than the script engine here,
  // and tells in one answer the Markdown ("M...") from the writer's error ("E..."). An empty answer is
  // no document: the page is gone or failed, and nothing may be written from it.
  const QByteArray answer = m_view->Execute("getTextToSave", MarkdownWriterOptions(WriterOptions::FromSettings()));
  if (answer.isEmpty() || !m_view->IsPageAlive() || (answer[0] != 'M' && answer[0] != 'E')) {
    m_saveError = QStringLiteral("The editor did not give the document; the file was not written.");
    return false;
  }
  if (answer[0] == 'E') {
    const QString error = answer.size() > 1 ? MessageText(answer.mid(1)) : QStringLiteral("Error");
    m_saveError = QStringLiteral("The document could not be written as Markdown (%1).").arg(error);
    if (reportFormattingError &&
        ShowMessage(QStringLiteral("Formatting Error. Please report this to Orvel support.\n\n") + error,
                    QStringLiteral("Orvel"), QMessageBox::Warning,
                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok)
      Shell::Instance().OpenUrl(QUrl(QString::fromLatin1(WebPages::kSupport)));
    return false;
  }
  QByteArray markdown = answer.mid(1);
  if (Settings::GetNewlines() == QStringLiteral("Windows"))
    markdown = ConvertLfToCrLf(markdown);
  if (!MayOverwrite(path, autosave))
    return false;
  try {
    WriteFileText(path, markdown);
  } catch (const std::system_error& e) {
    m_saveError = QString::fromUtf8(e.what());
    return false;
  }
  m_stampPath = path;
  m_stamp = StampFile(path, markdown);
  m_view->SetModified(false);
  m_autosaveFailureReported = false;
  return true;
}

void CDocument::ReportSaveFailure() {
  // The user chose to keep the file as another program left it: nothing failed.
  if (m_overwriteDeclined)
    return;
  QString text = QStringLiteral("Error writing file!");
  if (!m_saveError.isEmpty())
    text += QStringLiteral("\n") + m_saveError;
  ShowMessage(text, QStringLiteral("Orvel"), QMessageBox::Warning, QMessageBox::Ok);
}

bool CDocument::QuerySaveChanges() {
  if (!m_view->IsModified())
    return true;
  Operation operation(m_busy);
  if (m_view->IsPageLost()) {
    return ShowMessage(QStringLiteral("The editor has stopped, so the changes made since the document was last saved "
                                      "cannot be saved. Discard them?"),
                       QStringLiteral("Orvel"), QMessageBox::Warning,
                       QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  }
  const QMessageBox::StandardButton answer = ShowMessage(QStringLiteral("Save changes?"), QStringLiteral("Orvel"),
                                                         QMessageBox::Warning,
                                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::No)
    return true;
  if (answer != QMessageBox::Yes)
    return false;
  if (m_path.isEmpty())
    return SaveAs();
  const bool saved = Save(m_path);
  emit changed();
  if (!saved)
    ReportSaveFailure();
  return saved;
}

bool CDocument::SaveAs() {
  Operation operation(m_busy);
  const QString chosen =
      FileDialogs::Instance().GetSaveFileName(DialogParent(), MarkdownFilter(), Settings::GetDefaultExtension());
  if (chosen.isEmpty())
    return false;
  const QString path = AbsolutePath(chosen);
  if (!Save(path)) {
    ReportSaveFailure();
    return false;
  }
  m_path = path;
  m_welcome = 0;
  // Relative image and link paths now resolve from the document's new folder.
  const QString baseUrl = MakeDocumentUrl(path).toString(QUrl::FullyEncoded);
  if (baseUrl != m_baseUrl) {
    m_view->SetBaseUrl(baseUrl);
    m_baseUrl = baseUrl;
  }
  emit changed();
  AddToRecentList(path);
  return true;
}

void CDocument::SaveCommand() {
  Operation operation(m_busy);
  if (m_path.isEmpty()) {
    SaveAs();
    return;
  }
  const bool saved = Save(m_path);
  emit changed();
  if (!saved)
    ReportSaveFailure();
}

void CDocument::OnAutosaveTick() {
  if (m_busy.IsBusy() || m_view->IsPageLost())
    return;
  if (m_path.isEmpty() || !m_view->IsModified() || !Settings::GetAutosave())
    return;
  Operation operation(m_busy);
  // A failing autosave is reported once, not at every tick, until a save succeeds again.
  const bool report = !m_autosaveFailureReported;
  const bool saved = Write(m_path, report, true);
  emit changed();
  if (!saved && report) {
    m_autosaveFailureReported = true;
    ReportSaveFailure();
  }
}

// --- The recent-document list ---

void CDocument::AddToRecentList(const QString& path) {
  m_recent.Add(path);
  emit recentChanged();
}
