// The export commands in a real window (editor page under Xvfb) with the real pandoc: what each command
// asks the save dialog, the export it runs and stores, Repeat Export and its reset, the XeLaTeX prompt,
// a failing pandoc's message, the progress dialog painting while pandoc runs; and the two dialogs
// themselves.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "ExportTestSupport.h"
#include "FrameTestSupport.h"
#include "app/Files.h"
#include "app/Settings.h"
#include "convert/Export.h"
#include "convert/ExportMetadata.h"
#include "frame/ExportDialogs.h"
#include "frame/MainFrame.h"
#include "view/CommandIds.h"

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing export fails
// the content checks instead of stopping the test.
QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteExecutable(const QString& path, const QByteArray& script) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  file.write(script);
  file.close();
  return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Export dialogs that record what they were asked ("extension|file name|filter|templates") and answer
// from a list of (path, template); an empty list cancels.
class FakeExportDialogs : public ExportFileDialogs {
public:
  // Registers itself as the instance the export commands ask, and clears the registration when
  // destroyed, so nothing keeps a pointer to it once the test object is gone.
  FakeExportDialogs() { ExportFileDialogs::SetInstance(this); }
  ~FakeExportDialogs() override { ExportFileDialogs::SetInstance(nullptr); }
  // Records each call, then answers from the front of the queue. For example, ".pdf",
  // "/w/rich.pdf", a PDF filter and the list ["Table of Contents"] give ".pdf|/w/rich.pdf|PDF
  // Files (*.pdf);;All Files (*)|Table of Contents". An empty template list leaves the record
  // ending in "|". With no answers left it returns false and leaves path and templateName as they
  // were.
  bool GetExportFileName(QWidget*, const QString& extension, const QString& fileName, const QString& filter,
                         const QStringList& templates, QString& path, QString& templateName) override {
    calls << QStringList{extension, fileName, filter, templates.join(QLatin1Char(','))}.join(QLatin1Char('|'));
    if (answers.isEmpty())
      return false;
    const QPair<QString, QString> answer = answers.takeFirst();
    path = answer.first;
    templateName = answer.second;
    return true;
  }
  // Every call since the last init, in order; the tests compare its size to prove that Repeat
  // Export and the PDF prompt show no dialog.
  QStringList calls;
  // One answer is used per call, so a test queues exactly as many as the dialogs it expects to
  // accept.
  QList<QPair<QString, QString>> answers;
};

// Watches for the progress dialog: how it looked when it was shown, whether the window was disabled,
// and whether it was painted before `release` let the export go on.
class ProgressWatcher : public QObject {
public:
  std::function<void()> release;
  QString title;
  QString text;
  // Starts true, so that a dialog never shown fails the test's check that the window was disabled.
  bool frameEnabled = true;
  bool closable = true;
  int paints = 0;
  // Shows that Poll ran, that is, that the progress dialog was shown at all.
  bool released = false;

protected:
  // Installed on the application, so it sees events of every object; it keeps only those of a
  // progress dialog and always returns false, so no event is held back.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<CExportProgressDialog*>(watched);
    if (!dialog)
      return false;
    if (event->type() == QEvent::Show) {
      title = dialog->windowTitle();
      text = dialog->Label()->text();
      frameEnabled = dialog->parentWidget()->isEnabled();
      closable = dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint);
      // Each Show restarts the 10-second limit on waiting for a paint.
      m_deadline = QDeadlineTimer(10000);
      // Poll is queued, not called here, so that it runs in the event loop the export runs while
      // pandoc works, after the dialog has had a chance to paint.
      QTimer::singleShot(0, this, [this] { Poll(); });
    } else if (event->type() == QEvent::Paint) {
      ++paints;
    }
    return false;
  }

private:
  // Runs inside the export's event loop: once the dialog has painted (or a generous limit passed, which
  // the test then reports) the stand-in pandoc may end.
  void Poll() {
    // Checks again every millisecond until a paint has been counted or the limit has passed.
    if (paints == 0 && !m_deadline.hasExpired()) {
      QTimer::singleShot(1, this, [this] { Poll(); });
      return;
    }
    released = true;
    if (release)
      release();
  }
  QDeadlineTimer m_deadline;
};

}  // namespace

