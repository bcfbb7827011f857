#pragma once
// XeLaTeX (TeX Live), which typesets the LaTeX that Pandoc writes for a PDF export.
//
// Every run goes through RunProcess in a new private temporary folder: the source is written there as
// "x.tex", xelatex writes "x.pdf", "x.aux", "x.log" and the rest there, and the folder is removed on
// every path. The finished PDF replaces the destination only once it exists complete; a failed export
// leaves an existing file at the destination as it was.
//
// All calls run on the calling thread and wait for XeLaTeX to end, without a time-out.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "app/Process.h"

// The message of a typesetting run that gave no PDF; the "!" lines of XeLaTeX's log follow it.
inline constexpr char kXeLaTeXFailedMessage[] = "Export to PDF via XeLaTeX failed.";
// The message of a typesetting run whose CancelScope was cancelled.
inline constexpr char kXeLaTeXCancelledMessage[] = "Export to PDF was cancelled.";

// The folder of the TeX programs, ending in "/": the folder of the file that the XelatexPath setting
// names (not tested for existence). "" when the setting is empty or names no folder (a bare program
// name), which means that the programs are looked up on PATH.
QString FindXeLaTeXFolder();

// Runs the TeX program `program` ("xelatex" or "bibtex") with `arguments` in `workingFolder` (the
// current folder when empty), `input` on its standard input. With a XeLaTeX folder the program in
// that folder runs, and the folder is appended to the child's PATH; without one the program is found
// on PATH. `environment` ("NAME=value" entries) is set for the child alone. True on exit code 0;
// `output` holds what the program wrote, also on failure.
bool RunTeXCommand(const QString& program, const QStringList& arguments, const QString& workingFolder,
                   const QByteArray& input, ProcessOutput& output, const QStringList& environment = {});

// The environment of a typesetting pass writing into `outputFolder`: TeX may read only files named
// relative to the folder it runs in (no "../", no hidden files), files of the TeX installation found
// by name, and files under `outputFolder`; it may write only there and below the folder it runs in.
// So a document's raw TeX cannot put other files of the user's into the PDF. (Pictures are read by
// the engine and its driver without this check: images named by an absolute path still appear.)
QStringList XeLaTeXEnvironment(const QString& outputFolder);

// True when "xelatex -version" runs and its answer mentions "XeTeX".
bool IsXeLaTeXAvailable();

// The arguments of one typesetting pass over `texFile`, writing into `outputFolder`: non-stop mode, no
// shell escape, no font generation (which would write "missfont.log" into the document's folder).
QStringList XeLaTeXArguments(const QString& outputFolder, const QString& texFile);

// The lines of a XeLaTeX log that begin with "!" (its errors), at most `maxLines` of them, each without
// its line end; "No pages of output." too when the log says so.
QStringList XeLaTeXLogErrors(const QByteArray& log, int maxLines = 12);

// The errors of a XeLaTeX log, at most `maxErrors`: each line that begins with "!", followed by the line
// of TeX's context that tells where ("l.12 \foo": the input line number and its text up to the error)
// when the log has one before the next error; lines without their line ends.
QStringList XeLaTeXLogErrorPlaces(const QByteArray& log, int maxErrors = 12);

// True when the file at `path` is a whole PDF: it begins "%PDF-", ends with its "%%EOF" marker (blanks
// after it aside) and a PDF reader (poppler's pdfinfo) opens it. Without pdfinfo installed the marker
// decides; a reader that fails, or is cancelled, gives false.
bool IsPdfWhole(const QString& path);

// True when a typesetting pass that ended with `exitCode` gave a complete PDF, judged by that PDF
// (`pdfWhole`: the pass wrote one and IsPdfWhole) and, for a pass that did not exit 0, by its log:
// false without a whole PDF; true with one and exit code 0, whatever the log says (it quotes the
// document's text, which may hold anything, wrapped at any point); else false when the PDF driver
// failed ("Error <n> (driver return code) generating output;" followed by "file ... may not be
// valid."), and false when the last error line of the log (a line starting with "!", or one that TeX
// writes when it stops) is a stop line: "! Emergency stop", "*** (job aborted", "! TeX capacity
// exceeded", "! This can't happen", "! I can't go on meeting you like this", "!  ==> Fatal error
// occurred" or "(That makes 100 errors" (TeX gave up, and the PDF ends there); true when there is an
// error line before (XeLaTeX went past errors, exit code 1); false when there is none (nothing tells
// why the pass failed).
bool IsXeLaTeXPassComplete(const QByteArray& log, bool pdfWhole, int exitCode);

// The characters that the fonts lack, from the log's lines "Missing character: There is no <c> (U+<hex>)
// in font ...": each once, in the order of the log, as "<c> (U+<hex>)".
QStringList XeLaTeXMissingCharacters(const QByteArray& log);

// What to tell the user about a complete PDF whose pass wrote `log` and ended with `exitCode`: the errors
// XeLaTeX went past, each with the line that tells where (XeLaTeXLogErrorPlaces; only when the exit code
// is not 0, since XeTeX exits 0 only when it met no error), and the characters the fonts lack
// (XeLaTeXMissingCharacters), which the PDF does not show; "" when there is neither.
QString XeLaTeXWarning(const QByteArray& log, int exitCode);

// Typesets `latex` and puts the PDF at `pdfPath`. XeLaTeX runs in `workingFolder` (the document's
// folder, where relative image paths resolve) and writes into a new temporary folder, where its
// programs also put their temporary files (TempFolderEnvironment). Passes: one;
// when the source asked for a BibTeX bibliography ("\bibdata" in "x.aux"), "bibtex x" runs in the
// temporary folder with BIBINPUTS set to the working folder followed by the default search path; then a
// second pass, and a third when BibTeX ran or the source holds "\tableofcontents". BibTeX's result is
// not examined. Every pass must give a complete PDF (IsXeLaTeXPassComplete over IsPdfWhole; a PDF left
// by an earlier pass does not count); after the first pass that does not, no other runs.
// On success the PDF replaces any file at `pdfPath` (through a temporary file beside it), `error` is
// left as it was and `warning` (when given) gets XeLaTeXWarning of the last pass's log. On failure
// `error` holds kXeLaTeXFailedMessage followed by the log's "!" lines (or why XeLaTeX did not run or
// how it ended), kXeLaTeXCancelledMessage when the calling thread's CancelScope was cancelled before
// the PDF was complete, or the reason the temporary folder or the destination could not be written;
// nothing at `pdfPath` has changed. The temporary folder is removed on every path.
bool ExportPdfViaXeLaTeX(const QByteArray& latex, const QString& pdfPath, const QString& workingFolder, QString& error,
                         QString* warning = nullptr);
