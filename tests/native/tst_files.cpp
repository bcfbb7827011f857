// Files, resources, text, paths and versions.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <ctime>
#include <fcntl.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <system_error>

#include "app/Files.h"

namespace {

// Returns 768 bytes, every value from 0 to 255 three times over in order, so NUL, CR, LF and bytes
// above 127 all appear; callers scale it with repeated(), e.g. 1000 times gives 768,000 bytes and
// 4000 times gives 3,072,000.
QByteArray AllByteValues() {
  QByteArray bytes;
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 256; ++i)
      bytes.append(char(i));
  return bytes;
}

// Limits the size of files this process may write, for one scope. The limit binds root as well, so a
// write beyond it fails with EFBIG wherever the file lies (SIGXFSZ is ignored meanwhile, else it would
// end the process).
class ScopedFileSizeLimit {
 public:
  // SIGXFSZ is ignored before the limit is lowered, so no write is ever made under the low limit
  // while the signal could end the process; only the soft limit rlim_cur changes, and ok_ is false
  // if setrlimit refuses, e.g. a soft limit above the hard one.
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  // Restores the limit before the handler, so SIGXFSZ stays ignored for as long as the low limit
  // is in force.
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  bool ok() const { return ok_; }

 private:
  // The limits saved by the constructor, put back unchanged by the destructor.
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
  bool ok_ = false;
};

// Reads through QFile rather than the code under test; on failure it returns a marker that no row
// expects, so a missing file cannot pass as an empty one.
QByteArray ReadWithQt(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

}  // namespace

class TestFiles : public QObject {
  Q_OBJECT
 private slots:
  void loadHtmlResource();
  void writeThenRead_data();
  void writeThenRead();
  void readFailures_data();
  void readFailures();
  void failedWriteKeepsTheOriginal_data();
  void failedWriteKeepsTheOriginal();
  void writeOntoAFolderNamesTheCause();
  void writeKeepsOwnerGroupAndPermissions();
  void writeOntoASpecialFileIsRefused_data();
  void writeOntoASpecialFileIsRefused();
  void writeGoesThroughASymbolicLink();
  void utf8ToWide_data();
  void utf8ToWide();
  void wideToUtf8_data();
  void wideToUtf8();
  void lfToCrLf_data();
  void lfToCrLf();
  void folders();
  void appVersion_data();
  void appVersion();
  void versionNumber_data();
  void versionNumber();
  void combinePath_data();
  void combinePath();
  void relativePath_data();
  void relativePath();
  void documentUrl_data();
  void documentUrl();
};

// The id whose bytes match the file must come back byte for byte; the other ids, including zero, a
// negative one and 65536, must yield an empty array.
void TestFiles::loadHtmlResource() {
  // Exactly the bytes of the bundle the build compiled in.
  QFile bundle(QStringLiteral(ORVEL_WEB_DIR "/223.js"));
  QVERIFY(bundle.open(QIODevice::ReadOnly));
  const QByteArray expected = bundle.readAll();
  // Without this, an unreadable bundle and a failed lookup would compare equal as two empty
  // arrays.
  QVERIFY(!expected.isEmpty());
  QCOMPARE(LoadHtmlResource(223), expected);
  for (const int missing : {217, 0, -1, 65536})
    QVERIFY2(LoadHtmlResource(missing).isEmpty(), qPrintable(QString::number(missing)));
}

void TestFiles::writeThenRead_data() {
  QTest::addColumn<QByteArray>("before");  // the file's earlier content; "<none>": no file
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("new file") << QByteArray("<none>") << QByteArray("# Title\n\nText.\n");
  QTest::newRow("empty") << QByteArray("<none>") << QByteArray();
  // The length is given explicitly because the literal holds NUL bytes and the array would
  // otherwise end at the first one.
  QTest::newRow("NUL bytes") << QByteArray("<none>") << QByteArray("PK\x03\x04\0\0\0x\0", 9);
  QTest::newRow("every byte value") << QByteArray("<none>") << AllByteValues();
  QTest::newRow("CR LF kept") << QByteArray("<none>") << QByteArray("a\r\nb\rc\n");
  // A 100,000-byte file replaced by 5 bytes: any of the old tail left behind shows the write did
  // not truncate.
  QTest::newRow("longer file truncated") << QByteArray(100000, 'x') << QByteArray("short");
  QTest::newRow("emptied") << QByteArray("old text") << QByteArray();
  // 3,072,000 bytes over a short earlier file.
  QTest::newRow("large") << QByteArray("old") << AllByteValues().repeated(4000);
}

