// Fuzz target: the Exec value of an autostart entry, which anyone may edit. Any text must unquote
// without a crash; and a program path written by us must read back as the same path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/autostart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)platform::desktop_exec_program(text);
  // A path is one line of the entry: the writer escapes line breaks, so they may be in it too.
  const std::string line = platform::desktop_exec_line(text);
  if (line.find('\n') != std::string::npos) std::abort();
  if (platform::desktop_exec_program(line) != text) std::abort();
  return 0;
}
