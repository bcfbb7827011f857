#include "convert/Export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "app/FileDescriptor.h"
#include "app/Files.h"
#include "app/Process.h"
#include "convert/EpubFiles.h"
#include "convert/ImageContent.h"
#include "convert/JsonTree.h"
#include "convert/Pandoc.h"
#include "convert/WebFiles.h"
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

// Checks the file at `path`; `extension` gets ImageContentExtension of its first bytes when it is a
// regular file that could be read.
ImageFile CheckImageFile(const QString& path, QString* extension = nullptr) {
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
  if (extension)
    *extension = ImageContentExtension(head);
  return IsImageContent(head) ? ImageFile::Image : ImageFile::NotImage;
}

// What becomes of an image in an exported document.
struct ImageDecision {
  enum { Keep, LeaveOut, Replace } action = Keep;
  QString address;  // Replace: the address the image names instead
};
using ImageDecider = std::function<ImageDecision(const QString& address)>;

// Writes a JsonTree back as JSON, with each image as `decide` says: kept, replaced by a span of its
// description, or naming another address.
class ImageFilter {
public:
  ImageFilter(const JsonTree::Tree& tree, ImageDecider decide) : m_tree(tree), m_decide(std::move(decide)) {}

  void Write(const JsonTree::Node& node) {
    JsonTree::AppendJson(m_out, m_tree, node, [this](std::string& out, const JsonTree::Node& object) {
      return WriteImage(out, object);
    });
  }

  std::string& Out() { return m_out; }
  bool Changed() const { return m_changed; }

private:
  // Writes `node` as decided when it is an image whose address is not kept; false otherwise.
  bool WriteImage(std::string& out, const JsonTree::Node& node) {
    const JsonTree::Node* type = m_tree.Find(node, "t");
    const JsonTree::Node* content = m_tree.Find(node, "c");
    if (!type || type->Text() != "Image" || !content || content->kind != JsonTree::Kind::Array || content->size != 3)
      return false;
    const JsonTree::Node& attributes = m_tree.Child(*content, 0);
    const JsonTree::Node& description = m_tree.Child(*content, 1);
    const JsonTree::Node& target = m_tree.Child(*content, 2);
    if (description.kind != JsonTree::Kind::Array || target.kind != JsonTree::Kind::Array || target.size < 1 ||
        m_tree.Child(target, 0).kind != JsonTree::Kind::String)
      return false;
    const ImageDecision decision = m_decide(StringValue(m_tree.Child(target, 0)));
    if (decision.action == ImageDecision::Keep)
      return false;
    m_changed = true;
    if (decision.action == ImageDecision::LeaveOut) {
      out += R"({"t":"Span","c":[["",[],[]],)";
      Write(description);
      out += "]}";
      return true;
    }
    out += R"({"t":"Image","c":[)";
    Write(attributes);
    out += ',';
    Write(description);
    out += ',';
    out += '[';
    out += QJsonDocument(QJsonArray{decision.address}).toJson(QJsonDocument::Compact).chopped(1).mid(1).toStdString();
    for (std::uint32_t i = 1; i < target.size; ++i) {
      out += ',';
      Write(m_tree.Child(target, i));
    }
    out += "]]}";
    return true;
  }

  static QString StringValue(const JsonTree::Node& node) {
    std::string text = "[";
    JsonTree::AppendString(text, node);
    text += ']';
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    return document.array().at(0).toString();
  }

  const JsonTree::Tree& m_tree;
  ImageDecider m_decide;
  std::string m_out;
  bool m_changed = false;
};

// `pandocJson` with its images as `decide` says; `pandocJson` itself when no image changed, an empty
// array when it is no JSON.
QByteArray FilterImages(const QByteArray& pandocJson, const ImageDecider& decide) {
  // Most documents hold no image: nothing to read or rewrite.
  if (!pandocJson.contains("\"Image\""))
    return pandocJson;
  try {
    const JsonTree::Tree tree(pandocJson.constData(), std::size_t(pandocJson.size()));
    ImageFilter filter(tree, decide);
    filter.Write(tree.Root());
    return filter.Changed() ? QByteArray::fromStdString(filter.Out()) : pandocJson;
  } catch (const JsonTree::ParseError&) {
    return QByteArrayLiteral("[]");
  }
}

