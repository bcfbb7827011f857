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

// True when a typesetting pass that ended with `exitCode` and wrote its PDF when `pdfWritten` gave a
// complete PDF, judged by that PDF and by the lines TeX begins when it stops: false without a PDF;
// false when a line of `log` starts with "! Emergency stop", "*** (job aborted", "! TeX capacity
// exceeded", "! This can't happen", "! I can't go on meeting you like this", "!  ==> Fatal error
// occurred" or "(That makes 100 errors" (TeX gave up, and a PDF it left ends there); false when the
// exit code is not 0 and no line starts with "!" (nothing tells of an error it went past). A PDF that
// XeLaTeX finished despite errors it went past (exit code 1, "!" lines) is complete. Only the start of
// a line counts: text of the document quoted in the log (an overfull line) is never taken for a verdict.
bool IsXeLaTeXPassComplete(const QByteArray& log, bool pdfWritten, int exitCode);

// The characters that the fonts lack, from the log's lines "Missing character: There is no <c> (U+<hex>)
// in font ...": each once, in the order of the log, as "<c> (U+<hex>)".
QStringList XeLaTeXMissingCharacters(const QByteArray& log);

// What to tell the user about a complete PDF whose pass wrote `log`: the errors XeLaTeX went past
// (XeLaTeXLogErrors) and the characters the fonts lack (XeLaTeXMissingCharacters), which the PDF does
// not show; "" when the log tells of neither.
QString XeLaTeXWarning(const QByteArray& log);

// Typesets `latex` and puts the PDF at `pdfPath`. XeLaTeX runs in `workingFolder` (the document's
// folder, where relative image paths resolve) and writes into a new temporary folder, where its
// programs also put their temporary files (TempFolderEnvironment). Passes: one;
// when the source asked for a BibTeX bibliography ("\bibdata" in "x.aux"), "bibtex x" runs in the
// temporary folder with BIBINPUTS set to the working folder followed by the default search path; then a
// second pass, and a third when BibTeX ran or the source holds "\tableofcontents". BibTeX's result is
// not examined. Every pass must give a complete PDF (IsXeLaTeXPassComplete; a PDF left by an earlier
// pass does not count); after the first pass that does not, no other runs.
// On success the PDF replaces any file at `pdfPath` (through a temporary file beside it), `error` is
// left as it was and `warning` (when given) gets XeLaTeXWarning of the last pass's log. On failure
// `error` holds kXeLaTeXFailedMessage followed by the log's "!" lines (or why XeLaTeX did not run or
// how it ended), kXeLaTeXCancelledMessage when the calling thread's CancelScope was cancelled before
// the PDF was complete, or the reason the temporary folder or the destination could not be written;
// nothing at `pdfPath` has changed. The temporary folder is removed on every path.
bool ExportPdfViaXeLaTeX(const QByteArray& latex, const QString& pdfPath, const QString& workingFolder, QString& error,
                         QString* warning = nullptr);
