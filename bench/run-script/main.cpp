// Runs one converter script the way the program does (convert/Scripts: a fresh Duktape heap, the
// memory cap, UTF-8 in and out) so that script benchmarks written in node can time the real runner.
//
//   orvel_run_script SCRIPT INPUT OPTIONS OUTPUT
//
// SCRIPT and INPUT are files, OPTIONS the options text; the result is written to OUTPUT and the
// milliseconds of the call are printed. Exit status 1 when the script fails (its error on stderr).
#include <QElapsedTimer>
#include <cstdio>

#include "app/Files.h"
#include "convert/Scripts.h"

int main(int argc, char* argv[]) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s SCRIPT INPUT OPTIONS OUTPUT\n", argv[0]);
    return 2;
  }
  try {
    const QByteArray script = ReadFileText(QString::fromLocal8Bit(argv[1]));
    const QByteArray input = ReadFileText(QString::fromLocal8Bit(argv[2]));
    QByteArray error;
    QElapsedTimer timer;
    timer.start();
    const QByteArray output = RunScriptText(script, input, QByteArray(argv[3]), &error);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (output.isEmpty() && !error.isEmpty()) {
      std::fprintf(stderr, "%s\n", error.constData());
      return 1;
    }
    WriteFileText(QString::fromLocal8Bit(argv[4]), output);
    std::printf("%.1f\n", ms);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
}
