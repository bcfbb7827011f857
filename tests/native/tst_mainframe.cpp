// The main window driven for real (editor page under Xvfb): key routing of every accelerator, command
// routing, the menu bar and toolbar built from the command table, the title with its count modes,
// full screen, the toolbar switch, new windows and closing.
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "FrameTestSupport.h"
#include "app/Files.h"
#include "app/Settings.h"
#include "frame/CommandTable.h"
#include "frame/MainFrame.h"
#include "view/CommandIds.h"
#include "view/KeyRouter.h"

namespace {

// A frame whose commands can be recorded instead of run.
class RecordingFrame : public CMainFrame {
public:
  using CMainFrame::CMainFrame;
  // Records and swallows the command only while `recording` is set, returning true as if it had
  // been handled. Otherwise the base frame runs it. Keys and toolbar buttons reach this virtual
  // override. Tests that call `m_frame->CMainFrame::OnCommand` directly use a qualified call,
  // which skips the override, so those commands always run for real.
  bool OnCommand(int id) override {
    if (recording) {
      ids << id;
      return true;
    }
    return CMainFrame::OnCommand(id);
  }
  // Set only around the single key click or button press under test and cleared right after, so
  // commands sent later in a test run normally.
  bool recording = false;
  // Command ids in the order they arrived. Each test clears it before it starts recording, so a
  // stray earlier command cannot satisfy a comparison.
  QList<int> ids;
};

// The menu as text: one line per item, popups indented, separators as "-", key texts after " | ",
// "[x]" for a check mark and "(off)" for a disabled item.
void DumpMenu(const QMenu* menu, int depth, QStringList& lines) {
  // Walks the actions in menu order and recurses right after a popup's own line, so the listing is
  // depth first: a popup's title comes first, then its children two spaces deeper.
  for (const QAction* action : menu->actions()) {
    const QString indent(depth * 2, QLatin1Char(' '));
    if (action->isSeparator()) {
      lines << indent + QStringLiteral("-");
      continue;
    }
    QString text = action->text();
    // The label and its key text are joined by a tab inside the action text. For example
    // "&New\tCtrl+N" becomes "&New | Ctrl+N", the form the expected list uses.
    text.replace(QLatin1Char('\t'), QStringLiteral(" | "));
    // The check mark is appended before the disabled mark, so an item that is both reads "... [x]
    // (off)".
    if (action->isChecked())
      text += QStringLiteral(" [x]");
    if (!action->isEnabled())
      text += QStringLiteral(" (off)");
    lines << indent + text;
    if (action->menu())
      DumpMenu(action->menu(), depth + 1, lines);
  }
}

}  // namespace

// One frame is shared by all slots, and QtTest runs them in declaration order, so state carries
// over: the document, the search bar, the toolbar and count settings. Most slots end by clearing
// the modified flag and starting a blank document so the next slot starts from an empty page. The
// closing test comes last because it leaves the window closed.
class TestMainFrame : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void acceleratorsReachTheirCommands_data();
  void acceleratorsReachTheirCommands();
  void punctuationKeysFromTheKeyboard_data();
  void punctuationKeysFromTheKeyboard();
  void altAndSuperKeysTypeNothing();
  void clipboardCommandsKeepTheKeyOrder();
  void pasteThatPandocCannotReadIsReported_data();
  void pasteThatPandocCannotReadIsReported();
  void searchBarTakesNoAccelerator();
  void commandsRouteFrameThenViewThenSearchBar();
  void menuBarIsTheCommandTable();
  void toolbarButtonsAndSwitch();
  void toolbarImagesAndSearchBarFollowTheDpi();
  void titleComposition_data();
  void titleComposition();
  void titleFollowsTypingAndCounts();
  void selectingStartsTheHtmlWriterForACopy();
  void titleShowsPathsLiterally();
  void countModeCommands();
  void fullScreenHidesTheMenuBarOnly();
  void newAndWelcomeStartInstances();
  void helpPagesOpenInTheBrowser();
  void autosaveTickNeverSavesUntitled();
  void saveTakesTheKeysTypedBefore_data();
  void saveTakesTheKeysTypedBefore();
  void closingCountsTheKeysTypedBefore_data();
  void closingCountsTheKeysTypedBefore();
  void closingAsksWhenModified();

private:
  // Puts the keyboard focus into the page's editable element, which holds nothing then, and forgets the
  // keys the page has seen.
  void FocusEditor();
  // The `key` values of the page's keydowns since the last FocusEditor, as collected by the
  // capturing listener that initTestCase installs.
  QStringList PageKeys();
  // The document's text as the page's model holds it, blocks joined by line feeds.
  QString DocumentText();
  // Runs xdotool with `arguments` (real key events of the X server) without waiting for it.
  static void StartXdotool(QProcess& xdotool, const QStringList& arguments);
  // The web view's focus proxy is the widget that holds the keyboard focus. QTest keys are sent to
  // it so they enter the page along the same path as keys from the keyboard.
  QWidget* PageWidget() const { return m_frame->View()->WebView()->focusProxy(); }
  QWebEnginePage* Page() const { return m_frame->View()->Page(); }

  // These collect what the frame shows in message boxes (texts, icons, and the `answer` given
  // back) and what it asks the shell to start or open. As members declared before `m_frame`, they
  // exist for the whole life of the frame.
  RecordingBoxes m_boxes;
  RecordingShell m_shell;
  // Created in initTestCase, once the application exists, and destroyed in cleanupTestCase.
  std::unique_ptr<RecordingFrame> m_frame;
};

// Builds the shared window once. It needs a size, a successful Create, a new document and an
// active window, because key events sent to the page need the window to be active.
void TestMainFrame::initTestCase() {
  m_frame = std::make_unique<RecordingFrame>();
  m_frame->resize(700, 480);
  QVERIFY(m_frame->Create());
  m_frame->Document().New();
  // Without an active window the page widget never takes the focus, and every key test below would
  // fail in FocusEditor.
  QVERIFY(ActivateWindow(m_frame.get()));
  // The page's keydowns, seen before the page's own handlers.
  RunJs(Page(), QStringLiteral("window.seenKeys = []; window.addEventListener('keydown', function (e) {"
                               " window.seenKeys.push(e.key); }, true); true"));
}

// Destroys the frame while the application and the recording members still exist.
void TestMainFrame::cleanupTestCase() {
  m_frame.reset();
}

// Gives the focus in two steps: the Qt widget first, then the page's editable element in script.
// `seenKeys` is emptied in the same script, so keys from an earlier test are not counted. The
// script's value is whether the element really became active.
void TestMainFrame::FocusEditor() {
  m_frame->View()->setFocus();
  // The focus change comes back through the window system, so it is polled rather than checked at
  // once.
  QTRY_VERIFY(PageWidget()->hasFocus());
  QCOMPARE(RunJs(Page(), QStringLiteral("var e = document.querySelector('[contenteditable=true]'); e.focus();"
                                        " window.seenKeys = []; document.activeElement === e")),
           QVariant(true));
}

QStringList TestMainFrame::PageKeys() {
  return RunJs(Page(), QStringLiteral("window.seenKeys")).toStringList();
}

