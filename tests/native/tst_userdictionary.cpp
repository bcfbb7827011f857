// The user's word list and the spell-check dictionary compiled from it: which words are taken, the
// list on disk, the alternating generations, the folder of dictionaries made at start-up and the
// failures that leave everything as it was.
#include <QApplication>
#include <QLockFile>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/ChildWait.h"
#include "frame/BusyGuard.h"
#include "view/UserDictionary.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

QString GenerationFile(const char* language) {
  return UserDictionary::Folder() + QLatin1Char('/') + QLatin1String(language) + QStringLiteral(".bdic");
}

}  // namespace

class TestUserDictionary : public QObject {
  Q_OBJECT

private slots:
  void init();
  void acceptableWords_data();
  void acceptableWords();
  void addWordWritesTheListAndAlternatesGenerations();
  void refusedWordChangesNothing();
  void compileWithoutConverterFails();
  void prepareFolderLinksDictionariesAndCompilesANewerList();
  void readWordsSkipsDuplicatesAndUnusableLines();
  void windowsAddingWordsAtOnceEachCompileTheWholeList();
  void lockLeftByAGoneProcessIsTakenOver_data();
  void lockLeftByAGoneProcessIsTakenOver();
  void waitForALivingHolderKeepsTheEventLoopRunning();
  void wordListIsReplacedWholeAndKeepsWhatItHeld();

private:
  QString m_data;
};

void TestUserDictionary::init() {
  // Each case starts without a data folder of the program's.
  m_data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Orvel");
  QDir(m_data).removeRecursively();
}

void TestUserDictionary::acceptableWords_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<bool>("acceptable");
  QTest::newRow("plain") << "blorptastic" << true;
  QTest::newRow("apostrophe") << "don't" << true;
  QTest::newRow("accented") << QString::fromUtf8("naïveté") << true;
  QTest::newRow("100 bytes") << QString(100, QLatin1Char('a')) << true;
  QTest::newRow("101 bytes") << QString(101, QLatin1Char('a')) << false;
  QTest::newRow("multi-byte beyond 100 bytes") << QString(51, QChar(0x00E9)) << false;
  QTest::newRow("empty") << "" << false;
  QTest::newRow("slash: affix flags follow") << "word/ABC" << false;
  QTest::newRow("backslash") << "a\\b" << false;
  QTest::newRow("comment sign") << "#word" << false;
  QTest::newRow("space") << "two words" << false;
  QTest::newRow("new line: a second entry") << "one\ntwo" << false;
  QTest::newRow("tab") << "a\tb" << false;
  QTest::newRow("control character") << QStringLiteral("a\x01") << false;
  QTest::newRow("zero-width joiner") << QString::fromUtf8("a\u200Db") << false;
}

void TestUserDictionary::acceptableWords() {
  QFETCH(QString, word);
  QFETCH(bool, acceptable);
  QCOMPARE(UserDictionary::IsAcceptableWord(word), acceptable);
}

