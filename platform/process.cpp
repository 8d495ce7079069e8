#include "platform/process.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace platform {
namespace {

std::vector<std::string> read_command_line() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

}  // namespace

std::string program_path() {
  // The link's target can be longer than any fixed buffer: grow until it fits.
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", target.data(), target.size());
    if (n < 0) break;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
  const std::vector<std::string> args = read_command_line();
  return args.empty() ? std::string{} : args.front();
}

const std::vector<std::string>& program_parameters() {
  static const std::vector<std::string> parameters = [] {
    std::vector<std::string> args = read_command_line();
    if (args.empty()) args.emplace_back();
    args.front() = program_path();
    return args;
  }();
  return parameters;
}

}  // namespace platform
