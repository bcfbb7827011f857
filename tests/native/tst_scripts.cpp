// The converter-script runner: results and errors of small scripts given as text, text passing in
// and out of the engine, isolation between calls, the memory limit, and each of the Markdown
// writer's options reaching the writer.
#include <QtTest>

#include "convert/Scripts.h"
#include "convert/WriterOptions.h"

namespace {

// A character outside the Basic Multilingual Plane, held in the engine as a surrogate pair.
const QByteArray kGrinning = "\xF0\x9F\x98\x80";  // U+1F600 in UTF-8
// Expected wherever a lone surrogate or invalid UTF-8 crosses into or out of the engine.
const QByteArray kReplacement = "\xEF\xBF\xBD";    // U+FFFD in UTF-8

}  // namespace

class TestScripts : public QObject {
  Q_OBJECT

 private slots:
  void runsScripts_data();
  void runsScripts();
  void givesEmptyOptionsWhenNoneAreGiven();
  void failsWithoutErrorParameter();
  void keepsNoStateBetweenCalls();
  void missingResourceIsNotCallable();
  void runsBuiltInConverter();
  void runawayScriptsFailAndTheProcessSurvives_data();
  void runawayScriptsFailAndTheProcessSurvives();
  void eachWriterOptionReachesTheWriter_data();
  void eachWriterOptionReachesTheWriter();
};

// Each script's value must be a function; it is called with the input and an options string, and
// its return value is the result.
void TestScripts::runsScripts_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<QByteArray>("input");
  QTest::addColumn<QByteArray>("result");
  QTest::addColumn<QByteArray>("error");  // a prefix of the error; empty when the call succeeds

  const QByteArray identity = "(function (input, options) { return input; })";
  QTest::newRow("identity") << identity << QByteArray("abc") << QByteArray("abc") << QByteArray();
  QTest::newRow("identity, 2- and 3-byte characters")
      << identity << QByteArray("caf\xC3\xA9 \xE4\xB8\xAD") << QByteArray("caf\xC3\xA9 \xE4\xB8\xAD") << QByteArray();
  QTest::newRow("empty input") << identity << QByteArray() << QByteArray() << QByteArray();
  // A returned number comes back as its text, 6 * 7 giving "42".
  QTest::newRow("result coerced to a string")
      << QByteArray("(function () { return 6 * 7; })") << QByteArray() << QByteArray("42") << QByteArray();
  QTest::newRow("assertion code") << QByteArray("(function () { throw new Error('ERR?\?\?'); })") << QByteArray("x")
                                  << QByteArray() << QByteArray("Error: ERR?\?\?");
  // With no trailing space in the expected value, the whole message must be just "Error".
  QTest::newRow("assertion without message")
      << QByteArray("(function () { throw new Error(); })") << QByteArray("x") << QByteArray() << QByteArray("Error");
  QTest::newRow("thrown string") << QByteArray("(function () { throw 'plain words'; })") << QByteArray("x")
                                 << QByteArray() << QByteArray("plain words");
  // Expected errors ending in a space are checked as a prefix only, leaving the engine's text
  // after the error name unpinned.
  QTest::newRow("JSON that does not parse")
      << QByteArray("(function (i) { return JSON.parse(i); })") << QByteArray("{") << QByteArray()
      << QByteArray("SyntaxError: ");
  QTest::newRow("syntax error") << QByteArray("(function () { return ; ") << QByteArray("x") << QByteArray()
                                << QByteArray("SyntaxError: ");
  // A program whose value is not callable, such as 42 or the empty program below, gives a
  // TypeError.
  QTest::newRow("value not a function") << QByteArray("42") << QByteArray("x") << QByteArray()
                                        << QByteArray("TypeError: ");
  QTest::newRow("empty program") << QByteArray() << QByteArray("x") << QByteArray() << QByteArray("TypeError: ");
  // An exception while the program itself is evaluated is reported before any call.
  QTest::newRow("program throws while evaluated")
      << QByteArray("throw new RangeError('early'); (function () {})") << QByteArray("x") << QByteArray()
      << QByteArray("RangeError: early");
  // A NUL inside the returned string must survive: the expected value is three bytes, not a string
  // cut at the NUL.
  QTest::newRow("NUL in the result is kept")
      << QByteArray("(function () { return 'a\\u0000b'; })") << QByteArray() << QByteArray("a\0b", 3) << QByteArray();
  QTest::newRow("NUL in the input is kept")
      << QByteArray("(function (i) { return i.length + ':' + i; })") << QByteArray("a\0b", 3)
      << QByteArray("3:a\0b", 5) << QByteArray();
  QTest::newRow("escaped non-BMP character comes out as UTF-8")
      << QByteArray("(function () { return '\\ud83d\\ude00'; })") << QByteArray() << kGrinning << QByteArray();
  // Engine strings are UTF-16, so the 4-byte input has length 2 and first code unit d83d.
  QTest::newRow("non-BMP input is a surrogate pair inside")
      << QByteArray("(function (i) { return i.length + ':' + i.charCodeAt(0).toString(16) + ':' + i; })")
      << kGrinning << QByteArray("2:d83d:") + kGrinning << QByteArray();
  // charAt(1) alone is a lone low surrogate and comes out as U+FFFD; charAt(0) + charAt(1) rejoins
  // the pair.
  QTest::newRow("pair split and joined in the script")
      << QByteArray("(function (i) { return i.charAt(1) + '|' + i.charAt(0) + i.charAt(1); })") << kGrinning
      << kReplacement + "|" + kGrinning << QByteArray();
  QTest::newRow("lone surrogate becomes U+FFFD")
      << QByteArray("(function () { return 'a\\ud800b\\udc00'; })") << QByteArray() << "a" + kReplacement + "b" + kReplacement
      << QByteArray();
  // The stray \xFF and the cut-off sequence \xE2\x82 each become one U+FFFD; the literal is split
  // so the hex escape does not swallow the b.
  QTest::newRow("invalid UTF-8 input becomes U+FFFD")
      << identity << QByteArray("a\xFF" "b\xE2\x82") << "a" + kReplacement + "b" + kReplacement << QByteArray();
  QTest::newRow("error message with a non-BMP character")
      << QByteArray("(function () { throw new Error('ERR \\ud83d\\ude00'); })") << QByteArray() << QByteArray()
      << "Error: ERR " + kGrinning;
}

