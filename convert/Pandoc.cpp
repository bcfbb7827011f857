#include "convert/Pandoc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <system_error>

#include "app/Files.h"
#include "app/Process.h"
#include "app/Settings.h"
#include "convert/PandocJsonAdapter.h"

namespace {

constexpr char kPandocStartFailurePrefix[] = "Pandoc could not be run.";

// Runs Pandoc with `arguments` and `input`. When Pandoc could not be started, the reason (which names
// the program) goes on with what the user can do about it.
bool RunPandoc(const QStringList& arguments, const QByteArray& input, const QString& workingFolder,
               ProcessOutput& result, const QStringList& environment = {}) {
  if (RunProcess(GetPandocPath(), arguments, workingFolder, QString(), input, result, environment))
    return true;
  if (!result.started && !result.cancelled)
    result.startError = PandocStartFailureMessage(result.startError);
  return false;
}

// Readers whose input may come from outside the user's own files run without file or network access.
bool ReaderNeedsSandbox(const QString& reader) {
  return !reader.startsWith(QLatin1String("latex"));
}

// Reads Pandoc's JSON from a successful run, rewritten for the program.
bool JsonFromRun(bool ran, const ProcessOutput& result, QByteArray& output) {
  if (!ran) {
    output = result.FailureText();
    return false;
  }
  QByteArray json, error;
  if (!PandocJsonAdapter::Down(result.standardOutput, json, error)) {
    output = QByteArrayLiteral("Pandoc's answer could not be read: ") + error;
    return false;
  }
  output = json;
  return true;
}

QByteArray JsonForPandoc(const QByteArray& pandocJson, QByteArray& error) {
  QByteArray json, message;
  if (!PandocJsonAdapter::Up(pandocJson, json, message)) {
    error = QByteArrayLiteral("The document could not be given to Pandoc: ") + message;
    return QByteArray();
  }
  return json;
}

}  // namespace

QString GetPandocPath() {
  const QString setting = Settings::GetPandocPath();
  if (!setting.isEmpty())
    return setting;
  const QString found = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
  return found.isEmpty() ? QStringLiteral("pandoc") : found;
}

QString PandocStartFailureMessage(const QString& reason) {
  const QString setting = Settings::GetPandocPath();
  const QString advice =
      setting.isEmpty()
          ? QStringLiteral("Install Pandoc (on Debian, the package \u201Cpandoc\u201D), or name the program in the "
                           "PandocPath setting of %1, then try again.")
                .arg(Settings::FileName())
          : QStringLiteral("The PandocPath setting of %1 names \u201C%2\u201D: correct it, or remove it to use "
                           "the Pandoc found on PATH, then try again.")
                .arg(Settings::FileName(), setting);
  return QLatin1String(kPandocStartFailurePrefix) + QStringLiteral(" %1\n%2").arg(reason, advice);
}

bool IsPandocStartFailure(const QByteArray& failureText) {
  return failureText.startsWith(kPandocStartFailurePrefix);
}

QByteArray PandocVersionFromOutput(const QByteArray& output) {
  const qsizetype blank = output.indexOf(' ');
  const qsizetype lineFeed = output.indexOf('\n');
  if (blank < 0 || lineFeed < 0)
    return QByteArrayLiteral("0");
  qsizetype lineEnd = lineFeed;
  if (lineEnd > 0 && output[lineEnd - 1] == '\r')
    --lineEnd;
  if (lineEnd <= blank)
    return QByteArray();
  return output.mid(blank + 1, lineEnd - blank - 1);
}

QByteArray GetPandocVersion() {
  ProcessOutput result;
  if (!RunPandoc({QStringLiteral("--version")}, QByteArray(), QString(), result))
    return QByteArray();
  return PandocVersionFromOutput(result.standardOutput);
}

bool IsPandocVersionTextSupported(const QByteArray& version) {
  const int number = ParseVersionNumber(version);
  return number >= ParseVersionNumber(kFirstSupportedPandocVersion) &&
         number < ParseVersionNumber(kFirstUnsupportedPandocVersion);
}

bool IsPandocVersionSupported() {
  return IsPandocVersionTextSupported(GetPandocVersion());
}

namespace {

PandocAhead* g_ahead = nullptr;

bool RunPandocToJson(const QByteArray& input, const QString& reader, QByteArray& output) {
  QStringList arguments{QStringLiteral("--from=") + reader, QStringLiteral("--to=json")};
  if (ReaderNeedsSandbox(reader))
    arguments << QStringLiteral("--sandbox");
  ProcessOutput result;
  const bool ran = RunPandoc(arguments, input, QString(), result);
  return JsonFromRun(ran, result, output);
}

}  // namespace

bool PandocToJson(const QByteArray& input, const QString& reader, QByteArray& output) {
  bool converted = false;
  if (PandocAhead::Take(input, reader, converted, output))
    return converted;
  return RunPandocToJson(input, reader, output);
}