// Every slot works on the one main frame made in initTestCase, so the open document, the stored
// export and the saved rich.md carry over from one test to the next; init resets only the settings
// and the recorders.
class TestExportFrame : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();

  void exportFileDialog();
  void realDialogGivesPathAndTemplate();
  void progressDialog();
  void exportFileName_data();
  void exportFileName();
  void commandsAskForTheirFiles_data();
  void commandsAskForTheirFiles();
  void htmlPageExportAndRepeat();
  void cancelKeepsTheStoredExport();
  void openingAnotherDocumentForgetsTheExport();
  void failingPandocShownUnderErrorWhileProgressPaints();
  void pdfWithoutXeLaTeXAsksToDownload();
  void filesThatAreNoImagesAreLeftOutWithAWarning();
  void bookFilesNamedByFrontMatterAreCheckedToo();
  void pdfMadeDespiteErrorsIsKeptWithAWarning();
  void untitledDocumentIsNamedByItsFile();
  void pandocThatCannotStartIsNamed();

private:
  bool RepeatEnabled() const;
  bool OpenRich();
  // Gives the path of a file inside the test's temporary folder, joined with a single slash.
  QString Work(const QString& name) const { return m_work.path() + QLatin1Char('/') + name; }

  // Records each message box's text in shown and its icon in icons, and answers with answer; init
  // resets these except icons, which the tests read only through last().
  RecordingBoxes m_boxes;
  // Records the addresses the frame asks to open; the tests expect one after agreeing to download
  // XeLaTeX, and none otherwise.
  RecordingShell m_shell;
  // Declared before the frame, so it is constructed first and is already registered when any
  // command runs.
  FakeExportDialogs m_dialogs;
  QTemporaryDir m_work;
  // Held by pointer so that the frame is made only after the fixtures are in place, and destroyed
  // in cleanupTestCase.
  std::unique_ptr<CMainFrame> m_frame;
};

// Copies the rich fixture with its bibliography and picture into the temporary folder and writes a
// plain other.md. These are done before the frame is created, and a new frame must start with
// Repeat Export disabled.
void TestExportFrame::initTestCase() {
  QVERIFY(m_work.isValid());
  for (const QString& name : {QStringLiteral("rich.md"), QStringLiteral("refs.bib"), QStringLiteral("picture.png")})
    QVERIFY(QFile::copy(QStringLiteral(ORVEL_TEST_FIXTURES "/export/") + name, Work(name)));
  QFile other(Work(QStringLiteral("other.md")));
  QVERIFY(other.open(QIODevice::WriteOnly));
  other.write("Another document.\n");
  other.close();
  m_frame = std::make_unique<CMainFrame>();
  m_frame->resize(700, 480);
  QVERIFY(m_frame->Create());
  QVERIFY(ActivateWindow(m_frame.get()));
  QVERIFY(!RepeatEnabled());
}

void TestExportFrame::cleanupTestCase() {
  m_frame.reset();
}

void TestExportFrame::init() {
  Settings::WriteString(QStringLiteral("PandocPath"), QString());
  Settings::WriteString(QStringLiteral("XelatexPath"), QString());
  m_boxes.shown.clear();
  m_boxes.answer = QMessageBox::Ok;
  m_shell.urls.clear();
  m_dialogs.calls.clear();
  m_dialogs.answers.clear();
}

// Opens rich.md, whose aligned table the editor cannot keep aligned: the notice of that is the one box
// opening shows (none once a test has saved the document over it); it is taken off the record, so that a
// test sees only the boxes of its export.
bool TestExportFrame::OpenRich() {
  if (!m_frame->Document().Open(Work(QStringLiteral("rich.md"))))
    return false;
  const bool noticed = m_boxes.shown.isEmpty() ||
                       (m_boxes.shown.size() == 1 &&
                        m_boxes.shown.first().contains(QStringLiteral("\u2022 the column alignment of 1 table\n")));
  // Any other box at opening is logged and makes the caller's check fail.
  if (!noticed)
    qWarning() << "unexpected boxes at opening:" << m_boxes.shown;
  // Cleared in either case, so the next test's comparisons start from an empty record.
  m_boxes.shown.clear();
  return noticed;
}

// Looks only at the first menu action with the Repeat Export id, and counts no action at all as
// disabled.
bool TestExportFrame::RepeatEnabled() const {
  const QList<QAction*> items = m_frame->MenuItems(ID_FILE_REPEAT_EXPORT);
  return !items.isEmpty() && items.first()->isEnabled();
}

