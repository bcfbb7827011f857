// The export engine without typesetting: the template lists and their lookup order, what template
// reaches Pandoc, every kind but PDF exported through the real pandoc from the rich fixture, and the
// XeLaTeX runner driven by stand-in xelatex and bibtex programs (passes, arguments, PATH, BIBINPUTS,
// failure messages), and the images that DOCX, EPUB and RTF embed. After every test the private
// temporary folder must be empty again.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <QUrl>
#include <QtTest>
#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "ExportTestSupport.h"
#include "app/Files.h"
#include "app/Process.h"
#include "app/Settings.h"
#include "convert/Export.h"
#include "convert/ExportMetadata.h"
#include "convert/ImageContent.h"
#include "convert/Pandoc.h"
#include "convert/WebFiles.h"
#include "convert/XeLaTeX.h"

using namespace ExportTest;

namespace {

// Writes `files` ("name" or "name=content") into `folder`, which is emptied first.
void FillFolder(const QString& folder, const QStringList& files) {
  QDir(folder).removeRecursively();
  QVERIFY(QDir().mkpath(folder));
  for (const QString& entry : files) {
    const qsizetype equals = entry.indexOf(QLatin1Char('='));
    QFile file(folder + QLatin1Char('/') + (equals < 0 ? entry : entry.left(equals)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(equals < 0 ? QByteArray("x") : entry.mid(equals + 1).toUtf8());
  }
}




// The words (Str) of a Pandoc JSON value, and the addresses of its images, in document order.
void CollectWordsAndImages(const QJsonValue& value, QStringList& words, QStringList& addresses) {
  if (value.isArray()) {
    for (const QJsonValue& item : value.toArray())
      CollectWordsAndImages(item, words, addresses);
    return;
  }
  if (!value.isObject())
    return;
  const QJsonObject object = value.toObject();
  const QString type = object.value(QLatin1String("t")).toString();
  if (type == QLatin1String("Str"))
    words << object.value(QLatin1String("c")).toString();
  else if (type == QLatin1String("Image"))
    addresses << object.value(QLatin1String("c")).toArray().at(2).toArray().at(0).toString();
  CollectWordsAndImages(object.value(QLatin1String("c")), words, addresses);
}

// Answers one request with a PNG that goes on for `length` bytes, announced in its header when
// `announce`, else ended only by closing the connection; on a thread of its own, as fast as the
// connection takes the bytes, as a server elsewhere would. Counts the bytes handed to the connection,
// which the client has taken or its connection holds.
class StreamingImageServer {
public:
  StreamingImageServer(qint64 length, bool announce) {
    std::promise<quint16> port;
    std::future<quint16> listening = port.get_future();
    m_thread = std::thread([this, length, announce, &port] {
      QTcpServer server;
      server.listen(QHostAddress::LocalHost);
      port.set_value(server.serverPort());
      if (server.waitForNewConnection(60000))
        Serve(server.nextPendingConnection(), length, announce);
      m_closed = true;
    });
    m_port = listening.get();
  }
  ~StreamingImageServer() { m_thread.join(); }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/endless.png").arg(m_port); }
  qint64 Written() const { return m_written; }
  bool Closed() const { return m_closed; }

private:
  void Serve(QTcpSocket* socket, qint64 length, bool announce) {
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n";
    if (announce)
      head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    socket->write(head + "\r\n");
    QByteArray chunk(64 * 1024, '\x5A');
    chunk.replace(0, 8, "\x89PNG\r\n\x1A\n");
    qint64 queued = 0;
    while (queued < length && socket->state() == QAbstractSocket::ConnectedState) {
      const qint64 size = qMin<qint64>(chunk.size(), length - queued);
      socket->write(chunk.constData(), size);
      queued += size;
      chunk.fill('\x5A');
      while (socket->bytesToWrite() > 256 * 1024 && socket->waitForBytesWritten(60000)) {
      }
      m_written = queued - socket->bytesToWrite();
      if (socket->bytesToWrite() > 256 * 1024)
        break;  // the connection failed, or the client stopped taking bytes
    }
    delete socket;
  }

  std::thread m_thread;
  quint16 m_port = 0;
  std::atomic<qint64> m_written{0};
  std::atomic<bool> m_closed{false};
};

// A PNG of `width` by `height` pixels of one colour.
QByteArray PngOf(int width, int height, Qt::GlobalColor color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The addresses that the "src" attributes of `xhtml`, an entry at `entry` of a book, name, resolved
// against it as a path within the package (a web address stays what it is).
QStringList ImageSources(const QByteArray& xhtml, const QString& entry) {
  static const QRegularExpression source(QStringLiteral("\\ssrc=\"([^\"]*)\""));
  QStringList sources;
  for (auto match = source.globalMatch(QString::fromUtf8(xhtml)); match.hasNext();) {
    const QUrl url(match.next().captured(1));
    sources << (url.scheme().isEmpty() ? QUrl(entry).resolved(url).path() : url.toString());
  }
  return sources;
}

}  // namespace

class TestExport : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();

  void exportMetadata_data();
  void exportMetadata();

  void listTemplates_data();
  void listTemplates();
  void executableFolderAfterUserFolder();
  void loadTemplateText_data();
  void loadTemplateText();
  void unreadableTemplateFailsTheExport();

  void templateReachesPandoc_data();
  void templateReachesPandoc();
  void failingPandocReportsItsMessage();
  void exportOverAnEarlierFile_data();
  void exportOverAnEarlierFile();
  void exportEachKind_data();
  void exportEachKind();
  void imageContent_data();
  void imageContent();
  void onlyImageFilesAreEmbedded_data();
  void onlyImageFilesAreEmbedded();
  void imageAddressesThatNameNoLocalFilePass();
  void pdfTakesOnlyImagesXeLaTeXCanInclude();
  void fetchingIsBoundedAndCancellable();
  void embeddedExportsLeaveOutWhatTheyCannotHold_data();
  void embeddedExportsLeaveOutWhatTheyCannotHold();
  void damagedImagesAreLeftOutBeforeXeLaTeX();
  void fetchStopsAtItsLimitAsTheBytesArrive_data();
  void fetchStopsAtItsLimitAsTheBytesArrive();
  void fetchesShareATotalLimit();

  void findXeLaTeXFolder_data();
  void findXeLaTeXFolder();
  void xelatexProbe();
  void xelatexPasses_data();
  void xelatexPasses();
  void xelatexLogVerdicts_data();
  void xelatexLogVerdicts();
  void cancelledTypesettingKeepsTheDestination();
  void pdfDestinationThatCannotBeWritten();

private:
  QString NewFolder();
  // Installs stand-in programs "xelatex" and "bibtex" in a folder with a blank in its name and points
  // XelatexPath at a file of that folder; returns the folder.
  QString InstallFakeTeX();
  QStringList CapturedRuns() const;

  QTemporaryDir m_root{QString::fromLocal8Bit(qgetenv("ORVEL_TEST_ROOT")) + QStringLiteral("/export-XXXXXX")};
  QString m_work;     // working folder holding a copy of the fixture
  QString m_capture;  // where stand-in programs record what they were given
  QByteArray m_json;
  int m_folders = 0;
};

QString TestExport::NewFolder() {
  const QString folder = m_root.path() + QStringLiteral("/f%1").arg(++m_folders);
  QDir().mkpath(folder);
  return folder;
}

void TestExport::initTestCase() {
  QVERIFY(m_root.isValid());
  m_work = NewFolder();
  QVERIFY(CopyFixture(m_work));
  m_json = FixtureJson();
  QVERIFY(!m_json.isEmpty());
  m_capture = NewFolder();
  qputenv("ORVEL_CAPTURE", QFile::encodeName(m_capture));
}

void TestExport::init() {
  FillFolder(UserTemplateFolder(), {});
  Settings::WriteString(QStringLiteral("PandocPath"), QString());
  Settings::WriteString(QStringLiteral("XelatexPath"), QString());
  Settings::WriteString(QStringLiteral("CitationsFormat"), QStringLiteral("citeproc"));
  QDir(m_capture).removeRecursively();
  QDir().mkpath(m_capture);
}

void TestExport::cleanup() {
  QCOMPARE(TempEntries(), QStringList());
}

// --- Templates ---

void TestExport::listTemplates_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QStringList>("userFiles");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("xelatex: code-unit order, Default left out, default kept")
      << int(ExportKind::Pdf)
      << QStringList{"default.xelatex", "Zed.xelatex", "a.xelatex", "Default.xelatex", "notes.html5"}
      << QStringList{"Table of Contents", "Zed", "a", "default"};
  QTest::newRow("LaTeX lists the same as PDF")
      << int(ExportKind::Latex) << QStringList{"Zed.xelatex"} << QStringList{"Table of Contents", "Zed"};
  QTest::newRow("a user Bootstrap is listed once")
      << int(ExportKind::HtmlPage) << QStringList{"Bootstrap.html5", "Wide.html5"} << QStringList{"Bootstrap", "Wide"};
  QTest::newRow("slides: only the user's")
      << int(ExportKind::HtmlSlides) << QStringList{"Default.slides", "Talk.slides"} << QStringList{"Talk"};
  QTest::newRow("slides: none") << int(ExportKind::HtmlSlides) << QStringList{} << QStringList{};
  QTest::newRow("extension in another case, bare extension")
      << int(ExportKind::Pdf) << QStringList{"Loud.XELATEX", ".xelatex", "x.xelatex.bak"}
      << QStringList{"Table of Contents"};
  QTest::newRow("reference documents") << int(ExportKind::Docx) << QStringList{"Letter.docx", "Default.docx"}
                                       << QStringList{"Letter"};
  QTest::newRow("no kind lists nothing") << int(ExportKind::None) << QStringList{"Zed.xelatex"} << QStringList{};
}

void TestExport::listTemplates() {
  QFETCH(int, kind);
  QFETCH(QStringList, userFiles);
  QFETCH(QStringList, expected);
  FillFolder(UserTemplateFolder(), userFiles);
  QDir().mkpath(UserTemplateFolder() + QStringLiteral("/Folder.xelatex"));  // a folder is no template
  QStringList names{QStringLiteral("kept")};
  ListTemplates(ExportKind(kind), names);
  QCOMPARE(names, QStringList{QStringLiteral("kept")} + expected);
}

void TestExport::executableFolderAfterUserFolder() {
  // A slides template beside the test executable (no other test of this build lists slides).
  const QString beside = GetModuleFolder() + QStringLiteral("/Beside Export Test.slides");
  const QString shared = GetModuleFolder() + QStringLiteral("/Shared Export Test.slides");
  QVERIFY(WriteAll(beside, "beside"));
  QVERIFY(WriteAll(shared, "executable's"));
  FillFolder(UserTemplateFolder(), {QStringLiteral("Shared Export Test.slides=user's")});
  QStringList names;
  ListTemplates(ExportKind::HtmlSlides, names);
  const QByteArray fromBeside = LoadTemplateText(QStringLiteral("Beside Export Test.slides"));
  const QByteArray fromShared = LoadTemplateText(QStringLiteral("Shared Export Test.slides"));
  QFile::remove(beside);
  QFile::remove(shared);
  QCOMPARE(names, (QStringList{QStringLiteral("Beside Export Test"), QStringLiteral("Shared Export Test")}));
  QCOMPARE(fromBeside, QByteArray("beside"));
  QCOMPARE(fromShared, QByteArray("user's"));
}

void TestExport::loadTemplateText_data() {
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<QStringList>("userFiles");
  QTest::addColumn<QByteArray>("expected");  // "resource:<id>" for a built-in template
  QTest::newRow("built-in page") << "Default.html5" << QStringList{} << QByteArray("resource:210");
  QTest::newRow("built-in LaTeX") << "Default.xelatex" << QStringList{} << QByteArray("resource:211");
  QTest::newRow("built-in Bootstrap") << "Bootstrap.html5" << QStringList{} << QByteArray("resource:212");
  QTest::newRow("built-in contents") << "Table of Contents.xelatex" << QStringList{} << QByteArray("resource:213");
  QTest::newRow("built-in slides") << "Default.slides" << QStringList{} << QByteArray("resource:226");
  QTest::newRow("built-in names are exact") << "default.html5" << QStringList{} << QByteArray();
  QTest::newRow("no default reference document") << "Default.docx" << QStringList{} << QByteArray();
  QTest::newRow("user file replaces built-in")
      << "Default.html5" << QStringList{"Default.html5=<p>$body$</p>"} << QByteArray("<p>$body$</p>");
  QTest::newRow("user file of its own") << "Mine.rtf" << QStringList{"Mine.rtf={\\rtf1 $body$}"}
                                        << QByteArray("{\\rtf1 $body$}");
  QTest::newRow("a path is no name") << "../templates/Mine.rtf" << QStringList{"Mine.rtf=x"} << QByteArray();
  QTest::newRow("an absolute path is no name") << "/etc/hostname" << QStringList{} << QByteArray();
  QTest::newRow("dot dot") << ".." << QStringList{} << QByteArray();
}

void TestExport::loadTemplateText() {
  QFETCH(QString, fileName);
  QFETCH(QStringList, userFiles);
  QFETCH(QByteArray, expected);
  FillFolder(UserTemplateFolder(), userFiles);
  const QByteArray text = LoadTemplateText(fileName);
  if (expected.startsWith("resource:")) {
    const QByteArray resource = LoadHtmlResource(expected.mid(9).toInt());
    QVERIFY(!resource.isEmpty());
    QCOMPARE(text, resource);
  } else {
    QCOMPARE(text, expected);
  }
}

void TestExport::unreadableTemplateFailsTheExport() {
  // /proc/self/mem is a regular file that no read at its start succeeds on, even for root.
  QDir().mkpath(UserTemplateFolder());
  QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), UserTemplateFolder() + QStringLiteral("/Default.html5")));
  QVERIFY_THROWS_EXCEPTION(std::system_error, LoadTemplateText(QStringLiteral("Default.html5")));
  const QString output = m_work + QStringLiteral("/unreadable.html");
  QString error;
  QVERIFY(!ExportDocument(output, ExportKind::HtmlPage, m_json, m_work, QStringLiteral("Default"), error));
  QVERIFY2(error.startsWith(QStringLiteral("The template \u2018Default.html5\u2019 could not be used:")),
           qPrintable(error));
  QVERIFY(!QFile::exists(output));
}

