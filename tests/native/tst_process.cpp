// Child processes and temporary folders: large transfers in both directions, standard output and
// standard error apart, exit codes and signals, start failures, the working folder, the child's PATH,
// cancelling a run, a child that ends with its parent and inherits no descriptor, private temporary
// folders, their removal and the removal of those that killed processes left.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/Process.h"

namespace {

// Sets an environment variable for one scope and puts the old state back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value)
      : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedEnv() {
    if (wasSet_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  bool wasSet_;
  QByteArray old_;
};

class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const QString& folder) : old_(QDir::currentPath()) { QDir::setCurrent(folder); }
  ~ScopedCurrentFolder() { QDir::setCurrent(old_); }

 private:
  QString old_;
};

// `size` bytes of every value, NUL included, in no simple pattern.
QByteArray Noise(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(20240611);
  generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
  for (qsizetype i = size / 4 * 4; i < size; ++i)
    bytes[i] = char(i);
  return bytes;
}

bool WriteScript(const QString& path, const QByteArray& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
    return false;
  file.close();
  return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

class TestProcess : public QObject {
  Q_OBJECT
 private slots:
  void largeInputAndOutputThroughCat();
  void muchOutputOnBothStreamsAtOnce();
  void childThatReadsNoInput();
  void emptyInputIsEndOfFile();
  void childStartedBeforeItsInput();
  void results_data();
  void results();
  void startFailures_data();
  void startFailures();
  void workingFolder();
  void appendPathFolder_data();
  void appendPathFolder();
  void extraPathFolderReachesTheChild();
  void environmentReachesTheChildAlone();
  void programIsNotLookedUpInTheCurrentFolder();
  void temporaryFolders();
  void deleteFolderRemovesTheWholeTree();
  void deleteFolderOfNothing();
  void envVariable();
  void cancelKillsTheRunningChild();
  void killedChildTakesItsChildrenAlong_data();
  void killedChildTakesItsChildrenAlong();
  void childEndsWithItsParentAndHoldsOnlyItsStreams();
  void endingSignalTakesChildrenAndTheirChildrenAlong_data();
  void endingSignalTakesChildrenAndTheirChildrenAlong();
  void leftoverTempFoldersOfEndedProcesses();
};

void TestProcess::largeInputAndOutputThroughCat() {
  const QByteArray input = Noise(60 * 1024 * 1024);
  QVERIFY(input.contains('\0'));
  ProcessOutput output;
  QVERIFY(RunProcess(QStringLiteral("cat"), {}, QString(), QString(), input, output));
  QVERIFY(output.started);
  QCOMPARE(output.exitCode, 0);
  QCOMPARE(output.standardOutput.size(), input.size());
  QVERIFY(output.standardOutput == input);
  QVERIFY(output.standardError.isEmpty());
}

// tee copies its input to standard output and to standard error piece by piece: it stalls as soon as
// either pipe is full and nobody reads it.
void TestProcess::muchOutputOnBothStreamsAtOnce() {
  const QByteArray input = Noise(8 * 1024 * 1024);
  ProcessOutput output;
  QVERIFY(RunProcess(QStringLiteral("tee"), {QStringLiteral("/dev/stderr")}, QString(), QString(), input, output));
  QVERIFY(output.standardOutput == input);
  QVERIFY(output.standardError == input);
}

// The child ends without reading: the rest of the input cannot be written, and that must neither stop
// this process (SIGPIPE) nor count as the child's failure.
void TestProcess::childThatReadsNoInput() {
  ProcessOutput output;
  QVERIFY(RunProcess(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo done")}, QString(), QString(),
                     Noise(16 * 1024 * 1024), output));
  QCOMPARE(output.standardOutput, QByteArray("done\n"));
}

void TestProcess::emptyInputIsEndOfFile() {
  ProcessOutput output;
  QVERIFY(RunProcess(QStringLiteral("wc"), {QStringLiteral("-c")}, QString(), QString(), QByteArray(), output));
  QCOMPARE(output.standardOutput.trimmed(), QByteArray("0"));
}

// The processes whose arguments after the program are exactly `arguments`.
int ProcessesRunning(const QStringList& arguments) {
  const QByteArray tail = '\0' + arguments.join(QLatin1Char('\0')).toUtf8() + '\0';
  int count = 0;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile file(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
      continue;
    const QByteArray commandLine = file.readAll();
    if (commandLine.endsWith(tail) && commandLine.indexOf('\0') == commandLine.size() - tail.size())
      ++count;
  }
  return count;
}

// ChildProcess: the child starts first and waits for its input, which Finish gives it; what it writes
// and its exit code come back as RunProcess gives them. A child that ended before Finish gives what it
// wrote; one that is never finished ends with its ChildProcess; one that cannot start gives nothing.
void TestProcess::childStartedBeforeItsInput() {
  ProcessOutput output;
  {
    ChildProcess cat;
    QVERIFY(cat.Start(QStringLiteral("cat"), {}, QString(), QString(), output));
    QVERIFY(output.started);
    QVERIFY(cat.IsRunning());
    const QByteArray input = Noise(4 * 1024 * 1024);
    QVERIFY(cat.Finish(input, output));
    QVERIFY(output.standardOutput == input);
    QCOMPARE(output.exitCode, 0);
    QVERIFY(!cat.IsRunning());
    QVERIFY(!cat.Finish("again", output));  // a child is finished once
    QVERIFY(!output.started);
    QVERIFY(!output.startError.isEmpty());
  }
  {
    ChildProcess early;
    QVERIFY(early.Start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo early; exit 3")}, QString(),
                        QString(), output));
    QTRY_VERIFY(!early.IsRunning());
    QVERIFY(!early.Finish(Noise(1024 * 1024), output));
    QCOMPARE(output.standardOutput, QByteArray("early\n"));
    QCOMPARE(output.exitCode, 3);
  }
  const QStringList waiting{QStringLiteral("1234.5")};
  {
    ChildProcess unfinished;
    QVERIFY(unfinished.Start(QStringLiteral("sleep"), waiting, QString(), QString(), output));
    // The start is told once exec has closed the child's descriptors; its command line follows a moment later.
    QTRY_COMPARE(ProcessesRunning(waiting), 1);
  }
  QCOMPARE(ProcessesRunning(waiting), 0);
  ChildProcess missing;
  QVERIFY(!missing.Start(QStringLiteral("no-such-program-anywhere"), {}, QString(), QString(), output));
  QVERIFY(!output.started);
  QVERIFY(!output.startError.isEmpty());
  QVERIFY(!missing.IsRunning());
  QVERIFY(!missing.Finish("x", output));
}