void AddLeftOut(LeftOutFiles& leftOut, const QString& address, LeftOutReason reason) {
  for (const LeftOutFile& file : leftOut) {
    if (file.address == address)
      return;
  }
  leftOut.append({address, reason});
}

bool IsWebAddress(const QString& address) {
  return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The bytes of a data URL ("data:[type][;base64],data"); false when `address` is none or cannot be
// decoded.
bool DecodeDataUrl(const QString& address, QByteArray& bytes) {
  if (!address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
    return false;
  const qsizetype comma = address.indexOf(QLatin1Char(','));
  if (comma < 0)
    return false;
  const QString header = address.mid(5, comma - 5);
  const QByteArray data = QByteArray::fromPercentEncoding(address.mid(comma + 1).toUtf8());
  if (!header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
    bytes = data;
    return true;
  }
  const auto decoded = QByteArray::fromBase64Encoding(data.trimmed());
  if (!decoded)
    return false;
  bytes = *decoded;
  return true;
}

// The largest side of the picture that IsReadableImageFile decodes a large image into.
constexpr int kCheckedImageSide = 1024;

// True when the file at `path`, which begins like `extension` (".png", ".jpg", ".bmp", ".pdf"), reads
// whole: a picture decodes to its last row, a PDF is one that a reader opens (IsPdfWhole). A file cut
// short or holding noise after its signature would stop XeLaTeX. A large picture is decoded into a
// small one, which reads every byte of it all the same without taking its memory; one whose reader
// cannot do that, and which is larger than a picture may be decoded whole, is taken as it is.
bool IsReadableImageFile(const QString& path, const QString& extension) {
  if (extension == QLatin1String(".pdf"))
    return IsPdfWhole(path);
  QImageReader reader(path, extension.mid(1).toLatin1());
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kCheckedImageSide || size.height() > kCheckedImageSide)) {
    if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
      reader.setScaledSize(size.scaled(kCheckedImageSide, kCheckedImageSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    } else {
      const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
      if (limit > 0 && qint64(size.width()) * size.height() * 4 > limit)
        return true;
    }
  }
  QImage image;
  return reader.read(&image);
}

}  // namespace

bool EmbedsImageFiles(ExportKind kind) {
  return kind == ExportKind::Docx || kind == ExportKind::Epub || kind == ExportKind::Rtf;
}

QByteArray LeaveOutNonImageFiles(const QByteArray& pandocJson, const QString& workingFolder, QStringList& leftOut) {
  return FilterImages(pandocJson, [&](const QString& address) {
    const QString path = LocalImagePath(address, workingFolder);
    if (path.isEmpty() || CheckImageFile(path) != ImageFile::NotImage)
      return ImageDecision();
    if (!leftOut.contains(address))
      leftOut << address;
    return ImageDecision{ImageDecision::LeaveOut, QString()};
  });
}

QString LeftOutFilesMessage(const LeftOutFiles& files) {
  static const struct {
    LeftOutReason reason;
    const char* sentence;
  } kSentences[] = {
      {LeftOutReason::NotImage, "These files are not images and were left out of the export:"},
      {LeftOutReason::Missing, "These image files are missing and were left out of the export:"},
      {LeftOutReason::NotFetched, "These web images could not be fetched and were left out of the export:"},
      {LeftOutReason::NotTypeset, "These images are of a format that XeLaTeX cannot put into a PDF (it takes PNG, "
                                  "JPEG, BMP and PDF) and were left out of the export:"},
      {LeftOutReason::Unreadable, "These images could not be read (the files are damaged or incomplete) and were left "
                                  "out of the export:"},
      {LeftOutReason::NotStyleSheet, "These style sheets are not text files named \u201C.css\u201D and were left out "
                                     "of the export:"},
  };
  QStringList parts;
  for (const auto& sentence : kSentences) {
    QStringList addresses;
    for (const LeftOutFile& file : files) {
      if (file.reason == sentence.reason)
        addresses << file.address;
    }
    if (!addresses.isEmpty())
      parts << QString::fromUtf8(sentence.sentence) + QLatin1Char('\n') + addresses.join(QLatin1Char('\n'));
  }
  return parts.join(QStringLiteral("\n\n"));
}

