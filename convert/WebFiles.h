#pragma once
// Fetching files from the web for an export (the web images a PDF takes in).
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// Bounds of FetchWebFiles.
struct FetchLimits {
  int stallMs = 20000;                        // a fetch that receives nothing for this long fails
  int totalMs = 90000;                        // all fetches end after this long; unfinished ones fail
  qint64 maxBytes = qint64(64) * 1024 * 1024;  // a file larger than this fails
};

// Fetches every http and https address of `addresses` at once, following redirects (never from https to
// http), on the calling thread (which needs no running event loop of its own). Returns the bytes of
// each address that was fetched completely with a success status; an address missing from the answer
// could not be fetched (no such host, refused, an error status, another scheme, over a limit of
// `limits`). Waits until every fetch has ended, `limits.totalMs` have passed, or the calling thread's
// CancelScope is cancelled; then `cancelled` tells which, and nothing fetched is left running.
QHash<QString, QByteArray> FetchWebFiles(const QStringList& addresses, bool& cancelled,
                                         const FetchLimits& limits = FetchLimits());
