#include "render/pmk_bitmap_filters.h"

#include <algorithm>
#include <cmath>

#include "framework/pmk_error_codes.h"
#include "framework/pmk_errors.h"
#include "framework/pmk_exception.h"

namespace rnd {

namespace {

img::rChannelOrder require_order(const img::cBitmap* bitmap) {
  img::rChannelOrder order{};
  if (!img::bitmap_has_order(bitmap, order)) pmk::error_raise_check(pmk::errPreCondition, "{not bitmap_has_order}");
  return order;
}

void report(const tFilterProgress& progress, img::cBitmap* bitmap, double percent, const char* phase) {
  if (progress && !progress(bitmap, percent)) pmk::error_raise(pmk::errProgressBreak, phase);
}

// The frame every per-row filter shares: the order check, progress before each row, the pixel rule on
// every pixel of the row, the closing progress call and the change mark.
template <class Rule>
bool per_row(img::cBitmap* bitmap, uint8_t flags, const tFilterProgress& progress, const char* phase, Rule rule) {
  if (bitmap == nullptr) return false;
  return pmk::guarded(bitmap, [&] {
    const img::rChannelOrder order = require_order(bitmap);
    const int32_t w = bitmap->Width(), h = bitmap->Height();
    const int pix = bitmap->PixelBytes();
    for (int32_t y = 0; y < h; ++y) {
      report(progress, bitmap, double(y) * 100.0 / h, phase);
      uint8_t* p = bitmap->Data() + int64_t(y) * bitmap->RowBytes();
      for (int32_t x = 0; x < w; ++x, p += pix) rule(p, order);
    }
    report(progress, bitmap, 100.0, phase);
    if ((flags & bfKeepCounts) == 0) bitmap->MarkChanged();
  });
}

// Nearest integer, halves to even, held to a byte (a factor above 1 must not wrap).
uint8_t scaled(uint8_t v, double factor) {
  const double r = std::nearbyint(double(v) * factor);
  return uint8_t(std::clamp(r, 0.0, 255.0));
}

}  // namespace

void bf_split_blur(const img::rChannelOrder& order, img::cBitmap& bitmap, int32_t d) {
  const int32_t w = bitmap.Width(), h = bitmap.Height();
  const int pix = bitmap.PixelBytes();
  const int64_t stride = bitmap.RowBytes();
  uint8_t* data = bitmap.Data();
  const bool alpha = img::pixel_format_has_alpha(bitmap.PixelGeometry()->pixel_format);
  const int channels[4] = {order.r, order.g, order.b, order.a};
  const int count = alpha ? 4 : 3;
  auto at = [&](int32_t x, int32_t y) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return data + int64_t(y) * stride + int64_t(x) * pix;
  };
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = at(x, y);
      const uint8_t* s[4] = {at(x + d, y + d), at(x + d, y - d), at(x - d, y + d), at(x - d, y - d)};
      for (int k = 0; k < count; ++k) {
        const int c = channels[k];
        p[c] = uint8_t((unsigned(s[0][c]) + s[1][c] + s[2][c] + s[3][c]) >> 2);
      }
    }
  }
}

bool bf_gaussian_blur(img::cBitmap* bitmap, int32_t radius, uint8_t flags, const tFilterProgress& progress) {
  if (bitmap == nullptr) return false;
  return pmk::guarded(bitmap, [&] {
    const img::rChannelOrder order = require_order(bitmap);
    for (int32_t i = 1; i <= radius; ++i) {
      report(progress, bitmap, double(i) * 100.0 / radius, "{bf_gaussian_blur}");
      bf_split_blur(order, *bitmap, i);
    }
    report(progress, bitmap, 100.0, "{bf_gaussian_blur}");
    if ((flags & bfKeepCounts) == 0) bitmap->MarkChanged();
  });
}

bool bf_keep_red(img::cBitmap* bitmap, uint8_t flags, const tFilterProgress& progress, double factor) {
  return per_row(bitmap, flags, progress, "{bf_keep_red}", [&](uint8_t* p, const img::rChannelOrder& o) {
    p[o.r] = scaled(p[o.r], factor);
    p[o.g] = 0;
    p[o.b] = 0;
  });
}

bool bf_keep_green(img::cBitmap* bitmap, uint8_t flags, const tFilterProgress& progress, double factor) {
  return per_row(bitmap, flags, progress, "{bf_keep_green}", [&](uint8_t* p, const img::rChannelOrder& o) {
    p[o.g] = scaled(p[o.g], factor);
    p[o.r] = 0;
    p[o.b] = 0;
  });
}

bool bf_keep_blue(img::cBitmap* bitmap, uint8_t flags, const tFilterProgress& progress, double factor) {
  return per_row(bitmap, flags, progress, "{bf_keep_blue}", [&](uint8_t* p, const img::rChannelOrder& o) {
    p[o.b] = scaled(p[o.b], factor);
    p[o.r] = 0;
    p[o.g] = 0;
  });
}

bool bf_invert(img::cBitmap* bitmap, uint8_t flags, const tFilterProgress& progress) {
  return per_row(bitmap, flags, progress, "{bf_invert}", [](uint8_t* p, const img::rChannelOrder& o) {
    p[o.r] = uint8_t(255 - p[o.r]);
    p[o.g] = uint8_t(255 - p[o.g]);
    p[o.b] = uint8_t(255 - p[o.b]);
  });
}

bool bf_darkness(img::cBitmap* bitmap, int32_t amount, uint8_t flags, const tFilterProgress& progress) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(std::clamp<int64_t>(i - int64_t(i) * amount / 255, 0, 255));
  return per_row(bitmap, flags, progress, "{bf_darkness}", [&](uint8_t* p, const img::rChannelOrder& o) {
    p[o.r] = table[p[o.r]];
    p[o.g] = table[p[o.g]];
    p[o.b] = table[p[o.b]];
  });
}

bool bf_lightness(img::cBitmap* bitmap, int32_t amount, uint8_t flags, const tFilterProgress& progress) {
  uint8_t table[256];
  for (int64_t i = 0; i < 256; ++i) {
    // 64-bit products: any int32 amount is accepted without overflow.
    const int64_t v = amount >= 0 ? i + (((255 - i) * amount) >> 8) : i - ((-int64_t(amount) * i) >> 8);
    table[i] = uint8_t(std::clamp<int64_t>(v, 0, 255));
  }
  return per_row(bitmap, flags, progress, "{bf_lightness}", [&](uint8_t* p, const img::rChannelOrder& o) {
    p[o.r] = table[p[o.r]];
    p[o.g] = table[p[o.g]];
    p[o.b] = table[p[o.b]];
  });
}

}  // namespace rnd
