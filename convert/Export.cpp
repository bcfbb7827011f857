#include "convert/Export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "app/FileDescriptor.h"
#include "app/Files.h"
#include "app/Process.h"
#include "convert/EpubFiles.h"
#include "convert/JsonTree.h"
#include "convert/Pandoc.h"
#include "convert/XeLaTeX.h"

namespace {

struct BuiltInTemplate {
  const char* fileName;
  int resource;
};

constexpr BuiltInTemplate kBuiltInTemplates[] = {
    {"Default.html5", 210},  {"Default.xelatex", 211}, {"Bootstrap.html5", 212}, {"Table of Contents.xelatex", 213},
    {"Default.slides", 226},
};

const QString kDefaultName = QStringLiteral("Default");

bool IsPlainFileName(const QString& fileName) {
  return !fileName.isEmpty() && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QChar(0)) &&
         fileName != QLatin1String(".") && fileName != QLatin1String("..");
}

// Removes the folder on every path out of ExportDocument.
class TempFolder {
public:
  explicit TempFolder(const QString& path) : m_path(path) {}
  ~TempFolder() { DeleteFolder(m_path); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

private:
  QString m_path;
};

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

// The local file that Pandoc reads for the image address `address`, or "" when it reads none (a web
// address, a data URL, another scheme).
QString LocalImagePath(const QString& address, const QString& workingFolder) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
  QString path;
  if (scheme.match(address).hasMatch()) {
    if (!address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
      return QString();
    path = QUrl(address).toLocalFile();
  } else {
    qsizetype cut = address.size();
    for (QChar c : {QLatin1Char('?'), QLatin1Char('#')}) {
      const qsizetype at = address.indexOf(c);
      if (at >= 0 && at < cut)
        cut = at;
    }
    path = QString::fromUtf8(QByteArray::fromPercentEncoding(address.left(cut).toUtf8()));
  }
  if (path.isEmpty())
    return QString();
  return QDir::isAbsolutePath(path) ? path : QDir(workingFolder).filePath(path);
}

// How an image file named by a document may be used.
enum class ImageFile { Missing, Image, NotImage };

ImageFile CheckImageFile(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat info {};
  if (name.isEmpty() || name.contains('\0') || ::stat(name.constData(), &info) != 0)
    return ImageFile::Missing;
  if (!S_ISREG(info.st_mode))
    return ImageFile::NotImage;
  FileDescriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0)
    return ImageFile::Missing;  // Pandoc cannot read it either, and says so
  QByteArray head;
  char piece[4096];
  const ssize_t count = ::read(fd.get(), piece, sizeof piece);
  if (count > 0)
    head = QByteArray(piece, qsizetype(count));
  return IsImageContent(head) ? ImageFile::Image : ImageFile::NotImage;
}

// Writes a JsonTree back as JSON, with each image that names a file to leave out replaced by a span
// of its description.
class ImageFilter {
public:
  ImageFilter(const JsonTree::Tree& tree, const QString& workingFolder, QStringList& leftOut)
      : m_tree(tree), m_workingFolder(workingFolder), m_leftOut(leftOut) {}

  void Write(const JsonTree::Node& node) {
    JsonTree::AppendJson(m_out, m_tree, node, [this](std::string& out, const JsonTree::Node& object) {
      const JsonTree::Node* description = LeftOutImage(object);
      if (!description)
        return false;
      out += R"({"t":"Span","c":[["",[],[]],)";
      Write(*description);
      out += "]}";
      return true;
    });
  }

  std::string& Out() { return m_out; }

private:
  // The description of `node` when it is an image whose file is left out; null otherwise.
  const JsonTree::Node* LeftOutImage(const JsonTree::Node& node) {
    const JsonTree::Node* type = m_tree.Find(node, "t");
    const JsonTree::Node* content = m_tree.Find(node, "c");
    if (!type || type->Text() != "Image" || !content || content->kind != JsonTree::Kind::Array || content->size != 3)
      return nullptr;
    const JsonTree::Node& description = m_tree.Child(*content, 1);
    const JsonTree::Node& target = m_tree.Child(*content, 2);
    if (description.kind != JsonTree::Kind::Array || target.kind != JsonTree::Kind::Array || target.size < 1 ||
        m_tree.Child(target, 0).kind != JsonTree::Kind::String)
      return nullptr;
    const QString address = StringValue(m_tree.Child(target, 0));
    const QString path = LocalImagePath(address, m_workingFolder);
    if (path.isEmpty() || CheckImageFile(path) != ImageFile::NotImage)
      return nullptr;
    if (!m_leftOut.contains(address))
      m_leftOut << address;
    return &description;
  }

