// Anti-aliased coverage of glyphs, kept per font and sub-pixel position, so that plain text (solid colour,
// no transformation beyond a translation) is blended from stored spans instead of having its outline
// flattened and rasterized at every draw. The glyph cache of the font delivers outlines only; this is the
// coverage made from them by the same rasterizer, at the pen position rounded to 1/kBins of a pixel.
// cFontWinTT owns one; the surface's text painter uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "raster/ras_font_cache_manager.h"
#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_scanline_u.h"

namespace rnd {

class tGlyphCoverage {
 public:
  // Sub-pixel positions per pixel on each axis. A glyph lands at most half a step (1/32 pixel) from where
  // its outline would be rasterized, which moves an edge's coverage by at most 255/32 levels.
  static constexpr int kBins = 16;
  // Glyphs wider or taller than this (in pixels) are left to the outline road: their coverage would cost
  // more memory than rasterizing them costs time.
  static constexpr int kMaxSide = 512;
  // Fonts whose coverage is kept (oldest made goes first) and the bytes of spans and covers one font may
  // hold before its coverage is dropped and made again as glyphs are drawn.
  static constexpr unsigned kMaxFonts = 8;
  static constexpr size_t kMaxBytesPerFont = size_t(4) << 20;

  // One row of a glyph's coverage, relative to the whole pixel of its pen position: from the first to
  // past the last covered pixel, the gaps between covered runs held as cover 0 and the length rounded up
  // to a multiple of four with cover 0 (a row is then blended four pixels at a time throughout, where
  // cover 0 leaves a pixel as it is).
  struct rSpan {
    int32_t x, y;
    uint32_t len;
    uint32_t covers;  // index of the first coverage byte in Covers()
  };
  // A glyph's rows: first .. first + count - 1 in Spans().
  struct rGlyph {
    uint32_t first, count;
  };

  // Selects the coverage of the font the engine has current (followed through its change stamp, found by
  // its signature); made anew when the curve flattening differs from what it was made with.
  void Follow(int change_stamp, const char* signature, double approximation_scale);

  // The coverage of glyph (outline data of code) with its origin at sub-pixel (bin_x, bin_y) / kBins,
  // made on first use by rasterizing the outline read through adaptor; nil when the glyph is not an
  // outline, too large, or memory ran out. Valid until the next call.
  const rGlyph* Get(unsigned code, const ras::glyph_cache& glyph, ras::glyph_path_adaptor& adaptor, int bin_x,
                    int bin_y, ras::filling_rule_e rule);

  const rSpan* Spans() const { return mFont->spans.data(); }
  const uint8_t* Covers() const { return mFont->covers.data(); }

  // Whether the glyph's bounds allow cached coverage.
  static bool Fits(const ras::glyph_cache& glyph);

 private:
  struct rFont {
    std::string signature;
    double approximation_scale = 0.0;
    std::unordered_map<uint64_t, rGlyph> index;
    std::vector<rSpan> spans;
    std::vector<uint8_t> covers;
    void Clear();
  };

  rFont* mFont = nullptr;
  int mStamp = -1;
  std::vector<std::unique_ptr<rFont>> mFonts;  // oldest first; at most kMaxFonts
  ras::rasterizer_scanline_aa mRas;
  ras::scanline_u8 mScanline;
};

}  // namespace rnd