void TestProcess::results_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<bool>("result");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<bool>("crashed");
  QTest::addColumn<QByteArray>("standardOutput");
  QTest::addColumn<QByteArray>("standardError");
  QTest::addColumn<QByteArray>("failureText");
  QTest::newRow("exit 0") << "printf out" << true << 0 << false << QByteArray("out") << QByteArray() << QByteArray("out");
  QTest::newRow("exit 3, both streams") << "printf out; printf err >&2; exit 3" << false << 3 << false
                                        << QByteArray("out") << QByteArray("err") << QByteArray("err");
  QTest::newRow("exit 1, output only") << "printf out; exit 1" << false << 1 << false << QByteArray("out")
                                       << QByteArray() << QByteArray("out");
  QTest::newRow("exit 0 with warnings") << "printf warn >&2" << true << 0 << false << QByteArray()
                                        << QByteArray("warn") << QByteArray("warn");
  QTest::newRow("exit 4, silent") << "exit 4" << false << 4 << false << QByteArray() << QByteArray()
                                  << QByteArray("The program ended with exit code 4.");
  QTest::newRow("killed by a signal") << "printf partial; kill -KILL $$" << false << -1 << true
                                      << QByteArray("partial") << QByteArray() << QByteArray("partial");
  QTest::newRow("ended by SIGTERM, silent") << "kill -TERM $$" << false << -1 << true << QByteArray() << QByteArray()
                                            << QByteArray("The program was ended by a signal.");
}

