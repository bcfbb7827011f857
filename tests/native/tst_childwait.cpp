// Waits on child processes in a real window (editor page under Xvfb): export, open, import, Paste and
// Paste as Markdown with a stand-in pandoc or xelatex that never ends. The progress dialog offers
// Cancel only after a moment (a key typed as it appears cancels nothing); cancelling kills the child,
// leaves the document and the files as they were, shows no message, and the document can be saved.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "FrameTestSupport.h"
#include "app/Files.h"
#include "app/Settings.h"
#include "frame/BusyGuard.h"
#include "frame/ExportDialogs.h"
#include "frame/MainFrame.h"
#include "view/CommandIds.h"
#include "view/HeldInput.h"

namespace {

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes, bool executable = false) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    return false;
  file.close();
  return !executable || file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The processes whose command line is exactly `words`.
int ProcessesRunning(const QStringList& words) {
  const QByteArray wanted = words.join(QLatin1Char('\0')).toUtf8() + '\0';
  int count = 0;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile file(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
    if (file.open(QIODevice::ReadOnly) && file.readAll() == wanted)
      ++count;
  }
  return count;
}

// Answers the export dialog with one file and the default template.
class OneExportFile : public ExportFileDialogs {
public:
  OneExportFile() { ExportFileDialogs::SetInstance(this); }
  ~OneExportFile() override { ExportFileDialogs::SetInstance(nullptr); }
  bool GetExportFileName(QWidget*, const QString&, const QString&, const QString&, const QStringList&, QString& path,
                         QString& templateName) override {
    path = file;
    templateName = QStringLiteral("Default");
    return true;
  }
  QString file;
};

// Watches the progress dialog from inside the wait: presses Escape as soon as it appears (which must
// not cancel), then, once Cancel is offered and the file `started` exists (the stand-in program runs),
// presses Escape again or clicks Cancel (`click`). Keys and clicks go to the dialog's window, the way
// the window system delivers them.
class Canceller : public QObject {
public:
  Canceller(const QString& started, bool click) : m_started(started), m_click(click) {
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &Canceller::Poll);
    m_timer.start();
  }
  QString title;
  bool escapeEarlyIgnored = false;
  bool cancelled = false;
  bool windowDisabled = false;

private:
  void Poll() {
    CExportProgressDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* found = qobject_cast<CExportProgressDialog*>(widget); found && found->isVisible())
        dialog = found;
    }
    if (!dialog || cancelled)
      return;
    if (title.isEmpty()) {
      title = dialog->windowTitle();
      windowDisabled = dialog->parentWidget() && !dialog->parentWidget()->isEnabled();
      if (!dialog->CanCancel()) {
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        escapeEarlyIgnored = dialog->Label()->text() == QStringLiteral("Please wait...");
      }
      return;
    }
    if (!dialog->CanCancel() || !QFileInfo::exists(m_started))
      return;
    cancelled = true;
    if (m_click) {
      QPushButton* button = dialog->CancelButton();
      QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        button->mapTo(dialog, button->rect().center()));
    } else {
      QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
    }
  }
  QString m_started;
  bool m_click;
  QTimer m_timer;
};

}  // namespace

class TestChildWait : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();
  void exportCancelled_data();
  void exportCancelled();
  void conversionCancelled_data();
  void conversionCancelled();
  void keysTypedDuringAPasteFollowIt_data();
  void keysTypedDuringAPasteFollowIt();
  void aClickDuringAWaitShowsTheWait();
  void textComposedDuringAPasteFollowsIt();

private:
  QString Work(const QString& name) const { return m_work.filePath(name); }
  // Saves the document to a file of its own and answers what was written.
  QByteArray Saved();
  // A stand-in pandoc (or xelatex) that answers `-version`, marks that it started, and never ends.
  QString HangingProgram(const QString& name, const QString& sleep);

  RecordingBoxes m_boxes;
  OneExportFile m_exportFile;
  QTemporaryDir m_work;
  std::unique_ptr<CMainFrame> m_frame;
  QByteArray m_original;
};

void TestChildWait::initTestCase() {
  QVERIFY(m_work.isValid());
  for (const QString& name : {QStringLiteral("rich.md"), QStringLiteral("refs.bib"), QStringLiteral("picture.png")})
    QVERIFY(QFile::copy(QStringLiteral(ORVEL_TEST_FIXTURES "/export/") + name, Work(name)));
  QVERIFY(WriteFile(Work(QStringLiteral("other.md")), "Another document.\n"));
  QVERIFY(WriteFile(Work(QStringLiteral("page.html")), "<p>Imported page.</p>"));
  m_frame = std::make_unique<CMainFrame>();
  m_frame->resize(700, 480);
  QVERIFY(m_frame->Create());
  QVERIFY(ActivateWindow(m_frame.get()));
}

