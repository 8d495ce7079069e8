// Path texts: the scan and every part of cFileName on arbitrary bytes. The parts of a well-formed path
// must be texts of the path itself; a malformed one has none.
#include <string>

#include "framework/pmk_file_name.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::framework_once();
  fuzz::Input in(data, size);
  const uint8_t mode = in.byte();
  const std::string_view all = in.text();
  // Up to three texts separated by zero bytes: path, name, extension.
  std::string_view parts[3];
  std::string_view rest = all;
  for (auto& part : parts) {
    const size_t cut = rest.find('\0');
    part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }

  const pmk::rFileNameScan scan = pmk::file_name_scan(parts[0]);
  pmk::cFileName name;
  FUZZ_CHECK(name.Assign(parts[0]));
  const std::string_view file_name = name.FileName();
  if (scan.code != 0) {
    // A malformed text has no parts; the scan's code is kept.
    FUZZ_CHECK(file_name.empty() && name.LastError() != 0);
  } else {
    const std::string path = name.FullName();
    FUZZ_CHECK(path.find(file_name) != std::string::npos);
    FUZZ_CHECK(path.find(name.Name()) != std::string::npos);
    (void)name.Directory();
    (void)name.Extension();
    (void)name.LastFolder();
    // Each Folder call scans the path: the first few and the last two are enough to reach every case.
    const int32_t folders = name.FolderCount();
    for (int32_t i = 0; i <= folders + 1; ++i) {
      if (i < 8 || i >= folders) (void)name.Folder(i);
    }
    if ((mode & 1) != 0) (void)name.LongPath();
    if (pmk::cFileName* copy = name.Clone()) {
      FUZZ_CHECK(std::string_view(copy->FullName()) == name.FullName());
      delete copy;
    }
  }
  if ((mode & 2) != 0) (void)name.SetName(parts[1]);
  if ((mode & 4) != 0) (void)name.SetExtension(parts[2]);
  if ((mode & 8) != 0) {
    pmk::cFileName built(parts[0], parts[1], parts[2]);
    (void)built.FileName();
    (void)built.Directory();
  }
  return 0;
}