void TestProcess::results() {
  QFETCH(QString, script);
  QFETCH(bool, result);
  QFETCH(int, exitCode);
  QFETCH(bool, crashed);
  QFETCH(QByteArray, standardOutput);
  QFETCH(QByteArray, standardError);
  QFETCH(QByteArray, failureText);
  ProcessOutput output;
  QCOMPARE(RunProcess(QStringLiteral("sh"), {QStringLiteral("-c"), script}, QString(), QString(), QByteArray(), output),
           result);
  QVERIFY(output.started);
  QVERIFY(output.startError.isEmpty());
  QCOMPARE(output.exitCode, exitCode);
  QCOMPARE(output.crashed, crashed);
  QCOMPARE(output.standardOutput, standardOutput);
  QCOMPARE(output.standardError, standardError);
  QCOMPARE(output.FailureText(), failureText);
}

void TestProcess::startFailures_data() {
  QTest::addColumn<QString>("program");
  QTest::addColumn<QString>("workingFolder");
  QTest::addColumn<QString>("message");  // names the program and says what is wrong, in words
  QTest::newRow("not on PATH") << "orvel-no-such-program" << QString()
                               << "The program \u201Corvel-no-such-program\u201D was not found in any folder of PATH.";
  QTest::newRow("missing absolute path") << "/nonexistent/orvel-no-such-program" << QString()
                                         << "The program \u201C/nonexistent/orvel-no-such-program\u201D could not be "
                                            "started: it does not exist.";
  QTest::newRow("not executable") << "@/text" << QString()
                                  << "The program \u201C@/text\u201D could not be started: it is not an executable "
                                     "file.";
  QTest::newRow("executable, not a program") << "@/marked" << QString()
                                             << "The program \u201C@/marked\u201D could not be started: it is not a "
                                                "program that this system can run.";
  QTest::newRow("folder") << "/etc" << QString()
                          << "The program \u201C/etc\u201D could not be started: it is a folder, not a program.";
  QTest::newRow("empty program") << "" << QString() << "No program was named to start.";
  QTest::newRow("missing working folder") << "/bin/true" << "/nonexistent/orvel-folder"
                                          << "The program \u201C/bin/true\u201D could not be started: its working "
                                             "folder \u201C/nonexistent/orvel-folder\u201D does not exist.";
}