void TestFiles::writeThenRead() {
  QFETCH(QByteArray, before);
  QFETCH(QByteArray, bytes);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  // The name holds two accented letters in UTF-8, a blank and '#', so the path passes through
  // encoding and is not cut or escaped.
  const QString path = folder.filePath(QString::fromUtf8("d\xc3\xa9j\xc3\xa0 vu #1.md"));
  if (before != "<none>")
    QVERIFY(WriteFileText(path, before));
  QVERIFY(WriteFileText(path, bytes));
  // Both an independent reader and ReadFileText must see exactly the written bytes.
  QCOMPARE(ReadWithQt(path), bytes);
  QCOMPARE(ReadFileText(path), bytes);
  // Nothing but the file is left in the folder.
  QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
}

void TestFiles::readFailures_data() {
  // The names are joined to the folder path; each row gets a new folder with the same two entries.
  QTest::addColumn<QString>("name");  // inside a fresh folder holding "file" and "folder"
  QTest::addColumn<int>("code");
  QTest::newRow("missing file") << "missing.md" << ENOENT;
  QTest::newRow("folder") << "folder" << EISDIR;
  QTest::newRow("below a file") << "file/x.md" << ENOTDIR;
  // An empty name passes a null path rather than a path inside the folder, and must still fail
  // with ENOENT.
  QTest::newRow("empty path") << "" << ENOENT;
}

void TestFiles::readFailures() {
  QFETCH(QString, name);
  QFETCH(int, code);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder")));
  QVERIFY(WriteFileText(folder.filePath(QStringLiteral("file")), "x"));
  // An empty name is passed as a null QString, not joined to the folder.
  const QString path = name.isEmpty() ? QString() : folder.filePath(name);
  try {
    ReadFileText(path);
    // Reached only if ReadFileText returns; failures must arrive as std::system_error carrying the
    // errno value of the row.
    QFAIL("no exception");
  } catch (const std::system_error& error) {
    QCOMPARE(error.code().value(), code);
  }
}

// Writes that must fail even for root (the tests run as root, for whom permission bits on a folder
// stop nothing): the file's folder is a regular file; the target is a folder; and a write that fails
// half-way because the process may not write files that large. In every case the call throws, the
// file that was there keeps its bytes, and no temporary file is left behind.
void TestFiles::failedWriteKeepsTheOriginal_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("sizeLimit");  // bytes, 0 for none
  QTest::addColumn<int>("code");
  QTest::newRow("folder is a file") << "file/doc.md" << 0 << ENOTDIR;
  // Code 0 means no particular error value is required for a folder as target, only a non-zero
  // one.
  QTest::newRow("target is a folder") << "folder" << 0 << 0;
  // The 65,536-byte limit is far below the 768,000-byte replacement, so the write stops partway
  // with EFBIG.
  QTest::newRow("fails half-way") << "doc.md" << 65536 << EFBIG;
}

void TestFiles::failedWriteKeepsTheOriginal() {
  QFETCH(QString, name);
  QFETCH(int, sizeLimit);
  QFETCH(int, code);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QDir dir(folder.path());
  QVERIFY(dir.mkdir(QStringLiteral("folder")));
  const QByteArray original("the saved document\n");
  QVERIFY(WriteFileText(dir.filePath(QStringLiteral("file")), original));
  QVERIFY(WriteFileText(dir.filePath(QStringLiteral("doc.md")), original));
  // The listing taken after setup is the reference: a temporary file left over, or an entry
  // removed, changes it.
  const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

  const QByteArray replacement = AllByteValues().repeated(1000);  // 768 000 bytes
  bool thrown = false;
  {
    // A limit of 0 in the table becomes RLIM_INFINITY, i.e. no limit; the block ends before the
    // checks, so the original limit and handler are back before the reads and listings below.
    ScopedFileSizeLimit limit(sizeLimit > 0 ? rlim_t(sizeLimit) : RLIM_INFINITY);
    // Fails the row if the soft limit could not be set, rather than testing under the wrong limit.
    QVERIFY(limit.ok());
    try {
      WriteFileText(dir.filePath(name), replacement);
    } catch (const std::system_error& error) {
      thrown = true;
      // Rows with a fixed code compare it exactly; every row still requires a non-zero code below.
      if (code != 0)
        QCOMPARE(error.code().value(), code);
      QVERIFY(error.code().value() != 0);
    }
  }
  // The return value of WriteFileText is ignored here, so only a thrown error counts as failure.
  QVERIFY(thrown);
  QCOMPARE(ReadFileText(dir.filePath(QStringLiteral("doc.md"))), original);
  QCOMPARE(ReadFileText(dir.filePath(QStringLiteral("file"))), original);
  QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
  // The same names as before the write: nothing added and nothing removed.
  QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
}

