// Listing a folder's entries that match a "*"/"?" pattern, with each entry's size, times and attributes.
// The framework's folder enumeration stands on it (it builds each entry's full path from the folder).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"

namespace platform {

// Whether name matches pattern: "*" stands for any run of characters, "?" for exactly one, letters match
// regardless of ASCII case. A pattern ending in ".*" also matches without that ending, so "*.*" matches
// every name and "notes.*" matches "notes" (the way callers of such patterns expect).
bool wildcard_match(std::string_view pattern, std::string_view name);

struct found_entry {
  std::string name;  // the entry's own name, no folder
  entry_info info;
};

// The entries of a folder whose names match the pattern's last component ("\home\u\Music\*.mp3"), sorted
// by name without regard to case (then byte by byte), "." and ".." left out. A last component without
// wildcards finds that one entry, also in another case. Names holding "\" are left out too: no framework
// path can name them. Fails with not_found when the folder does not exist and with invalid_name for a
// pattern ending in "\"; a pattern that matches nothing is an empty list.
result<std::vector<found_entry>> find_entries(std::string_view pattern);

}  // namespace platform