void TestProcess::startFailures() {
  QFETCH(QString, program);
  QFETCH(QString, workingFolder);
  QFETCH(QString, message);
  // "@" is a folder with a text file, and the same text marked executable.
  QTemporaryDir folder;
  program.replace(QLatin1Char('@'), folder.path());
  message.replace(QLatin1Char('@'), folder.path());
  for (const QString& name : {QStringLiteral("text"), QStringLiteral("marked")}) {
    QFile file(folder.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("plain text\n");
    file.close();
    QVERIFY(file.setPermissions(name == QLatin1String("text") ? QFile::ReadOwner | QFile::WriteOwner
                                                               : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  ProcessOutput output;
  output.standardOutput = "stale";
  QCOMPARE(RunProcess(program, {}, workingFolder, QString(), QByteArray("input"), output), false);
  QCOMPARE(output.started, false);
  QCOMPARE(output.crashed, false);
  QCOMPARE(output.exitCode, -1);
  QVERIFY(output.standardOutput.isEmpty());
  QCOMPARE(output.startError, message);
  QCOMPARE(output.FailureText(), output.startError.toUtf8());
}

void TestProcess::workingFolder() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  QVERIFY(WriteScript(folder.filePath(QStringLiteral("in the folder.txt")), "here"));
  ProcessOutput output;
  QVERIFY(RunProcess(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("pwd -P; cat 'in the folder.txt'")},
                     folder.path(), QString(), QByteArray(), output));
  QCOMPARE(output.standardOutput, QFile::encodeName(QDir(folder.path()).canonicalPath()) + "\nhere");

  // Without a working folder the child starts in this process's current folder.
  QVERIFY(RunProcess(QStringLiteral("pwd"), {QStringLiteral("-P")}, QString(), QString(), QByteArray(), output));
  QCOMPARE(output.standardOutput, QFile::encodeName(QDir::current().canonicalPath()) + "\n");
}

void TestProcess::appendPathFolder_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("result");
  QTest::newRow("appended") << "/usr/bin:/bin" << "/opt/tex/bin" << "/usr/bin:/bin:/opt/tex/bin";
  QTest::newRow("empty PATH") << "" << "/opt/tex/bin" << "/opt/tex/bin";
  QTest::newRow("no folder") << "/usr/bin:/bin" << "" << "/usr/bin:/bin";
  QTest::newRow("both empty") << "" << "" << "";
  QTest::newRow("folder with blank") << "/usr/bin" << "/opt/My TeX/bin" << "/usr/bin:/opt/My TeX/bin";
}

void TestProcess::appendPathFolder() {
  QFETCH(QString, path);
  QFETCH(QString, folder);
  QFETCH(QString, result);
  QCOMPARE(AppendPathFolder(path, folder), result);
}

// The child finds a program in the extra folder, and programs that it starts do too; this process's
// own PATH stays as it was.
void TestProcess::extraPathFolderReachesTheChild() {
  QTemporaryDir tools;
  QVERIFY(tools.isValid());
  QVERIFY(WriteScript(tools.filePath(QStringLiteral("orvel-test-helper")), "#!/bin/sh\nprintf helper\n"));
  QVERIFY(WriteScript(tools.filePath(QStringLiteral("orvel-test-tool")),
                      "#!/bin/sh\nprintf 'tool %s ' \"$PATH\"; orvel-test-helper\n"));
  const QByteArray ownPath = qgetenv("PATH");

  ProcessOutput output;
  QVERIFY(RunProcess(QStringLiteral("orvel-test-tool"), {}, QString(), tools.path(), QByteArray(), output));
  QCOMPARE(output.standardOutput, "tool " + ownPath + ':' + QFile::encodeName(tools.path()) + " helper");
  QCOMPARE(qgetenv("PATH"), ownPath);

  QVERIFY(!RunProcess(QStringLiteral("orvel-test-tool"), {}, QString(), QString(), QByteArray(), output));
  QVERIFY(!output.started);

  // An empty PATH gets the folder alone, not an empty element before it.
  const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));
  QVERIFY(!sh.isEmpty());
  ScopedEnv emptyPath("PATH", QByteArray());
  QVERIFY(RunProcess(sh, {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$PATH\"")}, QString(), tools.path(),
                     QByteArray(), output));
  QCOMPARE(output.standardOutput, QFile::encodeName(tools.path()));
}

// Variables given for a child are the child's: set, replaced or emptied there, this process's unchanged.
void TestProcess::environmentReachesTheChildAlone() {
  ScopedEnv home("ORVEL_TEST_KEPT", "mine");
  ProcessOutput output;
  QVERIFY(RunProcess(QStringLiteral("sh"),
                     {QStringLiteral("-c"), QStringLiteral("printf '%s|%s|%s' \"$ORVEL_TEST_A\" \"$ORVEL_TEST_KEPT\" "
                                                           "\"${ORVEL_TEST_EMPTY-unset}\"")},
                     QString(), QString(), QByteArray(), output,
                     {QStringLiteral("ORVEL_TEST_A=a=b c"), QStringLiteral("ORVEL_TEST_KEPT=theirs"),
                      QStringLiteral("ORVEL_TEST_EMPTY=")}));
  QCOMPARE(output.standardOutput, QByteArray("a=b c|theirs|"));
  QCOMPARE(qgetenv("ORVEL_TEST_KEPT"), QByteArray("mine"));
  QVERIFY(!qEnvironmentVariableIsSet("ORVEL_TEST_A"));
}

// An empty PATH element means the current folder to a shell; a bare program name must not be found there.
void TestProcess::programIsNotLookedUpInTheCurrentFolder() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  QVERIFY(WriteScript(folder.filePath(QStringLiteral("orvel-test-planted")), "#!/bin/sh\nprintf planted\n"));
  ScopedCurrentFolder current(folder.path());
  ScopedEnv path("PATH", qgetenv("PATH") + "::");
  ProcessOutput output;
  QVERIFY(!RunProcess(QStringLiteral("orvel-test-planted"), {}, QString(), QString(), QByteArray(), output));
  QVERIFY(!RunProcess(QStringLiteral("orvel-test-planted"), {}, folder.path(), QStringLiteral("/nonexistent"),
                      QByteArray(), output));
  QVERIFY(output.standardOutput.isEmpty());
}

