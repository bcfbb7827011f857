// Opening and saving the generated 100 KB and 1 MB Markdown documents (bench/documents.js) in the main
// window, beside pandoc alone on the same file. Open: from the file being read to the document being shown (CDocument::Open
// returns once the page has installed and rendered it). Save: from the command to the file being
// written (File > Save). Pandoc alone: "pandoc -f markdown -t json" on the file.
// Needs a display (xvfb-run -a) and, as root, QTWEBENGINE_DISABLE_SANDBOX=1.
//
// Usage: bench_lifecycle [runs]   (5 by default; the median and the spread are printed)
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "../BenchDocuments.h"
#include "../BenchFigures.h"
#include "app/Files.h"
#include "convert/Pandoc.h"
#include "frame/MainFrame.h"
#include "frame/Seams.h"
#include "view/ClientApp.h"
#include "view/CommandIds.h"

namespace {

// Answers every box at once and prints it, once: opening the generated document tells what the editor
// leaves out of it (raw HTML and the like), which is no failure; any other box shows up in the figures'
// output.
class PrintedBoxes : public MessageBoxes {
public:
  QMessageBox::StandardButton Show(QWidget*, const QString& text, const QString& caption, QMessageBox::Icon,
                                   QMessageBox::StandardButtons buttons) override {
    if (!m_printed.contains(text)) {
      m_printed << text;
      std::printf("(box) %s: %s\n", qPrintable(caption), qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    }
    return buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::NoButton;
  }

private:
  QStringList m_printed;
};

}  // namespace

int main(int argc, char* argv[]) {
  ClientApp::PrepareProcess();
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  QTemporaryDir folder;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  if (!IsPandocVersionSupported()) {
    std::fprintf(stderr, "no supported pandoc\n");
    return 1;
  }
  PrintedBoxes boxes;
  MessageBoxes::SetInstance(&boxes);
  CMainFrame frame;
  frame.resize(700, 480);
  if (!frame.Create())
    return 2;
  frame.Document().New();
  frame.show();

  std::printf("%-10s %-26s %6s %10s %10s %10s\n", "size", "operation", "runs", "median ms", "min ms", "max ms");
  for (const qsizetype size : {qsizetype(100 * 1024), qsizetype(1024 * 1024)}) {
    const QString path = folder.filePath(QStringLiteral("doc-%1.md").arg(size));
    const QByteArray text = GeneratedDocument("markdown", size);
    if (!WriteFileText(path, text))
      return 3;
    const QString label = size >= 1024 * 1024 ? QStringLiteral("1 MB") : QStringLiteral("100 KB");

    const Figures pandoc = MeasureSteps(runs, [] {}, [&] {
      QProcess process;
      process.start(GetPandocPath(), {QStringLiteral("-f"), QStringLiteral("markdown"), QStringLiteral("-t"),
                                      QStringLiteral("json"), path});
      process.waitForFinished(-1);
      process.readAllStandardOutput();
      return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    });
    const Figures open = MeasureSteps(runs, [] {}, [&] { return frame.Document().Open(path); });
    const Figures save = MeasureSteps(runs, [] {}, [&] {
      frame.View()->SetModified(true);
      frame.OnCommand(ID_FILE_SAVE);
      return !frame.View()->IsModified();
    });
    const QByteArray saved = ReadFileText(path);
    for (const auto& [name, f] : {std::pair{"pandoc -f markdown -t json", pandoc}, std::pair{"open (read to shown)", open},
                                  std::pair{"save (command to written)", save}})
      std::printf("%-10s %-26s %6d %10.1f %10.1f %10.1f\n", qPrintable(label), name, runs, f.median, f.low, f.high);
    std::printf("%-10s open / pandoc alone: %.2fx; file %lld bytes, saved %lld bytes\n", qPrintable(label),
                open.median / pandoc.median, static_cast<long long>(text.size()), static_cast<long long>(saved.size()));
  }
  return 0;
}
