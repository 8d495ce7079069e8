// The one place where POSIX paths and framework paths meet. Framework paths use "\" and may carry a drive;
// here a POSIX path enters as a rooted path without drive ("/home/a/b.mp3" is "\home\a\b.mp3") and every
// platform service that takes a framework path turns it back through to_posix_path.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

// "/home/a/b.mp3" -> "\home\a\b.mp3". Repeated "/" and "." components are dropped first, because the
// framework reads a doubled separator as a network root and ".\" as a malformed folder; a trailing "/"
// stays as a trailing "\" (the framework's mark of a folder). Fails with invalid_name for an empty path,
// a NUL byte, a component holding "\" (the framework would read it as a separator) and a relative path
// whose first component looks like a drive ("c:x").
result<std::string> to_framework_path(std::string_view posix_path);

// "\home\a\b.mp3" -> "/home/a/b.mp3"; a leading long-path prefix "\\?\" is dropped. A drive letter
// ("C:\x", "C:x") and a network root ("\\server\share") have no meaning on this system: invalid_name, as
// are the empty path and a NUL byte. The open of such a name therefore fails like any failed open.
result<std::string> to_posix_path(std::string_view framework_path);

}  // namespace platform