void TestUserDictionary::addWordWritesTheListAndAlternatesGenerations() {
  if (UserDictionary::Converter().isEmpty())
    QSKIP("no dictionary converter was found when the program was built");
  QSignalSpy changed(&UserDictionary::Watcher::Instance(), &UserDictionary::Watcher::changed);
  QString error;
  QVERIFY2(UserDictionary::AddWord(QStringLiteral("blorptastic"), error), qPrintable(error));
  QCOMPARE(ReadAll(UserDictionary::WordListPath()), QByteArray("blorptastic\n"));
  QVERIFY(QFileInfo(GenerationFile(UserDictionary::kGeneration1)).size() > 0);
  QCOMPARE(UserDictionary::CurrentLanguage(), QLatin1String(UserDictionary::kGeneration1));
  QCOMPARE(changed.count(), 1);
  QCOMPARE(UserDictionary::Watcher::Instance().Language(), QLatin1String(UserDictionary::kGeneration1));

  // Each change writes the other generation, so the language list changes with it.
  QVERIFY2(UserDictionary::AddWord(QString::fromUtf8("zorblüx"), error), qPrintable(error));
  QCOMPARE(ReadAll(UserDictionary::WordListPath()), QString::fromUtf8("blorptastic\nzorblüx\n").toUtf8());
  QCOMPARE(UserDictionary::CurrentLanguage(), QLatin1String(UserDictionary::kGeneration2));
  QTRY_COMPARE(changed.count(), 2);
  QCOMPARE(UserDictionary::Watcher::Instance().Language(), QLatin1String(UserDictionary::kGeneration2));

  // A word that is there already is not listed twice; the dictionary is still compiled anew.
  QVERIFY2(UserDictionary::AddWord(QStringLiteral("blorptastic"), error), qPrintable(error));
  QCOMPARE(UserDictionary::ReadWords(), QStringList({"blorptastic", QString::fromUtf8("zorblüx")}));
  QCOMPARE(UserDictionary::CurrentLanguage(), QLatin1String(UserDictionary::kGeneration1));

  // Another process's change reaches the watcher through the folder.
  const QByteArray second = ReadAll(GenerationFile(UserDictionary::kGeneration1));
  QVERIFY(QFile::remove(GenerationFile(UserDictionary::kGeneration2)));
  const int before = changed.count();
  QVERIFY(QFile::copy(GenerationFile(UserDictionary::kGeneration1), GenerationFile(UserDictionary::kGeneration2)));
  QFile touched(GenerationFile(UserDictionary::kGeneration2));
  QVERIFY(touched.open(QIODevice::ReadWrite));
  QVERIFY(touched.setFileTime(QFileInfo(GenerationFile(UserDictionary::kGeneration1)).lastModified().addSecs(5),
                              QFileDevice::FileModificationTime));
  touched.close();
  QCOMPARE(ReadAll(GenerationFile(UserDictionary::kGeneration2)), second);
  QTRY_COMPARE(UserDictionary::Watcher::Instance().Language(), QLatin1String(UserDictionary::kGeneration2));
  QVERIFY(changed.count() > before);
}

void TestUserDictionary::refusedWordChangesNothing() {
  QString error;
  QVERIFY(!UserDictionary::AddWord(QStringLiteral("word/SFX"), error));
  QVERIFY(error.contains(QStringLiteral("word/SFX")));
  QVERIFY(!QFile::exists(UserDictionary::WordListPath()));
  QVERIFY(UserDictionary::CurrentLanguage().isEmpty());
}

void TestUserDictionary::compileWithoutConverterFails() {
  QTemporaryDir folder;
  const QString target = folder.filePath(QStringLiteral("user.bdic"));
  QString error;
  QVERIFY(!UserDictionary::Compile({"blorptastic"}, folder.filePath(QStringLiteral("no-such-converter")), target, error));
  QVERIFY2(error.contains(QStringLiteral("qwebengine_convert_dict")), qPrintable(error));
  QVERIFY(!QFile::exists(target));

  // An empty list compiles to no dictionary at all: an old one goes.
  WriteAll(target, "old");
  error.clear();
  QVERIFY(UserDictionary::Compile({}, QString(), target, error));
  QVERIFY(error.isEmpty());
  QVERIFY(!QFile::exists(target));
}

