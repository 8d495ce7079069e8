// In-place filters over a bitmap of a working RGB format: a blur, channel isolation, inversion and two
// brightness changes. The scenes, the controls and the application use them in their effect-layer
// routines for glows and shades; the rich text's hyperlink glow chains several of them.
#pragma once

#include <cstdint>
#include <functional>

#include "images/pmk_bitmaps.h"

namespace rnd {

// Called before each row (or blur pass) with the percent done, and once more with 100.0 at the end;
// false stops the filter with errProgressBreak.
using tFilterProgress = std::function<bool(img::cBitmap* bitmap, double percent)>;

// Flag: leave the bitmap's change count alone.
inline constexpr uint8_t bfKeepCounts = 4;

// Each returns false for nil; other failures (no channel order: 279 "{not bitmap_has_order}"; a stop:
// 297 with the filter's name) go to the bitmap's exception log. A stopped filter leaves the rows it
// did changed and does not mark the bitmap changed.
bool bf_gaussian_blur(img::cBitmap* bitmap, int32_t radius, uint8_t flags, const tFilterProgress& progress);
bool bf_keep_red(img::cBitmap* bitmap, uint8_t flags, const tFilterProgress& progress, double factor);
bool bf_keep_green(img::cBitmap* bitmap, uint8_t flags, const tFilterProgress& progress, double factor);
bool bf_keep_blue(img::cBitmap* bitmap, uint8_t flags, const tFilterProgress& progress, double factor);
bool bf_invert(img::cBitmap* bitmap, uint8_t flags, const tFilterProgress& progress);
bool bf_darkness(img::cBitmap* bitmap, int32_t amount, uint8_t flags, const tFilterProgress& progress);
bool bf_lightness(img::cBitmap* bitmap, int32_t amount, uint8_t flags, const tFilterProgress& progress);

// One blur pass: every pixel becomes the mean of its four diagonal neighbours d pixels away (clamped
// to the image), in place, so rows above are read already blurred.
void bf_split_blur(const img::rChannelOrder& order, img::cBitmap& bitmap, int32_t d);

}  // namespace rnd
