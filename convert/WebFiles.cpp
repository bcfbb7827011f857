#include "convert/WebFiles.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <list>

#include "app/Process.h"

namespace {

// How often a wait looks whether the user cancelled.
constexpr int kCancelPollMs = 50;

// How many bytes of one fetch wait in memory to be taken; the rest waits in the connection, so a limit
// stops a fetch within this many bytes of it.
constexpr qint64 kReadBufferBytes = 64 * 1024;

// One address being fetched.
struct Fetch {
  QString address;
  QNetworkReply* reply = nullptr;
  QByteArray bytes;
  bool overLimit = false;
};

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
  std::list<Fetch> fetches;
  QStringList asked;
  qint64 held = 0;  // the bytes of all fetches together
  int pending = 0;
  // Takes what has arrived of `fetch`; a fetch that passes a limit fails at once, its bytes dropped.
  const auto take = [&held, &limits](Fetch& fetch) {
    if (fetch.overLimit)
      return;
    const QByteArray piece = fetch.reply->readAll();
    if (fetch.bytes.size() + piece.size() > limits.maxBytes || held + piece.size() > limits.maxTotalBytes) {
      fetch.overLimit = true;
      held -= fetch.bytes.size();
      fetch.bytes = QByteArray();
      if (fetch.reply->isRunning())
        fetch.reply->abort();
      return;
    }
    fetch.bytes += piece;
    held += piece.size();
  };
  for (const QString& address : addresses) {
    if (asked.contains(address))
      continue;
    asked << address;
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
      continue;
    Fetch& fetch = fetches.emplace_back();
    fetch.address = address;
    fetch.reply = manager.get(QNetworkRequest(url));
    fetch.reply->setReadBufferSize(kReadBufferBytes);
    ++pending;
    // A file announced larger than the limit fails before its bytes come.
    QObject::connect(fetch.reply, &QNetworkReply::metaDataChanged, fetch.reply, [&fetch, &limits] {
      bool known = false;
      const qint64 length = fetch.reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
      if (known && length > limits.maxBytes && !fetch.overLimit) {
        fetch.overLimit = true;
        fetch.reply->abort();
      }
    });
    QObject::connect(fetch.reply, &QNetworkReply::readyRead, fetch.reply, [&fetch, &take] { take(fetch); });
    QObject::connect(fetch.reply, &QNetworkReply::finished, &loop, [&fetch, &take, &held, &fetched, &pending, &loop] {
      if (fetch.reply->error() == QNetworkReply::NoError)
        take(fetch);
      if (fetch.reply->error() == QNetworkReply::NoError && !fetch.overLimit) {
        fetched.insert(fetch.address, fetch.bytes);
      } else {
        held -= fetch.bytes.size();
        fetch.bytes = QByteArray();
      }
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
  for (Fetch& fetch : fetches) {
    QObject::disconnect(fetch.reply, nullptr, nullptr, nullptr);
    if (fetch.reply->isRunning())
      fetch.reply->abort();
    delete fetch.reply;
  }
  return fetched;
}
