// The document lifecycle in a real window (editor page under Xvfb) with the real pandoc: open, edit and
// save under the writer settings, failures that must change nothing, the save prompt, Save As, import,
// reload, autosave, the recent-document list and the welcome document, and the guard that keeps
// operations, dialogs, page calls and close requests from running inside one another.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QImage>
#include <QtTest>
#include <functional>
#include <memory>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "FrameTestSupport.h"
#include "app/Files.h"
#include "app/Settings.h"
#include "convert/Pandoc.h"
#include "convert/Scripts.h"
#include "convert/WriterOptions.h"
#include "frame/ExportDialogs.h"
#include "frame/FileDialogs.h"
#include "frame/MainFrame.h"
#include "frame/RecentDocuments.h"
#include "view/CommandIds.h"
#include "view/HeldInput.h"

Q_DECLARE_METATYPE(WriterOptions)

namespace {

QSettings Store() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvel"), QStringLiteral("Orvel"));
}

// Every setting a test here changes, back to its default.
void ResetSettings() {
  QSettings store = Store();
  for (const char* key : {"AtxHeadings", "LinksStyle", "TablesStyle", "CodeBlocksStyle", "InlineMathStyle",
                          "SaveUnwrapped", "Newlines", "Autosave", "PandocPath", "DefaultExtension"})
    store.remove(QString::fromLatin1(key));
  store.sync();
}

QString Fixture(const QString& name) {
  return QStringLiteral(ORVEL_TEST_FIXTURES "/lifecycle/") + name;
}

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool Write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// One log of what the user is shown, boxes and file dialogs alike, in order.
QStringList g_events;

// Message boxes answered from a list (Ok once it is empty, or when the answer is not among the box's
// buttons); `during` runs while a box is "shown".
class ScriptedBoxes : public MessageBoxes {
public:
  ScriptedBoxes() { MessageBoxes::SetInstance(this); }
  ~ScriptedBoxes() override { MessageBoxes::SetInstance(nullptr); }
  QMessageBox::StandardButton Show(QWidget*, const QString& text, const QString& caption, QMessageBox::Icon icon,
                                   QMessageBox::StandardButtons buttons) override {
    shown << caption + QStringLiteral(": ") + text;
    icons << icon;
    options << CurrentOptions();
    g_events << QStringLiteral("box: ") + text;
    if (during) {
      auto hook = during;
      hook();
    }
    // A question that went away by itself answers as Escape would.
    if (CurrentOptions().closer && CurrentOptions().closer->IsClosed())
      return CurrentOptions().escapeButton;
    const QMessageBox::StandardButton answer = answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst();
    return buttons.testFlag(answer) ? answer : QMessageBox::Ok;
  }
  void Reset() {
    shown.clear();
    icons.clear();
    options.clear();
    answers.clear();
    during = nullptr;
  }
  QStringList shown;
  QList<QMessageBox::Icon> icons;
  QList<Options> options;  // what each box asked for beyond Show's arguments
  QList<QMessageBox::StandardButton> answers;
  std::function<void()> during;
};

// File dialogs that answer from lists (empty: cancelled) and record what they were asked.
class FakeDialogs : public FileDialogs {
public:
  FakeDialogs() { FileDialogs::SetInstance(this); }
  ~FakeDialogs() override { FileDialogs::SetInstance(nullptr); }
  QString GetOpenFileName(QWidget*, const QString& filter, const QString& suffix) override {
    calls << QStringLiteral("open|%1|%2").arg(filter, suffix);
    g_events << QStringLiteral("open dialog");
    return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
  }
  QString GetSaveFileName(QWidget*, const QString& filter, const QString& suffix) override {
    calls << QStringLiteral("save|%1|%2").arg(filter, suffix);
    g_events << QStringLiteral("save dialog");
    return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
  }
  void Reset() {
    calls.clear();
    openAnswers.clear();
    saveAnswers.clear();
  }
  QStringList calls;
  QStringList openAnswers;
  QStringList saveAnswers;
};

// For its lifetime the thread accesses files as an ordinary user, so that permissions hold even when
// the tests run as root.
class OrdinaryUserScope {
public:
  OrdinaryUserScope() : m_root(::geteuid() == 0) {
    if (m_root)
      ::setfsuid(65534);
  }
  ~OrdinaryUserScope() {
    if (m_root)
      ::setfsuid(0);
  }

private:
  bool m_root;
};

// A program standing in for pandoc: it swallows its input and prints `output` and `error`, then
// exits with `code`.
QString FakePandoc(const QString& folder, const QByteArray& output, const QByteArray& error, int code) {
  const QString path = folder + QStringLiteral("/fake-pandoc");
  QByteArray script = "#!/bin/sh\ncat >/dev/null\nprintf '%s' '" + output + "'\nprintf '%s' '" + error +
                      "' >&2\nexit " + QByteArray::number(code) + "\n";
  Write(path, script);
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

// A program standing in for pandoc that converts as pandoc does, `seconds` after it was started.
QString SlowPandoc(const QString& folder, int seconds) {
  const QString path = folder + QStringLiteral("/slow-pandoc");
  Write(path, "#!/bin/sh\ncase \"$1\" in --version) exec pandoc \"$@\";; esac\nsleep " + QByteArray::number(seconds) +
                  "\nexec pandoc \"$@\"\n");
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

// The Markdown the writer makes of sample.md with "Edited " typed before its title, default settings.
const char kEditedSample[] =
    "Edited Sample\n"
    "=============\n"
    "\n"
    "A paragraph with a [link](https://example.org/page) and the formula $$x^2$$.\n"
    "\n"
    "Section\n"
    "-------\n"
    "\n"
    "| Left | Right |\n"
    "|------|-------|\n"
    "| 1    | 2     |\n"
    "\n"
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
    "code line\n"
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n";

const QString kSupport = QString::fromLatin1(WebPages::kSupport);

// For its lifetime the page takes `ms` longer to install every document it is given (loadPandocJson),
// also after it is loaded anew: long enough for the Opening progress to offer Cancel. Like the program's
// bridge script, the script may reach a new renderer after the document was created: a load that
// finishes without it gets it then.
class SlowDocumentInstall {
public:
  SlowDocumentInstall(QWebEnginePage* page, int ms) : m_page(page) {
    const QString source = QStringLiteral(
        "window.slowInstallMs = %1; if (!window.slowInstallWrapped) { window.slowInstallWrapped = true;"
        " (function () { var real = window.loadPandocJson;"
        " Object.defineProperty(window, 'loadPandocJson', { configurable: true,"
        "  set: function (f) { real = f; },"
        "  get: function () { return function () { var end = Date.now() + window.slowInstallMs;"
        "   while (Date.now() < end) {} return real.apply(this, arguments); }; } }); })(); } true").arg(ms);
    m_script.setName(QStringLiteral("slow-install"));
    m_script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    m_script.setWorldId(QWebEngineScript::MainWorld);
    m_script.setRunsOnSubFrames(false);
    m_script.setSourceCode(source);
    m_page->scripts().insert(m_script);
    RunJs(m_page, source);
    // Sent without waiting for its answer: loadFinished comes from inside Qt WebEngine, where a wait
    // for the page never ends.
    QObject::connect(m_page, &QWebEnginePage::loadFinished, &m_context, [this, source](bool ok) {
      if (ok && m_page->scripts().contains(m_script))
        m_page->runJavaScript(source);
    });
  }
  ~SlowDocumentInstall() {
    if (m_page && m_page->scripts().contains(m_script))
      RunJs(m_page, QStringLiteral("window.slowInstallMs = 0; true"));
    Stop();
  }
  // Documents install at their own speed from the next load of the page on.
  void Stop() {
    if (m_page)
      m_page->scripts().remove(m_script);
  }

private:
  QWebEnginePage* m_page;
  QWebEngineScript m_script;
  QObject m_context;  // ends the connection with the object
};

// Acts on the progress dialogs that come up, once they offer Cancel: `act` gets the dialog. Only those
// for which `wanted` holds then are acted on and counted: a loaded machine may show the progress of a
// step that usually ends before it would appear.
class ProgressWatcher : public QObject {
public:
  ProgressWatcher(std::function<bool()> wanted, std::function<void(CExportProgressDialog*)> act)
      : m_wanted(std::move(wanted)), m_act(std::move(act)) {
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<CExportProgressDialog*>(widget);
        if (!dialog || !dialog->isVisible() || !dialog->CanCancel() || m_done.contains(dialog) || !m_wanted())
          continue;
        m_done << dialog;
        ++seen;
        m_act(dialog);
      }
    });
    m_timer.start();
  }
  int seen = 0;

private:
  std::function<bool()> m_wanted;
  std::function<void(CExportProgressDialog*)> m_act;
  QList<QPointer<CExportProgressDialog>> m_done;
  QTimer m_timer;
};

// The number of seconds a question about a page that does not respond names.
int SilentSeconds(const QString& question) {
  const QRegularExpression number(QStringLiteral("no answer for (\\d+) seconds"));
  const QRegularExpressionMatch match = number.match(question);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

}  // namespace

class TestLifecycle : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();

  void saveFollowsTheSettings_data();
  void saveFollowsTheSettings();
  void pageWritesWhatTheScriptWrites_data();
  void pageWritesWhatTheScriptWrites();
  void writerErrorWritesNothing();
  void failedOpenChangesNothing_data();
  void failedOpenChangesNothing();
  void openShowsTheWaitCursor();
  void failedSaveKeepsFileAndFlag();
  void saveAsOntoAFolderFails();
  void saveAsOntoAPipeFails();
  void querySaveChanges_data();
  void querySaveChanges();
  void openAndSaveAsDialogs();
  void imagesResolveFromTheFolderOfSaveAs_data();
  void imagesResolveFromTheFolderOfSaveAs();
  void recentListAcrossWindows();
  void recentListMergedFromTwoWindows();
  void closedWindowLeavesTheOtherItsProgress();
  void recentListReading_data();
  void recentListReading();
  void recentListPathsAreExact();
  void autosaveConditions_data();
  void autosaveConditions();
  void autosaveTimerSavesAnEdit();
  void fileChangedElsewhereIsOverwrittenOnlyWhenAsked_data();
  void fileChangedElsewhereIsOverwrittenOnlyWhenAsked();
  void autosaveLeavesAFileChangedElsewhere();
  void busyFrameDefersOrDropsWork();
  void closeDuringAnOperationComesBack();
  void import_data();
  void import();
  void importFailureKeepsTheDocument();
  void reload();
  void filesBesideTheDocumentAreKept();
  void welcomeDocument();
  void foldersAndLinks_data();
  void foldersAndLinks();
  void openDecodesTheFile_data();
  void openDecodesTheFile();
  void invalidBytesAreReplacedAndTheRestSavedAsItWas();
  void openingTellsWhatTheEditorLeavesOut();
  void openingNamesEachKindThatSavingChanges_data();
  void openingNamesEachKindThatSavingChanges();
  void lostPageIsReportedAndTheDocumentReloaded_data();
  void lostPageIsReportedAndTheDocumentReloaded();
  void busyPageKeepsItsTextUnlessTheUserRestarts_data();
  void busyPageKeepsItsTextUnlessTheUserRestarts();
  void silentPageIsAskedAboutAgainUntilGivenUp();
  void closeWhileACallWaitsOffersToGiveUp_data();
  void closeWhileACallWaitsOffersToGiveUp();
  void closeFromTheWindowSystemWhileASaveWaitsForASilentPage_data();
  void closeFromTheWindowSystemWhileASaveWaitsForASilentPage();
  void openingProgressTakesNoTypedCancel();
  void cancelledInstallKeepsTheWindowOnItsDocument_data();
  void cancelledInstallKeepsTheWindowOnItsDocument();

private:
  CMainFrame* Frame() const { return m_frame.get(); }
  CEditorView* View() const { return m_frame->View(); }
  QByteArray Document() const { return View()->Execute("getTextJson"); }
  QString BaseUrl() const {
    return RunJs(View()->Page(), QStringLiteral("var b = document.querySelector('base'); b ? b.getAttribute('href') : ''"))
        .toString();
  }
  // A copy of fixture `name` in the test's folder under `as`.
  QString CopyFixture(const QString& name, const QString& as);
  // Types `text` at the start of the document, as a user does.
  bool TypeAtStart(const QString& text);

  QTemporaryDir m_dir;
  ScriptedBoxes m_boxes;
  FakeDialogs m_dialogs;
  RecordingShell m_shell;
  std::unique_ptr<CMainFrame> m_frame;
};

void TestLifecycle::initTestCase() {
  if (!IsPandocVersionSupported())
    QSKIP("no supported pandoc on this machine");
  QVERIFY(m_dir.isValid());
  m_frame = std::make_unique<CMainFrame>();
  m_frame->resize(700, 480);
  QVERIFY(m_frame->Create());
  m_frame->Document().New();
  QVERIFY(ActivateWindow(m_frame.get()));
}

void TestLifecycle::cleanupTestCase() {
  m_frame.reset();
}

void TestLifecycle::init() {
  ResetSettings();
  m_boxes.Reset();
  m_dialogs.Reset();
  m_shell.urls.clear();
  g_events.clear();
  if (m_frame) {
    m_frame->Document().New();
    View()->SetModified(false);
    m_frame->UpdateTitle();
  }
}

QString TestLifecycle::CopyFixture(const QString& name, const QString& as) {
  const QString path = m_dir.filePath(as);
  QFile::remove(path);
  return Write(path, Read(Fixture(name))) ? path : QString();
}

