// The clipboard commands: the HTML clipboard payloads, the formats that the copy commands write, the
// source that each paste command takes, the commands on the real clipboard, the commands through the
// editor view with the real editor page, and a copy in one process pasted in another.
//
// Runs under Xvfb: the X11 clipboard carries content between processes. The test executable started
// with kCopyingWindowArgument is the other process: a window that copies bold text and keeps the
// clipboard until its standard input ends.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <memory>

#include "app/Settings.h"
#include "convert/Pandoc.h"
#include "view/ClientApp.h"
#include "view/Clipboard.h"
#include "view/CommandIds.h"
#include "view/EditorView.h"

namespace {

// The child process is started with this argument by copyInOneProcessPasteInAnother, and main
// compares argv[1] against it to run RunCopyingWindow instead of the tests.
constexpr char kCopyingWindowArgument[] = "--copying-window";
// Editor JSON that the other process loads and copies. This process compares the model format it
// reads off the clipboard with these exact bytes, and expects its strong and plain runs at the
// start of the pasted document.
const QByteArray kBoldDocument = R"(["text",["para",{"level":0},["strong","from another window"],["plain"," plain"]]])";

// Every check of the model format goes through this one name, so the copy and paste sides agree on
// the same type string.
const QString kModel = QString::fromLatin1(kModelMimeType);
const QString kText = QStringLiteral("text/plain");
const QString kHtml = QStringLiteral("text/html");

// The page functions, recorded; "copy" and "cut" answer `answer`.
class RecordingPage : public ClipboardPage {
public:
  // An empty answer stands for a page with nothing to copy;
  // copyCommandsThatFindNothingKeepTheClipboard relies on that.
  QByteArray Copy() override {
    calls << QStringLiteral("copy");
    return answer;
  }
  QByteArray Cut() override {
    calls << QStringLiteral("cut");
    return answer;
  }
  // Each paste is kept in order in pasted, so a test can compare the whole sequence of paste
  // commands at once.
  void Paste(const QByteArray& editorJson) override {
    calls << QStringLiteral("paste");
    pasted << editorJson;
  }
  // Failures are kept apart from calls, so calls shows only the copy, cut and paste requests the
  // commands made.
  void ReportPasteFailure(const QString& text) override { failures << text; }
  // Returned by both Copy and Cut; tests change it between commands to tell the results apart.
  QByteArray answer;
  QStringList calls;
  QList<QByteArray> pasted;
  QStringList failures;
};

// Clipboard content with the formats that are not empty.
std::unique_ptr<QMimeData> Mime(const QByteArray& model, const QByteArray& html, const QByteArray& text) {
  // The result is owned by the caller. With all three arguments empty it carries no format at all,
  // which the "nothing" rows use.
  auto data = std::make_unique<QMimeData>();
  // An empty argument means that format is left off, not written as an empty value, so the paste
  // sources see it as missing.
  if (!model.isEmpty())
    data->setData(kModel, model);
  if (!html.isEmpty())
    data->setHtml(QString::fromUtf8(html));
  if (!text.isEmpty())
    data->setText(QString::fromUtf8(text));
  return data;
}

// QClipboard::setMimeData takes ownership of the object it is given, so the unique_ptr gives up
// its pointer here.
QMimeData* MimeOnClipboard(const QByteArray& model, const QByteArray& html, const QByteArray& text) {
  return Mime(model, html, text).release();
}

// Pandoc cannot be found while one of these lives.
class NoPandoc {
public:
  // Points the PandocPath setting at a file that does not exist. The destructor writes the empty
  // string back, as failingPandocIsReported also does after its own run.
  NoPandoc() { Settings::WriteString(QStringLiteral("PandocPath"), QStringLiteral("/nonexistent/pandoc")); }
  ~NoPandoc() { Settings::WriteString(QStringLiteral("PandocPath"), QString()); }
};

// The other process: an editor window that copies bold text, reports "copied" and keeps the clipboard
// until its standard input ends or receives a line.
int RunCopyingWindow() {
  // Runs in the child process with its own view; a failed Create ends it with exit code 2, which
  // the parent's exit-code check catches.
  CEditorView view(nullptr);
  view.resize(400, 300);
  view.show();
  if (!view.Create())
    return 2;
  // The copy right after loading the text takes the paragraph, as viewCommandsReachThePage shows
  // for a caret at the start of a paragraph.
  view.SetTextJson(kBoldDocument);
  view.RunClipboardCommand(ClipboardCopy);
  // The parent waits for this line before it reads the clipboard. The flush is needed because
  // stdout into a pipe is block-buffered, so the line would otherwise arrive only at exit.
  std::fputs("copied\n", stdout);
  std::fflush(stdout);
  // A notifier on file descriptor 0 fires when the parent writes a line or closes its end. Either
  // one quits the event loop, which ends exec with 0.
  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
  // The clipboard stays owned by this process only while the event loop runs, so the parent can
  // paste from it until it writes "done".
  return QApplication::exec();
}

}  // namespace

// The test functions share one editor view, which is created once, so each test sets its own
// document and clipboard before it checks anything.
class TestClipboard : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void makeClipboardHtml();
  void getHtmlFragment_data();
  void getHtmlFragment();
  void hasEditorBlocks_data();
  void hasEditorBlocks();
  void pasteSource_data();
  void pasteSource();
  void plainTextAndMarkdownSources_data();
  void plainTextAndMarkdownSources();
  void copyFormats();
  void copyAsHtmlAndAsPlainText();
  void withoutPandoc();
  void failingPandocIsReported_data();
  void failingPandocIsReported();
  void commandsOnTheClipboard();
  void copyCommandsThatFindNothingKeepTheClipboard();
  void failedConversionLeavesTheClipboardEmpty();
  void middleClickPastesThePrimarySelection();
  void viewCommandsReachThePage();
  void phrasesPasteIntoTheParagraph_data();
  void phrasesPasteIntoTheParagraph();
  void copyInOneProcessPasteInAnother();
  void copyOfARichDocument_data();
  void copyOfARichDocument();

