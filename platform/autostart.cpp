/*
 * Stores a program's path in a desktop entry file so the session starts it, and reads it back.
 * desktop_exec_line encodes the path for the Exec line and desktop_exec_program undoes that.
 * xdg_autostart works on a folder, memory_autostart on a map with no escaping. Callers reach a
 * service through current_autostart, which prefers an installed one to the XDG one.
 */
#include "platform/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/settings_store.h"

namespace platform {

namespace {

// Relative values are skipped. With neither variable usable the result is empty, and read, write
// and erase then fail with invalid_name.
std::string default_folder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/autostart";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/autostart";
  return {};
}

// The string-value escapes of the desktop-entry format: \s \n \t \r \\.
std::string unescape_value(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    const char c = v[++i];
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::string entry_path(const std::string& folder, std::string_view name) {
  return folder + "/" + std::string(name) + ".desktop";
}

}  // namespace

// Two passes, and their order matters: the first quotes the argument, the second escapes the
// finished string as a value. A single backslash in the path thus becomes two and then four, and
// /a$b ends up as "/a\\$b".
std::string desktop_exec_line(std::string_view program_path) {
  std::string quoted = "\"";
  for (char c : program_path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '%')
      out += "%%";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

// Undoes desktop_exec_line in reverse order: value escapes, then the quotes, then %%. "/a\\$b"
// becomes "/a\$b" and then /a$b. A blank value gives nullopt, but a quoted empty argument gives an
// empty string. A lone % is kept.
std::optional<std::string> desktop_exec_program(std::string_view exec_value) {
  const std::string v = unescape_value(exec_value);
  size_t i = 0;
  while (i < v.size() && v[i] == ' ') ++i;
  if (i == v.size()) return std::nullopt;
  std::string arg;
  if (v[i] == '"') {
    for (++i; i < v.size() && v[i] != '"'; ++i) {
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      arg += v[i];
    }
  } else {
    for (; i < v.size() && v[i] != ' '; ++i) arg += v[i];
  }
  std::string out;
  for (size_t j = 0; j < arg.size(); ++j) {
    out += arg[j];
    if (arg[j] == '%' && j + 1 < arg.size() && arg[j + 1] == '%') ++j;
  }
  return out;
}

xdg_autostart::xdg_autostart(std::string folder)
    : folder_(folder.empty() ? default_folder() : std::move(folder)) {}

result<std::optional<std::string>> xdg_autostart::read(std::string_view name) {
  using R = result<std::optional<std::string>>;
  if (folder_.empty() || !is_store_name(name)) return R::failure({fault::invalid_name, 0});
  struct stat st {};
  // A folder that is not there yet holds no entry; it is made by the first write.
  if (::stat(folder_.c_str(), &st) != 0) {
    if (errno == ENOENT) return R{};
    return R::failure(status_from_system(errno));
  }
  if (!S_ISDIR(st.st_mode)) return R::failure({fault::not_folder, 0});
  std::ifstream in(entry_path(folder_, name), std::ios::binary);
  if (!in) return R{};
  std::string line;
  bool in_entry = false;
  while (std::getline(in, line)) {
    // Files with CRLF line ends would otherwise fail the exact group comparison and leave a
    // carriage return in the path.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    // Exec lines of other groups are passed over, and so is TryExec=, as the match must begin at
    // the line's start.
    if (in_entry && line.rfind("Exec=", 0) == 0) return R{desktop_exec_program(line.substr(5)), {}};
  }
  return R{};
}

status xdg_autostart::write(std::string_view name, std::string_view title, std::string_view program_path) {
  if (folder_.empty() || !is_store_name(name)) return {fault::invalid_name, 0};
  // Unlike a registry key that exists on every system, the autostart folder is often missing on a fresh
  // account; the desktop autostart convention lets a program create it.
  for (size_t i = 1; i <= folder_.size(); ++i) {
    // Makes each parent in turn: for /a/b first /a, then /a/b. Those that exist are accepted
    // through EEXIST.
    if (i != folder_.size() && folder_[i] != '/') continue;
    if (::mkdir(folder_.substr(0, i).c_str(), 0700) != 0 && errno != EEXIST) return status_from_system(errno);
  }
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  // A line break in the title would start a new key line in the entry.
  for (char c : title) text += (c == '\n' || c == '\r') ? ' ' : c;
  text += "\nExec=" + desktop_exec_line(program_path) + "\nX-GNOME-Autostart-enabled=true\n";
  const std::string path = entry_path(folder_, name);
  // The text goes to a side file in the same folder and is renamed over the entry at the end, so a
  // reader finds the old entry or the complete new one, and a failed write leaves the old one in
  // place.
  const std::string side = path + ".new";
  const int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return status_from_system(errno);
  status s;
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      s = status_from_system(errno);
      break;
    }
    done += size_t(n);
  }
  // Flushed before the rename, so that after a crash the entry's name does not point at data that
  // had not reached the disk.
  if (s.ok() && ::fsync(fd) != 0) s = status_from_system(errno);
  ::close(fd);
  if (s.ok() && ::rename(side.c_str(), path.c_str()) != 0) s = status_from_system(errno);
  if (!s.ok()) ::unlink(side.c_str());
  return s;
}

status xdg_autostart::erase(std::string_view name) {
  if (folder_.empty() || !is_store_name(name)) return {fault::invalid_name, 0};
  if (::unlink(entry_path(folder_, name).c_str()) != 0 && errno != ENOENT) return status_from_system(errno);
  return {};
}

result<std::optional<std::string>> memory_autostart::read(std::string_view name) {
  using R = result<std::optional<std::string>>;
  if (unavailable) return R::failure({fault::access_denied, 0});
  auto e = entries.find(name);
  if (e == entries.end()) return R{};
  return R{e->second, {}};
}

// Unlike xdg_autostart, the map takes names without asking is_store_name, and the title is
// dropped.
status memory_autostart::write(std::string_view name, std::string_view, std::string_view program_path) {
  if (unavailable) return {fault::access_denied, 0};
  entries[std::string(name)] = std::string(program_path);
  return {};
}

status memory_autostart::erase(std::string_view name) {
  if (unavailable) return {fault::access_denied, 0};
  auto e = entries.find(name);
  if (e != entries.end()) entries.erase(e);
  return {};
}

namespace {
std::atomic<autostart_service*> installed_autostart{nullptr};
}

autostart_service& current_autostart() {
  // Built on the first call, even when another service is installed, so the environment variables
  // are read once and later changes to them are not seen.
  static xdg_autostart production;
  autostart_service* s = installed_autostart.load(std::memory_order_acquire);
  return s != nullptr ? *s : production;
}

autostart_service* install_autostart(autostart_service* s) {
  return installed_autostart.exchange(s, std::memory_order_acq_rel);
}

}  // namespace platform
