// Pandoc at the process boundary, with the installed Pandoc: finding it and reading its version,
// reading and writing through the JSON adapter, warnings kept out of results, odd file names, exports,
// and round trips that must give what Pandoc gives on its own.
//
// The settings live in a temporary folder: main() points XDG_CONFIG_HOME there before anything opens
// them, so the user's own settings are never read or written.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "app/Files.h"
#include "app/Process.h"
#include "app/Settings.h"
#include "convert/Pandoc.h"

namespace {

// Pandoc itself, without the program's boundary: standard output, or the failure text.
QByteArray RunOwnPandoc(const QStringList& arguments, const QByteArray& input, QByteArray* standardError = nullptr) {
  // Pandoc's path comes from the same settings the program uses, so a wrapper set in PandocPath is
  // run here too. A failed start is folded into the result behind a "failed: " prefix, which
  // roundTripEqualsPandocsOwn checks with startsWith.
  ProcessOutput output;
  if (!RunProcess(GetPandocPath(), arguments, QString(), QString(), input, output))
    return "failed: " + output.FailureText();
  // Filled only when the process ran, so a caller's buffer stays as it was after a failed start.
  if (standardError)
    *standardError = output.standardError;
  return output.standardOutput;
}

// True when `json` is a Pandoc JSON document of API 1.17.
bool IsLegacyJson(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  // A parse error or a top-level array gives false at once, before any member is looked at.
  if (error.error != QJsonParseError::NoError || !document.isObject())
    return false;
  const QJsonObject root = document.object();
  // A missing or non-array version gives an empty array and fails the size check: [1,17,3] passes,
  // [1,22] fails on its second part and [1] fails on size.
  const QJsonArray version = root.value(QStringLiteral("pandoc-api-version")).toArray();
  return root.value(QStringLiteral("blocks")).isArray() && version.size() >= 2 && version[0].toInt() == 1 &&
         version[1].toInt() == 17;
}

// Succeeds only if every byte was written; an existing file is truncated first.
bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file gives empty bytes, which the run-counting lambdas below read as
// zero runs.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray kHelloJson =
    "{\"pandoc-api-version\":[1,17,3],\"meta\":{},\"blocks\":[{\"t\":\"Para\",\"c\":[{\"t\":\"Str\",\"c\":\"hello\"},"
    "{\"t\":\"Space\",\"c\":[]},{\"t\":\"Span\",\"c\":[[\"\",[\"underline\"],[]],[{\"t\":\"Str\",\"c\":\"world\"}]]}]}]}";

}  // namespace

// Qt Test runs each private slot as a test function in declaration order and runs init before each
// one; each _data slot supplies the rows for the slot of the same name.
class TestPandoc : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void versionText_data();
  void versionText();
  void findsInstalledPandoc();
  void missingPandocFailsEveryCall();
  void warningsStayOutOfJson();
  void warningsStayOutOfWrittenText();
  void failuresShowPandocsMessage();
  void conversionAheadIsTakenOnce();
  void htmlWriterStartedAhead();
  void oddFileNames_data();
  void oddFileNames();
  void wordDocumentRoundTrip();
  void exportArguments_data();
  void exportArguments();
  void exportUsesTemplateCitationsAndWorkingFolder();
  void roundTripEqualsPandocsOwn_data();
  void roundTripEqualsPandocsOwn();

 private:
  // One folder for the whole object, so files from earlier tests stay in it. Each test therefore
  // uses names of its own, and oddFileNames checks that no stray x.html shows up.
  QTemporaryDir folder_;
};

// Runs before every test function and puts back the two settings the conversions read, because
// several tests point PandocPath at wrappers, fakes or a missing file. findsInstalledPandoc relies
// on the empty PandocPath still leading GetPandocPath to an absolute, executable Pandoc.
void TestPandoc::init() {
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), QString()));
  QVERIFY(Settings::WriteString(QStringLiteral("CitationsFormat"), QStringLiteral("citeproc")));
  QVERIFY(folder_.isValid());
}

