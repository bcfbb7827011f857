/*
 * Lists, resolves and loads the style sheets of editor themes, which are either files in theme
 * folders or four built-in entries backed by HTML resources. ThemeNameOf turns a file name with a
 * recognised extension into a theme name. ThemeNames merges those names with the built-in ones.
 * FindThemeFile maps a name back to a path, and LoadBuiltInThemeCss reads a built-in theme's
 * resource.
 */
#include "convert/Themes.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "app/Files.h"

namespace {

// The built-in themes and their style-sheet resources.
struct BuiltInTheme {
  const char* name;
  int resource;
};
constexpr BuiltInTheme kBuiltInThemes[] = {{"Dark", 214}, {"Monospaced", 215}, {"Serif", 216}, {"Sepia", 224}};

const QString kThemeExtensions[] = {QStringLiteral(".orvel-theme"), QStringLiteral(".theme")};

// The theme name of file `fileName`, or a null string when it is no theme file.
QString ThemeNameOf(const QString& fileName) {
  for (const QString& extension : kThemeExtensions) {
    if (fileName.endsWith(extension, Qt::CaseInsensitive)) {
      // The matched extension holds exactly one dot, so the last dot starts it: "My.Notes.theme"
      // gives "My.Notes".
      const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
      return fileName.left(dot);
    }
  }
  return QString();
}

}  // namespace

QStringList ThemeFolders() {
  return UserFileFolders(QStringLiteral("themes"));
}

QStringList ThemeNames(const QStringList& folders) {
  QStringList names;
  for (const QString& folder : folders) {
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
      const QString name = ThemeNameOf(file.fileName());
      // A file named just ".theme" yields an empty, non-null name and is skipped here.
      if (!name.isEmpty())
        names << name;
    }
  }
  for (const BuiltInTheme& theme : kBuiltInThemes)
    names << QString::fromLatin1(theme.name);
  std::sort(names.begin(), names.end());  // QString orders by UTF-16 code units
  // Sorting first puts equal names side by side, so unique drops a built-in name also given by a
  // file, or a name found in two folders or with both extensions.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

QString FindThemeFile(const QStringList& folders, const QString& name) {
  // Without this check, an empty name would find a file named just ".theme".
  if (name.isEmpty())
    return QString();
  for (const QString& folder : folders) {
    const QDir dir(folder);
    for (const QString& extension : kThemeExtensions) {
      const QString exact = dir.filePath(name + extension);
      if (QFileInfo(exact).isFile())
        return exact;
      // The same extension in other letter case ("Night.THEME").
      QStringList matches;
      for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString fileName = file.fileName();
        // The size test together with the case-sensitive startsWith requires the stem to equal
        // `name` exactly: for "Night" and ".theme", "Night.THEME" is 5 + 6 = 11 characters and
        // matches.
        if (fileName.size() == name.size() + extension.size() && fileName.startsWith(name) &&
            fileName.endsWith(extension, Qt::CaseInsensitive))
          matches << file.filePath();
      }
      // The listing is sorted by name, so the first case variant in that order wins.
      if (!matches.isEmpty())
        return matches.first();
    }
  }
  return QString();
}

bool LoadBuiltInThemeCss(const QString& name, QByteArray& css) {
  for (const BuiltInTheme& theme : kBuiltInThemes) {
    // Case-sensitive: "dark" is no built-in theme.
    if (name == QLatin1String(theme.name)) {
      css = LoadHtmlResource(theme.resource);
      return true;
    }
  }
  return false;
}