// --- Pandoc ---

void TestExport::templateReachesPandoc_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("templateName");
  QTest::addColumn<QStringList>("userFiles");
  QTest::addColumn<QString>("option");       // "--template", "--reference-doc", or "" for none
  QTest::addColumn<QByteArray>("expected");  // the template's bytes, "resource:<id>" for a built-in one
  QTest::newRow("page: built-in") << int(ExportKind::HtmlPage) << "Default" << QStringList{} << "--template"
                                  << QByteArray("resource:210");
  QTest::newRow("page: user Default replaces it")
      << int(ExportKind::HtmlPage) << "Default" << QStringList{"Default.html5=<b>$body$</b>"} << "--template"
      << QByteArray("<b>$body$</b>");
  QTest::newRow("page: Bootstrap") << int(ExportKind::HtmlPage) << "Bootstrap" << QStringList{} << "--template"
                                   << QByteArray("resource:212");
  QTest::newRow("slides: built-in") << int(ExportKind::HtmlSlides) << "Default" << QStringList{} << "--template"
                                    << QByteArray("resource:226");
  QTest::newRow("LaTeX: contents") << int(ExportKind::Latex) << "Table of Contents" << QStringList{} << "--template"
                                   << QByteArray("resource:213");
  QTest::newRow("LaTeX: user's") << int(ExportKind::Latex) << "Zed" << QStringList{"Zed.xelatex=\\zed $body$"}
                                 << "--template" << QByteArray("\\zed $body$");
  QTest::newRow("DOCX: Pandoc's own") << int(ExportKind::Docx) << "Default" << QStringList{} << "" << QByteArray();
  QTest::newRow("RTF: Pandoc's own") << int(ExportKind::Rtf) << "Default" << QStringList{} << "" << QByteArray();
  QTest::newRow("EPUB: Pandoc's own") << int(ExportKind::Epub) << "Default" << QStringList{} << "" << QByteArray();
}

void TestExport::templateReachesPandoc() {
  QFETCH(int, kind);
  QFETCH(QString, templateName);
  QFETCH(QStringList, userFiles);
  QFETCH(QString, option);
  QFETCH(QByteArray, expected);
  FillFolder(UserTemplateFolder(), userFiles);
  if (expected.startsWith("resource:"))
    expected = LoadHtmlResource(expected.mid(9).toInt());

  // A stand-in pandoc that keeps its arguments and a copy of the template it was given, and writes its
  // output.
  const QString pandoc = NewFolder() + QStringLiteral("/pandoc");
  QVERIFY(
      WriteScript(pandoc,
                  "cat > /dev/null\n"
                  ": > \"$ORVEL_CAPTURE/args\"\n"
                  "for a in \"$@\"; do\n"
                  "  printf '%s\\n' \"$a\" >> \"$ORVEL_CAPTURE/args\"\n"
                  "  case \"$a\" in --template=*|--reference-doc=*) cp \"${a#*=}\" \"$ORVEL_CAPTURE/template\";; esac\n"
                  "  case \"$a\" in --output=*) printf 'written by pandoc' > \"${a#--output=}\";; esac\n"
                  "done\n"));
  Settings::WriteString(QStringLiteral("PandocPath"), pandoc);

  const QString output = m_work + QStringLiteral("/out") + GetTemplateExtension(ExportKind(kind));
  QString error;
  QVERIFY2(ExportDocument(output, ExportKind(kind), m_json, m_work, templateName, error), qPrintable(error));
  const QStringList arguments =
      QString::fromUtf8(ReadAll(m_capture + QStringLiteral("/args"))).split(QLatin1Char('\n'));
  QVERIFY(arguments.contains(QStringLiteral("--to=") + (ExportKind(kind) == ExportKind::Latex
                                                            ? QStringLiteral("latex-smart")
                                                            : GetExportWriter(ExportKind(kind)))));
  // Pandoc writes into the export's temporary folder; what it wrote then replaces the destination.
  const QStringList outputs = arguments.filter(QRegularExpression(QStringLiteral("^--output=")));
  QCOMPARE(outputs.size(), 1);
  QVERIFY2(QRegularExpression(QStringLiteral("^--output=") + QRegularExpression::escape(QDir::tempPath()) +
                              QStringLiteral("/TEX-[^/]+/output") +
                              QRegularExpression::escape(QString::fromLatin1(FindExportKind(ExportKind(kind))->outputExtension)) +
                              QLatin1Char('$'))
               .match(outputs.first())
               .hasMatch(),
           qPrintable(outputs.first()));
  QCOMPARE(ReadAll(output), QByteArray("written by pandoc"));
  QStringList templateOptions;
  for (const QString& argument : arguments) {
    if (argument.startsWith(QLatin1String("--template=")) || argument.startsWith(QLatin1String("--reference-doc=")))
      templateOptions << argument.section(QLatin1Char('='), 0, 0);
  }
  if (option.isEmpty()) {
    QCOMPARE(templateOptions, QStringList());
    QVERIFY(!QFile::exists(m_capture + QStringLiteral("/template")));
  } else {
    QCOMPARE(templateOptions, QStringList{option});
    QCOMPARE(ReadAll(m_capture + QStringLiteral("/template")), expected);
  }
}

