/*
 * Lists the entries of one folder whose names match a wildcard pattern, ignoring ASCII letter
 * case. The converted path is split at its last slash, and only the part after it works as a
 * pattern; a star before it reaches opendir as it stands. A name without wildcards is probed
 * directly, and the folder is read only if that fails. Names read from the folder are matched,
 * then probed for their details, and sorted at the end.
 */
#include "platform/listing.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/entry_probe.h"
#include "platform/paths.h"

namespace platform {
namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Iterative matching with one backtrack point (the last "*"): linear in practice and never recursive,
// so a long pattern of stars cannot exhaust the stack.
bool match_plain(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    // "?" takes one byte, not one character. A "*" in the pattern is kept out of the literal
    // comparison, or a star in the name would use it up.
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && fold(pattern[p]) == fold(name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // The star takes one more byte and matching restarts after it: "a*bc" on "abbc" fails at the
      // second "b", then succeeds from there.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool has_wildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

// Names equal but for case fall back to byte order, so "B" precedes "b" and the result doesn't
// depend on readdir's order.
bool name_order(const found_entry& a, const found_entry& b) {
  const auto folded_less = [](char x, char y) {
    return static_cast<unsigned char>(fold(x)) < static_cast<unsigned char>(fold(y));
  };
  if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), folded_less))
    return true;
  if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(), folded_less))
    return false;
  return a.name < b.name;
}

struct folder_closer {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
  // A final ".*" may also match nothing: "readme.*" finds "readme".
  if (match_plain(pattern, name)) return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         match_plain(pattern.substr(0, pattern.size() - 2), name);
}

result<std::vector<found_entry>> find_entries(std::string_view pattern) {
  using r = result<std::vector<found_entry>>;
  const result<std::string> posix = to_posix_path(pattern);
  if (!posix.ok()) return r::failure(posix.error);
  const std::string& path = posix.value;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string_view wanted = slash == std::string::npos ? std::string_view(path)
                                                              : std::string_view(path).substr(slash + 1);
  if (wanted.empty()) return r::failure(status{fault::invalid_name, 0});
  const std::string prefix = folder == "/" ? "/" : folder + "/";

  std::vector<found_entry> found;
  if (wanted == "." || wanted == "..") return r{found, {}};
  if (!has_wildcard(wanted)) {
    // The exact name first: it may be reachable where the folder itself cannot be read.
    const result<entry_info> exact = detail::probe_entry(path);
    // On failure the folder scan can still find the name in another case, perhaps several times.
    if (exact.ok()) {
      found.push_back({std::string(wanted), exact.value});
      return r{found, {}};
    }
  }

  const std::unique_ptr<DIR, folder_closer> listing(opendir(folder.c_str()));
  if (!listing) return r::failure(status_from_system(errno));
  for (;;) {
    // readdir answers null both at the end and on an error; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    const dirent* entry = readdir(listing.get());
    if (entry == nullptr) {
      if (errno != 0) return r::failure(status_from_system(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || name.find('\\') != std::string_view::npos) continue;
    if (!wildcard_match(wanted, name)) continue;
    const result<entry_info> info = detail::probe_entry(prefix + std::string(name));
    if (!info.ok()) continue;  // removed while we listed
    found.push_back({std::string(name), info.value});
  }
  std::sort(found.begin(), found.end(), name_order);
  return r{found, {}};
}

}  // namespace platform
