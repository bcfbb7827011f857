// Documents make the whole trip the program makes with them: Pandoc reads Markdown or HTML, the JSON
// adapter brings the tree to the scripts' API, PandocToEditor builds the editor document, and the
// Markdown writer saves it. Saving what was opened from a saved file must give the same bytes again.
#include <QJsonDocument>
#include <QtTest>

#include "app/Files.h"
#include "convert/Pandoc.h"
#include "convert/Scripts.h"
#include "convert/WriterOptions.h"

namespace {

struct OptionSet {
  const char* name;
  WriterOptions options;
};

// The default options of a save, then each flag flipped alone, then all flipped.
const OptionSet kOptionSets[] = {
    {"defaults", {true, false, false, true, false, false}},
    {"unwrapped", {false, false, false, true, false, false}},
    {"atx", {true, true, false, true, false, false}},
    {"reference links", {true, false, true, true, false, false}},
    {"grid tables", {true, false, false, false, false, false}},
    {"backticks", {true, false, false, true, true, false}},
    {"single dollar", {true, false, false, true, false, true}},
    {"all flipped", {false, true, true, false, true, true}},
};

QString FixturePath(const QString& name) { return QStringLiteral(ORVEL_TEST_FIXTURES "/") + name; }

QString ReaderFor(const QString& path) {
  return path.endsWith(QLatin1String(".html")) ? QStringLiteral("html") : QStringLiteral("markdown-smart");
}

// What opening does: Pandoc to JSON (API 1.17), then PandocToEditor.
QByteArray Open(const QByteArray& text, const QString& reader) {
  QByteArray json;
  if (!PandocToJson(text, reader, json)) {
    qWarning("pandoc failed: %s", json.constData());
    return {};
  }
  QByteArray error;
  QByteArray editor = ConvertPandocToEditor(json, &error);
  if (editor.isEmpty()) qWarning("PandocToEditor failed: %s", error.constData());
  return editor;
}

QByteArray Save(const QByteArray& editorJson, const WriterOptions& o) {
  QByteArray error;
  QByteArray markdown = WriteMarkdown(editorJson, o, &error);
  if (markdown.isEmpty()) qWarning("EditorToMarkdown failed: %s", error.constData());
  return markdown;
}

const char* const kSources[] = {"pandoc/constructs.md", "pandoc/tables.md", "pandoc/tables.html",
                                "pandoc/unicode.md", "markdown/escaping.md"};

}  // namespace

class TestRoundTrip : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    if (!IsPandocVersionSupported()) QSKIP("no supported pandoc on this machine");
  }

  void savedMarkdownIsAFixedPoint_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("options");
    for (const char* source : kSources) {
      for (int i = 0; i < int(std::size(kOptionSets)); ++i) {
        QTest::addRow("%s, %s", source, kOptionSets[i].name) << QString::fromUtf8(source) << i;
      }
    }
  }

  void savedMarkdownIsAFixedPoint() {
    QFETCH(QString, source);
    QFETCH(int, options);
    const WriterOptions& o = kOptionSets[options].options;
    const QString path = FixturePath(source);
    const QByteArray md1 = Save(Open(ReadFileText(path), ReaderFor(path)), o);
    QVERIFY(!md1.isEmpty());
    const QByteArray md2 = Save(Open(md1, QStringLiteral("markdown-smart")), o);
    QCOMPARE(md2, md1);
  }

  // The editor documents read through the real adapter are the reviewed golden files.
  void openedDocumentsMatchTheirGoldenFiles_data() {
    QTest::addColumn<QString>("source");
    for (const char* source : kSources) {
      if (QFile::exists(FixturePath(QString::fromUtf8(source) + QStringLiteral(".editor.json"))))
        QTest::newRow(source) << QString::fromUtf8(source);
    }
  }

  void openedDocumentsMatchTheirGoldenFiles() {
    QFETCH(QString, source);
    const QString path = FixturePath(source);
    const QJsonDocument golden = QJsonDocument::fromJson(ReadFileText(path + QStringLiteral(".editor.json")));
    QVERIFY(golden.isArray());
    QCOMPARE(QJsonDocument::fromJson(Open(ReadFileText(path), ReaderFor(path))), golden);
  }
};

QTEST_GUILESS_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
