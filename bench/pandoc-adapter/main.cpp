// The Pandoc JSON adapter on a large document: Pandoc reads the generated Markdown document
// (bench/documents.js, with grid tables) of about 1 MB; the adapter then rewrites its JSON down
// (installed API -> 1.17) and the result up again. Prints the sizes, the time of the first read in the process (as the program reads), how densely the
// JSON text holds nodes, and the best of several runs for each direction.
//
//   bench_pandoc_adapter [megabytes of Markdown, default 1]
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "../BenchDocuments.h"
#include "../BenchFigures.h"
#include "app/Process.h"
#include "convert/Pandoc.h"
#include "convert/JsonTree.h"
#include "convert/PandocJsonAdapter.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 1.0;
  const QByteArray markdown = GeneratedDocument("markdown-grid", qsizetype(megabytes * 1000 * 1000));

  ProcessOutput pandoc;
  if (!RunProcess(GetPandocPath(), {QStringLiteral("--from=markdown-smart"), QStringLiteral("--to=json")}, QString(),
                  QString(), markdown, pandoc)) {
    std::fprintf(stderr, "pandoc failed: %s\n", pandoc.FailureText().constData());
    return 1;
  }
  const QByteArray installed = pandoc.standardOutput;

  // The first read in a process, as the program reads each tree once: the allocator has not yet kept
  // memory of that size from an earlier run.
  const double firstRead =
      Measure(1, [&] { const JsonTree::Tree tree(installed.constData(), std::size_t(installed.size())); }).median / 1000;

  QByteArray legacy, back, error;
  if (!PandocJsonAdapter::Down(installed, legacy, error) || !PandocJsonAdapter::Up(legacy, back, error)) {
    std::fprintf(stderr, "adapter failed: %s\n", error.constData());
    return 1;
  }
  const int runs = 5;
  const double down = Measure(runs, [&] { PandocJsonAdapter::Down(installed, legacy, error); }).low / 1000;
  const double up = Measure(runs, [&] { PandocJsonAdapter::Up(legacy, back, error); }).low / 1000;

  std::printf("Markdown            %8.2f MB\n", markdown.size() / 1e6);
  std::printf("Pandoc JSON (1.22)  %8.2f MB\n", installed.size() / 1e6);
  std::printf("Pandoc JSON (1.17)  %8.2f MB\n", legacy.size() / 1e6);
  for (const auto& [name, json] : {std::pair<const char*, const QByteArray*>{"1.22", &installed},
                                    std::pair<const char*, const QByteArray*>{"1.17", &legacy}}) {
    std::size_t nodes = 0;
    const double read = Measure(runs, [&, json = json] {
                          const JsonTree::Tree tree(json->constData(), std::size_t(json->size()));
                          nodes = tree.NodeCount();
                        }).low / 1000;
    std::printf("read  %s only       %8.3f s   %7.2f M nodes, %.2f bytes of text per node\n", name, read,
                nodes / 1e6, double(json->size()) / double(nodes));
  }
  std::printf("read  1.22, first     %8.3f s\n", firstRead);
  std::printf("down  1.22 -> 1.17  %8.3f s   %7.1f MB/s   (best of %d; target <= 0.25 s for 6 MB)\n", down,
              installed.size() / 1e6 / down, runs);
  std::printf("up    1.17 -> 1.22  %8.3f s   %7.1f MB/s   (best of %d; target <= 0.25 s for 6 MB)\n", up,
              legacy.size() / 1e6 / up, runs);
  return 0;
}
