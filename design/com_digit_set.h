// rDigitSet: a built-in set of SVG digit glyphs ('0'..'9' and ':'), loaded by name from the embedded
// files (then the disk). The program keeps two for its whole run, the "IDIGIT" and the "NDIGIT" set;
// the object element draws digit read-outs with them, each glyph right-aligned to the widest one.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "framework/pmk_rect.h"
#include "render/pmk_svg.h"

namespace dsn {

struct rDigitGlyph {
  std::unique_ptr<rnd::cImageSVG> picture;  // nil when its drawing is missing
  pmk::rRectD bounds;
  double offset = 0;  // widest width minus this glyph's width; 0 without a picture
};

class rDigitSet {
 public:
  // Loads "..\digit_n0.svg" .. "..\digit_n9.svg" and "..\digit_ndot.svg" for the N set, the
  // "digit_i" names otherwise; the dot drawing is the ':' glyph. A drawing that cannot be loaded
  // leaves its glyph empty.
  void Init(bool use_n);
  // The same from the drawings stem + "0" .. stem + "9" and stem + "dot", each + ".svg".
  void InitFrom(std::string_view stem);
  void Done();
  // 0..9 for the digits, 10 for ':'; nil outside.
  const rDigitGlyph* Glyph(int index) const { return index >= 0 && index < 11 ? &glyphs_[index] : nullptr; }
  double widest() const { return widest_; }

 private:
  rDigitGlyph glyphs_[11];
  double widest_ = 0;
};

// The two sets the object element draws with, by font style (IDIGIT, NDIGIT): the program's start-up
// makes them and hands them in for the whole run (not owned); nil until then and for FONT.
void set_digit_sets(const rDigitSet* i_set, const rDigitSet* n_set);
const rDigitSet* digit_set(uint8_t style);

}  // namespace dsn