void TestPandoc::versionText_data() {
  QTest::addColumn<QByteArray>("output");
  QTest::addColumn<QByteArray>("version");
  QTest::addColumn<bool>("supported");

  // The version is the word between the first blank and the first CR or LF, and later lines are
  // ignored. Without any line end the result is "0", while a line end before the blank gives empty
  // bytes, not "0".
  QTest::newRow("2.17.1.1, LF") << QByteArray("pandoc 2.17.1.1\nCompiled with pandoc-types 1.22.2.1\n")
                                << QByteArray("2.17.1.1") << true;
  QTest::newRow("first supported") << QByteArray("pandoc 2.15\r\n") << QByteArray("2.15") << true;
  QTest::newRow("2.19.2, CR LF") << QByteArray("pandoc.exe 2.19.2\r\nmore\r\n") << QByteArray("2.19.2") << true;
  // Must be unsupported: compared part by part, 1 is below 15, even though "2.1.3" and "2.15"
  // share a prefix as text.
  QTest::newRow("2.1.3, CR LF") << QByteArray("pandoc 2.1.3\r\n") << QByteArray("2.1.3") << false;
  QTest::newRow("2.14.2") << QByteArray("pandoc 2.14.2\n") << QByteArray("2.14.2") << false;
  // 3.0 and 3.1 are both refused, so the supported range ends below 3.
  QTest::newRow("3.0") << QByteArray("pandoc 3.0\n") << QByteArray("3.0") << false;
  QTest::newRow("3.1") << QByteArray("pandoc 3.1\n") << QByteArray("3.1") << false;
  QTest::newRow("garbage") << QByteArray("garbage") << QByteArray("0") << false;
  QTest::newRow("no line end") << QByteArray("pandoc 2.17") << QByteArray("0") << false;
  QTest::newRow("line end before the blank") << QByteArray("pandoc\n2.17 x\n") << QByteArray() << false;
  QTest::newRow("nothing") << QByteArray() << QByteArray("0") << false;
}

// Each row checks the parser and the support test separately, so a wrong parse cannot be hidden by
// a matching support answer.
void TestPandoc::versionText() {
  QFETCH(QByteArray, output);
  QFETCH(QByteArray, version);
  QFETCH(bool, supported);
  QCOMPARE(PandocVersionFromOutput(output), version);
  QCOMPARE(IsPandocVersionTextSupported(version), supported);
}

void TestPandoc::findsInstalledPandoc() {
  const QString path = GetPandocPath();
  QVERIFY2(QFileInfo(path).isAbsolute() && QFileInfo(path).isExecutable(), qPrintable(path));
  const QByteArray version = GetPandocVersion();
  // The version the program reports must equal what the parser gets from the installed Pandoc's
  // own --version output.
  QCOMPARE(version, PandocVersionFromOutput(RunOwnPandoc({QStringLiteral("--version")}, QByteArray())));
  QVERIFY2(IsPandocVersionSupported(), version.constData());
}

void TestPandoc::missingPandocFailsEveryCall() {
  // A file inside a folder that does not exist. Every entry point below must fail, give a message
  // that is not empty and create no output file.
  const QString missing = folder_.filePath(QStringLiteral("no such folder/pandoc"));
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), missing));
  // The setting comes back exactly as stored, whether or not the file exists.
  QCOMPARE(GetPandocPath(), missing);
  // An unreadable version is empty bytes here, not the "0" the parser gives for garbage.
  QCOMPARE(GetPandocVersion(), QByteArray());
  QVERIFY(!IsPandocVersionSupported());

  QByteArray output;
  // On failure PandocToJson puts the message into its output buffer instead of JSON.
  QVERIFY(!PandocToJson("text", QStringLiteral("markdown-smart"), output));
  QVERIFY(!output.isEmpty());
  output.clear();
  QVERIFY(!PandocFileToJson(folder_.filePath(QStringLiteral("x.docx")), QStringLiteral("docx"), output));
  QVERIFY(!output.isEmpty());
  QByteArray error;
  // PandocFromJson signals failure with an empty result and puts the message into its last
  // argument.
  QCOMPARE(PandocFromJson(kHelloJson, QStringLiteral("html5"), error), QByteArray());
  QVERIFY(!error.isEmpty());
  QString message;
  QVERIFY(!RunPandocExport(folder_.filePath(QStringLiteral("out.html")), QStringLiteral("html5"), kHelloJson, QString(),
                           folder_.path(), message));
  QVERIFY(!message.isEmpty());
  QVERIFY(!QFile::exists(folder_.filePath(QStringLiteral("out.html"))));
}