void TestProcess::temporaryFolders() {
  QString first = QStringLiteral("unchanged");
  QString second;
  QVERIFY(CreateTempFolder(first));
  QVERIFY(CreateTempFolder(second));
  QVERIFY(first != second);
  for (const QString& path : {first, second}) {
    const QFileInfo info(path);
    QVERIFY(info.isDir());
    QVERIFY(info.isAbsolute());
    QCOMPARE(info.absolutePath(), QDir(QDir::tempPath()).absolutePath());
    QVERIFY(info.fileName().startsWith(QLatin1String("TEX")));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    QVERIFY(info.permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(info.permissions() & others, QFile::Permissions());
    QVERIFY(!path.endsWith(QLatin1Char('/')));
    DeleteFolder(path);
    QVERIFY(!QFileInfo::exists(path));
  }

  // No folder can be made where the temporary directory is a regular file: false, path untouched.
  QTemporaryDir outer;
  QVERIFY(outer.isValid());
  QVERIFY(WriteScript(outer.filePath(QStringLiteral("file")), "x"));
  ScopedEnv tmp("TMPDIR", QFile::encodeName(outer.filePath(QStringLiteral("file"))));
  QString path = QStringLiteral("unchanged");
  QVERIFY(!CreateTempFolder(path));
  QCOMPARE(path, QStringLiteral("unchanged"));
}

void TestProcess::deleteFolderRemovesTheWholeTree() {
  QTemporaryDir outside;
  QVERIFY(outside.isValid());
  const QString kept = outside.filePath(QStringLiteral("kept.txt"));
  QVERIFY(WriteScript(kept, "kept"));

  QString folder;
  QVERIFY(CreateTempFolder(folder));
  QDir dir(folder);
  QVERIFY(dir.mkpath(QStringLiteral("sub/deeper")));
  QVERIFY(WriteScript(dir.filePath(QStringLiteral("x.tex")), "x"));
  QVERIFY(WriteScript(dir.filePath(QStringLiteral(".hidden")), "x"));
  QVERIFY(WriteScript(dir.filePath(QStringLiteral("sub/deeper/x.aux")), "x"));
  QVERIFY(QFile::link(kept, dir.filePath(QStringLiteral("link-to-file"))));
  QVERIFY(QFile::link(outside.path(), dir.filePath(QStringLiteral("sub/link-to-folder"))));

  DeleteFolder(folder);
  QVERIFY(!QFileInfo::exists(folder));
  // Links are removed, never followed.
  QVERIFY(QFileInfo::exists(kept));
}

void TestProcess::deleteFolderOfNothing() {
  QTemporaryDir current;
  QVERIFY(current.isValid());
  QVERIFY(WriteScript(current.filePath(QStringLiteral("keep")), "x"));
  ScopedCurrentFolder scope(current.path());
  DeleteFolder(QString());  // an empty path is no folder, not the current one
  DeleteFolder(current.filePath(QStringLiteral("missing")));
  QVERIFY(QFileInfo::exists(current.filePath(QStringLiteral("keep"))));
}

void TestProcess::envVariable() {
  ScopedEnv set("ORVEL_TEST_VARIABLE", QByteArray("value with blanks \xc3\xa9"));
  QCOMPARE(GetEnvVariable(QStringLiteral("ORVEL_TEST_VARIABLE")), QString::fromUtf8("value with blanks \xc3\xa9"));
  qunsetenv("ORVEL_TEST_VARIABLE_UNSET");
  QCOMPARE(GetEnvVariable(QStringLiteral("ORVEL_TEST_VARIABLE_UNSET")), QString());
}

// True when process `pid` has ended: gone, or a zombie that nobody has reaped yet.
bool ProcessEnded(const QByteArray& pid) {
  QFile stat(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/stat"));
  if (!stat.open(QIODevice::ReadOnly))
    return true;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close < 0 || line.mid(close + 2, 1) == "Z";
}

// A run under a CancelScope: cancelling it from another thread kills the child at once (the run fails
// as cancelled, with what the child wrote so far), and later runs under the same scope start nothing.
void TestProcess::cancelKillsTheRunningChild() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString started = folder.filePath(QStringLiteral("started"));
  const QStringList waiting{QStringLiteral("-c"), QStringLiteral("printf partial; : > \"$0\"; exec sleep 1234.6"),
                            started};
  CancelFlag flag;
  ProcessOutput first;
  ProcessOutput second;
  bool firstResult = true;
  bool secondResult = true;
  ChildProcess laterChild;
  bool laterStarted = true;
  std::thread worker([&] {
    CancelScope scope(flag);
    firstResult = RunProcess(QStringLiteral("sh"), waiting, QString(), QString(), Noise(1024 * 1024), first);
    secondResult = RunProcess(QStringLiteral("echo"), {QStringLiteral("never")}, QString(), QString(), QByteArray(),
                              second);
    ProcessOutput output;
    laterStarted = laterChild.Start(QStringLiteral("cat"), {}, QString(), QString(), output);
  });
  // A failed check returns early: the run is cancelled and its thread joined all the same.
  const auto joinWorker = qScopeGuard([&] {
    flag.Cancel();
    if (worker.joinable())
      worker.join();
  });
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(started), 20000);
  // The file is made just before the shell becomes the sleeping child.
  QTRY_COMPARE_WITH_TIMEOUT(ProcessesRunning({QStringLiteral("1234.6")}), 1, 20000);
  flag.Cancel();
  worker.join();
  QCOMPARE(ProcessesRunning({QStringLiteral("1234.6")}), 0);
  QVERIFY(!firstResult);
  QVERIFY(first.started);
  QVERIFY(first.cancelled);
  QCOMPARE(first.standardOutput, QByteArray("partial"));
  QCOMPARE(first.FailureText(), QByteArray("The program was cancelled."));
  QVERIFY(!secondResult);
  QVERIFY(!second.started);
  QVERIFY(second.cancelled);
  QVERIFY(second.standardOutput.isEmpty());
  QVERIFY(!laterStarted);

  // Without a scope, or under one that was not cancelled, runs are as before.
  ProcessOutput plain;
  QVERIFY(RunProcess(QStringLiteral("echo"), {QStringLiteral("plain")}, QString(), QString(), QByteArray(), plain));
  QVERIFY(!plain.cancelled);
  CancelFlag unused;
  CancelScope scope(unused);
  QVERIFY(RunProcess(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.3; echo slow")}, QString(),
                     QString(), QByteArray(), plain));
  QCOMPARE(plain.standardOutput, QByteArray("slow\n"));
}