private:
  // Reads the document back from the page as editor JSON, which the tests compare byte for byte
  // with the expected text.
  QByteArray DocumentJson() { return m_view->Execute("getTextJson"); }

  // Created in initTestCase and kept across every test function; text, caret and undo history
  // carry over unless a test resets them.
  std::unique_ptr<CEditorView> m_view;
};

// The view is shown before Create, so the page runs in a visible window, as in the copying
// process.
void TestClipboard::initTestCase() {
  m_view = std::make_unique<CEditorView>(nullptr);
  m_view->resize(600, 400);
  m_view->show();
  // If the page cannot be created, this fails initTestCase, and QtTest then skips every test that
  // needs the view.
  QVERIFY(m_view->Create());
}

// Destroys the view while the QApplication in main still exists.
void TestClipboard::cleanupTestCase() {
  m_view.reset();
}

void TestClipboard::makeClipboardHtml() {
  // An 8-byte fragment: offsets 104 and 112, 130 bytes in all.
  const QByteArray payload = MakeClipboardHtml("<b>x</b>");
  // The offsets are padded to ten digits, so the header length, and with it the start offset 104,
  // does not depend on the fragment's size.
  QCOMPARE(payload,
           QByteArray("Version:0.9\nStartHTML:-1\nEndHTML:-1\nStartFragment:0000000104\nEndFragment:0000000112\n"
                      "<!--StartFragment--><b>x</b><!--EndFragment-->"));
  QCOMPARE(payload.size(), 130);
  QCOMPARE(payload.indexOf("<b>"), 104);
  QCOMPARE(payload.indexOf("<!--EndFragment-->"), 112);
  // Offsets count bytes, and a fragment holding the end marker's text still ends after all of it.
  const QByteArray tricky = "\xc3\xa9<!--EndFragment-->\xe2\x82\xac";
  const QByteArray withMarker = MakeClipboardHtml(tricky);
  // Counting characters would give 125 here; the check fails unless the offsets count bytes.
  QVERIFY(withMarker.contains("EndFragment:" + QByteArray::number(104 + tricky.size()).rightJustified(10, '0')));
  // The fragment still starts at 104 and runs its full length, embedded marker text included.
  QCOMPARE(withMarker.mid(104, tricky.size()), tricky);
  // The payload for the clipboard of another platform reads back to its fragment.
  QCOMPARE(GetHtmlFragment(MakeClipboardHtml("<p>a</p>")), QByteArray("<p>a</p>"));
  QCOMPARE(HtmlPasteFragment(MakeClipboardHtml("<p>a</p>")), QByteArray("<p>a</p>"));
  // What Copy writes as text/html carries the markers around the fragment.
  const QByteArray marked = MarkClipboardHtml("<p>a</p>");
  QVERIFY(marked.startsWith("<meta charset=\"utf-8\">"));
  QCOMPARE(GetHtmlFragment(marked), QByteArray("<p>a</p>"));
}

// The rows set the two readers side by side. GetHtmlFragment gives the text between the markers
// and empty otherwise, while HtmlPasteFragment falls back: without a start marker it takes the
// whole payload, and without an end marker it runs to the end.
void TestClipboard::getHtmlFragment_data() {
  QTest::addColumn<QByteArray>("payload");
  QTest::addColumn<QByteArray>("fragment");  // GetHtmlFragment: the markers alone
  QTest::addColumn<QByteArray>("pasted");    // HtmlPasteFragment: what Paste converts
  QTest::newRow("both markers") << QByteArray("<html><body>x<!--StartFragment--><i>a</i><!--EndFragment-->y")
                                << QByteArray("<i>a</i>") << QByteArray("<i>a</i>");
  // The header claims offsets 1 and 2, but both readers still return what lies between the
  // markers.
  QTest::newRow("header offsets are not read")
      << QByteArray("Version:0.9\nStartFragment:0000000001\nEndFragment:0000000002\n<!--StartFragment-->ab<!--EndFragment-->")
      << QByteArray("ab") << QByteArray("ab");
  QTest::newRow("no markers: all of it") << QByteArray("<meta charset='utf-8'><b>bold</b>") << QByteArray()
                                         << QByteArray("<meta charset='utf-8'><b>bold</b>");
  // Only the paste reader recovers "<i>a</i>" here; GetHtmlFragment needs both markers.
  QTest::newRow("no end marker: to the end") << QByteArray("<!--StartFragment--><i>a</i>") << QByteArray()
                                             << QByteArray("<i>a</i>");
  // Without a start marker the end marker stays in the pasted text, since the whole payload is
  // taken.
  QTest::newRow("no start marker") << QByteArray("<i>a</i><!--EndFragment-->") << QByteArray()
                                   << QByteArray("<i>a</i><!--EndFragment-->");
  // An end marker found before the start marker does not close the fragment, so the paste reader
  // takes everything after the start marker.
  QTest::newRow("end marker only before the start")
      << QByteArray("<!--EndFragment--><!--StartFragment-->a") << QByteArray() << QByteArray("a");
  // The explicit size keeps the NUL inside the array; a QByteArray built from the char pointer
  // alone would stop at it.
  QTest::newRow("up to the first NUL") << QByteArray("<!--StartFragment-->a\0<!--EndFragment-->", 39) << QByteArray()
                                       << QByteArray("a");
  // Both markers present but nothing between them gives empty from both readers, so Paste has
  // nothing to convert.
  QTest::newRow("empty fragment") << QByteArray("<!--StartFragment--><!--EndFragment-->") << QByteArray()
                                  << QByteArray();
}

void TestClipboard::getHtmlFragment() {
  QFETCH(QByteArray, payload);
  QFETCH(QByteArray, fragment);
  QFETCH(QByteArray, pasted);
  QCOMPARE(GetHtmlFragment(payload), fragment);
  QCOMPARE(HtmlPasteFragment(payload), pasted);
}