// The template box, found by the object name "1008", lists "Default" first and then the given
// templates in order. m_template follows the box's selection and does not change when the file
// name changes. The suffix is given without its dot, and the folder is the one of the suggested
// file. With an empty template list there is no box at all, but m_template still reads "Default".
void TestExportFrame::exportFileDialog() {
  const QStringList templates{QStringLiteral("Bootstrap"), QStringLiteral("Wide")};
  CExportFileDialog dialog(m_frame.get(), QStringLiteral(".html"), Work(QStringLiteral("rich.html")),
                           QStringLiteral("HTML Files (*.html *.htm);;All Files (*)"), &templates);
  QComboBox* box = dialog.findChild<QComboBox*>(QStringLiteral("1008"));
  QVERIFY(box);
  QCOMPARE(box, dialog.TemplateBox());
  QStringList items;
  for (int i = 0; i < box->count(); ++i)
    items << box->itemText(i);
  QCOMPARE(items, (QStringList{"Default", "Bootstrap", "Wide"}));
  QCOMPARE(box->currentIndex(), 0);
  QCOMPARE(dialog.m_template, QStringLiteral("Default"));
  bool labelled = false;
  for (QLabel* label : dialog.findChildren<QLabel*>())
    labelled = labelled || (label->text() == QStringLiteral("Template:") && label->buddy() == box);
  QVERIFY(labelled);
  // Index 2 is "Wide", as "Default" takes index 0.
  box->setCurrentIndex(2);
  QCOMPARE(dialog.m_template, QStringLiteral("Wide"));
  dialog.selectFile(QStringLiteral("elsewhere.html"));
  QCOMPARE(dialog.m_template, QStringLiteral("Wide"));
  QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
  QCOMPARE(dialog.defaultSuffix(), QStringLiteral("html"));
  QCOMPARE(dialog.directory().absolutePath(), m_work.path());

  const QStringList none;
  CExportFileDialog plain(m_frame.get(), QStringLiteral(".docx"), QString(), QStringLiteral("Word (*.docx)"), &none);
  QVERIFY(!plain.TemplateBox());
  QVERIFY(!plain.findChild<QComboBox*>(QStringLiteral("1008")));
  QCOMPARE(plain.m_template, QStringLiteral("Default"));
}

