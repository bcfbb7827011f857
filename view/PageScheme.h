#pragma once
// The editor page is served from the "orvel:" scheme so that it has an origin of its own and no size
// limit. RegisterPageScheme() must run before the QApplication is created; PageSchemeHandler then
// answers "orvel://editor/" with the page resource (":/res/201"), "orvel://editor/document" with the
// document on offer (see OfferDocument), and refuses every other address.
#include <QByteArray>
#include <QWebEngineUrlSchemeHandler>

namespace PageScheme {
inline constexpr char kScheme[] = "orvel";
// The address under which the editor page is loaded.
QUrl EditorUrl();
// The address under which the page fetches the document on offer.
QUrl DocumentUrl();
void RegisterPageScheme();
// Puts `json` on offer at DocumentUrl(): the next request of that address receives it (as UTF-8 JSON)
// and takes it off offer; any request with nothing on offer fails. A large document reaches the page
// this way as one body instead of a page-call argument; an empty `json` offers nothing. UI thread only.
void OfferDocument(const QByteArray& json);
// Takes the document off offer when the page has not fetched it.
void WithdrawDocument();
}  // namespace PageScheme

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};
