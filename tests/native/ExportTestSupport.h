#pragma once
// Shared by the export test executables: a main() with private settings, data and temporary folders,
// the rich fixture document in a working folder of the test's own, stand-in programs, ZIP reading and
// pdftotext.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <iterator>

#include "app/Files.h"
#include "convert/Pandoc.h"

// Settings (XDG_CONFIG_HOME), the user's data folder (XDG_DATA_HOME, where user templates lie) and the
// temporary folder (TMPDIR, where every export makes its scratch folder) are the test's own, so that a
// test can see that no scratch folder is left behind. The test's own folders go under ORVEL_TEST_ROOT.
#define ORVEL_EXPORT_TEST_MAIN(AppClass, TestClass)                \
  int main(int argc, char* argv[]) {                               \
    QTemporaryDir root;                                            \
    QTemporaryDir config;                                          \
    QTemporaryDir data;                                            \
    QTemporaryDir temp;                                            \
    qputenv("ORVEL_TEST_ROOT", QFile::encodeName(root.path()));    \
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));  \
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));      \
    qputenv("TMPDIR", QFile::encodeName(temp.path()));             \
    AppClass app(argc, argv);                                      \
    QCoreApplication::setApplicationName(QStringLiteral("Orvel")); \
    TestClass test;                                                \
    return QTest::qExec(&test, argc, argv);                        \
  }

namespace ExportTest {

// Every byte of the file at `path`; empty when it cannot be read.
inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes `bytes` as the whole file at `path`.
inline bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QString FixtureFolder() {
  return QStringLiteral(ORVEL_TEST_FIXTURES "/export");
}

// The user's template folder under the test's XDG_DATA_HOME.
inline QString UserTemplateFolder() {
  return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Orvel/templates");
}

// What the private temporary folder holds (scratch folders that an export left behind).
inline QStringList TempEntries() {
  return QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Copies the rich fixture (document, bibliography, picture) into `folder`.
inline bool CopyFixture(const QString& folder) {
  for (const QString& name : {QStringLiteral("rich.md"), QStringLiteral("refs.bib"), QStringLiteral("picture.png")}) {
    if (!QFile::copy(FixtureFolder() + QLatin1Char('/') + name, folder + QLatin1Char('/') + name))
      return false;
  }
  return true;
}

// The rich fixture as the editor page gives it: Pandoc JSON of API 1.17.
inline QByteArray FixtureJson() {
  QByteArray json;
  if (!PandocToJson(ReadFileText(FixtureFolder() + QStringLiteral("/rich.md")), QStringLiteral("markdown-smart"), json))
    return QByteArray();
  return json;
}

// Writes an executable shell script.
inline bool WriteScript(const QString& path, const QByteArray& body) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  file.write("#!/bin/sh\n" + body);
  file.close();
  return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                             QFile::ExeGroup);
}

// The names in a ZIP archive's central directory, in order; empty when `zip` is no well-formed archive
// (no end record, or a directory that runs out of the file or whose entries lack their signature).
inline QStringList ZipEntryNames(const QByteArray& zip) {
  const qsizetype end = zip.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
  if (end < 0 || end + 22 > zip.size() || !zip.startsWith(QByteArrayLiteral("PK\x03\x04")))
    return {};
  const auto* bytes = reinterpret_cast<const uchar*>(zip.constData());
  const int count = qFromLittleEndian<quint16>(bytes + end + 10);
  qsizetype at = qFromLittleEndian<quint32>(bytes + end + 16);
  QStringList names;
  for (int i = 0; i < count; ++i) {
    if (at + 46 > zip.size() || zip.mid(at, 4) != QByteArrayLiteral("PK\x01\x02"))
      return {};
    const int nameLength = qFromLittleEndian<quint16>(bytes + at + 28);
    const int extraLength = qFromLittleEndian<quint16>(bytes + at + 30);
    const int commentLength = qFromLittleEndian<quint16>(bytes + at + 32);
    const quint32 localHeader = qFromLittleEndian<quint32>(bytes + at + 42);
    if (at + 46 + nameLength > zip.size() || zip.mid(localHeader, 4) != QByteArrayLiteral("PK\x03\x04"))
      return {};
    names << QString::fromUtf8(zip.mid(at + 46, nameLength));
    at += 46 + nameLength + extraLength + commentLength;
  }
  return names;
}

// The uncompressed size of each entry of a ZIP file whose name contains `part`, from its central
// directory (ZipEntryNames checked its structure).
inline QList<quint32> ZipEntrySizes(const QByteArray& zip, const QString& part) {
  const QStringList names = ZipEntryNames(zip);
  const auto* bytes = reinterpret_cast<const uchar*>(zip.constData());
  qsizetype at = qFromLittleEndian<quint32>(bytes + zip.lastIndexOf(QByteArrayLiteral("PK\x05\x06")) + 16);
  QList<quint32> sizes;
  for (const QString& name : names) {
    if (name.contains(part))
      sizes << qFromLittleEndian<quint32>(bytes + at + 24);
    at += 46 + qFromLittleEndian<quint16>(bytes + at + 28) + qFromLittleEndian<quint16>(bytes + at + 30) +
          qFromLittleEndian<quint16>(bytes + at + 32);
  }
  return sizes;
}

// The uncompressed bytes of the entry `name` of the ZIP file at `path` (Python's zipfile reads it); empty
// when there is no such entry.
inline QByteArray ZipEntry(const QString& path, const QString& name) {
  QProcess process;
  process.start(QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, zipfile\n"
                                "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                                "    sys.stdout.buffer.write(z.read(sys.argv[2]) if sys.argv[2] in z.namelist() else b'')"),
                 path, name});
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return QByteArray();
  return process.readAllStandardOutput();
}

// A small whole PDF of one empty page whose title is `title`: what a PDF reader opens, with its cross-
// reference table and "%%EOF" marker, so that each stand-in typesetting pass can leave a PDF of its own.
inline QByteArray MinimalPdf(const QByteArray& title) {
  const QByteArray objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Title (" + title + ") >>",
  };
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < qsizetype(std::size(objects)); ++i) {
    offsets << pdf.size();
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype offset : offsets)
    pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

// Python's HTTP server serving `folder` on the loopback address while alive (the machine may have no
// network): web images for the exports to fetch. Port() is 0 when it did not start.
class LocalHttpServer {
public:
  explicit LocalHttpServer(const QString& folder) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("python3"), {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                                                QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                                QStringLiteral("--directory"), folder});
    QByteArray said;
    // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
    while (m_port == 0 && m_process.waitForReadyRead(30000)) {
      said += m_process.readAll();
      const qsizetype at = said.indexOf(" port ");
      if (at >= 0 && said.indexOf(' ', at + 6) > 0)
        m_port = said.mid(at + 6, said.indexOf(' ', at + 6) - at - 6).toInt();
    }
  }
  ~LocalHttpServer() {
    m_process.kill();
    m_process.waitForFinished();
  }
  int Port() const { return m_port; }
  QString Url(const QString& name) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(name); }

private:
  QProcess m_process;
  int m_port = 0;
};

// The text of a PDF as pdftotext reads it (UTF-8), or a null string when that fails.
inline QString PdfText(const QString& pdf) {
  QProcess process;
  process.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return QString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace ExportTest