void TestChildWait::cleanupTestCase() {
  m_frame.reset();
}

void TestChildWait::init() {
  // Keys of the case before that wait for its last command (a save) go to its document first.
  QTRY_COMPARE(HeldInput::Instance().SetAsideCount(), 0);
  Settings::WriteString(QStringLiteral("PandocPath"), QString());
  Settings::WriteString(QStringLiteral("XelatexPath"), QString());
  QVERIFY(m_frame->Document().Open(Work(QStringLiteral("rich.md"))));
  m_original = Saved();
  QVERIFY(!m_original.isEmpty());
  m_boxes.shown.clear();
  QFile::remove(Work(QStringLiteral("started")));
}

void TestChildWait::cleanup() {
  Settings::WriteString(QStringLiteral("PandocPath"), QString());
  Settings::WriteString(QStringLiteral("XelatexPath"), QString());
}

QByteArray TestChildWait::Saved() {
  const QString path = Work(QStringLiteral("saved.md"));
  QFile::remove(path);
  if (!m_frame->Document().Save(path))
    return QByteArray();
  return Read(path);
}

QString TestChildWait::HangingProgram(const QString& name, const QString& sleep) {
  const QString path = Work(name);
  const QByteArray script = "#!/bin/sh\n"
                            "if [ \"$1\" = -version ]; then echo 'XeTeX 3.14 (TeX Live)'; exit 0; fi\n"
                            ": > '" + QFile::encodeName(Work(QStringLiteral("started"))) + "'\n"
                            "exec sleep " + sleep.toLatin1() + "\n";
  return WriteFile(path, script, true) ? path : QString();
}

void TestChildWait::exportCancelled_data() {
  QTest::addColumn<int>("command");
  QTest::addColumn<QString>("hanging");  // which program never ends
  QTest::newRow("PDF: xelatex") << ID_FILE_EXPORT_PDF << "xelatex";
  QTest::newRow("HTML: pandoc") << ID_FILE_EXPORT_HTML << "pandoc";
}

void TestChildWait::exportCancelled() {
  QFETCH(int, command);
  QFETCH(QString, hanging);
  const QString sleep = QStringLiteral("1234.9");
  const QString program = HangingProgram(hanging, sleep);
  QVERIFY(!program.isEmpty());
  Settings::WriteString(hanging == QLatin1String("xelatex") ? QStringLiteral("XelatexPath")
                                                            : QStringLiteral("PandocPath"),
                        program);
  m_exportFile.file = Work(QStringLiteral("exported"));
  QVERIFY(WriteFile(m_exportFile.file, "an earlier export"));

  Canceller canceller(Work(QStringLiteral("started")), false);
  QVERIFY(m_frame->OnCommand(command));
  QCOMPARE(canceller.title, QStringLiteral("Exporting"));
  QVERIFY(canceller.windowDisabled);
  QVERIFY(canceller.escapeEarlyIgnored);
  QVERIFY2(canceller.cancelled, qPrintable(m_boxes.shown.join(QLatin1Char('\n'))));
  QVERIFY(QFileInfo::exists(Work(QStringLiteral("started"))));
  QCOMPARE(ProcessesRunning({QStringLiteral("sleep"), sleep}), 0);
  QCOMPARE(m_boxes.shown, QStringList());
  QCOMPARE(Read(m_exportFile.file), QByteArray("an earlier export"));
  QVERIFY(m_frame->isEnabled());
  QCOMPARE(m_frame->Document().Path(), Work(QStringLiteral("rich.md")));
  QCOMPARE(Saved(), m_original);
}

void TestChildWait::conversionCancelled_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("title");
  QTest::newRow("open") << "open" << "Opening";
  QTest::newRow("import") << "import" << "Importing";
  QTest::newRow("paste as Markdown") << "paste markdown" << "Pasting";
  QTest::newRow("paste HTML: no plain text instead") << "paste html" << "Pasting";
}

