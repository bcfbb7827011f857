// Orvel's entry point: prepares Chromium and the page scheme, creates the application object and hands
// over to the run sequence.
#include <QApplication>
#include <QFile>
#include <QStringList>
#include <clocale>
#include <cstdio>
#include <unistd.h>
#include <utility>

#include "app/Run.h"
#include "view/ClientApp.h"

int main(int argc, char* argv[]) {
  // The program's own arguments name a document or a switch; they configure neither Qt nor Chromium,
  // so the application object sees the program's name only.
  QStringList arguments;
  for (int i = 1; i < argc; ++i)
    arguments << QFile::decodeName(argv[i]);

  // Chromium refuses to start its sandbox for root and ends the program without a word.
  if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    std::fputs("Orvel's editor cannot run as root with Chromium's sandbox. Run Orvel as an ordinary user, "
               "or set QTWEBENGINE_DISABLE_SANDBOX=1 to run it without the sandbox.\n", stderr);
    return 1;
  }

  // Pandoc checks its version and reads the document while the application and its window start.
  const QString tail = CommandLineTail(arguments);
  EarlyStart early = BeginStartup(tail);

  ClientApp::PrepareProcess();  // before QApplication: Chromium's flags and the orvel: scheme
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvel"));
  std::setlocale(LC_NUMERIC, "C");
  return Run(tail, std::move(early));
}
