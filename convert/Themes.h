#pragma once
// Themes: style sheets for the editor page, chosen by name in View > Themes. A theme is a file named
// after it with the extension ".orvel-theme" or ".theme" (in any letter case) in one of the theme
// folders, or one of the built-in themes "Dark", "Monospaced", "Serif" and "Sepia"; a file wins over
// a built-in theme of the same name. The folders are looked up like the template folders of exports
// (convert/Export.h).
#include <QByteArray>
#include <QString>
#include <QStringList>

// The folders that hold theme files, searched in this order: the user's theme folder, then the
// executable's folder.
QStringList ThemeFolders();

// The names of the theme files in `folders` (a file's name without its last extension, for the
// extensions ".orvel-theme" and ".theme" in any letter case) and the built-in themes, sorted by
// UTF-16 code units, each name once.
QStringList ThemeNames(const QStringList& folders);

// The file of theme `name` (exact name; extension in any letter case): the first folder that has
// one, ".orvel-theme" before ".theme". Empty when there is none.
QString FindThemeFile(const QStringList& folders, const QString& name);

// The style sheet of the built-in theme `name` into `css`; false, leaving `css`, when no built-in
// theme has that name.
bool LoadBuiltInThemeCss(const QString& name, QByteArray& css);