void TestChildWait::conversionCancelled() {
  QFETCH(QString, action);
  QFETCH(QString, title);
  const QString sleep = QStringLiteral("1234.8");
  const QString pandoc = HangingProgram(QStringLiteral("pandoc"), sleep);
  QVERIFY(!pandoc.isEmpty());
  Settings::WriteString(QStringLiteral("PandocPath"), pandoc);
  auto* data = new QMimeData;
  data->setText(QStringLiteral("# Pasted heading\n\nPasted text.\n"));
  if (action == QLatin1String("paste html"))
    data->setHtml(QStringLiteral("<h1>Pasted heading</h1><p>Pasted text.</p>"));
  QGuiApplication::clipboard()->setMimeData(data);

  Canceller canceller(Work(QStringLiteral("started")), true);
  if (action == QLatin1String("open")) {
    QVERIFY(!m_frame->Document().Open(Work(QStringLiteral("other.md"))));
  } else if (action == QLatin1String("import")) {
    QVERIFY(!m_frame->Document().Import(Work(QStringLiteral("page.html")), QStringLiteral("html")));
  } else {
    QVERIFY(m_frame->OnCommand(action == QLatin1String("paste html") ? ID_EDIT_PASTE : ID_EDIT_PASTE_AS_MARKDOWN));
  }
  QCOMPARE(canceller.title, title);
  QVERIFY(canceller.windowDisabled);
  QVERIFY(canceller.escapeEarlyIgnored);
  QVERIFY(canceller.cancelled);
  QCOMPARE(ProcessesRunning({QStringLiteral("sleep"), sleep}), 0);
  QCOMPARE(m_boxes.shown, QStringList());
  QVERIFY(m_frame->isEnabled());
  QCOMPARE(m_frame->Document().Path(), Work(QStringLiteral("rich.md")));
  QVERIFY(!m_frame->View()->IsModified());
  QCOMPARE(Saved(), m_original);
}

void TestChildWait::keysTypedDuringAPasteFollowIt_data() {
  QTest::addColumn<bool>("fromTheServer");
  QTest::newRow("QTest keys") << false;
  QTest::newRow("keys of the window system") << true;
}

// HTML on the clipboard is converted by a Pandoc that takes a while (its progress dialog appears); keys
// typed meanwhile, Space and Return among them, cancel nothing and reach the page after the paste, in
// the order typed; Ctrl+S typed behind them saves the document with every one of them.
void TestChildWait::keysTypedDuringAPasteFollowIt() {
  QFETCH(bool, fromTheServer);
  if (fromTheServer && QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    QSKIP("xdotool is not installed");
  const QString pandoc = Work(QStringLiteral("slow-pandoc"));
  QVERIFY(WriteFile(pandoc, "#!/bin/sh\n: > '" + QFile::encodeName(Work(QStringLiteral("started"))) +
                                "'\nsleep 1.6\nexec pandoc \"$@\"\n",
                    true));
  Settings::WriteString(QStringLiteral("PandocPath"), pandoc);
  const QString document = Work(QStringLiteral("typed.md"));
  QVERIFY(WriteFile(document, "Another document.\n"));
  QVERIFY(m_frame->Document().Open(document));
  auto* data = new QMimeData;
  data->setHtml(QStringLiteral("<p>Pasted <b>bold</b> words.</p>"));
  QGuiApplication::clipboard()->setMimeData(data);
  QWidget* page = m_frame->View()->WebView()->focusProxy();
  QVERIFY(ActivateWindow(m_frame.get()));
  m_frame->View()->setFocus();
  QTRY_VERIFY(page->hasFocus());
  QTest::keyClick(page, Qt::Key_End, Qt::ControlModifier);

  // The keys come while Pandoc runs: before its dialog appears and after.
  const QString typed = QStringLiteral("TYPED one two");
  QProcess xdotool;
  QTimer typist;
  int next = 0;
  typist.setInterval(100);
  QObject::connect(&typist, &QTimer::timeout, [&] {
    if (!QFileInfo::exists(Work(QStringLiteral("started"))))
      return;
    if (fromTheServer) {
      typist.stop();
      xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                QStringLiteral("100"), typed});
      return;
    }
    if (next < typed.size())
      QTest::keyClick(QApplication::focusWidget(), typed.at(next).toLatin1());
    else if (next == typed.size())
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    else
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    if (++next > typed.size() + 1)
      typist.stop();
  });
  // Return on its own: `xdotool type` does not type a line feed as Return.
  QProcess returnKey;
  QObject::connect(&xdotool, &QProcess::finished, [&] {
    returnKey.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return"),
                                                QStringLiteral("ctrl+s")});
  });
  typist.start();
  QVERIFY(m_frame->OnCommand(ID_EDIT_PASTE));
  if (fromTheServer) {
    // xdotool may be done before the paste is.
    QTRY_VERIFY(xdotool.state() == QProcess::NotRunning && returnKey.state() == QProcess::NotRunning);
    QCOMPARE(xdotool.exitCode(), 0);
  }
  // Every key after the pasted text, in the order typed; Return made a new (empty) paragraph; Ctrl+S
  // wrote them all.
  QTRY_VERIFY2(Read(document).contains("Pasted **bold** words.TYPED one two\n\n"), Read(document).constData());
  QVERIFY(!m_frame->View()->IsModified());
  const QByteArray saved = Read(document);
  QVERIFY2(saved.startsWith("Another document.") && saved.count("TYPED") == 1, saved.constData());
  QCOMPARE(m_boxes.shown, QStringList());
}

