// Orvel's entry point: prepares Chromium, registers the page scheme and shows the editor page.
#include <QApplication>
#include <QWebEngineProfile>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <clocale>

#include "view/PageScheme.h"

int main(int argc, char* argv[]) {
  // The program's own arguments never configure Chromium; its flags come from here alone.
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-logging --disable-background-networking");
  PageScheme::RegisterPageScheme();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvel"));
  std::setlocale(LC_NUMERIC, "C");

  auto* profile = new QWebEngineProfile(&app);  // off the record: the page stores nothing
  profile->installUrlSchemeHandler(PageScheme::kScheme, new PageSchemeHandler(profile));
  QWebEngineView view;
  auto* page = new QWebEnginePage(profile, &view);
  view.setPage(page);
  view.resize(700, 480);
  view.setWindowTitle(QStringLiteral("Untitled - Orvel"));
  view.load(PageScheme::EditorUrl());
  view.show();
  return app.exec();
}