void TestExport::failingPandocReportsItsMessage() {
  const QString pandoc = NewFolder() + QStringLiteral("/pandoc");
  QVERIFY(WriteScript(pandoc, "cat > /dev/null\necho 'pandoc: Could not find the bibliography' >&2\nexit 83\n"));
  Settings::WriteString(QStringLiteral("PandocPath"), pandoc);
  const QString output = m_work + QStringLiteral("/kept.html");
  QVERIFY(WriteAll(output, "earlier export"));
  for (ExportKind kind : {ExportKind::HtmlPage, ExportKind::Pdf}) {
    QString error;
    QVERIFY(!ExportDocument(output, kind, m_json, m_work, QStringLiteral("Default"), error));
    QCOMPARE(error, QStringLiteral("pandoc: Could not find the bibliography\n"));
    QCOMPARE(ReadAll(output), QByteArray("earlier export"));
  }

  // A template that is not listed never reaches Pandoc: names are names, not paths.
  for (const QString& name : {QStringLiteral("Missing"), QStringLiteral("../templates/Default"),
                              QStringLiteral("Default.html5"), QStringLiteral("/etc/hostname")}) {
    QString error;
    QVERIFY(!ExportDocument(output, ExportKind::HtmlPage, m_json, m_work, name, error));
    QCOMPARE(error, QStringLiteral("The template \u2018%1\u2019 is not available.").arg(name));
  }
  QString error;
  QVERIFY(!ExportDocument(output, ExportKind::None, m_json, m_work, QStringLiteral("Default"), error));
  QVERIFY(!error.isEmpty());
  QCOMPARE(ReadAll(output), QByteArray("earlier export"));
}

// A stand-in Pandoc writes part of its output and leaves a file in its temporary folder; then it fails,
// hangs with a child of its own until the export is cancelled, or finishes the file. Only a finished
// file replaces the earlier one (which keeps its permissions); otherwise the earlier file stays byte
// for byte, nothing is left beside it, and the stand-in's temporary files go with the export's folder.
void TestExport::exportOverAnEarlierFile_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("ending");  // "fail", "hang" (cancelled), "finish"
  QTest::newRow("DOCX, Pandoc fails") << int(ExportKind::Docx) << "fail";
  QTest::newRow("DOCX, cancelled") << int(ExportKind::Docx) << "hang";
  QTest::newRow("HTML page, Pandoc fails") << int(ExportKind::HtmlPage) << "fail";
  QTest::newRow("EPUB, cancelled") << int(ExportKind::Epub) << "hang";
  QTest::newRow("LaTeX, cancelled") << int(ExportKind::Latex) << "hang";
  QTest::newRow("RTF, finished") << int(ExportKind::Rtf) << "finish";
  QTest::newRow("slides, finished") << int(ExportKind::HtmlSlides) << "finish";
}

void TestExport::exportOverAnEarlierFile() {
  QFETCH(int, kind);
  QFETCH(QString, ending);
  const QString pandoc = NewFolder() + QStringLiteral("/pandoc");
  QVERIFY(WriteScript(pandoc,
                      "cat > /dev/null\n"
                      "for a in \"$@\"; do case $a in --output=*) out=${a#--output=};; esac; done\n"
                      "printf 'PK\\003\\004 a partial' > \"$out\"\n"
                      "[ -n \"$TMPDIR\" ] && mkdir \"$TMPDIR/pandoc-scratch.$$\" && : > \"$TMPDIR/pandoc-scratch.$$/part\"\n"
                      "case $(cat \"$ORVEL_CAPTURE/ending\") in\n"
                      "fail) echo 'pandoc: resource exhausted (No space left on device)' >&2; exit 1;;\n"
                      "hang) sleep 1234.9 & : > \"$ORVEL_CAPTURE/hanging\"; wait;;\n"
                      "finish) printf 'the complete file\\n' > \"$out\";;\n"
                      "esac\n"));
  Settings::WriteString(QStringLiteral("PandocPath"), pandoc);
  QVERIFY(WriteAll(m_capture + QStringLiteral("/ending"), ending.toUtf8()));

  const QString folder = NewFolder();
  const QString output = folder + QStringLiteral("/out") +
                         QString::fromLatin1(FindExportKind(ExportKind(kind))->outputExtension);
  const QByteArray earlier = QByteArrayLiteral("PK\x03\x04 the user's earlier export, complete");
  QVERIFY(WriteAll(output, earlier));
  const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther;
  QVERIFY(QFile::setPermissions(output, permissions));
  const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

  CancelFlag cancel;
  QString error;
  bool ok = true;
  std::thread worker([&] {
    CancelScope scope(cancel);
    ok = ExportDocument(output, ExportKind(kind), m_json, m_work, QStringLiteral("Default"), error);
  });
  const auto joinWorker = qScopeGuard([&] {
    cancel.Cancel();
    if (worker.joinable())
      worker.join();
  });
  if (ending == QLatin1String("hang")) {
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_capture + QStringLiteral("/hanging")), 20000);
    cancel.Cancel();
  }
  worker.join();

  QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
  const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
  QCOMPARE(QFile::permissions(output) & ~userBits, permissions);
  if (ending == QLatin1String("finish")) {
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(ReadAll(output), QByteArray("the complete file\n"));
    return;
  }
  QVERIFY(!ok);
  QCOMPARE(ReadAll(output), earlier);
  if (ending == QLatin1String("fail")) {
    QCOMPARE(error, QStringLiteral("pandoc: resource exhausted (No space left on device)\n"));
  } else {
    QCOMPARE(error, QStringLiteral("The program was cancelled."));
    // The stand-in's own child ended with it.
    const auto sleeping = [] {
      QProcess pgrep;
      pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), QStringLiteral("^sleep 1234.9$")});
      pgrep.waitForFinished();
      return pgrep.readAllStandardOutput();
    };
    QTRY_COMPARE_WITH_TIMEOUT(sleeping(), QByteArray(), 20000);
  }
}

void TestExport::exportEachKind_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("templateName");
  QTest::addColumn<QStringList>("present");
  QTest::addColumn<QStringList>("absent");
  const QString table = QStringLiteral("Northpier");
  const QString citation = QStringLiteral("Marlow 2019");
  QTest::newRow("LaTeX Default") << int(ExportKind::Latex) << "Default"
                                 << QStringList{"\\maketitle",
                                                "\\author{Ada Quill \\and Ben Marlow}",
                                                "Plain body text",
                                                table,
                                                "\\begin{CSLReferences}",
                                                citation,
                                                "\\catcode`✓=\\active"}
                                 << QStringList{"\\tableofcontents"};
  QTest::newRow("LaTeX Table of Contents")
      << int(ExportKind::Latex) << "Table of Contents"
      << QStringList{"\\tableofcontents", "\\catcode`⌘=\\active", "\\catcode`⌥=\\active", table}
      << QStringList{"\\maketitle", "\\author{"};
  QTest::newRow("HTML Page Default") << int(ExportKind::HtmlPage) << "Default"
                                     << QStringList{"<title>Field Notes on Export</title>",
                                                    "<h1 class=\"title\">Field Notes on Export</h1>",
                                                    "<h2 class=\"author\">Ada Quill, Ben Marlow</h2>",
                                                    "/ajax/libs/mathjax/2.7.0/MathJax.js?config=TeX-AMS-MML_HTMLorMML",
                                                    table,
                                                    citation,
                                                    "✓"}
                                     << QStringList{"container"};
  QTest::newRow("HTML Page Bootstrap") << int(ExportKind::HtmlPage) << "Bootstrap"
                                       << QStringList{"<div class=\"container\">",
                                                      "css/bootstrap.min.css",
                                                      "html5shiv.min.js",
                                                      "<title>Field Notes on Export</title>",
                                                      "IE=edge,chrome=1",
                                                      table}
                                       << QStringList{"<h1 class=\"title\">", "class=\"author\""};
  QTest::newRow("HTML Presentation")
      << int(ExportKind::HtmlSlides) << "Default"
      << QStringList{"<div class=\"reveal\">", "<div class=\"slides\">", "<section", "Reveal.initialize",
                     "transition: 'linear'",   "id=\"theme\"",           table}
      << QStringList{};
  QTest::newRow("Rich Text") << int(ExportKind::Rtf) << "Default" << QStringList{"{\\rtf1", table, citation}
                             << QStringList{};
  QTest::newRow("Word") << int(ExportKind::Docx) << "Default" << QStringList{} << QStringList{};
  QTest::newRow("EPUB") << int(ExportKind::Epub) << "Default" << QStringList{} << QStringList{};
}

