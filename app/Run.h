#pragma once
// The run sequence of the program's process, between the application's set-up (main) and its end:
// make sure a usable Pandoc exists, create the main window, start a document chosen by the command
// line, show the window and run the event loop until the window has been closed.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <future>
#include <memory>

#include "convert/Pandoc.h"

class CDocument;
class QWidget;

// The program's exit codes.
enum ExitCode {
  kExitNormal = 0,
  kExitNoPandoc = 1,      // the Pandoc-required dialog was left without a supported Pandoc
  kExitEditorFailed = 2,  // the editor page did not start
};

// The command-line tail: the program's arguments (without its name) joined by single blanks.
QString CommandLineTail(const QStringList& arguments);

// The one argument of a tail. A tail that starts with a double quote holds the text after it up to,
// not including, the next double quote (to the end without one; anything after it is ignored);
// otherwise the whole tail is the argument, blanks and further words included.
QString CommandLineArgument(const QString& tail);

// Applies the command line to the document of a window that shows a new empty one; `window` parents
// the warning. "--welcome" opens the
// welcome document; "--new" keeps the empty one; any other argument is a document path, made
// absolute against the current folder, that is opened when something exists there and otherwise named
// in the warning "File ‘%s’ doesn’t exist.". Without an argument: on the first run (no LastRunVersion)
// the welcome document opens; the running version is then stored in LastRunVersion; and with
// OpenRecentFile set the newest recent document opens.
void ApplyCommandLine(CDocument& document, QWidget* window, const QString& tail);

// Start-up work that needs no QApplication, begun on worker threads so that it overlaps the set-up of
// the application, the window and its editor page: Pandoc's version check (GetPandocVersion) and
// Pandoc's reading of the Markdown document that the command line names (a PandocAhead, which the
// opening of that document takes).
struct EarlyStart {
  std::future<QByteArray> pandocVersion;
  std::unique_ptr<PandocAhead> document;
};

// Begins the early work for `tail`. The version check always starts (it runs on the calling thread
// when no thread can be had); the document only when the tail names a readable Markdown file. Call
// it on the thread that later runs Run.
EarlyStart BeginStartup(const QString& tail);

// The whole sequence; needs the QApplication. It first removes the temporary folders that instances
// which no longer run left behind (RemoveLeftoverTempFolders). `early` is what BeginStartup(tail) began; without it Run
// begins it itself. Returns the process's exit code.
int Run(const QString& tail, EarlyStart early = {});
