#include "convert/XeLaTeX.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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

// Where the programs of a typesetting run put their temporary files (xdvipdfmx's "dvipdfmx.*"
// folders): inside the run's folder, so that they go with it, also when a program is killed.
QString ProgramTempFolder(const QString& folder) {
  const QString temp = folder + QStringLiteral("/tmp");
  return QDir().mkpath(temp) ? temp : folder;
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
             QByteArray(), output, TempFolderEnvironment(ProgramTempFolder(folder)));
}

// Runs one pass; a PDF that an earlier pass left is removed first, so that only this pass's counts.
void RunPass(const QString& folder, const QString& workingFolder, ProcessOutput& output) {
  QFile::remove(folder + QLatin1Char('/') + kPdfName);
  RunTeXCommand(QStringLiteral("xelatex"), XeLaTeXArguments(folder, folder + QLatin1Char('/') + kTexName),
                workingFolder, QByteArray(), output,
                XeLaTeXEnvironment(folder) + TempFolderEnvironment(ProgramTempFolder(folder)));
}

// What a pass left: its PDF and how it ended.
struct PassResult {
  bool complete = false;   // the pass gave a complete PDF (IsXeLaTeXPassComplete)
  bool pdfWritten = false;  // a PDF is there, whole or not
  bool pdfWhole = false;    // IsPdfWhole
};

// Judges the pass by its PDF, its log and how it ended.
PassResult JudgePass(const QString& folder, const ProcessOutput& pass) {
  PassResult result;
  if (!pass.started || pass.cancelled || pass.crashed)
    return result;
  const QString pdf = folder + QLatin1Char('/') + kPdfName;
  result.pdfWritten = QFileInfo(pdf).isFile();
  result.pdfWhole = result.pdfWritten && IsPdfWhole(pdf);
  result.complete =
      IsXeLaTeXPassComplete(ReadIfPresent(folder + QLatin1Char('/') + kLogName), result.pdfWhole, pass.exitCode);
  return result;
}

// The lines of a log without their line ends.
QList<QByteArray> LogLines(const QByteArray& log);

// True when the log tells that the driver (xdvipdfmx), which writes the PDF, failed: XeTeX's line
// "Error <n> (driver return code) generating output;" followed by "file <pdf> may not be valid.".
bool DriverFailed(const QByteArray& log) {
  const QList<QByteArray> lines = LogLines(log);
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].startsWith("Error ") && lines[i].endsWith("(driver return code) generating output;") &&
        lines[i + 1].startsWith("file ") && lines[i + 1].endsWith(" may not be valid."))
      return true;
  }
  return false;
}

// kXeLaTeXFailedMessage and what tells why: that the PDF driver failed, the log's errors, else why
// XeLaTeX did not start, how it ended, or what it left.
QString PassFailure(const QString& folder, const ProcessOutput& pass, const PassResult& result) {
  const QByteArray log = ReadIfPresent(folder + QLatin1Char('/') + kLogName);
  QStringList details = XeLaTeXLogErrors(log);
  if (result.pdfWritten && DriverFailed(log))
    details.prepend(QStringLiteral("XeLaTeX's PDF driver (xdvipdfmx) failed, so the PDF is incomplete."));
  if (details.isEmpty()) {
    if (!pass.started)
      details << QStringLiteral("%1: %2").arg(FindXeLaTeXFolder() + QStringLiteral("xelatex"), pass.startError);
    else if (pass.crashed)
      details << QStringLiteral("XeLaTeX was ended by a signal.");
    else if (pass.exitCode != 0)
      details << QStringLiteral("XeLaTeX ended with exit code %1.").arg(pass.exitCode);
    else if (result.pdfWritten)
      details << QStringLiteral("XeLaTeX wrote an incomplete PDF.");
    else
      details << QStringLiteral("XeLaTeX wrote no PDF.");
  }
  QString error = QString::fromLatin1(kXeLaTeXFailedMessage);
  if (!details.isEmpty())
    error += QStringLiteral("\n\n") + details.join(QLatin1Char('\n'));
  return error;
}