void TestExport::exportEachKind() {
  QFETCH(int, kind);
  QFETCH(QString, templateName);
  QFETCH(QStringList, present);
  QFETCH(QStringList, absent);
  const QString output = m_work + QStringLiteral("/each") + QString::number(kind) + QLatin1Char('-') +
                         QString(templateName).remove(QLatin1Char(' '));
  QString error;
  QVERIFY2(ExportDocument(output, ExportKind(kind), m_json, m_work, templateName, error), qPrintable(error));
  const QByteArray bytes = ReadAll(output);
  QVERIFY(!bytes.isEmpty());
  if (ExportKind(kind) == ExportKind::Docx) {
    const QStringList entries = ZipEntryNames(bytes);
    QVERIFY2(entries.contains(QStringLiteral("word/document.xml")), qPrintable(entries.join(',')));
    QCOMPARE(entries.filter(QStringLiteral("word/media/")).size(), 1);
  } else if (ExportKind(kind) == ExportKind::Epub) {
    const QStringList entries = ZipEntryNames(bytes);
    QVERIFY2(!entries.isEmpty() && entries.first() == QStringLiteral("mimetype"), qPrintable(entries.join(',')));
    QVERIFY(bytes.mid(30, 28) == QByteArray("mimetypeapplication/epub+zip"));
    QVERIFY(!entries.filter(QStringLiteral("nav.xhtml")).isEmpty());
  }
  const QString text = QString::fromUtf8(bytes);
  for (const QString& expected : present)
    QVERIFY2(text.contains(expected), qPrintable(expected));
  for (const QString& unexpected : absent)
    QVERIFY2(!text.contains(unexpected), qPrintable(unexpected));
}

// --- Embedded images ---

void TestExport::imageContent_data() {
  QTest::addColumn<QByteArray>("head");
  QTest::addColumn<bool>("image");
  QByteArray bmp("BM", 2);
  bmp += QByteArray(12, '\0') + QByteArray("\x28\x00\x00\x00", 4);
  QByteArray emf("\x01\x00\x00\x00", 4);
  emf += QByteArray(36, '\0') + " EMF";
  QTest::newRow("PNG") << ReadAll(m_work + QStringLiteral("/picture.png")) << true;
  QTest::newRow("JPEG") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF") << true;
  QTest::newRow("GIF") << QByteArray("GIF89a\x01\x00") << true;
  QTest::newRow("BMP") << bmp << true;
  QTest::newRow("TIFF") << QByteArray("II*\x00\x08\x00", 6) << true;
  QTest::newRow("WebP") << QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16) << true;
  QTest::newRow("EMF") << emf << true;
  QTest::newRow("WMF") << QByteArray("\xD7\xCD\xC6\x9A\x00\x00", 6) << true;
  QTest::newRow("SVG") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>") << true;
  QTest::newRow("SVG after a prolog")
      << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- drawn -->\n<!DOCTYPE svg>\n<svg>") << true;
  QTest::newRow("password file") << QByteArray("root:x:0:0:root:/root:/bin/bash\n") << false;
  QTest::newRow("text beginning with BM") << QByteArray("BMW owners' notes, spring edition\n") << false;
  QTest::newRow("HTML") << QByteArray("<!DOCTYPE html><html><body><svg></svg></body></html>") << false;
  QTest::newRow("an svg-like element") << QByteArray("<svgx>") << false;
  QTest::newRow("PNG signature cut") << QByteArray("\x89PNG") << false;
  QTest::newRow("empty") << QByteArray() << false;
}

void TestExport::imageContent() {
  QFETCH(QByteArray, head);
  QFETCH(bool, image);
  QCOMPARE(IsImageContent(head), image);
}

void TestExport::onlyImageFilesAreEmbedded_data() {
  QTest::addColumn<int>("kind");
  QTest::newRow("Word") << int(ExportKind::Docx);
  QTest::newRow("EPUB") << int(ExportKind::Epub);
  QTest::newRow("Rich Text") << int(ExportKind::Rtf);
}

// Any local file a document names as an image went into the exported file: only images by content do
// now, by absolute path as well; the others are left out (their description stays) and named.
void TestExport::onlyImageFilesAreEmbedded() {
  QFETCH(int, kind);
  const QByteArray secret = "TOP-SECRET-LINE of a file that is no image\n";
  QVERIFY(WriteAll(m_work + QStringLiteral("/secret.txt"), secret));
  QVERIFY(WriteAll(m_work + QStringLiteral("/notes.png"), secret));
  const QString secretPath = m_work + QStringLiteral("/secret.txt");
  const QString picturePath = m_work + QStringLiteral("/picture.png");
  const QString fileUrl = QUrl::fromLocalFile(secretPath).toString();
  const QByteArray markdown = QStringLiteral("![absolute text](%1) ![absolute picture](%2) ![relative picture](picture.png) "
                                             "![text named png](n%6Ftes.png) ![file url](%3) ![device](/dev/zero) "
                                             "![missing](missing.png)\n")
                                  .arg(secretPath, picturePath, fileUrl)
                                  .toUtf8();
  QByteArray json;
  QVERIFY(PandocToJson(markdown, QStringLiteral("markdown-smart"), json));
  const QString output = m_work + QStringLiteral("/embedded") + QString::number(kind);
  QString error;
  QStringList leftOut;
  QVERIFY2(ExportDocument(output, ExportKind(kind), json, m_work, QStringLiteral("Default"), error, &leftOut),
           qPrintable(error));
  QCOMPARE(leftOut, (QStringList{secretPath, QStringLiteral("n%6Ftes.png"), fileUrl, QStringLiteral("/dev/zero"),
                                  QStringLiteral("missing.png")}));

  const QByteArray bytes = ReadAll(output);
  const quint32 pictureSize = quint32(ReadAll(picturePath).size());
  if (ExportKind(kind) == ExportKind::Rtf) {
    QVERIFY(!bytes.contains(secret.left(15).toHex()));
    QVERIFY(bytes.contains(ReadAll(picturePath).mid(16, 24).toHex()));
    for (const char* description : {"absolute text", "text named png", "file url", "device"})
      QVERIFY2(bytes.contains(description), description);
    return;
  }
  const QList<quint32> media =
      ZipEntrySizes(bytes, ExportKind(kind) == ExportKind::Docx ? QStringLiteral("word/media/") : QStringLiteral("media/"));
  QVERIFY(!media.isEmpty());
  for (quint32 size : media)
    QCOMPARE(size, pictureSize);
}

void TestExport::imageAddressesThatNameNoLocalFilePass() {
  // Web and data addresses, files that do not exist and real images: the document is given unchanged.
  QByteArray json;
  QVERIFY(PandocToJson("![w](https://example.org/a.txt) ![d](data:text/plain;base64,eA==) ![m](missing.txt) "
                       "![p](picture.png) ![q](picture.png?v=2#top)\n",
                       QStringLiteral("markdown-smart"), json));
  QStringList leftOut;
  QCOMPARE(LeaveOutNonImageFiles(json, m_work, leftOut), json);
  QCOMPARE(leftOut, QStringList{});
  // Kinds that do not embed images leave every address to Pandoc.
  QVERIFY(WriteAll(m_work + QStringLiteral("/plain.txt"), "text"));
  QVERIFY(PandocToJson("![t](plain.txt)\n", QStringLiteral("markdown-smart"), json));
  QString error;
  QVERIFY2(ExportDocument(m_work + QStringLiteral("/page.html"), ExportKind::HtmlPage, json, m_work,
                          QStringLiteral("Default"), error, &leftOut),
           qPrintable(error));
  QCOMPARE(leftOut, QStringList{});
  QVERIFY(ReadAll(m_work + QStringLiteral("/page.html")).contains("src=\"plain.txt\""));
  QCOMPARE(LeaveOutNonImageFiles(json, m_work, leftOut).contains("plain.txt"), false);
  QCOMPARE(leftOut, QStringList{QStringLiteral("plain.txt")});
}