// Each row asks whether the JSON is an array whose tag is followed by at least one block; a
// metadata object after the tag does not count as a block.
void TestClipboard::hasEditorBlocks_data() {
  QTest::addColumn<QByteArray>("json");
  QTest::addColumn<bool>("blocks");
  QTest::newRow("document") << QByteArray(R"(["text",["para",{"level":0}]])") << true;
  // An "inline" tag counts as well as "text", so phrases are seen as content too.
  QTest::newRow("inline") << QByteArray(R"(["inline",["para",{"level":0},["plain","a"]]])") << true;
  QTest::newRow("metadata and a block") << QByteArray(R"(["text",{"title":"t"},["para",{}]])") << true;
  QTest::newRow("no block") << QByteArray(R"(["text"])") << false;
  QTest::newRow("metadata alone") << QByteArray(R"(["text",{"title":"t"}])") << false;
  QTest::newRow("empty") << QByteArray() << false;
  // Text that is not JSON at all, such as an error message, is false rather than an error.
  QTest::newRow("not JSON") << QByteArray("Error: ERR074") << false;
  // An object is false even if it holds a "blocks" key; only the array form counts.
  QTest::newRow("an object") << QByteArray(R"({"blocks":[]})") << false;
}

void TestClipboard::hasEditorBlocks() {
  QFETCH(QByteArray, json);
  QFETCH(bool, blocks);
  QCOMPARE(HasEditorBlocks(json), blocks);
}

// Rows set the order PasteSource keeps: the model format first, then HTML converted through
// Pandoc, then plain text. A later source is used only when the earlier ones are missing or
// convert to nothing.
void TestClipboard::pasteSource_data() {
  QTest::addColumn<QByteArray>("model");
  QTest::addColumn<QByteArray>("html");
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("pasted");
  // The model is passed through byte for byte; no conversion touches it.
  const QByteArray inlineModel = R"(["inline",["para",{"level":0},["emph","model"]]])";
  QTest::newRow("model before HTML and text") << inlineModel << QByteArray("<p>html</p>") << QByteArray("text")
                                              << inlineModel;
  // One paragraph of HTML becomes an "inline" fragment, which joins the paragraph at the caret;
  // several paragraphs become a "text" document of blocks.
  QTest::newRow("HTML before text") << QByteArray() << QByteArray("<p><b>bold</b> html</p>") << QByteArray("text")
                                    << QByteArray(R"(["inline",["para",{"level":0},["strong","bold"],["plain"," html"]]])");
  QTest::newRow("HTML of several paragraphs pastes blocks")
      << QByteArray() << QByteArray("<p>one</p><p>two</p>") << QByteArray("text")
      << QByteArray(R"(["text",["para",{"level":0},["plain","one"]],["para",{"level":0},["plain","two"]]])");
  // A single heading or list item is still a block, so the result is tagged "text" even though
  // there is only one.
  QTest::newRow("HTML of one heading pastes a block") << QByteArray() << QByteArray("<h2>head</h2>") << QByteArray()
                                                      << QByteArray(R"(["text",["heading",{"level":-5},["plain","head"]]])");
  QTest::newRow("HTML of one list item pastes a block") << QByteArray() << QByteArray("<ul><li>item</li></ul>")
                                                        << QByteArray()
                                                        << QByteArray(R"(["text",["bulleted",{"level":0},["plain","item"]]])");
  // Without markers the whole payload is converted; the meta tag and the style attribute leave no
  // trace in the JSON.
  QTest::newRow("HTML without markers, as Chromium writes it")
      << QByteArray() << QByteArray("<meta charset='utf-8'><b style=\"font-weight:700\">bold</b>") << QByteArray()
      << QByteArray(R"(["inline",["para",{"level":0},["strong","bold"]]])");
  QTest::newRow("HTML markers pick the fragment")
      << QByteArray() << QByteArray("<html><body><p>outside</p><!--StartFragment--><i>in</i><!--EndFragment--></body></html>")
      << QByteArray() << QByteArray(R"(["inline",["para",{"level":0},["emph","in"]]])");
  // HTML that gives no blocks falls through to the text beside it instead of pasting nothing.
  QTest::newRow("HTML that converts to nothing gives way to the text")
      << QByteArray() << QByteArray("<div></div>") << QByteArray("the text")
      << QByteArray(R"(["inline",["para",{"level":0},["plain","the text"]]])");
  QTest::newRow("HTML that converts to nothing, no text") << QByteArray() << QByteArray("<div> </div>") << QByteArray()
                                                          << QByteArray();
  // A single line of text, with or without its line end, becomes a phrase; a lone line end gives
  // one empty paragraph, and "\n" and "\r\n" both end lines.
  QTest::newRow("one line of text is inline") << QByteArray() << QByteArray() << QByteArray("one line")
                                              << QByteArray(R"(["inline",["para",{"level":0},["plain","one line"]]])");
  QTest::newRow("one line with its line end is inline")
      << QByteArray() << QByteArray() << QByteArray("beta\n")
      << QByteArray(R"(["inline",["para",{"level":0},["plain","beta"]]])");
  QTest::newRow("a line end alone splits the paragraph")
      << QByteArray() << QByteArray() << QByteArray("\n") << QByteArray(R"(["text",["para",{"level":0},["plain",""]]])");
  QTest::newRow("three lines are three paragraphs")
      << QByteArray() << QByteArray() << QByteArray("a\nb\r\nc\n")
      << QByteArray(R"(["text",["para",{"level":0},["plain","a"]],["para",{"level":0},["plain","b"]],)"
                    R"(["para",{"level":0},["plain","c"]]])");
  // Plain text keeps the Markdown signs as literal characters.
  QTest::newRow("text is not read as Markdown") << QByteArray() << QByteArray() << QByteArray("# x *y*")
                                                << QByteArray(R"(["inline",["para",{"level":0},["plain","# x *y*"]]])");
  QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
}

void TestClipboard::pasteSource() {
  QFETCH(QByteArray, model);
  QFETCH(QByteArray, html);
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, pasted);
  // A null MIME object also gives empty, which is what the paste commands see when the clipboard
  // has no data.
  QCOMPARE(PasteSource(Mime(model, html, text).get()), pasted);
  QCOMPARE(PasteSource(nullptr), QByteArray());
}