// One row per accelerator: the Qt key, the modifier flags as an int, and the command it must
// reach. Rows sharing a key check that modifier sets are told apart. For example T maps to Word
// Math with Ctrl, to Word TeX with Ctrl+Alt, to Paragraph Math with Ctrl+Shift, and to Paragraph
// TeX with all three.
void TestMainFrame::acceleratorsReachTheirCommands_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("command");
  // The modifier flags are kept as plain ints so they combine with `|` and fit the int columns.
  const int C = Qt::ControlModifier, S = Qt::ShiftModifier, A = Qt::AltModifier, K = Qt::KeypadModifier;
  const struct {
    const char* name;
    int key;
    int modifiers;
    int command;
  } rows[] = {
      {"Ctrl+1", Qt::Key_1, C, ID_PARAGRAPH_HEADING1},
      {"Ctrl+2", Qt::Key_2, C, ID_PARAGRAPH_HEADING2},
      {"Ctrl+3", Qt::Key_3, C, ID_PARAGRAPH_HEADING3},
      {"Ctrl+4", Qt::Key_4, C, ID_PARAGRAPH_HEADING4},
      {"Ctrl+5", Qt::Key_5, C, ID_PARAGRAPH_HEADING5},
      {"Ctrl+6", Qt::Key_6, C, ID_PARAGRAPH_HEADING6},
      {"Ctrl+Shift+B", Qt::Key_B, C | S, ID_PARAGRAPH_BULLETED},
      {"Ctrl+Shift+N", Qt::Key_N, C | S, ID_PARAGRAPH_NUMBERED},
      {"Ctrl+Shift+E", Qt::Key_E, C | S, ID_PARAGRAPH_CODE},
      {"Ctrl+Shift+T", Qt::Key_T, C | S, ID_PARAGRAPH_MATH},
      {"Ctrl+Shift+Q", Qt::Key_Q, C | S, ID_PARAGRAPH_QUOTATION},
      {"Ctrl+Shift+\\", Qt::Key_Backslash, C | S, ID_PARAGRAPH_PLAIN},
      {"Ctrl+Alt+Shift+T", Qt::Key_T, C | A | S, ID_PARAGRAPH_TEX},
      {"Ctrl+I", Qt::Key_I, C, ID_WORD_EMPHASIS},
      {"Ctrl+B", Qt::Key_B, C, ID_WORD_STRONG},
      {"Ctrl+E", Qt::Key_E, C, ID_WORD_CODE},
      {"Ctrl+T", Qt::Key_T, C, ID_WORD_MATH},
      {"Ctrl+\\", Qt::Key_Backslash, C, ID_WORD_PLAIN},
      {"Ctrl+Alt+T", Qt::Key_T, C | A, ID_WORD_TEX},
      {"Ctrl+Alt+Shift+Right", Qt::Key_Right, C | A | S, ID_PARAGRAPH_LTR},
      {"Ctrl+Alt+Shift+Left", Qt::Key_Left, C | A | S, ID_PARAGRAPH_RTL},
      {"Alt+Shift+Up", Qt::Key_Up, A | S, ID_MOVE_PARAGRAPH_UP},
      {"Alt+Shift+Down", Qt::Key_Down, A | S, ID_MOVE_PARAGRAPH_DOWN},
      {"Alt+Shift+Left", Qt::Key_Left, A | S, ID_MOVE_PARAGRAPH_LEFT},
      {"Alt+Shift+Right", Qt::Key_Right, A | S, ID_MOVE_PARAGRAPH_RIGHT},
      {"Ctrl+]", Qt::Key_BracketRight, C, ID_MOVE_PARAGRAPH_INDENT},
      {"Ctrl+[", Qt::Key_BracketLeft, C, ID_MOVE_PARAGRAPH_UNINDENT},
      {"Ctrl+Enter", Qt::Key_Return, C, ID_EDIT_FOLLOW_LINK},
      {"Ctrl+Enter on the keypad", Qt::Key_Enter, C, ID_EDIT_FOLLOW_LINK},
      {"Ctrl+R", Qt::Key_R, C, ID_INSERT_FOOTNOTE},
      {"Ctrl+Shift+L", Qt::Key_L, C | S, ID_INSERT_TABLE},
      {"Ctrl+Alt+Up", Qt::Key_Up, C | A, ID_TABLE_INSERT_ROW_BEFORE},
      {"Ctrl+Alt+Down", Qt::Key_Down, C | A, ID_TABLE_INSERT_ROW_AFTER},
      {"Ctrl+Alt+Left", Qt::Key_Left, C | A, ID_TABLE_INSERT_COLUMN_BEFORE},
      {"Ctrl+Alt+Right", Qt::Key_Right, C | A, ID_TABLE_INSERT_COLUMN_AFTER},
      {"Ctrl+Shift+Backspace", Qt::Key_Backspace, C | S, ID_TABLE_REMOVE_ROW},
      {"Ctrl+Shift+Delete", Qt::Key_Delete, C | S, ID_TABLE_REMOVE_COLUMN},
      {"Ctrl+Shift+C", Qt::Key_C, C | S, ID_EDIT_COPY_AS_HTML},
      {"Ctrl+Shift+V", Qt::Key_V, C | S, ID_EDIT_PASTE_AS_PLAIN_TEXT},
      {"Ctrl+K", Qt::Key_K, C, ID_INSERT_HYPERLINK},
      {"Ctrl+Shift+I", Qt::Key_I, C | S, ID_INSERT_IMAGE},
      {"Ctrl+Shift+R", Qt::Key_R, C | S, ID_INSERT_CITATION},
      {"Ctrl+=", Qt::Key_Equal, C, ID_VIEW_ZOOM_IN},
      // Shift+= arrives as Shift++; "+" may also be a key of its own, or the keypad's.
      {"Ctrl+Shift+=", Qt::Key_Plus, C | S, ID_VIEW_ZOOM_IN},
      {"Ctrl++", Qt::Key_Plus, C, ID_VIEW_ZOOM_IN},
      {"Ctrl+keypad +", Qt::Key_Plus, C | K, ID_VIEW_ZOOM_IN},
      {"Ctrl+-", Qt::Key_Minus, C, ID_VIEW_ZOOM_OUT},
      {"Ctrl+keypad -", Qt::Key_Minus, C | K, ID_VIEW_ZOOM_OUT},
      {"Ctrl+0", Qt::Key_0, C, ID_VIEW_DEFAULT_ZOOM},
      {"Ctrl+keypad 0", Qt::Key_0, C | K, ID_VIEW_DEFAULT_ZOOM},
      {"Ctrl+Shift+Space", Qt::Key_Space, C | S, ID_INSERT_NONBREAKING_SPACE},
      {"Alt+Enter", Qt::Key_Return, A, ID_EDIT_SELECTED},
      {"Ctrl+Alt+Shift+E", Qt::Key_E, C | A | S, ID_FILE_REPEAT_EXPORT},
      {"F11", Qt::Key_F11, 0, ID_VIEW_FULL_SCREEN},
      {"F3", Qt::Key_F3, 0, ID_EDIT_FIND_NEXT},
      {"F5", Qt::Key_F5, 0, ID_FILE_RELOAD},
      {"F6", Qt::Key_F6, 0, ID_NEXT_PANE},
      {"Shift+F6", Qt::Key_F6, S, ID_PREV_PANE},
      {"Ctrl+N", Qt::Key_N, C, ID_FILE_NEW},
      {"Ctrl+O", Qt::Key_O, C, ID_FILE_OPEN},
      {"Ctrl+S", Qt::Key_S, C, ID_FILE_SAVE},
      {"Ctrl+P", Qt::Key_P, C, ID_FILE_PRINT},
      {"Ctrl+C", Qt::Key_C, C, ID_EDIT_COPY},
      {"Ctrl+Insert", Qt::Key_Insert, C, ID_EDIT_COPY},
      {"Ctrl+X", Qt::Key_X, C, ID_EDIT_CUT},
      {"Shift+Delete", Qt::Key_Delete, S, ID_EDIT_CUT},
      {"Ctrl+F", Qt::Key_F, C, ID_EDIT_FIND},
      {"Ctrl+V", Qt::Key_V, C, ID_EDIT_PASTE},
      {"Shift+Insert", Qt::Key_Insert, S, ID_EDIT_PASTE},
      {"Ctrl+Z", Qt::Key_Z, C, ID_EDIT_UNDO},
      {"Ctrl+Shift+Z", Qt::Key_Z, C | S, ID_EDIT_REDO},
      {"Ctrl+W", Qt::Key_W, C, ID_APP_EXIT},
      {"Alt+F4", Qt::Key_F4, A, ID_APP_EXIT},
  };
  // Each row's name becomes the tag shown in the test output.
  for (const auto& row : rows)
    QTest::newRow(row.name) << row.key << row.modifiers << row.command;
}

// For each accelerator, one key click into the page must record exactly that command, and the page
// must never see the key itself.
void TestMainFrame::acceleratorsReachTheirCommands() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(int, command);
  FocusEditor();
  // QTest delivers the key event synchronously, so any command it triggers is already recorded
  // when recording is turned off on the next lines.
  m_frame->ids.clear();
  m_frame->recording = true;
  QTest::keyClick(PageWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  m_frame->recording = false;
  // A one-element list: a key that triggers no command, or two, fails here.
  QCOMPARE(m_frame->ids, QList<int>{command});
  // A plain key afterwards: once the page has it, anything sent before it would have arrived too.
  QTest::keyClick(PageWidget(), Qt::Key_F2);
  // F2 is a marker. The page handles keys asynchronously, so polling until F2 appears means the
  // earlier key would have arrived by now if it was ever passed on.
  QTRY_VERIFY(PageKeys().contains(QStringLiteral("F2")));
  QStringList keys = PageKeys();
  // QTest presses the modifier keys on their own first; the page may see those, and nothing else.
  for (const char* modifier : {"Control", "Shift", "Alt"})
    keys.removeAll(QString::fromLatin1(modifier));
  // Once the lone modifier presses are removed, only the marker remains, which proves the
  // accelerator key was held back from the page.
  QCOMPARE(keys, QStringList{QStringLiteral("F2")});
}

