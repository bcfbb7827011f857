/*
 * Default wait runs work inline and reports completion; Instance serves it whenever no other wait
 * is installed.
 */
#include "app/ChildWait.h"

namespace {

ChildWait* g_instance = nullptr;

}  // namespace

bool ChildWait::Run(const QString&, const std::function<void()>& work) {
  work();
  return true;
}

ChildWait& ChildWait::Instance() {
  static ChildWait defaultWait;
  return g_instance ? *g_instance : defaultWait;
}

void ChildWait::SetInstance(ChildWait* wait) {
  g_instance = wait;
}
