#pragma once
// Typed scenarios in the real program: the main window with its editor page (under Xvfb), driven the
// way a user drives it. Text and key chords go to the page's widget as key events, so they take the
// real key path: the key router, the frame's accelerators and the page's own key table. Ctrl+S saves
// through the real save command (its file dialog answered with a temporary file) and the saved
// Markdown is read back; Ctrl+O opens that file again the same way.
//
//   ScenarioDriver driver;                       // a member of the test class
//   QVERIFY(driver.Start());                     // in initTestCase
//   driver.NewDocument();                        // in init: an empty untitled document, focus in it
//   QVERIFY(driver.Play("Intro{Ctrl+1}{Enter}one"));
//   QCOMPARE(driver.Save(), QStringLiteral("Intro\n=====\n\none\n"));
//
// ScenarioTest, at the end, is that set-up as a base class for a test class.
//
// Play's script is literal text with key chords in braces: {Enter}, {Tab}, {Shift+Tab}, {Ctrl+1},
// {Alt+Shift+Up}, {Ctrl+Shift+\}; a chord is a QKeySequence in portable text ("Enter" is the main
// Return key). Text that holds a brace goes through Type instead.
//
// Before and after every chord the driver waits until the page has handled every key sent so far (a
// marker key, F2, which nothing handles, is sent and awaited in the page), so that a command run by an
// accelerator in the native program always finds the text typed before it in the document.
// Settings are the defaults: use it with ORVEL_FRAME_TEST_MAIN, which gives the test settings of its
// own. The driver installs the file dialogs, message boxes (recorded, never shown) and desktop
// (recording) for its lifetime, so a test using it installs none of its own.
#include <QFile>
#include <QKeySequence>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "FrameTestSupport.h"
#include "convert/Pandoc.h"
#include "frame/FileDialogs.h"
#include "frame/MainFrame.h"

class ScenarioDriver {
public:
  ScenarioDriver() : m_dialogs(this) { FileDialogs::SetInstance(&m_dialogs); }
  ~ScenarioDriver() {
    m_frame.reset();
    FileDialogs::SetInstance(nullptr);
  }
  ScenarioDriver(const ScenarioDriver&) = delete;
  ScenarioDriver& operator=(const ScenarioDriver&) = delete;

  // True when pandoc, which saving and opening need, is there in a supported version.
  static bool CanRun() { return IsPandocVersionSupported(); }

  // Creates and shows the main window and puts the keyboard focus into the editor. False when the
  // window or its page did not come up.
  bool Start() {
    if (!m_dir.isValid())
      return false;
    m_frame = std::make_unique<CMainFrame>();
    m_frame->resize(700, 480);
    if (!m_frame->Create())
      return false;
    m_frame->Document().New();
    if (!ActivateWindow(m_frame.get()))
      return false;
    RunJs(Page(), QStringLiteral("window.scenarioMarks = 0; window.addEventListener('keydown', function (e) {"
                                 " if (e.key === 'F2') window.scenarioMarks++; }, true); true"));
    m_marks = 0;
    return Focus();
  }

  // Starts an empty untitled document, as File > New in the same window would, with the focus in the
  // editor; the next Save asks for (and gets) a new temporary file.
  bool NewDocument() {
    m_frame->Document().New();
    m_frame->View()->SetModified(false);
    m_frame->UpdateTitle();
    m_path = m_dir.filePath(QStringLiteral("scenario-%1.md").arg(++m_files));
    m_boxes.shown.clear();
    return Focus();
  }

  // Types `text` literally, one key per character.
  bool Type(const QString& text) {
    QTest::keyClicks(Widget(), text);
    return !QTest::currentTestFailed();
  }

  // Presses one key chord ("Ctrl+Shift+B", "Enter", "Shift+Tab", "Alt+Shift+Up") and waits until it
  // has been handled.
  bool Press(const QString& chord) {
    if (!Settle())
      return false;
    QKeyCombination combination;
    if (!ParseChord(chord, combination)) {
      QTest::qFail(qPrintable(QStringLiteral("not a key chord: ") + chord), __FILE__, __LINE__);
      return false;
    }
    QTest::keyClick(Widget(), combination.key(), combination.keyboardModifiers());
    return Settle();
  }

  // Plays a script of text and {chords}; false (the test failed) at the first step that failed.
  bool Play(const QString& script) {
    int i = 0;
    while (i < script.size()) {
      const int open = script.indexOf(QLatin1Char('{'), i);
      if (open < 0)
        return Type(script.mid(i));
      if (open > i && !Type(script.mid(i, open - i)))
        return false;
      const int close = script.indexOf(QLatin1Char('}'), open + 2);
      if (close < 0) {
        QTest::qFail(qPrintable(QStringLiteral("unclosed chord in: ") + script), __FILE__, __LINE__);
        return false;
      }
      if (!Press(script.mid(open + 1, close - open - 1)))
        return false;
      i = close + 1;
    }
    return Settle();
  }

  // Plays a script in short steps, each chord on its own and text a few characters at a time, so that
  // the page is never waited for behind a long run of keys on a busy machine.
  bool PlayInSteps(const QString& script) {
    const int step = 6;
    int i = 0;
    while (i < script.size()) {
      int end = i;
      if (script.at(i) == QLatin1Char('{')) {
        end = script.indexOf(QLatin1Char('}'), i + 2) + 1;
        if (end <= 0)
          end = script.size();
      } else {
        while (end < script.size() && end - i < step && script.at(end) != QLatin1Char('{'))
          ++end;
      }
      if (!Play(script.mid(i, end - i)))
        return false;
      i = end;
    }
    return true;
  }