// Each row gives an xdotool key spec (keysym names joined by "+") and the command it must reach.
// On a US layout "plus" needs Shift+=, and the keypad keys have their own keysyms, which QTest
// cannot produce.
void TestMainFrame::punctuationKeysFromTheKeyboard_data() {
  QTest::addColumn<QString>("keys");
  QTest::addColumn<int>("command");
  QTest::newRow("Ctrl+Shift+\\") << "ctrl+shift+backslash" << ID_PARAGRAPH_PLAIN;
  QTest::newRow("Ctrl+\\") << "ctrl+backslash" << ID_WORD_PLAIN;
  QTest::newRow("Ctrl+]") << "ctrl+bracketright" << ID_MOVE_PARAGRAPH_INDENT;
  QTest::newRow("Ctrl+[") << "ctrl+bracketleft" << ID_MOVE_PARAGRAPH_UNINDENT;
  QTest::newRow("Ctrl+=") << "ctrl+equal" << ID_VIEW_ZOOM_IN;
  QTest::newRow("Ctrl++ (Shift+=)") << "ctrl+plus" << ID_VIEW_ZOOM_IN;
  QTest::newRow("Ctrl+Shift+=") << "ctrl+shift+equal" << ID_VIEW_ZOOM_IN;
  QTest::newRow("Ctrl+keypad +") << "ctrl+KP_Add" << ID_VIEW_ZOOM_IN;
  QTest::newRow("Ctrl+-") << "ctrl+minus" << ID_VIEW_ZOOM_OUT;
  QTest::newRow("Ctrl+keypad -") << "ctrl+KP_Subtract" << ID_VIEW_ZOOM_OUT;
  QTest::newRow("Ctrl+0") << "ctrl+0" << ID_VIEW_DEFAULT_ZOOM;
  QTest::newRow("Ctrl+Shift+Z") << "ctrl+shift+z" << ID_EDIT_REDO;
  QTest::newRow("Ctrl+Enter") << "ctrl+Return" << ID_EDIT_FOLLOW_LINK;
}

void TestMainFrame::punctuationKeysFromTheKeyboard() {
  // Real key events of the X server (US layout), as a person types them: shifted punctuation arrives
  // as another key than QTest sends.
  QFETCH(QString, keys);
  QFETCH(int, command);
  // Without xdotool these real-keyboard rows are skipped rather than failed.
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    QSKIP("xdotool is not installed");
  FocusEditor();
  m_frame->ids.clear();
  m_frame->recording = true;
  QProcess xdotool;
  // `--clearmodifiers` releases any modifiers still held, so only the ones named in the spec
  // apply.
  xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
  // When xdotool exits, the events are queued in the X server but not yet handled by Qt, hence the
  // polling comparison next.
  QVERIFY(xdotool.waitForFinished());
  // Unlike the QTest path, recording stays on until the command has arrived, because the event
  // arrives asynchronously.
  QTRY_COMPARE(m_frame->ids, QList<int>{command});
  m_frame->recording = false;
  QTest::keyClick(PageWidget(), Qt::Key_F2);
  QTRY_VERIFY(PageKeys().contains(QStringLiteral("F2")));
  QStringList seen = PageKeys();
  for (const char* modifier : {"Control", "Shift", "Alt"})
    seen.removeAll(QString::fromLatin1(modifier));
  // As with QTest keys: apart from modifier presses, the page saw only the F2 marker.
  QCOMPARE(seen, QStringList{QStringLiteral("F2")});
}

// Reads the model rather than the DOM. Each block's span texts are joined, and blocks are
// separated by line feeds.
QString TestMainFrame::DocumentText() {
  QString text = RunJs(Page(), QStringLiteral("editor.getState().blocks.map(function (b) { return b.Spans.map("
                                              "function (s) { return s.Text; }).join(''); }).join('\\n')"))
                     .toString();
  // A trailing empty block leaves a trailing line feed. The loop strips all of them, so a document
  // of empty blocks reads as "".
  while (text.endsWith(QLatin1Char('\n')))  // the empty last block
    text.chop(1);
  return text;
}

// Only waits for the start. Callers either wait for the end or poll `state()` before reusing the
// same QProcess, because a running QProcess cannot be started again.
void TestMainFrame::StartXdotool(QProcess& xdotool, const QStringList& arguments) {
  xdotool.start(QStringLiteral("xdotool"), arguments);
  QVERIFY(xdotool.waitForStarted());
}

