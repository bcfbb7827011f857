// Copy and paste of a 100 KB selection through the editor view with the real editor page: Copy (the
// page's "copy", then the model, the Markdown and the HTML written to the clipboard) and Paste (the
// model read back and handed to the page's "paste"). Prints the median and the spread of each, and
// of the steps inside Copy. Needs a display (xvfb-run -a) and, as root, QTWEBENGINE_DISABLE_SANDBOX=1.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMimeData>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "../BenchFigures.h"
#include "convert/Pandoc.h"
#include "convert/Scripts.h"
#include "convert/WriterOptions.h"
#include "view/ClientApp.h"
#include "view/Clipboard.h"
#include "view/CommandIds.h"
#include "view/EditorView.h"

namespace {

void Print(const char* what, int runs, const Figures& f) {
  std::printf("%-44s %3d runs   median %9.1f ms   min %9.1f ms   max %9.1f ms\n", what, runs, f.median, f.low, f.high);
}

// A document of about `bytes` bytes of text, written as prose is: paragraphs of some 600 characters
// with a few words in emphasis or strong, a link in every fifth paragraph and a heading before every
// tenth.
QByteArray MakeDocument(int bytes) {
  const QByteArray words =
      "The writer works through the chapter line by line, weighing each sentence against the one before it and "
      "cutting whatever does not carry its weight. Notes in the margin point to sources that still need checking, ";
  QByteArray json = "[\"text\"";
  int size = 0;
  for (int i = 0; size < bytes; ++i) {
    const QByteArray n = QByteArray::number(i);
    if (i % 10 == 0) {
      json += ",[\"heading\",{\"level\":-5},[\"plain\",\"Section " + n + "\"]]";
      size += 8 + n.size();
    }
    QByteArray spans = "[\"plain\",\"" + words + "\"],[\"emph\",\"in italics\"],[\"plain\",\" " + words +
                       "\"],[\"strong\",\"in bold\"],[\"plain\",\" " + words + "\"]";
    size += 3 * words.size() + 19;
    if (i % 5 == 0) {
      spans += ",[\"linktext\",\"a source\"],[\"url\",\"https://example.org/" + n + "\"]";
      size += 28 + n.size();
    }
    json += ",[\"para\",{\"level\":0}," + spans + "]";
  }
  return json + "]";
}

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
  const QByteArray document = MakeDocument(100 * 1024);
  view.SetTextJson(document);
  SelectAll(view);
  const QByteArray fragment = view.Execute("copy");
  if (fragment.isEmpty()) {
    std::fprintf(stderr, "nothing was copied\n");
    return 1;
  }
  std::printf("document: 100 KB of text, %lld bytes of editor JSON; the selection copies %lld bytes\n",
              qlonglong(document.size()), qlonglong(fragment.size()));

  const int runs = 7;
  auto select = [&] {
    view.SetTextJson(document);
    SelectAll(view);
  };
  Print("Copy (page, model, Markdown, HTML)", runs, Measure(runs, select, [&] { view.RunClipboardCommand(ClipboardCopy); }));
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  std::printf("  formats: %s\n", qPrintable(copied->formats().join(QStringLiteral(", "))));
  Print("  the page's \"copy\"", runs, Measure(runs, select, [&] { view.Execute("copy"); }));
  Print("  the formats (two scripts and Pandoc)", runs, Measure(runs, [] {}, [&] {
          std::unique_ptr<QMimeData>(MakeCopyMimeData(fragment));
        }));
  Print("  writing them to the clipboard", runs, Measure(runs, [] {}, [&] {
          QGuiApplication::clipboard()->setMimeData(MakeCopyMimeData(fragment));
        }));
  Print("    EditorToMarkdown", runs, Measure(runs, [] {}, [&] {
          WriteMarkdown(fragment, WriterOptions::ForClipboard());
        }));
  const QByteArray pandocJson = ConvertEditorToPandoc(fragment);
  Print("    EditorToPandoc", runs, Measure(runs, [] {}, [&] { ConvertEditorToPandoc(fragment); }));
  Print("    Pandoc writing HTML", runs, Measure(runs, [] {}, [&] {
          QByteArray error;
          PandocFromJson(pandocJson, QStringLiteral("html5"), error);
        }));

  // Paste through the model, at the start of the document.
  Print("Paste (model from the clipboard, page)", runs, Measure(runs, [&] { view.SetTextJson(document); }, [&] {
          view.RunClipboardCommand(ClipboardPaste);
        }));
  const QByteArray pasted = view.Execute("getTextJson");
  std::printf("  document after a paste: %lld bytes\n", qlonglong(pasted.size()));
  TimedPage page(&view);
  Print("  the page's \"paste\"", runs, Measure(runs, [&] { view.SetTextJson(document); }, [&] { page.Paste(fragment); }));
  return 0;
}