// Rows compare the two text readers: the plain one makes one paragraph per line, and the Markdown
// one reads the text through Pandoc.
void TestClipboard::plainTextAndMarkdownSources_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("plain");
  QTest::addColumn<QByteArray>("markdown");
  QTest::newRow("heading") << QByteArray("# x") << QByteArray(R"(["inline",["para",{"level":0},["plain","# x"]]])")
                           << QByteArray(R"(["text",["heading",{"level":-6},["plain","x"]]])");
  // The straight quotes survive the Markdown reading, since smart punctuation does not curl them.
  QTest::newRow("emphasis, quotes kept straight")
      << QByteArray("*a* \"b\"") << QByteArray(R"(["inline",["para",{"level":0},["plain","*a* \"b\""]]])")
      << QByteArray(R"(["inline",["para",{"level":0},["emph","a"],["plain"," \"b\""]]])");
  // Bytes beyond ASCII come through unchanged in both, and the trailing line end is dropped, so
  // the result is a phrase.
  const QByteArray wide = "[\"inline\",[\"para\",{\"level\":0},[\"plain\",\"\xc3\xa9t\xc3\xa9 \xe6\xbc\xa2\"]]]";
  QTest::newRow("text beyond ASCII stays UTF-8") << QByteArray("\xc3\xa9t\xc3\xa9 \xe6\xbc\xa2\n") << wide << wide;
  // Plain text turns the blank line into an empty paragraph of its own; Markdown treats it as the
  // gap between two paragraphs.
  QTest::newRow("two paragraphs") << QByteArray("a\n\nb")
                                  << QByteArray(R"(["text",["para",{"level":0},["plain","a"]],["para",{"level":0},["plain",""]],["para",{"level":0},["plain","b"]]])")
                                  << QByteArray(R"(["text",["para",{"level":0},["plain","a"]],["para",{"level":0},["plain","b"]]])");
  // " \n\n" gives two paragraphs as plain text, " " and an empty one, but nothing at all as
  // Markdown, since there is no block.
  QTest::newRow("blank lines only") << QByteArray(" \n\n") << QByteArray(R"(["text",["para",{"level":0},["plain"," "]],["para",{"level":0},["plain",""]]])")
                                    << QByteArray();
  QTest::newRow("no text") << QByteArray() << QByteArray() << QByteArray();
}

void TestClipboard::plainTextAndMarkdownSources() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, plain);
  QFETCH(QByteArray, markdown);
  // The model and the HTML beside the text are ignored by both.
  const auto data = Mime(R"(["inline",["para",{"level":0},["plain","model"]]])", "<p>html</p>", text);
  QCOMPARE(PlainTextPasteSource(data.get()), plain);
  QCOMPARE(MarkdownPasteSource(data.get()), markdown);
}

void TestClipboard::copyFormats() {
  // The user's Markdown style settings do not change what Copy writes.
  QVERIFY(Settings::WriteDword(QStringLiteral("AtxHeadings"), 1));
  const QByteArray json =
      R"(["text",["heading",{"level":-6},["plain","Title"]],["para",{"level":0},["plain","a "],["strong","b"],["plain"," \u00e9"]]])";
  const std::unique_ptr<QMimeData> data(MakeCopyMimeData(json));
  // The order of formats is part of the check: model, then text, then HTML.
  QCOMPARE(data->formats(), QStringList({kModel, kText, kHtml}));
  QCOMPARE(data->data(kModel), json);
  // The text format is Markdown: the heading is underlined to its length, and the strong run is
  // wrapped in asterisks.
  QCOMPARE(data->text(), QStringLiteral("Title\n=====\n\na **b** \u00e9\n"));
  const QByteArray html = data->html().toUtf8();
  // The HTML fragment keeps é as two UTF-8 bytes once the QString is turned back into UTF-8.
  QCOMPARE(GetHtmlFragment(html), QByteArray("<h1>Title</h1>\n<p>a <strong>b</strong> \xc3\xa9</p>\n"));
  // Resets the setting so later tests see it off.
  QVERIFY(Settings::WriteDword(QStringLiteral("AtxHeadings"), 0));
}

// Copy as HTML writes the HTML source as plain text only; the angle brackets of "<c>" are escaped
// as entities.
void TestClipboard::copyAsHtmlAndAsPlainText() {
  const QByteArray json = R"(["inline",["para",{"level":0},["plain","a "],["strong","b"],["plain"," <c>"]]])";
  const std::unique_ptr<QMimeData> html(MakeHtmlSourceMimeData(json));
  QCOMPARE(html->formats(), QStringList({kText}));
  QCOMPARE(html->text(), QStringLiteral("<p>a <strong>b</strong> &lt;c&gt;</p>\n"));
  // Nothing of a Pandoc warning ends up in the copied source.
  QVERIFY(!html->text().contains(QStringLiteral("[WARNING]")));
  // A break element becomes a line end, and the heading becomes a plain line with no Markdown
  // sign.
  const std::unique_ptr<QMimeData> plain(MakePlainTextMimeData(
      R"(["text",["heading",{"level":-6},["plain","T"]],["para",{"level":0},["plain","a"],["break","\n"],["strong","b"]]])"));
  QCOMPARE(plain->formats(), QStringList({kText}));
  QCOMPARE(plain->text(), QStringLiteral("T\na\nb\n"));
  // Conversions that fail give no format.
  for (const QByteArray& bad : {QByteArray("not json"), QByteArray(R"({"text":1})")}) {
    QCOMPARE(std::unique_ptr<QMimeData>(MakeHtmlSourceMimeData(bad))->formats(), QStringList());
    QCOMPARE(std::unique_ptr<QMimeData>(MakePlainTextMimeData(bad))->formats(), QStringList());
    QCOMPARE(std::unique_ptr<QMimeData>(MakeCopyMimeData(bad))->formats(), QStringList({kModel}));
  }
  // Text of nothing but an empty inline fragment is no format either.
  QCOMPARE(std::unique_ptr<QMimeData>(MakePlainTextMimeData(R"(["inline",["para",{"level":0}]])"))->formats(),
           QStringList());
}