// Alt (not AltGr) and Super with a character key run a command or nothing; the character is never
// typed. Menu mnemonics (Alt+F) open their menu.
void TestMainFrame::altAndSuperKeysTypeNothing() {
  // The test starts from "ab". Every combination below must leave it unchanged, and only the
  // marker letters may add text.
  m_frame->Document().New();
  FocusEditor();
  QTest::keyClicks(PageWidget(), QStringLiteral("ab"));
  // Alt with letters (one of them with Shift), Super with and without Shift, and Alt+Super
  // together.
  const QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys{
      {Qt::Key_Y, Qt::AltModifier},
      {Qt::Key_K, Qt::AltModifier},
      {Qt::Key_Q, Qt::AltModifier},
      {Qt::Key_Y, Qt::AltModifier | Qt::ShiftModifier},
      {Qt::Key_X, Qt::MetaModifier},
      {Qt::Key_Z, Qt::MetaModifier | Qt::ShiftModifier},
      {Qt::Key_E, Qt::AltModifier | Qt::MetaModifier},
  };
  for (const auto& [key, modifiers] : keys)
    QTest::keyClick(PageWidget(), key, modifiers);
  // "c" is the marker. Once it shows, the keys before it have been handled, and "abc" proves none
  // of them typed anything.
  QTest::keyClick(PageWidget(), Qt::Key_C);
  QTRY_VERIFY2(DocumentText().endsWith(QLatin1Char('c')), qPrintable(DocumentText()));
  QCOMPARE(DocumentText(), QStringLiteral("abc"));

  // The QTest half above has already run. Only the real-keyboard half is skipped when either tool
  // is missing.
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty())
    QSKIP("xdotool or setxkbmap is not installed");
  QProcess xdotool;
  // The same from the keyboard: Alt+Y and Super+X.
  StartXdotool(xdotool, {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+y"),
                         QStringLiteral("super+x"), QStringLiteral("d")});
  // "d" is the marker behind Alt+Y and Super+X.
  QTRY_VERIFY(DocumentText().endsWith(QLatin1Char('d')));
  // The same QProcess object is reused next, so it must have ended first.
  QTRY_COMPARE(xdotool.state(), QProcess::NotRunning);
  // Still only the typed letters, now "abcd".
  QCOMPARE(DocumentText(), QStringLiteral("abcd"));
  // AltGr types the characters of the keyboard's third level: on a German keyboard AltGr+Q is "@",
  // AltGr+E "€".
  QProcess layout;
  // Switches the X layout to German so that ISO_Level3_Shift (AltGr) gives third-level characters.
  // Waiting for the switch makes sure the new layout is in place before xdotool types.
  layout.start(QStringLiteral("setxkbmap"), {QStringLiteral("de")});
  QVERIFY(layout.waitForFinished());
  // Holds AltGr around Q and E, releases it, then types "f" as the marker, which needs no third
  // level.
  StartXdotool(xdotool, {QStringLiteral("keydown"), QStringLiteral("ISO_Level3_Shift"), QStringLiteral("key"),
                         QStringLiteral("q"), QStringLiteral("e"), QStringLiteral("keyup"),
                         QStringLiteral("ISO_Level3_Shift"), QStringLiteral("key"), QStringLiteral("f")});
  QTRY_VERIFY(DocumentText().endsWith(QLatin1Char('f')));
  QTRY_COMPARE(xdotool.state(), QProcess::NotRunning);
  // The US layout is restored before the comparison, so a failure below does not leave the later
  // real-keyboard tests on a German layout.
  layout.start(QStringLiteral("setxkbmap"), {QStringLiteral("us")});
  QVERIFY(layout.waitForFinished());
  QCOMPARE(DocumentText(), QStringLiteral("abcd@\u20ACf"));

  // Alt+F opens the File menu; the page sees no "f".
  QMenu* file = m_frame->menuBar()->actions().first()->menu();
  QVERIFY(file);
  StartXdotool(xdotool, {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+f")});
  // Alt+F must open the menu rather than type, which is checked through the popup's visibility.
  QTRY_VERIFY(file->isVisible());
  QTRY_COMPARE(xdotool.state(), QProcess::NotRunning);
  // The popup takes the keyboard focus, so after closing it the editor is focused again before the
  // next marker.
  file->close();
  QTRY_VERIFY(!file->isVisible());
  FocusEditor();
  QTest::keyClick(PageWidget(), Qt::Key_G);
  QTRY_VERIFY(DocumentText().endsWith(QLatin1Char('g')));
  // "g" follows "f" directly, so the "f" of Alt+F never reached the page.
  QCOMPARE(DocumentText(), QStringLiteral("abcd@\u20ACfg"));
  // Leaves the shared frame unmodified, with a blank document, for the slots that follow.
  m_frame->View()->SetModified(false);
  m_frame->Document().New();
}

// A cut, the caret moved on and a paste, typed faster than the cut's conversions run: the paste lands
// where the caret went, every time. Keys come from QTest (sent at once, one after the other) and from
// the X server (queued while the program is busy, then handled in order).
void TestMainFrame::clipboardCommandsKeepTheKeyOrder() {
  // The page receives every key mark the view sends behind the keys, without the wait running out.
  QTest::failOnWarning(QRegularExpression(QStringLiteral("key mark")));
  // With no xdotool, all eight rounds use QTest keys. Otherwise odd rounds use the X server.
  const bool realKeys = !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
  // Eight rounds repeat the race between the cut's conversions and the keys behind it, alternating
  // between the two key sources.
  for (int round = 0; round < 8; ++round) {
    m_frame->Document().New();
    FocusEditor();
    // "ab cd", and then two Shift+Left presses select "cd".
    QTest::keyClicks(PageWidget(), QStringLiteral("ab cd"));
    QTest::keyClick(PageWidget(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(PageWidget(), Qt::Key_Left, Qt::ShiftModifier);
    // Cut "cd", the caret to the start, paste, one character on and a letter typed.
    const bool fromTheServer = realKeys && round % 2 == 1;
    // Only odd rounds use the X server, and only when xdotool was found.
    if (fromTheServer) {
      QProcess xdotool;
      // The same sequence as the QTest branch, with 50 ms between keys: cut, three times Left,
      // paste, Right, and "x".
      StartXdotool(xdotool, {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                             QStringLiteral("50"), QStringLiteral("ctrl+x"), QStringLiteral("Left"),
                             QStringLiteral("Left"), QStringLiteral("Left"), QStringLiteral("ctrl+v"),
                             QStringLiteral("Right"), QStringLiteral("x")});
      // While xdotool types, this thread is blocked: every key waits in the queue, as behind a
      // conversion that takes long.
      QVERIFY(xdotool.waitForFinished());
    } else {
      // QTest sends all of these one after another within this call, before the page has answered
      // the cut.
      QTest::keyClick(PageWidget(), Qt::Key_X, Qt::ControlModifier);
      for (int i = 0; i < 3; ++i)
        QTest::keyClick(PageWidget(), Qt::Key_Left);
      QTest::keyClick(PageWidget(), Qt::Key_V, Qt::ControlModifier);
      QTest::keyClick(PageWidget(), Qt::Key_Right);
      QTest::keyClick(PageWidget(), Qt::Key_X);
    }
    // "x" is the last key typed, so its arrival means the whole sequence has been handled.
    QTRY_VERIFY(DocumentText().contains(QLatin1Char('x')));
    // Trace: the cut leaves "ab " with the caret at 3, and three Lefts move it to 0. Pasting gives
    // "cdab " with the caret at 2, Right moves it to 3, and "x" gives "cdaxb ". A paste that
    // landed anywhere else would change this string.
    QCOMPARE(DocumentText(), QStringLiteral("cdaxb "));
  }
  // A copy from the menu while the keyboard focus is in the search bar.
  QTest::keyClick(PageWidget(), Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(PageWidget(), Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(PageWidget(), Qt::Key_Left, Qt::ShiftModifier);
  // A direct base call, so the search bar opens for real and takes the keyboard focus.
  m_frame->CMainFrame::OnCommand(ID_EDIT_FIND);
  QTRY_VERIFY(m_frame->SearchView()->Edit()->hasFocus());
  // Emptied first, so the check below cannot pass on text left by an earlier copy.
  QGuiApplication::clipboard()->clear();
  // Copy from the menu, with the focus in the search bar, still copies the page's selection and
  // not the search field's text.
  m_frame->CMainFrame::OnCommand(ID_EDIT_COPY);
  QVERIFY2(QGuiApplication::clipboard()->text().contains(QStringLiteral("dax")),
           qPrintable(QGuiApplication::clipboard()->text()));
  m_frame->HideSearchBar();
  m_frame->View()->SetModified(false);
  m_frame->Document().New();
}

// With the focus in the search field, keys that are accelerators in the page reach no command at
// all. These include Find, Find Next, Undo, Close, Full Screen, a heading and Cut.
void TestMainFrame::searchBarTakesNoAccelerator() {
  m_frame->CMainFrame::OnCommand(ID_EDIT_FIND);
  QLineEdit* edit = m_frame->SearchView()->Edit();
  QTRY_VERIFY(edit->hasFocus());
  m_frame->ids.clear();
  m_frame->recording = true;
  const QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys{
      {Qt::Key_B, Qt::ControlModifier}, {Qt::Key_F, Qt::ControlModifier}, {Qt::Key_F3, Qt::NoModifier},
      {Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_W, Qt::ControlModifier}, {Qt::Key_F11, Qt::NoModifier},
      {Qt::Key_1, Qt::ControlModifier}, {Qt::Key_Delete, Qt::ShiftModifier}};
  for (const auto& [key, modifiers] : keys)
    QTest::keyClick(edit, key, modifiers);
  m_frame->recording = false;
  // Nothing was recorded: none of these keys went through the frame's command handling.
  QCOMPARE(m_frame->ids, QList<int>{});
  // Ctrl+W and F11 did not act either, so the bar is still open.
  QVERIFY(m_frame->SearchView()->isVisible());
  m_frame->HideSearchBar();
  QVERIFY(m_frame->SearchView()->isHidden());
}

// `CMainFrame::OnCommand` returns true when the frame, the view or the search bar takes the
// command, and false when none does.
void TestMainFrame::commandsRouteFrameThenViewThenSearchBar() {
  CMainFrame* frame = m_frame.get();
  // The frame's own, the view's (a page command), the search bar's (its OK command finds next), none.
  QVERIFY(frame->CMainFrame::OnCommand(ID_EDIT_FIND_NEXT));
  // Strong Emphasis is not a frame command and goes on to the view.
  QVERIFY(frame->CMainFrame::OnCommand(ID_WORD_STRONG));
  m_frame->SearchView()->Edit()->setText(QStringLiteral("needle"));
  // The search bar's OK id is taken by the bar, and the frame then reports the field's text as its
  // search text.
  QVERIFY(frame->CMainFrame::OnCommand(CSearchView::kIdOk));
  QCOMPARE(frame->SearchText(), QStringLiteral("needle"));
  // Next Pane has an accelerator (F6) but no handler here, so it returns false, like the unknown
  // id below.
  QVERIFY(!frame->CMainFrame::OnCommand(ID_NEXT_PANE));
  QVERIFY(!frame->CMainFrame::OnCommand(12345));
  // Repeat Export's menu item is disabled while nothing was exported; its key still reaches it.
  QVERIFY(!frame->MenuItems(ID_FILE_REPEAT_EXPORT).first()->isEnabled());
  QVERIFY(frame->Accelerator(ID_FILE_REPEAT_EXPORT)->isEnabled());
  // Leaves the search field empty for later tests.
  m_frame->SearchView()->Edit()->clear();
}

// The whole menu bar is flattened and compared with one list. Adding, removing, renaming or
// reordering any item, key text or check state means updating the expected list.
void TestMainFrame::menuBarIsTheCommandTable() {
  QStringList lines;
  for (const QAction* top : m_frame->menuBar()->actions()) {
    lines << top->text();
    DumpMenu(top->menu(), 1, lines);
  }
  // Only Repeat Export is disabled and only the Default theme is checked. The zoom items show
  // their key text with a space ("Ctrl +"), unlike the other items. Headings 4 to 6 and the TeX
  // commands have accelerators but no items here.
  const QStringList expected{
      "&File", "  &New | Ctrl+N", "  &Open... | Ctrl+O", "  Open Recent", "    No Recent Files", "  &Save | Ctrl+S",
      "  Save &As...", "  -", "  &Import", "    Word (DOCX)...", "    HTML...", "    LaTeX...", "  &Export",
      "    PDF...", "    Word (DOCX)...", "    Rich Text...", "    -", "    HTML Page...", "    HTML Presentation...",
      "    EPUB...", "    -", "    XeLaTeX...", "  Repeat Export | Ctrl+Alt+Shift+E (off)", "  Bibliography...", "  -",
      "  &Print... | Ctrl+P", "  -", "  E&xit",
      "&Edit", "  &Undo | Ctrl+Z", "  &Redo | Ctrl+Shift+Z", "  -", "  Cu&t | Ctrl+X", "  &Copy | Ctrl+C",
      "  Copy as HTML | Ctrl+Shift+C", "  Copy as Plain Text", "  -", "  &Paste | Ctrl+V", "  Paste as Markdown",
      "  Paste as Plain Text | Ctrl+Shift+V", "  -", "  Move Paragraph", "    Shift &Up | Alt+Shift+Up",
      "    Shift &Down | Alt+Shift+Down", "    Shift Left | Alt+Shift+Left", "    Shift Right | Alt+Shift+Right",
      "    In&dent | Ctrl+]", "    &Unindent | Ctrl+[", "  Follow Link | Ctrl+Enter", "  Edit Selected... | Alt+Enter",
      "  -", "  Find | Ctrl+F", "  Find Next | F3",
      "&Insert", "  Hyperlink... | Ctrl+K", "  Footnote | Ctrl+R", "  Citation... | Ctrl+Shift+R", "  -",
      "  Image... | Ctrl+Shift+I", "  Table | Ctrl+Shift+L", "  -", "  Title", "  Author",
      "&Paragraph", "  Heading 1 | Ctrl+1", "  Heading 2 | Ctrl+2", "  Heading 3 | Ctrl+3", "  -",
      "  &Bulleted Item | Ctrl+Shift+B", "  &Numbered Item | Ctrl+Shift+N", "  -", "  Cod&e Block | Ctrl+Shift+E",
      "  Ma&th Block | Ctrl+Shift+T", "  &Quotation | Ctrl+Shift+Q", "  -", "  Plain | Ctrl+Shift+\\",
      "&Word", "  Emphas&is | Ctrl+I", "  Strong Emphasis | Ctrl+B", "  -", "  Cod&e | Ctrl+E", "  Ma&th | Ctrl+T",
      "  -", "  Clear Formatting | Ctrl+\\",
      "&Table", "  Insert Table | Ctrl+Shift+L", "  -", "  Insert Row Before | Ctrl+Alt+Up",
      "  Insert Row After | Ctrl+Alt+Down", "  Insert Column Before | Ctrl+Alt+Left",
      "  Insert Column After | Ctrl+Alt+Right", "  -", "  Remove Row | Ctrl+Shift+Backspace",
      "  Remove Column | Ctrl+Shift+Delete",
      "&View", "  &Toolbar", "  -", "  Themes", "    Default [x]", "    Dark", "    Monospaced", "    Sepia",
      "    Serif", "  -", "  Display Word Count", "  Display Character Count", "  -", "  Zoom In | Ctrl +",
      "  Zoom Out | Ctrl -", "  Default Zoom | Ctrl 0", "  -", "  &Full Screen | F11",
      "&Help", "  &About Orvel", "  Check for Updates...", "  -", "  Welcome to Orvel", "  Support",
      "  Acknowledgments"};
  // A QStringList comparison reports the first item that differs, which points to the menu entry
  // that changed.
  QCOMPARE(lines, expected);
  // Every accelerator of the table is a real key, and the key router knows it.
  for (const QKeySequence& key : AllAccelerators()) {
    QVERIFY2(!key.isEmpty() && key[0].key() != Qt::Key_unknown, qPrintable(key.toString()));
    QVERIFY(m_frame->Router()->IsAccelerator(key[0]));
  }
}

// Lists the toolbar as the buttons' object names, with "-" for separators, in their order.
void TestMainFrame::toolbarButtonsAndSwitch() {
  QToolBar* toolbar = m_frame->ToolBar();
  QStringList layout;
  for (const QAction* action : toolbar->actions())
    layout << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
  // Any change to the toolbar's buttons or separators must be mirrored in this string.
  QCOMPARE(layout.join(' '), QStringLiteral("32800 32801 32802 32803 32804 - 32820 32821 - 32911 32870 32912 - "
                                            "32871 32881 32883 32884 32885"));
  // Every button icon must offer both a 16 and a 32 pixel image, so either size can be picked at
  // any DPI.
  for (const QAction* action : toolbar->actions()) {
    if (action->isSeparator())
      continue;
    const QList<QSize> sizes = action->icon().availableSizes();
    QVERIFY2(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(32, 32)), qPrintable(action->objectName()));
  }
  // Hidden unless ShowToolbar is set; the switch shows it, checks its item and stores the setting.
  QVERIFY(toolbar->isHidden());
  QAction* item = m_frame->MenuItems(ID_VIEW_TOOLBAR).first();
  QVERIFY(!item->isChecked());
  // Triggering the menu item toggles the toolbar, its check mark and the stored setting together.
  item->trigger();
  QVERIFY(toolbar->isVisible());
  QVERIFY(item->isChecked());
  QCOMPARE(Settings::GetShowToolbar(), true);
  // A button runs its command (Strong Emphasis goes to the page).
  m_frame->ids.clear();
  m_frame->recording = true;
  // Index 7 counts separators. It is the eighth entry, the second button after the first
  // separator. Its widget is clicked with the mouse, so the test covers the button path rather
  // than calling the action.
  QTest::mouseClick(toolbar->widgetForAction(toolbar->actions().at(7)), Qt::LeftButton);
  m_frame->recording = false;
  QCOMPARE(m_frame->ids, QList<int>{ID_WORD_STRONG});
  // The second trigger reverses all three changes, so the setting is stored as false again.
  item->trigger();
  QVERIFY(toolbar->isHidden());
  QVERIFY(!item->isChecked());
  QCOMPARE(Settings::GetShowToolbar(), false);
}

// Each row gives a DPI, the expected icon size and the expected search bar height. The height is
// 42 scaled by DPI/96 and rounded: 120 gives 52.5, which rounds to 53, and 191 gives about 83.6,
// which rounds to 84. The icons stay at 16 at 191 and are 32 at 192.
void TestMainFrame::toolbarImagesAndSearchBarFollowTheDpi() {
  for (const auto& [dpi, iconSize, barHeight] : {std::tuple{96, 16, 42}, std::tuple{191, 16, 84},
                                                 std::tuple{192, 32, 84}, std::tuple{120, 16, 53}}) {
    // A separate frame for each DPI, on the stack and destroyed at the end of each pass. The
    // shared window is left alone.
    CMainFrame frame(PageScheme::EditorUrl(), CDpiScale(dpi));
    QVERIFY(frame.Create());
    QCOMPARE(frame.ToolBar()->iconSize(), QSize(iconSize, iconSize));
    QCOMPARE(frame.SearchView()->height(), barHeight);
  }
}

// Inputs to the static title composer: path, welcome flag, modified flag, count mode, selected
// count, total count, and the title expected.
void TestMainFrame::titleComposition_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<int>("welcome");
  QTest::addColumn<int>("modified");
  QTest::addColumn<int>("countMode");
  QTest::addColumn<int>("selected");
  QTest::addColumn<int>("total");
  QTest::addColumn<QString>("title");
  // A sample absolute path, shown in full in the title.
  const QString p = QStringLiteral("/home/a/plan.md");
  const struct {
    const char* name;
    QString path;
    int welcome, modified, mode, selected, total;
    const char* title;
  } rows[] = {
      {"welcome", "", 1, 0, 0, 0, 0, "Welcome - Orvel"},
      {"welcome, modified", "", 1, 1, 0, 0, 0, "Untitled* - Orvel"},
      {"welcome flag with a path", p, 1, 0, 0, 0, 0, "/home/a/plan.md - Orvel"},
      {"untitled", "", 0, 0, 0, 0, 0, "Untitled - Orvel"},
      {"untitled, modified", "", 0, 1, 0, 0, 0, "Untitled* - Orvel"},
      {"titled", p, 0, 0, 0, 0, 0, "/home/a/plan.md - Orvel"},
      {"titled, modified", p, 0, 1, 0, 0, 0, "/home/a/plan.md* - Orvel"},
      {"count off asks nothing", p, 0, 1, 0, 5, 9, "/home/a/plan.md* - Orvel"},
      {"words, none", "", 0, 0, 1, 0, 0, "Untitled - Orvel - 0 Words"},
      {"words, one", "", 0, 0, 1, 0, 1, "Untitled - Orvel - 1 Word"},
      {"words, many", "", 1, 0, 1, 0, 12, "Welcome - Orvel - 12 Words"},
      {"words, one selected", p, 0, 1, 1, 1, 12, "/home/a/plan.md* - Orvel - 1 Word Selected"},
      {"words, three selected", p, 0, 1, 1, 3, 12, "/home/a/plan.md* - Orvel - 3 Words Selected"},
      {"characters, none", "", 0, 0, 2, 0, 0, "Untitled - Orvel - 0 Characters"},
      {"characters, one", "", 0, 1, 2, 0, 1, "Untitled* - Orvel - 1 Character"},
      {"characters, many", p, 0, 0, 2, 0, 40, "/home/a/plan.md - Orvel - 40 Characters"},
      {"characters, one selected", "", 1, 0, 2, 1, 40, "Welcome - Orvel - 1 Character Selected"},
      {"characters, n selected", "", 0, 1, 2, 7, 40, "Untitled* - Orvel - 7 Characters Selected"},
      {"a negative count reads as none", "", 0, 0, 1, -1, 4, "Untitled - Orvel - 4 Words"},
  };
  // The welcome title applies only without a path and without changes. Count mode 0 ignores the
  // counts, 1 counts words and 2 counts characters. A count of exactly 1 takes the singular, a
  // positive selected count replaces the total with "N ... Selected", and a negative one falls
  // back to the total.
  for (const auto& row : rows)
    QTest::newRow(row.name) << row.path << row.welcome << row.modified << row.mode << row.selected << row.total
                            << QString::fromLatin1(row.title);
}

void TestMainFrame::titleComposition() {
  QFETCH(QString, path);
  QFETCH(int, welcome);
  QFETCH(int, modified);
  QFETCH(int, countMode);
  QFETCH(int, selected);
  QFETCH(int, total);
  QFETCH(QString, title);
  // Called without a window, so every combination is checked without typing.
  QCOMPARE(CMainFrame::ComposeTitle(path, welcome, modified, countMode, selected, total), title);
}

void TestMainFrame::titleFollowsTypingAndCounts() {
  m_frame->Document().New();
  m_frame->View()->SetModified(false);
  // An empty path with 1 as the second argument gives the welcome title, as the comparison below
  // shows.
  m_frame->Document().Adopt(QString(), 1);
  m_frame->UpdateTitle();
  QCOMPARE(m_frame->windowTitle(), QStringLiteral("Welcome - Orvel"));
  FocusEditor();
  QTest::keyClicks(PageWidget(), QStringLiteral("one two"));
  // The first typed key marks the document modified, and the welcome title gives way to
  // "Untitled*".
  QTRY_COMPARE(m_frame->windowTitle(), QStringLiteral("Untitled* - Orvel"));

  m_frame->CMainFrame::OnCommand(ID_VIEW_WORD_COUNT);
  // "one two" counts 2 words once counting by words is on.
  QTRY_COMPARE(m_frame->windowTitle(), QStringLiteral("Untitled* - Orvel - 2 Words"));
  QTest::keyClicks(PageWidget(), QStringLiteral(" three"));
  QTRY_COMPARE(m_frame->windowTitle(), QStringLiteral("Untitled* - Orvel - 3 Words"));
  // Selecting by keys (Shift+Home) changes no document; the title follows the selection too.
  QTest::keyClick(PageWidget(), Qt::Key_Home, Qt::ShiftModifier);
  // Shift+Home from the end of the line selects all three words.
  QTRY_COMPARE(m_frame->windowTitle(), QStringLiteral("Untitled* - Orvel - 3 Words Selected"));
  m_frame->CMainFrame::OnCommand(ID_VIEW_CHARACTER_COUNT);
  // "one two three" is 3 + 1 + 3 + 1 + 5 = 13 characters, all selected.
  QTRY_COMPARE(m_frame->windowTitle(), QStringLiteral("Untitled* - Orvel - 13 Characters Selected"));
  QTest::keyClick(PageWidget(), Qt::Key_End);
  // End collapses the selection, and the title falls back to the total.
  QTRY_COMPARE(m_frame->windowTitle(), QStringLiteral("Untitled* - Orvel - 13 Characters"));
  // Triggering the active count mode again turns counting off. The title is compared at once,
  // without waiting.
  m_frame->CMainFrame::OnCommand(ID_VIEW_CHARACTER_COUNT);
  QCOMPARE(m_frame->windowTitle(), QStringLiteral("Untitled* - Orvel"));

  m_frame->Document().New();
  m_frame->View()->SetModified(false);
  m_frame->UpdateTitle();
  QCOMPARE(m_frame->windowTitle(), QStringLiteral("Untitled - Orvel"));
}

// A Pandoc that records how it was started and waits for its input records the HTML writer that a
// selection starts for the copy that may follow; moving the caret starts none.
void TestMainFrame::selectingStartsTheHtmlWriterForACopy() {
  // A shell script named pandoc takes the place of the program. It appends its arguments as one
  // line to runs.log and then reads its input to the end, so it stays running until the input is
  // closed.
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString log = folder.filePath(QStringLiteral("runs.log"));
  const QString pandoc = folder.filePath(QStringLiteral("pandoc"));
  QFile script(pandoc);
  QVERIFY(script.open(QIODevice::WriteOnly));
  // The log path is written in single quotes inside the script, using its local 8-bit encoding.
  script.write("#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(log) + "'\ncat > /dev/null\n");
  script.close();
  // The script must be executable by its owner to be started.
  QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  // The frame finds the script through the PandocPath setting, which is cleared again at the end.
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), pandoc));
  // A log that does not exist yet reads as "", which means no runs.
  const auto runs = [&] {
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  };

  m_frame->Document().New();
  FocusEditor();
  QTest::keyClicks(PageWidget(), QStringLiteral("one two"));
  // Left and Home only move the caret. The selection stays collapsed and nothing is started, so
  // the log is still empty.
  QTest::keyClick(PageWidget(), Qt::Key_Left);
  QTest::keyClick(PageWidget(), Qt::Key_Home);
  QCOMPARE(RunJs(Page(), QStringLiteral("window.getSelection().isCollapsed")), QVariant(true));
  QCOMPARE(runs(), QString());
  // Selecting the line starts one HTML writer run, recognised by the highlighting filter in its
  // arguments.
  QTest::keyClick(PageWidget(), Qt::Key_End, Qt::ShiftModifier);
  QTRY_VERIFY(runs().contains(QStringLiteral("load-highlighting.lua")));
  // One line in the log means exactly one start for this selection.
  QCOMPARE(runs().count(QLatin1Char('\n')), 1);

  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), QString()));
  m_frame->View()->SetModified(false);
  m_frame->Document().New();
}

