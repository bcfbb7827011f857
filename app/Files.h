#pragma once
// Files, resources, text, paths and versions: small free functions with no state.
// Byte strings (QByteArray) hold UTF-8 wherever they hold text; text is QString.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <string>
#include <system_error>

// Exactly the bytes of the built-in resource numbered `id` (":/res/<id>"); empty when there is none.
QByteArray LoadHtmlResource(int id);

// Every byte of the file at `path`, NUL bytes included. Throws std::system_error when the file cannot
// be opened (a folder, a missing or unreadable file) or a read fails.
QByteArray ReadFileText(const QString& path);

// Replaces the file at `path` with `bytes`, through a temporary file in the same folder that is
// renamed over the target: a failed write leaves the previous file as it was. A symbolic link is
// followed: the file it leads to is replaced and the link stays. Only a regular file (or none) is
// replaced: a folder, and a pipe, a device or a socket (NotRegularFileError), are left as they are.
// Returns true on success; throws std::system_error when the file cannot be written.
bool WriteFileText(const QString& path, const QByteArray& bytes);

// The failure of WriteFileText for a path that names a pipe, a device or a socket. Its text is one
// sentence for the user, naming the path, like the one for opening such a file.
class NotRegularFileError : public std::system_error {
public:
  explicit NotRegularFileError(const QString& path);
  const char* what() const noexcept override { return m_text.c_str(); }

private:
  std::string m_text;
};

// UTF-8 bytes to text and back. Invalid UTF-8 becomes U+FFFD; a lone surrogate becomes the UTF-8 form
// of U+FFFD. The input is read up to its first NUL; the result never holds one.
QString Utf8ToWide(const QByteArray& utf8);
QByteArray WideToUtf8(const QString& text);

// A copy in which every LF is replaced by CR LF (a CR LF pair becomes CR CR LF).
QByteArray ConvertLfToCrLf(const QByteArray& bytes);

// The running executable's path and folder (no trailing slash). Throw std::system_error when the
// system gives no path.
QString GetModulePath();
QString GetModuleFolder();

// The user's data folder for Orvel (~/.local/share/Orvel), where user themes and templates lie in
// "themes" and "templates"; the lookup order for such files is this folder, then the executable's
// folder, then the built-in resources.
QString GetUserDataFolder();
// The folders in which user files of one kind ("themes", "templates") are looked for, in order: that
// sub-folder of the user's data folder, then the executable's folder. A folder the system cannot
// name is left out.
QStringList UserFileFolders(const QString& kind);

// The running version as text: "major.minor" when the last two parts are 0, else all four parts.
// False, `text` unchanged, when the version is unknown.
bool GetAppVersion(QString& text);
// The version text of the four parts of a file version: "major.minor" when build and revision are
// both 0, else "major.minor.build.revision", each part in decimal.
QString FormatAppVersion(unsigned major, unsigned minor, unsigned build, unsigned revision);
// Version text in the "%u.%u.%u.%u" manner as part1*1000000 + part2*10000 + part3*100 + part4,
// counting only the parts scanned before the first character that does not fit; 0 for text that
// does not start with a number. Never overflows: the sum saturates at INT_MAX.
int ParseVersionNumber(const QByteArray& text);

// `folder` and `name` joined and made canonical ("." and ".." resolved); an absolute `name` is taken
// unchanged.
QString CombinePath(const QString& folder, const QString& name);
// The path of the file `path` relative to `folder`, with forward slashes and no leading "./"; climbs
// out with "../". The path itself when no relative path exists.
QString MakeRelativePath(const QString& path, const QString& folder);
// The file URL of the document at the absolute `path`. Written as text with toEncoded() (or
// toString(QUrl::FullyEncoded)) it is fully percent-encoded: spaces, "#", "%", "?" and every
// non-ASCII character (as UTF-8) are escaped.
QUrl MakeDocumentUrl(const QString& path);
