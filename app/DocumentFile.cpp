/*
 * Turns a file's bytes into UTF-8 document text and guards which files get read. OpenRegularFile
 * is the single gate: it stats the path, opens it without blocking, checks the opened descriptor
 * and its size again, and hands back a duplicate descriptor that the caller must close.
 * ReadDocumentFile, CheckDocumentFile and FileChangedSince all go through it. ReadDocumentFile
 * then reads at most the limit, decodes through DecodeDocumentText, refuses text holding a NUL,
 * and records a FileStamp of size, time and SHA-256 that FileChangedSince later compares byte for
 * byte.
 */
#include "app/DocumentFile.h"
#include "app/FileDescriptor.h"
#include "app/Utf8.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Covers both halves of a pair, so any surrogate code point standing alone is rejected as a
// character.
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The length of the valid UTF-8 sequence that starts at `p`, 0 when none starts there.
int ValidSequenceLength(const unsigned char* p, const unsigned char* end) {
  // What counts as valid (overlong forms, surrogates, range) is decided by Utf8::Decode; a
  // sequence it rejects reports length 0 here.
  const Utf8::Sequence sequence = Utf8::Decode(p, end);
  return sequence.valid ? sequence.length : 0;
}

// Decodes UTF-8 from `start` (3 past a mark, else 0), adding 1 to `replaced` for each byte that
// begins no valid sequence. Example: the bytes "a", FF, "b" give "a", U+FFFD, "b" and raise
// `replaced` by 1.
QByteArray DecodeUtf8(const QByteArray& bytes, qsizetype start, qint64& replaced) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + start;
  const auto* end = reinterpret_cast<const unsigned char*>(bytes.constData()) + bytes.size();
  // Valid text, by far the most common case, is taken as it is.
  const auto* scan = p;
  while (scan < end) {
    const int length = ValidSequenceLength(scan, end);
    if (length == 0)
      break;
    scan += length;
  }
  // No invalid byte was found: the input, or the part after the mark, is returned as it is,
  // without rebuilding it.
  if (scan == end)
    return start == 0 ? bytes : bytes.mid(start);

  // Slow path: the valid prefix already scanned is appended once, then the rest goes sequence by
  // sequence; the extra 64 bytes of reserve leave room for some 3-byte replacements.
  QByteArray out;
  out.reserve(bytes.size() - start + 64);
  out.append(reinterpret_cast<const char*>(p), scan - p);
  p = scan;
  while (p < end) {
    const int length = ValidSequenceLength(p, end);
    // Only this one byte is dropped and the scan resumes at the next byte, so a cut multi-byte
    // sequence can yield several U+FFFD.
    if (length == 0) {
      out.append(kReplacement, 3);
      ++replaced;
      ++p;
    } else {
      out.append(reinterpret_cast<const char*>(p), length);
      p += length;
    }
  }
  return out;
}

// Reads 16-bit units from `start` in the chosen byte order and writes UTF-8. A high surrogate
// followed by a low one forms one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600. An unpaired surrogate adds 2 to `replaced`, and a trailing odd byte adds 1.
QByteArray DecodeUtf16(const QByteArray& bytes, qsizetype start, bool bigEndian, qint64& replaced) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype size = bytes.size();
  auto unitAt = [&](qsizetype i) -> char32_t {
    return bigEndian ? char32_t(p[i] << 8 | p[i + 1]) : char32_t(p[i + 1] << 8 | p[i]);
  };
  QByteArray out;
  out.reserve(size);
  qsizetype i = start;
  // Runs while at least two bytes remain; a leftover odd byte is handled after the loop.
  while (i + 1 < size) {
    const char32_t unit = unitAt(i);
    // A pair needs four bytes from `i`, so a high surrogate in the very last unit falls through
    // and is replaced as unpaired.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < size) {
      const char32_t next = unitAt(i + 2);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        Utf8::Append(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        i += 4;
        continue;
      }
    }
    if (IsSurrogate(unit)) {
      out.append(kReplacement, 3);
      replaced += 2;
    } else {
      Utf8::Append(out, unit);
    }
    i += 2;
  }
  if (i < size) {
    out.append(kReplacement, 3);
    replaced += size - i;
  }
  return out;
}

