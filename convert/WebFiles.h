#pragma once
// Fetching files from the web for an export (the web images a PDF, DOCX, RTF or EPUB takes in).
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// Bounds of FetchWebFiles.
struct FetchLimits {
  int stallMs = 20000;                              // a fetch that receives nothing for this long fails
  int totalMs = 90000;                              // all fetches end after this long; unfinished ones fail
  qint64 maxBytes = qint64(64) * 1024 * 1024;       // a file larger than this fails
  qint64 maxTotalBytes = qint64(256) * 1024 * 1024;  // the files of one call together hold no more than this
};

// Fetches every http and https address of `addresses` at once, following redirects (never from https to
// http), on the calling thread (which needs no running event loop of its own). Returns the bytes of
// each address that was fetched completely with a success status; an address missing from the answer
// could not be fetched (no such host, refused, an error status, another scheme, over a limit of
// `limits`). The bytes are taken as they arrive, a little at a time (the rest waits in the connection
// meanwhile): a fetch fails as soon as its bytes pass `limits.maxBytes` (or its announced size does),
// and as soon as the bytes held by all fetches together would pass `limits.maxTotalBytes` (a failed
// fetch gives its bytes back to that total). Waits until every fetch has ended, `limits.totalMs` have
// passed, or the calling thread's CancelScope is cancelled; then `cancelled` tells which, and nothing
// fetched is left running.
QHash<QString, QByteArray> FetchWebFiles(const QStringList& addresses, bool& cancelled,
                                         const FetchLimits& limits = FetchLimits());
