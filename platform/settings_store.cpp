#include "platform/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/paths.h"

namespace platform {

namespace {

std::string default_root() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // The XDG base-directory rules say a relative XDG_CONFIG_HOME is invalid and to be ignored.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/Norvane";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/Norvane";
  return {};
}

status make_folders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return status_from_system(errno);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return status_from_system(errno);
  if (!S_ISDIR(st.st_mode)) return {fault::not_folder, 0};
  return {};
}

status write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return status_from_system(errno);
    }
    done += size_t(n);
  }
  return {};
}

// The new bytes under a side name, flushed: after this only a rename is left to do.
status write_side_file(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return status_from_system(errno);
  status s = write_all(fd, bytes);
  if (s.ok() && ::fsync(fd) != 0) s = status_from_system(errno);
  if (::close(fd) != 0 && s.ok()) s = status_from_system(errno);
  if (!s.ok()) ::unlink(path.c_str());
  return s;
}

}  // namespace

bool is_store_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

file_settings_store::file_settings_store(std::string root)
    : root_(root.empty() ? default_root() : std::move(root)) {}

result<std::string> file_settings_store::read(std::string_view key, std::string_view value) {
  using R = result<std::string>;
  if (root_.empty() || !is_store_name(key) || !is_store_name(value))
    return R::failure({fault::invalid_name, 0});
  const std::string path = root_ + "/" + std::string(key) + "/" + std::string(value);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return R::failure(status_from_system(errno));
  std::string out;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const status s = status_from_system(errno);
      ::close(fd);
      return R::failure(s);
    }
    if (n == 0) break;
    out.append(buffer, size_t(n));
  }
  ::close(fd);
  return R{std::move(out), {}};
}

status file_settings_store::write(std::string_view key, const std::vector<stored_value>& values) {
  if (root_.empty() || !is_store_name(key)) return {fault::invalid_name, 0};
  for (const stored_value& v : values)
    if (!is_store_name(v.name)) return {fault::invalid_name, 0};
  const std::string folder = root_ + "/" + std::string(key);
  if (status s = make_folders(folder); !s.ok()) return s;
  std::vector<std::string> written;
  for (const stored_value& v : values) {
    const std::string side = folder + "/" + v.name + ".new";
    if (status s = write_side_file(side, v.bytes); !s.ok()) {
      for (const std::string& w : written) ::unlink(w.c_str());
      return s;
    }
    written.push_back(side);
  }
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string target = folder + "/" + values[i].name;
    if (::rename(written[i].c_str(), target.c_str()) != 0) {
      const status s = status_from_system(errno);
      for (size_t j = i; j < written.size(); ++j) ::unlink(written[j].c_str());
      return s;
    }
  }
  // The renames reach the disk with the folder's own entry list.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

result<std::string> memory_settings_store::read(std::string_view key, std::string_view value) {
  using R = result<std::string>;
  if (fail_reads) return R::failure({fault::io_error, 0});
  auto k = keys_.find(key);
  if (k == keys_.end()) return R::failure({fault::not_found, 0});
  auto v = k->second.find(std::string(value));
  if (v == k->second.end()) return R::failure({fault::not_found, 0});
  return R{v->second, {}};
}

status memory_settings_store::write(std::string_view key, const std::vector<stored_value>& values) {
  if (!is_store_name(key)) return {fault::invalid_name, 0};
  for (const stored_value& v : values) {
    if (!is_store_name(v.name)) return {fault::invalid_name, 0};
    if (!fail_writes_of.empty() && v.name == fail_writes_of) return {fault::io_error, 0};
  }
  auto& k = keys_[std::string(key)];
  for (const stored_value& v : values) k[v.name] = v.bytes;
  ++writes;
  return {};
}

void memory_settings_store::erase_value(std::string_view key, std::string_view value) {
  auto k = keys_.find(key);
  if (k != keys_.end()) k->second.erase(std::string(value));
}

void memory_settings_store::put(std::string_view key, std::string_view value, std::string bytes) {
  keys_[std::string(key)][std::string(value)] = std::move(bytes);
}

result<std::string> read_whole_file(std::string_view path) {
  using R = result<std::string>;
  const result<std::string> posix = to_posix_path(path);
  if (!posix.ok()) return R::failure(posix.error);
  const int fd = ::open(posix.value.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return R::failure(status_from_system(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return R::failure({fault::not_regular, 0});
  }
  std::string out;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const status s = status_from_system(errno);
      ::close(fd);
      return R::failure(s);
    }
    if (n == 0) break;
    out.append(buffer, size_t(n));
  }
  ::close(fd);
  return R{std::move(out), {}};
}

status replace_file(std::string_view path, std::string_view bytes) {
  const result<std::string> posix = to_posix_path(path);
  if (!posix.ok()) return posix.error;
  const std::string side = posix.value + ".new";
  if (status s = write_side_file(side, std::string(bytes)); !s.ok()) return s;
  if (::rename(side.c_str(), posix.value.c_str()) != 0) {
    const status s = status_from_system(errno);
    ::unlink(side.c_str());
    return s;
  }
  return {};
}

namespace {
std::atomic<settings_store*> installed_settings_store{nullptr};
}

settings_store& current_settings_store() {
  static file_settings_store production;
  settings_store* s = installed_settings_store.load(std::memory_order_acquire);
  return s != nullptr ? *s : production;
}

settings_store* install_settings_store(settings_store* s) {
  return installed_settings_store.exchange(s, std::memory_order_acq_rel);
}

}  // namespace platform
