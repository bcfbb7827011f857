/*
 * Small helpers over the file system, text encoding, paths and version strings. File reads and
 * writes use POSIX calls with a FileDescriptor owning each descriptor, and each of their failures
 * is raised as std::system_error, most through ThrowFileError, whose message joins what failed and
 * the path. WideToUtf8 and Utf8ToWide cut text at the first NUL, and UserFileFolders builds on
 * GetUserDataFolder and GetModuleFolder, which reads the executable's path.
 */
#include "app/Files.h"
#include "app/FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// A zero code becomes EIO, so a failure whose call left errno unset still reports an error; the
// text reads "what: path".
[[noreturn]] void ThrowFileError(int code, const QString& path, const QString& what) {
  throw std::system_error(code ? code : EIO, std::generic_category(),
                          QStringLiteral("%1: %2").arg(what, path).toStdString());
}


// UTF-16 unit classes used by WideToUtf8: any surrogate, then the high range D800 to DBFF and the
// low range DC00 to DFFF.
bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

QByteArray LoadHtmlResource(int id) {
  // Resources are addressed by number under ":/res/"; a missing one or a failed open gives empty
  // bytes, not an error.
  QFile resource(QStringLiteral(":/res/%1").arg(id));
  if (!resource.open(QIODevice::ReadOnly))
    return QByteArray();
  return resource.readAll();
}

QByteArray ReadFileText(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  // An empty encoded name skips open() and is reported as ENOENT.
  FileDescriptor fd(name.isEmpty() ? -1 : ::open(name.constData(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0)
    ThrowFileError(name.isEmpty() ? ENOENT : errno, path, QStringLiteral("Cannot open file"));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    ThrowFileError(errno, path, QStringLiteral("Cannot read file"));
  // Opening a folder read-only can succeed, so the fstat result is what refuses it with EISDIR.
  if (S_ISDIR(info.st_mode))
    ThrowFileError(EISDIR, path, QStringLiteral("Cannot open file"));

  QByteArray bytes;
  // Only a regular file's size is used for the reserve; other kinds are read to their end without
  // one.
  if (S_ISREG(info.st_mode) && info.st_size > 0)
    bytes.reserve(qsizetype(info.st_size));
  if (const int error = fd.ReadToEnd(bytes))
    ThrowFileError(error, path, QStringLiteral("Cannot read file"));
  return bytes;
}

bool WriteFileText(const QString& path, const QByteArray& bytes) {
  const QByteArray name = QFile::encodeName(path);
  struct stat target {};
  // stat follows symbolic links, so the checks apply to the file a link leads to; a missing target
  // leaves `exists` false and a new file is created.
  const bool exists = !name.isEmpty() && ::stat(name.constData(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode))
    ThrowFileError(EISDIR, path, QStringLiteral("Cannot write file"));
  // The rename would put a file in the place of a pipe or a device (even /dev/null, for root).
  if (exists && !S_ISREG(target.st_mode))
    throw NotRegularFileError(path);
  QSaveFile file(path);
  // errno is cleared before each Qt call so that a failure setting none maps to EIO in
  // ThrowFileError instead of a stale code.
  errno = 0;
  if (!file.open(QIODevice::WriteOnly))
    ThrowFileError(errno, path, QStringLiteral("Cannot create file (%1)").arg(file.errorString()));
  // The new file replaces the old one: it keeps the old one's owner and group where this process may
  // set them (root saving another user's file; a group of the user's own), else they stay the writer's.
  if (exists && S_ISREG(target.st_mode) && file.handle() >= 0 &&
      (target.st_uid != ::geteuid() || target.st_gid != ::getegid())) {
    if (::fchown(file.handle(), target.st_uid, target.st_gid) != 0) {
      [[maybe_unused]] const int groupOnly = ::fchown(file.handle(), uid_t(-1), target.st_gid);
    }
  }
  errno = 0;
  if (file.write(bytes) != bytes.size()) {
    // The errno and the Qt message are taken first; cancelWriting then discards the temporary file
    // so the target stays as it was.
    const int code = errno;
    const QString reason = file.errorString();
    file.cancelWriting();
    ThrowFileError(code, path, QStringLiteral("Cannot write file (%1)").arg(reason));
  }
  errno = 0;
  // commit() is the step that replaces the target; before it the old file is untouched.
  if (!file.commit())
    ThrowFileError(errno, path, QStringLiteral("Cannot write file (%1)").arg(file.errorString()));
  return true;
}

// The error code is EINVAL; what() returns the sentence built here instead of the base message.
NotRegularFileError::NotRegularFileError(const QString& path)
    : std::system_error(EINVAL, std::generic_category()),
      m_text(QStringLiteral("\u2018%1\u2019 is not a regular file (it is a pipe, a device or a socket) and cannot be "
                            "written as a document.")
                 .arg(path)
                 .toStdString()) {}

QString Utf8ToWide(const QByteArray& utf8) {
  // Everything from the first NUL on is dropped before decoding: "ab", NUL, "cd" gives "ab".
  const qsizetype nul = utf8.indexOf('\0');
  return QString::fromUtf8(nul < 0 ? utf8 : utf8.left(nul));
}

QByteArray WideToUtf8(const QString& text) {
  const qsizetype nul = text.indexOf(QChar(0));
  QString copy = nul < 0 ? text : text.left(nul);
  // Qt encodes a lone surrogate as '?'; the form promised here is U+FFFD.
  const qsizetype size = copy.size();
  // A valid high-low pair is stepped over as one unit; every other surrogate is overwritten in
  // place: "a", D800, "b" becomes "a", U+FFFD, "b".
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t c = copy.at(i).unicode();
    if (!IsSurrogate(c))
      continue;
    if (IsHighSurrogate(c) && i + 1 < size && IsLowSurrogate(copy.at(i + 1).unicode())) {
      ++i;
      continue;
    }
    copy[i] = QChar(QChar::ReplacementCharacter);
  }
  return copy.toUtf8();
}

QByteArray ConvertLfToCrLf(const QByteArray& bytes) {
  QByteArray result;
  // The reserve is exact, one extra byte per LF: "a", LF, "b", LF (4 bytes) grows to 6.
  result.reserve(bytes.size() + bytes.count('\n'));
  for (const char c : bytes) {
    if (c == '\n')
      result.append('\r');
    result.append(c);
  }
  return result;
}

QString GetModulePath() {
  // The target of /proc/self/exe is the running binary; an empty answer means the link could not
  // be read.
  const QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  if (path.isEmpty())
    throw std::system_error(ENOENT, std::generic_category(), "The executable's path is unknown");
  return path;
}

QString GetModuleFolder() {
  const QString path = GetModulePath();
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0)
    throw std::system_error(ENOENT, std::generic_category(), "The executable's folder is unknown");
  // An executable directly under the root, such as "/prog", gives "/" rather than an empty folder.
  return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString GetUserDataFolder() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // Empty when Qt reports no generic data folder; UserFileFolders then leaves the user folder out.
  if (data.isEmpty())
    return QString();
  return data + QStringLiteral("/Orvel");
}

