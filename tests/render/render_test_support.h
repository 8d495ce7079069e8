// Helpers of the render-layer tests: bitmaps of the working formats with chosen pixels, the error an
// object logged last (shared with the image tests), and a stand-in for a bitmap in a format the
// drawing targets do not accept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/pmk_exception.h"
#include "images/pmk_bitmaps.h"
#include "tests/images/img_test_support.h"

namespace render_test {

using img_test::last_failure;

// A w x h bitmap of the working kind, every byte 0.
inline std::unique_ptr<img::cBitmap> bitmap(int32_t w, int32_t h, uint8_t kind) {
  auto b = std::make_unique<img::cBitmap>(w, h, kind);
  b->SetBackgroundColor(0);
  if (!b->Create(0, 0)) return nullptr;
  for (int32_t y = 0; y < h; ++y) std::fill_n(b->Row(y), b->RowBytes(), uint8_t(0));
  return b;
}

// The bytes of pixel (x, y) in memory order.
inline uint8_t* pixel(img::cBitmap& b, int32_t x, int32_t y) { return b.Row(y) + int64_t(x) * b.PixelBytes(); }

// Sets pixel (x, y) from channel values through the bitmap's order table (alpha ignored for 24-bit).
inline void put(img::cBitmap& b, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t bl, uint8_t a = 255) {
  const img::rChannelOrder& o = *b.Order();
  uint8_t* p = pixel(b, x, y);
  p[o.r] = r;
  p[o.g] = g;
  p[o.b] = bl;
  if (b.PixelBytes() == 4) p[o.a] = a;
}

// The image layer makes bitmaps only in the six working formats; codecs may later hand over others.
// The record is rewritten in place to stand for such a bitmap (an 8-bit grey one).
inline void pretend_format(img::cBitmap& b, uint8_t code) {
  const_cast<img::rPixelFormat*>(b.PixelGeometry())->pixel_format = code;
}

}  // namespace render_test
