// Reading document files: what is taken as a document, and how its bytes become UTF-8 text.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <QElapsedTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/DocumentFile.h"

using Encoding = DecodedText::Encoding;
// Registered so Encoding can be a QTest column in decode_data.
Q_DECLARE_METATYPE(DecodedText::Encoding)

namespace {

// U+FFFD in UTF-8: what each rejected input unit becomes in the decoded text.
const QByteArray kFFFD = QByteArrayLiteral("\xEF\xBF\xBD");

// Writes each UTF-16 code unit of text in the chosen byte order, with no BOM; iterating a QString
// walks code units, so a non-BMP character comes out as a surrogate pair. Example: 'a' (0x0061)
// little-endian gives 61 00.
QByteArray Utf16(const QString& text, bool bigEndian) {
  QByteArray out;
  for (QChar c : text) {
    const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
    out.append(bigEndian ? high : low).append(bigEndian ? low : high);
  }
  return out;
}

// toUcs4 joins surrogate pairs into code points, and each point is written as four bytes; U+1F600
// big-endian gives 00 01 F6 00.
QByteArray Utf32(const QString& text, bool bigEndian) {
  QByteArray out;
  for (char32_t c : text.toUcs4()) {
    const char b[4] = {char(c >> 24), char((c >> 16) & 0xFF), char((c >> 8) & 0xFF), char(c & 0xFF)};
    for (int i = 0; i < 4; ++i)
      out.append(bigEndian ? b[i] : b[3 - i]);
  }
  return out;
}

// True only when the file opens and every byte is written; the file is closed when it goes out of
// scope.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class TestDocumentFile : public QObject {
  Q_OBJECT
private slots:
  void decode_data();
  void decode();
  void validUtf8IsUnchanged();
  void readsRegularFiles();
  void refusesWhatIsNoDocument_data();
  void refusesWhatIsNoDocument();
  void refusesAtOnceWithoutOpeningDevices();
  void sizeLimit();
  void replacedBytesMessage();
  void encodingChangeMessage();
};

