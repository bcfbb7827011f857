// Start-up: the command line and its first-run rules, the whole run sequence in this process (the
// Pandoc gate with its dialog and exit code, the window it shows), and File > New starting a second
// instance of the real program that opens its own window.
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>

#include "FrameTestSupport.h"
#include "app/Run.h"
#include "app/Settings.h"
#include "convert/Pandoc.h"
#include "frame/DownloadPandocDialog.h"
#include "frame/MainFrame.h"
#include "view/CommandIds.h"

namespace {

// A document that records which document the command line asks for.
class RecordingDocument : public CDocument {
public:
  // Only the busy guard is supplied; the two other base arguments are null, and the overrides
  // below do nothing but append to calls.
  explicit RecordingDocument(CBusyGuard& busy) : CDocument(nullptr, busy, nullptr) {}
  // Records "open:" plus the path it receives and reports success, so a row can check the exact
  // path the command-line code resolved; for example, "doc.md" run from the temporary folder
  // arrives as that folder plus "/doc.md".
  bool Open(const QString& path) override {
    calls << QStringLiteral("open:") + path;
    return true;
  }
  bool OpenWelcome() override {
    calls << QStringLiteral("welcome");
    return true;
  }
  // When both happen, this entry comes after "welcome", which is how the data rows check the order
  // welcome, then recent.
  void OpenMostRecent() override { calls << QStringLiteral("recent"); }
  // Holds the calls in the order they came; each row compares the whole list against its expected
  // one.
  QStringList calls;
};

// Runs `step` every few milliseconds while the event loop runs (also inside modal loops) until it
// answers true.
class Poller : public QObject {
public:
  // The step runs from a timer rather than directly, so it also runs while Run or a modal dialog
  // spins its own event loop. It is repeated every 20 ms until it returns true, or until the
  // Poller is destroyed at the end of the test function.
  explicit Poller(std::function<bool()> step) : m_step(std::move(step)) {
    connect(&m_timer, &QTimer::timeout, this, [this] {
      if (m_step())
        m_timer.stop();
    });
    m_timer.start(20);
  }

private:
  std::function<bool()> m_step;
  QTimer m_timer;
};

// Returns the first visible main frame among the top-level widgets, or null. Hidden frames are
// skipped, so a frame that has been closed no longer counts.
CMainFrame* ShownFrame() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* frame = qobject_cast<CMainFrame*>(widget); frame && frame->isVisible())
      return frame;
  }
  return nullptr;
}

}  // namespace

class TestStartup : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void commandLineArgument_data();
  void commandLineArgument();
  void applyCommandLine_data();
  void applyCommandLine();
  void runShowsAnUntitledWindow();
  void missingPandocShowsTheDialogAndExitGivesOne();
  void checkAgainGoesOnOncePandocIsThere();
  void earlyStartOpensTheCommandLineDocument();
  void keysTypedAsTheWindowAppearsReachThePage();
  void fileNewOpensASecondInstance();

private:
  // Made the current folder in initTestCase so that relative command-line paths resolve into it.
  QTemporaryDir m_folder;
};