// A child that is killed, cancelled or ended by its ChildProcess, takes the programs it started along
// (XeLaTeX's PDF driver): they share its process group.
void TestProcess::killedChildTakesItsChildrenAlong_data() {
  QTest::addColumn<bool>("cancel");
  QTest::newRow("cancelled run") << true;
  QTest::newRow("ChildProcess ended unfinished") << false;
}

void TestProcess::killedChildTakesItsChildrenAlong() {
  QFETCH(bool, cancel);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString report = folder.filePath(QStringLiteral("grandchild"));
  // The shell starts a grandchild, reports its id once it runs, and waits for it.
  const QStringList arguments{QStringLiteral("-c"),
                              QStringLiteral("sleep 1235.8 & echo $! > \"$0.new\"; mv \"$0.new\" \"$0\"; wait"), report};
  const auto grandchild = [&report] {
    QFile file(report);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
  };
  if (cancel) {
    CancelFlag flag;
    ProcessOutput output;
    bool result = true;
    std::thread worker([&] {
      CancelScope scope(flag);
      result = RunProcess(QStringLiteral("sh"), arguments, QString(), QString(), QByteArray(), output);
    });
    const auto joinWorker = qScopeGuard([&] {
      flag.Cancel();
      if (worker.joinable())
        worker.join();
    });
    QTRY_VERIFY_WITH_TIMEOUT(!grandchild().isEmpty(), 20000);
    QVERIFY(!ProcessEnded(grandchild()));
    flag.Cancel();
    worker.join();
    QVERIFY(!result);
    QVERIFY(output.cancelled);
  } else {
    auto child = std::make_unique<ChildProcess>();
    ProcessOutput output;
    QVERIFY(child->Start(QStringLiteral("sh"), arguments, QString(), QString(), output));
    QTRY_VERIFY_WITH_TIMEOUT(!grandchild().isEmpty(), 20000);
    QVERIFY(!ProcessEnded(grandchild()));
    child.reset();
  }
  // Killed with its parent (reaping it is up to the system once its parent is gone).
  QTRY_VERIFY_WITH_TIMEOUT(ProcessEnded(grandchild()), 20000);
  QCOMPARE(ProcessesRunning({QStringLiteral("1235.8")}), 0);
}

