// PDF export through the real pandoc and XeLaTeX of TeX Live: the rich fixture with each built-in
// LaTeX template and with natbib, read back with pdftotext; a broken template's failure message. Each
// typesetting run is slow, so every case here runs it once.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "ExportTestSupport.h"
#include "app/Settings.h"
#include "convert/Export.h"
#include "convert/Pandoc.h"
#include "convert/Scripts.h"
#include "convert/WriterOptions.h"
#include "convert/XeLaTeX.h"

using namespace ExportTest;

class TestExportPdf : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanup();
  void typesetsTheRichFixture_data();
  void typesetsTheRichFixture();
  void brokenTemplateReportsTheLogLine();
  void runStoppedMidwayIsAFailure();
  void pdfKeptDespiteErrorsItWentPast();
  void imagesXeLaTeXCannotIncludeAreLeftOut_data();
  void imagesXeLaTeXCannotIncludeAreLeftOut();
  void damagedImagesLeaveThePdfMade();
  void failedDriverKeepsTheEarlierPdf();
  void stopLinesOfTheDocumentKeepThePdf();
  void rawTeXReadsNoFileOutsideTheDocument_data();
  void rawTeXReadsNoFileOutsideTheDocument();
  void imagesOutsideTheDocumentFolderStillAppear();
  void rawTeXInTheHeaderStaysTeX();

private:
  QTemporaryDir m_work{QString::fromLocal8Bit(qgetenv("ORVEL_TEST_ROOT")) + QStringLiteral("/pdf-XXXXXX")};
  QByteArray m_json;
  QStringList m_fixtureFiles;
};

void TestExportPdf::initTestCase() {
  QVERIFY(m_work.isValid());
  QVERIFY(CopyFixture(m_work.path()));
  m_json = FixtureJson();
  QVERIFY(!m_json.isEmpty());
  QVERIFY2(IsXeLaTeXAvailable(), "xelatex (texlive-xetex) must be installed");
  m_fixtureFiles = QDir(m_work.path()).entryList(QDir::Files);
}

void TestExportPdf::cleanup() {
  QCOMPARE(TempEntries(), QStringList());
  // Nothing but the exports lands in the document's folder (no logs, no missfont.log).
  QStringList files = QDir(m_work.path()).entryList(QDir::Files);
  files.removeIf([](const QString& name) { return name.endsWith(QLatin1String(".pdf")); });
  QCOMPARE(files, m_fixtureFiles);
}

void TestExportPdf::typesetsTheRichFixture_data() {
  QTest::addColumn<QString>("templateName");
  QTest::addColumn<QString>("citations");
  QTest::addColumn<QStringList>("present");
  QTest::addColumn<QStringList>("absent");
  const QStringList body{"Plain body text about the harbour survey",
                         "Northpier",
                         "pending review by the",
                         "✓",
                         "café, naïve, Ωmega, Привет",
                         "code block line one",
                         "The footnote text lives here."};
  QTest::newRow("Default, citeproc")
      << "Default"
      << "citeproc"
      << body + QStringList{"Field Notes on Export", "Ada Quill", "Ben Marlow", "(Marlow 2019, 12)",
                            "Marlow, Ben. 2019. Tides of the Northern Harbour. Portwell: Seaside Press."}
      << QStringList{"Contents"};
  QTest::newRow("Table of Contents, citeproc")
      << "Table of Contents"
      << "citeproc"
      << body + QStringList{"Contents", "Measurements", "(Marlow 2019, 12)", "Tides of the Northern Harbour"}
      << QStringList{"Ada Quill"};
  // BibTeX fills in the citation and the list; an unresolved citation would show "?".
  QTest::newRow("Default, natbib") << "Default"
                                   << "natbib" << body + QStringList{"Marlow", "2019", "Tides of the Northern Harbour"}
                                   << QStringList{"?"};
}