  // Saves with Ctrl+S and answers the Markdown written, as UTF-8 text; a null string (and a failed
  // test) when no file was written, with any message the user was shown.
  QString Save() {
    if (!Settle())
      return QString();
    QFile::remove(m_path);
    QTest::keyClick(Widget(), Qt::Key_S, Qt::ControlModifier);
    if (!QTest::qWaitFor([this] { return QFile::exists(m_path) && !m_frame->View()->IsModified(); })) {
      QTest::qFail(qPrintable(QStringLiteral("Ctrl+S wrote no file; shown: ") + m_boxes.shown.join(QLatin1Char('|'))),
                   __FILE__, __LINE__);
      return QString();
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
      return QString();
    return QString::fromUtf8(file.readAll());
  }

  // Opens the file saved last with Ctrl+O, as a user reopens it; false when it was not opened.
  bool Reopen() {
    if (!Settle())
      return false;
    m_reopening = true;
    QTest::keyClick(Widget(), Qt::Key_O, Qt::ControlModifier);
    const bool opened = QTest::qWaitFor([this] { return !m_reopening && m_frame->Document().Path() == m_path; });
    m_reopening = false;
    return opened && m_boxes.shown.isEmpty() && Focus();
  }

  // The document in the page as editor JSON text, for checks the Markdown cannot show.
  QByteArray TextJson() { return m_frame->View()->Execute("getTextJson"); }

  CMainFrame* Frame() const { return m_frame.get(); }
  QWebEnginePage* Page() const { return m_frame->View()->Page(); }
  QWidget* Widget() const { return m_frame->View()->WebView()->focusProxy(); }
  // The messages the user was shown since the document was started.
  const QStringList& Shown() const { return m_boxes.shown; }

private:
  // File dialogs that answer the driver's file: the save dialog with the file to write, the open
  // dialog (only while Reopen runs) with the file saved last.
  class Dialogs : public FileDialogs {
  public:
    explicit Dialogs(ScenarioDriver* driver) : m_driver(driver) {}
    QString GetOpenFileName(QWidget*, const QString&, const QString&) override {
      if (!m_driver->m_reopening)
        return QString();
      m_driver->m_reopening = false;
      return m_driver->m_path;
    }
    QString GetSaveFileName(QWidget*, const QString&, const QString&) override { return m_driver->m_path; }

  private:
    ScenarioDriver* m_driver;
  };

  static bool ParseChord(const QString& chord, QKeyCombination& combination) {
    QString text = chord;
    text.replace(QStringLiteral("Enter"), QStringLiteral("Return"));
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
      return false;
    combination = sequence[0];
    // The X server sends Shift+Tab as Backtab.
    if (combination.key() == Qt::Key_Tab && combination.keyboardModifiers().testFlag(Qt::ShiftModifier))
      combination = QKeyCombination(combination.keyboardModifiers(), Qt::Key_Backtab);
    return true;
  }

  bool Focus() {
    if (!ActivateWindow(m_frame.get()))
      return false;
    m_frame->View()->setFocus();
    QWidget* widget = Widget();
    if (!QTest::qWaitFor([widget] { return widget->hasFocus(); }))
      return false;
    return RunJs(Page(), QStringLiteral("var e = document.querySelector('[contenteditable=true]'); e.focus();"
                                        " document.activeElement === e"))
               .toBool() &&
           Settle();
  }

  // Waits until the page has seen every key sent so far: a marker key goes last, and once the page has
  // had it, it has handled everything before it.
  bool Settle() {
    const int expected = ++m_marks;
    QTest::keyClick(Widget(), Qt::Key_F2);
    if (!QTest::qWaitFor([this, expected] {
          return RunJs(Page(), QStringLiteral("window.scenarioMarks")).toInt() >= expected;
        })) {
      QTest::qFail("the page did not take the keys sent to it", __FILE__, __LINE__);
      return false;
    }
    return !QTest::currentTestFailed();
  }

  QTemporaryDir m_dir;
  RecordingBoxes m_boxes;
  RecordingShell m_shell;
  Dialogs m_dialogs;
  std::unique_ptr<CMainFrame> m_frame;
  QString m_path;
  int m_files = 0;
  int m_marks = 0;
  bool m_reopening = false;
};

// The set-up scenario tests share: the window is started once (the whole test skipped where pandoc is
// missing), and every test function starts on an empty untitled document. A test class derives from
// it, declares its own test functions as private slots, and drives m_driver.
class ScenarioTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    if (!ScenarioDriver::CanRun())
      QSKIP("no supported pandoc on this machine");
    QVERIFY(m_driver.Start());
  }
  void init() { QVERIFY(m_driver.NewDocument()); }

protected:
  // The columns of a table of typed scenarios, for a _data function: the `script` typed into the
  // empty document and the `markdown` that Ctrl+S then writes.
  static void AddTypedColumns() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("markdown");
  }
  // Checks the current row of such a table: its script played with `play` (Play, or PlayInSteps)
  // saves as its Markdown, and the user was shown no message.
  void CheckTyped(bool (ScenarioDriver::*play)(const QString&)) {
    QFETCH(QString, script);
    QFETCH(QString, markdown);
    QVERIFY((m_driver.*play)(script));
    QCOMPARE(m_driver.Save(), markdown);
    QCOMPARE(m_driver.Shown(), QStringList{});
  }

  ScenarioDriver m_driver;
};