bool TestLifecycle::TypeAtStart(const QString& text) {
  if (!ActivateWindow(Frame()))
    return false;
  QWidget* page = View()->WebView()->focusProxy();
  View()->setFocus();
  if (!QTest::qWaitFor([page] { return page->hasFocus(); }))
    return false;
  RunJs(View()->Page(), QStringLiteral("document.querySelector('[contenteditable=true]').focus(); true"));
  QTest::keyClick(page, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClicks(page, text);
  return QTest::qWaitFor([this, text] { return View()->IsModified() && Document().contains(text.toUtf8()); });
}

// --- Open, edit, save ---

void TestLifecycle::saveFollowsTheSettings_data() {
  QTest::addColumn<QString>("setting");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QStringList>("replacements");  // pairs: text of the default save, and what it becomes
  const QString table = "| Left | Right |\n|------|-------|\n| 1    | 2     |\n";
  const QString tildes = QString(80, QLatin1Char('~'));
  QTest::newRow("defaults") << "" << "" << QStringList{};
  QTest::newRow("Newlines Windows") << "Newlines" << "Windows" << QStringList{"\n", "\r\n"};
  QTest::newRow("Newlines in other case") << "Newlines" << "windows" << QStringList{};
  QTest::newRow("AtxHeadings") << "AtxHeadings" << "1"
                               << QStringList{"Edited Sample\n=============", "# Edited Sample", "Section\n-------",
                                              "## Section"};
  QTest::newRow("LinksStyle reference")
      << "LinksStyle" << "reference"
      << QStringList{"[link](https://example.org/page) and the formula $$x^2$$.\n",
                     "[link][1] and the formula $$x^2$$.\n\n[1]: https://example.org/page\n"};
  QTest::newRow("TablesStyle grid")
      << "TablesStyle" << "grid"
      << QStringList{table, "+------+-------+\n| Left | Right |\n+======+=======+\n| 1    | 2     |\n+------+-------+\n"};
  QTest::newRow("CodeBlocksStyle backticks") << "CodeBlocksStyle" << "backticks" << QStringList{tildes, "```"};
  QTest::newRow("InlineMathStyle single-dollar") << "InlineMathStyle" << "single-dollar"
                                                 << QStringList{"$$x^2$$", "$x^2$"};
}

void TestLifecycle::saveFollowsTheSettings() {
  QFETCH(QString, setting);
  QFETCH(QString, value);
  QFETCH(QStringList, replacements);
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("style.md"));
  QVERIFY(Frame()->Document().Open(path));
  QCOMPARE(Frame()->Document().Path(), path);
  QCOMPARE(Frame()->Title(), path + QStringLiteral(" - Orvel"));
  QCOMPARE(BaseUrl(), MakeDocumentUrl(path).toString(QUrl::FullyEncoded));
  QVERIFY(TypeAtStart(QStringLiteral("Edited ")));
  QCOMPARE(Frame()->Title(), path + QStringLiteral("* - Orvel"));
  // The settings are read when saving, not when opening.
  if (!setting.isEmpty())
    QVERIFY(Settings::WriteString(setting, value));
  Frame()->OnCommand(ID_FILE_SAVE);
  QString expected = QString::fromUtf8(kEditedSample);
  for (int i = 0; i + 1 < replacements.size(); i += 2) {
    QVERIFY2(expected.contains(replacements[i]), qPrintable(replacements[i]));
    expected.replace(replacements[i], replacements[i + 1]);
  }
  QCOMPARE(QString::fromUtf8(Read(path)), expected);
  QCOMPARE(int(View()->IsModified()), 0);
  QCOMPARE(Frame()->Title(), path + QStringLiteral(" - Orvel"));
  QCOMPARE(m_boxes.shown, QStringList{});
  QCOMPARE(m_dialogs.calls, QStringList{});
}

// Saving takes the Markdown that the page's writer gives; it must be, byte for byte, what the
// converter script gives for the page's editor JSON, under every writer option.
void TestLifecycle::pageWritesWhatTheScriptWrites_data() {
  QTest::addColumn<QString>("source");
  QTest::addColumn<WriterOptions>("options");
  const struct {
    const char* name;
    WriterOptions options;
  } sets[] = {
      {"defaults", WriterOptions()},
      {"clipboard", WriterOptions::ForClipboard()},
      {"all flipped", {false, true, true, false, true, true}},
  };
  for (const char* source : {"pandoc/constructs.md", "pandoc/tables.md", "pandoc/unicode.md", "markdown/escaping.md",
                             "lifecycle/sample.md"})
    for (const auto& set : sets)
      QTest::addRow("%s, %s", source, set.name) << QString::fromLatin1(source) << set.options;
}

void TestLifecycle::pageWritesWhatTheScriptWrites() {
  QFETCH(QString, source);
  QFETCH(WriterOptions, options);
  QByteArray pandocJson;
  QVERIFY(PandocToJson(Read(QStringLiteral(ORVEL_TEST_FIXTURES "/") + source), QStringLiteral("markdown-smart"),
                       pandocJson));
  QCOMPARE(View()->Execute("setPandocJson", pandocJson), QByteArray("true"));
  QByteArray error;
  const QByteArray expected = WriteMarkdown(Document(), options, &error);
  QVERIFY2(!expected.isEmpty(), error.constData());
  QCOMPARE(View()->Execute("getTextToSave", MarkdownWriterOptions(options)), "M" + expected);
}

// A writer that fails is reported as a formatting error with its message; nothing is written and the
// document stays modified. (The page's writer is made to fail here; its own error answers are covered
// by the page tests.)
void TestLifecycle::writerErrorWritesNothing() {
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("writer-error.md"));
  QVERIFY(Frame()->Document().Open(path));
  QVERIFY(TypeAtStart(QStringLiteral("Edited ")));
  RunJs(View()->Page(), QStringLiteral("window.savedGetTextToSave = window.getTextToSave;"
                                       " window.getTextToSave = function () { return 'EError: ERR099\\n'; }; true"));
  m_boxes.answers = {QMessageBox::Ok};
  Frame()->OnCommand(ID_FILE_SAVE);
  RunJs(View()->Page(), QStringLiteral("window.getTextToSave = window.savedGetTextToSave; true"));
  QCOMPARE(Read(path), Read(Fixture(QStringLiteral("sample.md"))));
  QCOMPARE(int(View()->IsModified()), 1);
  QCOMPARE(m_boxes.shown,
           (QStringList{QStringLiteral("Orvel: Formatting Error. Please report this to Orvel support.\n\nError: ERR099"),
                        QStringLiteral("Orvel: Error writing file!\nThe document could not be written as Markdown "
                                       "(Error: ERR099).")}));
  QCOMPARE(m_shell.urls, QStringList{kSupport});
  // The page's own writer saves again.
  Frame()->OnCommand(ID_FILE_SAVE);
  QCOMPARE(QString::fromUtf8(Read(path)), QString::fromUtf8(kEditedSample));
  QCOMPARE(int(View()->IsModified()), 0);
}

void TestLifecycle::failedOpenChangesNothing_data() {
  QTest::addColumn<QString>("failure");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("offersSupport");
  // (The file's own failures name the file; `message` is what the box's text starts with, the rest
  // follows the path.)
  QTest::newRow("pandoc prints broken JSON")
      << "broken" << "Orvel: Pandoc's answer could not be read: not valid JSON" << true;
  QTest::newRow("the page rejects the tree")
      << "rejected" << "Orvel: The editor could not show this document.\nPlease report error to Orvel support." << true;
  QTest::newRow("pandoc fails") << "fails" << "Orvel: pandoc: cannot parse.\nPlease report error to Orvel support."
                                << true;
  QTest::newRow("the path is a folder") << "folder" << "Orvel: \u2018%1\u2019 is a folder, not a document." << false;
  QTest::newRow("the file is missing")
      << "missing" << "Orvel: The file \u2018%1\u2019 could not be read: No such file or directory." << false;
  QTest::newRow("a FIFO") << "fifo" << "Orvel: \u2018%1\u2019 is not a regular file" << false;
  QTest::newRow("a link to /dev/zero") << "zero" << "Orvel: \u2018%1\u2019 is not a regular file" << false;
  QTest::newRow("a program") << "program" << "Orvel: \u2018%1\u2019 is not a text document." << false;
  QTest::newRow("UTF-16 without byte-order mark")
      << "utf16" << "Orvel: \u2018%1\u2019 is not a text document." << false;
}

void TestLifecycle::failedOpenChangesNothing() {
  QFETCH(QString, failure);
  QFETCH(QString, message);
  QFETCH(bool, offersSupport);
  const QString first = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("first.md"));
  QString second = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("second.md"));
  const QByteArray secondBytes = Read(second);
  QVERIFY(Frame()->Document().Open(first));
  QVERIFY(TypeAtStart(QStringLiteral("Edited ")));
  const QByteArray document = Document();
  const QString title = Frame()->Title();
  const QStringList recent = Frame()->Document().RecentDocuments().Paths();
  const QString base = BaseUrl();
  m_boxes.Reset();

  const QByteArray rejected = R"({"pandoc-api-version":[1,22,2,1],"meta":{},"blocks":[{"t":"Para","c":[)"
                              R"({"t":"Math","c":[{"t":"Odd"},"x"]},{"t":"Space"}]}]})";
  QString pandoc;
  if (failure == QStringLiteral("broken"))
    pandoc = FakePandoc(m_dir.path(), "{", "", 0);
  else if (failure == QStringLiteral("rejected"))
    pandoc = FakePandoc(m_dir.path(), rejected, "", 0);
  else if (failure == QStringLiteral("fails"))
    pandoc = FakePandoc(m_dir.path(), "", "pandoc: cannot parse\n", 1);
  else if (failure == QStringLiteral("folder"))
    second = m_dir.path();
  else if (failure == QStringLiteral("missing"))
    second = m_dir.filePath(QStringLiteral("no such file.md"));
  if (failure == QStringLiteral("fifo")) {
    second = m_dir.filePath(QStringLiteral("fifo.md"));
    QFile::remove(second);
    QCOMPARE(::mkfifo(QFile::encodeName(second).constData(), 0600), 0);
  } else if (failure == QStringLiteral("zero")) {
    second = m_dir.filePath(QStringLiteral("zero.md"));
    QFile::remove(second);
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), second));
  } else if (failure == QStringLiteral("program")) {
    second = m_dir.filePath(QStringLiteral("program.md"));
    QFile program(QStringLiteral("/proc/self/exe"));
    QVERIFY(program.open(QIODevice::ReadOnly));
    QVERIFY(Write(second, program.read(200000)));
  } else if (failure == QStringLiteral("utf16")) {
    second = m_dir.filePath(QStringLiteral("utf16.md"));
    QVERIFY(Write(second, QByteArray("#\0 \0T\0i\0t\0l\0e\0\n\0", 16)));
  }
  if (!pandoc.isEmpty())
    QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), pandoc));

  // The message about the failure comes with the ordinary cursor again.
  bool waitCursorOverMessage = true;
  m_boxes.during = [&] { waitCursorOverMessage = QApplication::overrideCursor() != nullptr; };
  QVERIFY(!Frame()->Document().Open(second));
  Settings::WriteString(QStringLiteral("PandocPath"), QString());
  QVERIFY(!waitCursorOverMessage);
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  QCOMPARE(m_boxes.shown.size(), 1);
  if (message.contains(QStringLiteral("%1")))
    message = message.arg(second);
  QVERIFY2(m_boxes.shown.first().startsWith(message), qPrintable(m_boxes.shown.first()));
  QCOMPARE(m_shell.urls, offersSupport ? QStringList{kSupport} : QStringList{});
  QCOMPARE(Frame()->Document().Path(), first);
  QCOMPARE(Frame()->Title(), title);
  QCOMPARE(Frame()->Document().RecentDocuments().Paths(), recent);
  QCOMPARE(int(View()->IsModified()), 1);
  QCOMPARE(Document(), document);
  QCOMPARE(BaseUrl(), base);

  // Save writes the edited document to its own file, and to no other.
  Frame()->OnCommand(ID_FILE_SAVE);
  QCOMPARE(Read(first), QByteArray(kEditedSample));
  QCOMPARE(Read(m_dir.filePath(QStringLiteral("second.md"))), secondBytes);
  QCOMPARE(int(View()->IsModified()), 0);
}

// While a document is read, converted and put into the page, the program shows the wait cursor; the
// page calls of the open let the event loop run, where the cursor is looked at.
void TestLifecycle::openShowsTheWaitCursor() {
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("waiting.md"));
  QList<int> shapes;
  QTimer probe;
  probe.setInterval(0);
  connect(&probe, &QTimer::timeout, [&] {
    const QCursor* cursor = QApplication::overrideCursor();
    shapes << (cursor ? int(cursor->shape()) : -1);
  });
  probe.start();
  QVERIFY(Frame()->Document().Open(path));
  probe.stop();
  QVERIFY(!shapes.isEmpty());
  QVERIFY2(shapes.count(int(Qt::WaitCursor)) == shapes.size(), qPrintable(QString::number(shapes.first())));
  QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestLifecycle::failedSaveKeepsFileAndFlag() {
  // A document in a folder that becomes read-only: Save, then autosave fail and leave the file alone.
  const QString folder = m_dir.filePath(QStringLiteral("locked"));
  QVERIFY(QDir().mkpath(folder));
  const QString path = folder + QStringLiteral("/doc.md");
  QVERIFY(Write(path, Read(Fixture(QStringLiteral("sample.md")))));
  const QByteArray before = Read(path);
  QVERIFY(Frame()->Document().Open(path));
  QVERIFY(TypeAtStart(QStringLiteral("Edited ")));
  const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
  const auto locked = open & ~QFileDevice::Permissions(QFileDevice::WriteOwner);
  QVERIFY(QFile::setPermissions(m_dir.path(), open));
  QVERIFY(QFile::setPermissions(folder, locked));
  QVERIFY(Settings::WriteDword(QStringLiteral("Autosave"), 1));
  // The ordinary user reads the settings as well.
  const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
  QVERIFY(QFile::setPermissions(config, open));
  {
    OrdinaryUserScope user;
    Frame()->OnCommand(ID_FILE_SAVE);
    // Autosave reports a run of failures once, not at every tick.
    Frame()->Document().OnAutosaveTick();
    Frame()->Document().OnAutosaveTick();
  }
  QCOMPARE(Read(path), before);
  QCOMPARE(int(View()->IsModified()), 1);
  QCOMPARE(Frame()->Title(), path + QStringLiteral("* - Orvel"));
  QCOMPARE(m_boxes.shown.size(), 2);
  for (const QString& shown : m_boxes.shown) {
    QVERIFY2(shown.startsWith(QStringLiteral("Orvel: Error writing file!\nCannot create file")) &&
                 shown.contains(QStringLiteral("Permission denied")),
             qPrintable(shown));
  }
  QCOMPARE(m_boxes.icons, (QList<QMessageBox::Icon>{QMessageBox::Warning, QMessageBox::Warning}));

  // Once the folder is writable again the next tick saves; a new failure is reported again.
  QVERIFY(QFile::setPermissions(folder, open));
  Frame()->Document().OnAutosaveTick();
  QCOMPARE(Read(path), QByteArray(kEditedSample));
  QCOMPARE(int(View()->IsModified()), 0);
  QVERIFY(TypeAtStart(QStringLiteral("More ")));
  QVERIFY(QFile::setPermissions(folder, locked));
  {
    OrdinaryUserScope user;
    Frame()->Document().OnAutosaveTick();
  }
  QVERIFY(QFile::setPermissions(folder, open));
  QCOMPARE(m_boxes.shown.size(), 3);
  QCOMPARE(Read(path), QByteArray(kEditedSample));
}

