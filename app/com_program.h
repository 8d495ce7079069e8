// The program body: one instance per program name, the built-in files registered, the digit glyph sets
// built, the main window created and run on the GTK window system until it closes.
#pragma once

#include <memory>
#include <string>

#include "app/com_host.h"
#include "app/com_host_seams.h"

namespace app {

// The single-instance lock: an exclusive flock on "<mutex name>.lock" in $XDG_RUNTIME_DIR (the temp
// folder without it). Held while the object lives; the system lets it go when the process ends.
class cInstanceLock {
 public:
  explicit cInstanceLock(const std::string& mutex_name, const std::string& folder = {});
  ~cInstanceLock();
  cInstanceLock(const cInstanceLock&) = delete;
  cInstanceLock& operator=(const cInstanceLock&) = delete;
  // False only when another process holds the lock: any other failure lets this instance run.
  bool First() const { return mFirst; }
  const std::string& Path() const { return mPath; }

 private:
  int mFd = -1;
  bool mFirst = true;
  std::string mPath;
};

// Runs the clock; answers the process's exit code. A second start of the same program ends at once
// with 0, showing nothing.
int run_program();

}  // namespace app
