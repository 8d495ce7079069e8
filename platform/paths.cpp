#include "platform/paths.h"

#include <vector>

namespace platform {
namespace {

constexpr std::string_view long_path_prefix = "\\\\?\\";

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool starts_with_drive(std::string_view path) {
  return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':';
}

status invalid_name() { return status{fault::invalid_name, 0}; }

}  // namespace

result<std::string> to_framework_path(std::string_view posix_path) {
  using r = result<std::string>;
  if (posix_path.empty() || posix_path.find('\0') != std::string_view::npos) return r::failure(invalid_name());

  const bool rooted = posix_path.front() == '/';
  bool trailing = posix_path.back() == '/';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= posix_path.size()) {
    std::size_t end = posix_path.find('/', start);
    if (end == std::string_view::npos) end = posix_path.size();
    std::string_view part = posix_path.substr(start, end - start);
    if (part == ".") {
      // "a/." names the folder a: keep that as its trailing separator.
      if (end == posix_path.size()) trailing = true;
    } else if (!part.empty()) {
      if (part.find('\\') != std::string_view::npos) return r::failure(invalid_name());
      parts.push_back(part);
    }
    start = end + 1;
  }

  std::string out;
  out.reserve(posix_path.size() + 1);
  if (rooted) out += '\\';
  if (parts.empty()) {
    if (!rooted) out = ".";  // "." and "./" both name the current folder
    return r{out, {}};
  }
  if (!rooted && starts_with_drive(parts.front())) return r::failure(invalid_name());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += parts[i];
  }
  if (trailing) out += '\\';
  return r{out, {}};
}

result<std::string> to_posix_path(std::string_view framework_path) {
  using r = result<std::string>;
  if (framework_path.substr(0, long_path_prefix.size()) == long_path_prefix)
    framework_path.remove_prefix(long_path_prefix.size());
  if (framework_path.empty() || framework_path.find('\0') != std::string_view::npos)
    return r::failure(invalid_name());
  if (starts_with_drive(framework_path)) return r::failure(invalid_name());
  if (framework_path.substr(0, 2) == "\\\\") return r::failure(invalid_name());

  std::string out(framework_path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return r{out, {}};
}

}  // namespace platform