void TestClipboard::withoutPandoc() {
  // Lives to the end of this function, so every call below runs with the unreachable Pandoc path.
  NoPandoc noPandoc;
  const QByteArray json = R"(["inline",["para",{"level":0},["strong","b"]]])";
  const std::unique_ptr<QMimeData> copied(MakeCopyMimeData(json));
  // Copy still writes the model and the Markdown text without Pandoc; only the HTML format is left
  // out.
  QCOMPARE(copied->formats(), QStringList({kModel, kText}));
  QCOMPARE(copied->text(), QStringLiteral("**b**\n"));
  // Copy as HTML needs Pandoc, so it gives no format at all.
  QCOMPARE(std::unique_ptr<QMimeData>(MakeHtmlSourceMimeData(json))->formats(), QStringList());
  // HTML from a browser then gives way to the text beside it; Markdown cannot be read at all.
  const auto browser = Mime(QByteArray(), "<b>b</b>", "b");
  // The HTML cannot be converted, so the paste falls back to the plain "b" beside it.
  QCOMPARE(PasteSource(browser.get()), QByteArray(R"(["inline",["para",{"level":0},["plain","b"]]])"));
  QCOMPARE(MarkdownPasteSource(browser.get()), QByteArray());
}

// Each row installs a shell script as Pandoc and then runs Paste or Paste as Markdown on a
// clipboard that holds the given HTML and text.
void TestClipboard::failingPandocIsReported_data() {
  QTest::addColumn<QString>("pandoc");  // the stand-in's script; empty: no Pandoc at all
  QTest::addColumn<QByteArray>("html");
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<bool>("asMarkdown");
  QTest::addColumn<QByteArray>("pasted");
  QTest::addColumn<QString>("failure");  // what the user is told; empty: nothing
  // The script reads all of its input before it fails, writes one line to standard error and exits
  // with code 3.
  const QString failing = QStringLiteral("cat > /dev/null\necho 'pandoc: unreadable' >&2\nexit 3\n");
  // Fails with code 3 and no message, so the report must fall back to the exit code.
  const QString silent = QStringLiteral("cat > /dev/null\nexit 3\n");
  // The expected report puts the script's standard error line after the fixed heading lines.
  const QString told = QStringLiteral("Paste failed.\n\nPandoc Error\npandoc: unreadable");
  const QByteArray text = R"(["inline",["para",{"level":0},["plain","b"]]])";
  QTest::newRow("HTML alone") << failing << QByteArray("<b>b</b>") << QByteArray() << false << QByteArray() << told;
  QTest::newRow("HTML, Pandoc says nothing")
      << silent << QByteArray("<b>b</b>") << QByteArray() << false << QByteArray()
      << QStringLiteral("Paste failed.\n\nPandoc Error\nThe program ended with exit code 3.");
  // The expected text ends with a line end, which the test reads as a prefix: the reason for the
  // missing program follows it.
  QTest::newRow("HTML, no Pandoc") << QString() << QByteArray("<b>b</b>") << QByteArray() << false << QByteArray()
                                   << QStringLiteral("Paste failed.\n\nPandoc Error\n");
  // With text beside the failing HTML, the text is pasted and nothing is reported.
  QTest::newRow("HTML with text: the text") << failing << QByteArray("<b>b</b>") << QByteArray("b") << false << text
                                            << QString();
  QTest::newRow("as Markdown") << failing << QByteArray() << QByteArray("# x") << true << QByteArray() << told;
  // With nothing on the clipboard there is no paste and no report, even though the script would
  // fail.
  QTest::newRow("as Markdown, nothing to paste") << failing << QByteArray() << QByteArray() << true << QByteArray()
                                                 << QString();
}

void TestClipboard::failingPandocIsReported() {
  QFETCH(QString, pandoc);
  QFETCH(QByteArray, html);
  QFETCH(QByteArray, text);
  QFETCH(bool, asMarkdown);
  QFETCH(QByteArray, pasted);
  QFETCH(QString, failure);
  // The folder and script are removed when it goes out of scope, after the setting no longer
  // points at them.
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  // Rows with no script keep this path to a file that does not exist.
  QString program = QStringLiteral("/nonexistent/pandoc");
  if (!pandoc.isEmpty()) {
    program = folder.filePath(QStringLiteral("pandoc"));
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The shebang line is added in front so the script runs under /bin/sh, and the owner execute
    // bit below lets the process start it.
    script.write("#!/bin/sh\n" + pandoc.toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), program));
  QGuiApplication::clipboard()->setMimeData(MimeOnClipboard(QByteArray(), html, text));
  RecordingPage page;
  (asMarkdown ? ClipboardPasteAsMarkdown : ClipboardPaste)(page);
  // The setting is reset before any comparison, since a failed QCOMPARE returns at once and would
  // leave the script path for the tests after it.
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), QString()));
  // At most one paste is expected per command, and none when pasted is empty.
  QCOMPARE(page.pasted, pasted.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{pasted});
  // The prefix must be followed by more text, so a report of the heading alone with no reason
  // fails.
  if (failure.endsWith(QLatin1Char('\n'))) {  // the reason is the system's words
    QCOMPARE(page.failures.size(), 1);
    QVERIFY2(page.failures[0].startsWith(failure) && page.failures[0].size() > failure.size(),
             qPrintable(page.failures[0]));
  } else {
    QCOMPARE(page.failures, failure.isEmpty() ? QStringList() : QStringList{failure});
  }
}

