/*
 * Loads eleven digit drawings, measures them to find the widest, and derives the offset that
 * right-aligns each one. Two sets are registered as plain pointers and chosen by font style.
 */
#include "design/com_digit_set.h"

#include <algorithm>
#include <string>

#include "design/com_skins_keywords.h"
#include "render/pmk_image_load.h"

namespace dsn {

void rDigitSet::Init(bool use_n) {
  // The names are those of the embedded files, which keep the original backslash form.
  InitFrom(use_n ? "..\\digit_n" : "..\\digit_i");
}

void rDigitSet::InitFrom(std::string_view stem) {
  // Needed before a reload, because widest_ only grows in the loop below.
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
  // A second pass, since the widest width is known only after all have loaded: widths 6 and 10
  // give offsets 4 and 0.
  for (rDigitGlyph& g : glyphs_)
    if (g.picture) g.offset = widest_ - (g.bounds.right - g.bounds.left);
}

namespace {

const rDigitSet* g_i_set = nullptr;
const rDigitSet* g_n_set = nullptr;

}  // namespace

void set_digit_sets(const rDigitSet* i_set, const rDigitSet* n_set) {
  g_i_set = i_set;
  g_n_set = n_set;
}

const rDigitSet* digit_set(uint8_t style) {
  return style == fontIDigit ? g_i_set : style == fontNDigit ? g_n_set : nullptr;
}

void rDigitSet::Done() {
  for (rDigitGlyph& g : glyphs_) g = rDigitGlyph{};
  widest_ = 0;
}

}  // namespace dsn
