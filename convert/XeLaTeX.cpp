#include "convert/XeLaTeX.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <system_error>

#include "app/Files.h"
#include "app/Settings.h"

namespace {

const QString kTexName = QStringLiteral("x.tex");
const QString kPdfName = QStringLiteral("x.pdf");
const QString kAuxName = QStringLiteral("x.aux");
const QString kLogName = QStringLiteral("x.log");

// The XeLaTeX folder without its final "/", as RunProcess takes it for PATH.
QString PathFolder(const QString& folder) {
  return folder.size() > 1 && folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
}

QByteArray ReadIfPresent(const QString& path) {
  try {
    return ReadFileText(path);
  } catch (const std::system_error&) {
    return QByteArray();
  }
}

// BibTeX runs in `folder` (where x.aux lies) and finds the bibliography files named relative to the
// document's folder through BIBINPUTS; the trailing ":" keeps the default search path (the .bst
// styles). RunProcess takes no environment, so `env` sets it for the child alone.
void RunBibTeX(const QString& folder, const QString& documentFolder) {
  const QString texFolder = FindXeLaTeXFolder();
  QString bibtex = texFolder + QStringLiteral("bibtex");
  // env would take a program path holding "=" for a variable; the folder is on PATH anyway.
  if (bibtex.contains(QLatin1Char('=')))
    bibtex = QStringLiteral("bibtex");
  const QString bibInputs = QStringLiteral("BIBINPUTS=") +
                            (documentFolder.isEmpty() ? QDir::currentPath() : documentFolder) + QLatin1Char(':');
  ProcessOutput output;
  RunProcess(QStringLiteral("env"), {bibInputs, bibtex, QStringLiteral("x")}, folder, PathFolder(texFolder),
             QByteArray(), output);
}

void RunPass(const QString& folder, const QString& workingFolder, ProcessOutput& output) {
  RunTeXCommand(QStringLiteral("xelatex"), XeLaTeXArguments(folder, folder + QLatin1Char('/') + kTexName),
                workingFolder, QByteArray(), output, XeLaTeXEnvironment(folder));
}

// True when the pass ended with exit code 0, left "x.pdf" and neither its log nor its output tells of
// a stop ("Emergency stop", "Fatal error").
bool PassSucceeded(const QString& folder, const ProcessOutput& pass) {
  if (!pass.started || pass.cancelled || pass.crashed || pass.exitCode != 0)
    return false;
  if (!QFileInfo(folder + QLatin1Char('/') + kPdfName).isFile())
    return false;
  const QByteArray said = ReadIfPresent(folder + QLatin1Char('/') + kLogName) + pass.standardOutput;
  return !said.contains("Emergency stop") && !said.contains("Fatal error");
}

// kXeLaTeXFailedMessage and what tells why: the log's errors, else why XeLaTeX did not start or how it
// ended.
QString PassFailure(const QString& folder, const ProcessOutput& pass) {
  QStringList details = XeLaTeXLogErrors(ReadIfPresent(folder + QLatin1Char('/') + kLogName));
  if (details.isEmpty()) {
    if (!pass.started)
      details << QStringLiteral("%1: %2").arg(FindXeLaTeXFolder() + QStringLiteral("xelatex"), pass.startError);
    else if (pass.crashed)
      details << QStringLiteral("XeLaTeX was ended by a signal.");
    else if (pass.exitCode != 0)
      details << QStringLiteral("XeLaTeX ended with exit code %1.").arg(pass.exitCode);
  }
  QString error = QString::fromLatin1(kXeLaTeXFailedMessage);
  if (!details.isEmpty())
    error += QStringLiteral("\n\n") + details.join(QLatin1Char('\n'));
  return error;
}

}  // namespace

QString FindXeLaTeXFolder() {
  const QString setting = Settings::GetXelatexPath();
  const qsizetype slash = setting.lastIndexOf(QLatin1Char('/'));
  if (slash < 0)
    return QString();
  return setting.left(slash + 1);
}

bool RunTeXCommand(const QString& program, const QStringList& arguments, const QString& workingFolder,
                   const QByteArray& input, ProcessOutput& output, const QStringList& environment) {
  const QString folder = FindXeLaTeXFolder();
  if (folder.isEmpty())
    return RunProcess(program, arguments, workingFolder, QString(), input, output, environment);
  return RunProcess(folder + program, arguments, workingFolder, PathFolder(folder), input, output, environment);
}

QStringList XeLaTeXEnvironment(const QString& outputFolder) {
  return {QStringLiteral("openin_any=p"), QStringLiteral("openout_any=p"),
          QStringLiteral("TEXMFOUTPUT=") + outputFolder};
}

bool IsXeLaTeXAvailable() {
  ProcessOutput output;
  if (!RunTeXCommand(QStringLiteral("xelatex"), {QStringLiteral("-version")}, QString(), QByteArray(), output))
    return false;
  return (output.standardOutput + output.standardError).contains("XeTeX");
}

QStringList XeLaTeXArguments(const QString& outputFolder, const QString& texFile) {
  return {QStringLiteral("-interaction"),
          QStringLiteral("nonstopmode"),
          QStringLiteral("-no-shell-escape"),
          QStringLiteral("-no-mktex=tfm"),
          QStringLiteral("-output-directory"),
          outputFolder,
          texFile};
}

QStringList XeLaTeXLogErrors(const QByteArray& log, int maxLines) {
  QStringList lines;
  for (const QByteArray& line : log.split('\n')) {
    const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
    if (trimmed.startsWith('!') || trimmed.startsWith("No pages of output.")) {
      if (lines.size() == maxLines)
        break;
      lines << Utf8ToWide(trimmed);
    }
  }
  return lines;
}

bool ExportPdfViaXeLaTeX(const QByteArray& latex, const QString& pdfPath, const QString& workingFolder,
                         QString& error) {
  QString folder;
  if (!CreateTempFolder(folder)) {
    error = QStringLiteral("Export to PDF failed: no temporary folder could be created.");
    return false;
  }
  const QString texPath = folder + QLatin1Char('/') + kTexName;
  const QString pdfInFolder = folder + QLatin1Char('/') + kPdfName;
  bool ok = false;
  try {
    WriteFileText(texPath, latex);

    // Every pass must end well: a PDF from a pass that stopped on an error ends where the error was.
    ProcessOutput pass;
    RunPass(folder, workingFolder, pass);
    bool typeset = PassSucceeded(folder, pass);
    if (typeset) {
      const bool bibliography = ReadIfPresent(folder + QLatin1Char('/') + kAuxName).contains("\\bibdata{");
      if (bibliography)
        RunBibTeX(folder, workingFolder);
      RunPass(folder, workingFolder, pass);
      typeset = PassSucceeded(folder, pass);
      if (typeset && (bibliography || latex.contains("\\tableofcontents"))) {
        RunPass(folder, workingFolder, pass);
        typeset = PassSucceeded(folder, pass);
      }
    }
    if (!typeset) {
      error = pass.cancelled ? QString::fromLatin1(kXeLaTeXCancelledMessage) : PassFailure(folder, pass);
    } else {
      WriteFileText(pdfPath, ReadFileText(pdfInFolder));
      ok = true;
    }
  } catch (const std::system_error& e) {
    error = QString::fromLocal8Bit(e.what());
    ok = false;
  }
  DeleteFolder(folder);
  return ok;
}