bool IsTypesetImageExtension(const QString& extension) {
  return extension == QLatin1String(".png") || extension == QLatin1String(".jpg") ||
         extension == QLatin1String(".bmp") || extension == QLatin1String(".pdf");
}

namespace {

// Where the images of PrepareImages go.
enum class ImageTarget {
  XeLaTeX,  // typeset into a PDF: only the formats XeLaTeX reads, and only files that read whole
  File,     // embedded into the exported file (DOCX, RTF, EPUB) by Pandoc
};

// PrepareImagesForXeLaTeX and PrepareImagesForEmbedding.
QByteArray PrepareImages(const QByteArray& pandocJson, const QString& workingFolder, const QString& imageFolder,
                         LeftOutFiles& leftOut, ImageTarget target) {
  if (!pandocJson.contains("\"Image\""))
    return pandocJson;
  // The web images first, all at once: their time counts in the export's, which a cancel ends.
  QStringList webAddresses;
  FilterImages(pandocJson, [&](const QString& address) {
    if (IsWebAddress(address) && !webAddresses.contains(address))
      webAddresses << address;
    return ImageDecision();
  });
  bool cancelled = false;
  const QHash<QString, QByteArray> fetched = FetchWebFiles(webAddresses, cancelled);
  if (cancelled)
    return QByteArray();

  QHash<QString, QString> written;  // address -> the file it was written to
  int files = 0;
  const auto writeImage = [&](const QString& address, const QByteArray& bytes) -> ImageDecision {
    const QString extension = ImageContentExtension(bytes.left(4096));
    if (extension.isEmpty() || (target == ImageTarget::File && !IsImageContent(bytes.left(4096)))) {
      AddLeftOut(leftOut, address, LeftOutReason::NotImage);
      return {ImageDecision::LeaveOut, QString()};
    }
    if (target == ImageTarget::XeLaTeX && !IsTypesetImageExtension(extension)) {
      AddLeftOut(leftOut, address, LeftOutReason::NotTypeset);
      return {ImageDecision::LeaveOut, QString()};
    }
    if (!written.contains(address)) {
      const QString path = imageFolder + QStringLiteral("/image%1%2").arg(++files).arg(extension);
      try {
        QDir().mkpath(imageFolder);
        WriteFileText(path, bytes);
      } catch (const std::system_error&) {
        AddLeftOut(leftOut, address, LeftOutReason::NotFetched);
        return {ImageDecision::LeaveOut, QString()};
      }
      if (target == ImageTarget::XeLaTeX && !IsReadableImageFile(path, extension)) {
        QFile::remove(path);
        AddLeftOut(leftOut, address, LeftOutReason::Unreadable);
        return {ImageDecision::LeaveOut, QString()};
      }
      written.insert(address, path);
    }
    return {ImageDecision::Replace, written.value(address)};
  };

  return FilterImages(pandocJson, [&](const QString& address) -> ImageDecision {
    if (IsWebAddress(address)) {
      const auto bytes = fetched.constFind(address);
      if (bytes == fetched.constEnd()) {
        AddLeftOut(leftOut, address, LeftOutReason::NotFetched);
        return {ImageDecision::LeaveOut, QString()};
      }
      return writeImage(address, *bytes);
    }
    QByteArray data;
    if (DecodeDataUrl(address, data))
      return writeImage(address, data);
    const QString path = LocalImagePath(address, workingFolder);
    if (path.isEmpty()) {
      // Another scheme, or a data URL that cannot be decoded: neither XeLaTeX nor Pandoc reads them.
      AddLeftOut(leftOut, address, address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)
                                       ? LeftOutReason::NotImage
                                       : LeftOutReason::NotFetched);
      return {ImageDecision::LeaveOut, QString()};
    }
    QString extension;
    switch (CheckImageFile(path, &extension)) {
    case ImageFile::Missing:
      AddLeftOut(leftOut, address, LeftOutReason::Missing);
      return {ImageDecision::LeaveOut, QString()};
    case ImageFile::NotImage:
      if (target == ImageTarget::XeLaTeX && extension == QLatin1String(".pdf"))
        break;  // no image to embed, but XeLaTeX includes its first page
      AddLeftOut(leftOut, address, LeftOutReason::NotImage);
      return {ImageDecision::LeaveOut, QString()};
    case ImageFile::Image:
      break;
    }
    // Pandoc reads the file as the address names it (a file URL, a query, encoded characters).
    if (target == ImageTarget::File)
      return ImageDecision();
    if (!IsTypesetImageExtension(extension)) {
      AddLeftOut(leftOut, address, LeftOutReason::NotTypeset);
      return {ImageDecision::LeaveOut, QString()};
    }
    if (!IsReadableImageFile(path, extension)) {
      AddLeftOut(leftOut, address, LeftOutReason::Unreadable);
      return {ImageDecision::LeaveOut, QString()};
    }
    // Pandoc gives XeLaTeX the address as written: a file URL, a query or an encoded character would
    // name no file there.
    const QString written = QDir::isAbsolutePath(address) ? address : QDir(workingFolder).filePath(address);
    return path == written ? ImageDecision() : ImageDecision{ImageDecision::Replace, path};
  });
}

}  // namespace