void TestPandoc::warningsStayOutOfJson() {
  // The reference a is defined twice, which makes Pandoc warn.
  const QByteArray markdown = "[a]: /one\n[a]: /two\n\nSee [a] \xF0\x9F\x98\x80.\n";
  QByteArray warnings;
  // Proves with Pandoc alone that this input warns, so the checks on the program's JSON below are
  // not passing for lack of a warning.
  RunOwnPandoc({QStringLiteral("--from=markdown-smart"), QStringLiteral("--to=json")}, markdown, &warnings);
  QVERIFY2(warnings.contains("[WARNING]"), "Pandoc no longer warns about duplicate link references");

  QByteArray json;
  QVERIFY2(PandocToJson(markdown, QStringLiteral("markdown-smart"), json), json.constData());
  QVERIFY2(IsLegacyJson(json), json.constData());
  QVERIFY(!json.contains("WARNING"));
  QVERIFY(json.contains("\xF0\x9F\x98\x80"));  // UTF-8, not escaped
}

void TestPandoc::warningsStayOutOfWrittenText() {
  // The inline math holds an unbalanced \frac{, which Pandoc warns about when it writes HTML.
  const QByteArray json =
      "{\"pandoc-api-version\":[1,17,3],\"meta\":{},\"blocks\":[{\"t\":\"Para\",\"c\":[{\"t\":\"Str\",\"c\":\"m\"},"
      "{\"t\":\"Math\",\"c\":[{\"t\":\"InlineMath\"},\"\\\\frac{\"]}]}]}";
  QByteArray warnings;
  QByteArray upgraded = json;
  // The direct run gets the version rewritten to [1,22]. That is enough for this tree, which has
  // no table and no underline. The program's call below gets the 1.17 text unchanged.
  upgraded.replace("[1,17,3]", "[1,22]");
  RunOwnPandoc({QStringLiteral("--from=json"), QStringLiteral("--to=html5")}, upgraded, &warnings);
  QVERIFY2(warnings.contains("[WARNING]"), "Pandoc no longer warns about math it cannot convert");

  // Seeded so that the comparison below shows that a successful write leaves error untouched and
  // puts no warning into it.
  QByteArray error = "unchanged";
  const QByteArray html = PandocFromJson(json, QStringLiteral("html5"), error);
  QVERIFY2(html.startsWith("<p>m"), html.constData());
  QVERIFY(!html.contains("WARNING"));
  QCOMPARE(error, QByteArray("unchanged"));
}

void TestPandoc::failuresShowPandocsMessage() {
  QByteArray output;
  // Pandoc's own message names the unknown reader, and it must reach the caller through the output
  // buffer.
  QVERIFY(!PandocToJson("x", QStringLiteral("no-such-reader"), output));
  QVERIFY2(output.contains("no-such-reader"), output.constData());

  QByteArray error;
  // The same holds for an unknown writer, with the message in error.
  QCOMPARE(PandocFromJson(kHelloJson, QStringLiteral("no-such-writer"), error), QByteArray());
  QVERIFY2(error.contains("no-such-writer"), error.constData());

  // A tree the adapter refuses never reaches Pandoc.
  error.clear();
  QCOMPARE(PandocFromJson("{\"blocks\":", QStringLiteral("html5"), error), QByteArray());
  QVERIFY2(error.contains("not valid JSON"), error.constData());
}