// GetExportFileName blocks in the modal dialog, so the queued lambda runs inside that dialog's
// event loop. Index 1 is "Bootstrap", the first template after "Default". The typed "chosen" gets
// the default suffix, which gives chosen.html in the suggested folder. If no line edit has the
// name "fileNameEdit", the path check fails.
void TestExportFrame::realDialogGivesPathAndTemplate() {
  // The default seam shows the real dialog: pick the second template, type a name without extension.
  bool seen = false;
  QTimer::singleShot(0, this, [&seen] {
    auto* dialog = qobject_cast<CExportFileDialog*>(QApplication::activeModalWidget());
    if (!dialog)
      return;
    seen = true;
    dialog->TemplateBox()->setCurrentIndex(1);
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      name->setText(QStringLiteral("chosen"));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  ExportFileDialogs realDialogs;
  QString path;
  QString templateName;
  QVERIFY(realDialogs.GetExportFileName(m_frame.get(), QStringLiteral(".html"), Work(QStringLiteral("rich.html")),
                                        QStringLiteral("HTML Files (*.html *.htm);;All Files (*)"),
                                        QStringList{QStringLiteral("Bootstrap")}, path, templateName));
  QVERIFY(seen);
  QCOMPARE(path, Work(QStringLiteral("chosen.html")));
  QCOMPARE(templateName, QStringLiteral("Bootstrap"));

  // Cancelling changes neither.
  QTimer::singleShot(0, this, [] {
    // The second call is rejected, and the call must then return false without writing to path or
    // templateName.
    if (QWidget* dialog = QApplication::activeModalWidget())
      qobject_cast<QDialog*>(dialog)->reject();
  });
  QVERIFY(!realDialogs.GetExportFileName(m_frame.get(), QStringLiteral(".docx"), QString(),
                                         QStringLiteral("Word (*.docx)"), QStringList(), path, templateName));
  QCOMPARE(path, Work(QStringLiteral("chosen.html")));
  QCOMPARE(templateName, QStringLiteral("Bootstrap"));
}

// Reject, close and Escape are all tried, and the dialog must still be visible afterwards. It is
// also not modal and has no close button, so only the code that opened it can take it away.
void TestExportFrame::progressDialog() {
  CExportProgressDialog dialog(m_frame.get());
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Exporting"));
  QCOMPARE(dialog.Label()->text(), QStringLiteral("Please wait..."));
  QVERIFY(!dialog.isModal());
  QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  dialog.reject();
  dialog.close();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  QVERIFY(dialog.isVisible());
}

// Only the part after the last dot of the file name is replaced. A dot in a folder name, or a file
// name's leading dot, is not taken as an extension. For an untitled document, with an empty path,
// the suggested name is empty.
void TestExportFrame::exportFileName_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("expected");
  QTest::newRow("extension replaced") << "/doc/notes.md"
                                      << "/doc/notes.pdf";
  QTest::newRow("last extension only") << "/doc/archive.tar.md"
                                       << "/doc/archive.tar.pdf";
  QTest::newRow("no extension") << "/doc/notes"
                                << "/doc/notes.pdf";
  QTest::newRow("dot in a folder name") << "/doc.d/notes"
                                        << "/doc.d/notes.pdf";
  QTest::newRow("leading dot") << "/doc/.notes"
                               << "/doc/.notes.pdf";
  QTest::newRow("untitled") << ""
                            << "";
}

// The document's path is swapped and then restored before the comparison, because a failing
// QCOMPARE returns at once and would otherwise leave later tests with the wrong path.
void TestExportFrame::exportFileName() {
  QFETCH(QString, path);
  QFETCH(QString, expected);
  const QString saved = m_frame->Document().Path();
  m_frame->Document().Adopt(path, 0);
  const QString name = m_frame->GetExportFileName(QStringLiteral(".pdf"));
  m_frame->Document().Adopt(saved, 0);
  QCOMPARE(name, expected);
}

// Each call is the record the fake makes, with rich as the suggested name. For LaTeX, a user file
// "Letter.xelatex" is listed as "Letter" before the built-in template. For slides,
// "Default.slides" is not listed while "Talk.slides" is. Word lists no templates even when
// "Letter.docx" exists.
void TestExportFrame::commandsAskForTheirFiles_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QStringList>("userTemplates");
  QTest::addColumn<QString>("call");
  const QString rich = Work(QStringLiteral("rich"));
  QTest::newRow("PDF") << ID_FILE_EXPORT_PDF << QStringList{}
                       << QStringLiteral(".pdf|%1.pdf|PDF Files (*.pdf);;All Files (*)|Table of Contents").arg(rich);
  QTest::newRow("LaTeX, with a user template")
      << ID_FILE_EXPORT_LATEX << QStringList{"Letter.xelatex"}
      << QStringLiteral(".tex|%1.tex|TeX Files (*.tex);;All Files (*)|Letter,Table of Contents").arg(rich);
  QTest::newRow("HTML Page")
      << ID_FILE_EXPORT_HTML << QStringList{}
      << QStringLiteral(".html|%1.html|HTML Files (*.html *.htm);;All Files (*)|Bootstrap").arg(rich);
  QTest::newRow("HTML Presentation, no template")
      << ID_FILE_EXPORT_SLIDES << QStringList{"Default.slides"}
      << QStringLiteral(".html|%1.html|HTML Files (*.html *.htm);;All Files (*)|").arg(rich);
  QTest::newRow("HTML Presentation, a template")
      << ID_FILE_EXPORT_SLIDES << QStringList{"Talk.slides"}
      << QStringLiteral(".html|%1.html|HTML Files (*.html *.htm);;All Files (*)|Talk").arg(rich);
  QTest::newRow("Word never lists")
      << ID_FILE_EXPORT_DOCX << QStringList{"Letter.docx"}
      << QStringLiteral(".docx|%1.docx|Microsoft Word (DOCX) Files (*.docx);;All Files (*)|").arg(rich);
  QTest::newRow("Rich Text")
      << ID_FILE_EXPORT_RTF << QStringList{}
      << QStringLiteral(".rtf|%1.rtf|Rich Text Format (RTF) Files (*.rtf);;All Files (*)|").arg(rich);
  QTest::newRow("EPUB") << ID_FILE_EXPORT_EPUB << QStringList{}
                        << QStringLiteral(".epub|%1.epub|EPUB Files (*.epub);;All Files (*)|").arg(rich);
}