// Each row gives the paste command, the clipboard's HTML and text, and the document afterwards. An
// empty result means nothing was pasted and a warning box must appear.
void TestMainFrame::pasteThatPandocCannotReadIsReported_data() {
  QTest::addColumn<int>("command");
  QTest::addColumn<QString>("html");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("pasted");  // the document afterwards; empty: nothing pasted, the user told why
  // HTML alone: the conversion fails and there is nothing else to paste.
  QTest::newRow("Paste of HTML alone") << ID_EDIT_PASTE << "<p><b>bold</b></p>" << "" << "";
  // With plain text beside the failing HTML, the text is pasted and no box appears.
  QTest::newRow("Paste of HTML with text beside it") << ID_EDIT_PASTE << "<p><b>bold</b></p>" << "bold" << "bold";
  // Paste as Markdown also goes through the script and fails, even though the clipboard holds only
  // text.
  QTest::newRow("Paste as Markdown") << ID_EDIT_PASTE_AS_MARKDOWN << "" << "# Title" << "";
}

// A Pandoc that cannot read what is pasted (it exits with code 3): the paste tells the user that it
// failed, with Pandoc's message, unless the text beside the HTML could be pasted instead.
void TestMainFrame::pasteThatPandocCannotReadIsReported() {
  QFETCH(int, command);
  QFETCH(QString, html);
  QFETCH(QString, text);
  QFETCH(QString, pasted);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString pandoc = folder.filePath(QStringLiteral("pandoc"));
  QFile script(pandoc);
  QVERIFY(script.open(QIODevice::WriteOnly));
  // The script consumes its input, writes its message to standard error and exits with code 3.
  script.write("#!/bin/sh\ncat > /dev/null\necho 'pandoc: cannot read this input' >&2\nexit 3\n");
  script.close();
  QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), pandoc));
  // The clipboard takes ownership of the mime data passed to setMimeData.
  auto* data = new QMimeData;
  if (!html.isEmpty())
    data->setHtml(html);
  if (!text.isEmpty())
    data->setText(text);
  QGuiApplication::clipboard()->setMimeData(data);

  m_frame->Document().New();
  m_boxes.shown.clear();
  m_boxes.icons.clear();
  // `recording` is off here, so the virtual call runs the paste. The checks below do not wait, so
  // the paste and its report finish within this call.
  m_frame->OnCommand(command);
  // The setting is reset before the comparisons, so a failing comparison does not leave the script
  // in use.
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), QString()));
  QCOMPARE(DocumentText(), pasted);
  if (pasted.isEmpty()) {
    // The box text is the error line, a blank line, a "Pandoc Error" heading, and then the
    // script's standard error.
    QCOMPARE(m_boxes.shown,
             QStringList{QStringLiteral("Error: Paste failed.\n\nPandoc Error\npandoc: cannot read this input")});
    QCOMPARE(m_boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
  } else {
    QCOMPARE(m_boxes.shown, QStringList{});
  }
  m_frame->View()->SetModified(false);
  m_frame->Document().New();
}