void TestFiles::writeOntoAFolderNamesTheCause() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  try {
    // Writing straight onto a folder must fail with EISDIR and a message that carries the system's
    // text for that error.
    WriteFileText(folder.path(), "text");
    QFAIL("a folder was written");
  } catch (const std::system_error& error) {
    QCOMPARE(error.code().value(), EISDIR);
    // what() is decoded with the local 8-bit encoding, and is also passed as the failure message
    // so a mismatch shows the actual text.
    QVERIFY2(QString::fromLocal8Bit(error.what()).contains(QStringLiteral("Is a directory")), error.what());
  }
}

void TestFiles::writeKeepsOwnerGroupAndPermissions() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("doc.md"));
  const QByteArray name = QFile::encodeName(path);
  QVERIFY(WriteFileText(path, "before"));
  // A mode set by hand that the second write must keep.
  QCOMPARE(::chmod(name.constData(), 0640), 0);
  // Root saving a file of another user's: the file stays that user's.
  const bool root = ::geteuid() == 0;
  const uid_t owner = root ? 65534 : ::geteuid();
  const gid_t group = root ? 65534 : ::getegid();
  if (root)
    QCOMPARE(::chown(name.constData(), owner, group), 0);
  QVERIFY(WriteFileText(path, "after"));
  // stat follows the path as written, and the checks are made after the second write.
  struct stat info {};
  QCOMPARE(::stat(name.constData(), &info), 0);
  QCOMPARE(info.st_uid, owner);
  QCOMPARE(info.st_gid, group);
  // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
  QCOMPARE(info.st_mode & 07777, mode_t(0640));
  QCOMPARE(ReadFileText(path), QByteArray("after"));
  // The skip comes last, so a non-root run still checks the writer's own file before being
  // reported as skipped.
  if (!root)
    QSKIP("only root may give a file to another user; checked the writer's own file");
}

// A pipe, a device or a socket, named directly or through a symbolic link, stays what it is: the write
// is refused with the sentence that names the path, and nothing is left behind in the folder. (The
// device is a private copy of /dev/null made in the test's folder, so a failing check replaces no
// device of the machine.)
void TestFiles::writeOntoASpecialFileIsRefused_data() {
  QTest::addColumn<QString>("kind");  // "fifo", "device" or "socket"
  QTest::addColumn<bool>("link");     // written through a symbolic link to it
  for (const char* kind : {"fifo", "device", "socket"}) {
    QTest::newRow(kind) << kind << false;
    // Each kind gets two rows, named e.g. "fifo" and "link to a fifo".
    QTest::newRow(qPrintable(QStringLiteral("link to a %1").arg(QLatin1String(kind)))) << kind << true;
  }
}