// The message starts as "unchanged" to show success leaves it untouched; on failure the prefix
// must match, and the whole text too unless the expected value ends in a space.
void TestScripts::runsScripts() {
  QFETCH(QByteArray, script);
  QFETCH(QByteArray, input);
  QFETCH(QByteArray, result);
  QFETCH(QByteArray, error);

  QByteArray message = "unchanged";
  const QByteArray answer = RunScriptText(script, input, "{}", &message);
  QCOMPARE(answer, result);
  if (error.isEmpty()) {
    QCOMPARE(message, QByteArray("unchanged"));
  } else {
    QVERIFY2(message.startsWith(error), message.constData());
    if (!error.endsWith(' '))
      QCOMPARE(message, error);
  }
}

// Options reach the script as a string, not an object; a call without options passes {}.
void TestScripts::givesEmptyOptionsWhenNoneAreGiven() {
  const QByteArray script = "(function (input, options) { return typeof options + ' ' + options; })";
  QCOMPARE(RunScriptText(script, "x"), QByteArray("string {}"));
  QCOMPARE(RunScriptText(script, "x", "{\"wrap\":true}"), QByteArray("string {\"wrap\":true}"));
}

// With no error pointer, whether left out or nullptr, a failing script still yields an empty
// result.
void TestScripts::failsWithoutErrorParameter() {
  QCOMPARE(RunScriptText("(function () { throw new Error('ERR050'); })", "x"), QByteArray());
  QCOMPARE(RunScriptText("(function () {", "x", "{}", nullptr), QByteArray());
}