// The helper opens a descriptor without close-on-exec and runs a child through RunProcess; the child
// holds nothing but its standard streams, and when the helper is killed the child ends too.
void TestProcess::childEndsWithItsParentAndHoldsOnlyItsStreams() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString report = folder.filePath(QStringLiteral("child"));
  const pid_t helper = ::fork();
  QVERIFY(helper >= 0);
  if (helper == 0) {
    const QByteArray program = ORVEL_PARENT_HELPER;
    const QByteArray argument = QFile::encodeName(report);
    ::execl(program.constData(), program.constData(), argument.constData(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The helper ends with this test function, whatever it finds.
  const std::unique_ptr<void, std::function<void(void*)>> endHelper(reinterpret_cast<void*>(1), [helper](void*) {
    if (::kill(helper, SIGKILL) == 0)
      ::waitpid(helper, nullptr, 0);
  });
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(report), 20000);
  QFile pidFile(report);
  QVERIFY(pidFile.open(QIODevice::ReadOnly));
  const QByteArray child = pidFile.readAll().trimmed();
  QVERIFY(!child.isEmpty());
  const QString proc = QStringLiteral("/proc/") + QString::fromLatin1(child);
  const auto commandLine = [&proc] {
    QFile file(proc + QStringLiteral("/cmdline"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  QTRY_COMPARE_WITH_TIMEOUT(commandLine(), QByteArray("sleep\0" "600\0", 10), 20000);
  // Right after exec the dynamic loader holds the libraries it opens for a moment.
  const auto held = [&proc] {
    QStringList names = QDir(proc + QStringLiteral("/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    names.sort();
    return names;
  };
  QTRY_COMPARE_WITH_TIMEOUT(held(), (QStringList{"0", "1", "2"}), 20000);
  QVERIFY(!ProcessEnded(child));

  QCOMPARE(::kill(helper, SIGKILL), 0);
  QCOMPARE(::waitpid(helper, nullptr, 0), helper);
  QTRY_VERIFY_WITH_TIMEOUT(ProcessEnded(child), 20000);
}

// Ended from outside (its terminal closed, Ctrl+C, SIGTERM), the program first ends its children with
// what they started: each child leads a process group of its own, which the terminal's signals do not
// reach, and the child's own child would be left running. The program still ends by the signal. A
// signal that it was started to ignore (nohup) stays ignored.
void TestProcess::endingSignalTakesChildrenAndTheirChildrenAlong_data() {
  QTest::addColumn<int>("signal");
  QTest::addColumn<bool>("ignored");  // the signal is ignored when the helper starts; SIGTERM follows it
  QTest::newRow("SIGTERM") << int(SIGTERM) << false;
  QTest::newRow("SIGHUP") << int(SIGHUP) << false;
  QTest::newRow("SIGINT") << int(SIGINT) << false;
  QTest::newRow("SIGHUP ignored, then SIGTERM") << int(SIGHUP) << true;
}

void TestProcess::endingSignalTakesChildrenAndTheirChildrenAlong() {
  QFETCH(int, signal);
  QFETCH(bool, ignored);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString report = folder.filePath(QStringLiteral("children"));
  const pid_t helper = ::fork();
  QVERIFY(helper >= 0);
  if (helper == 0) {
    if (ignored)
      ::signal(signal, SIG_IGN);
    const QByteArray program = ORVEL_PARENT_HELPER;
    const QByteArray argument = QFile::encodeName(report);
    ::execl(program.constData(), program.constData(), argument.constData(), "grandchild", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  bool reaped = false;
  const auto endHelper = qScopeGuard([helper, &reaped] {
    if (!reaped && ::kill(helper, SIGKILL) == 0)
      ::waitpid(helper, nullptr, 0);
  });
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(report), 20000);
  QFile pids(report);
  QVERIFY(pids.open(QIODevice::ReadOnly));
  const QList<QByteArray> started = pids.readAll().trimmed().split(' ');
  QCOMPARE(started.size(), 2);
  const QByteArray child = started.at(0);
  const QByteArray grandchild = started.at(1);
  QVERIFY(!ProcessEnded(child));
  QVERIFY(!ProcessEnded(grandchild));

  QCOMPARE(::kill(helper, signal), 0);
  if (ignored)
    QCOMPARE(::kill(helper, SIGTERM), 0);  // an ignored SIGHUP, had it ended the helper, comes first
  int status = 0;
  const auto helperEnded = [&] {
    reaped = reaped || ::waitpid(helper, &status, WNOHANG) == helper;
    return reaped;
  };
  QTRY_VERIFY_WITH_TIMEOUT(helperEnded(), 20000);
  QVERIFY2(WIFSIGNALED(status), qPrintable(QStringLiteral("status %1").arg(status)));
  QCOMPARE(WTERMSIG(status), ignored ? int(SIGTERM) : signal);
  QTRY_VERIFY_WITH_TIMEOUT(ProcessEnded(child), 20000);
  QTRY_VERIFY_WITH_TIMEOUT(ProcessEnded(grandchild), 20000);
}

// Folders named for a process that no longer runs go; a running process's (this one's included),
// other names, links and files stay.
void TestProcess::leftoverTempFoldersOfEndedProcesses() {
  QTemporaryDir temp;
  QVERIFY(temp.isValid());
  ScopedEnv tmp("TMPDIR", QFile::encodeName(temp.path()));
  // A process id that has just ended.
  const pid_t ended = ::fork();
  QVERIFY(ended >= 0);
  if (ended == 0)
    ::_exit(0);
  QCOMPARE(::waitpid(ended, nullptr, 0), ended);
  const QString dead = QString::number(ended);
  const QString alive = QString::number(::getppid());

  QString own;
  QVERIFY(CreateTempFolder(own));
  QVERIFY(QFileInfo(own).fileName().startsWith(QStringLiteral("TEX-%1_").arg(::getpid())));
  QDir dir(temp.path());
  const QStringList removed{QStringLiteral("TEX-%1_aB3dE9").arg(dead), QStringLiteral("orvel-html-%1_Zz0000").arg(dead)};
  const QStringList kept{QStringLiteral("TEX-%1_aB3dE9").arg(alive), QStringLiteral("orvel-html-%1_qwerty").arg(alive),
                         QStringLiteral("TEX-aB3dE9"), QStringLiteral("TEX-%1_aB3dE").arg(dead),
                         QStringLiteral("TEX-%1_aB3dE9.tmp").arg(dead), QStringLiteral("pandoc-%1_aB3dE9").arg(dead)};
  for (const QString& name : removed + kept)
    QVERIFY(dir.mkpath(name + QStringLiteral("/inner")));
  QVERIFY(WriteScript(dir.filePath(removed.first() + QStringLiteral("/output.tex")), "the whole document"));
  // A link with a leftover's name is no folder of this program's; neither is a file.
  QTemporaryDir elsewhere;
  QVERIFY(elsewhere.isValid());
  QVERIFY(WriteScript(elsewhere.filePath(QStringLiteral("kept")), "x"));
  QVERIFY(QFile::link(elsewhere.path(), dir.filePath(QStringLiteral("TEX-%1_Link00").arg(dead))));
  QVERIFY(WriteScript(dir.filePath(QStringLiteral("orvel-html-%1_File00").arg(dead)), "x"));

  QCOMPARE(RemoveLeftoverTempFolders(), 2);
  for (const QString& name : removed)
    QVERIFY2(!dir.exists(name), qPrintable(name));
  for (const QString& name : kept)
    QVERIFY2(dir.exists(name + QStringLiteral("/inner")), qPrintable(name));
  QVERIFY(QFileInfo(own).isDir());
  QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral("kept"))));
  QVERIFY(QFileInfo(dir.filePath(QStringLiteral("TEX-%1_Link00").arg(dead))).isSymLink());
  QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("orvel-html-%1_File00").arg(dead))));
  DeleteFolder(own);
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
