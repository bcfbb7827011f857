// Settings store: defaults, the text forms of flags and strings, write-through visible to another
// process, failed writes.
//
// The settings live in a temporary folder: main() points XDG_CONFIG_HOME there before anything opens
// the settings, and refuses to run when the settings file would lie anywhere else, so the user's own
// settings are never read or written. Run with "--write-string <name> <text>", the executable is the
// second process of the cross-process test (it inherits XDG_CONFIG_HOME).
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "app/Settings.h"

namespace {

QString SettingsFileName() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvel"), QStringLiteral("Orvel"))
      .fileName();
}

// True when the settings file is inside `folder`, itself inside the temporary directory.
bool SettingsAreInside(const QString& folder) {
  const QString temp = QDir(QDir::tempPath()).canonicalPath() + QLatin1Char('/');
  const QString canonical = QDir(folder).canonicalPath();
  return !canonical.isEmpty() && canonical.startsWith(temp) &&
         SettingsFileName() == folder + QStringLiteral("/Orvel/Orvel.conf");
}

struct Value {
  const char* name;
  bool flag;
  QString defaultValue;  // "0"/"1" for flags
  std::function<QString()> get;
};

#define FLAG(n, d) Value{#n, true, QStringLiteral(#d), [] { return QString::number(int(Settings::Get##n())); }}
#define TEXT(n, d) Value{#n, false, QStringLiteral(d), [] { return Settings::Get##n(); }}

const QList<Value>& Values() {
  static const QList<Value> values = {
      FLAG(AtxHeadings, 0),           FLAG(Autoformatting, 1),         FLAG(Autosave, 0),
      TEXT(CitationsFormat, "citeproc"), TEXT(CodeBlocksStyle, "tildes"), TEXT(DefaultExtension, "md"),
      FLAG(DisableSpellChecking, 0),  TEXT(Info, ""),                  TEXT(InlineMathStyle, "double-dollar"),
      TEXT(LastRunVersion, ""),       TEXT(LinksStyle, "inline"),      TEXT(Newlines, "Unix"),
      FLAG(OpenRecentFile, 0),        TEXT(PandocPath, ""),            FLAG(SaveUnwrapped, 0),
      FLAG(ShowToolbar, 0),           FLAG(SmartQuotes, 1),            TEXT(SpellCheckLanguage, ""),
      TEXT(TablesStyle, "pipe"),      TEXT(Theme, "Default"),          TEXT(XelatexPath, ""),
      TEXT(Zoom, "1.0"),
  };
  return values;
}

}  // namespace

class TestSettings : public QObject {
  Q_OBJECT
 public:
  explicit TestSettings(const QString& configFolder) : configFolder_(configFolder) {}

 private slots:
  void init();
  void defaultsWithoutFile();
  void eachGetterReadsItsOwnValue();
  void flagText_data();
  void flagText();
  void handWrittenString_data();
  void handWrittenString();
  void stringRoundTrip_data();
  void stringRoundTrip();
  void setters();
  void otherProcessWriteIsSeenAtOnce();
  void failedWrite();

 private:
  QString orvelFolder() const { return configFolder_ + QStringLiteral("/Orvel"); }
  void writeRaw(const QByteArray& general);
  QByteArray readRaw() const;
  int runHelper(const QString& name, const QString& text);

  QString configFolder_;
  int rawWrites_ = 0;
};

void TestSettings::init() {
  QVERIFY(SettingsAreInside(configFolder_));
  QFileInfo orvel(orvelFolder());
  if (orvel.isDir())
    QVERIFY(QDir(orvelFolder()).removeRecursively());
  else if (orvel.exists())
    QVERIFY(QFile::remove(orvelFolder()));
}