// "[*]" is the marker that QWidget titles replace with the modified sign. Here it is part of a
// file name and must appear literally, with the real modified "*" after it.
void TestMainFrame::titleShowsPathsLiterally() {
  m_frame->Document().Adopt(QStringLiteral("/tmp/draft [*] notes.md"), 0);
  m_frame->View()->SetModified(true);
  m_frame->UpdateTitle();
  // The frame's own title and the native window's title must match.
  QCOMPARE(m_frame->Title(), QStringLiteral("/tmp/draft [*] notes.md* - Orvel"));
  QCOMPARE(m_frame->windowHandle()->title(), QStringLiteral("/tmp/draft [*] notes.md* - Orvel"));
  // What the window system shows: the title as it is, with no program name added.
  QProcess xdotool;
  // Reads the title back from the X server by window id, which checks that nothing is added to it
  // on the way.
  xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(m_frame->winId())});
  QVERIFY(xdotool.waitForFinished());
  QCOMPARE(QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed(),
           QStringLiteral("/tmp/draft [*] notes.md* - Orvel"));
  // Leaves the frame untitled and unmodified.
  m_frame->Document().Adopt(QString(), 0);
  m_frame->View()->SetModified(false);
  m_frame->UpdateTitle();
}

// The count mode is stored in the Info setting as "words", "characters" or "", and the two menu
// items mirror it as check marks.
void TestMainFrame::countModeCommands() {
  // Starts with counting off and both items unchecked.
  Settings::SetInfo(QString());
  m_frame->UpdateCountMode();
  QAction* words = m_frame->MenuItems(ID_VIEW_WORD_COUNT).first();
  QAction* characters = m_frame->MenuItems(ID_VIEW_CHARACTER_COUNT).first();
  const struct {
    int command;
    const char* info;
    bool words, characters;
  } steps[] = {
      {ID_VIEW_WORD_COUNT, "words", true, false},
      {ID_VIEW_WORD_COUNT, "", false, false},  // the same item again turns counting off
      {ID_VIEW_WORD_COUNT, "words", true, false},
      {ID_VIEW_CHARACTER_COUNT, "characters", false, true},  // switches
      {ID_VIEW_CHARACTER_COUNT, "", false, false},
  };
  for (const auto& step : steps) {
    (step.command == ID_VIEW_WORD_COUNT ? words : characters)->trigger();
    QCOMPARE(Settings::GetInfo(), QString::fromLatin1(step.info));
    QCOMPARE(words->isChecked(), step.words);
    QCOMPARE(characters->isChecked(), step.characters);
  }
  // The setting is read as it is: other letter case counts nothing.
  Settings::SetInfo(QStringLiteral("Words"));
  m_frame->UpdateCountMode();
  QCOMPARE(m_frame->CountMode(), 0);
  // Counting stays off for later slots.
  Settings::SetInfo(QString());
  m_frame->UpdateCountMode();
}

