#include "app/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <limits>
#include <new>
#include <type_traits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

thread_local const CancelFlag* t_cancel = nullptr;

// How often a run under a CancelScope looks at its flag while the child runs.
constexpr int kCancelCheckMs = 50;

// Marks every descriptor from `first` up close-on-exec. Runs in the child between fork and exec, so
// it calls nothing but system calls.
void MarkDescriptorsCloseOnExec(int first) {
  if (::close_range(unsigned(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0)
    return;
  struct rlimit limit {};
  const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                          ? qMin<rlim_t>(limit.rlim_cur, 1 << 20)
                          : 1 << 16;
  for (rlim_t fd = rlim_t(first); fd < last; ++fd) {
    const int flags = ::fcntl(int(fd), F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC))
      ::fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
  }
}

// The names RemoveLeftoverTempFolders looks at: a prefix of this program, the process id, six characters.
const QRegularExpression& LeftoverName() {
  static const QRegularExpression name(QStringLiteral("^(?:TEX|orvel-html)-([1-9][0-9]{0,9})_[A-Za-z0-9]{6}$"));
  return name;
}

// The process groups of the running children, for the handler of the signals that end the program
// (SIGHUP, SIGINT, SIGTERM): it ends each group before the program ends, which would otherwise leave
// the programs that a child started (XeLaTeX's PDF driver, Pandoc's filters) running, since each child
// leads a group of its own that the terminal's signals do not reach. A fixed table of atomic slots in
// memory shared with the children: the parent reserves a slot before it starts a child, and the child
// itself writes its process id there between fork and exec, so its group is in the table before it can
// start anything. The handler only reads the table, and calls nothing but system calls.
constexpr int kGroupSlots = 64;
constexpr pid_t kSlotFree = 0;
constexpr pid_t kSlotReserved = -1;
static_assert(std::atomic<pid_t>::is_always_lock_free, "the slots are read in a signal handler");
static_assert(std::is_same_v<pid_t, int>, "ChildProcess keeps its slot as std::atomic<int>*");

std::atomic<std::atomic<pid_t>*> g_groupSlots{nullptr};

std::atomic<pid_t>* GroupSlots() {
  static std::atomic<pid_t>* const table = [] {
    void* memory = ::mmap(nullptr, sizeof(std::atomic<pid_t>) * kGroupSlots, PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
      return static_cast<std::atomic<pid_t>*>(nullptr);
    auto* made = static_cast<std::atomic<pid_t>*>(memory);
    for (int i = 0; i < kGroupSlots; ++i)
      new (&made[i]) std::atomic<pid_t>(kSlotFree);
    g_groupSlots.store(made);
    return made;
  }();
  return table;
}

// A slot for a child about to start; null when the table is full or could not be made (the child then
// runs unlisted, as it would without the table).
std::atomic<pid_t>* ReserveGroupSlot() {
  std::atomic<pid_t>* table = GroupSlots();
  for (int i = 0; table && i < kGroupSlots; ++i) {
    pid_t expected = kSlotFree;
    if (table[i].compare_exchange_strong(expected, kSlotReserved))
      return &table[i];
  }
  return nullptr;
}

void ReleaseGroupSlot(std::atomic<pid_t>* slot) {
  if (slot)
    slot->store(kSlotFree);
}

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM};

// Ends every listed child's group, then the program by `signal` with the signal's default action, so
// that whoever waits for the program sees it ended by that signal.
void EndChildrenThenProgram(int signal) {
  if (std::atomic<pid_t>* table = g_groupSlots.load()) {
    for (int i = 0; i < kGroupSlots; ++i) {
      const pid_t group = table[i].load();
      if (group > 0)
        ::kill(-group, SIGKILL);
    }
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: the default action of these signals ends the process
}

// Kills the started child of `process` together with the processes it started: the child leads a
// process group of its own (see ChildProcess::Start), which every descendant that did not leave it
// shares. Then waits for the child's end.
void KillChildAndGroup(QProcess& process) {
  const qint64 pid = process.processId();
  if (pid > 0 && process.state() != QProcess::NotRunning)
    ::kill(-pid_t(pid), SIGKILL);
  process.kill();
  process.waitForFinished(-1);
}

// True when no process `pid` exists (one of another user's counts as existing).
// Why `executable` could not be started in `workingFolder`, naming it: what is wrong with the file or the
// folder when that can be told, else the system's reason (`systemReason`, "execve: ..." and the like).
QString StartFailure(const QString& executable, const QString& workingFolder, const QString& systemReason) {
  if (executable.isEmpty())
    return QStringLiteral("No program was named to start.");
  const QFileInfo file(executable);
  QString why;
  if (!file.exists())
    why = QStringLiteral("it does not exist");
  else if (file.isDir())
    why = QStringLiteral("it is a folder, not a program");
  else if (!(file.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther)))
    why = QStringLiteral("it is not an executable file");
  else if (!workingFolder.isEmpty() && !QFileInfo(workingFolder).isDir())
    why = QStringLiteral("its working folder \u201C%1\u201D does not exist").arg(workingFolder);
  else if (systemReason.contains(QLatin1String("Exec format error")))
    why = QStringLiteral("it is not a program that this system can run");
  else
    why = systemReason;
  return QStringLiteral("The program \u201C%1\u201D could not be started: %2.").arg(executable, why);
}

bool ProcessIsGone(qint64 pid) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
    return false;
  return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

CancelScope::CancelScope(const CancelFlag& flag) : m_previous(t_cancel) {
  t_cancel = &flag;
}

CancelScope::~CancelScope() {
  t_cancel = m_previous;
}

bool CancelScope::Cancelled() {
  return t_cancel && t_cancel->IsCancelled();
}

bool CancelScope::Active() {
  return t_cancel != nullptr;
}

void EndChildrenWithTheProgram() {
  GroupSlots();
  for (const int signal : kEndingSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
        current.sa_handler != SIG_DFL)
      continue;  // ignored (started under nohup), or handled by the program already
    struct sigaction action {};
    action.sa_handler = EndChildrenThenProgram;
    sigemptyset(&action.sa_mask);
    for (const int other : kEndingSignals)
      sigaddset(&action.sa_mask, other);
    ::sigaction(signal, &action, nullptr);
  }
}