void TestStartup::initTestCase() {
  QVERIFY(m_folder.isValid());
  // "sub folder" lets rows test a folder argument and a ".." path through it; the two empty files
  // give an existing plain name and an existing name with a space.
  QDir(m_folder.path()).mkpath(QStringLiteral("sub folder"));
  for (const char* name : {"doc.md", "my doc.md"}) {
    QFile file(m_folder.filePath(QString::fromLatin1(name)));
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  // Relative arguments such as "doc.md" are resolved against this folder, which the expected
  // "open:" paths in applyCommandLine_data rely on.
  QDir::setCurrent(m_folder.path());
}

// An unquoted tail is kept whole, spaces included. A leading quote ends at the next quote or at
// the end of the tail, and words after the closing quote are dropped. A quote that is not first
// stays as text.
void TestStartup::commandLineArgument_data() {
  QTest::addColumn<QString>("tail");
  QTest::addColumn<QString>("argument");
  QTest::newRow("empty") << "" << "";
  QTest::newRow("switch") << "--new" << "--new";
  QTest::newRow("whole tail") << "my doc.md" << "my doc.md";
  QTest::newRow("quoted") << "\"my doc.md\"" << "my doc.md";
  QTest::newRow("quoted, words after it") << "\"my doc.md\" more words" << "my doc.md";
  QTest::newRow("quote not closed") << "\"my doc.md" << "my doc.md";
  QTest::newRow("empty quotes") << "\"\"" << "";
  QTest::newRow("quote inside") << "a\"b" << "a\"b";
}

void TestStartup::commandLineArgument() {
  QFETCH(QString, tail);
  QFETCH(QString, argument);
  QCOMPARE(CommandLineArgument(tail), argument);
  // Also checks that split arguments are joined back with single spaces, so {"my", "doc.md"} gives
  // "my doc.md".
  QCOMPARE(CommandLineTail({"my", "doc.md"}), QStringLiteral("my doc.md"));
}

// Each row gives the tail, the stored last-run version before the call, the reopen-recent setting,
// the document calls expected in order, the single warning expected (empty for none) and the
// last-run version expected afterwards.
void TestStartup::applyCommandLine_data() {
  QTest::addColumn<QString>("tail");
  QTest::addColumn<QString>("lastRunBefore");
  QTest::addColumn<bool>("openRecent");
  QTest::addColumn<QStringList>("calls");
  QTest::addColumn<QString>("warning");
  QTest::addColumn<QString>("lastRunAfter");
  const QString dir = m_folder.path();
  // With an empty tail the last-run version is always rewritten, and an empty stored value means a
  // first run, which opens the welcome document. Rows with a switch or a path expect the stored
  // value to stay empty.
  QTest::newRow("first run") << "" << "" << false << QStringList{"welcome"} << "" << "1.5";
  QTest::newRow("later run") << "" << "1.4" << false << QStringList{} << "" << "1.5";
  QTest::newRow("first run, reopen recent") << "" << "" << true << QStringList{"welcome", "recent"} << "" << "1.5";
  QTest::newRow("later run, reopen recent") << "" << "1.5" << true << QStringList{"recent"} << "" << "1.5";
  // "--new" suppresses both the welcome document and the recent file, even on a first run with
  // reopen-recent on; "--welcome" opens only the welcome document.
  QTest::newRow("--new on the first run") << "--new" << "" << true << QStringList{} << "" << "";
  QTest::newRow("--welcome") << "--welcome" << "" << true << QStringList{"welcome"} << "" << "";
  // Paths are made absolute against the current folder and their ".." parts are removed before
  // Open is called; an existing folder is handed to Open as well.
  QTest::newRow("a relative path") << "doc.md" << "" << false << QStringList{"open:" + dir + "/doc.md"} << "" << "";
  QTest::newRow("quoted with spaces, words after it")
      << "\"my doc.md\" more" << "" << false << QStringList{"open:" + dir + "/my doc.md"} << "" << "";
  QTest::newRow("spaces without quotes") << "my doc.md" << "" << false << QStringList{"open:" + dir + "/my doc.md"}
                                         << "" << "";
  QTest::newRow("dots resolved") << "sub folder/../doc.md" << "" << false << QStringList{"open:" + dir + "/doc.md"}
                                 << "" << "";
  QTest::newRow("a folder exists") << "sub folder" << "" << false << QStringList{"open:" + dir + "/sub folder"} << ""
                                   << "";
  // A path that does not exist calls nothing on the document and shows one warning naming the
  // argument as typed. Switches match only whole and case-sensitively, so "--new --welcome" and
  // "--Welcome" are taken as file names.
  QTest::newRow("missing") << "nope.md" << "" << false << QStringList{}
                           << "Orvel: File \u2018nope.md\u2019 doesn\u2019t exist." << "";
  QTest::newRow("two switches are one path") << "--new --welcome" << "" << false << QStringList{}
                                             << "Orvel: File \u2018--new --welcome\u2019 doesn\u2019t exist." << "";
  QTest::newRow("switches are case-sensitive") << "--Welcome" << "" << false << QStringList{}
                                               << "Orvel: File \u2018--Welcome\u2019 doesn\u2019t exist." << "";
  QTest::newRow("empty quotes") << "\"\"" << "" << false << QStringList{} << "Orvel: File \u2018\u2019 doesn\u2019t exist."
                                << "";
}

void TestStartup::applyCommandLine() {
  QFETCH(QString, tail);
  QFETCH(QString, lastRunBefore);
  QFETCH(bool, openRecent);
  QFETCH(QStringList, calls);
  QFETCH(QString, warning);
  QFETCH(QString, lastRunAfter);
  CBusyGuard busy;
  RecordingDocument document(busy);
  RecordingBoxes boxes;
  // Both settings are written before the call because ApplyCommandLine chooses between welcome and
  // recent from them.
  Settings::SetLastRunVersion(lastRunBefore);
  QVERIFY(Settings::WriteDword(QStringLiteral("OpenRecentFile"), openRecent ? 1 : 0));
  ApplyCommandLine(document, nullptr, tail);
  QCOMPARE(document.calls, calls);
  // An empty warning in a row means no box at all.
  QCOMPARE(boxes.shown, warning.isEmpty() ? QStringList{} : QStringList{warning});
  QCOMPARE(Settings::GetLastRunVersion(), lastRunAfter);
}

void TestStartup::runShowsAnUntitledWindow() {
  RecordingBoxes boxes;
  QString title;
  QRect geometry;
  bool focusInEditor = false;
  // Run blocks in its own event loop until the window closes, so the poller reads the frame's
  // state and closes it from inside that loop; the close is what lets Run return.
  Poller poll([&] {
    CMainFrame* frame = ShownFrame();
    if (!frame)
      return false;
    title = frame->windowTitle();
    geometry = frame->geometry();
    focusInEditor = frame->View()->isAncestorOf(frame->focusWidget());
    frame->close();
    return true;
  });
  // "--new" keeps the command line from opening a document, so the window stays untitled.
  QCOMPARE(Run(QStringLiteral("--new")), int(kExitNormal));
  QCOMPARE(title, QStringLiteral("Untitled - Orvel"));
  QVERIFY(focusInEditor);
  const CDpiScale dpi;
  // Compared after the same DPI scaling of the 700 by 480 size.
  QCOMPARE(geometry.size(), QSize(dpi.Scale(700), dpi.Scale(480)));
  // Centred on the screen's work area.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Only the horizontal centre is checked, with one pixel of slack for rounding.
  QVERIFY(qAbs(geometry.center().x() - area.center().x()) <= 1);
  QCOMPARE(boxes.shown, QStringList{});
  // After Run returns, no visible frame is left for the next test.
  QCOMPARE(ShownFrame(), nullptr);
}

void TestStartup::missingPandocShowsTheDialogAndExitGivesOne() {
  RecordingShell shell;
  // The path names a file that does not exist in the temporary folder, so the Pandoc check fails
  // and Run must stop at the dialog before any frame shows.
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), m_folder.filePath(QStringLiteral("no-pandoc"))));
  QString text;
  bool sawFrame = false;
  Poller poll([&] {
    // Any frame seen while waiting would mean the window was shown despite the missing Pandoc.
    sawFrame = sawFrame || ShownFrame();
    auto* dialog = qobject_cast<CDownloadPandocDialog*>(QApplication::activeModalWidget());
    if (!dialog)
      return false;
    text = dialog->findChild<QLabel*>()->text();
    dialog->findChild<QPushButton*>(QStringLiteral("1019"))->click();  // Download: the dialog stays
    dialog->findChild<QPushButton*>(QStringLiteral("1020"))->click();  // Check Again: still no Pandoc
    // If the dialog closed anyway, nothing more is clicked, and the checks after Run report what
    // happened.
    if (!dialog->isVisible())
      return true;
    dialog->findChild<QPushButton*>(QStringLiteral("2"))->click();  // Exit
    return true;
  });
  // Exit on the dialog makes Run return the no-Pandoc code instead of running the window.
  QCOMPARE(Run(QStringLiteral("--new")), int(kExitNoPandoc));
  QVERIFY(!sawFrame);
  // Download opened exactly one URL through the recording shell.
  QCOMPARE(shell.urls, QStringList{QString::fromLatin1(WebPages::kPandocDownload)});
  QVERIFY2(text.contains(QStringLiteral("2.15")) && text.contains(QStringLiteral("3.0")) &&
               text.contains(QStringLiteral("package \u201Cpandoc\u201D")),
           qPrintable(text));
  // The user is told that the setting names a program that is not there, and where the setting is.
  QVERIFY2(text.contains(QStringLiteral("PandocPath setting in ") + Settings::FileName()) &&
               text.contains(QStringLiteral("\u201C%1\u201D, which does not exist")
                                 .arg(m_folder.filePath(QStringLiteral("no-pandoc")))),
           qPrintable(text));
  // Empties the setting again so the later tests are not held by the missing path.
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), QString()));
}

