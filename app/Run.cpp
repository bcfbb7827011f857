#include "app/Run.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <memory>
#include <system_error>

#include "app/DocumentFile.h"
#include "app/Files.h"
#include "app/Process.h"
#include "app/Settings.h"
#include "convert/Pandoc.h"
#include "frame/AboutDialog.h"
#include "frame/DownloadPandocDialog.h"
#include "frame/DpiScale.h"
#include "frame/MainFrame.h"
#include "frame/Seams.h"

namespace {

// The text of the Markdown document that the command line names, for Pandoc to read while the window
// starts; empty when it names none or the file is not a readable text document (opening it then
// reports why).
QByteArray CommandLineDocumentText(const QString& tail) {
  const QString argument = CommandLineArgument(tail);
  if (argument.isEmpty() || argument == QStringLiteral("--new") || argument == QStringLiteral("--welcome"))
    return QByteArray();
  const DocumentFile file = ReadDocumentFile(QDir::cleanPath(QDir::current().absoluteFilePath(argument)));
  if (file.status != DocumentFile::Status::Read || file.text.binary)
    return QByteArray();
  return file.text.utf8;
}

}  // namespace

QString CommandLineTail(const QStringList& arguments) {
  return arguments.join(QLatin1Char(' '));
}

QString CommandLineArgument(const QString& tail) {
  if (!tail.startsWith(QLatin1Char('"')))
    return tail;
  const qsizetype close = tail.indexOf(QLatin1Char('"'), 1);
  return close < 0 ? tail.mid(1) : tail.mid(1, close - 1);
}

void ApplyCommandLine(CDocument& document, QWidget* window, const QString& tail) {
  if (tail.isEmpty()) {
    if (Settings::GetLastRunVersion().isEmpty())
      document.OpenWelcome();
    QString version;
    GetAppVersion(version);
    Settings::SetLastRunVersion(version);
    if (Settings::GetOpenRecentFile())
      document.OpenMostRecent();
    return;
  }
  const QString argument = CommandLineArgument(tail);
  if (argument == QStringLiteral("--welcome")) {
    document.OpenWelcome();
    return;
  }
  if (argument == QStringLiteral("--new"))
    return;
  const QString path = argument.isEmpty() ? QString() : QDir::cleanPath(QDir::current().absoluteFilePath(argument));
  if (!path.isEmpty() && QFileInfo::exists(path)) {
    document.Open(path);  // reports its own failure; the empty document stays then
    return;
  }
  MessageBoxes::Instance().Show(window, QStringLiteral("File \u2018%1\u2019 doesn\u2019t exist.").arg(argument),
                                QStringLiteral("Orvel"), QMessageBox::Warning, QMessageBox::Ok);
}

EarlyStart BeginStartup(const QString& tail) {
  EarlyStart early;
  try {
    early.pandocVersion = std::async(std::launch::async, [] { return GetPandocVersion(); });
  } catch (const std::system_error&) {
    early.pandocVersion = std::async(std::launch::deferred, [] { return GetPandocVersion(); });
  }
  early.document = std::make_unique<PandocAhead>(CommandLineDocumentText(tail), QStringLiteral("markdown-smart"));
  return early;
}

int Run(const QString& tail, EarlyStart early) {
  // The window's closing ends the loop, not the closing of whichever window happens to be last.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(AppIcon());  // every window and dialog of the program
  if (!early.pandocVersion.valid())
    early = BeginStartup(tail);
  RemoveLeftoverTempFolders();  // what killed instances left in the temporary folder
  const QByteArray pandocVersion = early.pandocVersion.get();
  if (!IsPandocVersionTextSupported(pandocVersion)) {
    early.document.reset();  // read by a Pandoc that cannot be used
    if (!CDownloadPandocDialog::EnsurePandoc(pandocVersion))
      return kExitNoPandoc;
  }

  CMainFrame frame;
  const CDpiScale dpi;
  frame.resize(dpi.Scale(700), dpi.Scale(480));
  if (!frame.Create()) {
    // The user's own Exit while the editor started is no failure.
    if (frame.View()->StartExited())
      return kExitNormal;
    MessageBoxes::Instance().Show(nullptr, QStringLiteral("The editor could not be started."), QStringLiteral("Error"),
                                  QMessageBox::Critical, QMessageBox::Ok);
    return kExitEditorFailed;
  }
  frame.Document().New();
  ApplyCommandLine(frame.Document(), &frame, tail);
  early.document.reset();

  // Centred on the work area of its screen.
  if (const QScreen* screen = frame.screen()) {
    const QRect area = screen->availableGeometry();
    frame.move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
  }
  frame.show();
  QObject::connect(&frame, &CMainFrame::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  QApplication::exec();
  return kExitNormal;
}