  static QString StringValue(const JsonTree::Node& node) {
    std::string text = "[";
    JsonTree::AppendString(text, node);
    text += ']';
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    return document.array().at(0).toString();
  }

  const JsonTree::Tree& m_tree;
  QString m_workingFolder;
  QStringList& m_leftOut;
  std::string m_out;
};

}  // namespace

bool EmbedsImageFiles(ExportKind kind) {
  return kind == ExportKind::Docx || kind == ExportKind::Epub || kind == ExportKind::Rtf;
}

bool IsImageContent(const QByteArray& head) {
  if (StartsWith(head, "\x89PNG\r\n\x1A\n", 8) || StartsWith(head, "\xFF\xD8\xFF", 3) ||
      StartsWith(head, "GIF87a", 6) || StartsWith(head, "GIF89a", 6) || StartsWith(head, "II*\0", 4) ||
      StartsWith(head, "MM\0*", 4) || StartsWith(head, "\xD7\xCD\xC6\x9A", 4))
    return true;
  if (StartsWith(head, "RIFF", 4) && head.size() >= 12 && head.mid(8, 4) == "WEBP")
    return true;
  // BMP: "BM", then a known size of the information header at byte 14.
  if (StartsWith(head, "BM", 2) && head.size() >= 18) {
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData()) + 14;
    const quint32 headerSize = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    if (headerSize == 12 || headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
        headerSize == 108 || headerSize == 124)
      return true;
  }
  // EMF: record type 1 (the header) and the signature " EMF" at byte 40.
  if (StartsWith(head, "\x01\x00\x00\x00", 4) && head.size() >= 44 && head.mid(40, 4) == " EMF")
    return true;
  return IsSvgText(head);
}

QByteArray LeaveOutNonImageFiles(const QByteArray& pandocJson, const QString& workingFolder, QStringList& leftOut) {
  // Most documents hold no image: nothing to read or rewrite.
  if (!pandocJson.contains("\"Image\""))
    return pandocJson;
  try {
    const JsonTree::Tree tree(pandocJson.constData(), std::size_t(pandocJson.size()));
    const qsizetype before = leftOut.size();
    ImageFilter filter(tree, workingFolder, leftOut);
    filter.Write(tree.Root());
    if (leftOut.size() == before)
      return pandocJson;
    return QByteArray::fromStdString(filter.Out());
  } catch (const JsonTree::ParseError&) {
    return QByteArrayLiteral("[]");
  }
}

const ExportKindInfo* FindExportKind(ExportKind kind) {
  for (const ExportKindInfo& info : kExportKinds) {
    if (info.kind == kind)
      return &info;
  }
  return nullptr;
}

QString GetTemplateExtension(ExportKind kind) {
  const ExportKindInfo* info = FindExportKind(kind);
  return info ? QString::fromLatin1(info->templateExtension) : QString();
}

QString GetExportWriter(ExportKind kind) {
  const ExportKindInfo* info = FindExportKind(kind);
  return info ? QString::fromLatin1(info->writer) : QString();
}

QStringList TemplateFolders() { return UserFileFolders(QStringLiteral("templates")); }

QByteArray LoadTemplateText(const QString& fileName) {
  if (!IsPlainFileName(fileName))
    return QByteArray();
  for (const QString& folder : TemplateFolders()) {
    const QString path = QDir(folder).filePath(fileName);
    if (QFileInfo(path).isFile())
      return ReadFileText(path);
  }
  for (const BuiltInTemplate& builtIn : kBuiltInTemplates) {
    if (fileName == QLatin1String(builtIn.fileName))
      return LoadHtmlResource(builtIn.resource);
  }
  return QByteArray();
}

