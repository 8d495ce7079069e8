// The colour families of the built-in colour-name list, as plain tables. Only the build tool that
// makes the compressed "CNL1.0" block reads them; the program carries the block, not these tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace img::cnl {

struct rNamedColor {
  std::string name;
  uint32_t color;  // 0x00RRGGBB
};

struct rFamily {
  std::string name;
  std::vector<rNamedColor> colors;  // in stored entry order
};

// The six families in list order: vga, html, x11, svg, web, ui.
std::vector<rFamily> families();

}  // namespace img::cnl