// Writes the settings file by hand. QSettings re-reads a file when its size or its millisecond time
// stamp changed; writes from this one process can fall in the same millisecond with the same size, so
// each hand-written file gets a time stamp of its own.
void TestSettings::writeRaw(const QByteArray& general) {
  QVERIFY(QDir().mkpath(orvelFolder()));
  QFile file(SettingsFileName());
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QVERIFY(file.write("[General]\n" + general) == 10 + general.size());
  const QDateTime stamp = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addSecs(++rawWrites_);
  QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
}

QByteArray TestSettings::readRaw() const {
  QFile file(SettingsFileName());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int TestSettings::runHelper(const QString& name, const QString& text) {
  QProcess helper;
  helper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-string"), name, text});
  if (!helper.waitForFinished(-1) || helper.exitStatus() != QProcess::NormalExit)
    return -1;
  return helper.exitCode();
}

void TestSettings::defaultsWithoutFile() {
  QVERIFY(!QFileInfo::exists(orvelFolder()));
  for (const Value& value : Values())
    QVERIFY2(value.get() == value.defaultValue, value.name);

  // The first write creates the folder and the file; every other value keeps its default.
  QVERIFY(Settings::SetTheme(QStringLiteral("Serif")));
  QVERIFY(QFileInfo(SettingsFileName()).isFile());
  for (const Value& value : Values()) {
    const QString expected = qstrcmp(value.name, "Theme") == 0 ? QStringLiteral("Serif") : value.defaultValue;
    QVERIFY2(value.get() == expected, value.name);
  }
}

void TestSettings::eachGetterReadsItsOwnValue() {
  QByteArray text;
  for (const Value& value : Values()) {
    const QByteArray stored = value.flag ? (value.defaultValue == QLatin1String("0") ? "1" : "0")
                                         : QByteArray("x-") + value.name;
    text += QByteArray(value.name) + '=' + stored + '\n';
  }
  writeRaw(text);
  for (const Value& value : Values()) {
    const QString expected = value.flag ? (value.defaultValue == QLatin1String("0") ? "1" : "0")
                                        : QStringLiteral("x-") + QLatin1String(value.name);
    QVERIFY2(value.get() == expected, value.name);
  }
}

void TestSettings::flagText_data() {
  QTest::addColumn<QByteArray>("line");  // the line in the file; empty: no line at all
  QTest::addColumn<QString>("read");     // "0", "1", or "default"
  QTest::newRow("missing") << QByteArray() << "default";
  QTest::newRow("0") << QByteArray("Autosave=0") << "0";
  QTest::newRow("1") << QByteArray("Autosave=1") << "1";
  QTest::newRow("2") << QByteArray("Autosave=2") << "1";
  QTest::newRow("-1") << QByteArray("Autosave=-1") << "1";
  QTest::newRow("beyond 32 bits") << QByteArray("Autosave=4294967296") << "1";
  QTest::newRow("blanks around") << QByteArray("Autosave=  0  ") << "0";
  QTest::newRow("empty") << QByteArray("Autosave=") << "default";
  QTest::newRow("word") << QByteArray("Autosave=true") << "default";
  QTest::newRow("fraction") << QByteArray("Autosave=1.0") << "default";
  QTest::newRow("hex") << QByteArray("Autosave=0x1") << "default";
  QTest::newRow("quoted") << QByteArray("Autosave=\"1\"") << "1";
  QTest::newRow("list") << QByteArray("Autosave=1, 1") << "default";
  QTest::newRow("other name") << QByteArray("autosave=1") << "default";
}

void TestSettings::flagText() {
  QFETCH(QByteArray, line);
  QFETCH(QString, read);
  writeRaw(line.isEmpty() ? QByteArray("Theme=Serif\n") : line + '\n');
  for (const bool defaultValue : {false, true}) {
    const bool expected = read == QLatin1String("default") ? defaultValue : read == QLatin1String("1");
    QCOMPARE(Settings::ReadBool(QStringLiteral("Autosave"), defaultValue), expected);
  }
}

void TestSettings::handWrittenString_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<QString>("read");  // the value read, or "<default>"
  const QString def = QStringLiteral("<default>");
  QTest::newRow("plain") << QByteArray("Theme=Sepia") << "Sepia";
  QTest::newRow("empty, not the default") << QByteArray("Theme=") << "";
  QTest::newRow("quoted empty") << QByteArray("Theme=\"\"") << "";
  QTest::newRow("quoted comma") << QByteArray("Theme=\"a, b\"") << "a, b";
  QTest::newRow("unquoted comma is a list") << QByteArray("Theme=a, b") << def;
  QTest::newRow("serialised variant") << QByteArray("Theme=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)") << def;
  QTest::newRow("UTF-8") << QByteArray("Theme=S\xc3\xa9pia") << QString::fromUtf8("S\xc3\xa9pia");
  QTest::newRow("cut at NUL") << QByteArray("Theme=ab\\0cd") << "ab";
  QTest::newRow("1023 characters") << "Theme=" + QByteArray(1023, 'x') << QString(1023, QLatin1Char('x'));
  QTest::newRow("1024 characters") << "Theme=" + QByteArray(1024, 'x') << def;
  // The limit counts characters (UTF-16 units), not bytes: 1023 "é" are 2046 bytes.
  QByteArray e1023;
  for (int i = 0; i < 1023; ++i)
    e1023 += "\xc3\xa9";
  QTest::newRow("1023 two-byte characters") << "Theme=" + e1023 << QString(1023, QChar(0xe9));
  QTest::newRow("1024 two-byte characters") << "Theme=" + e1023 + "\xc3\xa9" << def;
  // A character outside the BMP counts twice.
  QTest::newRow("1022 units + emoji") << "Theme=" + QByteArray(1022, 'x') + "\xf0\x9f\x98\x80" << def;
}

