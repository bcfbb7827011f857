#include "view/PageScheme.h"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <utility>

namespace PageScheme {

namespace {

QByteArray g_document;  // the document on offer; empty when there is none

}  // namespace

QUrl EditorUrl() { return QUrl(QStringLiteral("orvel://editor/")); }

QUrl DocumentUrl() { return QUrl(QStringLiteral("orvel://editor/document")); }

void OfferDocument(const QByteArray& json) {
  g_document = json;
}

void WithdrawDocument() {
  g_document = QByteArray();
}

// The document on offer, taken off offer; false when there is none.
bool TakeDocument(QByteArray& json) {
  json = std::exchange(g_document, QByteArray());
  return !json.isEmpty();
}

void RegisterPageScheme() {
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

}  // namespace PageScheme

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url == PageScheme::DocumentUrl()) {
    QByteArray json;
    if (job->requestMethod() != "GET" || !PageScheme::TakeDocument(json)) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(json);
    buffer->open(QIODevice::ReadOnly);
    job->reply("application/json;charset=utf-8", buffer);
    return;
  }
  if (url.host() != QLatin1String("editor") || (url.path() != QLatin1String("/") && !url.path().isEmpty())) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  QFile page(QStringLiteral(":/res/201"));
  if (!page.open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(page.readAll());
  buffer->open(QIODevice::ReadOnly);
  job->reply("text/html;charset=utf-8", buffer);
}
