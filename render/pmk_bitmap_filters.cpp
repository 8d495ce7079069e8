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

// The frame every per-row filter shares: the order check, progress before each row, the rule on the
// row, the closing progress call and the change mark. The row rule gets the row, its width and the
// bytes per pixel.
template <class RowRule>
bool per_row_span(img::cBitmap* bitmap, uint8_t flags, const tFilterProgress& progress, const char* phase,
                  RowRule rule) {
  if (bitmap == nullptr) return false;
  return pmk::guarded(bitmap, [&] {
    require_order(bitmap);
    const int32_t w = bitmap->Width(), h = bitmap->Height();
    const int pix = bitmap->PixelBytes();
    for (int32_t y = 0; y < h; ++y) {
      report(progress, bitmap, double(y) * 100.0 / h, phase);
      rule(bitmap->Data() + int64_t(y) * bitmap->RowBytes(), w, pix);
    }
    report(progress, bitmap, 100.0, phase);
    if ((flags & bfKeepCounts) == 0) bitmap->MarkChanged();
  });
}

// The same with a rule per pixel, given the channel positions.
template <class Rule>
bool per_row(img::cBitmap* bitmap, uint8_t flags, const tFilterProgress& progress, const char* phase, Rule rule) {
  img::rChannelOrder order{};
  if (bitmap != nullptr) img::bitmap_has_order(bitmap, order);
  return per_row_span(bitmap, flags, progress, phase, [order, &rule](uint8_t* p, int32_t w, int pix) {
    for (int32_t x = 0; x < w; ++x, p += pix) rule(p, order);
  });
}

// Nearest integer, halves to even, held to a byte (a factor above 1 must not wrap).
uint8_t scaled(uint8_t v, double factor) {
  const double r = std::nearbyint(double(v) * factor);
  return uint8_t(std::clamp(r, 0.0, 255.0));
}

}  // namespace

namespace {

// One pass over pixels of Pix bytes, Count of them blurred (3 colour channels, or 4 with alpha); the
// channel loop unrolls for the format.
template <int Pix, int Count>
void split_blur_pass(const int (&channels)[4], uint8_t* data, int64_t stride, int32_t w, int32_t h, int32_t d) {
  for (int32_t y = 0; y < h; ++y) {
    // The rows are clamped once per row and the columns once per pixel. Every sample is read before the
    // pixel is written, from the image as this pass has left it so far (rows above already blurred).
    const uint8_t* up = data + int64_t(std::max(y - d, 0)) * stride;
    const uint8_t* down = data + int64_t(std::min(y + d, h - 1)) * stride;
    uint8_t* p = data + int64_t(y) * stride;
    for (int32_t x = 0; x < w; ++x, p += Pix) {
      const int64_t right = int64_t(std::min(x + d, w - 1)) * Pix;
      const int64_t left = int64_t(std::max(x - d, 0)) * Pix;
      unsigned sum[Count];
      for (int k = 0; k < Count; ++k) {
        const int c = channels[k];
        sum[k] = unsigned(down[right + c]) + up[right + c] + down[left + c] + up[left + c];
      }
      for (int k = 0; k < Count; ++k) p[channels[k]] = uint8_t(sum[k] >> 2);
    }
  }
}

}  // namespace

void bf_split_blur(const img::rChannelOrder& order, img::cBitmap& bitmap, int32_t d) {
  const int channels[4] = {order.r, order.g, order.b, order.a};
  uint8_t* data = bitmap.Data();
  if (bitmap.PixelBytes() == 4 && img::pixel_format_has_alpha(bitmap.PixelGeometry()->pixel_format)) {
    split_blur_pass<4, 4>(channels, data, bitmap.RowBytes(), bitmap.Width(), bitmap.Height(), d);
  } else if (bitmap.PixelBytes() == 3) {
    split_blur_pass<3, 3>(channels, data, bitmap.RowBytes(), bitmap.Width(), bitmap.Height(), d);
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
  return per_row(bitmap, flags, progress, "{bf_keep_red}", [&](uint8_t* p, img::rChannelOrder o) {
    p[o.r] = scaled(p[o.r], factor);
    p[o.g] = 0;
    p[o.b] = 0;
  });
}

bool bf_keep_green(img::cBitmap* bitmap, uint8_t flags, const tFilterProgress& progress, double factor) {
  return per_row(bitmap, flags, progress, "{bf_keep_green}", [&](uint8_t* p, img::rChannelOrder o) {
    p[o.g] = scaled(p[o.g], factor);
    p[o.r] = 0;
    p[o.b] = 0;
  });
}

bool bf_keep_blue(img::cBitmap* bitmap, uint8_t flags, const tFilterProgress& progress, double factor) {
  return per_row(bitmap, flags, progress, "{bf_keep_blue}", [&](uint8_t* p, img::rChannelOrder o) {
    p[o.b] = scaled(p[o.b], factor);
    p[o.r] = 0;
    p[o.g] = 0;
  });
}

bool bf_invert(img::cBitmap* bitmap, uint8_t flags, const tFilterProgress& progress) {
  // The rule is an exclusive or with 255 on the colour bytes: one mask per pixel, applied a row at a
  // time, so the compiler can work on many pixels at once.
  uint8_t mask[4] = {0, 0, 0, 0};
  img::rChannelOrder order{};
  if (bitmap != nullptr && img::bitmap_has_order(bitmap, order)) mask[order.r] = mask[order.g] = mask[order.b] = 255;
  return per_row_span(bitmap, flags, progress, "{bf_invert}", [&](uint8_t* row, int32_t w, int pix) {
    const int64_t n = int64_t(w) * pix;
    if (pix == 4) {
      for (int64_t i = 0; i < n; i += 4) {
        row[i] ^= mask[0];
        row[i + 1] ^= mask[1];
        row[i + 2] ^= mask[2];
        row[i + 3] ^= mask[3];
      }
    } else {
      for (int64_t i = 0; i < n; ++i) row[i] ^= 255;
    }
  });
}

bool bf_darkness(img::cBitmap* bitmap, int32_t amount, uint8_t flags, const tFilterProgress& progress) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(std::clamp<int64_t>(i - int64_t(i) * amount / 255, 0, 255));
  return per_row(bitmap, flags, progress, "{bf_darkness}", [&](uint8_t* p, img::rChannelOrder o) {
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
  return per_row(bitmap, flags, progress, "{bf_lightness}", [&](uint8_t* p, img::rChannelOrder o) {
    p[o.r] = table[p[o.r]];
    p[o.g] = table[p[o.g]];
    p[o.b] = table[p[o.b]];
  });
}

}  // namespace rnd