void TestFiles::writeOntoASpecialFileIsRefused() {
  QFETCH(QString, kind);
  QFETCH(bool, link);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString special = folder.filePath(QStringLiteral("special"));
  const QByteArray name = QFile::encodeName(special);
  // The file type the special node must still have after the refused write.
  mode_t type = 0;
  if (kind == QLatin1String("fifo")) {
    QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    type = S_IFIFO;
  } else if (kind == QLatin1String("device")) {
    // Creating a device node needs privilege; without it the row is skipped rather than failed.
    if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
      QSKIP("this process may not make device nodes");
    type = S_IFCHR;
  } else {
    // mknod with S_IFSOCK makes a socket node without binding it; file systems that refuse it skip
    // the row.
    if (::mknod(name.constData(), S_IFSOCK | 0600, 0) != 0)
      QSKIP("this file system holds no sockets");
    type = S_IFSOCK;
  }
  QString path = special;
  if (link) {
    path = folder.filePath(QStringLiteral("doc.md"));
    // The link is named doc.md and points to the special node, so the write must look through it.
    QVERIFY(QFile::link(special, path));
  }
  // QDir::System is needed for the pipe, device and socket to appear in the listing at all.
  const QStringList entries = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
  try {
    WriteFileText(path, "text");
    QFAIL("a special file was written");
  } catch (const std::system_error& error) {
    // The message names the path exactly as it was given, the link's when writing through a link,
    // in curly quotes.
    QCOMPARE(QString::fromUtf8(error.what()),
             QStringLiteral("\u2018%1\u2019 is not a regular file (it is a pipe, a device or a socket) and cannot be "
                            "written as a document.")
                 .arg(path));
  }
  struct stat info {};
  // lstat does not follow links, so this checks the node itself kept its type and was not replaced
  // by a regular file.
  QCOMPARE(::lstat(name.constData(), &info), 0);
  QCOMPARE(info.st_mode & S_IFMT, type);
  if (link)
    QCOMPARE(QFileInfo(path).symLinkTarget(), special);
  QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System), entries);
}

