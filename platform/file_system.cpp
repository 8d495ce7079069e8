/*
 * Turns framework path names into POSIX ones and reads or changes the named entries through direct
 * system calls. A service that takes a name converts it first and stops there if that fails.
 * Questions about kind, size and attributes run through inspect to probe_entry, which merges what
 * statx reports with the words that read_kept finds in the extended attribute; set_attributes is
 * the writing side, through write_kept and chmod. No state is held here between calls, but the
 * process's current folder is shared: set_current_folder changes it and full_path builds on it.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/entry_probe.h"
#include "platform/paths.h"

namespace platform {
namespace {

// The attributes Linux has no place for live in one extended attribute of the entry, as readable words
// ("archive hidden"), so `getfattr -n user.dialora.attributes` shows them.
constexpr const char* kept_attributes_name = "user.dialora.attributes";
// The mask of bits that may be stored as words. read_only is left out because it lives in the
// permission bits, and folder and compressed because they are reported only.
constexpr attribute_set kept_attributes =
    attribute::archive | attribute::hidden | attribute::system | attribute::temporary;

struct attribute_word {
  attribute_set bit;
  std::string_view word;
};
// Used in both directions: write_kept writes the words in this order and read_kept looks them up.
// Changing a word makes entries stored under the old one read as if the bit were not set.
constexpr attribute_word attribute_words[] = {
    {attribute::archive, "archive"},
    {attribute::hidden, "hidden"},
    {attribute::system, "system"},
    {attribute::temporary, "temporary"},
};

// Must run straight after the failing call, before anything else can change errno.
status system_failure() { return status_from_system(errno); }

// Splits the stored value at spaces and collects the bits of the words it knows; unknown words are
// skipped. A value longer than the buffer makes getxattr fail and so reads as no bits; the four
// known words joined take 31 bytes.
attribute_set read_kept(const std::string& posix_path) {
  char text[128];
  const ssize_t n = getxattr(posix_path.c_str(), kept_attributes_name, text, sizeof text);
  if (n <= 0) return 0;  // none kept, or a file system without extended attributes
  // getxattr adds no terminating null, so the length has to come from n.
  const std::string_view value(text, static_cast<std::size_t>(n));
  attribute_set bits = 0;
  std::size_t start = 0;
  while (start < value.size()) {
    std::size_t end = value.find(' ', start);
    if (end == std::string_view::npos) end = value.size();
    for (const attribute_word& w : attribute_words)
      if (value.substr(start, end - start) == w.word) bits |= w.bit;
    // Steps over the space. For "archive hidden" the words are at 0 to 7 and 8 to 14, then start
    // is 15 and the loop ends.
    start = end + 1;
  }
  return bits;
}

// Replaces the stored set as a whole. An empty set removes the attribute instead of storing an
// empty value.
status write_kept(const std::string& posix_path, attribute_set bits) {
  bits &= kept_attributes;
  int rc;
  if (bits == 0) {
    rc = removexattr(posix_path.c_str(), kept_attributes_name);
    // Nothing there to remove is already the wanted state.
    if (rc != 0 && errno == ENODATA) rc = 0;
  } else {
    std::string value;
    for (const attribute_word& w : attribute_words) {
      if ((bits & w.bit) == 0) continue;
      if (!value.empty()) value += ' ';
      value += w.word;
    }
    rc = setxattr(posix_path.c_str(), kept_attributes_name, value.data(), value.size(), 0);
  }
  // A file system without extended attributes cannot keep these bits: they are ignored there.
  if (rc != 0 && errno == EOPNOTSUPP) rc = 0;
  return rc == 0 ? status{} : system_failure();
}

// Counts in units of 100 ns: 1 second and 500 ns after the POSIX epoch become 10,000,000 + 5 plus
// the epoch offset.
file_time to_file_time(const statx_timestamp& ts) {
  // Times before 1601 read as its epoch; times beyond the year 30828 as the largest file time.
  constexpr std::int64_t earliest = -file_time_posix_epoch / 10'000'000;
  // The last whole second is given up so that adding the fraction, up to 9,999,999 units, cannot
  // overflow.
  constexpr std::int64_t latest = (INT64_MAX - file_time_posix_epoch) / 10'000'000 - 1;
  if (ts.tv_sec < earliest) return 0;
  if (ts.tv_sec > latest) return INT64_MAX;
  return ts.tv_sec * 10'000'000 + ts.tv_nsec / 100 + file_time_posix_epoch;
}

// The last component of a POSIX path, a trailing "/" ignored.
std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // "/a/b/" gives "b". For the root "/" the slash stays in the loop above and the result is empty.
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

result<std::string> posix_of(std::string_view framework_path) { return to_posix_path(framework_path); }

}  // namespace

namespace detail {

result<entry_info> probe_entry(const std::string& posix_path) {
  using r = result<entry_info>;
  struct statx sx{};
  constexpr unsigned wanted = STATX_BASIC_STATS | STATX_BTIME;
  bool link_itself = false;
  if (statx(AT_FDCWD, posix_path.c_str(), AT_STATX_SYNC_AS_STAT, wanted, &sx) != 0) {
    // Saved because the second statx overwrites errno; if that one fails too, the caller gets the
    // reason the followed path failed.
    const int first_error = errno;
    // A link whose target is gone is still an entry of its folder: report the link.
    if (first_error != ENOENT ||
        statx(AT_FDCWD, posix_path.c_str(), AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, wanted, &sx) != 0) {
      return r::failure(status_from_system(first_error));
    }
    // Remembered because getxattr follows links and would look for the missing target.
    link_itself = true;
  }
  entry_info info;
  const bool folder = S_ISDIR(sx.stx_mode);
  info.kind = folder ? entry_kind::folder : entry_kind::file;
  info.size = folder ? 0 : sx.stx_size;
  info.written = to_file_time(sx.stx_mtime);
  info.accessed = to_file_time(sx.stx_atime);
  // stx_mask tells whether the file system really supplied a creation time; without that bit the
  // field means nothing.
  info.created = (sx.stx_mask & STATX_BTIME) != 0 ? to_file_time(sx.stx_btime) : info.written;

  attribute_set bits = link_itself ? 0 : read_kept(posix_path);
  // The owner's write bit alone decides, whoever is asking; set_attributes tests the same bit.
  if ((sx.stx_mode & S_IWUSR) == 0) bits |= attribute::read_only;
  if (folder) bits |= attribute::folder;
  const std::string_view name = last_component(posix_path);
  // The size test exempts "." and the comparison "..", which are folder references rather than
  // hidden names.
  if (name.size() > 1 && name.front() == '.' && name != "..") bits |= attribute::hidden;
  if ((sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_COMPRESSED) != 0) bits |= attribute::compressed;
  // normal stands in for an empty set and is not combined with other bits.
  info.attributes = bits == 0 ? attribute::normal : bits;
  return r{info, {}};
}

}  // namespace detail

result<entry_info> inspect(std::string_view path) {
  const result<std::string> posix = posix_of(path);
  if (!posix.ok()) return result<entry_info>::failure(posix.error);
  return detail::probe_entry(posix.value);
}

// A broken link counts as a file here, since probe_entry reports the link itself and that is not a
// folder.
bool file_exists(std::string_view path) {
  const result<entry_info> info = inspect(path);
  return info.ok() && info.value.kind == entry_kind::file;
}

bool folder_exists(std::string_view path) {
  const result<entry_info> info = inspect(path);
  return info.ok() && info.value.kind == entry_kind::folder;
}

result<std::int64_t> file_size_by_name(std::string_view path) {
  using r = result<std::int64_t>;
  const result<entry_info> info = inspect(path);
  if (!info.ok()) return r::failure(info.error, -1);
  if (info.value.kind == entry_kind::folder) {
    // For a folder docs, "\docs" fails with is_folder while "\docs\" gives 0. The empty test
    // guards back().
    if (path.empty() || path.back() != '\\') return r::failure(status{fault::is_folder, 0}, -1);
    return r{0, {}};
  }
  return r{static_cast<std::int64_t>(info.value.size), {}};
}

// unlink removes a symbolic link itself and leaves its target alone.
status erase_file(std::string_view path) {
  const result<std::string> posix = posix_of(path);
  if (!posix.ok()) return posix.error;
  return unlink(posix.value.c_str()) == 0 ? status{} : system_failure();
}

result<attribute_set> attributes_of(std::string_view path) {
  const result<entry_info> info = inspect(path);
  if (!info.ok()) return result<attribute_set>::failure(info.error);
  return {info.value.attributes, {}};
}

status set_attributes(std::string_view path, attribute_set attributes) {
  const result<std::string> posix = posix_of(path);
  if (!posix.ok()) return posix.error;
  struct stat st{};
  if (stat(posix.value.c_str(), &st) != 0) return system_failure();

  // normal clears the rest only when it is the sole bit; together with hidden, for example, the
  // mask below drops it and hidden is kept.
  const bool only_normal = attributes == attribute::normal;
  const bool read_only = !only_normal && (attributes & attribute::read_only) != 0;
  const attribute_set kept = only_normal ? 0 : attributes & kept_attributes;
  const bool is_file = !S_ISDIR(st.st_mode);
  const bool was_read_only = (st.st_mode & S_IWUSR) == 0;

  // Writing an extended attribute needs write permission on the entry: make the file writable before
  // writing it, and read-only only afterwards.
  if (is_file && was_read_only && !read_only && chmod(posix.value.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
    return system_failure();
  if (const status s = write_kept(posix.value, kept); !s.ok()) return s;
  // Comes last so that write_kept still had write permission. Write permission goes for owner,
  // group and others, so mode 0664 becomes 0444.
  if (is_file && read_only && !was_read_only &&
      chmod(posix.value.c_str(), st.st_mode & 07777 & ~mode_t{S_IWUSR | S_IWGRP | S_IWOTH}) != 0)
    return system_failure();
  return {};
}

status create_folder(std::string_view path) {
  const result<std::string> posix = posix_of(path);
  if (!posix.ok()) return posix.error;
  // The process's umask narrows 0777. The parent must exist, since mkdir makes the last component
  // alone.
  return mkdir(posix.value.c_str(), 0777) == 0 ? status{} : system_failure();
}

status remove_folder(std::string_view path) {
  const result<std::string> posix = posix_of(path);
  if (!posix.ok()) return posix.error;
  return rmdir(posix.value.c_str()) == 0 ? status{} : system_failure();
}

result<std::string> current_folder() {
  using r = result<std::string>;
  std::string buffer(256, '\0');
  // Doubles the buffer, 256, 512, 1024 and so on, for as long as getcwd says it is too small.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return r::failure(system_failure());
    buffer.resize(buffer.size() * 2);
  }
  // Drops the zero filler behind the terminating null, which would otherwise become part of the
  // path.
  buffer.resize(std::strlen(buffer.c_str()));
  result<std::string> path = to_framework_path(buffer);
  if (path.ok() && path.value.size() > 1 && path.value.back() == '\\') path.value.pop_back();
  return path;
}

// Affects the whole process, including how relative paths are read in other threads.
status set_current_folder(std::string_view path) {
  const result<std::string> posix = posix_of(path);
  if (!posix.ok()) return posix.error;
  return chdir(posix.value.c_str()) == 0 ? status{} : system_failure();
}

result<std::string> temporary_folder() {
  std::string folder = "/tmp";
  if (const char* env = getenv("TMPDIR"); env != nullptr && env[0] == '/') {
    struct stat st{};
    // The conversion is tried here so that a TMPDIR without a framework form falls back to /tmp
    // instead of failing below.
    if (stat(env, &st) == 0 && S_ISDIR(st.st_mode) && to_framework_path(env).ok()) folder = env;
  }
  result<std::string> path = to_framework_path(folder);
  if (path.ok() && path.value.back() != '\\') path.value += '\\';
  return path;
}

result<std::string> create_temporary_file() {
  const result<std::string> folder = temporary_folder();
  if (!folder.ok()) return folder;
  return create_temporary_file(folder.value);
}

result<std::string> create_temporary_file(std::string_view folder) {
  using r = result<std::string>;
  const result<std::string> posix = posix_of(folder);
  if (!posix.ok()) return r::failure(posix.error);
  std::string name = posix.value;
  if (name.back() != '/') name += '/';
  constexpr std::string_view suffix = ".tmp";
  name += "XXXXXX";
  name += suffix;
  // mkostemps needs the six X directly before the suffix and overwrites them in place, so name
  // holds the real file name afterwards. Creating and naming in one step keeps two callers from
  // getting the same file.
  const int fd = mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return r::failure(system_failure());
  ::close(fd);
  return to_framework_path(name);
}

// Works on text: joins a relative path to the current folder, splits at either separator and
// rebuilds with "\". With current folder "\home", "a\..\b.txt" leaves the parts home and b.txt and
// gives "\home\b.txt".
result<std::string> full_path(std::string_view path) {
  using r = result<std::string>;
  // The conversion rejects what has no meaning here (drives, network roots, empty names).
  if (const result<std::string> posix = posix_of(path); !posix.ok()) return r::failure(posix.error);
  if (path.substr(0, 4) == "\\\\?\\") path.remove_prefix(4);

  std::string joined;
  if (path.front() != '\\' && path.front() != '/') {
    const result<std::string> here = current_folder();
    if (!here.ok()) return here;
    joined = here.value + '\\';
  }
  joined += path;

  auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  std::vector<std::string_view> parts;
  // The parts are views into joined, which must stay unchanged until out is built.
  const std::string_view text = joined;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && !is_separator(text[end])) ++end;
    const std::string_view part = text.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // the root's parent is the root
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string_view part : parts) {
    out += '\\';
    out += part;
  }
  // No parts left means the root. A trailing "/" also ends up as "\".
  if (out.empty() || is_separator(path.back())) out += '\\';
  return r{out, {}};
}

std::vector<std::string> drive_roots() { return {"\\"}; }

}  // namespace platform