// A conversion started ahead gives exactly what PandocToJson gives, once, to the call with the same
// input and reader; other calls run Pandoc themselves. A logging wrapper counts Pandoc's runs.
void TestPandoc::conversionAheadIsTakenOnce() {
  const QString log = folder_.filePath(QStringLiteral("runs.log"));
  const QString wrapper = folder_.filePath(QStringLiteral("pandoc-logged"));
  // The shell wrapper appends one line to the log for each start and then execs the real Pandoc
  // with the same arguments, so counting lines counts runs. The paths are single-quoted because
  // they may hold blanks.
  QVERIFY(WriteFile(wrapper, "#!/bin/sh\necho run >> '" + QFile::encodeName(log) + "'\nexec '" +
                                 QFile::encodeName(GetPandocPath()) + "' \"$@\"\n"));
  QVERIFY(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), wrapper));
  // Counts the occurrences of "run" in the log; while the log does not exist yet, this gives 0.
  const auto runs = [&] { return ReadFile(log).count("run"); };
  const QByteArray markdown = "# Title\n\nSome *text* \xF0\x9F\x98\x80.\n";
  const QString reader = QStringLiteral("markdown-smart");
  QByteArray expected;
  // A baseline from an ordinary run, made before anything is started ahead.
  QVERIFY(PandocToJson(markdown, reader, expected));
  QCOMPARE(runs(), 1);

  {
    // Starts a run for exactly this input and reader; it is the fourth run counted below.
    PandocAhead ahead(markdown, reader);
    QByteArray other;
    QVERIFY(PandocToJson("other", reader, other));       // another input: a run of its own
    QVERIFY(!PandocToJson(markdown, QStringLiteral("no-such-reader"), other));  // another reader too
    QByteArray json;
    QVERIFY(PandocToJson(markdown, reader, json));
    QCOMPARE(json, expected);
    QCOMPARE(runs(), 4);  // the first run, the two others and the one ahead
    QVERIFY(PandocToJson(markdown, reader, json));  // taken already: Pandoc runs again
    QCOMPARE(json, expected);
    QCOMPARE(runs(), 5);
  }

  {
    // A started run that fails still gives Pandoc's message to the matching call, and the call
    // does not run Pandoc again: 6 is 5 plus 1.
    PandocAhead failing(markdown, QStringLiteral("no-such-reader"));
    QByteArray message;
    QVERIFY(!PandocToJson(markdown, QStringLiteral("no-such-reader"), message));
    QVERIFY2(message.contains("no-such-reader"), message.constData());
    QCOMPARE(runs(), 6);
  }

  { PandocAhead untaken(markdown, reader); }  // dropped unused: its run ends before the scope does
  QCOMPARE(runs(), 7);
  QByteArray json;
  // With nothing pending, a matching call runs Pandoc itself, so the count goes from 7 to 8.
  QVERIFY(PandocToJson(markdown, reader, json));
  QCOMPARE(runs(), 8);
}