QStringList UserFileFolders(const QString& kind) {
  QStringList folders;
  const QString data = GetUserDataFolder();
  if (!data.isEmpty())
    folders << data + QLatin1Char('/') + kind;
  // A failure to find the executable's folder only leaves it out of the list.
  try {
    folders << GetModuleFolder();
  } catch (const std::system_error&) {
  }
  return folders;
}

QString FormatAppVersion(unsigned major, unsigned minor, unsigned build, unsigned revision) {
  if (build == 0 && revision == 0)
    return QStringLiteral("%1.%2").arg(major).arg(minor);
  return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(build).arg(revision);
}

bool GetAppVersion(QString& text) {
  // The build-time version string is split on dots: one to four parts, each decimal and at most
  // 65535, absent parts read as 0. An empty part, as in "3..4", fails toUInt and returns false.
  const QStringList parts = QStringLiteral(ORVEL_FILE_VERSION).split(QLatin1Char('.'));
  if (parts.isEmpty() || parts.size() > 4)
    return false;
  unsigned numbers[4] = {0, 0, 0, 0};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    bool ok = false;
    const uint number = parts[i].toUInt(&ok, 10);
    if (!ok || number > 0xFFFF)
      return false;
    numbers[i] = number;
  }
  text = FormatAppVersion(numbers[0], numbers[1], numbers[2], numbers[3]);
  return true;
}

int ParseVersionNumber(const QByteArray& text) {
  static const std::int64_t weights[4] = {1000000, 10000, 100, 1};
  constexpr std::int64_t kPartLimit = std::int64_t(UINT_MAX);
  std::int64_t sum = 0;
  const char* p = text.constData();
  const char* end = p + text.size();
  for (int part = 0; part < 4; ++part) {
    // A later part needs a dot right after the previous digits; anything else ends the scan with
    // the sum so far: "1.2x" gives 1020000.
    if (part > 0) {
      if (p == end || *p != '.')
        break;
      ++p;
    }
    // White space (space, tab through CR) may precede a part's digits, but not its dot.
    while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
      ++p;
    if (p == end || *p < '0' || *p > '9')
      break;
    std::int64_t value = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p)
      value = qMin(kPartLimit, value * 10 + (*p - '0'));
    sum += value * weights[part];
  }
  return int(qMin<std::int64_t>(sum, INT_MAX));
}

QString CombinePath(const QString& folder, const QString& name) {
  // Examples: ("/a/b", "../c") gives "/a/c"; an empty name gives the cleaned folder; an empty
  // folder gives the cleaned name.
  if (name.isEmpty())
    return QDir::cleanPath(folder);
  if (folder.isEmpty() || QDir::isAbsolutePath(name))
    return QDir::cleanPath(name);
  return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

QString MakeRelativePath(const QString& path, const QString& folder) {
  // Relative inputs come back as given, not cleaned.
  if (!QDir::isAbsolutePath(path) || !QDir::isAbsolutePath(folder))
    return path;
  // Example: folder "/a/b" and path "/a/c/d" give "../c/d".
  QString relative = QDir(folder).relativeFilePath(path);
  if (relative.startsWith(QLatin1String("./")))
    relative.remove(0, 2);
  return relative;
}

QUrl MakeDocumentUrl(const QString& path) {
  // "//folder/file" names "/folder/file" here, but QUrl would take "folder" for a host.
  QString local = path;
  // Each extra leading slash goes, so "///x" also becomes "/x".
  while (local.startsWith(QLatin1String("//")))
    local.remove(0, 1);
  return QUrl::fromLocalFile(local);
}
