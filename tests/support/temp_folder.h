// A fresh, empty folder under the system's temporary folder for one test, removed with everything in it
// when the test ends. Used by the tests of every layer that touch real files.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

class temp_folder {
 public:
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;

  // The folder's POSIX path, without a trailing "/".
  const std::string& path() const { return path_; }
  // The POSIX path of an entry inside the folder.
  std::string at(std::string_view name) const;
  // Creates (or replaces) a file inside the folder with the given bytes; returns its POSIX path.
  std::string write(std::string_view name, std::string_view bytes) const;
  // The whole content of a file inside the folder (empty when it cannot be read).
  std::string read(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace test_support