// The HTML writer started ahead writes exactly what PandocFromJson writes, also code whose class names
// no syntax (whose loading the writer started by a call does ahead), notes and math; the started process
// takes the JSON, and each call leaves one started. A writer started for another Pandoc, or one that
// fails, gives way to a run of its own; one started for a selection loads highlighting first. A logging
// wrapper records Pandoc's runs.
void TestPandoc::htmlWriterStartedAhead() {
  const QString log = folder_.filePath(QStringLiteral("html-runs.log"));
  const QByteArray pandoc = QFile::encodeName(GetPandocPath());
  const QString wrapper = folder_.filePath(QStringLiteral("pandoc-html-logged"));
  // This wrapper logs the whole argument list, so that the lambda below can tell the kinds of run
  // apart by their arguments.
  QVERIFY(WriteFile(wrapper, "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(log) + "'\nexec '" + pandoc + "' \"$@\"\n"));
  QVERIFY(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), wrapper));
  // Runs of their own (R), started ones (S) and started ones that load highlighting first (H), in the
  // order they began (a started one writes its line while the call that started it goes on).
  const auto runs = [&] {
    QByteArray kinds;
    // Each line that is not empty becomes one letter. The highlighting test comes first, so a line
    // that holds both markers counts as H.
    for (const QByteArray& line : ReadFile(log).split('\n')) {
      if (!line.isEmpty())
        kinds += line.contains("load-highlighting.lua") ? 'H' : line.contains("--lua-filter=") ? 'S' : 'R';
    }
    return kinds;
  };
  const QByteArray json =
      "{\"pandoc-api-version\":[1,17,3],\"meta\":{},\"blocks\":["
      "{\"t\":\"CodeBlock\",\"c\":[[\"\",[\"js\"],[]],\"var a = 1 < 2;\"]},"
      "{\"t\":\"Para\",\"c\":[{\"t\":\"Str\",\"c\":\"note\"},{\"t\":\"Note\",\"c\":[{\"t\":\"Para\",\"c\":"
      "[{\"t\":\"Str\",\"c\":\"n\"}]}]},{\"t\":\"Space\",\"c\":[]},{\"t\":\"Math\",\"c\":[{\"t\":\"InlineMath\",\"c\":[]},"
      "\"x^2\"]}]}]}";
  QByteArray error;
  // The reference output comes from a run of its own, which is the first R.
  const QByteArray expected = PandocFromJson(json, QStringLiteral("html5"), error);
  // Makes sure the fixture really produces a highlighted code class and a footnote, so that the
  // comparisons below cover both.
  QVERIFY2(expected.contains("<code class=\"sourceCode javascript\">") && expected.contains("footnote"),
           expected.constData());
  // QTRY_COMPARE polls, because a started process may write its log line after the call that
  // started it has returned.
  QTRY_COMPARE(runs(), QByteArray("R"));

  QCOMPARE(PandocHtmlFromJson(json, error), expected);  // none started yet: a run of its own
  // The call's own run is followed by one started ahead for the next call, and that one loads
  // highlighting first.
  QTRY_COMPARE(runs(), QByteArray("RRH"));
  StartPandocHtml();  // one is started already: nothing more starts
  QCOMPARE(PandocHtmlFromJson(json, error), expected);
  // This call used the started writer, and a new one was left behind: one H more.
  QTRY_COMPARE(runs(), QByteArray("RRHH"));
  // A different document is served by the started writer all the same.
  const QByteArray hello = PandocHtmlFromJson(kHelloJson, error);
  QTRY_COMPARE(runs(), QByteArray("RRHHH"));
  QCOMPARE(hello, PandocFromJson(kHelloJson, QStringLiteral("html5"), error));
  // PandocFromJson never uses a started writer, so it adds an R.
  QTRY_COMPARE(runs(), QByteArray("RRHHHR"));

  // With none running for the Pandoc set (the same wrapper, named another way), StartPandocHtml starts
  // one that only waits for its JSON.
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), folder_.filePath(QStringLiteral("./pandoc-html-logged"))));
  StartPandocHtml();
  QCOMPARE(PandocHtmlFromJson(json, error), expected);
  // S is the bare start and H is the one the call leaves behind.
  QTRY_COMPARE(runs(), QByteArray("RRHHHRSH"));

  // PreparePandocHtml (the user selected something) starts one that loads highlighting first, once.
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), folder_.filePath(QStringLiteral("././pandoc-html-logged"))));
  PreparePandocHtml();
  PreparePandocHtml();
  // Two calls, but only one H is added.
  QTRY_COMPARE(runs(), QByteArray("RRHHHRSHH"));
  QCOMPARE(PandocHtmlFromJson(json, error), expected);
  QTRY_COMPARE(runs(), QByteArray("RRHHHRSHHH"));

  // Another Pandoc in the settings: the one started for the wrapper is not used.
  const QString other = folder_.filePath(QStringLiteral("pandoc-other"));
  // A fake Pandoc that discards its input and prints fixed HTML. The exact output below proves
  // that the call ran this fake and not the writer still started for the wrapper.
  QVERIFY(WriteFile(other, "#!/bin/sh\ncat > /dev/null\necho '<p>other</p>'\n"));
  QVERIFY(QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), other));
  QCOMPARE(PandocHtmlFromJson(json, error), QByteArray("<p>other</p>\n"));

  // A Pandoc whose started writer fails: the run of its own decides.
  const QString failing = folder_.filePath(QStringLiteral("pandoc-no-filters"));
  // Exits with 83 whenever it is given a Lua filter, so every started writer fails, while plain
  // runs go through to the real Pandoc.
  QVERIFY(WriteFile(failing, "#!/bin/sh\ncase \"$*\" in *--lua-filter=*) exit 83;; esac\nexec '" + pandoc + "' \"$@\"\n"));
  QVERIFY(QFile::setPermissions(failing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), failing));
  StartPandocHtml();
  QCOMPARE(PandocHtmlFromJson(json, error), expected);
  error.clear();
  // Text that is not JSON gives an empty result and the adapter's message, as with PandocFromJson.
  QCOMPARE(PandocHtmlFromJson("{\"blocks\":", error), QByteArray());
  QVERIFY2(error.contains("not valid JSON"), error.constData());
}