void TestExportPdf::typesetsTheRichFixture() {
  QFETCH(QString, templateName);
  QFETCH(QString, citations);
  QFETCH(QStringList, present);
  QFETCH(QStringList, absent);
  Settings::WriteString(QStringLiteral("CitationsFormat"), citations);
  const QString output =
      m_work.path() + QStringLiteral("/%1-%2.pdf").arg(QString(templateName).remove(QLatin1Char(' ')), citations);
  {
    QFile earlier(output);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier export");
  }
  QString error;
  QVERIFY2(ExportDocument(output, ExportKind::Pdf, m_json, m_work.path(), templateName, error), qPrintable(error));
  QString text = PdfText(output);
  QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) must read the PDF");
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text = text.simplified();
  for (const QString& expected : present)
    QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in: ") + text));
  for (const QString& unexpected : absent)
    QVERIFY2(!text.contains(unexpected), qPrintable(unexpected + QStringLiteral(" in: ") + text));
}

void TestExportPdf::brokenTemplateReportsTheLogLine() {
  const QString folder = UserTemplateFolder();
  QVERIFY(QDir().mkpath(folder));
  {
    QFile broken(folder + QStringLiteral("/Broken.xelatex"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("\\documentclass{article}\n\\usepackage{doesnotexist}\n\\begin{document}\n$body$\n\\end{document}\n");
  }
  const QString output = m_work.path() + QStringLiteral("/broken.pdf");
  {
    QFile earlier(output);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier export");
  }
  QString error;
  QVERIFY(!ExportDocument(output, ExportKind::Pdf, m_json, m_work.path(), QStringLiteral("Broken"), error));
  QVERIFY2(error.startsWith(QStringLiteral("Export to PDF via XeLaTeX failed.\n\n")), qPrintable(error));
  QVERIFY2(error.contains(QStringLiteral("! LaTeX Error: File `doesnotexist.sty' not found.")), qPrintable(error));
  QFile kept(output);
  QVERIFY(kept.open(QIODevice::ReadOnly));
  QCOMPARE(kept.readAll(), QByteArray("an earlier export"));
  QFile::remove(folder + QStringLiteral("/Broken.xelatex"));
}

// Raw TeX that stops XeLaTeX after pages have been shipped out: the PDF that it leaves ends there, so the
// export fails with the log's lines and the earlier file stays.
void TestExportPdf::runStoppedMidwayIsAFailure() {
  QString markdown;
  for (int i = 1; i <= 60; ++i)
    markdown += QStringLiteral("Paragraph %1 before the stop, long enough to fill some of the page.\n\n").arg(i);
  markdown += QStringLiteral("\\input{missing-file-xyz}\n\n");
  for (int i = 1; i <= 60; ++i)
    markdown += QStringLiteral("Paragraph %1 after the stop.\n\n").arg(i);
  QByteArray json;
  QVERIFY(PandocToJson(markdown.toUtf8(), QStringLiteral("markdown-smart"), json));
  const QString output = m_work.path() + QStringLiteral("/stopped.pdf");
  {
    QFile earlier(output);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier export");
  }
  QString error;
  QVERIFY(!ExportDocument(output, ExportKind::Pdf, json, m_work.path(), QStringLiteral("Default"), error));
  QVERIFY2(error.startsWith(QStringLiteral("Export to PDF via XeLaTeX failed.\n\n")), qPrintable(error));
  QVERIFY2(error.contains(QStringLiteral("missing-file-xyz")), qPrintable(error));
  QVERIFY2(error.contains(QStringLiteral("! Emergency stop.")), qPrintable(error));
  QFile kept(output);
  QVERIFY(kept.open(QIODevice::ReadOnly));
  QCOMPARE(kept.readAll(), QByteArray("an earlier export"));
  QFile::remove(output);
}

// A document whose overflowing line quotes "Fatal error" and "Emergency stop", with an unknown command in
// raw TeX and characters the font lacks: XeLaTeX finishes the PDF, which replaces the earlier one, and
// the warning names the error and the missing characters.
void TestExportPdf::pdfKeptDespiteErrorsItWentPast() {
  const QByteArray markdown =
      "Japanese \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E and an emoji \xF0\x9F\x98\x80 in the text.\n\n"
      "An unknown command \\foo in raw TeX.\n\n"
      "```{=latex}\n\\noindent Words~of~this~document:~Fatal~error~and~Emergency~stop,~quoted~in~a~line~that~"
      "overflows~because~nothing~in~it~may~break.\n```\n\nThe last paragraph.\n";
  QByteArray json;
  QVERIFY(PandocToJson(markdown, QStringLiteral("markdown-smart"), json));
  const QString output = m_work.path() + QStringLiteral("/past-errors.pdf");
  {
    QFile earlier(output);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier export");
  }
  QString error;
  QString warning;
  QVERIFY2(ExportDocument(output, ExportKind::Pdf, json, m_work.path(), QStringLiteral("Default"), error, nullptr,
                          &warning),
           qPrintable(error));
  QVERIFY2(warning.contains(QStringLiteral("! Undefined control sequence.\nl.")), qPrintable(warning));
  QVERIFY2(warning.contains(QStringLiteral("An unknown command \\foo\n")), qPrintable(warning));
  for (const QString& missing : {QStringLiteral("\u65E5 (U+65E5)"), QStringLiteral("\u8A9E (U+8A9E)"),
                                 QStringLiteral("\U0001F600 (U+1F600)")})
    QVERIFY2(warning.contains(missing), qPrintable(warning));
  const QString text = PdfText(output).simplified();
  for (const QString& expected : {QStringLiteral("Japanese"), QStringLiteral("Fatal error and Emergency stop"),
                                  QStringLiteral("The last paragraph.")})
    QVERIFY2(text.contains(expected), qPrintable(text));
}

// An image that XeLaTeX cannot include broke the whole PDF (its driver left 15 bytes in place of the
// earlier PDF). Now the image is left out, its description stands in its place, the PDF is whole and
// holds the document's text, and the warning names the image; a web image that can be fetched is in it.
void TestExportPdf::imagesXeLaTeXCannotIncludeAreLeftOut_data() {
  QTest::addColumn<QString>("address");  // "%1" stands for the local web server
  QTest::addColumn<int>("reason");        // -1: the image is in the PDF
  QTest::newRow("a missing file") << "chart.png" << int(LeftOutReason::Missing);
  QTest::newRow("a text file named .png") << "notes.png" << int(LeftOutReason::NotImage);
  QTest::newRow("a web image that cannot be fetched") << "http://127.0.0.1:9/badge.png" << int(LeftOutReason::NotFetched);
  QTest::newRow("a web image fetched") << "%1/badge.png?style=flat&logo=x" << -1;
}

void TestExportPdf::imagesXeLaTeXCannotIncludeAreLeftOut() {
  QFETCH(QString, address);
  QFETCH(int, reason);
  QTemporaryDir site;
  QVERIFY(QFile::copy(m_work.path() + QStringLiteral("/picture.png"), site.path() + QStringLiteral("/badge.png")));
  LocalHttpServer server(site.path());
  QVERIFY(server.Port() > 0);
  address = address.arg(QStringLiteral("http://127.0.0.1:%1").arg(server.Port()));
  const QString notes = m_work.path() + QStringLiteral("/notes.png");
  QVERIFY(WriteAll(notes, "a text file named like a picture\n"));
  QByteArray json;
  QVERIFY(PandocToJson(QStringLiteral("Text before the image.\n\n![A chart of the tides](%1)\n\nText after the image.\n")
                           .arg(address)
                           .toUtf8(),
                       QStringLiteral("markdown-smart"), json));
  const QString output = m_work.path() + QStringLiteral("/images-left-out.pdf");
  QVERIFY(WriteAll(output, "an earlier export"));
  QString error;
  LeftOutFiles leftOut;
  const bool exported =
      ExportDocument(output, ExportKind::Pdf, json, m_work.path(), QStringLiteral("Default"), error, leftOut);
  QFile::remove(notes);
  QVERIFY2(exported, qPrintable(error));
  QVERIFY(IsPdfWhole(output));
  const QString text = PdfText(output).simplified();
  QVERIFY2(text.contains(QStringLiteral("Text before the image.")) && text.contains(QStringLiteral("Text after the image.")),
           qPrintable(text));
  QProcess pdfimages;
  pdfimages.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), output});
  QVERIFY2(pdfimages.waitForFinished(60000), "pdfimages (poppler-utils) must run");
  const int pictures = int(pdfimages.readAllStandardOutput().trimmed().split('\n').size()) - 2;
  if (reason < 0) {
    QCOMPARE(leftOut, LeftOutFiles{});
    QCOMPARE(pictures, 1);
    return;
  }
  QCOMPARE(leftOut, (LeftOutFiles{{address, LeftOutReason(reason)}}));
  QCOMPARE(pictures, 0);
  QVERIFY2(text.contains(QStringLiteral("A chart of the tides")), qPrintable(text));
  QVERIFY(LeftOutFilesMessage(leftOut).endsWith(QStringLiteral("left out of the export:\n") + address));
}