void TestMainFrame::fullScreenHidesTheMenuBarOnly() {
  const QRect before = m_frame->geometry();
  // The toolbar is shown first so the test can check that full screen leaves it visible.
  m_frame->CMainFrame::OnCommand(ID_VIEW_TOOLBAR);  // toolbar shown
  m_frame->CMainFrame::OnCommand(ID_VIEW_FULL_SCREEN);
  QVERIFY(m_frame->isFullScreen());
  QVERIFY(m_frame->menuBar()->isHidden());
  QVERIFY(!m_frame->ToolBar()->isHidden());
  // The keys still work without the menu bar.
  FocusEditor();
  m_frame->ids.clear();
  m_frame->recording = true;
  // F11 is recorded, not run, so the window is still in full screen and is left by the direct call
  // below.
  QTest::keyClick(PageWidget(), Qt::Key_F11);
  m_frame->recording = false;
  QCOMPARE(m_frame->ids, QList<int>{ID_VIEW_FULL_SCREEN});
  m_frame->CMainFrame::OnCommand(ID_VIEW_FULL_SCREEN);
  QVERIFY(!m_frame->isFullScreen());
  QVERIFY(!m_frame->menuBar()->isHidden());
  // The window manager restores the geometry asynchronously, hence the poll.
  QTRY_COMPARE(m_frame->geometry(), before);
  // A second toggle hides the toolbar again and stores the setting off.
  m_frame->CMainFrame::OnCommand(ID_VIEW_TOOLBAR);
  QVERIFY(m_frame->ToolBar()->isHidden());
}

// New and Welcome both start another process of this program's own executable, with "--new" or
// "--welcome", and show no box when the start succeeds.
void TestMainFrame::newAndWelcomeStartInstances() {
  const QString self = GetModulePath();
  m_shell.started.clear();
  m_boxes.shown.clear();
  m_frame->CMainFrame::OnCommand(ID_FILE_NEW);
  m_frame->CMainFrame::OnCommand(ID_HELP_WELCOME);
  QCOMPARE(m_shell.started, (QList<QStringList>{{self, "--new"}, {self, "--welcome"}}));
  QCOMPARE(m_boxes.shown, QStringList{});
  // With starts failing, each command shows its own error box. Then success is restored for later
  // tests.
  m_shell.startResult = false;
  m_frame->CMainFrame::OnCommand(ID_FILE_NEW);
  m_frame->CMainFrame::OnCommand(ID_HELP_WELCOME);
  m_shell.startResult = true;
  QCOMPARE(m_boxes.shown, (QStringList{QStringLiteral("Error: Failed to open new window"),
                                       QStringLiteral("Error: Failed to open \u2018Welcome\u2019 document")}));
}

// Support and Check for Updates open their fixed pages in that order, through the shell.
void TestMainFrame::helpPagesOpenInTheBrowser() {
  m_shell.urls.clear();
  m_frame->CMainFrame::OnCommand(ID_HELP_SUPPORT);
  m_frame->CMainFrame::OnCommand(ID_HELP_CHECK_FOR_UPDATES);
  QCOMPARE(m_shell.urls, (QStringList{QString::fromLatin1(WebPages::kSupport), QString::fromLatin1(WebPages::kDownload)}));
  // Links of a document open only with the web and mail schemes.
  m_boxes.shown.clear();
  // Only the https link reaches the shell. The file: and javascript: links are refused, and each
  // gets an error box naming the URL. `mid(2)` skips the two help pages recorded above.
  m_frame->OpenUrl(QStringLiteral("https://example.org/a?b=c"));
  m_frame->OpenUrl(QStringLiteral("file:///usr/bin/xterm"));
  m_frame->OpenUrl(QStringLiteral("javascript:alert(1)"));
  QCOMPARE(m_shell.urls.mid(2), QStringList{QStringLiteral("https://example.org/a?b=c")});
  QCOMPARE(m_boxes.shown, (QStringList{QStringLiteral("Error: Failed to open URL:\nfile:///usr/bin/xterm"),
                                       QStringLiteral("Error: Failed to open URL:\njavascript:alert(1)")}));
}