void TestExportFrame::commandsAskForTheirFiles() {
  QFETCH(int, id);
  QFETCH(QStringList, userTemplates);
  QFETCH(QString, call);
  // The user template folder under XDG_DATA_HOME is rebuilt empty for each row, and holds only the
  // row's empty template files.
  const QString folder = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Orvel/templates");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  for (const QString& name : userTemplates) {
    QFile file(folder + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  QVERIFY(OpenRich());
  // With no answer queued, the fake cancels. The command still returns true, and it must store no
  // export and show no box.
  QVERIFY(m_frame->OnCommand(id));  // the dialog is cancelled
  // Removed again right away, so later tests see no user templates.
  QDir(folder).removeRecursively();
  QCOMPARE(m_dialogs.calls, QStringList{call});
  QCOMPARE(m_boxes.shown, QStringList());
  QVERIFY(!RepeatEnabled());
  QCOMPARE(m_frame->m_exportKind, ExportKind::None);
}

void TestExportFrame::htmlPageExportAndRepeat() {
  QVERIFY(OpenRich());
  QVERIFY(!RepeatEnabled());
  const QString output = Work(QStringLiteral("page.html"));
  // One answer for the single dialog that this test accepts; Repeat Export must not use another.
  m_dialogs.answers << qMakePair(output, QStringLiteral("Bootstrap"));
  QVERIFY(m_frame->OnCommand(ID_FILE_EXPORT_HTML));
  QCOMPARE(m_boxes.shown, QStringList());
  QCOMPARE(m_dialogs.calls.size(), 1);
  // The suggested name is the document's own, rich.html.
  QVERIFY(m_dialogs.calls.first().startsWith(QStringLiteral(".html|") + Work(QStringLiteral("rich.html")) +
                                             QLatin1Char('|')));
  const QString page = QString::fromUtf8(Read(output));
  QVERIFY2(page.contains(QStringLiteral("<div class=\"container\">")) && page.contains(QStringLiteral("Northpier")),
           qPrintable(page));
  // The table's first row is its header, as the pipe table in the saved Markdown makes it.
  const QRegularExpression header(QStringLiteral("<thead>\\s*<tr[^>]*>\\s*<th>(<p>)?Station"));
  QVERIFY2(header.match(page).hasMatch(), qPrintable(page));
  QVERIFY(RepeatEnabled());
  QCOMPARE(m_frame->m_exportKind, ExportKind::HtmlPage);
  QCOMPARE(m_frame->m_exportPath, output);
  QCOMPARE(m_frame->m_exportTemplate, QStringLiteral("Bootstrap"));
  QVERIFY(m_frame->isEnabled());

  // Repeat Export writes the file again without a dialog; saving keeps the stored export.
  QVERIFY(QFile::remove(output));
  QVERIFY(m_frame->OnCommand(ID_FILE_REPEAT_EXPORT));
  QCOMPARE(m_dialogs.calls.size(), 1);
  QVERIFY(QString::fromUtf8(Read(output)).contains(QStringLiteral("<div class=\"container\">")));
  // Documents saved with grid tables have the same header row.
  QVERIFY(Settings::WriteString(QStringLiteral("TablesStyle"), QStringLiteral("grid")));
  QVERIFY(m_frame->OnCommand(ID_FILE_REPEAT_EXPORT));
  QVERIFY(Settings::WriteString(QStringLiteral("TablesStyle"), QStringLiteral("pipe")));
  const QString grid = QString::fromUtf8(Read(output));
  QVERIFY2(header.match(grid).hasMatch(), qPrintable(grid));
  // Saves rich.md over the fixture, after which OpenRich no longer expects the alignment notice;
  // the stored export must survive the save.
  QVERIFY(m_frame->Document().Save(Work(QStringLiteral("rich.md"))));
  QVERIFY(RepeatEnabled());
  QCOMPARE(m_boxes.shown, QStringList());
}

void TestExportFrame::cancelKeepsTheStoredExport() {
  QVERIFY(OpenRich());
  const QString output = Work(QStringLiteral("kept.rtf"));
  m_dialogs.answers << qMakePair(output, QStringLiteral("Default"));
  // The dialog answers with kept.rtf, and the file must begin as an RTF file.
  QVERIFY(m_frame->OnCommand(ID_FILE_EXPORT_RTF));
  QVERIFY(Read(output).startsWith("{\\rtf1"));
  // With no answer left, the EPUB dialog cancels, and the RTF export stays stored with its path
  // and template.
  QVERIFY(m_frame->OnCommand(ID_FILE_EXPORT_EPUB));  // cancelled
  QCOMPARE(m_dialogs.calls.size(), 2);
  QVERIFY(RepeatEnabled());
  QCOMPARE(m_frame->m_exportKind, ExportKind::Rtf);
  QCOMPARE(m_frame->m_exportPath, output);
  QCOMPARE(m_frame->m_exportTemplate, QStringLiteral("Default"));
}

void TestExportFrame::openingAnotherDocumentForgetsTheExport() {
  QVERIFY(OpenRich());
  const QString output = Work(QStringLiteral("forgotten.html"));
  m_dialogs.answers << qMakePair(output, QStringLiteral("Default"));
  QVERIFY(m_frame->OnCommand(ID_FILE_EXPORT_HTML));
  QVERIFY(RepeatEnabled());
  // Removing the export lets the check below prove that the repeat after opening another document
  // wrote nothing.
  QVERIFY(QFile::remove(output));

  QVERIFY(m_frame->Document().Open(Work(QStringLiteral("other.md"))));
  QVERIFY(!RepeatEnabled());
  QCOMPARE(m_frame->m_exportKind, ExportKind::None);
  QVERIFY(m_frame->m_exportPath.isEmpty());
  QVERIFY(m_frame->OnCommand(ID_FILE_REPEAT_EXPORT));  // does nothing
  QVERIFY(!QFile::exists(output));
  QCOMPARE(m_dialogs.calls.size(), 1);
  QCOMPARE(m_boxes.shown, QStringList());
}

void TestExportFrame::failingPandocShownUnderErrorWhileProgressPaints() {
  QVERIFY(OpenRich());
  // The stand-in pandoc waits on a pipe until the test has seen the progress dialog painted (and gives
  // up after a while, should the window not get to run while it waits).
  const QString fifo = Work(QStringLiteral("go"));
  QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
  const QString pandoc = Work(QStringLiteral("waiting-pandoc"));
  // The script reads all of its input so that whoever sends it is not held up. It then waits up to
  // 60 seconds for a line on the pipe, prints one line to standard error and exits with 1.
  QVERIFY(WriteExecutable(pandoc, "#!/bin/sh\ncat > /dev/null\ntimeout 60 sh -c \"read line < '" +
                                      QFile::encodeName(fifo) + "'\"\necho 'pandoc: simulated failure' >&2\nexit 1\n"));
  Settings::WriteString(QStringLiteral("PandocPath"), pandoc);

  ProgressWatcher watcher;
  // Writing one line ends the script's wait. Nothing happens if the pipe cannot be opened.
  watcher.release = [fifo] {
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
    if (fd >= 0) {
      (void)!::write(fd, "go\n", 3);
      ::close(fd);
    }
  };
  // The filter is in place only for this command. OnCommand returns after the export has ended, so
  // it is removed right after.
  qApp->installEventFilter(&watcher);
  const QString output = Work(QStringLiteral("failed.html"));
  m_dialogs.answers << qMakePair(output, QStringLiteral("Default"));
  QVERIFY(m_frame->OnCommand(ID_FILE_EXPORT_HTML));
  qApp->removeEventFilter(&watcher);
  QFile::remove(fifo);

  QVERIFY(watcher.released);
  QCOMPARE(watcher.title, QStringLiteral("Exporting"));
  QCOMPARE(watcher.text, QStringLiteral("Please wait..."));
  QVERIFY(!watcher.frameEnabled);
  QVERIFY(!watcher.closable);
  QVERIFY2(watcher.paints > 0, "the progress dialog was not painted while pandoc ran");
  // The box shows pandoc's standard error after "Error: ", with a warning icon, and no output file
  // is written.
  QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Error: pandoc: simulated failure\n")});
  QCOMPARE(m_boxes.icons.last(), QMessageBox::Warning);
  QVERIFY(!QFile::exists(output));
  QVERIFY(m_frame->isEnabled());
  // When the frame is enabled again and no progress dialog is left among its children, the export
  // has cleaned up after the failure.
  QVERIFY(m_frame->findChildren<CExportProgressDialog*>().isEmpty());
  // The failed export stays stored for another try.
  QVERIFY(RepeatEnabled());
  QCOMPARE(m_frame->m_exportPath, output);
}

void TestExportFrame::filesThatAreNoImagesAreLeftOutWithAWarning() {
  const QString document = Work(QStringLiteral("images.md"));
  QFile file(document);
  QVERIFY(file.open(QIODevice::WriteOnly));
  // The document names a system file as an image, beside a real picture. The file is left out, and
  // the picture still reaches the Word file.
  file.write("![accounts](/etc/passwd) and ![a picture](picture.png)\n");
  file.close();
  QVERIFY(m_frame->Document().Open(document));
  const QString output = Work(QStringLiteral("images.docx"));
  m_dialogs.answers << qMakePair(output, QStringLiteral("Default"));
  QVERIFY(m_frame->OnCommand(ID_FILE_EXPORT_DOCX));
  QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Orvel: These files are not images and were left out of the "
                                                     "export:\n/etc/passwd")});
  QCOMPARE(m_boxes.icons.last(), QMessageBox::Warning);
  QVERIFY(QFileInfo(output).size() > 0);
}