// Per row: input bytes, the expected UTF-8, how many input bytes were replaced, the encoding
// detected and whether the file is taken as binary.
void TestDocumentFile::decode_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QByteArray>("utf8");
  QTest::addColumn<qint64>("replaced");
  QTest::addColumn<Encoding>("encoding");
  QTest::addColumn<bool>("binary");

  // Holds a two-byte, a three-byte and a four-byte UTF-8 character, so the UTF-16 rows include a
  // surrogate pair.
  const QString sample = QStringLiteral("caf\u00e9 \u2014 \U0001F600\n");
  const QByteArray sampleUtf8 = sample.toUtf8();

  // clang-format off
  QTest::newRow("empty")              << QByteArray() << QByteArray() << qint64(0) << Encoding::Utf8 << false;
  QTest::newRow("utf-8")              << sampleUtf8 << sampleUtf8 << qint64(0) << Encoding::Utf8 << false;
  // The BOM is removed from the text but kept in the encoding, Utf8WithBom, apart from plain Utf8.
  QTest::newRow("utf-8 bom dropped")  << "\xEF\xBB\xBF" + sampleUtf8 << sampleUtf8 << qint64(0) << Encoding::Utf8WithBom << false;
  QTest::newRow("bom only")           << QByteArray("\xEF\xBB\xBF") << QByteArray() << qint64(0) << Encoding::Utf8WithBom << false;
  QTest::newRow("utf-16 le")          << "\xFF\xFE" + Utf16(sample, false) << sampleUtf8 << qint64(0) << Encoding::Utf16LE << false;
  QTest::newRow("utf-16 be")          << "\xFE\xFF" + Utf16(sample, true) << sampleUtf8 << qint64(0) << Encoding::Utf16BE << false;
  // The explicit length keeps the NUL bytes that a plain char* literal would end at. The UTF-32 LE
  // mark starts with the UTF-16 LE mark, and the row requires the longer mark to win.
  QTest::newRow("utf-32 le")          << QByteArray("\xFF\xFE\x00\x00", 4) + Utf32(sample, false) << sampleUtf8 << qint64(0) << Encoding::Utf32LE << false;
  QTest::newRow("utf-32 be")          << QByteArray("\x00\x00\xFE\xFF", 4) + Utf32(sample, true) << sampleUtf8 << qint64(0) << Encoding::Utf32BE << false;
  // One invalid byte does not spoil the rest: each invalid byte becomes one U+FFFD, nothing else moves.
  QTest::newRow("latin-1 byte")       << QByteArray("caf\xE9 cr\xC3\xA8me") << "caf" + kFFFD + " cr\xC3\xA8me" << qint64(1) << Encoding::Utf8 << false;
  // Each stray continuation byte is replaced by its own U+FFFD.
  QTest::newRow("stray continuation") << QByteArray("a\x80\x80z") << "a" + kFFFD + kFFFD + "z" << qint64(2) << Encoding::Utf8 << false;
  // Both bytes of the cut sequence are replaced, one U+FFFD each, and the following 'z' is kept.
  QTest::newRow("cut sequence")       << QByteArray("a\xE2\x82z") << "a" + kFFFD + kFFFD + "z" << qint64(2) << Encoding::Utf8 << false;
  QTest::newRow("cut at the end")     << QByteArray("a\xF0\x9F\x98") << "a" + kFFFD + kFFFD + kFFFD << qint64(3) << Encoding::Utf8 << false;
  // Overlong forms are rejected byte by byte, not decoded to the character they spell.
  QTest::newRow("overlong slash")     << QByteArray("\xC0\xAF") << kFFFD + kFFFD << qint64(2) << Encoding::Utf8 << false;
  QTest::newRow("overlong 3 bytes")   << QByteArray("\xE0\x80\xAF") << kFFFD + kFFFD + kFFFD << qint64(3) << Encoding::Utf8 << false;
  // A surrogate code point written in UTF-8 is not accepted as a character.
  QTest::newRow("encoded surrogate")  << QByteArray("\xED\xA0\x80") << kFFFD + kFFFD + kFFFD << qint64(3) << Encoding::Utf8 << false;
  QTest::newRow("above U+10FFFF")     << QByteArray("\xF4\x90\x80\x80") << kFFFD + kFFFD + kFFFD + kFFFD << qint64(4) << Encoding::Utf8 << false;
  QTest::newRow("F5 lead byte")       << QByteArray("\xF5") << kFFFD << qint64(1) << Encoding::Utf8 << false;
  // The highest code point passes unchanged, so the upper bound is inclusive.
  QTest::newRow("highest character")  << QByteArray("\xF4\x8F\xBF\xBF") << QByteArray("\xF4\x8F\xBF\xBF") << qint64(0) << Encoding::Utf8 << false;
  // The BOM is not counted among the replaced bytes; only the one invalid byte is.
  QTest::newRow("bom then invalid")   << QByteArray("\xEF\xBB\xBFx\xFFy") << "x" + kFFFD + "y" << qint64(1) << Encoding::Utf8WithBom << false;
  // The lone high surrogate between 'a' and 'b' gives one U+FFFD, yet replaced counts 2:
  // replacedBytes counts input bytes, not replacement characters.
  QTest::newRow("utf-16 lone high")   << QByteArray("\xFF\xFE" "a\x00\x00\xD8" "b\x00", 8) << "a" + kFFFD + "b" << qint64(2) << Encoding::Utf16LE << false;
  QTest::newRow("utf-16 lone low")    << QByteArray("\xFE\xFF\xDC\x00\x00z", 6) << kFFFD + "z" << qint64(2) << Encoding::Utf16BE << false;
  // The last single byte is no full code unit: one U+FFFD, one byte counted.
  QTest::newRow("utf-16 odd length")  << QByteArray("\xFF\xFE" "a\x00" "b", 5) << "a" + kFFFD << qint64(1) << Encoding::Utf16LE << false;
  // A four-byte unit above U+10FFFF gives one U+FFFD and counts 4 bytes.
  QTest::newRow("utf-32 no character")<< QByteArray("\x00\x00\xFE\xFF\x00\x11\x00\x00\x00\x00\x00z", 12) << kFFFD + "z" << qint64(4) << Encoding::Utf32BE << false;
  // The two bytes left after the 'z' unit form no full unit: one U+FFFD, 2 bytes counted.
  QTest::newRow("utf-32 cut")         << QByteArray("\xFF\xFE\x00\x00z\x00\x00\x00\x01\x02", 10) << "z" + kFFFD << qint64(2) << Encoding::Utf32LE << false;
  // Line ends: a lone CR (old Mac files) becomes LF; CR LF and LF stay.
  QTest::newRow("cr only")            << QByteArray("# A\r\rtext\r") << QByteArray("# A\n\ntext\n") << qint64(0) << Encoding::Utf8 << false;
  // Traced: "b\rc" gets an LF, and in "d\r\r\ne" the first CR is lone and becomes LF while the
  // following CR LF stays.
  QTest::newRow("mixed line ends")    << QByteArray("a\r\nb\rc\nd\r\r\ne") << QByteArray("a\r\nb\nc\nd\n\r\ne") << qint64(0) << Encoding::Utf8 << false;
  // Line ends are also changed after decoding from UTF-16.
  QTest::newRow("cr in utf-16")       << "\xFE\xFF" + Utf16(QStringLiteral("a\rb\r\n"), true) << QByteArray("a\nb\r\n") << qint64(0) << Encoding::Utf16BE << false;
  // A NUL anywhere marks a file that is no text: near the start (a program) or far into it.
  QTest::newRow("nul at the start")   << QByteArray("\x7F" "ELF\x02\x01\x01\x00", 8) << QByteArray("\x7F" "ELF\x02\x01\x01\x00", 8) << qint64(0) << Encoding::Utf8 << true;
  // Without a BOM, UTF-16 ASCII text has NUL high bytes, so it is taken as binary.
  QTest::newRow("utf-16 without bom") << Utf16(QStringLiteral("text"), false) << Utf16(QStringLiteral("text"), false) << qint64(0) << Encoding::Utf8 << true;
  // Here the NUL is a decoded character: the text is decoded from UTF-16 and still flagged binary.
  QTest::newRow("nul in utf-16 text") << "\xFF\xFE" + Utf16(QStringLiteral("a"), false) + QByteArray(2, '\0') << QByteArray("a\x00", 2) << qint64(0) << Encoding::Utf16LE << true;
  // NULs at byte 8192, at byte 8191 and after 100000 bytes all count, so the check covers the
  // whole input, not a leading window.
  QTest::newRow("nul after 8 KiB")    << QByteArray(8192, 'x') + QByteArray(1, '\0') << QByteArray(8192, 'x') + QByteArray(1, '\0') << qint64(0) << Encoding::Utf8 << true;
  QTest::newRow("nul at 8 KiB's end") << QByteArray(8191, 'x') + QByteArray(1, '\0') << QByteArray(8191, 'x') + QByteArray(1, '\0') << qint64(0) << Encoding::Utf8 << true;
  QTest::newRow("nul as last byte")   << QByteArray(100000, 'x') + QByteArray(1, '\0') << QByteArray(100000, 'x') + QByteArray(1, '\0') << qint64(0) << Encoding::Utf8 << true;
  // clang-format on
}

