#include "convert/WebFiles.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <vector>

#include "app/Process.h"

namespace {

// How often a wait looks whether the user cancelled.
constexpr int kCancelPollMs = 50;

}  // namespace

QHash<QString, QByteArray> FetchWebFiles(const QStringList& addresses, bool& cancelled, const FetchLimits& limits) {
  QHash<QString, QByteArray> fetched;
  cancelled = CancelScope::Cancelled();
  if (cancelled)
    return fetched;

  QNetworkAccessManager manager;
  manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  manager.setTransferTimeout(limits.stallMs);
  QEventLoop loop;
  std::vector<QNetworkReply*> replies;
  int pending = 0;
  for (const QString& address : addresses) {
    if (fetched.contains(address))
      continue;
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
      continue;
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    replies.push_back(reply);
    ++pending;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &limits](qint64 received, qint64 total) {
      if (received > limits.maxBytes || total > limits.maxBytes)
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, [reply, address, &fetched, &pending, &loop] {
      if (reply->error() == QNetworkReply::NoError)
        fetched.insert(address, reply->readAll());
      if (--pending == 0)
        loop.quit();
    });
  }

  if (pending > 0) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&cancelled, &loop] {
      if (CancelScope::Cancelled()) {
        cancelled = true;
        loop.quit();
      }
    });
    poll.start(kCancelPollMs);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(limits.totalMs);
    loop.exec();
  }
  // What has not ended by now fails: nothing is left running.
  for (QNetworkReply* reply : replies) {
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    if (reply->isRunning())
      reply->abort();
    delete reply;
  }
  return fetched;
}