QByteArray ProcessOutput::FailureText() const {
  if (cancelled)
    return QByteArrayLiteral("The program was cancelled.");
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
  if (m_process && m_process->state() != QProcess::NotRunning)
    KillChildAndGroup(*m_process);
  ReleaseGroupSlot(m_groupSlot);
}

bool ChildProcess::Start(const QString& program, const QStringList& arguments, const QString& workingFolder,
                         const QString& extraPathFolder, ProcessOutput& output,
                         const QStringList& extraEnvironment) {
  output = ProcessOutput();
  if (m_process && m_process->state() != QProcess::NotRunning)
    KillChildAndGroup(*m_process);
  m_process.reset();
  ReleaseGroupSlot(m_groupSlot);
  m_groupSlot = nullptr;
  if (CancelScope::Cancelled()) {
    output.cancelled = true;
    output.startError = QStringLiteral("The program was not started: the work was cancelled.");
    return false;
  }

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
      output.startError = QStringLiteral("The program \u201C%1\u201D was not found in any folder of PATH.").arg(program);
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
  // The child keeps only its three standard streams (this process's other descriptors, such as the web
  // engine's sockets, would keep the engine's processes alive) and is killed when the starting thread
  // ends; should that have happened before the signal was asked for, it ends at once. It leads a
  // process group of its own, so that the programs it starts (XeLaTeX's PDF driver, Pandoc's filters)
  // are killed with it; the group is listed for the signals that end the program before anything in it
  // can start another program.
  EndChildrenWithTheProgram();
  std::atomic<pid_t>* const slot = ReserveGroupSlot();
  const pid_t parent = ::getpid();
  process->setChildProcessModifier([parent, slot] {
    ::setpgid(0, 0);
    if (slot)
      slot->store(::getpid());
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
      ::_exit(127);
    MarkDescriptorsCloseOnExec(3);
  });

  process->start(QIODevice::ReadWrite);
  if (!process->waitForStarted(-1)) {
    output.startError = StartFailure(executable, workingFolder, process->errorString());
    process.reset();
    ReleaseGroupSlot(slot);
    return false;
  }
  output.started = true;
  m_process = std::move(process);
  m_groupSlot = slot;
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
  // Every way out of here has seen the child end: its group leaves the table.
  const auto releaseSlot = qScopeGuard([this] {
    ReleaseGroupSlot(m_groupSlot);
    m_groupSlot = nullptr;
  });

  // QProcess writes the buffered input whenever the child's standard input can take more and reads
  // both output pipes whenever they hold data, all inside waitForFinished, so neither transfer can
  // block the other. The write channel closes once its last byte is written.
  if (!input.isEmpty() && process->state() != QProcess::NotRunning)
    process->write(input);
  process->closeWriteChannel();
  if (!CancelScope::Active()) {
    process->waitForFinished(-1);
  } else {
    while (process->state() != QProcess::NotRunning && !CancelScope::Cancelled()) {
      if (!process->waitForFinished(kCancelCheckMs) && process->error() != QProcess::Timedout)
        break;
    }
    if (process->state() != QProcess::NotRunning && CancelScope::Cancelled()) {
      KillChildAndGroup(*process);
      output.standardOutput = process->readAllStandardOutput();
      output.standardError = process->readAllStandardError();
      output.cancelled = true;
      return false;
    }
  }

  output.standardOutput = process->readAllStandardOutput();
  output.standardError = process->readAllStandardError();
  if (process->state() != QProcess::NotRunning) {
    // waitForFinished gives up only on an error of its own; make sure no child outlives the call.
    KillChildAndGroup(*process);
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

QString TempFolderTemplate(const QString& prefix) {
  return QDir::tempPath() + QLatin1Char('/') + prefix + QLatin1Char('-') + QString::number(::getpid()) +
         QStringLiteral("_XXXXXX");
}

int RemoveLeftoverTempFolders() {
  const QString temp = QDir::tempPath();
  int removed = 0;
  for (const QString& name : QDir(temp).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    const QRegularExpressionMatch match = LeftoverName().match(name);
    if (!match.hasMatch() || !ProcessIsGone(match.captured(1).toLongLong()))
      continue;
    const QString path = temp + QLatin1Char('/') + name;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
      continue;
    if (QDir(path).removeRecursively())
      ++removed;
  }
  return removed;
}

QStringList TempFolderEnvironment(const QString& folder) {
  if (folder.isEmpty())
    return {};
  return {QStringLiteral("TMPDIR=") + folder, QStringLiteral("TMP=") + folder, QStringLiteral("TEMP=") + folder};
}

bool CreateTempFolder(QString& path) {
  QTemporaryDir folder(TempFolderTemplate(QStringLiteral("TEX")));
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