// What XeLaTeX cannot include breaks the whole PDF: a missing file, one that is no image, a web image
// that cannot be fetched, a format its driver does not read. Those are left out (their description
// stays) and named with the reason; web images are fetched into the image folder, each once.
void TestExport::pdfTakesOnlyImagesXeLaTeXCanInclude() {
  const QString site = NewFolder();
  const QByteArray png = ReadAll(m_work + QStringLiteral("/picture.png"));
  const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                       "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;", 43);
  const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"90\" height=\"20\"><text>build</text></svg>";
  QVERIFY(WriteAll(site + QStringLiteral("/badge.png"), png));
  QVERIFY(WriteAll(site + QStringLiteral("/badge.svg"), svg));
  QVERIFY(WriteAll(site + QStringLiteral("/page.html"), "<!DOCTYPE html><html><body>Sign in</body></html>"));
  QVERIFY(WriteAll(m_work + QStringLiteral("/notes.png"), "a text file named like a picture\n"));
  QVERIFY(WriteAll(m_work + QStringLiteral("/anim.gif"), gif));
  QVERIFY(WriteAll(m_work + QStringLiteral("/figure.pdf"), MinimalPdf("figure")));
  LocalHttpServer server(site);
  QVERIFY(server.Port() > 0);
  const QString refused = QStringLiteral("http://127.0.0.1:9/none.png");
  const QString data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
  const QString markdown =
      QStringLiteral("Before ![A chart](chart.png) ![Notes](notes.png) ![Anim](anim.gif) ![Kept](picture.png) "
                     "![Figure](figure.pdf) ![Badge](%1) ![Badge again](%1) ![Sign in](%2) ![Vector](%3) "
                     "![Gone](%4) ![Refused](%5) ![Inline](%6) ![Query](picture.png?v=2#top) after.\n")
          .arg(server.Url(QStringLiteral("badge.png")), server.Url(QStringLiteral("page.html")),
               server.Url(QStringLiteral("badge.svg")), server.Url(QStringLiteral("gone.png")), refused, data);
  QByteArray json;
  QVERIFY(PandocToJson(markdown.toUtf8(), QStringLiteral("markdown-smart"), json));
  const QString images = NewFolder() + QStringLiteral("/images");
  LeftOutFiles leftOut;
  const QByteArray prepared = PrepareImagesForXeLaTeX(json, m_work, images, leftOut);
  const LeftOutFiles expected{
      {QStringLiteral("chart.png"), LeftOutReason::Missing},
      {QStringLiteral("notes.png"), LeftOutReason::NotImage},
      {QStringLiteral("anim.gif"), LeftOutReason::NotTypeset},
      {server.Url(QStringLiteral("page.html")), LeftOutReason::NotImage},
      {server.Url(QStringLiteral("badge.svg")), LeftOutReason::NotTypeset},
      {server.Url(QStringLiteral("gone.png")), LeftOutReason::NotFetched},
      {refused, LeftOutReason::NotFetched},
  };
  QCOMPARE(leftOut, expected);
  // The fetched badge once, the data URL's picture once; the document names them there.
  QCOMPARE(QDir(images).entryList(QDir::Files), (QStringList{"image1.png", "image2.png"}));
  QCOMPARE(ReadAll(images + QStringLiteral("/image1.png")), png);
  QCOMPARE(ReadAll(images + QStringLiteral("/image2.png")), png);
  QStringList words;
  QStringList addresses;
  CollectWordsAndImages(QJsonDocument::fromJson(prepared).object().value(QLatin1String("blocks")), words, addresses);
  QCOMPARE(words.join(QLatin1Char(' ')), QStringLiteral("Before A chart Notes Anim Kept Figure Badge Badge again Sign in "
                                                        "Vector Gone Refused Inline Query after."));
  // A query names no file for XeLaTeX: the image names the file itself.
  QCOMPARE(addresses, (QStringList{"picture.png", "figure.pdf", images + "/image1.png", images + "/image1.png",
                                   images + "/image2.png", m_work + "/picture.png"}));
  QCOMPARE(LeftOutFilesMessage(leftOut),
           QStringLiteral("These files are not images and were left out of the export:\nnotes.png\n%1\n\n"
                          "These image files are missing and were left out of the export:\nchart.png\n\n"
                          "These web images could not be fetched and were left out of the export:\n%2\n%3\n\n"
                          "These images are of a format that XeLaTeX cannot put into a PDF (it takes PNG, JPEG, BMP "
                          "and PDF) and were left out of the export:\nanim.gif\n%4")
               .arg(server.Url(QStringLiteral("page.html")), server.Url(QStringLiteral("gone.png")), refused,
                    server.Url(QStringLiteral("badge.svg"))));

  // A document of images that all can be included stays as it was.
  QVERIFY(PandocToJson("![Kept](picture.png) ![Figure](figure.pdf)\n", QStringLiteral("markdown-smart"), json));
  leftOut.clear();
  QCOMPARE(PrepareImagesForXeLaTeX(json, m_work, images, leftOut), json);
  QCOMPARE(leftOut, LeftOutFiles{});
}

// A web server that takes the request and never answers: the fetch ends by itself after its quiet-time
// limit, and at once when the export is cancelled, which then leaves the earlier PDF as it was.
void TestExport::fetchingIsBoundedAndCancellable() {
  QTcpServer silent;
  QVERIFY(silent.listen(QHostAddress::LocalHost));
  const QString address = QStringLiteral("http://127.0.0.1:%1/badge.png").arg(silent.serverPort());
  bool cancelled = true;
  FetchLimits limits;
  limits.stallMs = 300;
  QCOMPARE(FetchWebFiles({address}, cancelled, limits), (QHash<QString, QByteArray>{}));
  QVERIFY(!cancelled);

  const QString output = m_work + QStringLiteral("/fetching.pdf");
  QVERIFY(WriteAll(output, "an earlier PDF"));
  QByteArray json;
  QVERIFY(PandocToJson(QStringLiteral("Text ![Badge](%1)\n").arg(address).toUtf8(), QStringLiteral("markdown-smart"),
                       json));
  CancelFlag cancel;
  QString error;
  bool ok = true;
  std::thread worker([&] {
    CancelScope scope(cancel);
    ok = ExportDocument(output, ExportKind::Pdf, json, m_work, QStringLiteral("Default"), error);
  });
  const bool asked = silent.waitForNewConnection(60000);
  cancel.Cancel();
  worker.join();
  QVERIFY(asked);
  QVERIFY(!ok);
  QCOMPARE(error, QString::fromLatin1(kXeLaTeXCancelledMessage));
  QCOMPARE(ReadAll(output), QByteArray("an earlier PDF"));
}

void TestExport::embeddedExportsLeaveOutWhatTheyCannotHold_data() {
  QTest::addColumn<int>("kind");
  QTest::newRow("Word") << int(ExportKind::Docx);
  QTest::newRow("EPUB") << int(ExportKind::Epub);
  QTest::newRow("Rich Text") << int(ExportKind::Rtf);
}

// A missing file and a web image that cannot be fetched went into a DOCX as their descriptions
// without a word, and into an EPUB as references to files outside the book ("../nothere.png",
// "../http://..."). Now each export leaves out what it cannot hold, says why, and embeds the rest:
// a web image is fetched (as for a PDF) and a data URL decoded.
void TestExport::embeddedExportsLeaveOutWhatTheyCannotHold() {
  QFETCH(int, kind);
  const QString site = NewFolder();
  // Three different pictures: a Word file keeps one copy of equal ones.
  const QByteArray png = ReadAll(m_work + QStringLiteral("/picture.png"));
  const QByteArray badge = PngOf(20, 10, Qt::red);
  const QByteArray inlinePng = PngOf(12, 12, Qt::blue);
  QVERIFY(WriteAll(site + QStringLiteral("/badge.png"), badge));
  QVERIFY(WriteAll(site + QStringLiteral("/page.html"), "<!DOCTYPE html><html><body>Sign in</body></html>"));
  LocalHttpServer server(site);
  QVERIFY(server.Port() > 0);
  const QString refused = QStringLiteral("http://127.0.0.1:9/none.png");
  const QString otherScheme = QStringLiteral("ftp://127.0.0.1:9/x.png");
  const QString data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(inlinePng.toBase64());
  const QString markdown = QStringLiteral("Before ![Missing picture](nothere.png) ![Refused badge](%1) ![Fetched badge](%2) "
                                          "![Sign in](%3) ![Kept picture](picture.png) ![Other scheme](%4) "
                                          "![Inline picture](%5) after.\n")
                               .arg(refused, server.Url(QStringLiteral("badge.png")),
                                    server.Url(QStringLiteral("page.html")), otherScheme, data);
  QByteArray json;
  QVERIFY(PandocToJson(markdown.toUtf8(), QStringLiteral("markdown-smart"), json));
  const QString output = m_work + QStringLiteral("/left-out") + QString::fromLatin1(FindExportKind(ExportKind(kind))->outputExtension);
  QString error;
  LeftOutFiles leftOut;
  QVERIFY2(ExportDocument(output, ExportKind(kind), json, m_work, QStringLiteral("Default"), error, leftOut),
           qPrintable(error));
  const LeftOutFiles expected{
      {QStringLiteral("nothere.png"), LeftOutReason::Missing},
      {refused, LeftOutReason::NotFetched},
      {server.Url(QStringLiteral("page.html")), LeftOutReason::NotImage},
      {otherScheme, LeftOutReason::NotFetched},
  };
  QCOMPARE(leftOut, expected);
  QCOMPARE(LeftOutFilesMessage(leftOut),
           QStringLiteral("These files are not images and were left out of the export:\n%1\n\n"
                          "These image files are missing and were left out of the export:\nnothere.png\n\n"
                          "These web images could not be fetched and were left out of the export:\n%2\n%3")
               .arg(server.Url(QStringLiteral("page.html")), refused, otherScheme));

  const QStringList descriptions{"Missing picture", "Refused badge", "Sign in", "Other scheme"};
  const QByteArray bytes = ReadAll(output);
  if (ExportKind(kind) == ExportKind::Rtf) {
    // The kept, the fetched and the inline picture, each as its PNG data.
    for (const QByteArray& picture : {png, badge, inlinePng})
      QVERIFY(bytes.contains(picture.mid(16, 24).toHex()));
    for (const QString& description : descriptions)
      QVERIFY2(bytes.contains(description.toUtf8()), qPrintable(description));
    return;
  }
  const bool word = ExportKind(kind) == ExportKind::Docx;
  QList<quint32> media = ZipEntrySizes(bytes, word ? QStringLiteral("word/media/") : QStringLiteral("EPUB/media/"));
  std::sort(media.begin(), media.end());
  QList<quint32> sizes{quint32(png.size()), quint32(badge.size()), quint32(inlinePng.size())};
  std::sort(sizes.begin(), sizes.end());
  QCOMPARE(media, sizes);
  QString text;
  QStringList sources;
  for (const QString& entry : ZipEntryNames(bytes)) {
    if (word ? entry != QLatin1String("word/document.xml") : !entry.endsWith(QLatin1String(".xhtml")))
      continue;
    const QByteArray xml = ZipEntry(output, entry);
    QVERIFY2(!xml.isEmpty(), qPrintable(entry));
    text += QString::fromUtf8(xml);
    sources += ImageSources(xml, entry);
  }
  for (const QString& description : descriptions)
    QVERIFY2(text.contains(description), qPrintable(description));
  // Every image the book shows is a file of the book.
  if (!word) {
    QCOMPARE(sources.size(), 3);
    for (const QString& source : sources)
      QVERIFY2(ZipEntryNames(bytes).contains(source), qPrintable(source));
  }
}

