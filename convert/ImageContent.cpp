#include "convert/ImageContent.h"

#include <algorithm>
#include <cstring>

namespace {

bool StartsWith(const QByteArray& bytes, const char* prefix, qsizetype length) {
  return bytes.size() >= length && std::equal(prefix, prefix + length, bytes.constData());
}

// True when the text `head` is an XML document whose first element is "svg": only blanks, the XML
// declaration, processing instructions, comments and a document type come before it.
bool IsSvgText(QByteArray head) {
  if (head.startsWith("\xEF\xBB\xBF"))
    head.remove(0, 3);
  qsizetype i = 0;
  for (;;) {
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
      ++i;
    const QByteArray rest = head.mid(i, 9);
    if (rest.startsWith("<svg"))
      return rest.size() > 4 && (rest[4] == ' ' || rest[4] == '>' || rest[4] == '\t' || rest[4] == '\r' ||
                                 rest[4] == '\n' || rest[4] == '/');
    const char* end = rest.startsWith("<?") ? "?>" : rest.startsWith("<!--") ? "-->" : rest.startsWith("<!") ? ">" : nullptr;
    if (!end)
      return false;
    const qsizetype close = head.indexOf(end, i + 2);
    if (close < 0)
      return false;
    i = close + qsizetype(std::strlen(end));
  }
}

}  // namespace

QString ImageContentExtension(const QByteArray& head) {
  if (StartsWith(head, "\x89PNG\r\n\x1A\n", 8))
    return QStringLiteral(".png");
  if (StartsWith(head, "\xFF\xD8\xFF", 3))
    return QStringLiteral(".jpg");
  if (StartsWith(head, "GIF87a", 6) || StartsWith(head, "GIF89a", 6))
    return QStringLiteral(".gif");
  if (StartsWith(head, "II*\0", 4) || StartsWith(head, "MM\0*", 4))
    return QStringLiteral(".tif");
  if (StartsWith(head, "\xD7\xCD\xC6\x9A", 4))
    return QStringLiteral(".wmf");
  if (StartsWith(head, "RIFF", 4) && head.size() >= 12 && head.mid(8, 4) == "WEBP")
    return QStringLiteral(".webp");
  // BMP: "BM", then a known size of the information header at byte 14.
  if (StartsWith(head, "BM", 2) && head.size() >= 18) {
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData()) + 14;
    const quint32 headerSize = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    if (headerSize == 12 || headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
        headerSize == 108 || headerSize == 124)
      return QStringLiteral(".bmp");
  }
  // EMF: record type 1 (the header) and the signature " EMF" at byte 40.
  if (StartsWith(head, "\x01\x00\x00\x00", 4) && head.size() >= 44 && head.mid(40, 4) == " EMF")
    return QStringLiteral(".emf");
  if (StartsWith(head, "%PDF-", 5))
    return QStringLiteral(".pdf");
  return IsSvgText(head) ? QStringLiteral(".svg") : QString();
}

bool IsImageContent(const QByteArray& head) {
  const QString extension = ImageContentExtension(head);
  return !extension.isEmpty() && extension != QLatin1String(".pdf");
}
