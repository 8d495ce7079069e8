/*
 * Claims a lock file named after the program when the object is built, so that a second process
 * learns from the refused lock that one is already running; closing the descriptor gives the claim
 * up.
 */
#include "app/com_program.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace app {

cInstanceLock::cInstanceLock(const std::string& mutex_name, const std::string& folder) {
  std::string dir = folder;
  if (dir.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    dir = runtime != nullptr && *runtime != '\0' ? std::string(runtime)
                                                 : std::filesystem::temp_directory_path(ec).string();
    if (dir.empty()) dir = "/tmp";
  }
  mPath = dir + "/" + mutex_name + ".lock";
  // Close-on-exec keeps programs started from here from inheriting the descriptor and holding the
  // lock on.
  mFd = ::open(mPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (mFd < 0) return;  // no lock file: this instance runs
  if (::flock(mFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) mFirst = false;
}

cInstanceLock::~cInstanceLock() {
  if (mFd >= 0) ::close(mFd);
}

}  // namespace app