void TestStartup::checkAgainGoesOnOncePandocIsThere() {
  // Needs a supported Pandoc, because emptying the setting inside the dialog must make Check Again
  // succeed.
  if (!IsPandocVersionSupported())
    QSKIP("no supported Pandoc on PATH");
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), m_folder.filePath(QStringLiteral("no-pandoc"))));
  QString title;
  Poller poll([&] {
    if (auto* dialog = qobject_cast<CDownloadPandocDialog*>(QApplication::activeModalWidget())) {
      Settings::WriteString(QStringLiteral("PandocPath"), QString());  // Pandoc is installed meanwhile
      dialog->findChild<QPushButton*>(QStringLiteral("1020"))->click();
      // Returning false keeps the poller going, so it later finds the frame once the dialog has
      // closed.
      return false;
    }
    CMainFrame* frame = ShownFrame();
    if (!frame)
      return false;
    title = frame->windowTitle();
    frame->close();
    return true;
  });
  QCOMPARE(Run(QStringLiteral("--new")), int(kExitNormal));
  QCOMPARE(title, QStringLiteral("Untitled - Orvel"));
}

void TestStartup::earlyStartOpensTheCommandLineDocument() {
  if (!IsPandocVersionSupported())
    QSKIP("no supported Pandoc on PATH");
  QFile file(m_folder.filePath(QStringLiteral("early.md")));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("Read *early*.\n");
  file.close();
  // Pandoc is there from the start; or it is missing when start-up begins, so that what was begun
  // early is dropped, and is installed while the Pandoc-required dialog shows.
  for (const bool missingAtFirst : {false, true}) {
    // The first round leaves the setting empty; the second names a missing file, so the dialog
    // appears.
    QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"),
                                  missingAtFirst ? m_folder.filePath(QStringLiteral("no-pandoc")) : QString()));
    // BeginStartup gets the same argument as Run, and its result is moved into Run; in both rounds
    // the checks below show the document opens.
    EarlyStart early = BeginStartup(QStringLiteral("early.md"));
    bool sawDialog = false;
    QString title;
    QByteArray text;
    Poller poll([&] {
      if (auto* dialog = qobject_cast<CDownloadPandocDialog*>(QApplication::activeModalWidget())) {
        sawDialog = true;
        Settings::WriteString(QStringLiteral("PandocPath"), QString());
        dialog->findChild<QPushButton*>(QStringLiteral("1020"))->click();
        return false;
      }
      CMainFrame* frame = ShownFrame();
      if (!frame)
        return false;
      title = frame->windowTitle();
      // Reads the editor text through the page's "getText" command, proving that the file's
      // content was loaded and not only its title.
      text = frame->View()->Execute("getText");
      frame->close();
      return true;
    });
    QCOMPARE(Run(QStringLiteral("early.md"), std::move(early)), int(kExitNormal));
    QCOMPARE(sawDialog, missingAtFirst);
    // filePath appends the whole string, so the expected title is the absolute path of early.md
    // followed by the suffix.
    QCOMPARE(title, m_folder.filePath(QStringLiteral("early.md - Orvel")));
    QVERIFY2(text.contains("Read *early*."), text.constData());
  }
}

