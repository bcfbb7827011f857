#pragma once
// Reading a document file (open, import, reload, the command line): the file is taken only when it is a
// regular file of bounded size, and its text is decoded before any converter sees it, so that what
// reaches the editor is exactly what the file says, as UTF-8.
#include <QByteArray>
#include <QString>

// The largest document file that is read: 32 MiB.
inline constexpr qint64 kMaxDocumentFileSize = qint64(32) * 1024 * 1024;

// The text of a document, decoded.
struct DecodedText {
  enum class Encoding { Utf8, Utf8WithBom, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

  QByteArray utf8;             // the text as UTF-8 without a byte-order mark; LF or CR LF line ends
  Encoding encoding = Encoding::Utf8;
  qint64 replacedBytes = 0;    // bytes that were no valid character and became U+FFFD each
  bool binary = false;         // the text holds a NUL character: it is no text document
};

// Decodes the bytes of a text file:
// - a byte-order mark selects UTF-32 LE or BE, UTF-16 LE or BE, or UTF-8 (looked for in that order, so
//   FF FE 00 00 is UTF-32); the mark itself is dropped and the text converted to UTF-8;
// - without a mark the bytes are UTF-8: valid UTF-8 passes unchanged, and every byte that is not part
//   of a valid sequence (a stray continuation byte, a cut sequence, an overlong form, a surrogate,
//   a value above U+10FFFF) becomes one U+FFFD, counted in `replacedBytes`; in UTF-16 an unpaired
//   surrogate (2 bytes), in UTF-32 a value that is no character (4 bytes), and a cut last unit (its
//   bytes) are replaced and counted the same way;
// - a CR that no LF follows becomes LF (CR LF pairs stay);
// - `binary` tells whether the decoded text holds a NUL anywhere (a program, an image, a compressed
//   file, UTF-16 without a byte-order mark, or text with a NUL in it): such a file is refused as a
//   whole, wherever the NUL lies, since the converters and the editor would drop it silently.
DecodedText DecodeDocumentText(const QByteArray& bytes);

// What a document file held when it was last read or written, to tell later whether another program
// has changed it since.
struct FileStamp {
  bool known = false;      // false: the file was neither read nor written
  qint64 size = 0;         // its size in bytes
  qint64 modifiedNs = -1;  // its modification time in nanoseconds since the epoch; -1 unknown
  QByteArray hash;         // the SHA-256 of its bytes
};

// The stamp of the file at `path` that holds `bytes` (just read or written): their size and hash, and
// the file's modification time now.
FileStamp StampFile(const QString& path, const QByteArray& bytes);

// True when the file at `path` no longer holds what `stamp` describes: a different size, or other
// bytes of the same size, whatever its modification time says (a file whose time alone changed is the
// same; one whose bytes changed and whose time was put back is not). A
// file that is gone, is not a regular file or cannot be read counts as unchanged: writing it loses
// nothing that can be kept. False for a stamp that is not known.
bool FileChangedSince(const QString& path, const FileStamp& stamp);

// The result of reading a document file.
struct DocumentFile {
  enum class Status {
    Read,        // `text` holds the document
    Unreadable,  // the file could not be opened or read (missing, no permission, I/O error)
    NotAFile,    // a folder, a pipe, a device or a socket
    TooLarge,    // larger than the limit
    NotText,     // it holds a NUL byte: not a text document
  };

  Status status = Status::Unreadable;
  DecodedText text;  // valid when status is Read
  FileStamp stamp;   // valid when status is Read: the file as it was read
  QString error;     // when status is not Read: one sentence for the user, naming the file and the cause
};

// Reads the document at `path`. Only a regular file is read: the path is checked before it is opened
// (so a device is never opened) and the opened descriptor again; it is opened without blocking, so a
// FIFO or a device answers at once. A file larger than `maxSize` bytes is refused, also one that
// grows beyond it while it is read. Never throws.
DocumentFile ReadDocumentFile(const QString& path, qint64 maxSize = kMaxDocumentFileSize);

// Checks `path` the way ReadDocumentFile does (a regular file, checked before and after it is opened
// without blocking; at most `maxSize` bytes) without reading or decoding it: for files that a converter
// reads itself (DOCX). Status Read when the file may be given to the converter.
DocumentFile CheckDocumentFile(const QString& path, qint64 maxSize = kMaxDocumentFileSize);

// The sentence that tells the user about replaced bytes ("%1 bytes of ‘%2’ were no valid UTF-8 ...");
// empty when `text` needed no replacement.
QString ReplacedBytesMessage(const DecodedText& text, const QString& path);

// The sentence that tells the user that the file's encoding is not the one it will be saved in (UTF-16
// or UTF-32: saving writes UTF-8); empty for UTF-8, with or without a byte-order mark.
QString EncodingChangeMessage(const DecodedText& text, const QString& path);