// Compared as spaced hex, so a failing row prints readable bytes.
void TestDocumentFile::decode() {
  QFETCH(QByteArray, bytes);
  QFETCH(QByteArray, utf8);
  QFETCH(qint64, replaced);
  QFETCH(Encoding, encoding);
  QFETCH(bool, binary);
  const DecodedText text = DecodeDocumentText(bytes);
  QCOMPARE(text.utf8.toHex(' '), utf8.toHex(' '));
  QCOMPARE(text.replacedBytes, replaced);
  QCOMPARE(text.encoding, encoding);
  QCOMPARE(text.binary, binary);
}

// Starts at U+0001 because a NUL would mark the text binary.
void TestDocumentFile::validUtf8IsUnchanged() {
  // Every character from U+0001 to U+10FFFF (surrogates excepted), CR LF line ends: byte for byte.
  QByteArray all;
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF)
      continue;
    // Each CR is written as CR LF, since a lone CR would become LF and the bytes would no longer
    // match.
    if (c == '\r')
      all.append("\r\n");
    else
      all.append(QString::fromUcs4(&c, 1).toUtf8());
  }
  // Every valid character in one input, so a single run checks the whole range.
  const DecodedText text = DecodeDocumentText(all);
  QCOMPARE(text.replacedBytes, qint64(0));
  QVERIFY(text.utf8 == all);
}

void TestDocumentFile::readsRegularFiles() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  // A non-ASCII file name checks that paths with such characters are opened.
  const QString path = dir.filePath(QStringLiteral("caf\u00e9.md"));
  // Valid é, lone CRs and two lone Latin-1 bytes: expected are two LFs, a final LF and two
  // replacements.
  QVERIFY(WriteBytes(path, QByteArray("# Caf\xC3\xA9\r\r\xE9t\xE9\r")));
  DocumentFile file = ReadDocumentFile(path);
  QCOMPARE(file.status, DocumentFile::Status::Read);
  QCOMPARE(file.text.utf8, "# Caf\xC3\xA9\n\n" + kFFFD + "t" + kFFFD + "\n");
  QCOMPARE(file.text.replacedBytes, qint64(2));
  QVERIFY(file.error.isEmpty());

  // Through a symbolic link to a regular file, and an empty file.
  const QString link = dir.filePath(QStringLiteral("link.md"));
  // The link is followed to the regular file it names.
  QVERIFY(QFile::link(path, link));
  QCOMPARE(ReadDocumentFile(link).status, DocumentFile::Status::Read);
  const QString empty = dir.filePath(QStringLiteral("empty.md"));
  QVERIFY(WriteBytes(empty, QByteArray()));
  file = ReadDocumentFile(empty);
  QCOMPARE(file.status, DocumentFile::Status::Read);
  QVERIFY(file.text.utf8.isEmpty());
}

