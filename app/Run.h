#pragma once
// The run sequence of the program's process, between the application's set-up (main) and its end:
// make sure a usable Pandoc exists, create the main window, start a document chosen by the command
// line, show the window and run the event loop until the window has been closed.
#include <QString>
#include <QStringList>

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

// The whole sequence; needs the QApplication. Returns the process's exit code.
int Run(const QString& tail);
