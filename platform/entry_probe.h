// Inside the platform layer only: reads an entry's kind, size, times and attributes from the system, for
// the name services (file_system.cpp) and the folder listing (listing.cpp).
#pragma once

#include <string>

#include "platform/file_system.h"

namespace platform::detail {

// posix_path is a POSIX path (already converted from the framework's form).
result<entry_info> probe_entry(const std::string& posix_path);

}  // namespace platform::detail