// Saving through a symbolic link writes the file it leads to; the link stays a link. Also through a
// link to a link, and through a relative one.
void TestFiles::writeGoesThroughASymbolicLink() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QDir dir(folder.path());
  QVERIFY(dir.mkdir(QStringLiteral("real")));
  const QString target = dir.filePath(QStringLiteral("real/doc.md"));
  QVERIFY(WriteFileText(target, "before"));
  const QString link = dir.filePath(QStringLiteral("link.md"));
  const QString linkToLink = dir.filePath(QStringLiteral("link2.md"));
  // link.md gets the relative target "real/doc.md", which resolves against the link's own folder;
  // link2.md points to link.md, making a chain of two.
  QCOMPARE(::symlink("real/doc.md", QFile::encodeName(link).constData()), 0);
  QVERIFY(QFile::link(link, linkToLink));

  QVERIFY(WriteFileText(link, "after"));
  // The target file carries the new bytes while the links stay links, checked below.
  QCOMPARE(ReadWithQt(target), QByteArray("after"));
  QVERIFY(WriteFileText(linkToLink, "again"));
  QCOMPARE(ReadWithQt(target), QByteArray("again"));
  QVERIFY(QFileInfo(link).isSymLink());
  QVERIFY(QFileInfo(linkToLink).isSymLink());
  // The link still resolves to the target, so it was not replaced by a regular file.
  QCOMPARE(QFileInfo(link).canonicalFilePath(), QFileInfo(target).canonicalFilePath());
  // Exactly real, link.md and link2.md: no temporary file and no copy next to the links.
  QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
  QCOMPARE(QDir(dir.filePath(QStringLiteral("real"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList{"doc.md"});
}

void TestFiles::utf8ToWide_data() {
  QTest::addColumn<QByteArray>("utf8");
  QTest::addColumn<QString>("text");
  QTest::newRow("ASCII") << QByteArray("abc") << "abc";
  QTest::newRow("two, three, four bytes") << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80")
                                          << QString::fromUtf16(u"\u00e9\u20ac\U0001F600");
  // Each invalid byte becomes one U+FFFD and decoding goes on after it.
  QTest::newRow("stray continuation byte") << QByteArray("a\x80z") << QString::fromUtf16(u"a\uFFFDz");
  QTest::newRow("invalid lead byte") << QByteArray("a\xffz") << QString::fromUtf16(u"a\uFFFDz");
  // The three bytes of an encoded surrogate give three replacement characters, one per byte.
  QTest::newRow("encoded surrogate") << QByteArray("a\xed\xa0\x80z") << QString::fromUtf16(u"a\uFFFD\uFFFD\uFFFDz");
  // The length is given so the NUL is inside the input; the result stops at it.
  QTest::newRow("cut at NUL") << QByteArray("ab\0cd", 5) << "ab";
  QTest::newRow("empty") << QByteArray() << "";
}

void TestFiles::utf8ToWide() {
  QFETCH(QByteArray, utf8);
  QFETCH(QString, text);
  QCOMPARE(Utf8ToWide(utf8), text);
}

void TestFiles::wideToUtf8_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("utf8");
  // U+FFFD, the replacement character, in UTF-8.
  const QByteArray fffd("\xef\xbf\xbd");
  QTest::newRow("non-ASCII") << QString::fromUtf16(u"\u00e9\u20ac\U0001F600")
                             << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  // Each unpaired surrogate becomes one replacement character and the text around it is kept.
  QTest::newRow("lone high surrogate") << QString::fromUtf16(u"a\xD83Dz") << "a" + fffd + "z";
  QTest::newRow("lone low surrogate") << QString::fromUtf16(u"a\xDE00z") << "a" + fffd + "z";
  QTest::newRow("high at the end") << QString::fromUtf16(u"a\xD83D") << "a" + fffd;
  // A low surrogate before a high one pairs with nothing: two replacements.
  QTest::newRow("pair reversed") << QString::fromUtf16(u"\xDE00\xD83D") << fffd + fffd;
  // The first high surrogate is unpaired; the second pairs with the low one and gives the
  // four-byte form.
  QTest::newRow("two highs then low") << QString::fromUtf16(u"\xD83D\xD83D\xDE00") << fffd + "\xf0\x9f\x98\x80";
  QTest::newRow("cut at NUL") << QString::fromUtf16(u"ab\0cd", 5) << QByteArray("ab");
}

void TestFiles::wideToUtf8() {
  QFETCH(QString, text);
  QFETCH(QByteArray, utf8);
  QCOMPARE(WideToUtf8(text), utf8);
}

void TestFiles::lfToCrLf_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QByteArray>("result");
  // A bare CR is left alone; only LF is converted.
  QTest::newRow("no LF") << QByteArray("a\rb") << QByteArray("a\rb");
  QTest::newRow("bare LF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
  // A CR is added before every LF even when one is already there, so converting twice is not the
  // same as once.
  QTest::newRow("CR LF") << QByteArray("a\r\nb") << QByteArray("a\r\r\nb");
  QTest::newRow("LF only") << QByteArray("\n\n") << QByteArray("\r\n\r\n");
  // The NUL before the LF is kept; the lengths 4 and 5 are given because the literals hold NUL
  // bytes.
  QTest::newRow("NUL kept") << QByteArray("a\0\nb", 4) << QByteArray("a\0\r\nb", 5);
  QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestFiles::lfToCrLf() {
  QFETCH(QByteArray, bytes);
  QFETCH(QByteArray, result);
  QCOMPARE(ConvertLfToCrLf(bytes), result);
}

void TestFiles::folders() {
  QCOMPARE(GetModulePath(), QCoreApplication::applicationFilePath());
  QCOMPARE(GetModuleFolder(), QCoreApplication::applicationDirPath());

  QTemporaryDir data;
  QVERIFY(data.isValid());
  qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
  // With XDG_DATA_HOME set, the folder is the "Orvel" folder inside it.
  QCOMPARE(GetUserDataFolder(), data.path() + QStringLiteral("/Orvel"));
  // The variable is left unset for the rest of the process, whatever it held before the test.
  qunsetenv("XDG_DATA_HOME");
  QCOMPARE(GetUserDataFolder(), QDir::homePath() + QStringLiteral("/.local/share/Orvel"));
}

void TestFiles::appVersion_data() {
  QTest::addColumn<QList<unsigned>>("parts");
  QTest::addColumn<QString>("text");
  // Only when both of the last two parts are zero is the version shortened to two parts.
  QTest::newRow("1.5.0.0") << QList<unsigned>{1, 5, 0, 0} << "1.5";
  QTest::newRow("1.5.0.1") << QList<unsigned>{1, 5, 0, 1} << "1.5.0.1";
  // A zero fourth part alone does not shorten: all four parts are kept.
  QTest::newRow("1.5.2.0") << QList<unsigned>{1, 5, 2, 0} << "1.5.2.0";
  QTest::newRow("10.0.0.0") << QList<unsigned>{10, 0, 0, 0} << "10.0";
  QTest::newRow("65535 parts") << QList<unsigned>{65535, 65535, 65535, 65535} << "65535.65535.65535.65535";
}

void TestFiles::appVersion() {
  QFETCH(QList<unsigned>, parts);
  QFETCH(QString, text);
  QCOMPARE(FormatAppVersion(parts[0], parts[1], parts[2], parts[3]), text);

  // The running version is the build's file version in that form.
  const QStringList file = QStringLiteral(ORVEL_FILE_VERSION).split(QLatin1Char('.'));
  // ORVEL_FILE_VERSION must have exactly four dot-separated parts.
  QCOMPARE(file.size(), 4);
  // Preset so that a call that returns true without setting the text still fails the comparison.
  QString running = QStringLiteral("unchanged");
  QVERIFY(GetAppVersion(running));
  QCOMPARE(running, FormatAppVersion(file[0].toUInt(), file[1].toUInt(), file[2].toUInt(), file[3].toUInt()));
}

void TestFiles::versionNumber_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("number");
  // Each part is weighted: 2×1,000,000 + 1×10,000 + 3×100 = 2,010,300.
  QTest::newRow("2.1.3") << QByteArray("2.1.3") << 2010300;
  // 2×1,000,000 + 17×10,000 + 1×100 + 1 = 2,170,101.
  QTest::newRow("2.17.1.1") << QByteArray("2.17.1.1") << 2170101;
  QTest::newRow("bare 2 is 2.0") << QByteArray("2") << 2000000;
  QTest::newRow("2.0") << QByteArray("2.0") << 2000000;
  // Parts are not bounded, so 1×1,000,000 + 100×10,000 carries into 2,000,000.
  QTest::newRow("1.100 is 2.0") << QByteArray("1.100") << 2000000;
  // Parsing stops at the first letter and keeps the parts read so far.
  QTest::newRow("2.1a") << QByteArray("2.1a") << 2010000;
  QTest::newRow("trailing dot") << QByteArray("2.") << 2000000;
  QTest::newRow("line end") << QByteArray("3.1.1\r\n") << 3010100;
  QTest::newRow("fifth part ignored") << QByteArray("1.2.3.4.5") << 1020304;
  // A blank before a number is skipped; a blank before a dot ends parsing, as the next row shows.
  QTest::newRow("blank before a number") << QByteArray(" 2. 3") << 2030000;
  QTest::newRow("blank before a dot") << QByteArray("2 .3") << 2000000;
  QTest::newRow("empty") << QByteArray() << 0;
  // Text that does not start with a digit, a blank or a sign yields 0, as do the empty text and a
  // leading minus.
  QTest::newRow("letter first") << QByteArray("v2.1") << 0;
  QTest::newRow("sign") << QByteArray("-1.2") << 0;
  // 2147×1,000,000 + 48×10,000 + 36×100 + 47 = 2,147,483,647, exactly INT_MAX.
  QTest::newRow("largest sum") << QByteArray("2147.48.36.47") << INT_MAX;
  // A sum or a part too large for int is clamped to INT_MAX rather than wrapping.
  QTest::newRow("huge first part") << QByteArray("99999999999999999999") << INT_MAX;
  QTest::newRow("huge last part") << QByteArray("1.0.0.99999999999999999999") << INT_MAX;
  QTest::newRow("every part huge") << QByteArray("4294967295.4294967295.4294967295.4294967295") << INT_MAX;
}

void TestFiles::versionNumber() {
  QFETCH(QByteArray, text);
  QFETCH(int, number);
  QCOMPARE(ParseVersionNumber(text), number);
}

void TestFiles::combinePath_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("path");
  QTest::newRow("joined") << "/tmp/TEX1" << "x.tex" << "/tmp/TEX1/x.tex";
  QTest::newRow("trailing slash") << "/tmp/TEX1/" << "x.tex" << "/tmp/TEX1/x.tex";
  // "." and ".." are resolved after joining.
  QTest::newRow("dot segments") << "/home/u/docs" << "./img/../fig.png" << "/home/u/docs/fig.png";
  QTest::newRow("parent") << "/home/u/docs" << "../refs.bib" << "/home/u/refs.bib";
  // An absolute name ignores the folder.
  QTest::newRow("absolute name") << "/home/u/docs" << "/etc/x.csl" << "/etc/x.csl";
  QTest::newRow("blanks and non-ASCII") << "/home/u/My Docs" << QString::fromUtf8("B\xc3\xbc" "cher.md")
                                        << QString::fromUtf8("/home/u/My Docs/B\xc3\xbc" "cher.md");
}