void TestPandoc::oddFileNames_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("relative");
  QTest::newRow("blanks") << QStringLiteral("with some blanks.html") << false;
  QTest::newRow("double quote") << QStringLiteral("say \"hello\".html") << false;
  // These relative names begin with a dash. The row "--output=x.html" would write x.html if it
  // were read as an option, which the last check in oddFileNames rules out.
  QTest::newRow("leading dash, relative") << QStringLiteral("-leading.html") << true;
  QTest::newRow("looks like an option, relative") << QStringLiteral("--output=x.html") << true;
  QTest::newRow("non-ASCII") << QStringLiteral("caf\u00e9 \u4e2d.html") << false;
}

void TestPandoc::oddFileNames() {
  QFETCH(QString, name);
  QFETCH(bool, relative);
  const QString previous = QDir::currentPath();
  // Relative rows resolve against folder_. The previous folder is put back at 346, before the
  // first QVERIFY can end the test early.
  QVERIFY(QDir::setCurrent(folder_.path()));
  const QString input = relative ? name : folder_.filePath(name);
  // Relative outputs get the prefix "out" with no blank, so "-leading.html" becomes
  // "out-leading.html". Absolute outputs get "out " with a blank.
  const QString output = relative ? QStringLiteral("out") + name : folder_.filePath(QStringLiteral("out ") + name);
  QVERIFY(WriteFile(input, "<p>hello <u>there</u></p>"));

  QByteArray json;
  const bool read = PandocFileToJson(input, QStringLiteral("html"), json);
  QString message;
  const bool exported =
      RunPandocExport(output, QStringLiteral("html5"), kHelloJson, QString(), folder_.path(), message);
  const QByteArray written = ReadFile(output);
  QDir::setCurrent(previous);

  QVERIFY2(read, json.constData());
  QVERIFY2(IsLegacyJson(json), json.constData());
  QVERIFY(json.contains("\"underline\""));
  QVERIFY2(exported, qPrintable(message));
  QVERIFY2(written.contains("<p>hello <u>world</u></p>"), written.constData());
  QCOMPARE(QDir(folder_.path()).entryList({QStringLiteral("x.html")}, QDir::Files), QStringList());
}

void TestPandoc::wordDocumentRoundTrip() {
  // A name with a blank. The binary .docx is written from the sample tree and then read back, and
  // both words must come through.
  const QString docx = folder_.filePath(QStringLiteral("word document.docx"));
  QString message;
  QVERIFY2(RunPandocExport(docx, QStringLiteral("docx"), kHelloJson, QString(), folder_.path(), message),
           qPrintable(message));
  QByteArray json;
  QVERIFY2(PandocFileToJson(docx, QStringLiteral("docx"), json), json.constData());
  QVERIFY2(IsLegacyJson(json), json.constData());
  QVERIFY(json.contains("\"hello\""));
  QVERIFY(json.contains("\"world\""));
}

void TestPandoc::exportArguments_data() {
  QTest::addColumn<QString>("writer");
  QTest::addColumn<QString>("templatePath");
  QTest::addColumn<QString>("citations");
  QTest::addColumn<QString>("arguments");  // after the common part, joined by "|"

  const QString tpl = QStringLiteral("/t/tmpl file");
  // Each expected list runs: writer, --reference-links, output, citation flag, then flags for the
  // writer, with the template always last.
  QTest::newRow("html5") << "html5" << QString() << "citeproc" << "--to=html5|--reference-links|--output=/o/out x|--citeproc";
  // latex is written as latex-smart, and the setting natbib gives --natbib.
  QTest::newRow("latex is latex-smart, natbib")
      << "latex" << tpl << "natbib" << "--to=latex-smart|--reference-links|--output=/o/out x|--natbib|--template=/t/tmpl file";
  // The setting is compared case by case, so "Natbib" falls back to --citeproc.
  QTest::newRow("Natbib with a capital uses citeproc")
      << "latex" << QString() << "Natbib" << "--to=latex-smart|--reference-links|--output=/o/out x|--citeproc";
  // Empty citation text also gives --citeproc, and epub adds --toc even without a template.
  QTest::newRow("epub gets a table of contents, no template")
      << "epub" << QString() << "" << "--to=epub|--reference-links|--output=/o/out x|--citeproc|--toc";
  QTest::newRow("epub with a template") << "epub" << tpl << "citeproc"
                                        << "--to=epub|--reference-links|--output=/o/out x|--citeproc|--toc|--template=/t/tmpl file";
  // For docx the template goes in as --reference-doc instead of --template.
  QTest::newRow("docx template is a reference document")
      << "docx" << tpl << "citeproc" << "--to=docx|--reference-links|--output=/o/out x|--citeproc|--reference-doc=/t/tmpl file";
  QTest::newRow("slides always get a slide level")
      << "revealjs" << QString() << "citeproc" << "--to=revealjs|--reference-links|--output=/o/out x|--citeproc|--slide-level=2";
  QTest::newRow("rtf") << "rtf" << tpl << "citeproc" << "--to=rtf|--reference-links|--output=/o/out x|--citeproc|--template=/t/tmpl file";
}

