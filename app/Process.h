#pragma once
// Child processes and temporary folders.
//
// RunProcess is the one way the program starts another program (Pandoc, XeLaTeX): an argument list,
// never a shell string; the child's standard input is fed from a byte string while its standard
// output and standard error are gathered apart, so a child that writes much before it has read all of
// its input never stalls; it waits without a time-out.
#include <QByteArray>
#include <QString>
#include <QStringList>

struct ProcessOutput {
  QByteArray standardOutput;  // every byte the child wrote to standard output
  QByteArray standardError;   // every byte the child wrote to standard error
  int exitCode = -1;          // the exit code of a normal exit, else -1
  bool started = false;       // the program could be started
  bool crashed = false;       // the child was ended by a signal
  QString startError;         // why the program could not be started (empty when it was)

  // The text to show when the run failed: standard error, else standard output, else the reason
  // the program did not start or did not end normally.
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

// The PATH value for a child: `path` with `folder` appended after a ':' separator; an empty `path`
// gives `folder` alone and an empty `folder` gives `path` unchanged.
QString AppendPathFolder(const QString& path, const QString& folder);

// Makes a new private (mode 0700) uniquely named folder in the temporary directory ($TMPDIR, else
// /tmp), its name starting with "TEX". True with its absolute path, without a trailing slash, in
// `path`; false, `path` unchanged, when none could be made. The caller removes it with DeleteFolder
// on every path.
bool CreateTempFolder(QString& path);

// Removes `folder` and everything in it, sub-folders included; symbolic links inside are removed,
// never followed. An empty path does nothing. Nothing is reported.
void DeleteFolder(const QString& folder);

// The value of the program's own environment variable `name`; empty when it is not set.
QString GetEnvVariable(const QString& name);