void TestFiles::combinePath() {
  QFETCH(QString, folder);
  QFETCH(QString, name);
  QFETCH(QString, path);
  QCOMPARE(CombinePath(folder, name), path);
}

void TestFiles::relativePath_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("relative");
  QTest::newRow("same folder") << "/home/u/docs/fig.png" << "/home/u/docs" << "fig.png";
  QTest::newRow("folder with trailing slash") << "/home/u/docs/fig.png" << "/home/u/docs/" << "fig.png";
  QTest::newRow("sub-folder") << "/home/u/docs/img/fig.png" << "/home/u/docs" << "img/fig.png";
  QTest::newRow("parent") << "/home/u/refs.bib" << "/home/u/docs" << "../refs.bib";
  QTest::newRow("two up") << "/home/refs.bib" << "/home/u/docs" << "../../refs.bib";
  QTest::newRow("sibling") << "/home/u/other/fig.png" << "/home/u/docs" << "../other/fig.png";
  // A folder counts as containing the path only up to a whole segment, so docs2 is a sibling of
  // docs.
  QTest::newRow("name sharing a prefix") << "/home/u/docs2/fig.png" << "/home/u/docs" << "../docs2/fig.png";
  QTest::newRow("blanks") << "/home/u/My Docs/my fig.png" << "/home/u/My Docs" << "my fig.png";
  QTest::newRow("non-ASCII") << QString::fromUtf8("/home/u/B\xc3\xbc" "cher/\xc3\xa9t\xc3\xa9/\xe5\x9b\xbe.png")
                             << QString::fromUtf8("/home/u/B\xc3\xbc" "cher")
                             << QString::fromUtf8("\xc3\xa9t\xc3\xa9/\xe5\x9b\xbe.png");
  // Paths are compared case-sensitively.
  QTest::newRow("case matters") << "/home/u/Docs/fig.png" << "/home/u/docs" << "../Docs/fig.png";
  // With a relative folder no relative path is made and the path comes back as given.
  QTest::newRow("relative folder: path itself") << "/home/u/fig.png" << "docs" << "/home/u/fig.png";
}