void TestLifecycle::saveAsOntoAFolderFails() {
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("save-as.md"));
  QVERIFY(Frame()->Document().Open(path));
  QVERIFY(TypeAtStart(QStringLiteral("Edited ")));
  const QString folder = m_dir.filePath(QStringLiteral("a folder.md"));
  QVERIFY(QDir().mkpath(folder));
  m_dialogs.saveAnswers = QStringList{folder};
  Frame()->OnCommand(ID_FILE_SAVE_AS);
  QCOMPARE(m_boxes.shown.size(), 1);
  QVERIFY2(m_boxes.shown.first().startsWith(QStringLiteral("Orvel: Error writing file!\nCannot write file: ")) &&
               m_boxes.shown.first().endsWith(QStringLiteral("Is a directory")),
           qPrintable(m_boxes.shown.first()));
  QVERIFY(QFileInfo(folder).isDir());
  QCOMPARE(Frame()->Document().Path(), path);
  QCOMPARE(int(View()->IsModified()), 1);
  QCOMPARE(Read(path), Read(Fixture(QStringLiteral("sample.md"))));
}

// Save As onto a FIFO tells why, as Open does, and leaves the FIFO and the document as they were.
void TestLifecycle::saveAsOntoAPipeFails() {
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("save-as-pipe.md"));
  QVERIFY(Frame()->Document().Open(path));
  QVERIFY(TypeAtStart(QStringLiteral("Edited ")));
  const QString fifo = m_dir.filePath(QStringLiteral("pipe.md"));
  QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  m_dialogs.saveAnswers = QStringList{fifo};
  Frame()->OnCommand(ID_FILE_SAVE_AS);
  QCOMPARE(m_boxes.shown,
           QStringList{QStringLiteral("Orvel: Error writing file!\n\u2018%1\u2019 is not a regular file (it is a pipe, a "
                                      "device or a socket) and cannot be written as a document.")
                           .arg(fifo)});
  struct stat info {};
  QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
  QVERIFY(S_ISFIFO(info.st_mode));
  QCOMPARE(Frame()->Document().Path(), path);
  QCOMPARE(int(View()->IsModified()), 1);
}

// --- The save prompt ---

void TestLifecycle::querySaveChanges_data() {
  QTest::addColumn<bool>("modified");
  QTest::addColumn<bool>("titled");
  QTest::addColumn<int>("answer");
  QTest::addColumn<QString>("save");  // what the save does: "ok", "fails", "cancelled" (Save As only)
  QTest::addColumn<bool>("result");
  QTest::addColumn<QString>("shown");  // the boxes shown, "|"-separated, by their first words
  QTest::addColumn<bool>("written");
  const int Y = QMessageBox::Yes, N = QMessageBox::No, C = QMessageBox::Cancel;
  const struct {
    const char* name;
    bool modified, titled;
    int answer;
    const char* save;
    bool result;
    const char* shown;
    bool written;
  } rows[] = {
      {"not modified, titled", false, true, Y, "ok", true, "", false},
      {"not modified, untitled", false, false, Y, "ok", true, "", false},
      {"titled, Cancel", true, true, C, "ok", false, "Save changes?", false},
      {"titled, No", true, true, N, "ok", true, "Save changes?", false},
      {"titled, Yes, saved", true, true, Y, "ok", true, "Save changes?", true},
      {"titled, Yes, save fails", true, true, Y, "fails", false, "Save changes?|Error writing file!", false},
      {"untitled, Cancel", true, false, C, "ok", false, "Save changes?", false},
      {"untitled, No", true, false, N, "ok", true, "Save changes?", false},
      {"untitled, Yes, saved as", true, false, Y, "ok", true, "Save changes?|save dialog", true},
      {"untitled, Yes, save as fails", true, false, Y, "fails", false,
       "Save changes?|save dialog|Error writing file!", false},
      {"untitled, Yes, save as cancelled", true, false, Y, "cancelled", false, "Save changes?|save dialog", false},
  };
  for (const auto& row : rows)
    QTest::newRow(row.name) << row.modified << row.titled << row.answer << QString::fromLatin1(row.save)
                            << row.result << QString::fromLatin1(row.shown) << row.written;
}

void TestLifecycle::querySaveChanges() {
  QFETCH(bool, modified);
  QFETCH(bool, titled);
  QFETCH(int, answer);
  QFETCH(QString, save);
  QFETCH(bool, result);
  QFETCH(QString, shown);
  QFETCH(bool, written);
  const QString fixture = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("prompt.md"));
  const QString saveAsPath = m_dir.filePath(QStringLiteral("prompt-saved-as.md"));
  QFile::remove(saveAsPath);
  const QString failing = m_dir.filePath(QStringLiteral("gone/prompt.md"));  // its folder does not exist
  QString target;
  if (titled) {
    QVERIFY(Frame()->Document().Open(fixture));
    target = save == QStringLiteral("fails") ? failing : fixture;
    Frame()->Document().Adopt(target, 0);
  } else {
    target = save == QStringLiteral("fails") ? failing : saveAsPath;
    if (save != QStringLiteral("cancelled"))
      m_dialogs.saveAnswers = QStringList{target};
  }
  View()->SetModified(modified);
  const QString pathBefore = Frame()->Document().Path();
  const QByteArray fixtureBytes = Read(fixture);
  g_events.clear();
  m_boxes.answers = {QMessageBox::StandardButton(answer)};

  QCOMPARE(Frame()->Document().QuerySaveChanges(), result);

  QStringList events;
  for (const QString& event : g_events)
    events << event.section(QLatin1Char('\n'), 0, 0).remove(QStringLiteral("box: "));
  for (QString& event : events) {
    if (event.startsWith(QStringLiteral("Error writing file!")))
      event = QStringLiteral("Error writing file!");
  }
  QCOMPARE(events.join(QLatin1Char('|')), shown);
  const bool saved = written && QFileInfo::exists(target) &&
                     Read(target) != Read(Fixture(QStringLiteral("sample.md")));
  QCOMPARE(saved, written);
  if (!written && titled)
    QCOMPARE(Read(fixture), fixtureBytes);
  if (!titled && !written)
    QVERIFY(!QFileInfo::exists(saveAsPath));
  QCOMPARE(int(View()->IsModified()), written ? 0 : int(modified));
  QCOMPARE(Frame()->Document().Path(), !titled && written ? saveAsPath : pathBefore);
}

void TestLifecycle::openAndSaveAsDialogs() {
  // File > Open asks for the file first and only then about unsaved changes; cancelled, it asks nothing.
  QVERIFY(Settings::WriteString(QStringLiteral("DefaultExtension"), QStringLiteral("markdown")));
  const QString filter = QStringLiteral("Markdown Files (*.markdown *.text *.md *.markdown *.mdown *.mkdn *.mkd "
                                        "*.mdwn *.mdtxt *.mdtext *.rmd *.mmd);;All Files (*)");
  QCOMPARE(CDocument::MarkdownFilter(), filter);
  View()->SetModified(true);
  Frame()->OnCommand(ID_FILE_OPEN);
  QCOMPARE(g_events, QStringList{QStringLiteral("open dialog")});
  QCOMPARE(m_dialogs.calls, QStringList{QStringLiteral("open|%1|markdown").arg(filter)});

  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("chosen.md"));
  g_events.clear();
  m_dialogs.openAnswers = QStringList{path};
  m_boxes.answers = {QMessageBox::No};
  Frame()->OnCommand(ID_FILE_OPEN);
  QCOMPARE(g_events, (QStringList{QStringLiteral("open dialog"), QStringLiteral("box: Save changes?")}));
  QCOMPARE(Frame()->Document().Path(), path);
  QCOMPARE(int(View()->IsModified()), 0);

  // Save As keeps the export; the document takes the new path, tops the list, and its relative paths
  // resolve from the new file.
  const QString copy = m_dir.filePath(QStringLiteral("chosen copy.markdown"));
  m_dialogs.calls.clear();
  m_dialogs.saveAnswers = QStringList{copy};
  Frame()->m_exportKind = ExportKind::HtmlPage;
  QVERIFY(Frame()->Document().SaveAs());
  QCOMPARE(m_dialogs.calls, QStringList{QStringLiteral("save|%1|markdown").arg(filter)});
  QCOMPARE(Frame()->Document().Path(), copy);
  QCOMPARE(Frame()->Title(), copy + QStringLiteral(" - Orvel"));
  QCOMPARE(Frame()->Document().RecentDocuments().At(0), copy);
  QVERIFY(Frame()->m_exportKind == ExportKind::HtmlPage);
  QCOMPARE(BaseUrl(), MakeDocumentUrl(copy).toString(QUrl::FullyEncoded));
  QVERIFY(QFileInfo::exists(copy));

  // Save on an untitled document is Save As; cancelling it changes nothing.
  Frame()->Document().New();
  View()->SetModified(true);
  m_dialogs.calls.clear();
  Frame()->OnCommand(ID_FILE_SAVE);
  QCOMPARE(m_dialogs.calls.size(), 1);
  QVERIFY(Frame()->Document().Path().isEmpty());
  QCOMPARE(int(View()->IsModified()), 1);
  QVERIFY(Frame()->m_exportKind == ExportKind::None);
}

void TestLifecycle::imagesResolveFromTheFolderOfSaveAs_data() {
  QTest::addColumn<QString>("before");
  QTest::newRow("new document") << "new";
  QTest::newRow("document opened in another folder") << "opened";
  QTest::newRow("document imported from another folder") << "imported";
}

void TestLifecycle::imagesResolveFromTheFolderOfSaveAs() {
  // Both folders hold a "pic.png", told apart by their widths.
  QFETCH(QString, before);
  const QString other = m_dir.filePath(QStringLiteral("elsewhere"));
  const QString chosen = m_dir.filePath(QStringLiteral("saved here"));
  QVERIFY(QDir().mkpath(other) && QDir().mkpath(chosen));
  for (const auto& [folder, width] : {std::pair{other, 3}, std::pair{chosen, 7}}) {
    QImage image(width, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(folder + QStringLiteral("/pic.png")));
  }
  if (before == "opened") {
    QVERIFY(Write(other + QStringLiteral("/doc.md"), "Text.\n"));
    QVERIFY(Frame()->Document().Open(other + QStringLiteral("/doc.md")));
  } else if (before == "imported") {
    QVERIFY(Write(other + QStringLiteral("/doc.md"), "Text.\n"));
    QVERIFY(Frame()->Document().Open(other + QStringLiteral("/doc.md")));
    QVERIFY(Write(other + QStringLiteral("/page.html"), "<p>Imported.</p>\n"));
    m_dialogs.openAnswers = QStringList{other + QStringLiteral("/page.html")};
    Frame()->OnCommand(ID_FILE_IMPORT_HTML);
    QVERIFY(Frame()->Document().Path().isEmpty());
  }
  const QString path = chosen + QStringLiteral("/doc.md");
  m_dialogs.saveAnswers = QStringList{path};
  QVERIFY(Frame()->Document().SaveAs());
  QCOMPARE(Frame()->Document().Path(), path);

  // Insert Image's page call with a path relative to the new folder: the image comes from there.
  View()->Execute("insertImage", "pic.png");
  const QString expected = QUrl::fromLocalFile(chosen + QStringLiteral("/pic.png")).toString(QUrl::FullyEncoded);
  const QString probe = QStringLiteral(
      "var i = document.querySelector('.ImageBorder img');"
      " i && i.complete ? i.naturalWidth + ' ' + i.src : ''");
  QTRY_COMPARE(RunJs(View()->Page(), probe).toString(), QStringLiteral("7 ") + expected);
  // The file keeps the relative path.
  Frame()->OnCommand(ID_FILE_SAVE);
  QVERIFY2(Read(path).contains("](pic.png)"), Read(path).constData());
}

// --- The recent-document list ---

namespace {

QStringList RecentMenu(CMainFrame* frame) {
  QStringList captions;
  for (int id = ID_FILE_MRU_FIRST; id <= ID_FILE_MRU_LAST; ++id) {
    for (QAction* item : frame->MenuItems(id))
      captions << item->text() + (item->isEnabled() ? QString() : QStringLiteral(" (off)"));
  }
  return captions;
}

}  // namespace

