#pragma once
// Pandoc, run as a child process for every conversion that the converter scripts do not do: reading
// Markdown, HTML, LaTeX and DOCX into Pandoc JSON, writing HTML for the clipboard, and exports.
//
// Every run goes through RunProcess: an argument list (no shell), the input written to Pandoc's
// standard input, no time-out, success only on exit code 0. JSON and converted text are read from
// standard output alone, so warnings never mix with them; a failure's message is standard error (else
// standard output, else why Pandoc did not run).
//
// The program speaks Pandoc JSON API 1.17; the installed Pandoc speaks API 1.22 (Pandoc 2.15 up to, not
// including, 3.0). Every tree crossing the boundary goes through PandocJsonAdapter: down after each
// "--to json" run, up before each "--from json" run.
//
// Every call waits for Pandoc to end, or for the CancelScope of the calling thread to be cancelled
// (the call then fails). Calls share nothing but PandocAhead's outcome, which one thread at a time takes
// (the UI thread, or a worker it waits for), and the HTML writer that StartPandocHtml keeps started,
// which only the UI thread uses; so PandocFromJson may run on a worker thread.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <future>

#include "app/Process.h"

// The supported Pandoc versions: from the first (inclusive) up to the second (exclusive).
constexpr const char* kFirstSupportedPandocVersion = "2.15";
constexpr const char* kFirstUnsupportedPandocVersion = "3.0";

// The Pandoc program to run: the PandocPath setting when it is not empty (used as it is, even when no
// such file exists), else "pandoc" as found on PATH (the bare name when it is nowhere on PATH, so
// that the run fails).
QString GetPandocPath();

// Pandoc's version text: "" when Pandoc cannot be run, otherwise PandocVersionFromOutput of what
// "--version" wrote.
QByteArray GetPandocVersion();

// What to tell the user when Pandoc could not be started for the reason `reason` (which names the
// program): the reason, then what to do: install Pandoc, or correct the PandocPath setting that names it
// (the settings file and the configured path are named).
QString PandocStartFailureMessage(const QString& reason);
// True when `failureText` (the message of a failed conversion) is PandocStartFailureMessage's.
bool IsPandocStartFailure(const QByteArray& failureText);

// The version in the answer of "pandoc --version": the text after the first blank and before the end
// of the first line (LF or CR LF); "" when the line ends before the first blank; "0" when there is no
// blank or no line end.
QByteArray PandocVersionFromOutput(const QByteArray& output);

// True when `version` (as GetPandocVersion gives it) lies in the supported range, compared as numbers
// made by ParseVersionNumber.
bool IsPandocVersionTextSupported(const QByteArray& version);

// IsPandocVersionTextSupported(GetPandocVersion()).
bool IsPandocVersionSupported();

// Pandoc reads `input` from its standard input with `reader` ("markdown-smart", "html", "latex")
// and writes Pandoc JSON. On success `output` holds the JSON in API 1.17; on failure Pandoc's message.
// Every reader except LaTeX runs with "--sandbox" (no file or network access: Markdown and HTML may
// come from the clipboard, HTML from any file); LaTeX keeps its \input and \include.
// When a PandocAhead of the same input and reader is alive and not yet taken, its outcome is the
// answer (waited for) and Pandoc is not run again.
bool PandocToJson(const QByteArray& input, const QString& reader, QByteArray& output);

// A PandocToJson begun before it is needed: the constructor starts it on a worker thread, so that it
// overlaps what the UI thread does meanwhile (the program reads the document named on its command line
// while the window and the editor page start). The first PandocToJson of exactly the same input and
// reader takes its outcome; every other call runs Pandoc as usual. Only one may be alive at a time.
// A call that takes it under a CancelScope that gets cancelled while it waits cancels its Pandoc run.
// The destructor waits for the worker to end and drops an outcome that nobody took. An empty input
// starts nothing. Created and destroyed on the UI thread.
class PandocAhead {
public:
  PandocAhead(const QByteArray& input, const QString& reader);
  ~PandocAhead();
  PandocAhead(const PandocAhead&) = delete;
  PandocAhead& operator=(const PandocAhead&) = delete;