// One page runs every command in turn on the real clipboard, so each step starts from what the
// step before left there.
void TestClipboard::commandsOnTheClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  RecordingPage page;
  page.answer = R"(["inline",["para",{"level":0},["strong","b"]]])";
  // Copy asks the page once and writes the model, the Markdown text and an HTML payload.
  ClipboardCopy(page);
  QCOMPARE(page.calls, QStringList({"copy"}));
  QCOMPARE(clipboard->mimeData()->data(kModel), page.answer);
  QCOMPARE(clipboard->text(), QStringLiteral("**b**\n"));
  QVERIFY(clipboard->mimeData()->hasHtml());

  page.answer = R"(["text",["para",{"level":0},["plain","cut"]]])";
  // Cut asks the page through Cut, not Copy, and replaces the model; calls now hold both requests
  // in order.
  ClipboardCut(page);
  QCOMPARE(page.calls, QStringList({"copy", "cut"}));
  QCOMPARE(clipboard->mimeData()->data(kModel), page.answer);

  // Paste takes the model; Paste as Plain Text the text beside it, whose one line with its line end
  // is a phrase again.
  ClipboardPaste(page);
  ClipboardPasteAsPlainText(page);
  ClipboardPasteAsMarkdown(page);
  QCOMPARE(page.pasted, QList<QByteArray>({page.answer, R"(["inline",["para",{"level":0},["plain","cut"]]])",
                                           R"(["inline",["para",{"level":0},["plain","cut"]]])"}));
  QCOMPARE(clipboard->text(), QStringLiteral("cut\n"));  // pasting changes nothing

  // Copy as HTML replaces the whole clipboard with text alone, so the model from the cut is gone.
  ClipboardCopyAsHtml(page);
  QCOMPARE(clipboard->mimeData()->formats().contains(kModel), false);
  QCOMPARE(clipboard->text(), QStringLiteral("<p>cut</p>\n"));
  ClipboardCopyAsPlainText(page);
  QCOMPARE(clipboard->text(), QStringLiteral("cut\n"));

  // An empty clipboard pastes nothing.
  clipboard->clear();
  page.pasted.clear();
  ClipboardPaste(page);
  ClipboardPasteAsPlainText(page);
  ClipboardPasteAsMarkdown(page);
  QCOMPARE(page.pasted, QList<QByteArray>());
}

// The page answers empty, so each command finds nothing; the clipboard is reset every round so
// each command is checked on its own.
void TestClipboard::copyCommandsThatFindNothingKeepTheClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  RecordingPage page;  // answers nothing
  for (auto command : {ClipboardCopy, ClipboardCut, ClipboardCopyAsHtml, ClipboardCopyAsPlainText}) {
    clipboard->setMimeData(MimeOnClipboard("[\"text\"]", QByteArray(), "before"));
    command(page);
    QCOMPARE(clipboard->text(), QStringLiteral("before"));
    QCOMPARE(clipboard->mimeData()->data(kModel), QByteArray("[\"text\"]"));
  }
  // Cut is the only command that asks the page through Cut; the others use Copy.
  QCOMPARE(page.calls, QStringList({"copy", "cut", "copy", "copy"}));
}

// A page answer that does not convert makes the two "as" copies write a MIME object with no
// formats, which empties the clipboard.
void TestClipboard::failedConversionLeavesTheClipboardEmpty() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  RecordingPage page;
  page.answer = "not json";
  for (auto command : {ClipboardCopyAsHtml, ClipboardCopyAsPlainText}) {
    clipboard->setText(QStringLiteral("before"));
    command(page);
    QCOMPARE(clipboard->text(), QString());
  }
  // Copy keeps the model when both conversions fail.
  clipboard->setText(QStringLiteral("before"));
  // Copy writes the model bytes even when neither text nor HTML can be made, so the clipboard is
  // not empty.
  ClipboardCopy(page);
  QCOMPARE(clipboard->text(), QString());
  QCOMPARE(clipboard->mimeData()->data(kModel), QByteArray("not json"));
}

void TestClipboard::middleClickPastesThePrimarySelection() {
  // X11 keeps a primary selection beside the clipboard; the test fails at once where it is not
  // supported.
  QClipboard* clipboard = QGuiApplication::clipboard();
  QVERIFY(clipboard->supportsSelection());
  clipboard->setText(QStringLiteral("primary"), QClipboard::Selection);
  // The clipboard holds other content, so "primaryab" proves that the middle click took the
  // selection and not the clipboard.
  clipboard->setMimeData(MimeOnClipboard(R"(["inline",["para",{"level":0},["plain","model"]]])", QByteArray(), "clip"));
  m_view->SetTextJson(R"(["text",["para",{"level":0},["plain","ab"]]])");
  // The caret is at the start of "ab", so the selection text lands in front of it.
  m_view->OnMiddleClickPaste();
  QCOMPARE(DocumentJson(), QByteArray(R"(["text",["para",{"level":0},["plain","primaryab"]]])"));
}