void TestLifecycle::recentListAcrossWindows() {
  QSettings store = Store();
  store.remove(CRecentDocumentList::GroupName());
  store.sync();
  QStringList paths;
  for (int i = 0; i < 10; ++i)
    paths << CopyFixture(QStringLiteral("sample.md"), QStringLiteral("recent-%1.md").arg(i));
  QStringList expected;  // newest first: the tenth document drops the first
  for (int i = 9; i >= 1; --i)
    expected << paths[i];
  QStringList captions;
  for (int i = 0; i < 9; ++i)
    captions << QStringLiteral("&%1 %2").arg(i + 1).arg(expected[i]);
  {
    CMainFrame frame;
    QVERIFY(frame.Create());
    frame.Document().New();
    // With nothing stored the menu keeps its one item, which is not greyed.
    QCOMPARE(RecentMenu(&frame), QStringList{QStringLiteral("No Recent Files")});
    for (const QString& path : paths)
      QVERIFY(frame.Document().Open(path));
    QCOMPARE(frame.Document().RecentDocuments().Paths(), expected);
    QCOMPARE(RecentMenu(&frame), captions);
  }
  QSettings written = Store();
  written.beginGroup(CRecentDocumentList::GroupName());
  QCOMPARE(written.value(QStringLiteral("DocumentCount")).toString(), QStringLiteral("9"));
  for (int i = 1; i <= 9; ++i)
    QCOMPARE(written.value(QStringLiteral("Document%1").arg(i)).toString(), expected[i - 1]);
  QVERIFY(!written.contains(QStringLiteral("Document10")));

  // The next window reads the same list; a missing file is reported and only its entry goes.
  CMainFrame frame;
  QVERIFY(frame.Create());
  frame.Document().New();
  QCOMPARE(frame.Document().RecentDocuments().Paths(), expected);
  QCOMPARE(RecentMenu(&frame), captions);
  QVERIFY(QFile::remove(expected[4]));
  frame.MenuItems(ID_FILE_MRU_FIRST + 4).first()->trigger();
  QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Orvel: File %1 doesn't exist.").arg(expected[4])});
  QCOMPARE(m_boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
  QStringList remaining = expected;
  remaining.removeAt(4);
  QCOMPARE(frame.Document().RecentDocuments().Paths(), remaining);
  QCOMPARE(RecentMenu(&frame).size(), 8);
  // An entry that exists opens (after the save prompt) and moves to the top.
  frame.View()->SetModified(true);
  m_boxes.Reset();
  m_boxes.answers = {QMessageBox::No};
  frame.MenuItems(ID_FILE_MRU_FIRST + 2).first()->trigger();
  QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Orvel: Save changes?")});
  QCOMPARE(frame.Document().Path(), remaining[2]);
  QCOMPARE(frame.Document().RecentDocuments().At(0), remaining[2]);
  // The newest entry is what start-up reopens; when its file is gone nothing happens.
  frame.Document().New();
  frame.Document().OpenMostRecent();
  QCOMPARE(frame.Document().Path(), remaining[2]);
  QVERIFY(QFile::remove(remaining[2]));
  frame.Document().New();
  m_boxes.Reset();
  frame.Document().OpenMostRecent();
  QVERIFY(frame.Document().Path().isEmpty());
  QCOMPARE(m_boxes.shown, QStringList{});
}

// A window that closes leaves another window of the program its own wait: opening a document there
// still converts while the window's events run, its progress (with Cancel) shown over that window.
void TestLifecycle::closedWindowLeavesTheOtherItsProgress() {
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("after-close.md"));
  {
    CMainFrame other;
    QVERIFY(other.Create());
  }
  Settings::WriteString(QStringLiteral("PandocPath"), SlowPandoc(m_dir.path(), 2));
  QWidget* over = nullptr;
  ProgressWatcher watcher([&] { return !View()->IsWaitingLong(); },
                          [&](CExportProgressDialog* dialog) { over = dialog->parentWidget(); });
  QVERIFY(Frame()->Document().Open(path));
  QCOMPARE(watcher.seen, 1);
  QCOMPARE(over, static_cast<QWidget*>(Frame()));
  QVERIFY(Document().contains("Sample"));
}

// Each window used to write its whole list when it closed, so the last one to close dropped what the
// other had opened. Now each window's additions and removals go onto the list stored at that moment.
void TestLifecycle::recentListMergedFromTwoWindows() {
  QStringList paths;
  for (const char* name : {"old-1", "old-2", "first-a", "first-b", "second-a"})
    paths << CopyFixture(QStringLiteral("sample.md"), QLatin1String(name) + QStringLiteral(".md"));
  const QString old1 = paths[0], old2 = paths[1], firstA = paths[2], firstB = paths[3], secondA = paths[4];
  {
    QSettings store = Store();
    store.remove(CRecentDocumentList::GroupName());
    store.beginGroup(CRecentDocumentList::GroupName());
    store.setValue(QStringLiteral("DocumentCount"), QStringLiteral("9"));
    store.setValue(QStringLiteral("Document1"), old1);
    store.setValue(QStringLiteral("Document2"), old2);
    store.endGroup();
    store.sync();
  }
  auto first = std::make_unique<CMainFrame>();
  auto second = std::make_unique<CMainFrame>();
  QVERIFY(first->Create());
  QVERIFY(second->Create());
  first->Document().New();
  second->Document().New();
  QCOMPARE(second->Document().RecentDocuments().Paths(), (QStringList{old1, old2}));
  QVERIFY(first->Document().Open(firstA));
  QVERIFY(first->Document().Open(firstB));
  QVERIFY(second->Document().Open(secondA));
  QVERIFY(second->Document().Open(old2));  // moved to the front here
  // The first window drops an entry whose file is gone.
  QVERIFY(QFile::remove(old1));
  m_boxes.Reset();
  first->MenuItems(ID_FILE_MRU_FIRST + 2).first()->trigger();
  QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Orvel: File %1 doesn't exist.").arg(old1)});
  QCOMPARE(first->Document().RecentDocuments().Paths(), (QStringList{firstB, firstA, old2}));

  first.reset();
  second.reset();
  const QStringList merged{old2, secondA, firstB, firstA};
  QSettings written = Store();
  written.beginGroup(CRecentDocumentList::GroupName());
  for (int i = 1; i <= merged.size(); ++i)
    QCOMPARE(written.value(QStringLiteral("Document%1").arg(i)).toString(), merged[i - 1]);
  QVERIFY(!written.contains(QStringLiteral("Document%1").arg(merged.size() + 1)));
  written.endGroup();

  // A list written twice applies its changes once: the other window's entries stay in front.
  CRecentDocumentList list;
  QVERIFY(list.Read());
  list.Add(firstA);
  CRecentDocumentList other;
  QVERIFY(other.Read());
  QVERIFY(list.Write());
  QCOMPARE(list.Paths(), (QStringList{firstA, old2, secondA, firstB}));
  other.Add(secondA);
  QVERIFY(other.Write());
  QVERIFY(list.Write());
  QVERIFY(list.Read());
  QCOMPARE(list.Paths(), (QStringList{secondA, firstA, old2, firstB}));
}

void TestLifecycle::recentListReading_data() {
  QTest::addColumn<QString>("ini");  // "key=value" lines of the group, ";"-separated; "-" for no group
  QTest::addColumn<bool>("read");
  QTest::addColumn<int>("capacity");
  QTest::addColumn<QStringList>("paths");
  QTest::newRow("no group") << "-" << false << 9 << QStringList{};
  QTest::newRow("no DocumentCount") << "Document1=/a.md" << false << 9 << QStringList{};
  QTest::newRow("DocumentCount not a number") << "DocumentCount=many;Document1=/a.md" << false << 9 << QStringList{};
  QTest::newRow("DocumentCount 1 reads as 2")
      << "DocumentCount=1;Document1=/a.md;Document2=/b.md;Document3=/c.md" << true << 2
      << QStringList{"/a.md", "/b.md"};
  QTest::newRow("DocumentCount 40 reads as 16") << "DocumentCount=40;Document16=/p.md;Document1=/a.md" << true << 16
                                                << QStringList{"/a.md", "/p.md"};
  QTest::newRow("gaps, empty values and lists are skipped")
      << "DocumentCount=9;Document1=/a.md;Document2=;Document3=@list;Document5=/e.md" << true << 9
      << QStringList{"/a.md", "/e.md"};
  QTest::newRow("a path twice is one entry, the newer") << "DocumentCount=9;Document1=/a.md;Document2=/b.md;Document3=/a.md"
                                                        << true << 9 << QStringList{"/a.md", "/b.md"};
}

void TestLifecycle::recentListReading() {
  QFETCH(QString, ini);
  QFETCH(bool, read);
  QFETCH(int, capacity);
  QFETCH(QStringList, paths);
  {
    QSettings store = Store();
    store.remove(CRecentDocumentList::GroupName());
    if (ini != QStringLiteral("-")) {
      store.beginGroup(CRecentDocumentList::GroupName());
      for (const QString& line : ini.split(QLatin1Char(';'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString value = line.section(QLatin1Char('='), 1);
        if (value == QStringLiteral("@list"))
          store.setValue(key, QStringList{QStringLiteral("/x.md"), QStringLiteral("/y.md")});
        else
          store.setValue(key, value);
      }
    }
    store.sync();
  }
  CRecentDocumentList list;
  QCOMPARE(list.Read(), read);
  QCOMPARE(list.Capacity(), capacity);
  QCOMPARE(list.Paths(), paths);
}

void TestLifecycle::recentListPathsAreExact() {
  // Two names that differ in letter case are two files; a long path is kept whole.
  const QString upper = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("Case.md"));
  const QString lower = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("case.md"));
  const QString deep = m_dir.filePath(QString(120, QLatin1Char('d')) + QLatin1Char('/') + QString(120, QLatin1Char('e')) +
                                      QStringLiteral("/long & deep.md"));
  QVERIFY(deep.size() > 259);
  QVERIFY(Write(deep, Read(Fixture(QStringLiteral("sample.md")))));
  for (const QString& path : {upper, lower, deep, upper})
    QVERIFY(Frame()->Document().Open(path));
  const QStringList recent = Frame()->Document().RecentDocuments().Paths();
  QCOMPARE(recent.mid(0, 3), (QStringList{upper, deep, lower}));
  QCOMPARE(Frame()->MenuItems(ID_FILE_MRU_FIRST + 1).first()->text(),
           QStringLiteral("&2 ") + QString(deep).replace(QStringLiteral("&"), QStringLiteral("&&")));
}

// --- Autosave and the guard ---

void TestLifecycle::autosaveConditions_data() {
  QTest::addColumn<bool>("titled");
  QTest::addColumn<bool>("modified");
  QTest::addColumn<bool>("autosave");
  QTest::addColumn<bool>("saves");
  QTest::newRow("all three") << true << true << true << true;
  QTest::newRow("untitled") << false << true << true << false;
  QTest::newRow("not modified") << true << false << true << false;
  QTest::newRow("Autosave off") << true << true << false << false;
}

void TestLifecycle::autosaveConditions() {
  QFETCH(bool, titled);
  QFETCH(bool, modified);
  QFETCH(bool, autosave);
  QFETCH(bool, saves);
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("autosave.md"));
  const QByteArray before = Read(path);
  QVERIFY(Frame()->Document().Open(path));
  if (!titled)
    Frame()->Document().Adopt(QString(), 0);
  View()->SetModified(modified);
  QVERIFY(Settings::WriteDword(QStringLiteral("Autosave"), autosave ? 1 : 0));
  Frame()->Document().OnAutosaveTick();
  QCOMPARE(Read(path) != before, saves);
  QCOMPARE(int(View()->IsModified()), saves ? 0 : int(modified));
  QCOMPARE(m_boxes.shown, QStringList{});
  QCOMPARE(m_dialogs.calls, QStringList{});
}

// --- A file changed by another program ---

void TestLifecycle::fileChangedElsewhereIsOverwrittenOnlyWhenAsked_data() {
  QTest::addColumn<QString>("change");  // what another program does to the file while it is open here
  QTest::addColumn<bool>("savedFirst");  // the document was saved here once before that
  QTest::addColumn<int>("answer");       // to the question whether to overwrite the file
  QTest::addColumn<bool>("asked");
  QTest::addColumn<bool>("overwritten");
  using B = QMessageBox;
  QTest::newRow("rewritten, kept") << "rewrite" << false << int(B::No) << true << false;
  QTest::newRow("rewritten, overwritten") << "rewrite" << false << int(B::Yes) << true << true;
  QTest::newRow("rewritten after a save here") << "rewrite" << true << int(B::No) << true << false;
  QTest::newRow("same size, other text") << "same size" << false << int(B::No) << true << false;
  QTest::newRow("same size, time restored") << "same size, time restored" << false << int(B::No) << true << false;
  QTest::newRow("time changed only") << "touch" << false << int(B::No) << false << true;
  QTest::newRow("removed") << "remove" << false << int(B::No) << false << true;
}

void TestLifecycle::fileChangedElsewhereIsOverwrittenOnlyWhenAsked() {
  QFETCH(QString, change);
  QFETCH(bool, savedFirst);
  QFETCH(int, answer);
  QFETCH(bool, asked);
  QFETCH(bool, overwritten);
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("elsewhere.md"));
  QVERIFY(Frame()->Document().Open(path));
  if (savedFirst) {
    QVERIFY(TypeAtStart(QStringLiteral("First ")));
    Frame()->OnCommand(ID_FILE_SAVE);
    QVERIFY(Read(path).startsWith("First "));
  }
  QVERIFY(TypeAtStart(QStringLiteral("Edited ")));
  QByteArray other = Read(path);
  if (change == QLatin1String("rewrite")) {
    other = "Written by another program.\n";
    QVERIFY(Write(path, other));
  } else if (change.startsWith(QLatin1String("same size"))) {
    // As cp -p and touch -r do, the time is put back to the nanosecond.
    struct stat before {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
    other.replace("Sample", "Elsewh");
    QVERIFY(other != Read(path));
    QVERIFY(Write(path, other));
    if (change.endsWith(QLatin1String("time restored"))) {
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
      struct stat after {};
      QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
      QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    }
  } else if (change == QLatin1String("touch")) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  } else {
    QVERIFY(QFile::remove(path));
  }
  m_boxes.Reset();
  m_boxes.answers = {QMessageBox::StandardButton(answer)};
  Frame()->OnCommand(ID_FILE_SAVE);
  const QString question = QStringLiteral("Orvel: \u2018%1\u2019 was changed by another program since Orvel last "
                                          "read or wrote it.\n\nOverwrite it with this document? The other "
                                          "program's changes will be lost.")
                               .arg(path);
  QCOMPARE(m_boxes.shown, asked ? QStringList{question} : QStringList{});
  if (asked) {
    QCOMPARE(m_boxes.icons.first(), QMessageBox::Warning);
    QCOMPARE(m_boxes.options.first().defaultButton, QMessageBox::No);
  }
  if (!overwritten) {
    // Kept as the other program left it; the edits stay in the window, to be saved elsewhere.
    QCOMPARE(Read(path), other);
    QCOMPARE(int(View()->IsModified()), 1);
    return;
  }
  QVERIFY2(Read(path).startsWith("Edited "), Read(path).constData());
  QCOMPARE(int(View()->IsModified()), 0);
  // The file is now the one written here: the next save asks nothing.
  QVERIFY(TypeAtStart(QStringLiteral("Again ")));
  m_boxes.Reset();
  Frame()->OnCommand(ID_FILE_SAVE);
  QCOMPARE(m_boxes.shown, QStringList{});
  QVERIFY(Read(path).startsWith("Again Edited "));
}

