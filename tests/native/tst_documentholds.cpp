// Keys typed while a document is opened or reloaded, in a real window (editor page under Xvfb) with a
// stand-in pandoc that takes its time and the window system's own keys (xdotool): none reaches the
// document being replaced, a Ctrl+S among them saves at its place in the order, a box that appears at
// the end takes none of them and loses none, and a cancelled opening leaves the document shown as it was.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "FrameTestSupport.h"
#include "app/Settings.h"
#include "frame/ExportDialogs.h"
#include "frame/MainFrame.h"
#include "view/HeldInput.h"

namespace {

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool Write(const QString& path, const QByteArray& bytes, bool executable = false) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    return false;
  file.close();
  return !executable || file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Runs `act` on the event loop's turns, also inside the waits and boxes of a command, until it answers
// true.
class Poller : public QObject {
public:
  explicit Poller(std::function<bool()> act) : m_act(std::move(act)) {
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      if (m_act())
        m_timer.stop();
    });
    m_timer.start();
  }
  bool Done() const { return !m_timer.isActive(); }

private:
  std::function<bool()> m_act;
  QTimer m_timer;
};

// The message box that is up, if any.
QMessageBox* ShownBox() {
  return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

}  // namespace

class TestDocumentHolds : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanupTestCase();
  void keysAndSaveTypedDuringReloadFollowIt();
  void noticeTakesNoneOfTheKeysTypedThroughIt_data();
  void noticeTakesNoneOfTheKeysTypedThroughIt();
  void cancelledOpeningLeavesTheDocumentAsItWas();

private:
  CEditorView* View() const { return m_frame->View(); }
  QByteArray Document() const { return View()->Execute("getTextJson"); }
  // Types `keys` (xdotool key names) `delayMs` apart; `wait`: returns once they are in the window
  // system's queue, else at once (the keys come while the program runs).
  void Type(const QStringList& keys, int delayMs, bool wait);
  // The stand-in pandoc: converts as pandoc does, `seconds` after it was started.
  void UseSlowPandoc(int seconds);
  // Opens `path` (with no box shown), the caret at the start of the document.
  bool OpenQuietly(const QString& path);

  QTemporaryDir m_dir;
  std::unique_ptr<CMainFrame> m_frame;
  QProcess m_typist;
};

void TestDocumentHolds::initTestCase() {
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    QSKIP("xdotool is not installed");
  if (QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty())
    QSKIP("pandoc is not installed");
  QVERIFY(m_dir.isValid());
  m_frame = std::make_unique<CMainFrame>();
  m_frame->resize(700, 480);
  QVERIFY(m_frame->Create());
  m_frame->Document().New();
  QVERIFY(ActivateWindow(m_frame.get()));
}

void TestDocumentHolds::init() {
  Settings::WriteString(QStringLiteral("PandocPath"), QString());
  Settings::WriteString(QStringLiteral("Newlines"), QStringLiteral("Unix"));
  QTRY_COMPARE(HeldInput::Instance().SetAsideCount(), 0);  // nothing left from the case before
}

void TestDocumentHolds::cleanupTestCase() {
  m_typist.waitForFinished();
  m_frame.reset();
}

void TestDocumentHolds::Type(const QStringList& keys, int delayMs, bool wait) {
  m_typist.start(QStringLiteral("xdotool"),
                 QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)} + keys);
  QVERIFY(m_typist.waitForStarted());
  if (wait) {
    QVERIFY(m_typist.waitForFinished());
    QCOMPARE(m_typist.exitCode(), 0);
  }
}

void TestDocumentHolds::UseSlowPandoc(int seconds) {
  const QString path = m_dir.filePath(QStringLiteral("slow-pandoc"));
  QVERIFY(Write(path,
                "#!/bin/sh\ncase \"$1\" in --version) exec pandoc \"$@\";; esac\nsleep " +
                    QByteArray::number(seconds) + "\nexec pandoc \"$@\"\n",
                true));
  QVERIFY(Settings::WriteString(QStringLiteral("PandocPath"), path));
}

bool TestDocumentHolds::OpenQuietly(const QString& path) {
  RecordingBoxes boxes;
  if (!m_frame->Document().Open(path) || !ActivateWindow(m_frame.get()))
    return false;
  View()->setFocus();
  QWidget* page = View()->WebView()->focusProxy();
  return QTest::qWaitFor([page] { return page->hasFocus(); });
}