// RunClipboardCommand hands the view's page to the command, so these checks go through the editor
// page itself.
void TestClipboard::viewCommandsReachThePage() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QByteArray document = R"(["text",["para",{"level":0},["strong","bold"],["plain"," text"]]])";
  m_view->SetTextJson(document);
  // A caret at the start of a paragraph copies the paragraph.
  m_view->RunClipboardCommand(ClipboardCopy);
  QCOMPARE(clipboard->mimeData()->data(kModel), document);
  QCOMPARE(clipboard->text(), QStringLiteral("**bold** text\n"));
  // A caret that is on neither an image nor a citation cuts nothing and keeps the clipboard.
  m_view->RunClipboardCommand(ClipboardCut);
  QCOMPARE(DocumentJson(), document);
  QCOMPARE(clipboard->mimeData()->data(kModel), document);

  m_view->SetTextJson(R"(["text"])");
  // The modified flag is cleared first so the paste alone can set it; the int cast makes a failure
  // print a number.
  m_view->SetModified(false);
  m_view->RunClipboardCommand(ClipboardPaste);
  QCOMPARE(DocumentJson(), document);
  QCOMPARE(int(m_view->IsModified()), 1);
  // One undo removes the whole paste, which shows the paste is a single undo step.
  m_view->Execute("undo");
  QCOMPARE(DocumentJson(), QByteArray(R"(["text"])"));

  // setText replaces the model and HTML copied before, so only the Markdown text is left to read.
  clipboard->setText(QStringLiteral("# x"));
  m_view->RunClipboardCommand(ClipboardPasteAsMarkdown);
  QCOMPARE(DocumentJson(), QByteArray(R"(["text",["heading",{"level":-6},["plain","x"]]])"));
  m_view->SetTextJson(R"(["text"])");
  // The same text pasted as plain text stays literal: a paragraph, not a heading.
  m_view->RunClipboardCommand(ClipboardPasteAsPlainText);
  const QByteArray literal = R"(["text",["para",{"level":0},["plain","# x"]]])";
  QCOMPARE(DocumentJson(), literal);

  // The caret now stands at the end of the paragraph: nothing to copy.
  m_view->RunClipboardCommand(ClipboardCopyAsPlainText);
  QCOMPARE(clipboard->text(), QStringLiteral("# x"));
  // Reloading the text puts the caret back at the paragraph start, so the copies below find the
  // paragraph.
  m_view->SetTextJson(literal);
  m_view->RunClipboardCommand(ClipboardCopyAsHtml);
  QCOMPARE(clipboard->text(), QStringLiteral("<p># x</p>\n"));
  m_view->RunClipboardCommand(ClipboardCopyAsPlainText);
  QCOMPARE(clipboard->text(), QStringLiteral("# x\n"));
}

// The command is carried as an int id and mapped to its function in the test; the document starts
// as "one  two" with the caret between the blanks.
void TestClipboard::phrasesPasteIntoTheParagraph_data() {
  QTest::addColumn<int>("command");
  QTest::addColumn<QByteArray>("html");
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("pasted");
  // The browser's spans and bold convert to one phrase, which joins the runs on both sides of the
  // caret.
  QTest::newRow("HTML phrase from a browser")
      << int(ID_EDIT_PASTE) << QByteArray("<meta charset='utf-8'><span>some </span><b>bold</b><span> text</span>")
      << QByteArray("some bold text")
      << QByteArray(R"(["text",["para",{"level":0},["plain","one some "],["strong","bold"],["plain"," text two"]]])");
  QTest::newRow("Markdown phrase") << int(ID_EDIT_PASTE_AS_MARKDOWN) << QByteArray() << QByteArray("some **bold** text")
                                   << QByteArray(R"(["text",["para",{"level":0},["plain","one some "],["strong","bold"],["plain"," text two"]]])");
  QTest::newRow("a line of text with its line end")
      << int(ID_EDIT_PASTE) << QByteArray() << QByteArray("word\n")
      << QByteArray(R"(["text",["para",{"level":0},["plain","one word two"]]])");
  // Paste as plain text ignores the HTML beside the text.
  QTest::newRow("a line of text as plain text")
      << int(ID_EDIT_PASTE_AS_PLAIN_TEXT) << QByteArray("<p>ignored</p>") << QByteArray("word\n")
      << QByteArray(R"(["text",["para",{"level":0},["plain","one word two"]]])");
  // The first paragraph runs on from the text before the caret; the paragraphs' ends split it.
  QTest::newRow("two Markdown paragraphs still split it")
      << int(ID_EDIT_PASTE_AS_MARKDOWN) << QByteArray() << QByteArray("a\n\nb")
      << QByteArray(R"(["text",["para",{"level":0},["plain","one a"]],)"
                    R"(["para",{"level":0},["plain","b"]],["para",{"level":0},["plain","two"]]])");
}

// The HTML, if any, and the text go onto the clipboard together, and each row picks which paste
// reads them.
void TestClipboard::phrasesPasteIntoTheParagraph() {
  QFETCH(int, command);
  QFETCH(QByteArray, html);
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, pasted);
  QGuiApplication::clipboard()->setMimeData(MimeOnClipboard(QByteArray(), html, text));
  // The caret between the two blanks of "one  two".
  m_view->SetTextJson(R"(["text",["para",{"level":0},["plain"," two"]]])");
  // Pasting "one " through the page first leaves the caret after it, between the two blanks.
  m_view->Execute("paste", R"(["inline",["para",{"level":0},["plain","one "]]])");
  QCOMPARE(DocumentJson(), QByteArray(R"(["text",["para",{"level":0},["plain","one  two"]]])"));
  // Maps the id to its command; the cast fixes the function pointer type that the conditional
  // expression yields.
  void (*paste)(ClipboardPage&) = command == ID_EDIT_PASTE             ? ClipboardPaste
                                  : command == ID_EDIT_PASTE_AS_MARKDOWN ? ClipboardPasteAsMarkdown
                                                                         : static_cast<void (*)(ClipboardPage&)>(ClipboardPasteAsPlainText);
  m_view->RunClipboardCommand(paste);
  QCOMPARE(DocumentJson(), pasted);
}

