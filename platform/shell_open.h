// Opening an address with the desktop's own handler (the browser for a web page, the mail program for
// a mail address): what a hyperlink of the information view and the About dialogs does when clicked.
// The address comes from document text, so it never reaches a shell: it is handed to xdg-open as one
// argument of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform {

class shell_opener {
 public:
  virtual ~shell_opener() = default;
  // Starts the handler for the address and returns without waiting for it. An empty address or one
  // holding a NUL byte (which an argument cannot carry) is invalid_argument, and nothing starts.
  virtual status open(std::string_view address) = 0;
};

// Starts `program address` with posix_spawnp (PATH is searched, nothing is parsed): the address is
// exactly the second element of the argument vector, whatever quotes, semicolons or "$(...)" it holds.
// The child is reaped by a thread of its own, so no zombie stays; with wait_for_exit the call waits
// for the program instead and a non-zero exit is io_error (tests point `program` at a script of theirs).
class spawn_shell_opener final : public shell_opener {
 public:
  explicit spawn_shell_opener(std::string program = "xdg-open", bool wait_for_exit = false);
  status open(std::string_view address) override;

 private:
  std::string program_;
  bool wait_for_exit_;
};

// The headless form: records every address asked for and starts nothing.
class recording_shell_opener final : public shell_opener {
 public:
  status open(std::string_view address) override;
  const std::vector<std::string>& opened() const { return opened_; }
  void clear() { opened_.clear(); }

 private:
  std::vector<std::string> opened_;
};

// The opener every caller asks: a spawn_shell_opener of xdg-open until a test installs another.
shell_opener& current_shell_opener();
// Installs o (nullptr: the xdg-open one again) and returns the one it replaces (nullptr for the default).
shell_opener* install_shell_opener(shell_opener* o);

class scoped_shell_opener {
 public:
  explicit scoped_shell_opener(shell_opener& o) : previous_(install_shell_opener(&o)) {}
  ~scoped_shell_opener() { install_shell_opener(previous_); }
  scoped_shell_opener(const scoped_shell_opener&) = delete;
  scoped_shell_opener& operator=(const scoped_shell_opener&) = delete;

 private:
  shell_opener* previous_;
};

}  // namespace platform
