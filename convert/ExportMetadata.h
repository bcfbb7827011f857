#pragma once
// What an export adds to a document's metadata so that the formats that must have a title and a
// language get real ones.
#include <QByteArray>
#include <QLocale>
#include <QString>

#include "convert/Export.h"

// `pandocJson` (Pandoc JSON, API 1.17) with the metadata that `kind` needs and the document lacks:
// - HTML page and presentation: without a title or page title, the page title `name` (the document's
//   file name without its extension), so the browser's title is never Pandoc's stand-in;
// - EPUB: without a title, the title `name`; without "lang", the language of `locale` as a language tag
//   ("en" for the C locale).
// Other kinds, a document that has them, and text that is no Pandoc document are returned unchanged.
QByteArray WithExportMetadata(const QByteArray& pandocJson, ExportKind kind, const QString& name,
                              const QLocale& locale = QLocale::system());

// The language tag of `locale`: its BCP 47 name ("de", "pt-BR"), "en" for the C locale.
QString LanguageTag(const QLocale& locale);
