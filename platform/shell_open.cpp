/*
 * Hands an address to a child process, or merely records it, once a shared check has refused empty
 * text and embedded NULs. Callers reach an opener through an atomic pointer that can be swapped;
 * null selects the built-in one. A failed spawn comes back as a status, while the child's exit
 * code counts only for an opener built to wait.
 */
#include "platform/shell_open.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {
namespace {

bool valid_address(std::string_view address) {
  return !address.empty() && address.find('\0') == std::string_view::npos;
}

int wait_child(pid_t pid) {
  int wstatus = 0;
  // A signal can cut waitpid short with EINTR; without the retry the child would stay unreaped.
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // An exit with 3 gives 3; death by a signal gives -1, which open also treats as failure.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

std::atomic<shell_opener*> installed{nullptr};

}  // namespace

spawn_shell_opener::spawn_shell_opener(std::string program, bool wait_for_exit)
    : program_(std::move(program)), wait_for_exit_(wait_for_exit) {}

status spawn_shell_opener::open(std::string_view address) {
  if (!valid_address(address)) return status{fault::invalid_argument, 0};
  // The argument vector needs writable, NUL-terminated strings, which a string_view does not
  // promise, so both are copied.
  std::string program = program_;
  std::string argument(address);
  // posix_spawn takes non-const strings for historical reasons; it does not write them.
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) return status_from_system(error);
  if (wait_for_exit_) {
    return wait_child(pid) == 0 ? status{} : status{fault::io_error, 0};
  }
  // xdg-open hands the address on and ends soon; the thread only collects its exit.
  std::thread([pid] { wait_child(pid); }).detach();
  return status{};
}

status recording_shell_opener::open(std::string_view address) {
  if (!valid_address(address)) return status{fault::invalid_argument, 0};
  opened_.emplace_back(address);
  return status{};
}

shell_opener& current_shell_opener() {
  static spawn_shell_opener xdg_open;
  shell_opener* o = installed.load();
  return o != nullptr ? *o : xdg_open;
}

shell_opener* install_shell_opener(shell_opener* o) { return installed.exchange(o); }

}  // namespace platform