void TestLifecycle::autosaveLeavesAFileChangedElsewhere() {
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("autosave-elsewhere.md"));
  QVERIFY(Frame()->Document().Open(path));
  QVERIFY(TypeAtStart(QStringLiteral("Edited ")));
  QVERIFY(Settings::WriteDword(QStringLiteral("Autosave"), 1));
  const QByteArray other = "Written by another program.\n";
  QVERIFY(Write(path, other));
  m_boxes.Reset();
  // Never overwritten by the autosave, and told once, not at every tick.
  for (int tick = 0; tick < 2; ++tick) {
    Frame()->Document().OnAutosaveTick();
    QCOMPARE(Read(path), other);
    QCOMPARE(int(View()->IsModified()), 1);
    QCOMPARE(m_boxes.shown.size(), 1);
    QVERIFY2(m_boxes.shown.first().contains(QStringLiteral("the autosave did not overwrite it")),
             qPrintable(m_boxes.shown.first()));
  }
  // The user decides at a save; after that the autosave writes again.
  m_boxes.Reset();
  m_boxes.answers = {QMessageBox::Yes};
  Frame()->OnCommand(ID_FILE_SAVE);
  QCOMPARE(m_boxes.shown.size(), 1);
  QVERIFY(Read(path).startsWith("Edited "));
  QVERIFY(TypeAtStart(QStringLiteral("Again ")));
  Frame()->Document().OnAutosaveTick();
  QVERIFY(Read(path).startsWith("Again Edited "));
  QCOMPARE(m_boxes.shown.size(), 1);
}

void TestLifecycle::autosaveTimerSavesAnEdit() {
  // The window's timer runs every minute from its creation; its tick saves the edit.
  QTimer* timer = Frame()->AutosaveTimer();
  QVERIFY(timer->isActive());
  QCOMPARE(timer->interval(), 60000);
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("timer.md"));
  QVERIFY(Frame()->Document().Open(path));
  QVERIFY(Settings::WriteDword(QStringLiteral("Autosave"), 1));
  QVERIFY(TypeAtStart(QStringLiteral("Edited ")));
  QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
  QCOMPARE(Read(path), QByteArray(kEditedSample));
  QCOMPARE(int(View()->IsModified()), 0);
  QCOMPARE(Frame()->Title(), path + QStringLiteral(" - Orvel"));
}

void TestLifecycle::busyFrameDefersOrDropsWork() {
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("busy.md"));
  const QByteArray before = Read(path);
  QVERIFY(Frame()->Document().Open(path));
  View()->SetModified(true);
  QVERIFY(Settings::WriteDword(QStringLiteral("Autosave"), 1));

  // While a page call is answered, a tick does nothing and a command waits until the page is free.
  ClientHandler* handler = View()->Handler();
  const int call = handler->SendCall(QStringLiteral("getWordCount"), {});
  QVERIFY(call != 0);
  QVERIFY(Frame()->IsBusy());
  Frame()->Document().OnAutosaveTick();
  QVERIFY(Frame()->OnCommand(ID_FILE_SAVE));
  QCOMPARE(Read(path), before);
  QVERIFY(handler->WaitForAnswers());
  handler->TakeAnswer(call);
  QTRY_VERIFY(Read(path) != before);
  QCOMPARE(int(View()->IsModified()), 0);

  // While a box of the frame is up, a tick and a command do nothing at all.
  const QByteArray saved = Read(path);
  View()->SetModified(true);
  bool busy = false;
  m_boxes.during = [&] {
    busy = Frame()->IsBusy();
    Frame()->Document().OnAutosaveTick();
    Frame()->OnCommand(ID_FILE_SAVE);
  };
  m_boxes.answers = {QMessageBox::No};
  Frame()->OnCommand(ID_FILE_RELOAD);
  m_boxes.during = nullptr;
  QVERIFY(busy);
  QCOMPARE(m_boxes.shown,
           QStringList{QStringLiteral("Orvel: Document has unsaved changes. Do you want to reload it?")});
  QCOMPARE(m_boxes.icons, QList<QMessageBox::Icon>{QMessageBox::NoIcon});
  QVERIFY(!Frame()->IsBusy());
  QCOMPARE(Read(path), saved);
  QCOMPARE(int(View()->IsModified()), 1);
}

void TestLifecycle::closeDuringAnOperationComesBack() {
  CMainFrame frame;
  QVERIFY(frame.Create());
  frame.Document().New();
  frame.show();
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("closing.md"));
  QVERIFY(frame.Document().Open(path));
  frame.View()->SetModified(true);
  QSignalSpy closed(&frame, &CMainFrame::closed);
  // A close request while Reload asks its question waits; once the reload is done it is taken up, and
  // the reloaded document needs no question.
  m_boxes.during = [&] { frame.close(); };
  m_boxes.answers = {QMessageBox::Yes};
  frame.OnCommand(ID_FILE_RELOAD);
  m_boxes.during = nullptr;
  QCOMPARE(closed.count(), 0);
  QCOMPARE(int(frame.View()->IsModified()), 0);
  QTRY_COMPARE(closed.count(), 1);
  QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Orvel: Document has unsaved changes. Do you want to reload it?")});
  QVERIFY(!frame.isVisible());
}

// --- Import ---

void TestLifecycle::import_data() {
  QTest::addColumn<int>("command");
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QString>("text");
  QTest::newRow("HTML") << ID_FILE_IMPORT_HTML << "page.html" << "HTML Files (*.html *.htm);;All Files (*)"
                        << "Imported page";
  QTest::newRow("LaTeX") << ID_FILE_IMPORT_LATEX << "paper.tex" << "LaTeX Files (*.tex *.latex);;All Files (*)"
                         << "Imported section";
  QTest::newRow("DOCX") << ID_FILE_IMPORT_DOCX << "letter.docx" << "Word Documents (*.docx);;All Files (*)"
                        << "Imported letter";
}

void TestLifecycle::import() {
  QFETCH(int, command);
  QFETCH(QString, file);
  QFETCH(QString, filter);
  QFETCH(QString, text);
  const QString path = m_dir.filePath(file);
  if (file.endsWith(QStringLiteral(".html"))) {
    QVERIFY(Write(path, "<html><body><h1>Imported page</h1><p>Some <b>bold</b> words.</p></body></html>"));
  } else if (file.endsWith(QStringLiteral(".tex"))) {
    QVERIFY(Write(path, "\\documentclass{article}\n\\begin{document}\n\\section{Imported section}\nSome "
                        "\\emph{words}.\n\\end{document}\n"));
  } else {
    QProcess pandoc;
    pandoc.start(GetPandocPath(), {QStringLiteral("--from=markdown"), QStringLiteral("--output=") + path});
    QVERIFY(pandoc.waitForStarted());
    pandoc.write("# Imported letter\n\nDear reader.\n");
    pandoc.closeWriteChannel();
    QVERIFY(pandoc.waitForFinished(-1));
    QCOMPARE(pandoc.exitCode(), 0);
  }
  // A titled document first: the import leaves its base URL and the recent list alone.
  const QString titled = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("before-import.md"));
  QVERIFY(Frame()->Document().Open(titled));
  const QString base = BaseUrl();
  const QStringList recent = Frame()->Document().RecentDocuments().Paths();
  Frame()->m_exportKind = ExportKind::Latex;
  View()->SetModified(true);
  m_boxes.answers = {QMessageBox::No};
  m_dialogs.openAnswers = QStringList{path};
  Frame()->OnCommand(command);
  // The save prompt comes before the file dialog.
  QCOMPARE(g_events.mid(g_events.size() - 2), (QStringList{QStringLiteral("box: Save changes?"), QStringLiteral("open dialog")}));
  QCOMPARE(m_dialogs.calls, QStringList{QStringLiteral("open|%1|").arg(filter)});
  QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Orvel: Save changes?")});
  QVERIFY(Frame()->Document().Path().isEmpty());
  QCOMPARE(Frame()->Title(), QStringLiteral("Untitled - Orvel"));
  QCOMPARE(int(View()->IsModified()), 0);
  QVERIFY(Frame()->m_exportKind == ExportKind::None);
  QVERIFY2(Document().contains(text.toUtf8()), Document().constData());
  QCOMPARE(BaseUrl(), base);
  QCOMPARE(Frame()->Document().RecentDocuments().Paths(), recent);
}

void TestLifecycle::importFailureKeepsTheDocument() {
  const QString titled = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("kept.md"));
  QVERIFY(Frame()->Document().Open(titled));
  View()->SetModified(true);
  const QByteArray document = Document();
  const QString broken = m_dir.filePath(QStringLiteral("broken.docx"));
  QVERIFY(Write(broken, "PK\x03\x04 this is no Word document"));
  m_boxes.answers = {QMessageBox::No};
  m_dialogs.openAnswers = QStringList{broken};
  Frame()->OnCommand(ID_FILE_IMPORT_DOCX);
  QCOMPARE(m_boxes.shown.size(), 2);
  QCOMPARE(m_boxes.shown[1],
           QStringLiteral("Import failed: \u2018broken.docx\u2019 is not a Word document (DOCX), so it cannot be "
                          "imported as one."));
  QCOMPARE(m_boxes.icons[1], QMessageBox::Critical);
  QCOMPARE(Document(), document);
  QCOMPARE(Frame()->Document().Path(), titled);
  QCOMPARE(int(View()->IsModified()), 1);

  // An HTML page chosen as a Word document: told so, not in the Word reader's own words.
  m_boxes.Reset();
  const QString page = m_dir.filePath(QStringLiteral("page.html"));
  QVERIFY(Write(page, "<html><body><p>Not Word.</p></body></html>"));
  m_boxes.answers = {QMessageBox::No};
  m_dialogs.openAnswers = QStringList{page};
  Frame()->OnCommand(ID_FILE_IMPORT_DOCX);
  QCOMPARE(m_boxes.shown.size(), 2);
  QCOMPARE(m_boxes.shown[1],
           QStringLiteral("Import failed: \u2018page.html\u2019 is not a Word document (DOCX), so it cannot be "
                          "imported as one."));
  QCOMPARE(Document(), document);

  // An HTML file that cannot be read is reported under the same caption.
  m_boxes.Reset();
  m_dialogs.openAnswers = QStringList{m_dir.path()};
  m_boxes.answers = {QMessageBox::No};
  Frame()->OnCommand(ID_FILE_IMPORT_HTML);
  QCOMPARE(m_boxes.shown.size(), 2);
  QCOMPARE(m_boxes.shown[1], QStringLiteral("Import failed: \u2018%1\u2019 is a folder, not a document.").arg(m_dir.path()));
  QCOMPARE(Document(), document);

  // So is a FIFO given as a Word document: refused at once, before Pandoc could wait on it.
  m_boxes.Reset();
  const QString fifo = m_dir.filePath(QStringLiteral("fifo.docx"));
  QFile::remove(fifo);
  QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  m_dialogs.openAnswers = QStringList{fifo};
  m_boxes.answers = {QMessageBox::No};
  Frame()->OnCommand(ID_FILE_IMPORT_DOCX);
  QCOMPARE(m_boxes.shown.size(), 2);
  QVERIFY2(m_boxes.shown[1].startsWith(QStringLiteral("Import failed: \u2018%1\u2019 is not a regular file").arg(fifo)),
           qPrintable(m_boxes.shown[1]));
  QCOMPARE(Document(), document);

  // Cancel at the save prompt: no file dialog at all.
  m_boxes.Reset();
  m_dialogs.Reset();
  m_boxes.answers = {QMessageBox::Cancel};
  Frame()->OnCommand(ID_FILE_IMPORT_LATEX);
  QCOMPARE(m_dialogs.calls, QStringList{});
}

// --- Reload ---

