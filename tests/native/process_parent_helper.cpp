// Started by tst_process as the parent of a child that RunProcess runs. With one argument <file>, the
// child writes its process id into <file> and becomes "sleep 600"; the test reads the descriptors that
// the child holds, kills this process meanwhile and watches the child. Before the run this process
// opens a descriptor without close-on-exec at 57, as a library of the program might, which the child
// must not hold. With a second argument "grandchild", the child starts "sleep 4321.9" of its own, writes
// both process ids ("<child> <grandchild>") into <file> and waits; the test ends this process with a
// signal and watches both.
#include <QCoreApplication>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app/Process.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const bool grandchild = argc == 3 && std::strcmp(argv[2], "grandchild") == 0;
  if (argc != 2 && !grandchild)
    return 2;
  const int open = ::open("/dev/null", O_RDONLY);
  if (open < 0 || ::dup2(open, 57) != 57)
    return 3;
  const QString script = grandchild
                             ? QStringLiteral("sleep 4321.9 & echo \"$$ $!\" > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; wait")
                             : QStringLiteral("echo $$ > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; exec sleep 600");
  ProcessOutput output;
  RunProcess(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), QString::fromLocal8Bit(argv[1])},
             QString(), QString(), QByteArray(), output);
  return 0;
}