void TestDocumentFile::refusesWhatIsNoDocument_data() {
  QTest::addColumn<QString>("name");
  // Held as int, since the column needs a registered type and Status is not declared as one.
  QTest::addColumn<int>("status");
  // A part of the error message that must appear.
  QTest::addColumn<QString>("says");
  QTest::newRow("missing") << "missing.md" << int(DocumentFile::Status::Unreadable) << "No such file or directory";
  QTest::newRow("folder") << "folder.md" << int(DocumentFile::Status::NotAFile) << "is a folder";
  QTest::newRow("fifo") << "fifo.md" << int(DocumentFile::Status::NotAFile) << "not a regular file";
  QTest::newRow("link to /dev/zero") << "zero.md" << int(DocumentFile::Status::NotAFile) << "not a regular file";
  QTest::newRow("link to /dev/null") << "null.md" << int(DocumentFile::Status::NotAFile) << "not a regular file";
  QTest::newRow("program") << "program.md" << int(DocumentFile::Status::NotText) << "is not a text document";
  QTest::newRow("nul far into text") << "nul.md" << int(DocumentFile::Status::NotText) << "is not a text document";
  QTest::newRow("dangling link") << "dangling.md" << int(DocumentFile::Status::Unreadable) << "No such file";
  QTest::newRow("no permission") << "secret.md" << int(DocumentFile::Status::Unreadable) << "Permission denied";
}

// Every row builds all the fixtures in a fresh temporary folder, then checks the one it names.
void TestDocumentFile::refusesWhatIsNoDocument() {
  QFETCH(QString, name);
  QFETCH(int, status);
  QFETCH(QString, says);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.md")));
  // mkfifo returns 0 on success.
  QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.md"))).constData(), 0600), 0);
  QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("zero.md"))));
  QVERIFY(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("null.md"))));
  // The link's target "gone" is never created.
  QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling.md"))));
  // The first 64 KiB of the running test program serve as a sample of a program file.
  QFile program(QStringLiteral("/proc/self/exe"));
  QVERIFY(program.open(QIODevice::ReadOnly));
  QVERIFY(WriteBytes(dir.filePath(QStringLiteral("program.md")), program.read(65536)));
  // The NUL lies far past the first 8 KiB, with plain text on both sides.
  QVERIFY(WriteBytes(dir.filePath(QStringLiteral("nul.md")), QByteArray(20000, 'x') + "before" + QByteArray(1, '\0') + "after\n"));
  const QString secret = dir.filePath(QStringLiteral("secret.md"));
  QVERIFY(WriteBytes(secret, "text"));
  // Only the owner's write bit is left, so the owner cannot read the file.
  QVERIFY(QFile::setPermissions(secret, QFileDevice::WriteOwner));
  // An effective user id of 0 ignores the permission bits, so this row cannot fail as expected.
  if (name == QLatin1String("secret.md") && ::geteuid() == 0)
    QSKIP("root reads every file");

  const QString path = dir.filePath(name);
  const DocumentFile file = ReadDocumentFile(path);
  QCOMPARE(int(file.status), status);
  QVERIFY(file.text.utf8.isEmpty());
  QVERIFY2(file.error.contains(says), qPrintable(file.error));
  // Every message names the path it is about.
  QVERIFY2(file.error.contains(path), qPrintable(file.error));
  // Checked without reading (a file that the converter reads itself): the same, but any content goes.
  const DocumentFile checked = CheckDocumentFile(path);
  // The check reads no content, so a file refused only for being no text passes as Read with no
  // error; every other status and message is the same as when reading.
  QCOMPARE(int(checked.status), status == int(DocumentFile::Status::NotText) ? int(DocumentFile::Status::Read) : status);
  QCOMPARE(checked.error, status == int(DocumentFile::Status::NotText) ? QString() : file.error);
}