// A PNG cut short failed the whole export ("XeLaTeX ended with exit code 1"); a file that only begins
// like a PDF gave a PDF with TeX's errors as the warning. Both are now left out before XeLaTeX runs and
// named as unreadable; the PDF is made with their descriptions, and without a warning of TeX's.
void TestExportPdf::damagedImagesLeaveThePdfMade() {
  QTemporaryDir folder;
  QVERIFY(WriteAll(folder.path() + QStringLiteral("/cut.png"), ReadAll(m_work.path() + QStringLiteral("/picture.png")).left(120)));
  QVERIFY(WriteAll(folder.path() + QStringLiteral("/fake.pdf"), "%PDF-1.4\nThis only begins like a PDF.\n"));
  QByteArray json;
  QVERIFY(PandocToJson("Text before.\n\n![A cut chart](cut.png)\n\n![A fake figure](fake.pdf)\n\nText after.\n",
                       QStringLiteral("markdown-smart"), json));
  const QString output = m_work.path() + QStringLiteral("/damaged.pdf");
  QString error;
  QString warning;
  LeftOutFiles leftOut;
  QVERIFY2(ExportDocument(output, ExportKind::Pdf, json, folder.path(), QStringLiteral("Default"), error, leftOut,
                          &warning),
           qPrintable(error));
  QCOMPARE(leftOut, (LeftOutFiles{{QStringLiteral("cut.png"), LeftOutReason::Unreadable},
                                  {QStringLiteral("fake.pdf"), LeftOutReason::Unreadable}}));
  QCOMPARE(LeftOutFilesMessage(leftOut), QStringLiteral("These images could not be read (the files are damaged or "
                                                        "incomplete) and were left out of the export:\ncut.png\nfake.pdf"));
  QCOMPARE(warning, QString());
  QVERIFY(IsPdfWhole(output));
  const QString text = PdfText(output).simplified();
  for (const char* words : {"Text before.", "A cut chart", "A fake figure", "Text after."})
    QVERIFY2(text.contains(QLatin1String(words)), qPrintable(text));
}

