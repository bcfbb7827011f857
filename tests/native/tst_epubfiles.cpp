// The files an EPUB takes in because the document's front matter names them (cover image, style
// sheets): exported through the real pandoc, the book's entries read back, the files left out named.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <zlib.h>

#include "ExportTestSupport.h"
#include "convert/EpubFiles.h"
#include "convert/Export.h"
#include "convert/Pandoc.h"

using namespace ExportTest;

namespace {

// Every entry of a ZIP archive unpacked (stored or deflated), one after the other; empty when an entry
// cannot be read.
QByteArray ZipContents(const QByteArray& zip) {
  const QStringList names = ZipEntryNames(zip);
  if (names.isEmpty())
    return {};
  const auto* bytes = reinterpret_cast<const uchar*>(zip.constData());
  qsizetype at = qFromLittleEndian<quint32>(bytes + zip.lastIndexOf(QByteArrayLiteral("PK\x05\x06")) + 16);
  QByteArray all;
  for (qsizetype i = 0; i < names.size(); ++i) {
    const quint16 method = qFromLittleEndian<quint16>(bytes + at + 10);
    const quint32 packed = qFromLittleEndian<quint32>(bytes + at + 20);
    const quint32 size = qFromLittleEndian<quint32>(bytes + at + 24);
    const quint32 local = qFromLittleEndian<quint32>(bytes + at + 42);
    at += 46 + qFromLittleEndian<quint16>(bytes + at + 28) + qFromLittleEndian<quint16>(bytes + at + 30) +
          qFromLittleEndian<quint16>(bytes + at + 32);
    const qsizetype data = local + 30 + qFromLittleEndian<quint16>(bytes + local + 26) +
                           qFromLittleEndian<quint16>(bytes + local + 28);
    if (data + packed > zip.size())
      return {};
    if (method == 0) {
      all += zip.mid(data, packed);
      continue;
    }
    QByteArray entry(qsizetype(size), Qt::Uninitialized);
    z_stream stream{};
    if (method != 8 || inflateInit2(&stream, -MAX_WBITS) != Z_OK)
      return {};
    stream.next_in = const_cast<Bytef*>(bytes + data);
    stream.avail_in = packed;
    stream.next_out = reinterpret_cast<Bytef*>(entry.data());
    stream.avail_out = size;
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (result != Z_STREAM_END || stream.total_out != size)
      return {};
    all += entry;
  }
  return all;
}

// A secret of a size no file of the book has by chance.
const QByteArray kSecret = "TOP-SECRET-LINE of a file that must not leave this machine.\n";
// A style sheet that is text in an encoding other than UTF-8.
const QByteArray kLatin1Style = "/* \xA9 Caf\xE9 */\nbody { margin: 0 1em; }\n";

}  // namespace

class TestEpubFiles : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanup();
  void frontMatterFiles_data();
  void frontMatterFiles();
  void pathsArePassedAsChecked();
  void documentsWithoutSuchFieldsPassUnchanged();

private:
  QTemporaryDir m_root{QString::fromLocal8Bit(qgetenv("ORVEL_TEST_ROOT")) + QStringLiteral("/epub-XXXXXX")};
  QString m_work;
  quint32 m_pictureSize = 0;
  quint32 m_styleSize = 0;
};

void TestEpubFiles::initTestCase() {
  QVERIFY(m_root.isValid());
  m_work = m_root.filePath(QStringLiteral("work"));
  QVERIFY(QDir().mkpath(m_work));
  QVERIFY(CopyFixture(m_work));
  m_pictureSize = quint32(ReadAll(m_work + QStringLiteral("/picture.png")).size());
  const QByteArray style = "body { color: #123456; }\n";
  m_styleSize = quint32(style.size());
  QVERIFY(WriteAll(m_work + QStringLiteral("/style.css"), style));
  QVERIFY(WriteAll(m_work + QStringLiteral("/secret.txt"), kSecret));
  QVERIFY(WriteAll(m_work + QStringLiteral("/notes.png"), kSecret));
  QVERIFY(WriteAll(m_work + QStringLiteral("/font.ttf"), QByteArray("\x00\x01\x00\x00", 4) + kSecret.mid(4)));
  QVERIFY(QDir().mkpath(m_work + QStringLiteral("/folder.css")));
  QVERIFY(WriteAll(m_work + QStringLiteral("/binary.css"), QByteArray("body{}\n\0", 8) + kSecret));
  QVERIFY(WriteAll(m_work + QStringLiteral("/latin1.css"), kLatin1Style));
  // Links: to the private file under a style sheet's and an image's name, and through a second link;
  // to the style sheet, under a style sheet's name and under another.
  QVERIFY(QFile::link(m_work + QStringLiteral("/secret.txt"), m_work + QStringLiteral("/linked.css")));
  QVERIFY(QFile::link(m_work + QStringLiteral("/secret.txt"), m_work + QStringLiteral("/linked.png")));
  QVERIFY(QFile::link(QStringLiteral("linked.css"), m_work + QStringLiteral("/chained.css")));
  QVERIFY(QFile::link(QStringLiteral("style.css"), m_work + QStringLiteral("/shared.css")));
  QVERIFY(QFile::link(m_work + QStringLiteral("/style.css"), m_work + QStringLiteral("/sheet-link")));
}