void TestSettings::handWrittenString() {
  QFETCH(QByteArray, line);
  QFETCH(QString, read);
  writeRaw(line + '\n');
  QCOMPARE(Settings::ReadString(QStringLiteral("Theme"), QStringLiteral("<default>")), read);
  if (read != QLatin1String("<default>"))
    QCOMPARE(Settings::GetTheme(), read);
}

void TestSettings::stringRoundTrip_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("read");
  QTest::newRow("plain") << "Dark" << "Dark";
  QTest::newRow("empty") << "" << "";
  QTest::newRow("null is empty") << QString() << "";
  QTest::newRow("comma") << "a, b" << "a, b";
  QTest::newRow("semicolon and equals") << "x;y=z" << "x;y=z";
  QTest::newRow("leading at") << "@String(x)" << "@String(x)";
  QTest::newRow("blanks kept") << "  two  " << "  two  ";
  QTest::newRow("quotes and backslashes") << "\"C:\\tex\\\"" << "\"C:\\tex\\\"";
  QTest::newRow("line break") << "a\nb\r\nc" << "a\nb\r\nc";
  QTest::newRow("path with blank") << "/opt/pandoc 2/bin/pandoc" << "/opt/pandoc 2/bin/pandoc";
  QTest::newRow("non-ASCII") << QString::fromUtf8("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80") << QString::fromUtf8("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  QTest::newRow("embedded NUL") << QString::fromUtf8("ab\0cd", 5) << "ab";
  QTest::newRow("1023") << QString(1023, QLatin1Char('y')) << QString(1023, QLatin1Char('y'));
  QTest::newRow("1024 reads as default") << QString(1024, QLatin1Char('y')) << "<default>";
}

void TestSettings::stringRoundTrip() {
  QFETCH(QString, text);
  QFETCH(QString, read);
  QVERIFY(Settings::WriteString(QStringLiteral("Theme"), text));
  QCOMPARE(Settings::ReadString(QStringLiteral("Theme"), QStringLiteral("<default>")), read);
}