// Keys from the window system sent the moment the window shows, while the page is still busy with its
// first rendering, reach the page in order: End, Left, Z puts Z before the last letter.
void TestStartup::keysTypedAsTheWindowAppearsReachThePage() {
  // xdotool is needed so the keys come through the window system rather than as synthetic Qt
  // events.
  if (!IsPandocVersionSupported() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    QSKIP("no supported Pandoc on PATH, or xdotool is not installed");
  const QString path = m_folder.filePath(QStringLiteral("keys.md"));
  // The whole run is repeated three times to give an ordering fault more than one chance to show,
  // and each round rewrites the file first.
  for (int round = 0; round < 3; ++round) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("abcdefghij klmnop\n");
    file.close();
    QProcess xdotool;
    QByteArray text;
    Poller poll([&] {
      CMainFrame* frame = ShownFrame();
      if (!frame)
        return false;
      // xdotool is started only once per round: the "typed" property on the frame and the empty
      // text stop later ticks from starting it again after it has finished.
      if (xdotool.state() == QProcess::NotRunning && text.isEmpty() && !frame->property("typed").toBool()) {
        frame->setProperty("typed", true);
        frame->activateWindow();  // there is no window manager under Xvfb to do it
        // "--delay 30" spaces the keys 30 ms apart. End goes to the end of the line, Left steps
        // back one place, and Z lands before the final "p".
        xdotool.start(QStringLiteral("xdotool"), {"key", "--delay", "30", "End", "Left", "Z"});
        return false;
      }
      text = frame->View()->Execute("getText");
      // Polling continues until Z appears, so the text is read only after the keys have been
      // handled.
      if (!text.contains('Z'))
        return false;
      frame->View()->SetModified(false);
      frame->close();
      return true;
    });
    QCOMPARE(Run(QStringLiteral("keys.md")), int(kExitNormal));
    // xdotool may still be running when Run returns; waiting for it makes its exit code
    // meaningful.
    if (xdotool.state() != QProcess::NotRunning)
      QVERIFY(xdotool.waitForFinished());
    QCOMPARE(xdotool.exitCode(), 0);
    // Only the start is compared; "abcdefghij klmnoZp" is the first line with Z before its last
    // letter.
    QVERIFY2(text.startsWith("abcdefghij klmnoZp"), text.constData());
  }
}