void TestFiles::relativePath() {
  QFETCH(QString, path);
  QFETCH(QString, folder);
  QFETCH(QString, relative);
  QCOMPARE(MakeRelativePath(path, folder), relative);
  // For relative results, joining them back onto the folder must give the cleaned original path.
  if (!relative.startsWith(QLatin1Char('/')))
    QCOMPARE(CombinePath(folder, relative), QDir::cleanPath(path));
}

void TestFiles::documentUrl_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QByteArray>("url");
  QTest::newRow("plain") << "/home/u/doc.md" << QByteArray("file:///home/u/doc.md");
  QTest::newRow("spaces") << "/home/u/My Docs/a b.md" << QByteArray("file:///home/u/My%20Docs/a%20b.md");
  QTest::newRow("hash") << "/home/u/C#/notes #1.md" << QByteArray("file:///home/u/C%23/notes%20%231.md");
  // '%' is escaped as %25, so the literal "%20" in the name stays three characters and is not read
  // as a blank.
  QTest::newRow("percent") << "/home/u/100%/a%20b.md" << QByteArray("file:///home/u/100%25/a%2520b.md");
  QTest::newRow("question mark") << "/home/u/why?.md" << QByteArray("file:///home/u/why%3F.md");
  QTest::newRow("non-ASCII") << QString::fromUtf8("/home/u/B\xc3\xbc" "cher/\xe5\x9b\xbe.md")
                             << QByteArray("file:///home/u/B%C3%BCcher/%E5%9B%BE.md");
  // The leading "//" must not turn "home" into a host name.
  QTest::newRow("leading double slash") << "//home/u/doc.md" << QByteArray("file:///home/u/doc.md");
}

void TestFiles::documentUrl() {
  QFETCH(QString, path);
  QFETCH(QByteArray, url);
  const QUrl made = MakeDocumentUrl(path);
  QVERIFY(made.isValid());
  QCOMPARE(made.scheme(), QStringLiteral("file"));
  // A file URL with an empty host, as the three slashes in the expected text show.
  QVERIFY(made.host().isEmpty());
  QCOMPARE(made.toEncoded(), url);
  QCOMPARE(made.toString(QUrl::FullyEncoded).toUtf8(), url);
  // Converting back must give the path in cleaned form.
  QCOMPARE(made.toLocalFile(), QDir::cleanPath(path));
}

// The generated main creates a QCoreApplication, which applicationFilePath and applicationDirPath
// in folders() need.
QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