void TestEpubFiles::cleanup() {
  QCOMPARE(TempEntries(), QStringList());
}

void TestEpubFiles::frontMatterFiles_data() {
  QTest::addColumn<QString>("frontMatter");  // "@" stands for the working folder
  QTest::addColumn<bool>("exported");        // false: Pandoc reports the path and the export fails
  QTest::addColumn<QStringList>("leftOut");
  QTest::addColumn<QList<quint32>>("covers");  // sizes of the book's media entries
  QTest::addColumn<QList<quint32>>("styles");  // sizes of its style sheets; empty: Pandoc's default one
  using L = QList<quint32>;
  QTest::newRow("cover: an image") << "cover-image: picture.png" << true << QStringList{} << L{0} << L{};
  QTest::newRow("cover: a text file, absolute")
      << "cover-image: @/secret.txt" << true << QStringList{"@/secret.txt"} << L{} << L{};
  QTest::newRow("cover: text named .png") << "cover-image: notes.png" << true << QStringList{"notes.png"} << L{} << L{};
  QTest::newRow("cover: formatted text naming text")
      << "cover-image: '*notes*.png'" << true << QStringList{"notes.png"} << L{} << L{};
  QTest::newRow("cover: a device") << "cover-image: /dev/zero" << true << QStringList{"/dev/zero"} << L{} << L{};
  QTest::newRow("cover: missing file") << "cover-image: missing.png" << false << QStringList{} << L{} << L{};
  QTest::newRow("cover: web address")
      << "cover-image: https://example.org/cover.png" << false << QStringList{} << L{} << L{};
  QTest::newRow("css: a style sheet") << "css: style.css" << true << QStringList{} << L{} << L{1};
  QTest::newRow("css: a text file") << "css: secret.txt" << true << QStringList{"secret.txt"} << L{} << L{};
  QTest::newRow("css: a folder named .css") << "css: folder.css" << true << QStringList{"folder.css"} << L{} << L{};
  QTest::newRow("css: a list, one of them fit")
      << "css: [secret.txt, style.css, '@/secret.txt']" << true << QStringList{"secret.txt", "@/secret.txt"} << L{}
      << L{1};
  // A style sheet is judged by the file a path leads to, not by the name of a link on the way.
  QTest::newRow("css: a link named .css to a private file")
      << "css: linked.css" << true << QStringList{"linked.css"} << L{} << L{};
  QTest::newRow("css: a link to that link, in a list")
      << "css: [style.css, '@/chained.css']" << true << QStringList{"@/chained.css"} << L{} << L{1};
  QTest::newRow("css: a link named .css to a style sheet") << "css: shared.css" << true << QStringList{} << L{} << L{1};
  QTest::newRow("css: a link without .css to a style sheet")
      << "css: sheet-link" << true << QStringList{} << L{} << L{1};
  QTest::newRow("css: binary named .css") << "css: binary.css" << true << QStringList{"binary.css"} << L{} << L{};
  QTest::newRow("css: a style sheet in Latin-1") << "css: latin1.css" << true << QStringList{} << L{} << L{2};
  QTest::newRow("cover: a link named .png to a text file")
      << "cover-image: linked.png" << true << QStringList{"linked.png"} << L{} << L{};
  QTest::newRow("css: web address") << "css: https://example.org/book.css" << false << QStringList{} << L{} << L{};
  QTest::newRow("stylesheet: a text file") << "stylesheet: secret.txt" << true << QStringList{"secret.txt"} << L{} << L{};
  QTest::newRow("stylesheet: a style sheet") << "stylesheet: style.css" << true << QStringList{} << L{} << L{1};
  QTest::newRow("cover and css: the same file, named once")
      << "cover-image: /etc/passwd\ncss: /etc/passwd" << true << QStringList{"/etc/passwd"} << L{} << L{};
  // Pandoc takes the book's fonts from its command line only: a font named here goes nowhere.
  QTest::newRow("font") << "epub-embed-font: font.ttf" << true << QStringList{} << L{} << L{};
}