// The lines of a log without their line ends.
QList<QByteArray> LogLines(const QByteArray& log) {
  QList<QByteArray> lines = log.split('\n');
  for (QByteArray& line : lines) {
    if (line.endsWith('\r'))
      line.chop(1);
  }
  return lines;
}

// How far from its end a PDF's "%%EOF" marker may lie (blanks after it aside).
constexpr qint64 kTrailerSearchBytes = 1024;

// The beginnings of the lines TeX writes when it gives up on a run.
constexpr const char* kStopLines[] = {
    "! Emergency stop",
    "*** (job aborted",
    "! TeX capacity exceeded",
    "! This can't happen",
    "! I can't go on meeting you like this",
    "!  ==> Fatal error occurred",
    "(That makes 100 errors",
};

// How many lines after an error line TeX's context may begin.
constexpr qsizetype kMaxContextLines = 20;

// How many different missing characters a warning names.
constexpr int kMaxMissingCharacters = 20;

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
  for (const QByteArray& line : LogLines(log)) {
    if (line.startsWith('!') || line.startsWith("No pages of output.")) {
      if (lines.size() == maxLines)
        break;
      lines << Utf8ToWide(line);
    }
  }
  return lines;
}

QStringList XeLaTeXLogErrorPlaces(const QByteArray& log, int maxErrors) {
  static const QRegularExpression place(QStringLiteral("^l\\.\\d+ "));
  const QList<QByteArray> lines = LogLines(log);
  QStringList errors;
  for (qsizetype i = 0; i < lines.size() && errors.size() < maxErrors; ++i) {
    if (!lines[i].startsWith('!'))
      continue;
    QString error = Utf8ToWide(lines[i]);
    // TeX's context follows the error: help text, the macros it was in, then "l.<n> " and the input line
    // up to where it stopped reading. Another error ends the search.
    for (qsizetype j = i + 1; j < lines.size() && j <= i + kMaxContextLines && !lines[j].startsWith('!'); ++j) {
      const QString line = Utf8ToWide(lines[j]);
      if (place.match(line).hasMatch()) {
        error += QLatin1Char('\n') + line;
        break;
      }
    }
    errors << error;
  }
  return errors;
}

bool IsPdfWhole(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || !file.read(5).startsWith("%PDF-"))
    return false;
  const qint64 size = file.size();
  if (!file.seek(qMax<qint64>(0, size - kTrailerSearchBytes)))
    return false;
  QByteArray tail = file.read(kTrailerSearchBytes);
  while (!tail.isEmpty() && (tail.endsWith('\n') || tail.endsWith('\r') || tail.endsWith(' ') ||
                             tail.endsWith('\t') || tail.endsWith('\0') || tail.endsWith('\f')))
    tail.chop(1);
  if (!tail.endsWith("%%EOF"))
    return false;
  // A reader must open it too; where none is installed, the trailer decides.
  ProcessOutput output;
  if (RunProcess(QStringLiteral("pdfinfo"), {QFileInfo(path).absoluteFilePath()}, QString(), QString(), QByteArray(),
                 output))
    return true;
  return !output.started && !output.cancelled;
}

bool IsXeLaTeXPassComplete(const QByteArray& log, bool pdfWhole, int exitCode) {
  if (!pdfWhole)
    return false;
  // A pass that ran to its end wrote a whole PDF: what its log says cannot undo that.
  if (exitCode == 0)
    return true;
  if (DriverFailed(log))
    return false;
  // TeX ends the run right after its stop line: only the last error line can be one. An error that it
  // went past, with a whole PDF, keeps the PDF.
  bool errors = false;
  bool stopped = false;
  for (const QByteArray& line : LogLines(log)) {
    bool stop = false;
    for (const char* stopLine : kStopLines)
      stop = stop || line.startsWith(stopLine);
    if (stop || line.startsWith('!')) {
      errors = true;
      stopped = stop;
    }
  }
  return errors && !stopped;
}

