#pragma once
// The files that an EPUB takes in because the document's front matter names them.
//
// Pandoc's EPUB writer reads the cover image ("cover-image") and the style sheets ("css", or when that is
// absent "stylesheet"; one path or a list) from the document's metadata and copies their bytes into the
// book, whatever they hold: a received document that names /etc/passwd would carry that file out in the
// book made from it. Pandoc reads each such value as a plain path (no address scheme, no percent
// decoding), relative to the folder it runs in. The other writers only refer to these fields by name,
// and no other metadata field makes the EPUB writer read a file (the book's fonts and the
// "epub-cover-image" variable come from command-line options, which the program does not pass).
#include <QByteArray>
#include <QString>
#include <QStringList>

// `pandocJson` (Pandoc JSON, API 1.17) with every path that "cover-image", "css" and "stylesheet" name
// checked, each judged by the file it names once every symbolic link on the way is followed: a cover
// image is kept only when that is a regular file that is an image by content (IsImageContent), a style
// sheet only when that is a regular file whose own name ends in ".css" (any letter case) and which holds
// text (no NUL or control character but tab, line feed, form feed and carriage return); a link named
// "style.css" is judged by the file it leads to. A path naming nothing that exists is kept (Pandoc reports it and the export fails, as
// for a web address, which Pandoc reads as a path too). The paths left out go to `leftOut`, each once;
// a field left with no path is removed. Each field present is written back as Pandoc would read it:
// its text (as Pandoc's stringify makes it of formatted text) as a plain string, or a list of those,
// so that Pandoc reads exactly the paths that were checked. Returns `pandocJson` itself when no such
// field is present, and an empty array when it is no JSON. When `leftOutStyleSheets` is given, the style
// sheets left out go there instead of to `leftOut`, which then gets the cover images only.
QByteArray LeaveOutUnfitEpubFiles(const QByteArray& pandocJson, const QString& workingFolder, QStringList& leftOut,
                                  QStringList* leftOutStyleSheets = nullptr);