// A size of 0 in `covers` stands for the picture's, 1 in `styles` for style.css's, 2 for latin1.css's.
void TestEpubFiles::frontMatterFiles() {
  QFETCH(QString, frontMatter);
  QFETCH(bool, exported);
  QFETCH(QStringList, leftOut);
  QFETCH(QList<quint32>, covers);
  QFETCH(QList<quint32>, styles);
  frontMatter.replace(QLatin1Char('@'), m_work);
  leftOut.replaceInStrings(QStringLiteral("@"), m_work);
  for (quint32& size : covers)
    size = size == 0 ? m_pictureSize : size;
  for (quint32& size : styles)
    size = size == 1 ? m_styleSize : size == 2 ? quint32(kLatin1Style.size()) : size;

  QByteArray json;
  QVERIFY(PandocToJson(QStringLiteral("---\ntitle: Book\n%1\n---\nText.\n").arg(frontMatter).toUtf8(),
                       QStringLiteral("markdown-smart"), json));
  const QString output = m_work + QStringLiteral("/book.epub");
  QFile::remove(output);
  QString error;
  QStringList named;
  QCOMPARE(ExportDocument(output, ExportKind::Epub, json, m_work, QStringLiteral("Default"), error, &named), exported);
  QCOMPARE(named, leftOut);
  if (!exported) {
    // Pandoc names the path it could not read.
    QVERIFY2(error.contains(frontMatter.section(QLatin1Char(' '), 1)), qPrintable(error));
    return;
  }
  const QByteArray book = ReadAll(output);
  QVERIFY(!ZipEntryNames(book).isEmpty());
  const QList<quint32> all = ZipEntrySizes(book, QString());
  QVERIFY2(!all.contains(quint32(kSecret.size())), "a secret went into the book");
  const QByteArray contents = ZipContents(book);
  QVERIFY(contents.contains("Text."));
  QVERIFY2(!contents.contains(kSecret.left(16)), "a secret went into the book");
  QCOMPARE(ZipEntrySizes(book, QStringLiteral("media/")), covers);
  const QList<quint32> sheets = ZipEntrySizes(book, QStringLiteral("styles/"));
  if (styles.isEmpty()) {
    QCOMPARE(sheets.size(), 1);  // Pandoc's own
    QVERIFY(sheets.first() != m_styleSize);
  } else {
    QCOMPARE(sheets, styles);
  }
}

void TestEpubFiles::pathsArePassedAsChecked() {
  // Formatted text reaches Pandoc as the plain path that was checked, lists as lists of plain paths.
  QByteArray json;
  QVERIFY(PandocToJson("---\ncover-image: '*picture*.png'\ncss: [style.css]\nstylesheet: secret.txt\n---\nText.\n",
                       QStringLiteral("markdown-smart"), json));
  QStringList leftOut;
  const QByteArray checked = LeaveOutUnfitEpubFiles(json, m_work, leftOut);
  QCOMPARE(leftOut, QStringList{QStringLiteral("secret.txt")});
  QVERIFY2(checked.contains(R"("cover-image":{"c":"picture.png","t":"MetaString"})"), checked.constData());
  QVERIFY2(checked.contains(R"("css":{"c":[{"c":"style.css","t":"MetaString"}],"t":"MetaList"})"), checked.constData());
  QVERIFY(!checked.contains("stylesheet"));
  // The document's text is as it was.
  QCOMPARE(QJsonDocument::fromJson(checked).object().value(QLatin1String("blocks")),
           QJsonDocument::fromJson(json).object().value(QLatin1String("blocks")));
  // Text that is no JSON gives an empty document.
  QCOMPARE(LeaveOutUnfitEpubFiles("{\"meta\":{\"css\":", m_work, leftOut), QByteArray("[]"));
}

void TestEpubFiles::documentsWithoutSuchFieldsPassUnchanged() {
  const QByteArray json = FixtureJson();
  QVERIFY(!json.isEmpty());
  QStringList leftOut;
  QCOMPARE(LeaveOutUnfitEpubFiles(json, m_work, leftOut), json);
  QCOMPARE(leftOut, QStringList{});
  // Other kinds only refer to these fields by name: nothing is left out of an HTML page.
  QByteArray linked;
  QVERIFY(PandocToJson("---\ncss: secret.txt\n---\nText.\n", QStringLiteral("markdown-smart"), linked));
  QString error;
  const QString page = m_work + QStringLiteral("/page.html");
  QVERIFY2(ExportDocument(page, ExportKind::HtmlPage, linked, m_work, QStringLiteral("Default"), error, &leftOut),
           qPrintable(error));
  QCOMPARE(leftOut, QStringList{});
  QVERIFY(!ReadAll(page).contains("TOP-SECRET"));
}

ORVEL_EXPORT_TEST_MAIN(QCoreApplication, TestEpubFiles)

#include "tst_epubfiles.moc"
