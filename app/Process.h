#pragma once
// Child processes and temporary folders.
//
// RunProcess is the one way the program starts another program (Pandoc, XeLaTeX): an argument list,
// never a shell string; the child's standard input is fed from a byte string while its standard
// output and standard error are gathered apart, so a child that writes much before it has read all of
// its input never stalls; it waits without a time-out. ChildProcess is the same run in two steps, for a
// child started before its input is known.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class QProcess;

// A request to cancel one piece of work, set from any thread.
class CancelFlag {
public:
  void Cancel() { m_cancelled.store(true); }
  bool IsCancelled() const { return m_cancelled.load(); }

private:
  std::atomic<bool> m_cancelled{false};
};

// While alive, ties the children that RunProcess and ChildProcess::Finish run on the constructing thread
// to `flag`: once it is set, the running child is killed and waited for, no further child starts, and
// each such run fails with `cancelled` set. Scopes nest; the innermost one counts. Without a scope a run
// waits for its child without a check.
class CancelScope {
public:
  explicit CancelScope(const CancelFlag& flag);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

  // True when the calling thread has a scope whose flag is set.
  static bool Cancelled();
  // True when the calling thread has a scope.
  static bool Active();

private:
  const CancelFlag* m_previous;
};

struct ProcessOutput {
  QByteArray standardOutput;  // every byte the child wrote to standard output
  QByteArray standardError;   // every byte the child wrote to standard error
  int exitCode = -1;          // the exit code of a normal exit, else -1
  bool started = false;       // the program could be started
  bool crashed = false;       // the child was ended by a signal
  bool cancelled = false;     // the work was cancelled: the child was killed, or never started
  QString startError;         // why the program could not be started (empty when it was)

  // The text to show when the run failed: that it was cancelled; else standard error, else standard
  // output, else the reason the program did not start or did not end normally.
  QByteArray FailureText() const;
};

// Runs `program` with `arguments` in `workingFolder` (the current folder when empty), with
// `extraPathFolder` appended to the child's PATH (nothing appended when empty; never an empty PATH
// element). A `program` without a slash is looked up in that PATH of the child's, never in the current
// folder. This process's own environment is not changed. Writes all of `input` to the child's
// standard input, then closes it (a child that ends without reading it all is not a failure).
// True exactly when the child started and ended normally with exit code 0; a child ended by a signal
// is a failure. `output` is reset and filled in every case: what the child wrote, also on failure.
// `environment` holds "NAME=value" entries that are set for the child alone (after PATH is made).
bool RunProcess(const QString& program, const QStringList& arguments, const QString& workingFolder,
                const QString& extraPathFolder, const QByteArray& input, ProcessOutput& output,
                const QStringList& environment = {});

// The "NAME=value" entries (for RunProcess's `environment`) that have a child put its temporary files
// into `folder`: TMPDIR, TMP and TEMP. So whatever a child leaves there when it is killed goes with the
// folder. Empty for an empty `folder`.
QStringList TempFolderEnvironment(const QString& folder);

// RunProcess in two steps: Start starts the child, whose standard input stays open, and Finish later
// gives it its input and waits for its end. One object runs one child.
class ChildProcess {
public:
  ChildProcess();
  // Ends a child that was started and not finished (killed, and waited for).
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the child as RunProcess does (same arguments). False when it could not be started, with the
  // reason in `output` (reset first, as RunProcess fills it).
  bool Start(const QString& program, const QStringList& arguments, const QString& workingFolder,
             const QString& extraPathFolder, ProcessOutput& output, const QStringList& environment = {});
  // True while a started child has not ended (it may still be waiting for its input).
  bool IsRunning() const;
  // Writes all of `input` to the started child, closes its standard input and waits without a time-out
  // for its end; `output` and the result as RunProcess gives them (a child that has ended already
  // gives what it wrote, and its input is dropped). False, with the reason in `output`, when no child
  // was started. A child is finished once.
  bool Finish(const QByteArray& input, ProcessOutput& output);

private:
  std::unique_ptr<QProcess> m_process;
  std::atomic<int>* m_groupSlot = nullptr;  // where the child's process group is listed; null: not listed
};

// Has the signals that end the program from outside (SIGHUP: its terminal closed; SIGINT: Ctrl+C;
// SIGTERM) first end the process groups of the children that RunProcess and ChildProcess run, with
// everything those started, and then end the program by the same signal with its default action.
// Leaves a signal alone that is ignored or has a handler of its own. Each start of a child calls it
// (a library that set the signals back to their defaults in between is overruled then); call it
// again once such a library has started.
void EndChildrenWithTheProgram();

// The PATH value for a child: `path` with `folder` appended after a ':' separator; an empty `path`
// gives `folder` alone and an empty `folder` gives `path` unchanged.
QString AppendPathFolder(const QString& path, const QString& folder);

// Makes a new private (mode 0700) uniquely named folder in the temporary directory ($TMPDIR, else
// /tmp), named TempFolderTemplate("TEX"). True with its absolute path, without a trailing slash, in
// `path`; false, `path` unchanged, when none could be made. The caller removes it with DeleteFolder
// on every path.
bool CreateTempFolder(QString& path);

// The QTemporaryDir template of a temporary folder of this process: the temporary directory, then
// `prefix` ("TEX", "orvel-html"), "-", this process's id, "_" and six characters that the folder's
// maker chooses. The id tells RemoveLeftoverTempFolders whose folder it is.
QString TempFolderTemplate(const QString& prefix);

// Removes from the temporary directory the folders of this program ("TEX-<id>_XXXXXX" and
// "orvel-html-<id>_XXXXXX") whose process no longer runs: left behind by an instance that was killed.
// Folders of a running process (another instance's included), of another user, symbolic links and
// every other name are left alone. Returns how many were removed.
int RemoveLeftoverTempFolders();

// Removes `folder` and everything in it, sub-folders included; symbolic links inside are removed,
// never followed. An empty path does nothing. Nothing is reported.
void DeleteFolder(const QString& folder);

// The value of the program's own environment variable `name`; empty when it is not set.
QString GetEnvVariable(const QString& name);
