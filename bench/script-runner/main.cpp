// The converter-script runner's fixed cost: a fresh engine, compiling and calling a script that does
// nothing, and destroying the engine; then the same for the TextToEditor bundle on a short text.
// Prints the mean time per call.
#include <QCoreApplication>
#include <cstdio>

#include "../BenchFigures.h"
#include "convert/Scripts.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const int calls = 500;
  QByteArray error;

  const QByteArray empty = "(function (input, options) { return input; })";
  if (RunScriptText(empty, "x", "{}", &error) != "x") {
    std::fprintf(stderr, "the empty script failed: %s\n", error.constData());
    return 1;
  }
  const double fixed = Measure(calls, [&] { RunScriptText(empty, "x", "{}"); }).mean;
  std::printf("empty script              %7.3f ms per call   (target <= 2 ms)\n", fixed);

  if (ConvertTextToEditor("one line", &error).isEmpty()) {
    std::fprintf(stderr, "TextToEditor failed: %s\n", error.constData());
    return 1;
  }
  const double textToEditor = Measure(calls, [&] { ConvertTextToEditor("one line"); }).mean;
  std::printf("TextToEditor, one line    %7.3f ms per call\n", textToEditor);
  return 0;
}
