#include "render/rnd_glyph_coverage.h"

#include <algorithm>

#include "framework/pmk_errors.h"

#include "raster/ras_conv_curve.h"

namespace rnd {

void tGlyphCoverage::rFont::Clear() {
  index.clear();
  spans.clear();
  covers.clear();
}

void tGlyphCoverage::Follow(int change_stamp, const char* signature, double approximation_scale) {
  if (change_stamp != mStamp || mFont == nullptr) {
    mFont = nullptr;
    for (auto& f : mFonts) {
      if (f->signature == signature) mFont = f.get();
    }
    if (mFont == nullptr) {
      if (mFonts.size() >= kMaxFonts) mFonts.erase(mFonts.begin());
      auto font = std::make_unique<rFont>();
      font->signature = signature;
      font->approximation_scale = approximation_scale;
      mFont = font.get();
      mFonts.push_back(std::move(font));
    }
    mStamp = change_stamp;
  }
  if (mFont->approximation_scale != approximation_scale) {
    mFont->Clear();
    mFont->approximation_scale = approximation_scale;
  }
}

bool tGlyphCoverage::Fits(const ras::glyph_cache& glyph) {
  const ras::rect_i& b = glyph.bounds;
  // The 64-bit differences keep a bogus box from overflowing; far-off boxes are refused as well, so
  // that the local origin below stays a small number.
  constexpr int64_t kFar = 1 << 20;
  return glyph.data_type == ras::glyph_data_outline && glyph.data != nullptr && glyph.data_size != 0 &&
         int64_t(b.x2) - b.x1 <= kMaxSide && int64_t(b.y2) - b.y1 <= kMaxSide && b.x1 > -kFar &&
         b.y1 > -kFar && b.x2 < kFar && b.y2 < kFar;
}

const tGlyphCoverage::rGlyph* tGlyphCoverage::Get(unsigned code, const ras::glyph_cache& glyph,
                                                  ras::glyph_path_adaptor& adaptor, int bin_x, int bin_y,
                                                  ras::filling_rule_e rule) {
  if (mFont == nullptr || bin_x < 0 || bin_x >= kBins || bin_y < 0 || bin_y >= kBins) return nullptr;
  const uint64_t key = uint64_t(code) << 32 | uint64_t(rule) << 16 | uint64_t(bin_y) << 8 | uint64_t(bin_x);
  if (auto it = mFont->index.find(key); it != mFont->index.end()) return &it->second;
  if (!Fits(glyph)) return nullptr;
  if (mFont->spans.size() * sizeof(rSpan) + mFont->covers.size() > kMaxBytesPerFont) mFont->Clear();

  // The outline is rasterized with its box one pixel inside positive coordinates: the rasterizer
  // truncates subpixel positions toward zero, so only there does it cut the glyph exactly as it cuts
  // it at a pen position on the target (whose pixels are positive too).
  const int ox = 1 - glyph.bounds.x1, oy = 1 - glyph.bounds.y1;
  adaptor.init(glyph.data, glyph.data_size, ox + double(bin_x) / kBins, oy + double(bin_y) / kBins, 1.0);
  ras::conv_curve<ras::glyph_path_adaptor> curve(adaptor);
  curve.approximation_scale(mFont->approximation_scale);
  mRas.reset();
  mRas.filling_rule(rule);
  mRas.add_path(curve);
  rGlyph g{uint32_t(mFont->spans.size()), 0};
  // Without memory for the spans the font's coverage is dropped whole (the caller draws the outline).
  const rGlyph* made = pmk::guarded_answer<const rGlyph*>(nullptr, [&]() -> const rGlyph* {
    if (mRas.rewind_scanlines() && mScanline.reset(mRas.min_x(), mRas.max_x())) {
      while (mRas.sweep_scanline(mScanline)) {
        const unsigned n = mScanline.num_spans();
        if (n == 0) continue;
        auto first = mScanline.begin(), last = first + (n - 1);
        const int x0 = first->x;
        const uint32_t len = (uint32_t(last->x + last->len - x0) + 3u) & ~3u;
        const uint32_t at = uint32_t(mFont->covers.size());
        mFont->covers.resize(size_t(at) + len, 0);
        for (auto span = first; span <= last; ++span) {
          std::copy(span->covers, span->covers + span->len, mFont->covers.begin() + (at + (span->x - x0)));
        }
        mFont->spans.push_back({x0 - ox, mScanline.y() - oy, len, at});
        ++g.count;
      }
    }
    return &mFont->index.emplace(key, g).first->second;
  });
  if (made == nullptr) mFont->Clear();
  return made;
}

}  // namespace rnd