  // When the live PandocAhead converts `input` with `reader` and its outcome was not taken: waits for
  // it, hands it over as PandocToJson gives it (`converted` and `output`) and answers true. Otherwise
  // false, with nothing changed.
  static bool Take(const QByteArray& input, const QString& reader, bool& converted, QByteArray& output);

private:
  struct Outcome {
    bool converted = false;
    QByteArray output;
  };
  QByteArray m_input;
  QString m_reader;
  CancelFlag m_cancel;
  std::future<Outcome> m_outcome;
};

// As PandocToJson, Pandoc reading the file at `path` itself (DOCX import); any path, one that starts
// with "-" included, is taken as a file name.
bool PandocFileToJson(const QString& path, const QString& reader, QByteArray& output);

// Pandoc writes `pandocJson` (API 1.17) with `writer` and reference links. Returns the converted text;
// on failure "" and Pandoc's message in `error`.
QByteArray PandocFromJson(const QByteArray& pandocJson, const QString& writer, QByteArray& error);

// PandocFromJson(pandocJson, "html5", error), the same text, written by the Pandoc process that was
// started for it (StartPandocHtml, or the call before), when one is still running for the current
// GetPandocPath; else by a run of its own. When the started process fails, a run of its own decides
// (with its own message). Each call starts the process for the next one, which first has Pandoc load
// highlighting's syntax definitions: so the next call finds Pandoc's start-up and that loading done,
// and the process writes a large selection in about half the time of a fresh run. UI thread only.
QByteArray PandocHtmlFromJson(const QByteArray& pandocJson, QByteArray& error);

// Starts the Pandoc process that the next PandocHtmlFromJson hands its JSON to, unless one is running:
// Pandoc's html5 writer as PandocFromJson runs it, with a Lua filter that waits for the JSON on standard
// input and hands it to the writer, so that Pandoc's start-up overlaps what the caller does until then.
// Started processes end when the application ends. UI thread only.
void StartPandocHtml();

// StartPandocHtml for a copy that may come a while later (the user has selected something): the
// process also has Pandoc load highlighting first, as the one each call leaves for the next. UI thread
// only.
void PreparePandocHtml();

// The arguments of an export run: standalone, MathJax, from JSON to `writer` ("latex" is given as
// "latex-smart"), reference links, the absolute output path; then "--natbib" when `citationsFormat` is
// exactly "natbib", else "--citeproc"; "--toc" for "epub"; the template, as "--reference-doc" for
// "docx" and "--template" otherwise, when `templatePath` is not empty; "--slide-level=2" for
// "revealjs".
QStringList PandocExportArguments(const QString& writer, const QString& templatePath, const QString& outputPath,
                                  const QString& citationsFormat);

// Exports `pandocJson` (API 1.17) to the file `outputPath` with `writer`, `templatePath` (none when
// empty) and the CitationsFormat setting, Pandoc running in `workingFolder` (so that relative image and
// bibliography paths resolve there). On success `output` holds Pandoc's warnings; on failure its message.
// With a `tempFolder`, Pandoc and the programs it starts put their temporary files there
// (TempFolderEnvironment).
bool PandocExport(const QByteArray& pandocJson, const QString& writer, const QString& templatePath,
                  const QString& outputPath, const QString& workingFolder, QByteArray& output,
                  const QString& tempFolder = QString());

// PandocExport, with Pandoc's message (warnings on success) decoded as UTF-8 into `error` whatever the
// result (empty when Pandoc wrote nothing).
bool RunPandocExport(const QString& outputPath, const QString& writer, const QByteArray& pandocJson,
                     const QString& templatePath, const QString& workingFolder, QString& error,
                     const QString& tempFolder = QString());