// Reads 32-bit units from `start`: a value above U+10FFFF or in the surrogate range becomes one
// U+FFFD and counts its 4 bytes; 1 to 3 bytes left at the end become one U+FFFD counting those
// bytes.
QByteArray DecodeUtf32(const QByteArray& bytes, qsizetype start, bool bigEndian, qint64& replaced) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype size = bytes.size();
  QByteArray out;
  out.reserve((size - start) / 2);
  qsizetype i = start;
  for (; i + 3 < size; i += 4) {
    const char32_t c = bigEndian ? char32_t(p[i]) << 24 | char32_t(p[i + 1]) << 16 | char32_t(p[i + 2]) << 8 | p[i + 3]
                                 : char32_t(p[i + 3]) << 24 | char32_t(p[i + 2]) << 16 | char32_t(p[i + 1]) << 8 | p[i];
    if (c > 0x10FFFF || IsSurrogate(c)) {
      out.append(kReplacement, 3);
      replaced += 4;
    } else {
      Utf8::Append(out, c);
    }
  }
  if (i < size) {
    out.append(kReplacement, 3);
    replaced += size - i;
  }
  return out;
}

// Every CR that no LF follows becomes LF.
void NormalizeLoneCarriageReturns(QByteArray& text) {
  // Text without any CR returns here, so the buffer is neither detached nor written.
  qsizetype cr = text.indexOf('\r');
  if (cr < 0)
    return;
  char* data = text.data();  // detaches once
  const qsizetype size = text.size();
  // `data` stays valid because bytes are only overwritten, never inserted, so the size is fixed. A
  // CR at the end, or before anything but LF, becomes LF: CR CR LF turns into LF CR LF.
  for (; cr >= 0 && cr < size; cr = text.indexOf('\r', cr + 1)) {
    if (cr + 1 == size || data[cr + 1] != '\n')
      data[cr] = '\n';
  }
}

// The length is passed explicitly so prefixes holding NUL bytes, such as the UTF-32 marks, are
// compared in full.
bool StartsWith(const QByteArray& bytes, const char* prefix, qsizetype length) {
  return bytes.size() >= length && std::equal(prefix, prefix + length, bytes.constData());
}

// Wraps the path in typographic single quotes for the user messages.
QString Quoted(const QString& path) {
  return QStringLiteral("\u2018%1\u2019").arg(path);
}

// Builds a failed result; `text` and `stamp` keep their empty defaults.
DocumentFile Failure(DocumentFile::Status status, const QString& error) {
  DocumentFile file;
  file.status = status;
  file.error = error;
  return file;
}

// `code` is an errno value; its generic system message ends the sentence.
DocumentFile Unreadable(const QString& path, int code) {
  return Failure(DocumentFile::Status::Unreadable,
                 QStringLiteral("The file %1 could not be read: %2.")
                     .arg(Quoted(path), QString::fromStdString(std::generic_category().message(code))));
}

// Only a folder gets its own wording; every other mode that is not a regular file shares one
// sentence.
DocumentFile NotAFile(const QString& path, mode_t mode) {
  if (S_ISDIR(mode))
    return Failure(DocumentFile::Status::NotAFile, QStringLiteral("%1 is a folder, not a document.").arg(Quoted(path)));
  return Failure(DocumentFile::Status::NotAFile,
                 QStringLiteral("%1 is not a regular file (it is a pipe, a device or a socket) and cannot be opened "
                                "as a document.")
                     .arg(Quoted(path)));
}

// The limit is shown in whole MiB by integer division, so the default 32 MiB reads as 32.
DocumentFile TooLarge(const QString& path, qint64 maxSize) {
  return Failure(DocumentFile::Status::TooLarge,
                 QStringLiteral("%1 is too large to open: the largest document that can be opened has %2 MB.")
                     .arg(Quoted(path), QString::number(maxSize / (1024 * 1024))));
}


}  // namespace