// The front matter of a received document named the password file as the book's cover and style
// sheet, and the EPUB carried it out twice.
void TestExportFrame::bookFilesNamedByFrontMatterAreCheckedToo() {
  const QString document = Work(QStringLiteral("book.md"));
  QFile file(document);
  QVERIFY(file.open(QIODevice::WriteOnly));
  // The style sheets: the password file, and a link named like a style sheet that leads to a text file.
  QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), Work(QStringLiteral("style.css"))));
  file.write("---\ntitle: A book\ncover-image: /etc/passwd\ncss: [/etc/passwd, style.css]\n---\n"
             "Text with ![a picture](picture.png).\n");
  file.close();
  QVERIFY(m_frame->Document().Open(document));
  const QString output = Work(QStringLiteral("book.epub"));
  m_dialogs.answers << qMakePair(output, QStringLiteral("Default"));
  QVERIFY(m_frame->OnCommand(ID_FILE_EXPORT_EPUB));
  // One box holds both lists, separated by a blank line. Style sheets are listed in the order the
  // front matter gives them.
  QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Orvel: These files are not images and were left out of the "
                                                     "export:\n/etc/passwd\n\n"
                                                     "These style sheets are not text files named \u201C.css\u201D "
                                                     "and were left out of the export:\n/etc/passwd\nstyle.css")});
  QCOMPARE(m_boxes.icons.last(), QMessageBox::Warning);
  QFile book(output);
  QVERIFY(book.open(QIODevice::ReadOnly));
  const QByteArray bytes = book.readAll();
  // An EPUB is a zip archive, so it begins with "PK"; the picture's entry under EPUB/media must be
  // there.
  QVERIFY(bytes.startsWith("PK"));
  QVERIFY(bytes.contains("EPUB/media/"));  // the picture
  QVERIFY(!bytes.contains("passwd"));      // no cover, and no entry named after the file
}