void ListTemplates(ExportKind kind, QStringList& names) {
  const QString extension = GetTemplateExtension(kind);
  if (extension.isEmpty())
    return;
  QStringList found;
  for (const QString& folder : TemplateFolders()) {
    const QFileInfoList files =
        QDir(folder).entryInfoList({QLatin1Char('*') + extension}, QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& file : files) {
      const QString fileName = file.fileName();
      if (!fileName.endsWith(extension, Qt::CaseSensitive))
        continue;
      const QString name = fileName.chopped(extension.size());
      if (!name.isEmpty() && name != kDefaultName)
        found << name;
    }
  }
  if (extension == QLatin1String(".xelatex"))
    found << QStringLiteral("Table of Contents");
  else if (extension == QLatin1String(".html5"))
    found << QStringLiteral("Bootstrap");
  std::sort(found.begin(), found.end());  // QString's order is that of UTF-16 code units
  found.erase(std::unique(found.begin(), found.end()), found.end());
  names += found;
}

bool IsTemplateAvailable(ExportKind kind, const QString& templateName) {
  if (templateName == kDefaultName)
    return true;
  QStringList names;
  ListTemplates(kind, names);
  return names.contains(templateName);
}

bool ExportDocument(const QString& outputPath, ExportKind kind, const QByteArray& document,
                    const QString& workingFolder, const QString& templateName, QString& error,
                    QStringList* leftOut, QString* warning) {
  // Only images are embedded: any other file an image names stays out of the exported file.
  QStringList leftOutFiles;
  QByteArray pandocJson =
      EmbedsImageFiles(kind) ? LeaveOutNonImageFiles(document, workingFolder, leftOutFiles) : document;
  if (kind == ExportKind::Epub)
    pandocJson = LeaveOutUnfitEpubFiles(pandocJson, workingFolder, leftOutFiles);
  if (leftOut)
    *leftOut = leftOutFiles;
  if (warning)
    warning->clear();
  const QString writer = GetExportWriter(kind);
  const QString extension = GetTemplateExtension(kind);
  if (writer.isEmpty()) {
    error = QStringLiteral("Unknown export format.");
    return false;
  }
  if (!IsTemplateAvailable(kind, templateName)) {
    error = QStringLiteral("The template \u2018%1\u2019 is not available.").arg(templateName);
    return false;
  }

  QString folder;
  if (!CreateTempFolder(folder)) {
    error = QStringLiteral("Export failed: no temporary folder could be created.");
    return false;
  }
  TempFolder removeOnReturn(folder);

  const QString templateFileName = templateName + extension;
  QString templatePath;
  try {
    const QByteArray templateBytes = LoadTemplateText(templateFileName);
    if (!templateBytes.isEmpty()) {
      templatePath = folder + QStringLiteral("/template") + extension;
      WriteFileText(templatePath, templateBytes);
    }
  } catch (const std::system_error& e) {
    error = QStringLiteral("The template \u2018%1\u2019 could not be used:\n%2")
                .arg(templateFileName, QString::fromLocal8Bit(e.what()));
    return false;
  }

  // Pandoc writes into the temporary folder, and its temporary files go there too; the destination is
  // replaced only by a complete file, so a failed or cancelled export leaves an earlier one as it was.
  const QString programTemp = folder + QStringLiteral("/tmp");
  if (!QDir().mkpath(programTemp)) {
    error = QStringLiteral("Export failed: no temporary folder could be created.");
    return false;
  }
  if (kind != ExportKind::Pdf) {
    const QString written = folder + QStringLiteral("/output") + QString::fromLatin1(FindExportKind(kind)->outputExtension);
    if (!RunPandocExport(written, writer, pandocJson, templatePath, workingFolder, error, programTemp))
      return false;
    if (!QFileInfo::exists(written)) {
      error = QStringLiteral("Pandoc ended without writing the file.");
      return false;
    }
    // The file is complete: a cancel that comes now no longer stops the export.
    try {
      WriteFileText(outputPath, ReadFileText(written));
    } catch (const std::system_error& e) {
      error = QString::fromLocal8Bit(e.what());
      return false;
    }
    return true;
  }

  const QString texPath = folder + QStringLiteral("/output.tex");
  if (!RunPandocExport(texPath, writer, pandocJson, templatePath, workingFolder, error, programTemp))
    return false;
  QByteArray latex;
  try {
    latex = ReadFileText(texPath);
  } catch (const std::system_error& e) {
    error = QString::fromLocal8Bit(e.what());
    return false;
  }
  return ExportPdfViaXeLaTeX(latex, outputPath, workingFolder, error, warning);
}
