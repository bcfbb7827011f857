#include "convert/Export.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <system_error>

#include "app/Files.h"
#include "app/Process.h"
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

}  // namespace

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
                    const QString& workingFolder, const QString& templateName, QString& error) {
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

  if (kind != ExportKind::Pdf)
    return RunPandocExport(outputPath, writer, pandocJson, templatePath, workingFolder, error);

  const QString texPath = folder + QStringLiteral("/output.tex");
  if (!RunPandocExport(texPath, writer, pandocJson, templatePath, workingFolder, error))
    return false;
  QByteArray latex;
  try {
    latex = ReadFileText(texPath);
  } catch (const std::system_error& e) {
    error = QString::fromLocal8Bit(e.what());
    return false;
  }
  return ExportPdfViaXeLaTeX(latex, outputPath, workingFolder, error);
}