void TestLifecycle::reload() {
  // Untitled: nothing.
  Frame()->OnCommand(ID_FILE_RELOAD);
  QCOMPARE(m_boxes.shown, QStringList{});

  QByteArray text;
  for (int i = 1; i <= 300; ++i)
    text += "Paragraph " + QByteArray::number(i) + " of a long document.\n\n";
  const QString path = m_dir.filePath(QStringLiteral("reload.md"));
  QVERIFY(Write(path, text));
  QVERIFY(Frame()->Document().Open(path));
  View()->Execute("setScrolling", "50");
  const double scrolled = View()->Execute("getScrolling").toDouble();
  QVERIFY2(scrolled > 40 && scrolled < 60, View()->Execute("getScrolling").constData());

  // Not modified: no question; the file's new text is shown at the same place.
  QVERIFY(Write(path, text.replace("Paragraph 1 of", "Changed paragraph of")));
  Frame()->OnCommand(ID_FILE_RELOAD);
  QCOMPARE(m_boxes.shown, QStringList{});
  QVERIFY(Document().contains("Changed paragraph of"));
  QVERIFY(qAbs(View()->Execute("getScrolling").toDouble() - scrolled) < 1.0);

  // Modified: the question; No keeps the edit.
  QVERIFY(TypeAtStart(QStringLiteral("Edited ")));
  QVERIFY(Write(path, text.replace("Changed paragraph of", "Twice changed paragraph of")));
  m_boxes.answers = {QMessageBox::No};
  Frame()->OnCommand(ID_FILE_RELOAD);
  QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Orvel: Document has unsaved changes. Do you want to reload it?")});
  QVERIFY(Document().contains("Edited "));
  QCOMPARE(int(View()->IsModified()), 1);

  // A reload that fails keeps the document modified.
  QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
  m_boxes.Reset();
  m_boxes.answers = {QMessageBox::Yes};
  Frame()->OnCommand(ID_FILE_RELOAD);
  QCOMPARE(m_boxes.shown.size(), 2);
  QVERIFY2(m_boxes.shown[1].startsWith(QStringLiteral("Orvel: The file \u2018%1\u2019 could not be read").arg(path)),
           qPrintable(m_boxes.shown[1]));
  QCOMPARE(int(View()->IsModified()), 1);
  QCOMPARE(Frame()->Document().Path(), path);
  QVERIFY(Document().contains("Edited "));

  // Yes reloads and drops the edit.
  QVERIFY(QFile::rename(path + QStringLiteral(".away"), path));
  m_boxes.Reset();
  m_boxes.answers = {QMessageBox::Yes};
  Frame()->OnCommand(ID_FILE_RELOAD);
  QCOMPARE(m_boxes.shown.size(), 1);
  QVERIFY(Document().contains("Twice changed paragraph of"));
  QVERIFY(!Document().contains("Edited "));
  QCOMPARE(int(View()->IsModified()), 0);
  QCOMPARE(Frame()->Title(), path + QStringLiteral(" - Orvel"));
}

// Opening and reloading a document touch nothing beside it: backups, copies and dated versions named
// like the document, older or newer than it, files, links and folders alike.
void TestLifecycle::filesBesideTheDocumentAreKept() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  QDir dir(folder.path());
  const QString path = dir.filePath(QStringLiteral("notes.md"));
  const auto write = [&dir](const QString& name, qint64 secondsAgo) {
    const QString file = dir.filePath(name);
    if (!Write(file, "text of " + name.toUtf8()))
      return false;
    const struct timespec times[2] = {{std::time(nullptr) - secondsAgo, 0}, {std::time(nullptr) - secondsAgo, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0;
  };
  QVERIFY(write(QStringLiteral("notes.md"), 60));
  struct Beside {
    const char* name;
    qint64 secondsAgo;
  };
  const Beside files[] = {
      {"notes.md.backup", 3600}, {"notes.md.before", 120}, {"notes.md.orig12", 86400}, {"notes.md.240115", 864000},
      {"notes.md.AbC123", 120},  {"notes.md.NeWer1", 0},   {"notes.md.bak", 120},     {".notes.md.swp", 120},
  };
  for (const Beside& file : files)
    QVERIFY(write(QString::fromLatin1(file.name), file.secondsAgo));
  QVERIFY(QFile::link(dir.filePath(QStringLiteral("notes.md.backup")), dir.filePath(QStringLiteral("notes.md.Link12"))));
  QVERIFY(::link(QFile::encodeName(path).constData(),
                 QFile::encodeName(dir.filePath(QStringLiteral("notes.md.Same12"))).constData()) == 0);
  QVERIFY(dir.mkdir(QStringLiteral("notes.md.Fold12")));
  const QStringList before = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  const auto unchanged = [&]() {
    if (dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) != before)
      return false;
    for (const Beside& file : files)
      if (Read(dir.filePath(QString::fromLatin1(file.name))) != "text of " + QByteArray(file.name))
        return false;
    return true;
  };

  QVERIFY(Frame()->Document().Open(path));
  QVERIFY(Document().contains("text of notes.md"));
  QVERIFY(unchanged());
  Frame()->OnCommand(ID_FILE_RELOAD);
  QCOMPARE(m_boxes.shown, QStringList{});
  QVERIFY(unchanged());
  // The start-up's reopening of the last document opens it the same way.
  Frame()->Document().OpenMostRecent();
  QCOMPARE(Frame()->Document().Path(), path);
  QVERIFY(unchanged());
}

// --- The welcome document ---

void TestLifecycle::welcomeDocument() {
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("before-welcome.md"));
  QVERIFY(Frame()->Document().Open(path));
  const QString base = BaseUrl();
  Frame()->m_exportKind = ExportKind::Pdf;
  QVERIFY(Frame()->Document().OpenWelcome());
  QCOMPARE(Frame()->Title(), QStringLiteral("Welcome - Orvel"));
  QVERIFY(Frame()->Document().Path().isEmpty());
  QCOMPARE(Frame()->Document().Welcome(), 1);
  QCOMPARE(int(View()->IsModified()), 0);
  QVERIFY(Frame()->m_exportKind == ExportKind::None);
  QCOMPARE(BaseUrl(), base);
  const QByteArray document = Document();
  // Every feature it shows is there, as the editor's own kinds.
  for (const char* piece : {"Welcome to Orvel!", "\"emph\"", "\"strong\"", "\"note\"", "\"url\"", "\"math\"",
                            "\"formula\"", "\"code\"", "\"verbatim\"", "\"bulleted\"", "\"numbered\"", "\"row\"",
                            "\"col\"", "Ctrl+Shift+L", "https://orvel.app/support"})
    QVERIFY2(document.contains(piece), piece);

  // Saved and opened again, it is the same document.
  QByteArray error;
  const QByteArray markdown = WriteMarkdown(document, WriterOptions(), &error);
  QVERIFY2(!markdown.isEmpty(), error.constData());
  const QByteArray pandocJson = CDocument::ConvertWithPandoc(markdown, QStringLiteral("markdown-smart"), error);
  QVERIFY2(!pandocJson.isEmpty(), error.constData());
  QCOMPARE(View()->Execute("setPandocJson", pandocJson), QByteArray("true"));
  QCOMPARE(Document(), document);

  // Its first change turns the title into an untitled one.
  QVERIFY(TypeAtStart(QStringLiteral("My ")));
  QTRY_COMPARE(Frame()->Title(), QStringLiteral("Untitled* - Orvel"));
}

// --- Folders and links ---

void TestLifecycle::foldersAndLinks_data() {
  QTest::addColumn<QString>("document");  // relative to the test's folder; empty: untitled
  QTest::addColumn<QString>("link");
  QTest::addColumn<QString>("opened");  // relative to the test's folder; empty: nothing
  QTest::addColumn<QString>("message");
  QTest::newRow("untitled: nothing") << "" << "notes.txt" << "" << "";
  QTest::newRow("a file beside the document") << "links/doc.md" << "notes.txt" << "links/notes.txt" << "";
  QTest::newRow("a file in a folder above") << "links/doc.md" << "../up.txt" << "up.txt" << "";
  QTest::newRow("missing") << "links/doc.md" << "none.txt" << "" << "links/none.txt";
  QTest::newRow("an executable") << "links/doc.md" << "run.sh" << "" << "links/run.sh";
  QTest::newRow("a launcher") << "links/doc.md" << "app.desktop" << "" << "links/app.desktop";
  QTest::newRow("a link to a launcher") << "links/doc.md" << "innocent.txt" << "" << "links/innocent.txt";
}

