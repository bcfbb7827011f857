#include "convert/EpubFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "app/FileDescriptor.h"
#include "convert/ImageContent.h"
#include "convert/JsonTree.h"

namespace {

enum class Field { None, CoverImage, StyleSheet };

Field FieldOf(std::string_view key) {
  if (key == "cover-image")
    return Field::CoverImage;
  if (key == "css" || key == "stylesheet")
    return Field::StyleSheet;
  return Field::None;
}

QString Stringify(const QJsonValue& value);

QString StringifyList(const QJsonValue& list) {
  QString text;
  for (const QJsonValue& item : list.toArray())
    text += Stringify(item);
  return text;
}

// The text of an inline or block element, or of a list of them, as Pandoc's stringify gives it.
QString Stringify(const QJsonValue& value) {
  if (value.isArray())
    return StringifyList(value);
  const QJsonObject element = value.toObject();
  const QString type = element.value(QLatin1String("t")).toString();
  const QJsonValue content = element.value(QLatin1String("c"));
  const QJsonArray parts = content.toArray();
  if (type == QLatin1String("Str"))
    return content.toString();
  if (type == QLatin1String("Space") || type == QLatin1String("SoftBreak") || type == QLatin1String("LineBreak"))
    return QStringLiteral(" ");
  if (type == QLatin1String("Emph") || type == QLatin1String("Strong") || type == QLatin1String("Strikeout") ||
      type == QLatin1String("Superscript") || type == QLatin1String("Subscript") || type == QLatin1String("SmallCaps") ||
      type == QLatin1String("Underline") || type == QLatin1String("Plain") || type == QLatin1String("Para"))
    return StringifyList(content);
  if (type == QLatin1String("Quoted")) {
    const bool single = parts.at(0).toObject().value(QLatin1String("t")).toString() == QLatin1String("SingleQuote");
    return (single ? QStringLiteral("\u2018") : QStringLiteral("\u201C")) + StringifyList(parts.at(1)) +
           (single ? QStringLiteral("\u2019") : QStringLiteral("\u201D"));
  }
  if (type == QLatin1String("Code") || type == QLatin1String("Math"))
    return parts.at(1).toString();
  if (type == QLatin1String("Cite") || type == QLatin1String("Span"))
    return StringifyList(parts.at(1));
  if (type == QLatin1String("Link") || type == QLatin1String("Image"))
    return StringifyList(parts.at(1));
  if (type == QLatin1String("Header"))
    return StringifyList(parts.at(2));
  return QString();  // notes, raw text and everything else give no text
}

// The text of a metadata value as Pandoc reads a path from it.
QString MetaText(const QJsonObject& value) {
  const QString type = value.value(QLatin1String("t")).toString();
  const QJsonValue content = value.value(QLatin1String("c"));
  if (type == QLatin1String("MetaString"))
    return content.toString();
  if (type == QLatin1String("MetaInlines") || type == QLatin1String("MetaBlocks"))
    return StringifyList(content);
  if (type == QLatin1String("MetaBool"))
    return content.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  return QString();
}

// How a named file may go into the book.
enum class Named { Missing, Fit, Unfit };

// True when every byte left to read of `fd` is text: no NUL and no control character but the white
// space of text (tab, line feed, form feed, carriage return). Bytes above 127 pass, so a style sheet in
// any encoding that extends ASCII does. False when a read fails.
bool HoldsText(int fd) {
  unsigned char piece[65536];
  for (;;) {
    const ssize_t count = ::read(fd, piece, sizeof piece);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return count == 0;
    for (ssize_t i = 0; i < count; ++i) {
      const unsigned char c = piece[i];
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || c == 0x7F)
        return false;
    }
  }
}

// Judges the file that `text` names as Pandoc would read it, after following every symbolic link on
// the way: a link's own name says nothing about the file behind it.
Named CheckNamedFile(const QString& text, const QString& workingFolder, Field field) {
  if (text.isEmpty())
    return Named::Missing;
  const QString path = QDir::isAbsolutePath(text) ? text : QDir(workingFolder).filePath(text);
  const QByteArray name = QFile::encodeName(path);
  struct stat info {};
  if (name.contains('\0') || ::stat(name.constData(), &info) != 0)
    return Named::Missing;
  if (!S_ISREG(info.st_mode))
    return Named::Unfit;
  // The file's own path, every link resolved; it is read from there, and only when it is still the
  // file that was looked at above.
  char* resolvedName = ::realpath(name.constData(), nullptr);
  if (!resolvedName)
    return Named::Unfit;
  const QByteArray resolved(resolvedName);
  ::free(resolvedName);
  FileDescriptor fd(::open(resolved.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0)
    return errno == EACCES ? Named::Missing : Named::Unfit;  // Pandoc cannot read it either, and says so
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != info.st_dev ||
      opened.st_ino != info.st_ino)
    return Named::Unfit;
  if (field == Field::StyleSheet) {
    const QByteArray ownName = resolved.mid(resolved.lastIndexOf('/') + 1);
    return ownName.toLower().endsWith(".css") && HoldsText(fd.get()) ? Named::Fit : Named::Unfit;
  }
  char piece[4096];
  const ssize_t count = ::read(fd.get(), piece, sizeof piece);
  return count > 0 && IsImageContent(QByteArray(piece, qsizetype(count))) ? Named::Fit : Named::Unfit;
}