// A stand-in XeLaTeX that goes past an error, as the real one does with an unknown command: the PDF
// (whole) replaces the earlier one, and the user is told of the error and where it is.
void TestExportFrame::pdfMadeDespiteErrorsIsKeptWithAWarning() {
  QVERIFY(OpenRich());
  const QString tex = Work(QStringLiteral("tex"));
  QVERIFY(QDir().mkpath(tex));
  const QByteArray pdf = ExportTest::MinimalPdf("made");
  QVERIFY(ExportTest::WriteAll(tex + QStringLiteral("/made.pdf"), pdf));
  QVERIFY(WriteExecutable(tex + QStringLiteral("/xelatex"),
                          "#!/bin/sh\n"
                          "if [ \"$1\" = -version ]; then echo 'XeTeX 3.141592653'; exit 0; fi\n"
                          "for a in \"$@\"; do [ \"$prev\" = -output-directory ] && out=$a; prev=$a; done\n"
                          "cp \"$(dirname \"$0\")/made.pdf\" \"$out/x.pdf\"\n"
                          "printf '! Undefined control sequence.\\nl.3 A paragraph with \\\\foo\\n"
                          "                  and the rest.\\n' > \"$out/x.log\"\n"
                          "exit 1\n"));
  Settings::WriteString(QStringLiteral("XelatexPath"), tex + QStringLiteral("/xelatex"));
  const QString output = Work(QStringLiteral("past.pdf"));
  QFile earlier(output);
  QVERIFY(earlier.open(QIODevice::WriteOnly));
  earlier.write("an earlier export");
  earlier.close();
  m_dialogs.answers << qMakePair(output, QStringLiteral("Default"));
  QVERIFY(m_frame->OnCommand(ID_FILE_EXPORT_PDF));
  // The warning quotes the error line and its "l.3" line but not the indented continuation after
  // them.
  QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Orvel: XeLaTeX made the PDF, but went past these errors; the "
                                                     "PDF may not show everything as intended:\n"
                                                     "! Undefined control sequence.\nl.3 A paragraph with \\foo")});
  QCOMPARE(m_boxes.icons.last(), QMessageBox::Warning);
  QCOMPARE(Read(output), pdf);
}

void TestExportFrame::pdfWithoutXeLaTeXAsksToDownload() {
  QVERIFY(OpenRich());
  const QString output = Work(QStringLiteral("stored.html"));
  m_dialogs.answers << qMakePair(output, QStringLiteral("Default"));
  QVERIFY(m_frame->OnCommand(ID_FILE_EXPORT_HTML));
  // A folder that does not exist, with a space in its name, stands for a missing XeLaTeX; an HTML
  // export is stored first, so that the PDF attempts can be shown to leave it alone.
  Settings::WriteString(QStringLiteral("XelatexPath"), m_work.path() + QStringLiteral("/no tex here/xelatex"));

  // The question is asked both times. Only Ok opens an address, and neither answer shows a save
  // dialog or changes the stored export.
  for (QMessageBox::StandardButton answer : {QMessageBox::Ok, QMessageBox::Cancel}) {
    m_boxes.shown.clear();
    m_shell.urls.clear();
    m_boxes.answer = answer;
    QVERIFY(m_frame->OnCommand(ID_FILE_EXPORT_PDF));
    QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Orvel: Export to PDF requires XeLaTeX. Download it now?")});
    QCOMPARE(m_shell.urls.size(), answer == QMessageBox::Ok ? 1 : 0);
  }
  QCOMPARE(m_dialogs.calls.size(), 1);  // no save dialog for PDF
  QCOMPARE(m_frame->m_exportKind, ExportKind::HtmlPage);
  QVERIFY(RepeatEnabled());
}

