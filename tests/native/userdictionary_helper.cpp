// Started twice at once by tst_userdictionary, standing in for two windows: waits for a line on its
// standard input (so that both start their change at the same moment), then adds the word given as its
// argument to the user's dictionary. Exit code 0 when the word was added; otherwise the reason goes to
// standard error.
#include <QCoreApplication>
#include <cstdio>

#include "view/UserDictionary.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc != 2)
    return 2;
  char line[8];
  if (!std::fgets(line, sizeof line, stdin))
    return 3;
  QString error;
  if (!UserDictionary::AddWord(QString::fromLocal8Bit(argv[1]), error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  return 0;
}
