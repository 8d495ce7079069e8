// Starting the program with the desktop session: one XDG autostart entry per program,
// $XDG_CONFIG_HOME/autostart/<name>.desktop, whose Exec line holds the program's path. The application
// compares what an entry holds with its own path; the in-memory form lets tests play moved programs and
// folders that cannot be opened.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

class autostart_service {
 public:
  virtual ~autostart_service() = default;
  // The program path of the entry's Exec line (its first argument, unquoted); empty when there is no
  // entry or it has no Exec line. A failure when the autostart folder cannot be read.
  virtual result<std::optional<std::string>> read(std::string_view name) = 0;
  // Writes the entry; title is its Name line.
  virtual status write(std::string_view name, std::string_view title, std::string_view program_path) = 0;
  // A missing entry is no error.
  virtual status erase(std::string_view name) = 0;
};

// Exec=<the path quoted and escaped by the desktop-entry rules>: inside the double quotes ", `, $ and a
// backslash take a backslash, the value's own escaping doubles every backslash again, and % becomes %%.
std::string desktop_exec_line(std::string_view program_path);
// The first argument of an Exec value (after the value's own unescaping), or empty for none.
std::optional<std::string> desktop_exec_program(std::string_view exec_value);

class xdg_autostart final : public autostart_service {
 public:
  // folder: a POSIX folder; empty means $XDG_CONFIG_HOME/autostart or ~/.config/autostart.
  explicit xdg_autostart(std::string folder = {});
  result<std::optional<std::string>> read(std::string_view name) override;
  status write(std::string_view name, std::string_view title, std::string_view program_path) override;
  status erase(std::string_view name) override;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

class memory_autostart final : public autostart_service {
 public:
  result<std::optional<std::string>> read(std::string_view name) override;
  status write(std::string_view name, std::string_view title, std::string_view program_path) override;
  status erase(std::string_view name) override;

  bool unavailable = false;                                 // the folder "cannot be opened": every call fails
  std::map<std::string, std::string, std::less<>> entries;  // name -> program path
};

// The autostart service every part of the program asks: the XDG autostart folder unless a test installed
// another.
autostart_service& current_autostart();
// Installs s (nullptr: the production one again) and returns the one it replaces (nullptr for the
// production one). The caller keeps s alive while it is installed.
autostart_service* install_autostart(autostart_service* s);
class scoped_autostart {
 public:
  explicit scoped_autostart(autostart_service& s) : previous_(install_autostart(&s)) {}
  ~scoped_autostart() { install_autostart(previous_); }
  scoped_autostart(const scoped_autostart&) = delete;
  scoped_autostart& operator=(const scoped_autostart&) = delete;

 private:
  autostart_service* previous_;
};

}  // namespace platform