void TestUserDictionary::prepareFolderLinksDictionariesAndCompilesANewerList() {
  QTemporaryDir program;
  WriteAll(program.filePath(QStringLiteral("en-US.bdic")), "en");
  WriteAll(program.filePath(QStringLiteral("de-DE.bdic")), "de");
  WriteAll(program.filePath(QStringLiteral("README")), "not a dictionary");
  QVERIFY(UserDictionary::PrepareFolder(program.path()));
  const QDir folder(UserDictionary::Folder());
  QCOMPARE(folder.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
           QStringList({"de-DE.bdic", "en-US.bdic"}));
  QCOMPARE(QFileInfo(folder.filePath("en-US.bdic")).symLinkTarget(), program.filePath(QStringLiteral("en-US.bdic")));
  QCOMPARE(ReadAll(folder.filePath("de-DE.bdic")), QByteArray("de"));
  QVERIFY(UserDictionary::CurrentLanguage().isEmpty());  // no word list: no dictionary of the user's

  // A dictionary gone from the program loses its link; the user's generations stay; a word list newer
  // than every generation (left by a run that could not compile it) is compiled.
  QVERIFY(QFile::remove(program.filePath(QStringLiteral("de-DE.bdic"))));
  WriteAll(GenerationFile(UserDictionary::kGeneration2), "stale");
  QFile stale(GenerationFile(UserDictionary::kGeneration2));
  QVERIFY(stale.open(QIODevice::ReadWrite));
  QVERIFY(stale.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
  stale.close();
  WriteAll(UserDictionary::WordListPath(), "blorptastic\n");
  QVERIFY(UserDictionary::PrepareFolder(program.path()));
  QVERIFY(!QFileInfo::exists(folder.filePath("de-DE.bdic")) && !QFileInfo(folder.filePath("de-DE.bdic")).isSymLink());
  QVERIFY(QFileInfo(folder.filePath("en-US.bdic")).isSymLink());
  QCOMPARE(ReadAll(GenerationFile(UserDictionary::kGeneration2)), QByteArray("stale"));
  if (UserDictionary::Converter().isEmpty())
    QSKIP("no dictionary converter was found when the program was built");
  QCOMPARE(UserDictionary::CurrentLanguage(), QLatin1String(UserDictionary::kGeneration1));

  // Nothing newer: nothing is compiled again.
  const QDateTime compiled = QFileInfo(GenerationFile(UserDictionary::kGeneration1)).lastModified();
  QVERIFY(UserDictionary::PrepareFolder(program.path()));
  QCOMPARE(QFileInfo(GenerationFile(UserDictionary::kGeneration1)).lastModified(), compiled);
}

void TestUserDictionary::readWordsSkipsDuplicatesAndUnusableLines() {
  QVERIFY(UserDictionary::ReadWords().isEmpty());
  QVERIFY(QDir().mkpath(m_data));
  WriteAll(UserDictionary::WordListPath(), "alpha\n\nbeta\r\nalpha\nflag/X\n  gamma  \ntwo words\n");
  QCOMPARE(UserDictionary::ReadWords(), QStringList({"alpha", "beta", "gamma"}));
}

// Two windows that added a word at the same moment compiled into the same generation: one word was
// then missing from the dictionary, or some windows never loaded the second file. Now each change
// compiles the whole list under a lock, into a generation of its own.
void TestUserDictionary::windowsAddingWordsAtOnceEachCompileTheWholeList() {
  if (UserDictionary::Converter().isEmpty())
    QSKIP("no dictionary converter was found when the program was built");
  for (int round = 0; round < 3; ++round) {
    QDir(m_data).removeRecursively();
    const QStringList words{QStringLiteral("plinquor%1").arg(round), QStringLiteral("zastrelm%1").arg(round)};
    std::unique_ptr<QProcess> windows[2];
    for (int i = 0; i < 2; ++i) {
      windows[i] = std::make_unique<QProcess>();
      windows[i]->setProcessChannelMode(QProcess::ForwardedErrorChannel);
      windows[i]->start(QStringLiteral(ORVEL_DICTIONARY_HELPER), {words[i]});
    }
    for (auto& window : windows)
      QVERIFY(window->waitForStarted());
    for (auto& window : windows)
      window->write("go\n");
    for (auto& window : windows) {
      QVERIFY(window->waitForFinished(60000));
      QCOMPARE(window->exitStatus(), QProcess::NormalExit);
      QCOMPARE(window->exitCode(), 0);
    }
    QStringList listed = UserDictionary::ReadWords();
    listed.sort();
    QCOMPARE(listed, words);
    // Each change wrote a generation of its own; the current one holds both words.
    QVERIFY(QFileInfo(GenerationFile(UserDictionary::kGeneration1)).isFile());
    QVERIFY(QFileInfo(GenerationFile(UserDictionary::kGeneration2)).isFile());
    QTemporaryDir expected;
    QString error;
    const QString both = expected.filePath(QStringLiteral("both.bdic"));
    QVERIFY2(UserDictionary::Compile(UserDictionary::ReadWords(), UserDictionary::Converter(), both, error),
             qPrintable(error));
    const QString current = UserDictionary::CurrentLanguage();
    QVERIFY(!current.isEmpty());
    QCOMPARE(ReadAll(GenerationFile(qPrintable(current))), ReadAll(both));
    QVERIFY(!QFile::exists(m_data + QStringLiteral("/dictionary.lock")));
  }
}

// A lock that no living process of this machine holds is taken over at once; one written on another
// machine (a home folder shared between machines, or a renamed machine), whose process cannot be asked
// after, once it is older than the limit: before, such a lock made every Add to Dictionary wait 30 s
// with the window frozen and then fail, until the file was deleted by hand.
void TestUserDictionary::lockLeftByAGoneProcessIsTakenOver_data() {
  QTest::addColumn<bool>("gone");       // the process id is one that has ended (else: this process's)
  QTest::addColumn<QString>("host");    // the host name in the lock file ("" for this machine's)
  QTest::addColumn<int>("ageSeconds");  // how long ago the lock file was written
  QTest::newRow("ended process, this machine") << true << QString() << 0;
  QTest::newRow("another machine, older than the limit") << false << "another-machine.example" << 11;
  QTest::newRow("another machine, an hour old") << false << "another-machine.example" << 3600;
  QTest::newRow("this process, older than the limit") << false << QString() << 11;
}

void TestUserDictionary::lockLeftByAGoneProcessIsTakenOver() {
  if (UserDictionary::Converter().isEmpty())
    QSKIP("no dictionary converter was found when the program was built");
  QFETCH(bool, gone);
  QFETCH(QString, host);
  QFETCH(int, ageSeconds);
  QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
  if (gone) {
    QProcess ended;
    ended.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    QVERIFY(ended.waitForFinished());
    pid = ended.readAllStandardOutput().trimmed();
    QVERIFY(!pid.isEmpty());
  }
  QVERIFY(QDir().mkpath(m_data));
  const QString lock = m_data + QStringLiteral("/dictionary.lock");
  WriteAll(lock, pid + '\n' + QCoreApplication::applicationName().toUtf8() + '\n' +
                     (host.isEmpty() ? QSysInfo::machineHostName() : host).toUtf8() + '\n');
  QFile file(lock);
  QVERIFY(file.open(QIODevice::ReadWrite));
  QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
  file.close();
  QString error;
  QVERIFY2(UserDictionary::AddWord(QStringLiteral("blorptastic"), error), qPrintable(error));
  QCOMPARE(UserDictionary::ReadWords(), QStringList{QStringLiteral("blorptastic")});
  QCOMPARE(UserDictionary::CurrentLanguage(), QLatin1String(UserDictionary::kGeneration1));
  QVERIFY(!QFile::exists(lock));
}

// While another window holds the lock (a fresh one, its process alive), Add to Dictionary waits
// through the window's wait (CBusyGuard, as the main window installs it): the event loop keeps running
// meanwhile. Here only that event loop lets the holder go; the word then goes in.
void TestUserDictionary::waitForALivingHolderKeepsTheEventLoopRunning() {
  if (UserDictionary::Converter().isEmpty())
    QSKIP("no dictionary converter was found when the program was built");
  QVERIFY(QDir().mkpath(m_data));
  QLockFile holder(m_data + QStringLiteral("/dictionary.lock"));
  QVERIFY(holder.tryLock(0));
  CBusyGuard guard;
  ChildWait::SetInstance(&guard);
  const auto restore = qScopeGuard([] { ChildWait::SetInstance(nullptr); });
  int ticks = 0;
  QTimer ticker;
  ticker.setInterval(50);
  connect(&ticker, &QTimer::timeout, this, [&] {
    if (++ticks == 20)
      holder.unlock();
  });
  ticker.start();
  QString error;
  QVERIFY2(UserDictionary::AddWord(QStringLiteral("blorptastic"), error), qPrintable(error));
  QVERIFY(ticks >= 20);
  QCOMPARE(UserDictionary::ReadWords(), QStringList{QStringLiteral("blorptastic")});
  QCOMPARE(UserDictionary::CurrentLanguage(), QLatin1String(UserDictionary::kGeneration1));
}

// The list is written beside itself and renamed into place (a holder that lost an old lock cannot leave
// half a list); what it held stays, a last line without its line break included, and a list that is a
// link to a file elsewhere (kept with the user's other settings) stays a link, its file changed.
void TestUserDictionary::wordListIsReplacedWholeAndKeepsWhatItHeld() {
  if (UserDictionary::Converter().isEmpty())
    QSKIP("no dictionary converter was found when the program was built");
  QTemporaryDir elsewhere;
  QVERIFY(elsewhere.isValid());
  const QString target = elsewhere.filePath(QStringLiteral("words.txt"));
  WriteAll(target, "alpha\n# a note of the user's\nbeta");
  QVERIFY(QDir().mkpath(m_data));
  QVERIFY(QFile::link(target, UserDictionary::WordListPath()));
  QString error;
  QVERIFY2(UserDictionary::AddWord(QStringLiteral("gamma"), error), qPrintable(error));
  QVERIFY(QFileInfo(UserDictionary::WordListPath()).isSymLink());
  QCOMPARE(ReadAll(target), QByteArray("alpha\n# a note of the user's\nbeta\ngamma\n"));
  QCOMPARE(UserDictionary::ReadWords(), QStringList({"alpha", "beta", "gamma"}));
  // Nothing written beside the list is left over.
  QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"words.txt"});
}

int main(int argc, char* argv[]) {
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
  QApplication app(argc, argv);
  TestUserDictionary test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_userdictionary.moc"