// Testing the two-byte UTF-16 LE mark before the four-byte one would decode UTF-32 LE text as
// UTF-16 full of NUL units.
DecodedText DecodeDocumentText(const QByteArray& bytes) {
  DecodedText text;
  if (StartsWith(bytes, "\xFF\xFE\x00\x00", 4)) {
    text.encoding = DecodedText::Encoding::Utf32LE;
    text.utf8 = DecodeUtf32(bytes, 4, false, text.replacedBytes);
  } else if (StartsWith(bytes, "\x00\x00\xFE\xFF", 4)) {
    text.encoding = DecodedText::Encoding::Utf32BE;
    text.utf8 = DecodeUtf32(bytes, 4, true, text.replacedBytes);
  } else if (StartsWith(bytes, "\xFF\xFE", 2)) {
    text.encoding = DecodedText::Encoding::Utf16LE;
    text.utf8 = DecodeUtf16(bytes, 2, false, text.replacedBytes);
  } else if (StartsWith(bytes, "\xFE\xFF", 2)) {
    text.encoding = DecodedText::Encoding::Utf16BE;
    text.utf8 = DecodeUtf16(bytes, 2, true, text.replacedBytes);
  } else if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) {
    text.encoding = DecodedText::Encoding::Utf8WithBom;
    text.utf8 = DecodeUtf8(bytes, 3, text.replacedBytes);
  } else {
    text.utf8 = DecodeUtf8(bytes, 0, text.replacedBytes);
  }
  // Line ends and the NUL test run on the converted UTF-8, so a NUL from any source encoding is
  // caught; UTF-16 without a mark, read as UTF-8, shows its zero bytes here.
  NormalizeLoneCarriageReturns(text.utf8);
  text.binary = text.utf8.contains('\0');
  return text;
}