ORVEL_FRAME_TEST_MAIN(TestExportFrame)
// Without a title, the pages and the book are named by the document's file, and the book's language is
// a real language tag, not the locale's name "C".
void TestExportFrame::untitledDocumentIsNamedByItsFile() {
  // The title comes from the file name with only its last suffix removed, so "field notes.v2.md"
  // gives "field notes.v2", space included.
  const QString document = Work(QStringLiteral("field notes.v2.md"));
  QFile file(document);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("Plain text without a title.\n");
  file.close();
  QVERIFY(m_frame->Document().Open(document));
  // HTML page and slides write the same file in turn; each must carry the title.
  for (const int command : {ID_FILE_EXPORT_HTML, ID_FILE_EXPORT_SLIDES}) {
    const QString output = Work(QStringLiteral("untitled.html"));
    m_dialogs.answers << qMakePair(output, QStringLiteral("Default"));
    QVERIFY(m_frame->OnCommand(command));
    const QString page = QString::fromUtf8(Read(output));
    QVERIFY2(page.contains(QStringLiteral("<title>field notes.v2</title>")), qPrintable(page));
  }
  const QString book = Work(QStringLiteral("untitled.epub"));
  m_dialogs.answers << qMakePair(book, QStringLiteral("Default"));
  QVERIFY(m_frame->OnCommand(ID_FILE_EXPORT_EPUB));
  QProcess unzip;
  // unzip -p writes the package entry to standard output, where its title and language are read.
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), book, QStringLiteral("EPUB/content.opf")});
  QVERIFY(unzip.waitForFinished());
  const QString package = QString::fromUtf8(unzip.readAllStandardOutput());
  QVERIFY2(package.contains(QStringLiteral(">field notes.v2</dc:title>")), qPrintable(package));
  // The expected language is worked out by the test from the system locale with LanguageTag.
  QVERIFY2(package.contains(QStringLiteral("<dc:language>%1</dc:language>").arg(LanguageTag(QLocale::system()))),
           qPrintable(package));
  QCOMPARE(m_boxes.shown, QStringList());

  // A title of the document's own, and its language, are kept.
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("---\ntitle: Own title\nlang: fr-CA\n---\nTexte.\n");
  file.close();
  QVERIFY(m_frame->Document().Open(document));
  m_dialogs.answers << qMakePair(book, QStringLiteral("Default"));
  QVERIFY(m_frame->OnCommand(ID_FILE_EXPORT_EPUB));
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), book, QStringLiteral("EPUB/content.opf")});
  QVERIFY(unzip.waitForFinished());
  const QString own = QString::fromUtf8(unzip.readAllStandardOutput());
  QVERIFY2(own.contains(QStringLiteral(">Own title</dc:title>")) &&
               own.contains(QStringLiteral("<dc:language>fr-CA</dc:language>")),
           qPrintable(own));
}

// Pandoc gone after start-up, or a PandocPath that names nothing: the user is told which program could
// not be started and what to do, not the system call's words; opening adds no plea to report an error.
void TestExportFrame::pandocThatCannotStartIsNamed() {
  QVERIFY(OpenRich());
  const QString gone = Work(QStringLiteral("gone/pandoc"));
  // A path in a folder that does not exist, so pandoc cannot be started at all.
  Settings::WriteString(QStringLiteral("PandocPath"), gone);
  // The message names the program and the settings file, and says how to proceed.
  const QString expected =
      QStringLiteral("Pandoc could not be run. The program \u201C%1\u201D could not be started: it does not exist.\n"
                     "The PandocPath setting of %2 names \u201C%1\u201D: correct it, or remove it to use the Pandoc "
                     "found on PATH, then try again.")
          .arg(gone, Settings::FileName());
  const QString output = Work(QStringLiteral("never.html"));
  m_dialogs.answers << qMakePair(output, QStringLiteral("Default"));
  QVERIFY(m_frame->OnCommand(ID_FILE_EXPORT_HTML));
  // The export shows it after "Error: " and writes no file.
  QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Error: ") + expected});
  QVERIFY(!QFile::exists(output));

  m_boxes.shown.clear();
  // Opening also needs pandoc, so it fails with the same text after "Orvel: ", and no address is
  // opened.
  QVERIFY(!m_frame->Document().Open(Work(QStringLiteral("rich.md"))));
  QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Orvel: ") + expected});
  QCOMPARE(m_shell.urls, QStringList());
}

#include "tst_export_frame.moc"