// Raw TeX that includes a picture that is not there: XeLaTeX's driver fails and leaves a broken PDF.
// The export fails, says why, and the earlier PDF stays byte for byte.
void TestExportPdf::failedDriverKeepsTheEarlierPdf() {
  QByteArray json;
  QVERIFY(PandocToJson("Before.\n\n```{=latex}\n\\includegraphics{chart-not-there.png}\n```\n\nAfter.\n",
                       QStringLiteral("markdown-smart"), json));
  const QString output = m_work.path() + QStringLiteral("/driver.pdf");
  const QByteArray earlier = MinimalPdf("an earlier export");
  QVERIFY(WriteAll(output, earlier));
  QString error;
  QVERIFY(!ExportDocument(output, ExportKind::Pdf, json, m_work.path(), QStringLiteral("Default"), error));
  QVERIFY2(error.startsWith(QStringLiteral("Export to PDF via XeLaTeX failed.\n\nXeLaTeX's PDF driver (xdvipdfmx) "
                                           "failed, so the PDF is incomplete.\n")),
           qPrintable(error));
  QVERIFY2(error.contains(QStringLiteral("chart-not-there.png")), qPrintable(error));
  QCOMPARE(ReadAll(output), earlier);
  QFile::remove(output);
}

// The document writes TeX's stop lines into the log itself (a wrapped log line that begins with one is a
// row of tst_export's verdict table): XeLaTeX ends well with a whole PDF, which is kept.
void TestExportPdf::stopLinesOfTheDocumentKeepThePdf() {
  const QByteArray markdown =
      "Before.\n\n```{=latex}\n\\typeout{! Emergency stop.}\\typeout{!  ==> Fatal error occurred, no output PDF "
      "file produced!}\n```\n\nThe last paragraph.\n";
  QByteArray json;
  QVERIFY(PandocToJson(markdown, QStringLiteral("markdown-smart"), json));
  const QString output = m_work.path() + QStringLiteral("/stop-lines.pdf");
  QVERIFY(WriteAll(output, "an earlier export"));
  QString error;
  QString warning;
  QVERIFY2(ExportDocument(output, ExportKind::Pdf, json, m_work.path(), QStringLiteral("Default"), error, nullptr,
                          &warning),
           qPrintable(error));
  QCOMPARE(warning, QString());
  QVERIFY(IsPdfWhole(output));
  QVERIFY(PdfText(output).contains(QStringLiteral("The last paragraph.")));
}

