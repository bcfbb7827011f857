#pragma once
// ChildWait: how the program waits for work that runs child processes (Pandoc, XeLaTeX) on behalf of
// the user: opening, importing, pasting. The main window installs a wait that keeps the window painted
// and lets the user cancel; the default one, used until then (and by code without a window), runs the
// work on the calling thread and cannot be cancelled.
#include <QString>
#include <functional>

class ChildWait {
public:
  virtual ~ChildWait() = default;

  // Runs `work` to its end. True when it ran to its end; false when the user cancelled it: the child
  // process it was waiting for was killed and no other was started (CancelScope), `work` has returned,
  // and the caller drops whatever it gave. `title` names what is waited for ("Opening"). The default
  // runs `work` on the calling thread and answers true.
  virtual bool Run(const QString& title, const std::function<void()>& work);

  // The current instance; the default one until SetInstance installs another.
  static ChildWait& Instance();
  // Installs `wait` (not owned; null restores the default one).
  static void SetInstance(ChildWait* wait);
};