void TestPandoc::exportArguments() {
  QFETCH(QString, writer);
  QFETCH(QString, templatePath);
  QFETCH(QString, citations);
  QFETCH(QString, arguments);
  // The three options that come before every writer's own arguments.
  const QStringList expected = QStringList{QStringLiteral("--standalone"), QStringLiteral("--mathjax"),
                                           QStringLiteral("--from=json")} +
                               arguments.split(QLatin1Char('|'));
  // The output path with a blank stays one element, because arguments are a list and not a command
  // line.
  QCOMPARE(PandocExportArguments(writer, templatePath, QStringLiteral("/o/out x"), citations), expected);
}

void TestPandoc::exportUsesTemplateCitationsAndWorkingFolder() {
  // A bibliography named relative to the working folder, a citation, and a template of our own.
  QTemporaryDir work;
  // The bibliography lies in work, not in folder_, and the metadata names it relatively, so Knuth
  // is only found if the export runs in work.path().
  QVERIFY(WriteFile(work.filePath(QStringLiteral("refs.bib")),
                    "@book{knuth, author = {Donald Knuth}, title = {The Art}, year = {1968}}\n"));
  const QString templatePath = folder_.filePath(QStringLiteral("my template.html5"));
  QVERIFY(WriteFile(templatePath, "<main>$body$</main>\n"));
  // Two citations: knuth is in refs.bib and nobody is not, which makes citeproc warn.
  const QByteArray json =
      "{\"pandoc-api-version\":[1,17,3],\"meta\":{\"bibliography\":{\"t\":\"MetaString\",\"c\":\"refs.bib\"}},"
      "\"blocks\":[{\"t\":\"Para\",\"c\":[{\"t\":\"Cite\",\"c\":[[{\"citationId\":\"knuth\",\"citationPrefix\":[],"
      "\"citationSuffix\":[],\"citationMode\":{\"t\":\"AuthorInText\"}}],[{\"t\":\"Str\",\"c\":\"@knuth\"}]]},"
      "{\"t\":\"Space\"},{\"t\":\"Cite\",\"c\":[[{\"citationId\":\"nobody\",\"citationPrefix\":[],\"citationSuffix\":[],"
      "\"citationMode\":{\"t\":\"NormalCitation\"}}],[{\"t\":\"Str\",\"c\":\"@nobody\"}]]}]}]}";
  const QString output = folder_.filePath(QStringLiteral("cited.html"));

  QString message;
  QVERIFY2(RunPandocExport(output, QStringLiteral("html5"), json, templatePath, work.path(), message),
           qPrintable(message));
  const QByteArray html = ReadFile(output);
  // Output that begins with <main> shows that the template was used.
  QVERIFY2(html.startsWith("<main>"), html.constData());
  QVERIFY2(html.contains("Knuth"), html.constData());
  QVERIFY(!html.contains("WARNING"));
  QVERIFY2(message.contains(QStringLiteral("nobody")), qPrintable(message));  // the warning, kept apart

  // With natbib the citation stays a LaTeX command.
  QVERIFY(Settings::WriteString(QStringLiteral("CitationsFormat"), QStringLiteral("natbib")));
  const QString tex = folder_.filePath(QStringLiteral("cited.tex"));
  QVERIFY2(RunPandocExport(tex, QStringLiteral("latex"), json, QString(), work.path(), message), qPrintable(message));
  // An AuthorInText citation with natbib is expected to be written as \citet.
  QVERIFY2(ReadFile(tex).contains("\\citet{knuth}"), ReadFile(tex).constData());
}

