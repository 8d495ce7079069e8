// The per-user settings store: named keys holding named byte values, as the settings module keeps its
// document ("Config") and its byte count ("ConfigSize"). The production store is a folder per key under
// $XDG_CONFIG_HOME/Norvane/ with one file per value; tests use the in-memory store and make its writes fail.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform {

struct stored_value {
  std::string name;
  std::string bytes;
};

class settings_store {
 public:
  virtual ~settings_store() = default;
  // The value's bytes; not_found when the key or the value does not exist.
  virtual result<std::string> read(std::string_view key, std::string_view value) = 0;
  // Writes every value of the list into the key, creating the key when it is missing. All values are
  // written in full before any replaces its old bytes, so a write that fails (a full disk, an I/O error)
  // leaves every old value as it was.
  virtual status write(std::string_view key, const std::vector<stored_value>& values) = 0;
};

// Keys and values must be plain names: not empty, no "/" or "\", no NUL, not "." or "..".
bool is_store_name(std::string_view name);

// Values are files <root>/<key>/<value>; each is written to "<value>.new" beside it, flushed to the disk
// and renamed over the old file.
class file_settings_store final : public settings_store {
 public:
  // root: a POSIX folder; empty means $XDG_CONFIG_HOME/Norvane, or ~/.config/Norvane without it.
  explicit file_settings_store(std::string root = {});
  result<std::string> read(std::string_view key, std::string_view value) override;
  status write(std::string_view key, const std::vector<stored_value>& values) override;
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// The in-memory form. fail_writes_of names a value whose writing fails (io_error), so that a test can
// make a save fail midway; fail_reads makes every read fail.
class memory_settings_store final : public settings_store {
 public:
  result<std::string> read(std::string_view key, std::string_view value) override;
  status write(std::string_view key, const std::vector<stored_value>& values) override;

  void erase_value(std::string_view key, std::string_view value);
  void put(std::string_view key, std::string_view value, std::string bytes);
  bool has_key(std::string_view key) const { return keys_.count(std::string(key)) != 0; }

  std::string fail_writes_of;
  bool fail_reads = false;
  int writes = 0;  // successful write calls

 private:
  std::map<std::string, std::map<std::string, std::string>, std::less<>> keys_;
};

// The settings store every part of the program asks: the file store under $XDG_CONFIG_HOME/Norvane unless a
// test installed another.
settings_store& current_settings_store();
// Installs s (nullptr: the production one again) and returns the one it replaces (nullptr for the
// production one). The caller keeps s alive while it is installed.
settings_store* install_settings_store(settings_store* s);
class scoped_settings_store {
 public:
  explicit scoped_settings_store(settings_store& s) : previous_(install_settings_store(&s)) {}
  ~scoped_settings_store() { install_settings_store(previous_); }
  scoped_settings_store(const scoped_settings_store&) = delete;
  scoped_settings_store& operator=(const scoped_settings_store&) = delete;

 private:
  settings_store* previous_;
};

}  // namespace platform

namespace platform {

// The portable form keeps the document in one file beside the program. Both take framework paths.
result<std::string> read_whole_file(std::string_view path);
// Writes the bytes to a side file beside the target, flushes it and renames it over the target: the old
// file stays whole until the new one is complete.
status replace_file(std::string_view path, std::string_view bytes);

}  // namespace platform