// A document's raw TeX asks for a file outside its folder (which the user can read) in the ways TeX
// offers; the PDF never holds the file's text, whether the run then fails or not.
void TestExportPdf::rawTeXReadsNoFileOutsideTheDocument_data() {
  QTest::addColumn<QString>("markdown");
  QTest::addColumn<bool>("exports");
  const QString guarded = QStringLiteral("Before \\IfFileExists{%1}{\\input{%1}}{missing} after.\n");
  QTest::newRow("\\input absolute") << QStringLiteral("Before \\input{%1} after.\n") << false;
  QTest::newRow("\\input guarded") << guarded << true;
  QTest::newRow("\\input ../") << QStringLiteral("Before \\input{../outside/secret.tex} after.\n") << false;
  QTest::newRow("\\openin and \\read")
      << QStringLiteral("```{=latex}\n\\newread\\secretfile \\openin\\secretfile=%1 "
                        "\\ifeof\\secretfile missing\\else\\read\\secretfile to\\secretline "
                        "\\secretline\\fi\n```\n\nAfter.\n")
      << true;
  QTest::newRow("/etc/hostname")
      << QStringLiteral("Before \\IfFileExists{/etc/hostname}{[\\input{/etc/hostname}]}{missing} after.\n") << true;
}

void TestExportPdf::rawTeXReadsNoFileOutsideTheDocument() {
  QFETCH(QString, markdown);
  QFETCH(bool, exports);
  const QString outside = QFileInfo(m_work.path()).absolutePath() + QStringLiteral("/outside");
  QVERIFY(QDir().mkpath(outside));
  const QString secret = outside + QStringLiteral("/secret.tex");
  {
    QFile file(secret);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Zanzibarsecretline\n");
  }
  QByteArray json;
  QVERIFY(PandocToJson(markdown.arg(secret).toUtf8(), QStringLiteral("markdown-smart"), json));
  const QString output = m_work.path() + QStringLiteral("/raw.pdf");
  QFile::remove(output);
  QString error;
  const bool exported = ExportDocument(output, ExportKind::Pdf, json, m_work.path(), QStringLiteral("Default"), error);
  QCOMPARE(exported, exports);
  if (!exported) {
    QVERIFY2(error.startsWith(QStringLiteral("Export to PDF via XeLaTeX failed.\n\n")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("not found")), qPrintable(error));
    QVERIFY(!QFile::exists(output));
    return;
  }
  const QString text = PdfText(output).simplified();
  QVERIFY2(text.contains(QStringLiteral("After")) || text.contains(QStringLiteral("after")), qPrintable(text));
  QVERIFY2(!text.contains(QStringLiteral("Zanzibarsecretline")), qPrintable(text));
  QFile hostname(QStringLiteral("/etc/hostname"));
  if (hostname.open(QIODevice::ReadOnly)) {
    const QString host = QString::fromUtf8(hostname.readAll()).trimmed();
    if (!host.isEmpty())
      QVERIFY2(!text.contains(QLatin1Char('[') + host + QLatin1Char(']')), qPrintable(text));
  }
  QVERIFY2(text.contains(QStringLiteral("missing")), qPrintable(text));
}