void TestMainFrame::autosaveTickNeverSavesUntitled() {
  // The tick belongs to the window from its creation on.
  m_boxes.shown.clear();
  // Autosave is on, but the document has no path, so the tick shows nothing.
  QVERIFY(Settings::WriteDword(QStringLiteral("Autosave"), 1));
  m_frame->View()->SetModified(true);
  m_frame->Document().OnAutosaveTick();  // untitled: nothing
  QCOMPARE(m_boxes.shown, QStringList{});
  m_frame->Document().Adopt(QStringLiteral("/tmp/x.md"), 0);
  m_frame->View()->SetModified(true);
  // With a path but Autosave at 0, the tick again shows no box. The test checks only the boxes.
  QVERIFY(Settings::WriteDword(QStringLiteral("Autosave"), 0));
  m_frame->Document().OnAutosaveTick();  // Autosave off: nothing
  QCOMPARE(m_boxes.shown, QStringList{});
  // Leaves the frame untitled and unmodified, with Autosave off.
  m_frame->Document().Adopt(QString(), 0);
  m_frame->View()->SetModified(false);
}

void TestMainFrame::saveTakesTheKeysTypedBefore_data() {
  QTest::addColumn<bool>("fromTheServer");
  QTest::newRow("QTest keys") << false;
  QTest::newRow("keys queued in the window system") << true;
}

// Keys and Ctrl+S typed in one burst, faster than the page handles them: the file written holds every
// key typed before Ctrl+S. The page goes on working afterwards: the file opened again and a new
// document take further keys.
void TestMainFrame::saveTakesTheKeysTypedBefore() {
  QFETCH(bool, fromTheServer);
  if (fromTheServer && QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    QSKIP("xdotool is not installed");
  // Warnings about key marks, or about a missing answer from the page, fail the test even if the
  // file comes out right.
  QTest::failOnWarning(QRegularExpression(QStringLiteral("key mark|no answer")));
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("burst.md"));
  // A file that cannot be opened reads as "".
  const auto read = [&path] {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  };
  // Opening the file adds it to the recent list. The snapshot lets the end of the test put the
  // list back.
  const QStringList recent = m_frame->Document().RecentDocuments().Paths();
  QString saved;
  // Each of the four rounds rewrites the file to "Start.\n" and opens it again. The round number
  // in the typed text makes each save's content differ from the previous one.
  for (int round = 0; round < 4; ++round) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("Start.\n");
    file.close();
    QVERIFY(m_frame->Document().Open(path));
    FocusEditor();
    QTest::keyClick(PageWidget(), Qt::Key_End);
    const QString typed = QStringLiteral(" quick brown fox %1").arg(round);
    if (fromTheServer) {
      QProcess xdotool;
      // Types the text with 30 ms between keys, as one run.
      StartXdotool(xdotool, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), typed});
      // While xdotool types, this thread is blocked: every key waits in the queue, Ctrl+S behind them.
      QVERIFY(xdotool.waitForFinished());
      // A second run sends Ctrl+S, which queues behind the typed keys that have not been handled
      // yet.
      StartXdotool(xdotool, {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+s")});
      QVERIFY(xdotool.waitForFinished());
    } else {
      QTest::keyClicks(PageWidget(), typed);
      QTest::keyClick(PageWidget(), Qt::Key_S, Qt::ControlModifier);
    }
    saved = QStringLiteral("Start.") + typed;
    // First waits for the file to change, then requires all of it: every typed key before the
    // save, and a final line feed.
    QTRY_VERIFY(read() != QStringLiteral("Start.\n"));
    QCOMPARE(read(), saved + QStringLiteral("\n"));
    // A save clears the modified flag.
    QVERIFY(!m_frame->View()->IsModified());
  }
  QVERIFY(m_frame->Document().Open(path));
  FocusEditor();
  QTest::keyClick(PageWidget(), Qt::Key_End);
  QTest::keyClicks(PageWidget(), QStringLiteral(" again"));
  // The page takes keys after the bursts, and the model holds them before the save.
  QTRY_COMPARE(DocumentText(), saved + QStringLiteral(" again"));
  m_frame->CMainFrame::OnCommand(ID_FILE_SAVE);
  // The direct save is read back at once, without waiting.
  QCOMPARE(read(), saved + QStringLiteral(" again\n"));
  m_frame->Document().New();
  FocusEditor();
  QTest::keyClicks(PageWidget(), QStringLiteral("new"));
  QTRY_COMPARE(DocumentText(), QStringLiteral("new"));
  m_frame->View()->SetModified(false);
  m_frame->Document().New();
  // The recent list (and with it the menu) as before.
  while (m_frame->Document().RecentDocuments().Paths() != recent && !m_frame->Document().RecentDocuments().Paths().isEmpty())
    m_frame->Document().RecentDocuments().RemoveAt(0);
  emit m_frame->Document().recentChanged();
}

void TestMainFrame::closingCountsTheKeysTypedBefore_data() {
  QTest::addColumn<bool>("fromTheServer");
  QTest::newRow("QTest keys, close request") << false;
  QTest::newRow("keys and Alt+F4 queued in the window system") << true;
}

// A letter typed right before the window is closed is a change: the close asks whether to save it.
void TestMainFrame::closingCountsTheKeysTypedBefore() {
  QFETCH(bool, fromTheServer);
  if (fromTheServer && QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    QSKIP("xdotool is not installed");
  QTest::failOnWarning(QRegularExpression(QStringLiteral("key mark|no answer")));
  // Counts `closed` emissions, none of which may happen while the answer is Cancel.
  QSignalSpy closed(m_frame.get(), &CMainFrame::closed);
  m_frame->Document().New();
  FocusEditor();
  QVERIFY(!m_frame->View()->IsModified());
  m_boxes.shown.clear();
  // Cancel keeps the window open, so the same frame serves the later slots.
  m_boxes.answer = QMessageBox::Cancel;
  if (fromTheServer) {
    QProcess xdotool;
    // "z" and Alt+F4 in one run, 30 ms apart, so the close request is queued right behind the
    // letter.
    StartXdotool(xdotool, {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                           QStringLiteral("30"), QStringLiteral("z"), QStringLiteral("alt+F4")});
    QVERIFY(xdotool.waitForFinished());
  } else {
    // QTest path: the letter goes to the page and the close follows immediately, before the page
    // has reported the change.
    QTest::keyClick(PageWidget(), Qt::Key_Z);
    m_frame->close();
  }
  // The save question appears once, which shows the letter counted as a change.
  QTRY_COMPARE(m_boxes.shown, QStringList{QStringLiteral("Orvel: Save changes?")});
  QVERIFY(m_frame->isVisible());
  QCOMPARE(closed.count(), 0);
  // The letter reached the document despite the close that followed it.
  QCOMPARE(DocumentText(), QStringLiteral("z"));
  m_frame->View()->SetModified(false);
  m_frame->Document().New();
}

// The last slot. It closes the shared window for good once the answer is No.
void TestMainFrame::closingAsksWhenModified() {
  QSignalSpy closed(m_frame.get(), &CMainFrame::closed);
  m_boxes.shown.clear();
  // The modified flag is set directly, without typing.
  m_frame->View()->SetModified(true);
  m_boxes.answer = QMessageBox::Cancel;
  m_frame->CMainFrame::OnCommand(ID_APP_EXIT);  // posted, like a window close
  // The exit is posted, so the question is polled for.
  QTRY_COMPARE(m_boxes.shown, QStringList{QStringLiteral("Orvel: Save changes?")});
  QVERIFY(m_frame->isVisible());
  QCOMPARE(closed.count(), 0);
  m_boxes.answer = QMessageBox::No;
  // With No, the window closes without saving, `closed` is emitted once, and two questions were
  // shown in all.
  m_frame->CMainFrame::OnCommand(ID_APP_EXIT);
  QTRY_COMPARE(closed.count(), 1);
  QVERIFY(!m_frame->isVisible());
  QCOMPARE(m_boxes.shown.size(), 2);
}

ORVEL_FRAME_TEST_MAIN(TestMainFrame)
#include "tst_mainframe.moc"