PandocAhead::PandocAhead(const QByteArray& input, const QString& reader) : m_input(input), m_reader(reader) {
  if (input.isEmpty())
    return;
  try {
    m_outcome = std::async(std::launch::async, [this, input, reader] {
      CancelScope scope(m_cancel);
      Outcome outcome;
      outcome.converted = RunPandocToJson(input, reader, outcome.output);
      return outcome;
    });
  } catch (const std::system_error&) {
    return;  // no thread for it: the document is converted when it is opened
  }
  Q_ASSERT(!g_ahead);
  g_ahead = this;
}

PandocAhead::~PandocAhead() {
  if (g_ahead == this)
    g_ahead = nullptr;
  if (m_outcome.valid())
    m_outcome.wait();
}

bool PandocAhead::Take(const QByteArray& input, const QString& reader, bool& converted, QByteArray& output) {
  PandocAhead* ahead = g_ahead;
  if (!ahead || !ahead->m_outcome.valid() || ahead->m_reader != reader || ahead->m_input != input)
    return false;
  // A wait that is cancelled cancels the conversion it waits for.
  if (CancelScope::Active()) {
    while (ahead->m_outcome.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      if (CancelScope::Cancelled())
        ahead->m_cancel.Cancel();
    }
  }
  Outcome outcome = ahead->m_outcome.get();
  ahead->m_input.clear();
  converted = outcome.converted;
  output = std::move(outcome.output);
  return true;
}

bool PandocFileToJson(const QString& path, const QString& reader, QByteArray& output) {
  QStringList arguments{QStringLiteral("--from=") + reader, QStringLiteral("--to=json")};
  if (ReaderNeedsSandbox(reader))
    arguments << QStringLiteral("--sandbox");
  arguments << QStringLiteral("--") << path;
  ProcessOutput result;
  const bool ran = RunPandoc(arguments, QByteArray(), QString(), result);
  return JsonFromRun(ran, result, output);
}

namespace {

// The arguments of a run that writes Pandoc JSON from standard input with `writer`.
QStringList FromJsonArguments(const QString& writer) {
  return {QStringLiteral("--from=json"), QStringLiteral("--to=") + writer, QStringLiteral("--reference-links")};
}

}  // namespace

QByteArray PandocFromJson(const QByteArray& pandocJson, const QString& writer, QByteArray& error) {
  const QByteArray json = JsonForPandoc(pandocJson, error);
  if (json.isEmpty())
    return QByteArray();
  ProcessOutput result;
  if (!RunPandoc(FromJsonArguments(writer), json, QString(), result)) {
    error = result.FailureText();
    return QByteArray();
  }
  return result.standardOutput;
}

namespace {

// The filters of the started HTML writer. Pandoc runs one once it has read its input file, an empty
// document; the filter answers the document on standard input in place of the empty one, and Pandoc
// writes that as it writes any input. The other filter is the same after a prelude that has Pandoc load
// highlighting: a code block whose class names no syntax makes Pandoc look through every syntax
// definition, the slowest part of a run that highlights code; and the process then writes the JSON it is
// given about twice as fast as a fresh one, code or not (measured with Pandoc 2.17). Pandoc before 2.17
// has no pandoc.write and skips the prelude.
constexpr char kReadInputFilter[] = R"(function Pandoc(doc)
  return pandoc.read(io.read("a"), "json")
end
)";
constexpr char kLoadHighlightingPrelude[] = R"(if pandoc.write then
  pandoc.write(pandoc.Pandoc({pandoc.CodeBlock("", pandoc.Attr("", {"orvel-none"}))}), "html5")
end
)";
constexpr char kEmptyDocument[] = R"({"pandoc-api-version":[1,22],"meta":{},"blocks":[]})";
const QString kReadInputFile = QStringLiteral("read-input.lua");
const QString kLoadHighlightingFile = QStringLiteral("load-highlighting.lua");
const QString kEmptyDocumentFile = QStringLiteral("empty.json");

struct HtmlAhead {
  QString program;
  ChildProcess process;
};

// The started writer, and the private folder with its filters and empty input, made on first use; both
// go when the application ends.
std::unique_ptr<HtmlAhead> g_htmlAhead;
std::unique_ptr<QTemporaryDir> g_htmlAheadFolder;

void EndHtmlAhead() {
  g_htmlAhead.reset();
  g_htmlAheadFolder.reset();
}