void TestPandoc::roundTripEqualsPandocsOwn_data() {
  QTest::addColumn<QString>("reader");
  QTest::addColumn<QByteArray>("source");

  // Column alignments and one empty cell.
  QTest::newRow("pipe table") << "markdown-smart"
                              << QByteArray("| a | b | c |\n|:--|--:|:-:|\n| 1 | 2 | 3 |\n| 4 | | 6 |\n\nText.\n");
  QTest::newRow("grid table") << "markdown-smart"
                              << QByteArray("+-------+--------+\n| Head  | Other  |\n+=======+========+\n| one   | - item |\n"
                                            "| two   | - more |\n+-------+--------+\n| *x*   | y      |\n+-------+--------+\n");
  QTest::newRow("headerless simple table with caption")
      << "markdown-smart" << QByteArray("-------  ------\n  left   right\n-------  ------\n\nTable: The caption\n");
  // Spanned cells, a caption with markup and a foot. The JSON leg must still give the same
  // Markdown as Pandoc alone.
  QTest::newRow("HTML table with spans")
      << "html"
      << QByteArray("<table><caption>Cap <b>bold</b></caption><thead><tr><th colspan=2>H</th><th>I</th></tr></thead>"
                    "<tr><td colspan=2>A</td><td rowspan=2>B</td></tr><tr><td>c</td><td>d</td></tr>"
                    "<tr><td rowspan=3>x</td><td>y</td></tr><tr><td>z</td><td>w</td></tr>"
                    "<tfoot><tr><td>f1</td><td>f2</td></tr></tfoot></table>");
  QTest::newRow("HTML underline") << "html" << QByteArray("<p>Some <u>underlined <em>text</em></u> here.</p>");
  QTest::newRow("Markdown of many kinds")
      << "markdown-smart"
      << QByteArray("---\ntitle: T \xF0\x9F\x98\x80\nauthor: [A, B]\n---\n\n# Head {#id}\n\nText *em* **st** ~~del~~ "
                    "[link](http://x.y \"t\") ![img](a.png) `c` $x$ [@k, p. 2]^[Note with [u]{.underline}.] \"q\"\n\n"
                    "1. one\n2. two\n    - nested\n\nTerm\n:   Def\n\n> quote\n\n    code\n\n<div>raw</div>\n\n---\n");
}

void TestPandoc::roundTripEqualsPandocsOwn() {
  QFETCH(QString, reader);
  QFETCH(QByteArray, source);
  // Pandoc alone goes from the reader straight to Markdown, while the program goes through 1.17
  // JSON; both results must match byte for byte.
  const QByteArray own = RunOwnPandoc(
      {QStringLiteral("--from=") + reader, QStringLiteral("--to=markdown"), QStringLiteral("--reference-links")}, source);
  QVERIFY2(!own.startsWith("failed: "), own.constData());

  QByteArray json, error;
  QVERIFY2(PandocToJson(source, reader, json), json.constData());
  QVERIFY2(IsLegacyJson(json), json.constData());
  // Constructors that only exist in 1.22, Underline and ColWidth, must not leak into the 1.17
  // JSON.
  QVERIFY(!json.contains("\"Underline\""));
  QVERIFY(!json.contains("ColWidth"));
  const QByteArray markdown = PandocFromJson(json, QStringLiteral("markdown"), error);
  QVERIFY2(!markdown.isEmpty(), error.constData());
  QCOMPARE(markdown, own);
  // An HTML underline must reach Markdown as a span with the class underline.
  if (source.contains("<u>"))
    QVERIFY2(markdown.contains("]{.underline}"), markdown.constData());
}

int main(int argc, char* argv[]) {
  // Lives until main returns, so the settings folder stays in place for every test.
  QTemporaryDir config;
  if (!config.isValid())
    qFatal("no temporary folder for the settings");
  // Canonical, so the prefix check below still matches if the temporary path goes through a
  // symbolic link.
  const QString folder = QDir(config.path()).canonicalPath();
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
  // Asks QSettings where the user-scope file would lie, and stops the run unless that place is
  // inside the temporary folder.
  const QString settingsFile =
      QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvel"), QStringLiteral("Orvel")).fileName();
  if (!settingsFile.startsWith(folder + QLatin1Char('/')))
    qFatal("the settings file would not lie in the temporary folder: %s", qPrintable(settingsFile));

  // Created only after the environment has been set.
  QCoreApplication app(argc, argv);
  TestPandoc test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_pandoc.moc"