void TestDocumentFile::refusesAtOnceWithoutOpeningDevices() {
  // A FIFO that nobody writes to, and a FIFO whose writer never stops: both answered at once.
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString fifo = dir.filePath(QStringLiteral("x.md"));
  QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QElapsedTimer timer;
  timer.start();
  // Opening a FIFO for reading would block with no writer, so the status must come without opening
  // it.
  QCOMPARE(ReadDocumentFile(fifo).status, DocumentFile::Status::NotAFile);
  QVERIFY(timer.elapsed() < 5000);
  // The FIFO was never opened: a writer opening it without blocking finds no reader.
  errno = 0;
  // Under POSIX, a non-blocking write-only open of a FIFO with no reader fails with ENXIO, which
  // shows ReadDocumentFile held no read end.
  QCOMPARE(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK), -1);
  QCOMPARE(errno, ENXIO);
}

void TestDocumentFile::sizeLimit() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("big.md"));
  QVERIFY(WriteBytes(path, QByteArray(4096, 'a')));
  // The limit is inclusive: a 4096-byte file is read with a limit of 4096 and refused with 4095.
  QCOMPARE(ReadDocumentFile(path, 4096).status, DocumentFile::Status::Read);
  const DocumentFile tooLarge = ReadDocumentFile(path, 4095);
  QCOMPARE(tooLarge.status, DocumentFile::Status::TooLarge);
  QVERIFY2(tooLarge.error.contains(QStringLiteral("too large")), qPrintable(tooLarge.error));
  QVERIFY(tooLarge.text.utf8.isEmpty());
  // CheckDocumentFile applies the same limit from the file's size.
  QCOMPARE(CheckDocumentFile(path, 4096).status, DocumentFile::Status::Read);
  QCOMPARE(CheckDocumentFile(path, 4095).status, DocumentFile::Status::TooLarge);
  // A file whose size the system does not know beforehand is cut off while it is read.
  QCOMPARE(ReadDocumentFile(QStringLiteral("/proc/self/maps"), 16).status, DocumentFile::Status::TooLarge);
  // With the default limit the same file is read in full.
  QCOMPARE(ReadDocumentFile(QStringLiteral("/proc/self/maps")).status, DocumentFile::Status::Read);
}

void TestDocumentFile::replacedBytesMessage() {
  // No message when nothing was replaced.
  QVERIFY(ReplacedBytesMessage(DecodeDocumentText("fine"), QStringLiteral("/d/a.md")).isEmpty());
  // The '%2' in the path checks that the path appears as written, not taken as a placeholder. One
  // byte is worded in the singular.
  const QString one = ReplacedBytesMessage(DecodeDocumentText("caf\xE9"), QStringLiteral("/d/a%2.md"));
  QVERIFY2(one.startsWith(QStringLiteral("1 byte of \u2018/d/a%2.md\u2019 was")), qPrintable(one));
  // Three bytes, worded in the plural.
  const QString many = ReplacedBytesMessage(DecodeDocumentText("\xE9\xE9\xE9"), QStringLiteral("/d/a.md"));
  QVERIFY2(many.startsWith(QStringLiteral("3 bytes of \u2018/d/a.md\u2019 were")), qPrintable(many));
  QVERIFY(many.contains(QStringLiteral("until you save")));
}

void TestDocumentFile::encodingChangeMessage() {
  // Only a file that saving would write in another encoding is told about.
  for (const QByteArray& same : {QByteArray("text"), QByteArray("\xEF\xBB\xBFtext")})
    QVERIFY(EncodingChangeMessage(DecodeDocumentText(same), QStringLiteral("/d/a.md")).isEmpty());
  const QString utf16 =
      EncodingChangeMessage(DecodeDocumentText("\xFE\xFF" + Utf16(QStringLiteral("a"), true)), QStringLiteral("/d/a.md"));
  // The whole message is fixed, including the curly quotes around the path.
  QCOMPARE(utf16, QStringLiteral("\u2018/d/a.md\u2019 is stored as UTF-16. Orvel saves documents as UTF-8: when you "
                                 "save it, the file will be written as UTF-8."));
  // The explicit length keeps the NUL bytes of the UTF-32 input.
  const QString utf32 = EncodingChangeMessage(DecodeDocumentText(QByteArray("\xFF\xFE\x00\x00" "a\x00\x00\x00", 8)),
                                              QStringLiteral("/d/a.md"));
  QVERIFY2(utf32.contains(QStringLiteral("stored as UTF-32")), qPrintable(utf32));
}

// Only file and byte handling is tested, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestDocumentFile)
#include "tst_documentfile.moc"