// The child is this same executable, started in copying mode; its standard error is forwarded and
// its standard output is read here.
void TestClipboard::copyInOneProcessPasteInAnother() {
  QProcess other;
  other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  other.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kCopyingWindowArgument)});
  QVERIFY(other.waitForStarted());
  // Waits up to 60 seconds for the "copied" line, or stops early if the child has ended, in which
  // case readLine gives empty and the comparison fails.
  QTRY_VERIFY_WITH_TIMEOUT(other.canReadLine() || other.state() == QProcess::NotRunning, 60000);
  QCOMPARE(other.readLine(), QByteArray("copied\n"));

  // The other process owns the clipboard now; its model reaches this one.
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Ownership moves through X11 events, so the comparison is retried until the child's model
  // arrives.
  QTRY_COMPARE(clipboard->mimeData()->data(kModel), kBoldDocument);
  // The caret is at the start of "mine", so the pasted paragraph goes in front of it as a block of
  // its own.
  m_view->SetTextJson(R"(["text",["para",{"level":0},["plain","mine"]]])");
  m_view->RunClipboardCommand(ClipboardPaste);
  QCOMPARE(DocumentJson(),
           QByteArray(R"(["text",["para",{"level":0},["strong","from another window"],["plain"," plain"]],)"
                      R"(["para",{"level":0},["plain","mine"]]])"));

  // The written line and the closed channel each wake the child's notifier; it then quits and must
  // exit normally with code 0.
  other.write("done\n");
  other.closeWriteChannel();
  QVERIFY(other.waitForFinished(30000));
  QCOMPARE(other.exitStatus(), QProcess::NormalExit);
  QCOMPARE(other.exitCode(), 0);
}

// Each row gives a JavaScript expression for the selection, where n is bound to the number of
// blocks, and the file stem of the recorded results.
void TestClipboard::copyOfARichDocument_data() {
  // The selection as a script over the block count n; the stem of the recorded files beside the fixture.
  QTest::addColumn<QString>("selection");
  QTest::addColumn<QString>("recorded");
  QTest::newRow("the whole document") << "Range(Point(0, 0, 0), Point(n - 1, 0, 0))" << "rich.all";
  QTest::newRow("from a heading's middle into a note") << "Range(Point(1, 0, 6), Point(5, 1, 3))" << "rich.part";
  QTest::newRow("inside one paragraph") << "Range(Point(2, 0, 3), Point(2, 5, 2))" << "rich.inline";
}

// Copy of a document with notes, citations, tables, code, math, images and raw TeX through the editor
// page: the Markdown and the HTML on the clipboard are exactly the recorded ones, and Copy as HTML
// gives the same HTML as source. On a difference the text written is left in the build folder.
void TestClipboard::copyOfARichDocument() {
  QFETCH(QString, selection);
  QFETCH(QString, recorded);
  // ORVEL_TEST_FIXTURES is a compile-time path; the recorded files sit in its clipboard folder.
  const QString folder = QStringLiteral(ORVEL_TEST_FIXTURES "/clipboard/");
  QFile markdownFile(folder + QStringLiteral("rich.md"));
  QVERIFY(markdownFile.open(QIODevice::ReadOnly));
  QByteArray pandocJson;
  // The fixture is read with the "smart" extension turned off, so quotes and dashes stay as
  // written.
  QVERIFY(PandocToJson(markdownFile.readAll(), QStringLiteral("markdown-smart"), pandocJson));
  QCOMPARE(m_view->Execute("setPandocJson", pandocJson), QByteArray("true"));
  QVariant selected;
  // runJavaScript answers later through the callback, so selected stays invalid until the page has
  // run the script.
  m_view->Page()->runJavaScript(
      QStringLiteral("(function () { var s = editor.getState(); var n = s.blocks.size;"
                     " editor.setState(s.set('selection', %1)); return true; })()")
          .arg(selection),
      [&selected](const QVariant& value) { selected = value; });
  // QTRY_VERIFY runs the event loop until the callback has stored the result.
  QTRY_VERIFY(selected.isValid());
  QCOMPARE(selected.toBool(), true);

  QClipboard* clipboard = QGuiApplication::clipboard();
  // Copy as HTML below replaces the clipboard, so the Markdown and the HTML from Copy are read
  // first.
  m_view->RunClipboardCommand(ClipboardCopy);
  const QByteArray markdown = clipboard->text().toUtf8();
  const QByteArray html = clipboard->mimeData()->html().toUtf8();
  m_view->RunClipboardCommand(ClipboardCopyAsHtml);
  const QByteArray htmlSource = clipboard->text().toUtf8();
  // Compares bytes with the recorded file; on a difference or a missing file it writes the actual
  // text into the current folder under the same name, warns and returns false.
  const auto check = [&](const QByteArray& actual, const QString& name) {
    QFile expected(folder + name);
    if (expected.open(QIODevice::ReadOnly) && expected.readAll() == actual)
      return true;
    QFile written(QDir::current().absoluteFilePath(name));
    if (written.open(QIODevice::WriteOnly))
      written.write(actual);
    qWarning("%s differs from the recorded text; what was written is in %s", qPrintable(name),
             qPrintable(written.fileName()));
    return false;
  };
  // Both checks run before either QVERIFY, so both files are written even if the Markdown already
  // differs.
  const bool sameMarkdown = check(markdown, recorded + QStringLiteral(".md.txt"));
  const bool sameHtml = check(html, recorded + QStringLiteral(".html"));
  QVERIFY(sameMarkdown);
  QVERIFY(sameHtml);
  // The HTML source from Copy as HTML must equal the fragment inside the HTML that Copy wrote.
  QCOMPARE(htmlSource, GetHtmlFragment(html));
}

int main(int argc, char* argv[]) {
  // The temporary XDG folders keep the settings and data that the tests write out of the user's
  // folders; they are set before PrepareProcess and the application start.
  QTemporaryDir config;
  QTemporaryDir data;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
  ClientApp::PrepareProcess();
  QApplication app(argc, argv);
  // The child mode is checked after QApplication is built, since the copying window needs it too,
  // and it returns before QtTest sees the arguments.
  if (argc > 1 && qstrcmp(argv[1], kCopyingWindowArgument) == 0)
    return RunCopyingWindow();
  TestClipboard test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_clipboard.moc"