bool WriteAheadFile(const QTemporaryDir& folder, const QString& name, const QByteArray& text) {
  QFile file(folder.filePath(name));
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The folder with the filters and the empty document; null when it cannot be made.
const QTemporaryDir* HtmlAheadFolder() {
  if (g_htmlAheadFolder)
    return g_htmlAheadFolder.get();
  auto folder = std::make_unique<QTemporaryDir>(TempFolderTemplate(QStringLiteral("orvel-html")));
  if (!folder->isValid() || !WriteAheadFile(*folder, kReadInputFile, kReadInputFilter) ||
      !WriteAheadFile(*folder, kLoadHighlightingFile, QByteArray(kLoadHighlightingPrelude) + kReadInputFilter) ||
      !WriteAheadFile(*folder, kEmptyDocumentFile, kEmptyDocument))
    return nullptr;
  g_htmlAheadFolder = std::move(folder);
  return g_htmlAheadFolder.get();
}

// Starts the writer unless one is running for the current Pandoc; `loadHighlighting` chooses its filter.
void StartHtmlAhead(bool loadHighlighting) {
  if (!QCoreApplication::instance())
    return;
  const QString program = GetPandocPath();
  if (g_htmlAhead && g_htmlAhead->program == program && g_htmlAhead->process.IsRunning())
    return;
  g_htmlAhead.reset();
  const QTemporaryDir* folder = HtmlAheadFolder();
  if (!folder)
    return;
  static bool endRegistered = false;
  if (!endRegistered) {
    qAddPostRoutine(EndHtmlAhead);
    endRegistered = true;
  }
  auto ahead = std::make_unique<HtmlAhead>();
  ahead->program = program;
  const QString filter = folder->filePath(loadHighlighting ? kLoadHighlightingFile : kReadInputFile);
  const QStringList arguments = FromJsonArguments(QStringLiteral("html5")) << QStringLiteral("--lua-filter=") + filter << QStringLiteral("--")
                                                << folder->filePath(kEmptyDocumentFile);
  ProcessOutput started;
  if (ahead->process.Start(program, arguments, QString(), QString(), started))
    g_htmlAhead = std::move(ahead);
}

}  // namespace

void StartPandocHtml() {
  StartHtmlAhead(false);
}

void PreparePandocHtml() {
  StartHtmlAhead(true);
}

QByteArray PandocHtmlFromJson(const QByteArray& pandocJson, QByteArray& error) {
  std::unique_ptr<HtmlAhead> ahead = std::move(g_htmlAhead);
  if (ahead && (ahead->program != GetPandocPath() || !ahead->process.IsRunning()))
    ahead.reset();
  bool written = false;
  ProcessOutput result;
  if (ahead) {
    QByteArray message;
    const QByteArray json = JsonForPandoc(pandocJson, message);
    written = !json.isEmpty() && ahead->process.Finish(json, result);
    ahead.reset();
  }
  const QByteArray html = written ? result.standardOutput : PandocFromJson(pandocJson, QStringLiteral("html5"), error);
  StartHtmlAhead(true);
  return html;
}

QStringList PandocExportArguments(const QString& writer, const QString& templatePath, const QString& outputPath,
                                  const QString& citationsFormat) {
  const QString pandocWriter = writer == QLatin1String("latex") ? QStringLiteral("latex-smart") : writer;
  QStringList arguments{QStringLiteral("--standalone"),
                        QStringLiteral("--mathjax"),
                        QStringLiteral("--from=json"),
                        QStringLiteral("--to=") + pandocWriter,
                        QStringLiteral("--reference-links"),
                        QStringLiteral("--output=") + QFileInfo(outputPath).absoluteFilePath()};
  arguments << (citationsFormat == QLatin1String("natbib") ? QStringLiteral("--natbib") : QStringLiteral("--citeproc"));
  if (writer == QLatin1String("epub"))
    arguments << QStringLiteral("--toc");
  if (!templatePath.isEmpty()) {
    const QString absoluteTemplate = QFileInfo(templatePath).absoluteFilePath();
    arguments << (writer == QLatin1String("docx") ? QStringLiteral("--reference-doc=") : QStringLiteral("--template=")) +
                     absoluteTemplate;
  }
  if (writer == QLatin1String("revealjs"))
    arguments << QStringLiteral("--slide-level=2");
  return arguments;
}

bool PandocExport(const QByteArray& pandocJson, const QString& writer, const QString& templatePath,
                  const QString& outputPath, const QString& workingFolder, QByteArray& output,
                  const QString& tempFolder) {
  const QByteArray json = JsonForPandoc(pandocJson, output);
  if (json.isEmpty())
    return false;
  const QStringList arguments =
      PandocExportArguments(writer, templatePath, outputPath, Settings::GetCitationsFormat());
  ProcessOutput result;
  if (!RunPandoc(arguments, json, workingFolder, result, TempFolderEnvironment(tempFolder))) {
    output = result.FailureText();
    return false;
  }
  output = result.standardError;
  return true;
}

bool RunPandocExport(const QString& outputPath, const QString& writer, const QByteArray& pandocJson,
                     const QString& templatePath, const QString& workingFolder, QString& error,
                     const QString& tempFolder) {
  QByteArray output;
  const bool ok = PandocExport(pandocJson, writer, templatePath, outputPath, workingFolder, output, tempFolder);
  error = Utf8ToWide(output);
  return ok;
}