QStringList XeLaTeXMissingCharacters(const QByteArray& log) {
  static const QByteArray prefix = QByteArrayLiteral("Missing character: There is no ");
  QStringList characters;
  for (const QByteArray& line : LogLines(log)) {
    if (!line.startsWith(prefix))
      continue;
    const QByteArray rest = line.mid(prefix.size());
    // "<c> (U+<hex>) in font ..."; an older XeTeX writes no code: "<c> in font ...".
    QString character;
    const qsizetype code = rest.indexOf(" (U+");
    const qsizetype font = rest.indexOf(" in font ");
    if (code > 0) {
      const qsizetype close = rest.indexOf(')', code);
      bool ok = false;
      const uint value = close > code ? rest.mid(code + 4, close - code - 4).toUInt(&ok, 16) : 0;
      if (!ok || value > 0x10FFFF)
        continue;
      const char32_t c = char32_t(value);
      character = QStringLiteral("%1 (U+%2)")
                      .arg(QString::fromUcs4(&c, 1), QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper());
    } else if (font > 0) {
      character = Utf8ToWide(rest.left(font));
    } else {
      continue;
    }
    if (!characters.contains(character))
      characters << character;
  }
  return characters;
}

QString XeLaTeXWarning(const QByteArray& log, int exitCode) {
  QStringList parts;
  // XeTeX exits 0 only when it met no error: "!" lines of such a log are the document's own text.
  const QStringList errors = exitCode != 0 ? XeLaTeXLogErrorPlaces(log) : QStringList();
  if (!errors.isEmpty())
    parts << QStringLiteral("XeLaTeX made the PDF, but went past these errors; the PDF may not show everything "
                            "as intended:\n") +
                 errors.join(QLatin1Char('\n'));
  QStringList missing = XeLaTeXMissingCharacters(log);
  if (!missing.isEmpty()) {
    const qsizetype more = missing.size() - kMaxMissingCharacters;
    if (more > 0) {
      missing = missing.mid(0, kMaxMissingCharacters);
      missing << QStringLiteral("and %1 more").arg(more);
    }
    parts << QStringLiteral("The fonts have no glyphs for these characters, which are missing from the PDF:\n") +
                 missing.join(QStringLiteral(", "));
  }
  return parts.join(QStringLiteral("\n\n"));
}

bool ExportPdfViaXeLaTeX(const QByteArray& latex, const QString& pdfPath, const QString& workingFolder,
                         QString& error, QString* warning) {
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

    // Every pass must give a complete PDF: one from a pass that stopped ends where it stopped.
    ProcessOutput pass;
    RunPass(folder, workingFolder, pass);
    PassResult result = JudgePass(folder, pass);
    if (result.complete) {
      const bool bibliography = ReadIfPresent(folder + QLatin1Char('/') + kAuxName).contains("\\bibdata{");
      if (bibliography)
        RunBibTeX(folder, workingFolder);
      RunPass(folder, workingFolder, pass);
      result = JudgePass(folder, pass);
      if (result.complete && (bibliography || latex.contains("\\tableofcontents"))) {
        RunPass(folder, workingFolder, pass);
        result = JudgePass(folder, pass);
      }
    }
    if (!result.complete) {
      error = pass.cancelled || CancelScope::Cancelled() ? QString::fromLatin1(kXeLaTeXCancelledMessage)
                                                         : PassFailure(folder, pass, result);
    } else {
      // The PDF is complete: a cancel that comes now no longer stops the export.
      WriteFileText(pdfPath, ReadFileText(pdfInFolder));
      if (warning)
        *warning = XeLaTeXWarning(ReadIfPresent(folder + QLatin1Char('/') + kLogName), pass.exitCode);
      ok = true;
    }
  } catch (const std::system_error& e) {
    error = QString::fromLocal8Bit(e.what());
    ok = false;
  }
  DeleteFolder(folder);
  return ok;
}
