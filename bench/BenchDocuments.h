#pragma once
// The generated documents of bench/documents.js for the native benchmarks, so that node and native
// benchmarks work on the same documents. Needs node (ORVEL_NODE) and the script
// (ORVEL_DOCUMENTS_SCRIPT), both set by bench/CMakeLists.txt.
#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

// The document `form` ("editor", "markdown", "markdown-grid" or "bibliography") of at least `bytes`
// bytes, as bench/documents.js writes it. Ends the program when node fails: no figure is worth
// anything without its document.
inline QByteArray GeneratedDocument(const char* form, qsizetype bytes = 0) {
  QProcess node;
  QStringList arguments{QStringLiteral(ORVEL_DOCUMENTS_SCRIPT), QString::fromLatin1(form)};
  if (bytes > 0)
    arguments << QString::number(bytes);
  node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  node.start(QStringLiteral(ORVEL_NODE), arguments);
  const QByteArray document = node.waitForFinished(-1) ? node.readAllStandardOutput() : QByteArray();
  if (node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0 || document.isEmpty()) {
    std::fprintf(stderr, "node %s %s failed\n", ORVEL_DOCUMENTS_SCRIPT, form);
    std::exit(1);
  }
  return document;
}