void TestLifecycle::foldersAndLinks() {
  QFETCH(QString, document);
  QFETCH(QString, link);
  QFETCH(QString, opened);
  QFETCH(QString, message);
  const QString folder = m_dir.filePath(QStringLiteral("links"));
  QVERIFY(Write(folder + QStringLiteral("/notes.txt"), "notes"));
  QVERIFY(Write(m_dir.filePath(QStringLiteral("up.txt")), "up"));
  QVERIFY(Write(folder + QStringLiteral("/run.sh"), "#!/bin/sh\n"));
  QFile::setPermissions(folder + QStringLiteral("/run.sh"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  QVERIFY(Write(folder + QStringLiteral("/app.desktop"), "[Desktop Entry]\n"));
  QFile::remove(folder + QStringLiteral("/innocent.txt"));
  QVERIFY(QFile::link(folder + QStringLiteral("/app.desktop"), folder + QStringLiteral("/innocent.txt")));
  if (document.isEmpty()) {
    QCOMPARE(Frame()->GetDocumentFolder(), QString());
    QCOMPARE(Frame()->Document().WorkingFolder(), GetModuleFolder());
  } else {
    const QString path = m_dir.filePath(document);
    QVERIFY(Write(path, "Links.\n"));
    QVERIFY(Frame()->Document().Open(path));
    QCOMPARE(Frame()->GetDocumentFolder(), folder);
    QCOMPARE(Frame()->Document().WorkingFolder(), folder);
  }
  Frame()->OpenFile(link);
  QCOMPARE(m_shell.urls, opened.isEmpty() ? QStringList{}
                                          : QStringList{QUrl::fromLocalFile(m_dir.filePath(opened)).toString()});
  QCOMPARE(m_boxes.shown, message.isEmpty() ? QStringList{}
                                            : QStringList{QStringLiteral("Error: Failed to open file:\n") +
                                                          m_dir.filePath(message)});
}

// --- Decoding what is opened ---

void TestLifecycle::openDecodesTheFile_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QByteArray>("saved");  // the Markdown that Save writes of it (default settings)
  QTest::addColumn<QString>("encoding");  // the encoding the user is told the file has, when it is not UTF-8
  const QByteArray markdown = "Caf\xC3\xA9\n====\n\nOne \xE2\x80\x94 na\xC3\xAFve.\n\nTwo.\n";
  QByteArray utf16("\xFF\xFE", 2);
  for (QChar c : QString::fromUtf8("# Caf\xC3\xA9\r\n\r\nOne \xE2\x80\x94 na\xC3\xAFve.\r\n\r\nTwo.\r\n"))
    utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
  QTest::newRow("UTF-8") << QByteArray("# Caf\xC3\xA9\n\nOne \xE2\x80\x94 na\xC3\xAFve.\n\nTwo.\n") << markdown << "";
  QTest::newRow("UTF-8 with byte-order mark")
      << QByteArray("\xEF\xBB\xBF# Caf\xC3\xA9\n\nOne \xE2\x80\x94 na\xC3\xAFve.\n\nTwo.\n") << markdown << "";
  QTest::newRow("UTF-16 with byte-order mark") << utf16 << markdown << "UTF-16";
  // Old Mac line ends: three blocks, not one heading holding everything.
  QTest::newRow("CR line ends") << QByteArray("# Caf\xC3\xA9\r\rOne \xE2\x80\x94 na\xC3\xAFve.\r\rTwo.\r") << markdown << "";
}

void TestLifecycle::openDecodesTheFile() {
  QFETCH(QByteArray, bytes);
  QFETCH(QByteArray, saved);
  QFETCH(QString, encoding);
  const QString path = m_dir.filePath(QStringLiteral("decoded.md"));
  QVERIFY(Write(path, bytes));
  QVERIFY(Frame()->Document().Open(path));
  // A file that saving writes in another encoding is told about once, on opening, not at the save.
  const QStringList told =
      encoding.isEmpty()
          ? QStringList{}
          : QStringList{QStringLiteral("Orvel: \u2018%1\u2019 is stored as %2. Orvel saves documents as UTF-8: when you "
                                       "save it, the file will be written as UTF-8.")
                            .arg(path, encoding)};
  QCOMPARE(m_boxes.shown, told);
  QCOMPARE(int(View()->IsModified()), 0);
  QCOMPARE(Read(path), bytes);
  Frame()->OnCommand(ID_FILE_SAVE);
  QCOMPARE(Read(path), saved);
  QCOMPARE(m_boxes.shown, told);
  // The file saved as UTF-8 opens without a word.
  QVERIFY(Frame()->Document().Open(path));
  QCOMPARE(m_boxes.shown, told);
}

void TestLifecycle::invalidBytesAreReplacedAndTheRestSavedAsItWas() {
  // One Latin-1 byte among UTF-8 text: it alone is replaced; every other character stays as it was.
  const QByteArray bytes = "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e \xE2\x80\x94 caf\xE9 \xF0\x9F\x98\x80 na\xC3\xAFve.\n";
  const QString path = m_dir.filePath(QStringLiteral("latin.md"));
  QVERIFY(Write(path, bytes));
  QVERIFY(Frame()->Document().Open(path));
  QCOMPARE(m_boxes.shown.size(), 1);
  QVERIFY2(m_boxes.shown.first().startsWith(
               QStringLiteral("Orvel: 1 byte of \u2018%1\u2019 was not valid text and has been replaced").arg(path)),
           qPrintable(m_boxes.shown.first()));
  QCOMPARE(m_boxes.icons.first(), QMessageBox::Warning);
  // Marked modified: the file keeps its bytes until the user saves.
  QCOMPARE(int(View()->IsModified()), 1);
  QCOMPARE(Frame()->Title(), path + QStringLiteral("* - Orvel"));
  QCOMPARE(Read(path), bytes);
  Frame()->OnCommand(ID_FILE_SAVE);
  QCOMPARE(Read(path), QByteArray("Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e \xE2\x80\x94 caf\xEF\xBF\xBD \xF0\x9F\x98\x80 na\xC3\xAFve.\n"));
  QCOMPARE(int(View()->IsModified()), 0);
}

void TestLifecycle::openingTellsWhatTheEditorLeavesOut() {
  // A README as they are written: a centred logo in HTML, a comment, a rule and a captioned table.
  const QByteArray readme = "<p align=\"center\">\n  <img src=\"logo.png\" alt=\"Logo\">\n</p>\n\n<!-- badges -->\n\n"
                            "# Project\n\nSome text.\n\n---\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n: Numbers\n";
  const QString path = m_dir.filePath(QStringLiteral("README.md"));
  QVERIFY(Write(path, readme));
  const QString notice =
      QStringLiteral("Orvel: Some content of \u2018%1\u2019 has no place in the editor and has been left out of the "
                     "document:\n\n\u2022 1 HTML block\n\u2022 1 inline HTML tag\n\u2022 1 HTML comment\n\u2022 1 "
                     "horizontal rule\n\u2022 1 table caption\n\nThe file itself is unchanged. Saving the document "
                     "writes the file without this content; to keep the original file, save the document under another "
                     "name with Save As.")
          .arg(path);
  QVERIFY(Frame()->Document().Open(path));
  QCOMPARE(m_boxes.shown, QStringList{notice});
  QCOMPARE(m_boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
  // Told, not marked modified: nothing writes the file unless the user saves.
  QCOMPARE(int(View()->IsModified()), 0);
  QCOMPARE(Frame()->Title(), path + QStringLiteral(" - Orvel"));
  QCOMPARE(Read(path), readme);

  // Reload reads the file again, and tells again.
  m_boxes.Reset();
  Frame()->OnCommand(ID_FILE_RELOAD);
  QCOMPARE(m_boxes.shown, QStringList{notice});
  QCOMPARE(int(View()->IsModified()), 0);

  // With autosave on the user hears that an edit will be saved so; an unedited document is not saved.
  QVERIFY(Settings::WriteDword(QStringLiteral("Autosave"), 1));
  m_boxes.Reset();
  QVERIFY(Frame()->Document().Open(path));
  QCOMPARE(m_boxes.shown.size(), 1);
  QVERIFY2(m_boxes.shown.first().endsWith(QStringLiteral(
               "with Save As. Autosave is on: once you edit the document, it will be saved this way.")),
           qPrintable(m_boxes.shown.first()));
  Frame()->Document().OnAutosaveTick();
  QCOMPARE(Read(path), readme);

  // Save As writes the document elsewhere and leaves the original as it was.
  const QString copy = m_dir.filePath(QStringLiteral("README-copy.md"));
  m_dialogs.saveAnswers = {copy};
  QVERIFY(Frame()->Document().SaveAs());
  QCOMPARE(Read(path), readme);
  const QByteArray saved = Read(copy);
  QVERIFY2(saved.contains("# Project") || saved.contains("Project\n======="), saved.constData());
  QVERIFY2(!saved.contains("<p") && !saved.contains("<!--") && !saved.contains("Numbers"), saved.constData());

  // A document that holds nothing the editor leaves out (a heading's own identifier, a line break in
  // HTML, a table without caption) opens without a word.
  const QByteArray plain = "# Project\n\nSome *text*<br>with a [link](https://example.org).\n\n- item\n\n"
                           "| a | b |\n|---|---|\n| 1 | 2 |\n";
  const QString plainPath = m_dir.filePath(QStringLiteral("plain.md"));
  QVERIFY(Write(plainPath, plain));
  m_boxes.Reset();
  QVERIFY(Frame()->Document().Open(plainPath));
  Frame()->OnCommand(ID_FILE_RELOAD);
  QCOMPARE(m_boxes.shown, QStringList{});
}

void TestLifecycle::openingNamesEachKindThatSavingChanges_data() {
  QTest::addColumn<QByteArray>("markdown");
  QTest::addColumn<QString>("named");
  QTest::newRow("list numbering") << QByteArray("1. one\n2. two\n\n(1) refers to one\n(2) refers to two\n")
                                  << QStringLiteral(
                                         "the numbering of 1 numbered list: its start number, its style (such as "
                                         "letters or roman numerals), or where it ends and the list after it begins");
  QTest::newRow("column alignment") << QByteArray("| a | b |\n|:-:|--:|\n| 1 | 2 |\n\n| c |\n|--:|\n| 3 |\n")
                                    << QStringLiteral("the column alignments of 2 tables");
  QTest::newRow("link title") << QByteArray("See [the site](https://example.org \"Example\").\n")
                              << QStringLiteral("the title of 1 link or image (the tip shown over it)");
  QTest::newRow("header-less table")
      << QByteArray("+---+---+\n| a | b |\n+---+---+\n| c | d |\n+---+---+\n")
      << QStringLiteral("1 table without a header row (its first row becomes the header)");
  QTest::newRow("table taken out of an item")
      << QByteArray("- item\n\n    | a |\n    |---|\n    | 1 |\n")
      << QStringLiteral("1 table inside a list item, note, quotation or table cell (it moves out after it)");
  QTest::newRow("image attributes")
      << QByteArray("![logo](logo.png){width=50%} here\n")
      << QStringLiteral("the attributes of 1 section, span, heading, link or image, such as its alignment, classes or "
                        "size (its content stays)");
  QTest::newRow("HTML in front matter") << QByteArray("---\nnote: \"a <b>bold</b> word\"\n---\n\ntext\n")
                                        << QStringLiteral("2 inline HTML tags");
}

void TestLifecycle::openingNamesEachKindThatSavingChanges() {
  QFETCH(QByteArray, markdown);
  QFETCH(QString, named);
  const QString path = m_dir.filePath(QStringLiteral("kind.md"));
  QVERIFY(Write(path, markdown));
  QVERIFY(Frame()->Document().Open(path));
  QCOMPARE(m_boxes.shown.size(), 1);
  QVERIFY2(m_boxes.shown.first().contains(QStringLiteral(":\n\n\u2022 %1\n\nThe file itself is unchanged.").arg(named)),
           qPrintable(m_boxes.shown.first()));
  // Its own save opens without a word.
  Frame()->OnCommand(ID_FILE_SAVE);
  QVERIFY(Read(path) != markdown);
  m_boxes.Reset();
  QVERIFY(Frame()->Document().Open(path));
  QCOMPARE(m_boxes.shown, QStringList{});
}

// --- A lost editor page ---

void TestLifecycle::lostPageIsReportedAndTheDocumentReloaded_data() {
  QTest::addColumn<bool>("hang");  // the page stops answering, else its process is killed
  QTest::addColumn<int>("answer");
  QTest::newRow("process killed, reload") << false << int(QMessageBox::Yes);
  QTest::newRow("page hangs, restart chosen") << true << int(QMessageBox::Discard);
  QTest::newRow("process killed, no reload") << false << int(QMessageBox::No);
}

void TestLifecycle::lostPageIsReportedAndTheDocumentReloaded() {
  QFETCH(bool, hang);
  QFETCH(int, answer);
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("lost.md"));
  QVERIFY(Frame()->Document().Open(path));
  const QByteArray fromDisk = Document();
  QVERIFY(TypeAtStart(QStringLiteral("Edited ")));
  m_boxes.Reset();
  m_boxes.answers = {QMessageBox::StandardButton(answer)};
  const int timeout = View()->CallTimeout();
  const QString quoted = QStringLiteral("\u2018%1\u2019").arg(path);
  QString told;
  if (hang) {
    View()->SetCallTimeout(2000);
    RunJs(View()->Page(), QStringLiteral("setTimeout(function () { for (;;) {} }, 100); true"));
    QTest::qWait(300);
    // The next page call (a save) waits past its limit: the user is asked, chooses to restart the
    // editor, and the save writes nothing.
    Frame()->OnCommand(ID_FILE_SAVE);
    QCOMPARE(Read(path), Read(Fixture(QStringLiteral("sample.md"))));
    told = QStringLiteral("Orvel: The editor is not responding: it has given no answer for 2 seconds. It may still be "
                          "busy with a long document; this message goes away when it answers.\n\nRestarting the "
                          "editor loses the changes made since %1 was last saved, and reloads %1 from disk.")
               .arg(quoted);
  } else {
    QCOMPARE(::kill(pid_t(View()->Page()->renderProcessPid()), SIGKILL), 0);
    told = QStringLiteral("Orvel: The editor stopped working: its process ended.\n\nThe changes made since %1 was last "
                          "saved are lost.\n\nReload %1 from disk? (No starts an empty document.)")
               .arg(quoted);
  }
  // The user is told at once, with the edits that are lost named.
  QTRY_VERIFY_WITH_TIMEOUT(m_boxes.shown.contains(told), 20000);
  // It appears while the user may be typing: a key typed then must not answer it. The question about
  // a page that does not respond keeps waiting unless the restart is chosen.
  for (int i = 0; i < m_boxes.shown.size(); ++i) {
    QCOMPARE(m_boxes.options[i].unasked, m_boxes.shown[i] == told);
    if (m_boxes.shown[i] == told && hang) {
      QCOMPARE(m_boxes.options[i].defaultButton, QMessageBox::Retry);
      QCOMPARE(m_boxes.options[i].escapeButton, QMessageBox::Retry);
    }
  }
  View()->SetCallTimeout(timeout);
  QTRY_VERIFY_WITH_TIMEOUT(View()->IsPageAlive(), 30000);
  QTRY_VERIFY(!Frame()->IsBusy());
  QCOMPARE(m_boxes.shown.count(told), 1);
  QCOMPARE(int(View()->IsModified()), 0);
  const bool reloaded = answer != QMessageBox::No;
  if (reloaded) {
    QCOMPARE(Frame()->Document().Path(), path);
    QCOMPARE(Document(), fromDisk);
    QCOMPARE(Frame()->Title(), path + QStringLiteral(" - Orvel"));
  } else {
    QVERIFY(Frame()->Document().Path().isEmpty());
    QVERIFY2(!Document().contains("Sample"), Document().constData());
    QCOMPARE(Frame()->Title(), QStringLiteral("Untitled - Orvel"));
  }
  QCOMPARE(Read(path), Read(Fixture(QStringLiteral("sample.md"))));
  // The restarted page edits and saves as before.
  QVERIFY(TypeAtStart(QStringLiteral("Again ")));
  if (reloaded) {
    Frame()->OnCommand(ID_FILE_SAVE);
    QVERIFY(Read(path).startsWith("Again Sample\n"));
  }
}

// A page that is only busy for longer than the limit keeps its text: the question appears once, keeps
// waiting (its default; the box goes away by itself once the page answers, or Keep Waiting is chosen),
// and the save that waited writes the edit. The page is never restarted.
void TestLifecycle::busyPageKeepsItsTextUnlessTheUserRestarts_data() {
  QTest::addColumn<bool>("answeredByPage");  // the box waits until the page answers, else Keep Waiting
  QTest::newRow("question goes away when the page answers") << true;
  QTest::newRow("Keep Waiting chosen") << false;
}

void TestLifecycle::busyPageKeepsItsTextUnlessTheUserRestarts() {
  QFETCH(bool, answeredByPage);
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("busy.md"));
  QVERIFY(Frame()->Document().Open(path));
  QVERIFY(TypeAtStart(QStringLiteral("Edited ")));
  m_boxes.Reset();
  bool closedByPage = false;
  if (answeredByPage) {
    m_boxes.during = [this, &closedByPage] {
      BoxCloser* closer = m_boxes.CurrentOptions().closer;
      closedByPage = closer && QTest::qWaitFor([closer] { return closer->IsClosed(); }, 30000);
    };
  } else {
    m_boxes.answers = {QMessageBox::Retry};
  }
  const qint64 pid = View()->Page()->renderProcessPid();
  const int timeout = View()->CallTimeout();
  View()->SetCallTimeout(1000);
  // Busy for longer than the wait for the keys typed before the save (2 s, silent) and the limit after
  // it together, so that the save's own call meets the busy page too.
  RunJs(View()->Page(), QStringLiteral("setTimeout(function () { var end = Date.now() + 7000; "
                                       "while (Date.now() < end) {} }, 100); true"));
  QTest::qWait(300);
  Frame()->OnCommand(ID_FILE_SAVE);
  View()->SetCallTimeout(timeout);
  // Every box is the question (on a loaded machine the page may also be slow to settle after the save's
  // answer, under the short limit set here, and be asked about once more); none tells of a restart.
  const auto onlyQuestions = [this] {
    for (const QString& shown : m_boxes.shown)
      if (!shown.startsWith(QStringLiteral("Orvel: The editor is not responding")))
        return false;
    return !m_boxes.shown.isEmpty();
  };
  QVERIFY2(onlyQuestions(), qPrintable(m_boxes.shown.join(QStringLiteral(" | "))));
  QCOMPARE(closedByPage, answeredByPage);
  QVERIFY(Read(path).startsWith("Edited Sample\n"));
  QCOMPARE(int(View()->IsModified()), 0);
  QVERIFY(View()->IsPageAlive());
  QVERIFY(!View()->IsPageNotResponding());
  QCOMPARE(View()->Page()->renderProcessPid(), pid);
  QTest::qWait(0);
  QTRY_VERIFY(!Frame()->IsBusy());
  QVERIFY2(onlyQuestions(), qPrintable(m_boxes.shown.join(QStringLiteral(" | "))));  // no restart, no loss told
  QCOMPARE(Frame()->Document().Path(), path);
}