// A picture cut short, or noise after a PNG signature, stopped XeLaTeX and with it the whole PDF; a
// file that only begins like a PDF made XeLaTeX print its errors. Each is now decoded (a large picture
// into a small one) or opened before typesetting, and left out as unreadable when it does not read
// whole; so is a damaged web image, whose file is not kept.
void TestExport::damagedImagesAreLeftOutBeforeXeLaTeX() {
  const QString folder = NewFolder();
  const QByteArray png = ReadAll(m_work + QStringLiteral("/picture.png"));
  QImage large(2400, 1600, QImage::Format_RGB32);
  large.fill(Qt::darkCyan);
  QByteArray largePng;
  {
    QBuffer buffer(&largePng);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(large.save(&buffer, "PNG"));
  }
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(large.save(&buffer, "JPEG"));
  }
  QByteArray noise;
  for (int i = 0; i < 4096; ++i)
    noise += char((i * 7919) % 251);
  const struct {
    const char* name;
    QByteArray bytes;
    bool readable;
  } files[] = {
      {"picture.png", png, true},
      {"large.png", largePng, true},
      {"photo.jpg", jpeg, true},
      {"figure.pdf", MinimalPdf("figure"), true},
      {"cut.png", png.left(120), false},
      {"large-cut.png", largePng.left(largePng.size() * 2 / 3), false},
      {"noise.png", "\x89PNG\r\n\x1A\n" + noise, false},
      {"noise.jpg", "\xFF\xD8\xFF" + noise, false},
      {"fake.pdf", "%PDF-1.4\nThis only begins like a PDF.\n", false},
  };
  QString markdown;
  LeftOutFiles expected;
  QStringList kept;
  for (const auto& file : files) {
    QVERIFY(WriteAll(folder + QLatin1Char('/') + QLatin1String(file.name), file.bytes));
    markdown += QStringLiteral("![%1](%1) ").arg(QLatin1String(file.name));
    if (file.readable)
      kept << QLatin1String(file.name);
    else
      expected.append({QLatin1String(file.name), LeftOutReason::Unreadable});
  }
  const QString site = NewFolder();
  QVERIFY(WriteAll(site + QStringLiteral("/badge.png"), png.left(120)));
  LocalHttpServer server(site);
  QVERIFY(server.Port() > 0);
  markdown += QStringLiteral("![Damaged badge](%1)\n").arg(server.Url(QStringLiteral("badge.png")));
  expected.append({server.Url(QStringLiteral("badge.png")), LeftOutReason::Unreadable});
  QByteArray json;
  QVERIFY(PandocToJson(markdown.toUtf8(), QStringLiteral("markdown-smart"), json));
  const QString images = NewFolder() + QStringLiteral("/images");
  LeftOutFiles leftOut;
  const QByteArray prepared = PrepareImagesForXeLaTeX(json, folder, images, leftOut);
  QCOMPARE(leftOut, expected);
  QStringList words;
  QStringList addresses;
  CollectWordsAndImages(QJsonDocument::fromJson(prepared).object().value(QLatin1String("blocks")), words, addresses);
  QCOMPARE(addresses, kept);
  QCOMPARE(words.size(), int(std::size(files)) + 2);  // every description stays
  QCOMPARE(QDir(images).entryList(QDir::Files), QStringList());
  QVERIFY(LeftOutFilesMessage(leftOut).startsWith(
      QStringLiteral("These images could not be read (the files are damaged or incomplete) and were left out of the "
                     "export:\ncut.png\nlarge-cut.png\n")));
}

void TestExport::fetchStopsAtItsLimitAsTheBytesArrive_data() {
  QTest::addColumn<bool>("announce");
  QTest::newRow("size not announced") << false;
  QTest::newRow("size announced") << true;
}

// A server streaming 200 MB behind a PNG signature: the fetch took 130 MB before it ended, far past its
// limit of 64 MB, since the bytes piled up unread in the program while the limit was checked. It now
// takes the bytes as they arrive, a little at a time, and stops at the limit (at once when the size is
// announced); the rest is never sent. On top of the limit come only the bytes the connection holds on
// the way: the receiving end's buffer, which the system sizes up to its largest TCP receive buffer, the
// server's, and a piece or two.
void TestExport::fetchStopsAtItsLimitAsTheBytesArrive() {
  QFETCH(bool, announce);
  const QList<QByteArray> receiveBuffer = ReadAll(QStringLiteral("/proc/sys/net/ipv4/tcp_rmem")).simplified().split(' ');
  const qint64 onTheWay = (receiveBuffer.size() == 3 ? receiveBuffer[2].toLongLong() : 6 * 1024 * 1024) + 1024 * 1024;
  FetchLimits limits;
  limits.maxBytes = qint64(4) * 1024 * 1024;
  StreamingImageServer server(qint64(200) * 1024 * 1024, announce);
  bool cancelled = true;
  QCOMPARE(FetchWebFiles({server.Url()}, cancelled, limits), (QHash<QString, QByteArray>{}));
  QVERIFY(!cancelled);
  QTRY_VERIFY(server.Closed());
  QVERIFY2(server.Written() < (announce ? onTheWay : limits.maxBytes + onTheWay),
           qPrintable(QString::number(server.Written())));
}

// Fetches that run at once share one limit of bytes: three files of 1 MB with room for two and a half
// give two, each whole; with room for all three, all three.
void TestExport::fetchesShareATotalLimit() {
  const QString site = NewFolder();
  QStringList addresses;
  QByteArray body(1024 * 1024, '\x33');
  body.replace(0, 8, "\x89PNG\r\n\x1A\n");
  LocalHttpServer server(site);
  QVERIFY(server.Port() > 0);
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    QVERIFY(WriteAll(site + QLatin1Char('/') + QLatin1String(name), body));
    addresses << server.Url(QLatin1String(name));
  }
  FetchLimits limits;
  limits.maxBytes = qint64(2) * 1024 * 1024;
  limits.maxTotalBytes = qint64(5) * 512 * 1024;
  bool cancelled = true;
  QHash<QString, QByteArray> fetched = FetchWebFiles(addresses, cancelled, limits);
  QVERIFY(!cancelled);
  QCOMPARE(fetched.size(), 2);
  for (const QByteArray& bytes : fetched)
    QCOMPARE(bytes, body);
  limits.maxTotalBytes = qint64(3) * 1024 * 1024;
  fetched = FetchWebFiles(addresses, cancelled, limits);
  QCOMPARE(fetched.size(), 3);
}

// --- XeLaTeX ---

void TestExport::findXeLaTeXFolder_data() {
  QTest::addColumn<QString>("setting");
  QTest::addColumn<QString>("folder");
  QTest::newRow("empty: PATH") << ""
                               << "";
  QTest::newRow("a file's folder, whatever its name") << "/opt/tex live/bin/my-xelatex"
                                                      << "/opt/tex live/bin/";
  QTest::newRow("a bare name: PATH") << "xelatex"
                                     << "";
  QTest::newRow("in the root") << "/xelatex"
                               << "/";
}

void TestExport::findXeLaTeXFolder() {
  QFETCH(QString, setting);
  QFETCH(QString, folder);
  Settings::WriteString(QStringLiteral("XelatexPath"), setting);
  QCOMPARE(FindXeLaTeXFolder(), folder);
}