// Pictures that the document names by an absolute path, or up and out of its folder, are pictures of
// the document: they appear in the PDF beside the one in its folder.
void TestExportPdf::imagesOutsideTheDocumentFolderStillAppear() {
  const QString outside = QFileInfo(m_work.path()).absolutePath() + QStringLiteral("/pictures");
  QVERIFY(QDir().mkpath(outside));
  QFile::remove(outside + QStringLiteral("/far.png"));
  QVERIFY(QFile::copy(m_work.path() + QStringLiteral("/picture.png"), outside + QStringLiteral("/far.png")));
  const QString markdown = QStringLiteral("Absolute:\n\n![one](%1/far.png)\n\nUp:\n\n![two](../pictures/far.png)\n\n"
                                          "Here:\n\n![three](picture.png)\n")
                               .arg(outside);
  QByteArray json;
  QVERIFY(PandocToJson(markdown.toUtf8(), QStringLiteral("markdown-smart"), json));
  const QString output = m_work.path() + QStringLiteral("/images.pdf");
  QString error;
  QVERIFY2(ExportDocument(output, ExportKind::Pdf, json, m_work.path(), QStringLiteral("Default"), error),
           qPrintable(error));
  QProcess pdfimages;
  pdfimages.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), output});
  QVERIFY2(pdfimages.waitForFinished(60000), "pdfimages (poppler-utils) must run");
  const QList<QByteArray> lines = pdfimages.readAllStandardOutput().trimmed().split('\n');
  // Two heading lines, then one line per picture shown.
  QCOMPARE(lines.size() - 2, 3);
}

// Raw TeX in the front matter's header-includes, as the editor opens it and after a save and a
// reopening, reaches the PDF as TeX: its command runs, and its text is not printed on the page.
void TestExportPdf::rawTeXInTheHeaderStaysTeX() {
  const QByteArray markdown = "---\ntitle: Header\nheader-includes: \\AtBeginDocument{\\noindent HEADER-RAN\\par}\n---\n\nBody.\n";
  QByteArray json;
  QVERIFY(PandocToJson(markdown, QStringLiteral("markdown-smart"), json));
  QByteArray editorJson = ConvertPandocToEditor(json);
  QVERIFY(!editorJson.isEmpty());
  const QByteArray saved = WriteMarkdown(editorJson, WriterOptions());
  QVERIFY2(saved.contains("\\AtBeginDocument{\\noindent HEADER-RAN\\par}"), saved.constData());
  QVERIFY(PandocToJson(saved, QStringLiteral("markdown-smart"), json));
  const QByteArray reopened = ConvertPandocToEditor(json);
  QCOMPARE(reopened, editorJson);
  const QString output = m_work.path() + QStringLiteral("/header.pdf");
  QString error;
  QVERIFY2(ExportDocument(output, ExportKind::Pdf, ConvertEditorToPandoc(reopened), m_work.path(),
                          QStringLiteral("Default"), error),
           qPrintable(error));
  const QString text = PdfText(output);
  QVERIFY2(text.contains(QStringLiteral("HEADER-RAN")), qPrintable(text));
  QVERIFY2(!text.contains(QStringLiteral("AtBeginDocument")), qPrintable(text));
}

ORVEL_EXPORT_TEST_MAIN(QCoreApplication, TestExportPdf)
#include "tst_export_pdf.moc"