// The script counts runs in a global and marks this; sharing one heap across calls would make the
// second run return "2 seen in".
void TestScripts::keepsNoStateBetweenCalls() {
  // A counter and a global property that would show up on a second run in the same heap.
  const QByteArray script =
      "var calls = (typeof calls === 'number' ? calls : 0) + 1;"
      "(function (input) { var seen = this.marker ? 'seen' : 'fresh'; this.marker = true;"
      " return calls + ' ' + seen + ' ' + input; })";
  const QByteArray first = RunScriptText(script, "in");
  QCOMPARE(first, QByteArray("1 fresh in"));
  QCOMPARE(RunScriptText(script, "in"), first);
}

// Both overloads, with and without options, must give an empty result and a TypeError for resource
// id 99999.
void TestScripts::missingResourceIsNotCallable() {
  QByteArray error;
  QCOMPARE(RunScript(99999, "text", &error), QByteArray());
  QVERIFY2(error.startsWith("TypeError: "), error.constData());
  error.clear();
  QCOMPARE(RunScript(99999, "text", "{}", &error), QByteArray());
  QVERIFY2(error.startsWith("TypeError: "), error.constData());
}

void TestScripts::runsBuiltInConverter() {
  // TextToEditor through the resource: the bundle's value is the converter function.
  QByteArray error;
  // A single line converts to an "inline" fragment holding one plain paragraph; the overload
  // without an error pointer gives the same bytes.
  const QByteArray fragment = ConvertTextToEditor("one line", &error);
  QVERIFY2(!fragment.isEmpty(), error.constData());
  QCOMPARE(fragment, QByteArray("[\"inline\",[\"para\",{\"level\":0},[\"plain\",\"one line\"]]]"));
  QCOMPARE(ConvertTextToEditor("one line"), fragment);
  // A CRLF splits the text into two paragraphs and the outer tag becomes "text"; the non-BMP
  // character passes through as UTF-8.
  const QByteArray document = ConvertTextToEditor("a " + kGrinning + "\r\nb");
  QCOMPARE(document, "[\"text\",[\"para\",{\"level\":0},[\"plain\",\"a " + kGrinning +
                         "\"]],[\"para\",{\"level\":0},[\"plain\",\"b\"]]]");
}

// Each row gives a script that keeps allocating or recursing, the limit in bytes, and the expected
// error prefix.
void TestScripts::runawayScriptsFailAndTheProcessSurvives_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<qulonglong>("limit");
  QTest::addColumn<QByteArray>("error");
  const QByteArray refused = "Error: alloc failed";
  // Each pass pushes a string of 2^20 characters ('x' doubled 20 times) with the array length
  // appended, until 64 << 20 bytes run out.
  QTest::newRow("growing array, 64 MB limit")
      << QByteArray("(function () { var a = []; for (;;) { var s = 'x';"
                    " for (var i = 0; i < 20; i++) s = s + s; a.push(s + a.length); } })")
      << qulonglong(64u << 20) << refused;
  QTest::newRow("doubling string, default limit")
      << QByteArray("(function () { var s = 'x'; for (;;) s = s + s; })") << qulonglong(kScriptMemoryLimit) << refused;
  // Recursion with no base case must end in the same allocation error, and later calls must still
  // run.
  QTest::newRow("endless recursion")
      << QByteArray("(function f(n) { return f(n + 1) + 1; })") << qulonglong(64u << 20) << refused;
  // The 2 << 20-byte input of the test method cannot fit under a 1 << 20-byte limit, though the
  // function only returns it.
  QTest::newRow("input too large for the limit")
      << QByteArray("(function (i) { return i; })") << qulonglong(1u << 20) << refused;
  // At 50,000 bytes the engine cannot start, which is reported with a different message.
  QTest::newRow("limit too small for the engine itself")
      << QByteArray("(function (i) { return i; })") << qulonglong(50000)
      << QByteArray("Error: the script engine failed: ");
}

