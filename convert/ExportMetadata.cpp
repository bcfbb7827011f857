/*
 * Fills in the Pandoc metadata that HTML and EPUB exports rely on, working on the JSON text of a
 * Pandoc document. WithExportMetadata parses the text with QJsonDocument and checks the existing
 * "title", "pagetitle" and "lang" entries with HasContent. It adds the missing ones as MetaString
 * values built from the file name or from LanguageTag. The document is written back in compact
 * form only when something was added.
 */
#include "convert/ExportMetadata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// True when the metadata value `value` (a MetaValue object) holds some text: not an empty string,
// inline list, block list or map.
bool HasContent(const QJsonValue& value) {
  // A value that is not an object counts as content whenever it is present; a bare boolean false,
  // for example, counts.
  if (!value.isObject())
    return !value.isUndefined() && !value.isNull();
  const QJsonValue content = value.toObject().value(QStringLiteral("c"));
  if (content.isString())
    return !content.toString().trimmed().isEmpty();
  if (content.isArray())
    return !content.toArray().isEmpty();
  if (content.isObject())
    return !content.toObject().isEmpty();
  // Any other payload, such as a MetaBool's true or false, counts as present.
  return !content.isUndefined() && !content.isNull();
}

QJsonObject MetaString(const QString& text) {
  return QJsonObject{{QStringLiteral("t"), QStringLiteral("MetaString")}, {QStringLiteral("c"), text}};
}

}  // namespace

QString LanguageTag(const QLocale& locale) {
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
    return QStringLiteral("en");
  const QString tag = locale.bcp47Name();
  return tag.isEmpty() || tag == QLatin1String("C") ? QStringLiteral("en") : tag;
}

QByteArray WithExportMetadata(const QByteArray& pandocJson, ExportKind kind, const QString& name,
                              const QLocale& locale) {
  const bool html = kind == ExportKind::HtmlPage || kind == ExportKind::HtmlSlides;
  if (!html && kind != ExportKind::Epub)
    return pandocJson;
  QJsonParseError parsed;
  QJsonDocument document = QJsonDocument::fromJson(pandocJson, &parsed);
  if (parsed.error != QJsonParseError::NoError || !document.isObject())
    return pandocJson;
  QJsonObject root = document.object();
  const QJsonValue metaValue = root.value(QStringLiteral("meta"));
  // A missing "meta" becomes an empty object below, while any other non-object value leaves the
  // document untouched.
  if (!metaValue.isObject() && !metaValue.isUndefined())
    return pandocJson;
  QJsonObject meta = metaValue.toObject();
  const bool titled = HasContent(meta.value(QStringLiteral("title")));
  bool changed = false;
  // A title with content counts here as well, so the file name becomes the page title only when
  // the document has neither.
  if (html && !titled && !HasContent(meta.value(QStringLiteral("pagetitle"))) && !name.isEmpty()) {
    meta.insert(QStringLiteral("pagetitle"), MetaString(name));
    changed = true;
  }
  if (kind == ExportKind::Epub) {
    if (!titled && !name.isEmpty()) {
      meta.insert(QStringLiteral("title"), MetaString(name));
      changed = true;
    }
    if (!HasContent(meta.value(QStringLiteral("lang")))) {
      meta.insert(QStringLiteral("lang"), MetaString(LanguageTag(locale)));
      changed = true;
    }
  }
  // Returning the input bytes when nothing was added keeps their formatting and skips
  // reserialising the document.
  if (!changed)
    return pandocJson;
  root.insert(QStringLiteral("meta"), meta);
  return QJsonDocument(root).toJson(QJsonDocument::Compact);
}
