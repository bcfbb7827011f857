#pragma once
// Shared by the editor-view test executables: a main() that prepares Chromium and a private settings
// folder before the application object exists, the test page's address, a view of it and a callback
// that records what the view asks to open.
#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

#include "view/ClientApp.h"
#include "view/EditorView.h"

inline QUrl BridgeTestPage() {
  return QUrl::fromLocalFile(QStringLiteral(ORVEL_TEST_FIXTURES "/bridge/bridge-page.html"));
}

// Records the links ("url:" + address) and files ("file:" + name) the view asks to open and the
// commands it asks to run; there is no document folder.
class RecordingCallback : public CEditorViewCallback {
public:
  void RunCommand(int id) override { commands << id; }
  void OpenUrl(const QString& url) override { opened << QStringLiteral("url:") + url; }
  void OpenFile(const QString& file) override { opened << QStringLiteral("file:") + file; }
  QString GetDocumentFolder() override { return QString(); }
  QStringList opened;
  QList<int> commands;
};

// A view of the bridge test page with `callback`, 600 by 400 and shown, not yet created: the caller
// calls Create() and checks that it succeeded.
inline std::unique_ptr<CEditorView> ShowBridgeTestView(CEditorViewCallback* callback) {
  auto view = std::make_unique<CEditorView>(nullptr, BridgeTestPage());
  view->m_callback = callback;
  view->resize(600, 400);
  view->show();
  return view;
}

// Settings and the user's data folder (with the user's word list) go to folders of the test's own,
// removed at the end; the spell-check dictionaries are the build's.
#define ORVEL_VIEW_TEST_MAIN(TestClass)                                 \
  int main(int argc, char* argv[]) {                                    \
    QTemporaryDir config;                                               \
    QTemporaryDir data;                                                 \
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));       \
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));           \
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DICTIONARIES_PATH"))   \
      qputenv("QTWEBENGINE_DICTIONARIES_PATH", ORVEL_TEST_DICTIONARIES); \
    ClientApp::PrepareProcess();                                        \
    QApplication app(argc, argv);                                       \
    TestClass test;                                                     \
    return QTest::qExec(&test, argc, argv);                             \
  }