void TestScripts::runawayScriptsFailAndTheProcessSurvives() {
  QFETCH(QByteArray, script);
  QFETCH(qulonglong, limit);
  QFETCH(QByteArray, error);
  QByteArray message;
  const QByteArray input(2 << 20, 'y');
  QCOMPARE(RunScriptText(script, input, "{}", &message, std::size_t(limit)), QByteArray());
  QVERIFY2(message.startsWith(error), message.constData());
  // The next call runs normally.
  QCOMPARE(RunScriptText("(function (i) { return i + '!'; })", "ok"), QByteArray("ok!"));
}

namespace {

// A document with something for each option to change: a heading, a long paragraph with a link,
// inline math and a character that Markdown escapes, a code block and a table.
const QByteArray kOptionsDocument =
    R"(["text",["heading",{"level":-6},["plain","Title"]],)"
    R"(["para",{"level":0},["plain","A paragraph long enough to be wrapped by a writer that wraps its lines, )"
    R"(with "],["linktext","a link"],["url","https://example.com"],["plain"," and "],["math","x^2"],)"
    R"(["plain"," and 2 * 3."]],["verbatim",{"level":0},["plain","x = 1"]],)"
    R"(["row",{"level":1},["plain","a"]],["col",{"level":2},["plain","b"]],)"
    R"(["row",{"level":1},["plain","c"]],["col",{"level":2},["plain","d"]]])";

}  // namespace

// Each row names one flag by index, text found only with every flag off, and text found only with
// that flag alone on.
void TestScripts::eachWriterOptionReachesTheWriter_data() {
  QTest::addColumn<int>("option");  // the flag turned on, in the order of WriterOptions' fields
  QTest::addColumn<QByteArray>("off");  // written with every option off
  QTest::addColumn<QByteArray>("on");   // written with that one option on instead
  const QByteArray tildes(80, '~');
  // With wrapping on, the long paragraph breaks between "a" and "link" inside the link text.
  QTest::newRow("wrap") << 0 << QByteArray("with [a link](https://example.com) and")
                        << QByteArray("with [a\nlink](https://example.com) and");
  QTest::newRow("atx") << 1 << QByteArray("Title\n=====\n") << QByteArray("# Title\n");
  QTest::newRow("reference links") << 2 << QByteArray("[a link](https://example.com)")
                                   << QByteArray("[a link][1]");
  // With pipe tables off, the table is written as a grid table with +---+ borders.
  QTest::newRow("pipe tables") << 3 << QByteArray("+---+---+\n| a | b |") << QByteArray("| a | b |\n|---|---|");
  QTest::newRow("backticks") << 4 << tildes + "\nx = 1\n" + tildes << QByteArray("```\nx = 1\n```");
  QTest::newRow("single dollar") << 5 << QByteArray(" $$x^2$$ ") << QByteArray(" $x^2$ ");
}

void TestScripts::eachWriterOptionReachesTheWriter() {
  QFETCH(int, option);
  QFETCH(QByteArray, off);
  QFETCH(QByteArray, on);
  // ForClipboard must have all six flags off, since the first write is checked against the off
  // column.
  WriterOptions options = WriterOptions::ForClipboard();
  QByteArray error;
  const QByteArray plain = WriteMarkdown(kOptionsDocument, options, &error);
  QVERIFY2(plain.contains(off) && !plain.contains(on), plain.constData());
  // These pointers must follow the order of the rows' option indexes; reordering either turns on
  // the wrong flag.
  bool* const flags[] = {&options.wrap,       &options.atx,       &options.referenceLinks,
                         &options.pipetables, &options.backticks, &options.mathSingleDollar};
  *flags[option] = true;
  const QByteArray changed = WriteMarkdown(kOptionsDocument, options, &error);
  QVERIFY2(changed.contains(on) && !changed.contains(off), changed.constData());
  // Escaping is always on.
  QVERIFY2(plain.contains("2 \\* 3") && changed.contains("2 \\* 3"), changed.constData());
  // Both writes share this error buffer, so empty means neither failed.
  QVERIFY2(error.isEmpty(), error.constData());
}

QTEST_GUILESS_MAIN(TestScripts)

#include "tst_scripts.moc"