QByteArray PrepareImagesForXeLaTeX(const QByteArray& pandocJson, const QString& workingFolder,
                                   const QString& imageFolder, LeftOutFiles& leftOut) {
  return PrepareImages(pandocJson, workingFolder, imageFolder, leftOut, ImageTarget::XeLaTeX);
}

QByteArray PrepareImagesForEmbedding(const QByteArray& pandocJson, const QString& workingFolder,
                                     const QString& imageFolder, LeftOutFiles& leftOut) {
  return PrepareImages(pandocJson, workingFolder, imageFolder, leftOut, ImageTarget::File);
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

bool ExportDocument(const QString& outputPath, ExportKind kind, const QByteArray& pandocJson,
                    const QString& workingFolder, const QString& templateName, QString& error,
                    QStringList* leftOut, QString* warning) {
  LeftOutFiles files;
  const bool exported = ExportDocument(outputPath, kind, pandocJson, workingFolder, templateName, error, files, warning);
  if (leftOut) {
    leftOut->clear();
    for (const LeftOutFile& file : files) {
      if (!leftOut->contains(file.address))
        *leftOut << file.address;
    }
  }
  return exported;
}

bool ExportDocument(const QString& outputPath, ExportKind kind, const QByteArray& document,
                    const QString& workingFolder, const QString& templateName, QString& error,
                    LeftOutFiles& leftOut, QString* warning) {
  QStringList leftOutFiles;
  QStringList leftOutStyleSheets;
  QByteArray pandocJson = document;
  if (kind == ExportKind::Epub)
    pandocJson = LeaveOutUnfitEpubFiles(pandocJson, workingFolder, leftOutFiles, &leftOutStyleSheets);
  leftOut.clear();
  for (const QString& address : leftOutFiles)
    leftOut.append({address, LeftOutReason::NotImage});
  for (const QString& address : leftOutStyleSheets)
    leftOut.append({address, LeftOutReason::NotStyleSheet});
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
    // Only images are embedded, and only those the file can hold: any other file an image names stays
    // out of the exported file, and no image refers to a file outside it.
    if (EmbedsImageFiles(kind)) {
      pandocJson = PrepareImagesForEmbedding(pandocJson, workingFolder, folder + QStringLiteral("/images"), leftOut);
      if (pandocJson.isNull()) {
        error = QStringLiteral("The export was cancelled.");
        return false;
      }
    }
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

  // XeLaTeX takes in only what it can include: an image it cannot read would break the whole PDF.
  pandocJson = PrepareImagesForXeLaTeX(pandocJson, workingFolder, folder + QStringLiteral("/images"), leftOut);
  if (pandocJson.isNull()) {
    error = QString::fromLatin1(kXeLaTeXCancelledMessage);
    return false;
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
