// Fuzz target: a colour-scheme file as the user offers it. The reader must refuse damaged text with an
// error and a line, never read outside the text; a scheme it accepts writes back to text that reads
// as the same scheme, and its CSS is made without fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/color_schemes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const platform::scheme_read r = platform::parse_color_scheme(text);
  if (r.error != platform::scheme_error::ok) {
    FUZZ_CHECK(r.scheme == platform::color_scheme{});
    return 0;
  }
  FUZZ_CHECK(!r.scheme.name.empty());
  (void)platform::color_scheme_css(r.scheme);
  const platform::scheme_read back = platform::parse_color_scheme(platform::write_color_scheme(r.scheme));
  // A name that holds a line break or '#' start cannot be written back as one line; all else must.
  if (r.scheme.name.find_first_of("\r\n") == std::string::npos) {
    FUZZ_CHECK(back.error == platform::scheme_error::ok);
    FUZZ_CHECK(back.scheme == r.scheme);
  }
  return 0;
}
