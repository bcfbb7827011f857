#pragma once
// The editor page is served from the "orvel:" scheme so that it has an origin of its own and no size
// limit. RegisterPageScheme() must run before the QApplication is created; PageSchemeHandler then
// answers "orvel://editor/" with the page resource (":/res/201") and refuses every other address.
#include <QWebEngineUrlSchemeHandler>

namespace PageScheme {
inline constexpr char kScheme[] = "orvel";
// The address under which the editor page is loaded.
QUrl EditorUrl();
void RegisterPageScheme();
}  // namespace PageScheme

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};
