/*
 * Turns the conversion's per-kind counts of content left out into the warning shown on opening.
 * kKinds sets which JSON keys are known, their singular and plural wording, and the order of the
 * list. LeftOutMessage reads the JSON and keeps each known kind with a positive count. It then
 * wraps those lines in text saying the file is unchanged, that saving drops the content and that
 * Save As keeps the original, and adds a sentence about autosave when asked.
 */
#include "frame/LeftOutNotice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

// key is the name in the JSON object; one is used for a count of 1, and many for larger counts,
// with "%1" replaced by the number.
struct Kind {
  const char* key;
  const char* one;
  const char* many;  // "%1" is the number
};

// In the order a document is read: its HTML first, then the rest from the more to the less visible.
constexpr Kind kKinds[] = {
    {"htmlBlock", "1 HTML block", "%1 HTML blocks"},
    {"htmlTag", "1 inline HTML tag", "%1 inline HTML tags"},
    {"htmlComment", "1 HTML comment", "%1 HTML comments"},
    {"raw", "1 passage of raw content for another format", "%1 passages of raw content for other formats"},
    {"rule", "1 horizontal rule", "%1 horizontal rules"},
    {"lineBlock", "1 line block (lines that begin with \u201c|\u201d), with its text",
     "%1 line blocks (lines that begin with \u201c|\u201d), with their text"},
    {"tableCaption", "1 table caption", "%1 table captions"},
    {"tableHeader", "1 table without a header row (its first row becomes the header)",
     "%1 tables without a header row (their first rows become the headers)"},
    {"tableTakenOut", "1 table inside a list item, note, quotation or table cell (it moves out after it)",
     "%1 tables inside list items, notes, quotations or table cells (they move out after them)"},
    {"tableAlignment", "the column alignment of 1 table", "the column alignments of %1 tables"},
    {"listNumbers",
     "the numbering of 1 numbered list: its start number, its style (such as letters or roman numerals), or "
     "where it ends and the list after it begins",
     "the numbering of %1 numbered lists: their start numbers, their styles (such as letters or roman "
     "numerals), or where one ends and the list after it begins"},
    {"linkTitle", "the title of 1 link or image (the tip shown over it)",
     "the titles of %1 links or images (the tips shown over them)"},
    {"headingId", "1 heading identifier (links to it will not find it)",
     "%1 heading identifiers (links to them will not find them)"},
    {"attributes",
     "the attributes of 1 section, span, heading, link or image, such as its alignment, classes or size (its "
     "content stays)",
     "the attributes of %1 sections, spans, headings, links or images, such as their alignment, classes or size "
     "(their content stays)"},
};

}  // namespace

QString LeftOutMessage(const QByteArray& countsJson, const QString& path, bool autosave) {
  // Text that is not a JSON object gives an empty object, so every count reads as 0 and the result
  // is empty; keys that are not in kKinds are ignored.
  const QJsonObject counts = QJsonDocument::fromJson(countsJson).object();
  QStringList lines;
  for (const Kind& kind : kKinds) {
    // A missing key or a non-numeric value gives 0; zero and negative counts add no line.
    const qint64 count = counts.value(QLatin1String(kind.key)).toInteger();
    // Lines follow the order of kKinds, not of the JSON: {"rule":1,"htmlTag":3} gives "3 inline
    // HTML tags" and then "1 horizontal rule".
    if (count == 1)
      lines << QString::fromUtf8(kind.one);
    else if (count > 1)
      lines << QString::fromUtf8(kind.many).arg(count);
  }
  // Only kinds listed in kKinds can make this non-empty.
  if (lines.isEmpty())
    return QString();
  QString text =
      QStringLiteral("Some content of \u2018%1\u2019 has no place in the editor and has been left out of the document:\n\n")
          .arg(path);
  for (const QString& line : lines)
    text += QStringLiteral("\u2022 %1\n").arg(line);
  text += QStringLiteral("\nThe file itself is unchanged. Saving the document writes the file without this content; "
                         "to keep the original file, save the document under another name with Save As.");
  // The autosave sentence joins the same closing paragraph, after a space.
  if (autosave)
    text += QStringLiteral(" Autosave is on: once you edit the document, it will be saved this way.");
  return text;
}
