// Round trips over the page bridge: an empty page call, a call with a 1 MB argument and a call with a
// 6 MB answer, against a small page in Qt WebEngine. Prints the median and the spread of each.
// Needs a display (xvfb-run -a) and, as root, QTWEBENGINE_DISABLE_SANDBOX=1.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "../BenchFigures.h"
#include "view/ClientApp.h"
#include "view/EditorView.h"

namespace {

const char kPage[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><script>
function noop() {}
function lengthOf(text) { return String(text.length); }
function make(count) { return "x".repeat(Number(count)); }
</script></body></html>)";

}  // namespace

int main(int argc, char* argv[]) {
  ClientApp::PrepareProcess();
  QApplication app(argc, argv);
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("bench.html"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(kPage) < 0)
    return 1;
  file.close();

  CEditorView view(nullptr, QUrl::fromLocalFile(path));
  view.resize(400, 300);
  view.show();
  if (!view.Create()) {
    std::fprintf(stderr, "the page did not start\n");
    return 1;
  }
  for (int i = 0; i < 50; ++i)  // warm up
    view.Execute("noop");

  PrintFigures("empty call", 1000, Measure(1000, [&] { view.Execute("noop"); }), 3);
  const QByteArray mb(1000000, 'a');
  PrintFigures("1 MB argument (answer: its length)", 30, Measure(30, [&] {
                 if (view.Execute("lengthOf", mb) != "1000000")
                   std::abort();
               }), 3);
  PrintFigures("6 MB answer", 15, Measure(15, [&] {
                 if (view.Execute("make", "6000000").size() != 6000000)
                   std::abort();
               }), 3);
  return 0;
}