// F5, then keys and Ctrl+S typed while the document is reloaded: the keys wait for the new document, the
// save writes the keys typed before it, and the document ends with all of them in order.
void TestDocumentHolds::keysAndSaveTypedDuringReloadFollowIt() {
  const QString path = m_dir.filePath(QStringLiteral("reload.md"));
  QVERIFY(Write(path, "Hello world.\n"));
  QVERIFY(OpenQuietly(path));
  UseSlowPandoc(2);
  Type({QStringLiteral("F5"), QStringLiteral("ctrl+Home"), QStringLiteral("a"), QStringLiteral("b"),
        QStringLiteral("c"), QStringLiteral("ctrl+s"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")},
       100, false);
  QTRY_VERIFY_WITH_TIMEOUT(m_typist.state() == QProcess::NotRunning, 30000);
  QTRY_VERIFY_WITH_TIMEOUT(Document().contains("abcdefHello world."), 30000);
  QTRY_COMPARE(HeldInput::Instance().SetAsideCount(), 0);
  QCOMPARE(Read(path), QByteArray("abcHello world.\n"));
  QVERIFY(View()->IsModified());
}

void TestDocumentHolds::noticeTakesNoneOfTheKeysTypedThroughIt_data() {
  QTest::addColumn<bool>("click");  // the notice is closed with a click on OK, else with Escape
  QTest::newRow("click") << true;
  QTest::newRow("Escape") << false;
}

// The notice of what the editor leaves out appears while the user types on: no key typed before or while
// it is up answers it (Space and Return among them), and every one reaches the document after it, in
// order, once the user closes it.
void TestDocumentHolds::noticeTakesNoneOfTheKeysTypedThroughIt() {
  QFETCH(bool, click);
  const QString path = m_dir.filePath(QStringLiteral("notice.md"));
  QVERIFY(Write(path, "<div align=\"center\">Logo</div>\n\nHello world.\n"));
  QVERIFY(OpenQuietly(path));
  UseSlowPandoc(1);
  const QStringList sentence{QStringLiteral("T"), QStringLiteral("h"), QStringLiteral("e"), QStringLiteral("space"),
                             QStringLiteral("f"), QStringLiteral("o"), QStringLiteral("x"), QStringLiteral("Return"),
                             QStringLiteral("r"), QStringLiteral("a"), QStringLiteral("n"), QStringLiteral("space"),
                             QStringLiteral("o"), QStringLiteral("n"), QStringLiteral("space")};
  int notices = 0;
  bool upAfterTyping = false;
  bool keysHeld = false;
  Poller closer([&] {
    QMessageBox* box = ShownBox();
    if (!box)
      return false;
    if (!box->property("seen").toBool()) {
      box->setProperty("seen", true);
      ++notices;
    }
    // All keys are typed and handled: the notice still up, the keys still held.
    if (m_typist.state() != QProcess::NotRunning || !box->button(QMessageBox::Ok)->isEnabled())
      return false;
    upAfterTyping = box->text().startsWith(QStringLiteral("Some content of"));
    keysHeld = !Document().contains("The");
    if (click)
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    else
      Type({QStringLiteral("Escape")}, 0, true);
    return true;
  });
  Type(QStringList{QStringLiteral("F5"), QStringLiteral("ctrl+Home")} + sentence, 120, false);
  QTRY_VERIFY_WITH_TIMEOUT(closer.Done(), 60000);
  QTRY_VERIFY(Document().contains("The fox"));
  QTRY_COMPARE(HeldInput::Instance().SetAsideCount(), 0);
  QVERIFY(upAfterTyping);
  QVERIFY(keysHeld);
  QCOMPARE(notices, 1);
  QVERIFY(!ShownBox());
  const QByteArray document = Document();
  QVERIFY2(document.contains("The fox") && document.contains("ran on Logo"), document.constData());
}

// Escape at the Opening progress of another document, with keys typed there: the document shown stays
// exactly as it was, the user is told that those keys went nowhere, and a key typed after the Escape
// reaches it.
void TestDocumentHolds::cancelledOpeningLeavesTheDocumentAsItWas() {
  const QString first = m_dir.filePath(QStringLiteral("first.md"));
  QVERIFY(Write(first, "Hello world.\n"));
  QVERIFY(OpenQuietly(first));
  Type({QStringLiteral("ctrl+Home"), QStringLiteral("E"), QStringLiteral("d"), QStringLiteral("space")}, 20, true);
  QTRY_VERIFY(Document().contains("Ed Hello world."));
  const QByteArray before = Document();
  const QString second = m_dir.filePath(QStringLiteral("second.md"));
  QVERIFY(Write(second, "Another document.\n"));
  UseSlowPandoc(60);
  RecordingBoxes boxes;
  Poller typist([&] {
    QWidget* window = QApplication::activeWindow();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* progress = qobject_cast<CExportProgressDialog*>(widget);
      if (!progress || !progress->isVisible() || !progress->CanCancel())
        continue;
      if (window != progress) {
        progress->activateWindow();  // as a window manager gives it the keyboard
        return false;
      }
      Type({QStringLiteral("space"), QStringLiteral("Return"), QStringLiteral("a"), QStringLiteral("Escape"),
            QStringLiteral("x")},
           50, true);
      return true;
    }
    return false;
  });
  QVERIFY(!m_frame->Document().Open(second));
  QVERIFY(typist.Done());
  QVERIFY(m_frame->Document().OpenCancelled());
  QCOMPARE(boxes.shown,
           QStringList{QStringLiteral("Orvel: Opening \u2018%1\u2019 was cancelled. The 3 keys typed while it ran were "
                                      "meant for that document and have not been typed into the document shown.")
                           .arg(second)});
  QCOMPARE(m_frame->Document().Path(), first);
  QTRY_COMPARE(HeldInput::Instance().SetAsideCount(), 0);
  QByteArray expected = before;
  expected.replace("Ed Hello world.", "Ed xHello world.");
  QTRY_COMPARE(Document(), expected);
  QVERIFY(View()->IsModified());
}

ORVEL_FRAME_TEST_MAIN(TestDocumentHolds)
#include "tst_documentholds.moc"