// A page that never answers: after Keep Waiting the question comes back after each further limit, saying
// how long the page has been silent, until the user gives the page up. The save that waited ends then:
// it reports its failure and writes nothing; the editor restarts with the document from disk.
void TestLifecycle::silentPageIsAskedAboutAgainUntilGivenUp() {
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("silent.md"));
  QVERIFY(Frame()->Document().Open(path));
  const QByteArray fromDisk = Document();
  QVERIFY(TypeAtStart(QStringLiteral("Edited ")));
  m_boxes.Reset();
  m_boxes.answers = {QMessageBox::Retry, QMessageBox::Retry, QMessageBox::Discard};
  const int timeout = View()->CallTimeout();
  View()->SetCallTimeout(1000);
  RunJs(View()->Page(), QStringLiteral("setTimeout(function () { for (;;) {} }, 100); true"));
  QTest::qWait(300);
  Frame()->OnCommand(ID_FILE_SAVE);
  View()->SetCallTimeout(timeout);
  const QString question = QStringLiteral("Orvel: The editor is not responding");
  QCOMPARE(m_boxes.shown.size(), 4);
  int seconds = 0;
  for (int i = 0; i < 3; ++i) {
    QVERIFY2(m_boxes.shown[i].startsWith(question), qPrintable(m_boxes.shown[i]));
    QVERIFY2(SilentSeconds(m_boxes.shown[i]) > seconds, qPrintable(m_boxes.shown[i]));
    seconds = SilentSeconds(m_boxes.shown[i]);
    QCOMPARE(m_boxes.options[i].deliberate.button, QMessageBox::Discard);
    QVERIFY(!m_boxes.options[i].deliberate.confirmation.isEmpty());
  }
  QCOMPARE(m_boxes.shown[3], QStringLiteral("Orvel: Error writing file!\nThe editor did not give the document; the "
                                            "file was not written."));
  QCOMPARE(Read(path), Read(Fixture(QStringLiteral("sample.md"))));
  QTRY_VERIFY_WITH_TIMEOUT(View()->IsPageAlive() && !Frame()->IsBusy(), 30000);
  QTRY_COMPARE(Document(), fromDisk);
  QCOMPARE(Frame()->Document().Path(), path);
  QCOMPARE(int(View()->IsModified()), 0);
  QCOMPARE(m_boxes.shown.size(), 4);
}

// Closing the window (File > Exit, Ctrl+W, Alt+F4: the command; or the window's close button) while a
// save waits for a page that does not answer: after a moment the user is offered to close without
// saving, told what that loses; Keep Waiting keeps the window, and the offer comes back with the
// question after the limit. Closing then ends the save, which writes nothing, and the window closes.
void TestLifecycle::closeWhileACallWaitsOffersToGiveUp_data() {
  QTest::addColumn<bool>("command");
  QTest::newRow("Exit") << true;
  QTest::newRow("close button") << false;
}

void TestLifecycle::closeWhileACallWaitsOffersToGiveUp() {
  QFETCH(bool, command);
  CMainFrame frame;
  QVERIFY(frame.Create());
  frame.show();
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("closing.md"));
  QVERIFY(frame.Document().Open(path));
  frame.View()->SetModified(true);
  QSignalSpy closed(&frame, &CMainFrame::closed);
  QSignalSpy lost(frame.View(), &CEditorView::pageLost);
  m_boxes.answers = {QMessageBox::Retry, QMessageBox::Discard};
  frame.View()->SetCallTimeout(4000);
  RunJs(frame.View()->Page(), QStringLiteral("setTimeout(function () { for (;;) {} }, 100); true"));
  QTest::qWait(300);
  QTimer::singleShot(300, &frame, [&] {
    if (command)
      frame.OnCommand(ID_APP_EXIT);
    else
      frame.close();
  });
  frame.OnCommand(ID_FILE_SAVE);
  const QString quoted = QStringLiteral("\u2018%1\u2019").arg(path);
  const QString loses = QStringLiteral(" The window closes once the editor has answered.\n\nClosing the window now "
                                       "loses the changes made since %1 was last saved.").arg(quoted);
  QCOMPARE(m_boxes.shown.size(), 3);
  QCOMPARE(m_boxes.shown[0], QStringLiteral("Orvel: The editor has not answered yet. It may still be busy with a long "
                                            "document; this message goes away when it answers.") + loses);
  QCOMPARE(m_boxes.shown[1], QStringLiteral("Orvel: The editor is not responding: it has given no answer for 4 seconds. "
                                            "It may still be busy with a long document; this message goes away when "
                                            "it answers.") + loses);
  for (int i = 0; i < 2; ++i) {
    QCOMPARE(m_boxes.options[i].defaultButton, QMessageBox::Retry);
    QCOMPARE(m_boxes.options[i].deliberate.button, QMessageBox::Discard);
    QCOMPARE(m_boxes.options[i].deliberate.shortcut, QKeySequence(Qt::ALT | Qt::Key_W));
    QVERIFY(m_boxes.options[i].deliberate.confirmation.contains(quoted));
  }
  QCOMPARE(m_boxes.shown[2], QStringLiteral("Orvel: Error writing file!\nThe editor did not give the document; the "
                                            "file was not written."));
  QTRY_COMPARE(closed.count(), 1);
  QVERIFY(!frame.isVisible());
  QCOMPARE(lost.count(), 1);
  QCOMPARE(Read(path), Read(Fixture(QStringLiteral("sample.md"))));
  QCOMPARE(m_boxes.shown.size(), 3);  // nothing more is asked
}

namespace {

// Asks `window` to close the way a window manager does: WM_DELETE_WINDOW through the X server.
void SendWindowManagerClose(QWidget* window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection)
    return;
  const auto atom = [connection](const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
  };
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = xcb_window_t(window->window()->winId());
  event.type = atom("WM_PROTOCOLS");
  event.data.data32[0] = atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
}

}  // namespace

// The page falls silent just before a save (its renderer stopped), and the window is asked to close
// through the window system while the save waits for the keys typed before it: the close is not left in
// the window system's queue until the page's call time limit, it is taken up as any close that waits for
// a page call, with the offer to close without saving; choosing it ends the save, which says that it
// wrote nothing, and the window closes.
void TestLifecycle::closeFromTheWindowSystemWhileASaveWaitsForASilentPage_data() {
  QTest::addColumn<bool>("typed");  // Alt+F4 typed, else the window manager's close
  QTest::newRow("Alt+F4 typed") << true;
  QTest::newRow("window manager's close") << false;
}

void TestLifecycle::closeFromTheWindowSystemWhileASaveWaitsForASilentPage() {
  QFETCH(bool, typed);
  if (typed && QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    QSKIP("xdotool is not installed");
  CMainFrame frame;
  frame.resize(700, 480);
  QVERIFY(frame.Create());
  QVERIFY(ActivateWindow(&frame));
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("silent-close.md"));
  QVERIFY(frame.Document().Open(path));
  frame.View()->SetModified(true);
  QSignalSpy closed(&frame, &CMainFrame::closed);
  m_boxes.answers = {QMessageBox::Discard};
  const qint64 pid = frame.View()->Page()->renderProcessPid();
  QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
  QProcess xdotool;
  QTimer::singleShot(300, &frame, [&] {
    if (typed)
      xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")});
    else
      SendWindowManagerClose(&frame);
  });
  frame.OnCommand(ID_FILE_SAVE);
  ::kill(pid_t(pid), SIGCONT);
  if (typed) {
    if (xdotool.state() != QProcess::NotRunning)
      QVERIFY(xdotool.waitForFinished());
    QCOMPARE(xdotool.exitCode(), 0);
  }
  // The first box is the offer to close (not the question of a call that ran out of time, which offers
  // a restart), Close Without Saving by a deliberate act only; then the save tells that it wrote nothing.
  QCOMPARE(m_boxes.shown.size(), 2);
  const QString quoted = QStringLiteral("\u2018%1\u2019").arg(path);
  QCOMPARE(m_boxes.shown[0], QStringLiteral("Orvel: The editor has not answered yet. It may still be busy with a long "
                                            "document; this message goes away when it answers. The window closes "
                                            "once the editor has answered.\n\nClosing the window now loses the "
                                            "changes made since %1 was last saved.").arg(quoted));
  QCOMPARE(m_boxes.options[0].defaultButton, QMessageBox::Retry);
  QCOMPARE(m_boxes.options[0].deliberate.button, QMessageBox::Discard);
  QCOMPARE(m_boxes.options[0].deliberate.shortcut, QKeySequence(Qt::ALT | Qt::Key_W));
  QVERIFY(m_boxes.options[0].unasked);
  QCOMPARE(m_boxes.shown[1], QStringLiteral("Orvel: Error writing file!\nThe editor did not give the document; the "
                                            "file was not written."));
  QTRY_COMPARE(closed.count(), 1);
  QVERIFY(!frame.isVisible());
  QCOMPARE(Read(path), Read(Fixture(QStringLiteral("sample.md"))));
}

// Keys typed while a long document is installed never cancel it: Space, Return and letters sent to the
// Opening progress once it offers Cancel leave it waiting, and the document opens in the same editor.
// The keys are not lost either: they reach the opened document afterwards.
void TestLifecycle::openingProgressTakesNoTypedCancel() {
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("typed.md"));
  const qint64 pid = View()->Page()->renderProcessPid();
  SlowDocumentInstall slow(View()->Page(), 5000);
  QString title;
  QString afterKeys;
  // The progress of the install, not that of the conversion before it.
  ProgressWatcher watcher([&] { return View()->IsWaitingLong(); }, [&](CExportProgressDialog* dialog) {
    title = dialog->windowTitle();
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_A, Qt::Key_Space, Qt::Key_Tab,
                        Qt::Key_Space, Qt::Key_Return})
      QTest::keyClick(dialog->windowHandle(), key);
    afterKeys = dialog->Label()->text();
  });
  QVERIFY(Frame()->Document().Open(path));
  QCOMPARE(watcher.seen, 1);
  QCOMPARE(title, QStringLiteral("Opening"));
  QCOMPARE(afterKeys, QStringLiteral("Please wait..."));
  QCOMPARE(Frame()->Document().Path(), path);
  QVERIFY(Document().contains("Sample"));
  QCOMPARE(View()->Page()->renderProcessPid(), pid);
  QCOMPARE(m_boxes.shown, QStringList());
  QTRY_COMPARE(HeldInput::Instance().SetAsideCount(), 0);
  QTRY_VERIFY(View()->IsModified());
  QVERIFY(Document().contains("Sample"));
}

// Cancelling the wait for the page while it installs a document (Escape or a click) is no failure: no
// message tells of one, and the window stays on its document as it is on disk, the editor restarted.
// Cancelling the reopening after a cancelled Reload as well changes nothing of that, whether the page
// was installing the document again or Pandoc was still converting it.
void TestLifecycle::cancelledInstallKeepsTheWindowOnItsDocument_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("cancels");
  QTest::addColumn<bool>("click");
  QTest::addColumn<bool>("slowReconversion");
  QTest::newRow("import, Cancel clicked") << "import" << 1 << true << false;
  QTest::newRow("reload, Escape") << "reload" << 1 << false << false;
  QTest::newRow("reload, Escape, and the reopening too") << "reload" << 2 << false << false;
  QTest::newRow("reload, Escape, and the reopening's conversion") << "reload" << 2 << false << true;
}

void TestLifecycle::cancelledInstallKeepsTheWindowOnItsDocument() {
  QFETCH(QString, action);
  QFETCH(int, cancels);
  QFETCH(bool, click);
  QFETCH(bool, slowReconversion);
  const QString path = CopyFixture(QStringLiteral("sample.md"), QStringLiteral("kept.md"));
  const QString slowPandoc = SlowPandoc(m_dir.path(), 4);  // for the reopening
  const QString page = m_dir.filePath(QStringLiteral("page.html"));
  QVERIFY(Write(page, "<h1>Imported</h1><p>An imported page.</p>"));
  QVERIFY(Frame()->Document().Open(path));
  const QByteArray fromDisk = Document();
  QVERIFY(TypeAtStart(QStringLiteral("Edited ")));
  m_boxes.Reset();
  m_boxes.answers = {QMessageBox::Yes};  // Reload: drop the edit
  QSignalSpy lost(View(), &CEditorView::pageLost);
  auto slow = std::make_unique<SlowDocumentInstall>(View()->Page(), 60000);
  // The dialogs cancelled are the install's (the page's wait), but for the reopening's conversion when
  // that is slow; others, such as a conversion that shows its progress on a loaded machine, take their
  // course.
  ProgressWatcher watcher(
      [&] { return View()->IsWaitingLong() != (slowReconversion && watcher.seen == 1); },
      [&](CExportProgressDialog* dialog) {
        if (watcher.seen > cancels)
          return;
        if (slowReconversion && watcher.seen == 1)
          Settings::WriteString(QStringLiteral("PandocPath"), slowPandoc);  // the reopening converts slowly
        if (slowReconversion && watcher.seen == 2) {
          Settings::WriteString(QStringLiteral("PandocPath"), QString());
          // The restarted page installs slowly too, until now.
          RunJs(View()->Page(), QStringLiteral("window.slowInstallMs = 0; true"));
        }
        if (watcher.seen == cancels)
          slow->Stop();  // the next reopening goes through
        if (click) {
          QPushButton* button = dialog->CancelButton();
          QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                            button->mapTo(dialog, button->rect().center()));
        } else {
          QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        }
      });
  if (action == QLatin1String("import")) {
    QVERIFY(!Frame()->Document().Import(page, QStringLiteral("html")));
  } else {
    Frame()->OnCommand(ID_FILE_RELOAD);
  }
  // A cancelled conversion leaves the page as it was: only a cancelled install gives it up.
  const int given = slowReconversion ? cancels - 1 : cancels;
  const auto state = [&] {
    return QStringLiteral("dialogs cancelled %1, pages given up %2, page alive %3, busy %4")
        .arg(watcher.seen)
        .arg(lost.count())
        .arg(View()->IsPageAlive())
        .arg(Frame()->IsBusy());
  };
  QTRY_VERIFY2_WITH_TIMEOUT(watcher.seen >= cancels && lost.count() == given && View()->IsPageAlive() &&
                                !Frame()->IsBusy(),
                            qPrintable(state()), 60000);
  QTRY_VERIFY_WITH_TIMEOUT(Document() == fromDisk, 30000);
  QCOMPARE(Frame()->Document().Path(), path);
  QCOMPARE(Frame()->Title(), path + QStringLiteral(" - Orvel"));
  QCOMPARE(int(View()->IsModified()), 0);
  const QStringList asked =
      action == QLatin1String("reload")
          ? QStringList{QStringLiteral("Orvel: Document has unsaved changes. Do you want to reload it?")}
          : QStringList();
  QCOMPARE(m_boxes.shown, asked);
  QCOMPARE(Read(path), Read(Fixture(QStringLiteral("sample.md"))));
}

ORVEL_FRAME_TEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
