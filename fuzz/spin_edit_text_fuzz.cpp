// Fuzz target: the spin edit's reading of what the user typed or pasted (spin_parse_text), with a unit
// and a decimal separator taken from the input. The first byte picks the separator; the rest is the
// unit, a zero byte, then the text. Reading must never fail uncleanly; a number it reads is written
// back with six decimals and read again to the same value (within the last written decimal).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "gui/bmd_spin_edit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char separator = (data[0] & 1) != 0 ? ',' : '.';
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = rest.find('\0');
  const std::string_view unit = split == std::string_view::npos ? std::string_view() : rest.substr(0, split);
  const std::string_view text = split == std::string_view::npos ? rest : rest.substr(split + 1);
  const std::optional<double> v = gui::spin_parse_text(text, unit, separator);
  if (!v) return 0;
  if (!std::isfinite(*v)) std::abort();
  const std::string written = gui::spin_value_text(*v, 6, "", separator);
  const std::optional<double> again = gui::spin_parse_text(written, "", separator);
  if (!again || std::fabs(*again - *v) > 0.5e-6 + std::fabs(*v) * 1e-15) std::abort();
  return 0;
}