QString TestExport::InstallFakeTeX() {
  const QString folder = NewFolder() + QStringLiteral("/tex bin");
  QDir().mkpath(folder);
  WriteScript(
      folder + QStringLiteral("/xelatex"),
      "if [ \"$1\" = -version ]; then echo 'XeTeX 3.141592653-2.6-0.999994 (TeX Live 2022/Debian)'; exit 0; fi\n"
      "printf '%s\\n' \"$PATH\" > \"$ORVEL_CAPTURE/path\"\n"
      "echo \"xelatex $*|$PWD\" >> \"$ORVEL_CAPTURE/runs\"\n"
      "prev=; out=; for a in \"$@\"; do [ \"$prev\" = -output-directory ] && out=$a; prev=$a; src=$a; done\n"
      // A log of the fixtures with the PDF and the exit code the test chose.
      "if grep -q LOGFIXTURE \"$src\"; then cp \"$ORVEL_CAPTURE/fixture.log\" \"$out/x.log\"; "
      "if [ -f \"$ORVEL_CAPTURE/fixture.pdf\" ]; then cp \"$ORVEL_CAPTURE/fixture.pdf\" \"$out/x.pdf\"; fi; "
      "exit $(cat \"$ORVEL_CAPTURE/fixture.exit\"); fi\n"
      // A stop after a page was shipped out: the PDF is whole, and ends there.
      "if grep -q HALFPDF \"$src\"; then cp \"$ORVEL_CAPTURE/half.pdf\" \"$out/x.pdf\"; "
      "printf 'l.40 \\\\input{missing}\\n! Emergency stop.\\n' > \"$out/x.log\"; exit 1; fi\n"
      "if grep -q FATALLOG \"$src\"; then echo '%PDF-half' > \"$out/x.pdf\"; "
      "printf '!  ==> Fatal error occurred, no output PDF file produced!\\n' > \"$out/x.log\"; exit 0; fi\n"
      "if grep -q EXITONE \"$src\"; then echo '%PDF-half' > \"$out/x.pdf\"; : > \"$out/x.log\"; exit 1; fi\n"
      "if grep -q LATEFAIL \"$src\" && [ \"$(grep -c xelatex \"$ORVEL_CAPTURE/runs\")\" -ge 2 ]; then "
      "cp \"$ORVEL_CAPTURE/late.pdf\" \"$out/x.pdf\"; printf '! Fake late error.\\n' > \"$out/x.log\"; exit 1; fi\n"
      "if grep -q HANG \"$src\"; then : > \"$ORVEL_CAPTURE/hanging\"; exec sleep 1234.7; fi\n"
      "if grep -q NOPDF \"$src\"; then printf '! Fake error in the source.\\nl.3 NOPDF\\n! Emergency stop.\\n' > "
      "\"$out/x.log\"; exit 1; fi\n"
      "cp \"$ORVEL_CAPTURE/pass$(grep -c xelatex \"$ORVEL_CAPTURE/runs\").pdf\" \"$out/x.pdf\"\n"
      "if grep -q 'bibliography' \"$src\"; then printf '%s\\n' '\\bibdata{refs}' > \"$out/x.aux\"; fi\n");
  // Whole PDFs for the passes to leave, each of its own.
  for (const char* name : {"pass1", "pass2", "pass3", "half", "late"})
    WriteAll(m_capture + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".pdf"), MinimalPdf(name));
  WriteScript(folder + QStringLiteral("/bibtex"), "echo \"bibtex $*|$PWD|$BIBINPUTS\" >> \"$ORVEL_CAPTURE/runs\"\n");
  Settings::WriteString(QStringLiteral("XelatexPath"), folder + QStringLiteral("/any-name"));
  return folder;
}

QStringList TestExport::CapturedRuns() const {
  QString runs = QString::fromUtf8(ReadAll(m_capture + QStringLiteral("/runs")));
  runs.replace(QRegularExpression(QRegularExpression::escape(QDir::tempPath()) + QStringLiteral("/TEX-\\w+")),
               QStringLiteral("<tmp>"));
  runs.replace(m_work, QStringLiteral("<work>"));
  return runs.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestExport::xelatexProbe() {
  QVERIFY(IsXeLaTeXAvailable());  // the installed TeX Live, through PATH
  const QString folder = InstallFakeTeX();
  QVERIFY(IsXeLaTeXAvailable());
  WriteScript(folder + QStringLiteral("/xelatex"), "echo 'pdfTeX 3.14'\n");
  QVERIFY(!IsXeLaTeXAvailable());
  QFile::remove(folder + QStringLiteral("/xelatex"));
  QVERIFY(!IsXeLaTeXAvailable());

  // Without a program the export names the failure and why.
  QString error;
  QVERIFY(!ExportPdfViaXeLaTeX("\\relax", m_work + QStringLiteral("/none.pdf"), m_work, error));
  QVERIFY2(error.startsWith(QStringLiteral("Export to PDF via XeLaTeX failed.\n\n")) && error.contains(folder),
           qPrintable(error));
  QVERIFY(!QFile::exists(m_work + QStringLiteral("/none.pdf")));
}

void TestExport::xelatexPasses_data() {
  QTest::addColumn<QByteArray>("source");
  QTest::addColumn<QStringList>("runs");
  QTest::addColumn<QByteArray>("pdf");  // the title of the PDF kept; empty: the export fails and the old file stays
  QTest::addColumn<QString>("failure");  // the error of a failing export, the warning of one that succeeds
  const QString pass = QStringLiteral(
      "xelatex -interaction nonstopmode -no-shell-escape -no-mktex=tfm -output-directory <tmp> <tmp>/x.tex|<work>");
  const QString failed = QStringLiteral("Export to PDF via XeLaTeX failed.\n\n");
  QTest::newRow("plain: two passes") << QByteArray("\\documentclass{article}") << QStringList{pass, pass}
                                     << QByteArray("pass2") << QString();
  QTest::newRow("contents: three passes") << QByteArray("\\tableofcontents") << QStringList{pass, pass, pass}
                                          << QByteArray("pass3") << QString();
  QTest::newRow("natbib: bibtex, then two passes")
      << QByteArray("\\bibliography{refs}") << QStringList{pass, QStringLiteral("bibtex x|<tmp>|<work>:"), pass, pass}
      << QByteArray("pass3") << QString();
  QTest::newRow("no PDF: one pass") << QByteArray("NOPDF") << QStringList{pass} << QByteArray()
                                    << failed + QStringLiteral("! Fake error in the source.\n! Emergency stop.");
  // A pass that stops on an error leaves a whole PDF that ends where it stopped: a failure all the same.
  QTest::newRow("whole PDF, exit 1, emergency stop: one pass")
      << QByteArray("HALFPDF") << QStringList{pass} << QByteArray() << failed + QStringLiteral("! Emergency stop.");
  QTest::newRow("PDF without its trailer, exit 0, fatal error in the log")
      << QByteArray("FATALLOG") << QStringList{pass} << QByteArray()
      << failed + QStringLiteral("!  ==> Fatal error occurred, no output PDF file produced!");
  QTest::newRow("PDF without its trailer, exit 1, no error in the log") << QByteArray("EXITONE") << QStringList{pass} << QByteArray()
                                                   << failed + QStringLiteral("XeLaTeX ended with exit code 1.");
  // An error that XeLaTeX went past, finishing the PDF: the PDF is kept, and the error is told.
  QTest::newRow("the second pass goes past an error")
      << QByteArray("LATEFAIL") << QStringList{pass, pass} << QByteArray("late")
      << QStringLiteral("XeLaTeX made the PDF, but went past these errors; the PDF may not show everything as "
                        "intended:\n! Fake late error.");
}

void TestExport::xelatexPasses() {
  QFETCH(QByteArray, source);
  QFETCH(QStringList, runs);
  QFETCH(QByteArray, pdf);
  QFETCH(QString, failure);
  const QString folder = InstallFakeTeX();
  const QString output = m_work + QStringLiteral("/passes.pdf");
  QVERIFY(WriteAll(output, "an earlier PDF"));
  QString error = QStringLiteral("unchanged");
  QString warning = QStringLiteral("unchanged");
  const bool ok = ExportPdfViaXeLaTeX(source, output, m_work, error, &warning);
  QCOMPARE(CapturedRuns(), runs);
  QVERIFY(QString::fromLocal8Bit(ReadAll(m_capture + QStringLiteral("/path")))
              .trimmed()
              .endsWith(QLatin1Char(':') + folder));
  if (pdf.isEmpty()) {
    QVERIFY(!ok);
    QCOMPARE(error, failure);
    QCOMPARE(ReadAll(output), QByteArray("an earlier PDF"));
  } else {
    QVERIFY(ok);
    QCOMPARE(error, QStringLiteral("unchanged"));
    QCOMPARE(warning, failure);
    QCOMPARE(ReadAll(output), MinimalPdf(pdf));
  }
}

// Logs of real XeLaTeX runs, each with the PDF and exit code that the run had (or not): the verdict
// rests on the PDF itself (whole: its "%%EOF" marker, and pdfinfo opens it), on the driver that writes it,
// and, for a run that did not exit 0, on the lines TeX starts when it stops; never on words of the
// document that the log quotes. A PDF that XeLaTeX finished is kept, with a warning naming the errors
// it went past (with the line that tells where) and the characters that the font lacks.
void TestExport::xelatexLogVerdicts_data() {
  QTest::addColumn<QString>("log");
  QTest::addColumn<QString>("pdf");  // "": none; "whole": a whole PDF; "no trailer": one cut before its
                                     // end; "trailer only": "%%EOF" but nothing a reader opens; else a fixture
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<bool>("exports");
  QTest::addColumn<QString>("message");  // the error, or the warning of an export that succeeds
  const QString failed = QStringLiteral("Export to PDF via XeLaTeX failed.\n\n");
  QTest::newRow("overfull line quoting \"Fatal error\" and \"! Emergency stop\"")
      << "overfull" << "whole" << 0 << true << QString();
  QTest::newRow("a code line wrapped so that a log line begins \"! Emergency stop.\"")
      << "wrapped" << "whole" << 0 << true << QString();
  QTest::newRow("\\typeout{! Emergency stop.} and a job-aborted line")
      << "typeout" << "whole" << 0 << true << QString();
  QTest::newRow("unknown command: exit 1, complete PDF")
      << "recoverable" << "whole" << 1 << true
      << QStringLiteral("XeLaTeX made the PDF, but went past these errors; the PDF may not show everything as "
                        "intended:\n! Undefined control sequence.\nl.3 A paragraph with an unknown command \\foo");
  QTest::newRow("missing characters")
      << "missing" << "whole" << 0 << true
      << QStringLiteral("The fonts have no glyphs for these characters, which are missing from the PDF:\n"
                        "\u65E5 (U+65E5), \u672C (U+672C), \u8A9E (U+8A9E), \U0001F600 (U+1F600)");
  // A missing picture: the driver fails and leaves 15 bytes ("%PDF-1.5" and a comment).
  QTest::newRow("the PDF driver failed: the 15-byte PDF it left")
      << "driver" << "driver.pdf" << 1 << false
      << failed + QStringLiteral("XeLaTeX's PDF driver (xdvipdfmx) failed, so the PDF is incomplete.\n"
                                 "! Unable to load picture or PDF file 'chart.png'.");
  QTest::newRow("the PDF driver failed, the PDF whole all the same")
      << "driver" << "whole" << 1 << false
      << failed + QStringLiteral("XeLaTeX's PDF driver (xdvipdfmx) failed, so the PDF is incomplete.\n"
                                 "! Unable to load picture or PDF file 'chart.png'.");
  QTest::newRow("a PDF without its trailer, exit 0")
      << "overfull" << "no trailer" << 0 << false << failed + QStringLiteral("XeLaTeX wrote an incomplete PDF.");
  QTest::newRow("a trailer that no reader opens, exit 0")
      << "overfull" << "trailer only" << 0 << false << failed + QStringLiteral("XeLaTeX wrote an incomplete PDF.");
  QTest::newRow("emergency stop after a page was shipped out")
      << "emergency" << "whole" << 1 << false
      << failed + QStringLiteral("! LaTeX Error: File `missing-file-xyz.tex' not found.\n! Emergency stop.");
  QTest::newRow("no legal \\end: job aborted")
      << "aborted" << "" << 1 << false << failed + QStringLiteral("! Emergency stop.\nNo pages of output.");
  QTest::newRow("TeX capacity exceeded, first page written")
      << "capacity" << "whole" << 1 << false
      << failed + QStringLiteral("! TeX capacity exceeded, sorry [input stack size=10000].");
  QTest::newRow("a complete log without its PDF") << "overfull" << "" << 0 << false
                                                   << failed + QStringLiteral("XeLaTeX wrote no PDF.");
}

void TestExport::xelatexLogVerdicts() {
  QFETCH(QString, log);
  QFETCH(QString, pdf);
  QFETCH(int, exitCode);
  QFETCH(bool, exports);
  QFETCH(QString, message);
  InstallFakeTeX();
  const QString logs = FixtureFolder() + QStringLiteral("/xelatex-logs/");
  QVERIFY(QFile::copy(logs + log + QStringLiteral(".log"), m_capture + QStringLiteral("/fixture.log")));
  const QByteArray whole = MinimalPdf("from the fixture run");
  QByteArray pdfBytes;
  if (pdf == QLatin1String("whole"))
    pdfBytes = whole;
  else if (pdf == QLatin1String("no trailer"))
    pdfBytes = whole.left(whole.lastIndexOf("%%EOF"));
  else if (pdf == QLatin1String("trailer only"))
    pdfBytes = "%PDF-1.5\n%%EOF\n";
  else if (!pdf.isEmpty())
    pdfBytes = ReadAll(logs + pdf);
  if (!pdf.isEmpty()) {
    QVERIFY(!pdfBytes.isEmpty());
    QVERIFY(WriteAll(m_capture + QStringLiteral("/fixture.pdf"), pdfBytes));
  }
  QCOMPARE(IsPdfWhole(m_capture + QStringLiteral("/fixture.pdf")), pdfBytes == whole);
  QVERIFY(WriteAll(m_capture + QStringLiteral("/fixture.exit"), QByteArray::number(exitCode)));
  const QString output = m_work + QStringLiteral("/verdict.pdf");
  QVERIFY(WriteAll(output, "an earlier PDF"));
  QString error;
  QString warning = QStringLiteral("unchanged");
  const bool ok = ExportPdfViaXeLaTeX("LOGFIXTURE", output, m_work, error, &warning);
  QCOMPARE(ok, exports);
  if (exports) {
    QCOMPARE(warning, message);
    QCOMPARE(error, QString());
    QCOMPARE(ReadAll(output), pdfBytes);
  } else {
    QCOMPARE(error, message);
    QCOMPARE(ReadAll(output), QByteArray("an earlier PDF"));
  }
}

// Cancelled while XeLaTeX runs: XeLaTeX is killed, the earlier PDF stays and no scratch folder is left.
void TestExport::cancelledTypesettingKeepsTheDestination() {
  InstallFakeTeX();
  const QString output = m_work + QStringLiteral("/cancelled.pdf");
  QVERIFY(WriteAll(output, "an earlier PDF"));
  CancelFlag cancel;
  QString error;
  bool ok = true;
  std::thread worker([&] {
    CancelScope scope(cancel);
    ok = ExportPdfViaXeLaTeX("HANG", output, m_work, error);
  });
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_capture + QStringLiteral("/hanging")), 20000);
  cancel.Cancel();
  worker.join();
  QVERIFY(!ok);
  QCOMPARE(error, QString::fromLatin1(kXeLaTeXCancelledMessage));
  QCOMPARE(ReadAll(output), QByteArray("an earlier PDF"));
  QCOMPARE(CapturedRuns().size(), 1);
  QProcess pgrep;
  pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), QStringLiteral("^sleep 1234.7$")});
  QVERIFY(pgrep.waitForFinished());
  QCOMPARE(pgrep.readAllStandardOutput(), QByteArray());
}

