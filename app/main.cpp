// Orvel's entry point: prepares Chromium and the page scheme, then shows the editor view.
#include <QApplication>
#include <QMessageBox>
#include <clocale>

#include "view/ClientApp.h"
#include "view/EditorView.h"

int main(int argc, char* argv[]) {
  ClientApp::PrepareProcess();  // before QApplication: Chromium's flags and the orvel: scheme
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvel"));
  std::setlocale(LC_NUMERIC, "C");

  CEditorView view;
  view.resize(700, 480);
  view.setWindowTitle(QStringLiteral("Untitled - Orvel"));
  view.show();
  if (!view.Create()) {
    QMessageBox::critical(nullptr, QStringLiteral("Error"), QStringLiteral("The editor could not be started."));
    return 2;
  }
  return app.exec();
}