namespace {

// Seconds and nanoseconds folded into one count: 2 s and 5 ns give 2000000005.
qint64 ModifiedNs(const struct stat& info) {
  return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// The 32 raw digest bytes, compared directly by FileChangedSince.
QByteArray HashOf(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Opens the regular file at `path` for reading into `fd`; its size goes to `size`, its modification
// time to `modifiedNs` when given. Status Read on success, else the failure to report.
DocumentFile OpenRegularFile(const QString& path, qint64 maxSize, int& fd, qint64& size, qint64* modifiedNs = nullptr) {
  // `fd` stays -1 on every failure, so the caller's FileDescriptor then owns nothing.
  fd = -1;
  const QByteArray name = QFile::encodeName(path);
  // A path that encodes to nothing is reported as missing without any system call.
  if (name.isEmpty())
    return Unreadable(path, ENOENT);
  // A device, a pipe or a socket is refused before it is opened: opening some devices has effects.
  struct stat info {};
  if (::stat(name.constData(), &info) != 0)
    return Unreadable(path, errno);
  if (!S_ISREG(info.st_mode))
    return NotAFile(path, info.st_mode);

  // The path may have changed since: the opened file is checked again, and opening never waits.
  FileDescriptor opened(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (opened.get() < 0)
    return Unreadable(path, errno);
  // fstat inspects the object actually opened, so a path swapped for a pipe or a device after the
  // stat is still refused.
  if (::fstat(opened.get(), &info) != 0)
    return Unreadable(path, errno);
  if (!S_ISREG(info.st_mode))
    return NotAFile(path, info.st_mode);
  // The limit is judged on the opened file; growth after this point is caught by the caller's read
  // limit.
  if (info.st_size > maxSize)
    return TooLarge(path, maxSize);
  // A duplicate is handed out because `opened` closes its own descriptor on every return, this one
  // included; the caller owns the copy.
  fd = ::dup(opened.get());
  if (fd < 0)
    return Unreadable(path, errno);
  // The size only guides the reserve and the quick comparison in FileChangedSince; the bytes
  // actually read decide the rest.
  size = info.st_size;
  if (modifiedNs)
    *modifiedNs = ModifiedNs(info);
  DocumentFile file;
  file.status = DocumentFile::Status::Read;
  return file;
}

}  // namespace

// Opens and checks only; closeOnReturn releases the descriptor, which is -1 after a failure.
DocumentFile CheckDocumentFile(const QString& path, qint64 maxSize) {
  int descriptor = -1;
  qint64 size = 0;
  DocumentFile file = OpenRegularFile(path, maxSize, descriptor, size);
  FileDescriptor closeOnReturn(descriptor);
  return file;
}

DocumentFile ReadDocumentFile(const QString& path, qint64 maxSize) {
  int descriptor = -1;
  qint64 size = 0;
  qint64 modifiedNs = -1;
  DocumentFile opened = OpenRegularFile(path, maxSize, descriptor, size, &modifiedNs);
  // Ownership is taken before the status test so the descriptor closes on every return path.
  FileDescriptor fd(descriptor);
  if (opened.status != DocumentFile::Status::Read)
    return opened;

  QByteArray bytes;
  // ReadToEnd stops once the buffer holds more than maxSize, at most one 64 KiB piece beyond it,
  // and the next check turns that into TooLarge.
  bytes.reserve(qsizetype(size));
  if (const int error = fd.ReadToEnd(bytes, maxSize))
    return Unreadable(path, error);
  if (bytes.size() > maxSize)
    return TooLarge(path, maxSize);

  DocumentFile file;
  file.text = DecodeDocumentText(bytes);
  // A NUL fails the read before the stamp is filled, so a refused file leaves no stamp.
  if (file.text.binary)
    return Failure(DocumentFile::Status::NotText, QStringLiteral("%1 is not a text document.").arg(Quoted(path)));
  // The stamp uses the bytes as read rather than fstat's size, since the file may have changed
  // between the two.
  file.stamp.known = true;
  file.stamp.size = bytes.size();
  file.stamp.modifiedNs = modifiedNs;
  file.stamp.hash = HashOf(bytes);
  file.status = DocumentFile::Status::Read;
  return file;
}

// `bytes` is taken as what the file holds; only the time is read from disk, and it stays -1 when
// stat fails.
FileStamp StampFile(const QString& path, const QByteArray& bytes) {
  FileStamp stamp;
  stamp.known = true;
  stamp.size = bytes.size();
  stamp.hash = HashOf(bytes);
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) == 0)
    stamp.modifiedNs = ModifiedNs(info);
  return stamp;
}

bool FileChangedSince(const QString& path, const FileStamp& stamp) {
  if (!stamp.known)
    return false;
  int descriptor = -1;
  qint64 size = 0;
  // A file larger than the one stamped has changed; it need not be read.
  const DocumentFile opened = OpenRegularFile(path, stamp.size, descriptor, size);
  FileDescriptor fd(descriptor);
  // With stamp.size as the limit, TooLarge means the file now holds more bytes than were stamped.
  if (opened.status == DocumentFile::Status::TooLarge)
    return true;
  if (opened.status != DocumentFile::Status::Read)
    return false;
  if (size != stamp.size)
    return true;
  // The time alone proves nothing: cp -p, touch -r and sync tools put the old time back on new bytes.
  QByteArray bytes;
  bytes.reserve(qsizetype(size));
  // A read error counts as unchanged; a file that grew during the read shows a larger size below.
  if (fd.ReadToEnd(bytes, stamp.size) != 0)
    return false;
  // Same size: only the SHA-256 of the bytes decides.
  return bytes.size() != stamp.size || HashOf(bytes) != stamp.hash;
}

QString ReplacedBytesMessage(const DecodedText& text, const QString& path) {
  if (text.replacedBytes == 0)
    return QString();
  // Exactly 1 gets the singular wording; any other count is shown in decimal with the plural.
  const QString what = text.replacedBytes == 1
                           ? QStringLiteral("1 byte of %1 was not valid text and has been").arg(Quoted(path))
                           : QStringLiteral("%1 bytes of %2 were not valid text and have been")
                                 .arg(QString::number(text.replacedBytes), Quoted(path));
  return what +
         QStringLiteral(" replaced by the character \uFFFD. The document is marked as changed: the file keeps its "
                        "original bytes until you save it.");
}

QString EncodingChangeMessage(const DecodedText& text, const QString& path) {
  QString encoding;
  // Every Encoding is handled; UTF-8 with or without a mark returns before any message is built.
  switch (text.encoding) {
    case DecodedText::Encoding::Utf16LE:
    case DecodedText::Encoding::Utf16BE:
      encoding = QStringLiteral("UTF-16");
      break;
    case DecodedText::Encoding::Utf32LE:
    case DecodedText::Encoding::Utf32BE:
      encoding = QStringLiteral("UTF-32");
      break;
    case DecodedText::Encoding::Utf8:
    case DecodedText::Encoding::Utf8WithBom:
      return QString();
  }
  return QStringLiteral("%1 is stored as %2. Orvel saves documents as UTF-8: when you save it, the file will be "
                        "written as UTF-8.")
      .arg(Quoted(path), encoding);
}
