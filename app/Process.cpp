#include "app/Process.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

QByteArray ProcessOutput::FailureText() const {
  if (!standardError.isEmpty())
    return standardError;
  if (!standardOutput.isEmpty())
    return standardOutput;
  if (!started)
    return startError.toUtf8();
  if (crashed)
    return QByteArrayLiteral("The program was ended by a signal.");
  return QByteArrayLiteral("The program ended with exit code ") + QByteArray::number(exitCode) + '.';
}

QString AppendPathFolder(const QString& path, const QString& folder) {
  if (folder.isEmpty())
    return path;
  if (path.isEmpty())
    return folder;
  return path + QLatin1Char(':') + folder;
}

bool RunProcess(const QString& program, const QStringList& arguments, const QString& workingFolder,
                const QString& extraPathFolder, const QByteArray& input, ProcessOutput& output,
                const QStringList& extraEnvironment) {
  ChildProcess child;
  return child.Start(program, arguments, workingFolder, extraPathFolder, output, extraEnvironment) &&
         child.Finish(input, output);
}

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess() {
  if (m_process && m_process->state() != QProcess::NotRunning) {
    m_process->kill();
    m_process->waitForFinished(-1);
  }
}

bool ChildProcess::Start(const QString& program, const QStringList& arguments, const QString& workingFolder,
                         const QString& extraPathFolder, ProcessOutput& output,
                         const QStringList& extraEnvironment) {
  output = ProcessOutput();
  m_process.reset();

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString path = AppendPathFolder(environment.value(QStringLiteral("PATH")), extraPathFolder);
  if (!extraPathFolder.isEmpty())
    environment.insert(QStringLiteral("PATH"), path);
  for (const QString& entry : extraEnvironment) {
    const qsizetype equals = entry.indexOf(QLatin1Char('='));
    if (equals > 0)
      environment.insert(entry.left(equals), entry.mid(equals + 1));
  }

  // A bare program name is looked up in the child's PATH, without its empty elements (an empty element
  // would mean the current folder).
  QString executable = program;
  if (!program.isEmpty() && !program.contains(QLatin1Char('/'))) {
    const QStringList folders = path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    executable = QStandardPaths::findExecutable(program, folders);
    if (executable.isEmpty()) {
      output.startError = QStringLiteral("The program %1 was not found.").arg(program);
      return false;
    }
  }

  auto process = std::make_unique<QProcess>();
  process->setProgram(executable);
  process->setArguments(arguments);
  process->setProcessEnvironment(environment);
  if (!workingFolder.isEmpty())
    process->setWorkingDirectory(workingFolder);
  process->setProcessChannelMode(QProcess::SeparateChannels);

  process->start(QIODevice::ReadWrite);
  if (!process->waitForStarted(-1)) {
    output.startError = process->errorString();
    return false;
  }
  output.started = true;
  m_process = std::move(process);
  return true;
}

bool ChildProcess::IsRunning() const {
  return m_process && m_process->state() != QProcess::NotRunning;
}

bool ChildProcess::Finish(const QByteArray& input, ProcessOutput& output) {
  output = ProcessOutput();
  if (!m_process) {
    output.startError = QStringLiteral("No program was started.");
    return false;
  }
  output.started = true;
  const std::unique_ptr<QProcess> process = std::move(m_process);

  // QProcess writes the buffered input whenever the child's standard input can take more and reads
  // both output pipes whenever they hold data, all inside waitForFinished, so neither transfer can
  // block the other. The write channel closes once its last byte is written.
  if (!input.isEmpty() && process->state() != QProcess::NotRunning)
    process->write(input);
  process->closeWriteChannel();
  process->waitForFinished(-1);

  output.standardOutput = process->readAllStandardOutput();
  output.standardError = process->readAllStandardError();
  if (process->state() != QProcess::NotRunning) {
    // waitForFinished gives up only on an error of its own; make sure no child outlives the call.
    process->kill();
    process->waitForFinished(-1);
    output.crashed = true;
    return false;
  }
  if (process->exitStatus() == QProcess::CrashExit) {
    output.crashed = true;
    return false;
  }
  output.exitCode = process->exitCode();
  return output.exitCode == 0;
}

bool CreateTempFolder(QString& path) {
  QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/TEX-XXXXXX"));
  if (!folder.isValid())
    return false;
  folder.setAutoRemove(false);
  path = QDir(folder.path()).absolutePath();
  return true;
}

void DeleteFolder(const QString& folder) {
  // An empty path would name the current folder; never remove that or the root.
  if (folder.isEmpty())
    return;
  QDir dir(folder);
  if (dir.isRoot())
    return;
  dir.removeRecursively();
}

QString GetEnvVariable(const QString& name) {
  return qEnvironmentVariable(name.toLocal8Bit().constData());
}