QJsonObject MetaString(const QString& text) {
  return QJsonObject{{QStringLiteral("t"), QStringLiteral("MetaString")}, {QStringLiteral("c"), text}};
}

// Writes a JsonTree back as JSON, with the file fields of the document's metadata checked.
class MetaFilter {
public:
  MetaFilter(const JsonTree::Tree& tree, const QString& workingFolder, QStringList& leftOut,
             QStringList& leftOutStyleSheets)
      : m_tree(tree), m_workingFolder(workingFolder), m_leftOut(leftOut), m_leftOutStyleSheets(leftOutStyleSheets) {}

  // The document: {"blocks": [...], "meta": {...}, "pandoc-api-version": [...]}.
  void WriteDocument() {
    const JsonTree::Node& root = m_tree.Root();
    if (root.kind != JsonTree::Kind::Object) {
      Write(root);
      return;
    }
    m_out += '{';
    for (std::uint32_t i = 0; i < root.size; ++i) {
      if (i > 0)
        m_out += ',';
      const JsonTree::Node& key = m_tree.Key(root, i);
      const JsonTree::Node& value = m_tree.Value(root, i);
      JsonTree::AppendString(m_out, key);
      m_out += ':';
      if (key.Text() == "meta" && value.kind == JsonTree::Kind::Object)
        WriteMeta(value);
      else
        Write(value);
    }
    m_out += '}';
  }

  std::string& Out() { return m_out; }

private:
  void WriteMeta(const JsonTree::Node& meta) {
    m_out += '{';
    bool first = true;
    for (std::uint32_t i = 0; i < meta.size; ++i) {
      const JsonTree::Node& key = m_tree.Key(meta, i);
      const Field field = FieldOf(key.Text());
      QJsonValue value;
      if (field != Field::None) {
        value = Checked(ToQt(m_tree.Value(meta, i)).toObject(), field);
        if (value.isNull())
          continue;
      }
      if (!first)
        m_out += ',';
      first = false;
      JsonTree::AppendString(m_out, key);
      m_out += ':';
      if (field == Field::None)
        Write(m_tree.Value(meta, i));
      else
        m_out += QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).chopped(1).mid(1).toStdString();
    }
    m_out += '}';
  }

  // The field's value with its paths as plain strings, the unfit ones left out; null when none is left.
  QJsonValue Checked(const QJsonObject& value, Field field) {
    if (field == Field::StyleSheet && value.value(QLatin1String("t")).toString() == QLatin1String("MetaList")) {
      const QJsonArray items = value.value(QLatin1String("c")).toArray();
      QJsonArray kept;
      for (const QJsonValue& item : items) {
        const QString text = MetaText(item.toObject());
        if (Keep(text, field))
          kept.append(MetaString(text));
      }
      if (kept.isEmpty() && !items.isEmpty())
        return QJsonValue();
      return QJsonObject{{QStringLiteral("t"), QStringLiteral("MetaList")}, {QStringLiteral("c"), kept}};
    }
    const QString text = MetaText(value);
    return Keep(text, field) ? QJsonValue(MetaString(text)) : QJsonValue();
  }

  bool Keep(const QString& text, Field field) {
    if (CheckNamedFile(text, m_workingFolder, field) != Named::Unfit)
      return true;
    QStringList& leftOut = field == Field::StyleSheet ? m_leftOutStyleSheets : m_leftOut;
    if (!leftOut.contains(text))
      leftOut << text;
    return false;
  }

  QJsonValue ToQt(const JsonTree::Node& node) {
    std::string saved;
    saved.swap(m_out);
    m_out = "[";
    Write(node);
    m_out += ']';
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(m_out));
    m_out.swap(saved);
    return document.array().at(0);
  }

  void Write(const JsonTree::Node& node) { JsonTree::AppendJson(m_out, m_tree, node); }

  const JsonTree::Tree& m_tree;
  QString m_workingFolder;
  QStringList& m_leftOut;
  QStringList& m_leftOutStyleSheets;
  std::string m_out;
};

}  // namespace

QByteArray LeaveOutUnfitEpubFiles(const QByteArray& pandocJson, const QString& workingFolder, QStringList& leftOut,
                                  QStringList* leftOutStyleSheets) {
  if (!pandocJson.contains("\"cover-image\"") && !pandocJson.contains("\"css\"") &&
      !pandocJson.contains("\"stylesheet\""))
    return pandocJson;
  try {
    const JsonTree::Tree tree(pandocJson.constData(), std::size_t(pandocJson.size()));
    MetaFilter filter(tree, workingFolder, leftOut, leftOutStyleSheets ? *leftOutStyleSheets : leftOut);
    filter.WriteDocument();
    return QByteArray::fromStdString(filter.Out());
  } catch (const JsonTree::ParseError&) {
    return QByteArrayLiteral("[]");
  }
}
