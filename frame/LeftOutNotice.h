#pragma once
// The notice that opening gives when the document read holds what the editor cannot hold (raw HTML,
// horizontal rules, line blocks, table captions, heading identifiers, list numbering, column
// alignment, link titles...): the conversion leaves it
// out, the file keeps it until the document is saved over it.
#include <QByteArray>
#include <QString>

// The message for the file at `path` from the conversion's count per kind (the page's "getLeftOut"
// answer, JSON text {kind: count}): the kinds and their numbers, that the file is unchanged, that
// saving writes it without them and that Save As keeps the original; `autosave` adds that autosave
// saves an edited document so. Empty when nothing of a known kind was left out, and for an answer
// that is no such object.
QString LeftOutMessage(const QByteArray& countsJson, const QString& path, bool autosave);
