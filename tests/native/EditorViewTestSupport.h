#pragma once
// Shared by the editor-view test executables: a main() that prepares Chromium and a private settings
// folder before the application object exists, and the test page's address.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "view/ClientApp.h"

inline QUrl BridgeTestPage() {
  return QUrl::fromLocalFile(QStringLiteral(ORVEL_TEST_FIXTURES "/bridge/bridge-page.html"));
}

// Settings go to a folder of the test's own, removed at the end; the spell-check dictionaries are the
// build's.
#define ORVEL_VIEW_TEST_MAIN(TestClass)                                 \
  int main(int argc, char* argv[]) {                                    \
    QTemporaryDir config;                                               \
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));       \
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DICTIONARIES_PATH"))   \
      qputenv("QTWEBENGINE_DICTIONARIES_PATH", ORVEL_TEST_DICTIONARIES); \
    ClientApp::PrepareProcess();                                        \
    QApplication app(argc, argv);                                       \
    TestClass test;                                                     \
    return QTest::qExec(&test, argc, argv);                             \
  }