void TestStartup::fileNewOpensASecondInstance() {
  // The frame asks to start its own program with "--new"; here that program is the real one.
  RecordingShell shell;
  qint64 pid = 0;
  // Replaces the shell's program start so the frame's request launches the built binary detached.
  // The process id is kept for the window search and for the SIGTERM sent at the end.
  shell.startProgram = [&pid](const QString&, const QStringList& arguments) {
    return QProcess::startDetached(QStringLiteral(ORVEL_BINARY), arguments, QString(), &pid);
  };
  CMainFrame frame;
  QVERIFY(frame.Create());
  frame.OnCommand(ID_FILE_NEW);
  QCOMPARE(shell.started.size(), 1);
  // Each started entry is compared from its second element on, so only the arguments count.
  QCOMPARE(shell.started.first().mid(1), QStringList{"--new"});
  QVERIFY(pid > 0);
  // The new process shows a window of its own.
  auto windowOf = [pid] {
    QProcess search;
    search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(pid), "--name",
                                             "^Untitled - Orvel$"});
    search.waitForFinished();
    return !search.readAllStandardOutput().trimmed().isEmpty();
  };
  // Retried for up to 30 seconds while the second process starts; after that the process is sent
  // SIGTERM so it does not outlive the test.
  QTRY_VERIFY_WITH_TIMEOUT(windowOf(), 30000);
  ::kill(pid_t(pid), SIGTERM);
}

ORVEL_FRAME_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
