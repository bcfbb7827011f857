#pragma once
// Shared by the main-window test executables: a main() with private settings and data folders,
// recording stand-ins for the desktop and for message boxes, and small helpers that read the page's
// DOM from the test side.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <functional>
#include <memory>
#include <optional>

#include "frame/Seams.h"
#include "view/ClientApp.h"

// Settings (XDG_CONFIG_HOME) and the user's data folder (XDG_DATA_HOME, where user themes lie) go to
// folders of the test's own, removed at the end.
#define ORVEL_FRAME_TEST_MAIN(TestClass)                                \
  int main(int argc, char* argv[]) {                                    \
    QTemporaryDir config;                                               \
    QTemporaryDir data;                                                 \
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));       \
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));           \
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DICTIONARIES_PATH"))   \
      qputenv("QTWEBENGINE_DICTIONARIES_PATH", ORVEL_TEST_DICTIONARIES); \
    ClientApp::PrepareProcess();                                        \
    QApplication app(argc, argv);                                       \
    QApplication::setApplicationName(QStringLiteral("Orvel"));          \
    TestClass test;                                                     \
    return QTest::qExec(&test, argc, argv);                             \
  }

// The user's theme folder under the test's XDG_DATA_HOME.
inline QString UserThemeFolder() {
  return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Orvel/themes");
}

// Message boxes that are recorded instead of shown; each answers `answer` (Ok when it is not among the
// box's buttons).
class RecordingBoxes : public MessageBoxes {
public:
  RecordingBoxes() { MessageBoxes::SetInstance(this); }
  ~RecordingBoxes() override { MessageBoxes::SetInstance(nullptr); }
  QMessageBox::StandardButton Show(QWidget*, const QString& text, const QString& caption, QMessageBox::Icon icon,
                                   QMessageBox::StandardButtons buttons) override {
    shown << caption + QStringLiteral(": ") + text;
    icons << icon;
    return buttons.testFlag(answer) ? answer : QMessageBox::Ok;
  }
  QStringList shown;
  QList<QMessageBox::Icon> icons;
  QMessageBox::StandardButton answer = QMessageBox::Ok;
};

// A desktop that records what it is asked to open or start; `startProgram`, when set, runs instead.
class RecordingShell : public Shell {
public:
  RecordingShell() { Shell::SetInstance(this); }
  ~RecordingShell() override { Shell::SetInstance(nullptr); }
  bool OpenUrl(const QUrl& url) override {
    urls << url.toString();
    return openResult;
  }
  bool StartProgram(const QString& program, const QStringList& arguments) override {
    started << QStringList{program} + arguments;
    return startProgram ? startProgram(program, arguments) : startResult;
  }
  QStringList urls;
  QList<QStringList> started;
  bool openResult = true;
  bool startResult = true;
  std::function<bool(const QString&, const QStringList&)> startProgram;
};

// Runs `script` in the page's main world and returns its value (waits for it). When none came within
// twenty seconds (a loaded machine can be slow; an answer ends the wait at once) the running test
// function is failed and an invalid QVariant is returned. Used to read the page's DOM from the test
// side only. The answer is kept where a late one, after the wait has given up, can still be written.
inline QVariant RunJs(QWebEnginePage* page, const QString& script) {
  const auto result = std::make_shared<std::optional<QVariant>>();
  page->runJavaScript(script, [result](const QVariant& value) { *result = value; });
  if (!QTest::qWaitFor([&result] { return result->has_value(); }, 20000)) {
    QTest::qFail(qPrintable(QStringLiteral("the page gave no answer within twenty seconds to: ") + script), __FILE__,
                 __LINE__);
    return QVariant();
  }
  return **result;
}

// Gives `window` the keyboard focus (there is no window manager under Xvfb to do it). A loaded machine
// can be slow to show a window: the waits end as soon as it is shown and active, and give up only after
// a minute.
inline bool ActivateWindow(QWidget* window) {
  constexpr int kWindowLimitMs = 60000;
  window->show();
  if (!QTest::qWaitForWindowExposed(window, kWindowLimitMs))
    return false;
  window->activateWindow();
  QApplication::setActiveWindow(window);
  return QTest::qWaitForWindowActive(window, kWindowLimitMs);
}