void TestExport::pdfDestinationThatCannotBeWritten() {
  InstallFakeTeX();
  QString error;
  QVERIFY(!ExportPdfViaXeLaTeX("\\relax", m_work + QStringLiteral("/no such folder/x.pdf"), m_work, error));
  QVERIFY2(error.contains(QStringLiteral("no such folder")), qPrintable(error));
}

// The title and language that a kind needs: added when the document lacks them, its own kept. `meta` is
// the document's metadata, `expected` the metadata exported (the same when nothing is added).
void TestExport::exportMetadata_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QByteArray>("meta");
  QTest::addColumn<QByteArray>("expected");
  const QByteArray none = "{}";
  const QByteArray titled = R"({"title":{"t":"MetaInlines","c":[{"t":"Str","c":"Own"}]}})";
  const QByteArray pageTitle = R"({"pagetitle":{"t":"MetaString","c":"name"}})";
  const QByteArray emptyTitle = R"({"title":{"t":"MetaInlines","c":[]}})";
  QTest::newRow("page without title") << int(ExportKind::HtmlPage) << "C" << none << pageTitle;
  QTest::newRow("slides without title") << int(ExportKind::HtmlSlides) << "C" << none << pageTitle;
  QTest::newRow("page with an empty title")
      << int(ExportKind::HtmlPage) << "C" << emptyTitle
      << QByteArray(R"({"pagetitle":{"t":"MetaString","c":"name"},"title":{"t":"MetaInlines","c":[]}})");
  QTest::newRow("page with title") << int(ExportKind::HtmlPage) << "C" << titled << titled;
  QTest::newRow("page with page title") << int(ExportKind::HtmlPage) << "C" << pageTitle << pageTitle;
  QTest::newRow("book under C") << int(ExportKind::Epub) << "C" << none
                                << QByteArray(R"({"lang":{"t":"MetaString","c":"en"},"title":{"t":"MetaString","c":"name"}})");
  QTest::newRow("book under German")
      << int(ExportKind::Epub) << "de_DE" << titled
      << QByteArray(R"({"lang":{"t":"MetaString","c":"de"},"title":{"t":"MetaInlines","c":[{"t":"Str","c":"Own"}]}})");
  QTest::newRow("book under Swiss German")
      << int(ExportKind::Epub) << "de_CH" << titled
      << QByteArray(R"({"lang":{"t":"MetaString","c":"de-CH"},"title":{"t":"MetaInlines","c":[{"t":"Str","c":"Own"}]}})");
  QTest::newRow("book with its language")
      << int(ExportKind::Epub) << "de_DE" << QByteArray(R"({"lang":{"t":"MetaString","c":"pt-BR"}})")
      << QByteArray(R"({"lang":{"t":"MetaString","c":"pt-BR"},"title":{"t":"MetaString","c":"name"}})");
  QTest::newRow("Word") << int(ExportKind::Docx) << "C" << none << none;
  QTest::newRow("PDF") << int(ExportKind::Pdf) << "C" << none << none;
}

void TestExport::exportMetadata() {
  QFETCH(int, kind);
  QFETCH(QString, locale);
  QFETCH(QByteArray, meta);
  QFETCH(QByteArray, expected);
  const QByteArray document = R"({"blocks":[],"meta":)" + meta + R"(,"pandoc-api-version":[1,17,5,4]})";
  const QByteArray exported = WithExportMetadata(document, ExportKind(kind), QStringLiteral("name"), QLocale(locale));
  const QJsonObject got = QJsonDocument::fromJson(exported).object().value(QStringLiteral("meta")).toObject();
  QCOMPARE(got, QJsonDocument::fromJson(expected).object());
  if (meta == expected)
    QCOMPARE(exported, document);  // nothing to add: the document as it was, byte for byte
}

ORVEL_EXPORT_TEST_MAIN(QCoreApplication, TestExport)
#include "tst_export.moc"
