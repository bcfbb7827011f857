// Copy and paste of a 100 KB selection through the editor view with the real editor page: Copy (the
// page's "copy", then the model, the Markdown and the HTML written to the clipboard) and Paste (the
// model read back and handed to the page's "paste"), on the generated document of bench/documents.js.
// Prints the median and the spread of each, and of the steps inside Copy. Each copy leaves a Pandoc
// HTML writer started for the next one; the runs that use it come two seconds after the last, as a
// user's copies do, so that it is ready. Needs a display (xvfb-run -a) and, as root, QTWEBENGINE_DISABLE_SANDBOX=1.
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "../BenchDocuments.h"
#include "../BenchFigures.h"
#include "convert/Pandoc.h"
#include "convert/Scripts.h"
#include "convert/WriterOptions.h"
#include "view/ClientApp.h"
#include "view/Clipboard.h"
#include "view/CommandIds.h"
#include "view/EditorView.h"

namespace {

// Runs `script` in the page's main world and waits for its value.
QVariant RunJs(QWebEnginePage* page, const QString& script) {
  QVariant result;
  QEventLoop loop;
  page->runJavaScript(script, [&](const QVariant& value) {
    result = value;
    loop.quit();
  });
  loop.exec();
  return result;
}

// Selects the whole document, from the start of its first block to the start of the Final block.
void SelectAll(CEditorView& view) {
  RunJs(view.Page(), QStringLiteral("(function () { var s = editor.getState(); var n = s.blocks.size;"
                                    " editor.setState(s.set('selection', Range(Point(0, 0, 0), Point(n - 1, 0, 0))));"
                                    " return n; })()"));
}

// Lets the event loop run for `ms` milliseconds: the time a user takes between two copies.
void Pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

class TimedPage : public ClipboardPage {
public:
  explicit TimedPage(CEditorView* view) : m_view(view) {}
  QByteArray Copy() override { return m_view->Execute("copy"); }
  QByteArray Cut() override { return m_view->Execute("cut"); }
  void Paste(const QByteArray& editorJson) override { m_view->Execute("paste", editorJson); }

private:
  CEditorView* m_view;
};

}  // namespace

int main(int argc, char* argv[]) {
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  ClientApp::PrepareProcess();
  QApplication app(argc, argv);
  CEditorView view(nullptr);
  view.resize(800, 600);
  view.show();
  if (!view.Create()) {
    std::fprintf(stderr, "the editor page did not start\n");
    return 1;
  }
  // The generated document with about 100 KB of Markdown in it.
  const QByteArray document = GeneratedDocument("editor", 145 * 1000);
  view.SetTextJson(document);
  SelectAll(view);
  const QByteArray fragment = view.Execute("copy");
  if (fragment.isEmpty()) {
    std::fprintf(stderr, "nothing was copied\n");
    return 1;
  }
  std::printf("document: %lld bytes of editor JSON, %lld bytes as Markdown; the selection copies %lld bytes\n",
              qlonglong(document.size()), qlonglong(WriteMarkdown(fragment, WriterOptions::ForClipboard()).size()),
              qlonglong(fragment.size()));

  const int runs = 7;
  auto select = [&] {
    view.SetTextJson(document);
    SelectAll(view);
    Pause(2000);
  };
  PrintFigures("Copy (page, model, Markdown, HTML)", runs, Measure(runs, select, [&] { view.RunClipboardCommand(ClipboardCopy); }));
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  std::printf("  formats: %s\n", qPrintable(copied->formats().join(QStringLiteral(", "))));
  PrintFigures("  the page's \"copy\"", runs, Measure(runs, select, [&] { view.Execute("copy"); }));
  PrintFigures("  the formats (two scripts and Pandoc)", runs, Measure(runs, [] { Pause(2000); }, [&] {
          std::unique_ptr<QMimeData>(MakeCopyMimeData(fragment));
        }));
  PrintFigures("  writing them to the clipboard", runs, Measure(runs, [] { Pause(2000); }, [&] {
          QGuiApplication::clipboard()->setMimeData(MakeCopyMimeData(fragment));
        }));
  PrintFigures("    EditorToMarkdown", runs, Measure(runs, [] {}, [&] {
          WriteMarkdown(fragment, WriterOptions::ForClipboard());
        }));
  const QByteArray pandocJson = ConvertEditorToPandoc(fragment);
  PrintFigures("    EditorToPandoc", runs, Measure(runs, [] {}, [&] { ConvertEditorToPandoc(fragment); }));
  PrintFigures("    Pandoc writing HTML, a run of its own", runs, Measure(runs, [] {}, [&] {
          QByteArray error;
          PandocFromJson(pandocJson, QStringLiteral("html5"), error);
        }));
  PrintFigures("    Pandoc writing HTML, started ahead", runs, Measure(runs, [] { Pause(2000); }, [&] {
          QByteArray error;
          PandocHtmlFromJson(pandocJson, error);
        }));

  // Paste through the model, at the start of the document.
  PrintFigures("Paste (model from the clipboard, page)", runs, Measure(runs, [&] { view.SetTextJson(document); }, [&] {
          view.RunClipboardCommand(ClipboardPaste);
        }));
  const QByteArray pasted = view.Execute("getTextJson");
  std::printf("  document after a paste: %lld bytes\n", qlonglong(pasted.size()));
  TimedPage page(&view);
  PrintFigures("  the page's \"paste\"", runs, Measure(runs, [&] { view.SetTextJson(document); }, [&] { page.Paste(fragment); }));
  return 0;
}