void TestSettings::setters() {
  QVERIFY(Settings::SetShowToolbar(true));
  QVERIFY(readRaw().contains("\nShowToolbar=1\n"));
  QCOMPARE(Settings::GetShowToolbar(), true);
  QVERIFY(Settings::SetShowToolbar(false));
  QVERIFY(readRaw().contains("\nShowToolbar=0\n"));
  QCOMPARE(Settings::GetShowToolbar(), false);
  QVERIFY(Settings::WriteDword(QStringLiteral("Autosave"), 7));
  QVERIFY(readRaw().contains("\nAutosave=7\n"));

  QVERIFY(Settings::SetTheme(QStringLiteral("Serif")));
  QVERIFY(Settings::SetInfo(QStringLiteral("words")));
  QVERIFY(Settings::SetZoom(QStringLiteral("1.250000")));
  QVERIFY(Settings::SetLastRunVersion(QStringLiteral("1.5")));
  const QByteArray raw = readRaw();
  for (const char* line : {"\nTheme=Serif\n", "\nInfo=words\n", "\nZoom=1.250000\n", "\nLastRunVersion=1.5\n"})
    QVERIFY2(raw.contains(line), line);
  QCOMPARE(Settings::GetTheme(), QStringLiteral("Serif"));
  QCOMPARE(Settings::GetInfo(), QStringLiteral("words"));
  QCOMPARE(Settings::GetZoom(), QStringLiteral("1.250000"));
  QCOMPARE(Settings::GetLastRunVersion(), QStringLiteral("1.5"));

  // "none" is stored as an empty value, which differs from a missing one.
  QVERIFY(Settings::SetInfo(QString()));
  QVERIFY(readRaw().contains("\nInfo=\n"));
}

void TestSettings::otherProcessWriteIsSeenAtOnce() {
  QVERIFY(Settings::SetZoom(QStringLiteral("1.500000")));
  QCOMPARE(Settings::GetTheme(), QStringLiteral("Default"));

  QCOMPARE(runHelper(QStringLiteral("Theme"), QStringLiteral("Sepia")), 0);
  QCOMPARE(Settings::GetTheme(), QStringLiteral("Sepia"));
  // Same length again: the next read still sees the new text.
  QCOMPARE(runHelper(QStringLiteral("Theme"), QStringLiteral("Serif")), 0);
  QCOMPARE(Settings::GetTheme(), QStringLiteral("Serif"));

  // Neither process's write drops the other's values.
  QCOMPARE(Settings::GetZoom(), QStringLiteral("1.500000"));
  QVERIFY(Settings::SetInfo(QStringLiteral("characters")));
  QCOMPARE(Settings::GetTheme(), QStringLiteral("Serif"));
  const QByteArray raw = readRaw();
  QVERIFY(raw.contains("\nTheme=Serif\n"));
  QVERIFY(raw.contains("\nZoom=1.500000\n"));
  QVERIFY(raw.contains("\nInfo=characters\n"));
}

void TestSettings::failedWrite() {
  // A regular file where the settings folder belongs: nothing can be written below it.
  {
    QFile blocker(orvelFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
  }
  QCOMPARE(Settings::SetTheme(QStringLiteral("Dark")), false);
  QCOMPARE(Settings::SetShowToolbar(true), false);
  QCOMPARE(Settings::GetTheme(), QStringLiteral("Default"));
  QCOMPARE(Settings::GetShowToolbar(), false);
  QVERIFY(QFileInfo(orvelFolder()).isFile());
}

int main(int argc, char* argv[]) {
  if (argc == 4 && qstrcmp(argv[1], "--write-string") == 0) {
    // The second process: only ever inside the first one's temporary settings folder.
    const QString inherited = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (inherited.isEmpty() || !SettingsAreInside(inherited))
      return 2;
    return Settings::WriteString(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) ? 0 : 1;
  }

  QTemporaryDir config;
  if (!config.isValid())
    qFatal("no temporary folder for the settings");
  const QString folder = QDir(config.path()).canonicalPath();
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
  if (!SettingsAreInside(folder))
    qFatal("the settings file would not lie in the temporary folder: %s", qPrintable(SettingsFileName()));

  QCoreApplication app(argc, argv);
  TestSettings test(folder);
  return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
