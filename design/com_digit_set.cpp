#include "design/com_digit_set.h"

#include <algorithm>
#include <string>

#include "render/pmk_image_load.h"

namespace dsn {

void rDigitSet::Init(bool use_n) {
  // The names are those of the embedded files, which keep the original backslash form.
  InitFrom(use_n ? "..\\digit_n" : "..\\digit_i");
}

void rDigitSet::InitFrom(std::string_view stem) {
  Done();
  for (int i = 0; i < 11; ++i) {
    const std::string name = std::string(stem) + (i < 10 ? std::to_string(i) : std::string("dot")) + ".svg";
    rDigitGlyph& g = glyphs_[i];
    g.picture.reset(rnd::svg_load_file(name.c_str()));
    if (g.picture) {
      g.picture->GetBounds(g.bounds);
      widest_ = std::max(widest_, g.bounds.right - g.bounds.left);
    }
  }
  for (rDigitGlyph& g : glyphs_)
    if (g.picture) g.offset = widest_ - (g.bounds.right - g.bounds.left);
}

void rDigitSet::Done() {
  for (rDigitGlyph& g : glyphs_) g = rDigitGlyph{};
  widest_ = 0;
}

}  // namespace dsn
