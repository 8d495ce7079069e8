/*
 * Makes a uniquely named folder on construction and deletes its whole tree on destruction, with
 * file helpers that build their paths through one join. Failures to create the folder or write a
 * file are reported as test failures, not thrown.
 */
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace test_support {

temp_folder::temp_folder() {
  std::error_code ec;
  std::string base = std::filesystem::temp_directory_path(ec).string();
  if (ec || base.empty()) base = "/tmp";
  std::string pattern = base + "/dialora-test-XXXXXX";
  // mkdtemp overwrites the six X characters in place, so pattern holds the real folder name only
  // after this call succeeds. On failure path_ stays empty, which tells the destructor to remove
  // nothing.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary folder under " << base;
    return;
  }
  path_ = pattern;
}

temp_folder::~temp_folder() {
  if (path_.empty()) return;
  std::error_code ec;
  // A test may have left a folder without write permission; give it back so everything can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Permissions follow links, so a linked folder is skipped to leave its target unchanged. Mode
    // 0555 becomes 0755 here, before the increment tries to enter the folder.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string temp_folder::at(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string temp_folder::write(std::string_view name, std::string_view bytes) const {
  const std::string file = at(name);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << file;
  return file;
}

std::string temp_folder::read(std::string_view name) const {
  std::ifstream in(at(name), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace test_support