// A click on the window during a wait is refused, not kept for later (what it points at is about to
// change): the wait shows its progress dialog at once, long before its time, the click neither moves the
// focus nor cancels the wait, and the focus is where it was afterwards.
void TestChildWait::aClickDuringAWaitShowsTheWait() {
  QWidget window;
  auto* edit = new QLineEdit(&window);
  auto* other = new QLineEdit(&window);
  other->move(0, 60);
  window.resize(300, 120);
  QVERIFY(ActivateWindow(&window));
  edit->setFocus();
  QTRY_VERIFY(edit->hasFocus());

  CBusyGuard guard;
  QSemaphore finish;
  bool dialogShown = false;
  bool windowDisabled = false;
  bool clickFocused = false;
  // Runs inside the wait, which has just begun; the click is handled before mouseClick returns.
  QTimer::singleShot(0, &window, [&] {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, other->geometry().center());
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<CExportProgressDialog*>(widget) && widget->isVisible())
        dialogShown = true;
    }
    windowDisabled = !window.isEnabled();
    clickFocused = other->hasFocus();
    finish.release();
  });
  // The dialog would show a minute after the start, when no click came.
  const bool ran = guard.RunChildren(&window, QStringLiteral("Pasting"), 60000, [&finish] { finish.acquire(); });
  QVERIFY(ran);
  QVERIFY(dialogShown);
  QVERIFY(windowDisabled);
  QVERIFY(!clickFocused);
  QVERIFY(window.isEnabled());
  QTRY_VERIFY(edit->hasFocus());
  QCOMPARE(other->text(), QString());
}

// Text that the input method composes while a paste converts (a dead key and its letter: the input
// method sends the composed text to what has the keyboard) reaches the page after the paste, in its
// place among the keys typed around it.
void TestChildWait::textComposedDuringAPasteFollowsIt() {
  const QString pandoc = Work(QStringLiteral("slow-pandoc"));
  QVERIFY(WriteFile(pandoc, "#!/bin/sh\n: > '" + QFile::encodeName(Work(QStringLiteral("started"))) +
                                "'\nsleep 1.6\nexec pandoc \"$@\"\n",
                    true));
  Settings::WriteString(QStringLiteral("PandocPath"), pandoc);
  const QString document = Work(QStringLiteral("composed.md"));
  QVERIFY(WriteFile(document, "Another document.\n"));
  QVERIFY(m_frame->Document().Open(document));
  auto* data = new QMimeData;
  data->setHtml(QStringLiteral("<p>Pasted words.</p>"));
  QGuiApplication::clipboard()->setMimeData(data);
  QWidget* page = m_frame->View()->WebView()->focusProxy();
  QVERIFY(ActivateWindow(m_frame.get()));
  m_frame->View()->setFocus();
  QTRY_VERIFY(page->hasFocus());
  QTest::keyClick(page, Qt::Key_End, Qt::ControlModifier);

  QTimer typist;
  typist.setInterval(50);
  QObject::connect(&typist, &QTimer::timeout, [&] {
    if (!QFileInfo::exists(Work(QStringLiteral("started"))))
      return;
    typist.stop();
    QTest::keyClick(QApplication::focusWidget(), 'a');
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u00e9"));
    QCoreApplication::sendEvent(QApplication::focusObject(), &composed);
    QTest::keyClick(QApplication::focusWidget(), 'b');
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
  });
  typist.start();
  QVERIFY(m_frame->OnCommand(ID_EDIT_PASTE));
  // A loaded machine may take a while over the paste: its time is not what is checked.
  QTRY_VERIFY2_WITH_TIMEOUT(Read(document).contains("Pasted words.a\xc3\xa9" "b\n"), Read(document).constData(),
                            30000);
  QCOMPARE(m_boxes.shown, QStringList());
}

ORVEL_FRAME_TEST_MAIN(TestChildWait)
#include "tst_childwait.moc"
