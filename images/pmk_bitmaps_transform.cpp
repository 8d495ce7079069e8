// The geometric transforms of cBitmap: plain copy, nearest-neighbour and bilinear scaling, crop and
// place, tiling and a blank canvas, as a new bitmap (Clone) or in place (Resize).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/pmk_errors.h"
#include "images/pmk_bitmaps.h"

namespace img {

using namespace pmk;

namespace {

enum class eTransform : uint8_t { copy, nearest, bilinear, crop, tile, blank };

inline const uint8_t* pixel_at(const cBitmap& b, int64_t x, int64_t y) {
  return b.Data() + y * b.RowBytes() + x * b.PixelBytes();
}
inline uint8_t* pixel_at(cBitmap& b, int64_t x, int64_t y) {
  return b.Data() + y * b.RowBytes() + x * b.PixelBytes();
}

// Enlarging (both ratios at least 1) copies each source pixel into a block of bx × by destination
// pixels, later source pixels overwriting where blocks overlap; shrinking steps through the source in
// 16.16 fixed point.
bool scale_nearest(const cBitmap& s, cBitmap& d) {
  const int64_t sw = s.Width(), sh = s.Height(), dw = d.Width(), dh = d.Height();
  const int32_t p = s.PixelBytes();
  const double rx = double(dw) / double(sw), ry = double(dh) / double(sh);
  if (rx >= 1 && ry >= 1) {
    // Halves to even: a ratio of 2.5 gives blocks of 3.
    const int64_t bx = int64_t(std::nearbyint(rx + 0.5)), by = int64_t(std::nearbyint(ry + 0.5));
    std::vector<uint8_t> row(size_t(dw * p));
    for (int64_t sy = 0; sy < sh; ++sy) {
      for (int64_t sx = 0; sx < sw; ++sx) {
        const int64_t from = int64_t(double(sx) * rx);
        for (int64_t c = from; c < std::min(from + bx, dw); ++c) std::memcpy(&row[size_t(c * p)], pixel_at(s, sx, sy), size_t(p));
      }
      const int64_t top = int64_t(double(sy) * ry);
      for (int64_t r = top; r < std::min(top + by, dh); ++r) std::memcpy(pixel_at(d, 0, r), row.data(), row.size());
    }
    return true;
  }
  const int64_t step_x = sw * 65536 / dw, step_y = sh * 65536 / dh;
  // The source column of every destination column, once; then each row is a gather.
  std::vector<int64_t> from(static_cast<size_t>(dw));
  int64_t ax = 0;
  for (int64_t i = 0; i < dw; ++i, ax += step_x) from[size_t(i)] = std::min(ax >> 16, sw - 1) * p;
  int64_t ay = 0;
  for (int64_t j = 0; j < dh; ++j, ay += step_y) {
    const uint8_t* row = pixel_at(s, 0, std::min(ay >> 16, sh - 1));
    uint8_t* t = pixel_at(d, 0, j);
    if (p == 4) {
      for (int64_t i = 0; i < dw; ++i, t += 4) std::memcpy(t, row + from[size_t(i)], 4);
    } else {
      for (int64_t i = 0; i < dw; ++i, t += 3) std::memcpy(t, row + from[size_t(i)], 3);
    }
  }
  return true;
}

// Bilinear in 1.15 fixed point: the steps spread (size - 1) source intervals over the destination, so
// the lower and right neighbours always exist; the four weights sum to 0x8000. Every byte of a
// working-format pixel is a channel (red, green, blue and, in 32-bit formats, alpha) weighted alike,
// so the pixel is mixed byte by byte whatever the channel order.
template <int P>
void bilinear_rows(const cBitmap& s, cBitmap& d) {
  const int64_t sw = s.Width(), sh = s.Height(), dw = d.Width(), dh = d.Height();
  const int64_t step_x = ((sw - 1) << 15) / dw, step_y = ((sh - 1) << 15) / dh;
  // Per destination column: byte offsets of the left and right source pixels and the fraction.
  std::vector<int64_t> left(static_cast<size_t>(dw)), right(static_cast<size_t>(dw));
  std::vector<int32_t> fraction(static_cast<size_t>(dw));
  int64_t X = 0;
  for (int64_t i = 0; i < dw; ++i, X += step_x) {
    const int64_t x0 = X >> 15;
    left[size_t(i)] = x0 * P;
    right[size_t(i)] = (sw > 1 ? x0 + 1 : x0) * P;
    fraction[size_t(i)] = int32_t(X & 0x7FFF);
  }
  int64_t Y = 0;
  for (int64_t j = 0; j < dh; ++j, Y += step_y) {
    const int64_t y0 = Y >> 15;
    const int32_t fy = int32_t(Y & 0x7FFF);
    const uint8_t* upper = pixel_at(s, 0, y0);
    const uint8_t* lower = pixel_at(s, 0, y0 + 1 < sh ? y0 + 1 : y0);
    uint8_t* t = pixel_at(d, 0, j);
    for (int64_t i = 0; i < dw; ++i, t += P) {
      const int32_t fx = fraction[size_t(i)];
      // At most 0x8000 × 255 summed: well inside 32 bits.
      const int32_t w10 = ((0x8000 - fy) * fx) >> 15;
      const int32_t w00 = 0x8000 - fy - w10;
      const int32_t w11 = (fy * fx) >> 15;
      const int32_t w01 = fy - w11;
      const uint8_t* p00 = upper + left[size_t(i)];
      const uint8_t* p10 = upper + right[size_t(i)];
      const uint8_t* p01 = lower + left[size_t(i)];
      const uint8_t* p11 = lower + right[size_t(i)];
#if defined(__SSE2__)
      // The same integer sums, four channels at a time: each pair of pixels is multiplied by its
      // pair of weights and added in one step. Every weight fits a signed 16-bit lane except w00 at
      // exactly 0x8000, which only occurs with the others 0 and so is the upper left pixel itself.
      if constexpr (P == 4) {
        if (w00 == 0x8000) {
          std::memcpy(t, p00, 4);
          continue;
        }
        const __m128i zero = _mm_setzero_si128();
        auto widened = [&](const uint8_t* q) {
          int32_t v;
          std::memcpy(&v, q, 4);
          return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
        };
        const __m128i upper_pair = _mm_unpacklo_epi16(widened(p00), widened(p10));
        const __m128i lower_pair = _mm_unpacklo_epi16(widened(p01), widened(p11));
        const __m128i sum = _mm_add_epi32(_mm_madd_epi16(upper_pair, _mm_set1_epi32(w10 << 16 | w00)),
                                          _mm_madd_epi16(lower_pair, _mm_set1_epi32(w11 << 16 | w01)));
        const __m128i words = _mm_packs_epi32(_mm_srli_epi32(sum, 15), zero);
        const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, zero));
        std::memcpy(t, &packed, 4);
        continue;
      }
#endif
      for (int c = 0; c < P; ++c) t[c] = uint8_t((w10 * p10[c] + w00 * p00[c] + w01 * p01[c] + w11 * p11[c]) >> 15);
    }
  }
}

bool scale_bilinear(const cBitmap& s, cBitmap& d) {
  if (s.PixelBytes() == 4) {
    bilinear_rows<4>(s, d);
  } else {
    bilinear_rows<3>(s, d);
  }
  return true;
}

// One axis of crop and place: the source run from `from` of `length` (0 or less: to the end) is cut
// to the source, placed at the start, the end or the centre of `room` (the centre truncating toward
// zero), and a run that does not fit moves its source start on and is cut to the room.
struct rRun {
  int64_t from, length, to;
};

rRun place_run(int64_t source_size, int64_t room, int64_t from, int64_t length, bool start, bool end) {
  from = std::clamp<int64_t>(from, 0, source_size);
  if (length <= 0) length = source_size - from;
  length = std::min(length, source_size - from);
  int64_t to = start ? 0 : end ? room - length : (room - length) / 2;
  if (to < 0) {
    from -= to;
    length = std::max<int64_t>(length + to, 0);
    to = 0;
  }
  return {from, std::min(length, room - to), to};
}

bool crop_and_place(const cBitmap& s, cBitmap& d, uint16_t flags, int64_t x, int64_t y, int64_t w, int64_t h) {
  const int64_t dw = d.Width(), dh = d.Height();
  const int32_t p = s.PixelBytes();
  const rRun across = place_run(s.Width(), dw, x, w, flags & bmLeft, flags & bmRight);
  const rRun down = place_run(s.Height(), dh, y, h, flags & bmTop, flags & bmBottom);
  x = across.from;
  w = across.length;
  const int64_t dx = across.to;
  y = down.from;
  h = down.length;
  const int64_t dy = down.to;

  // The fill: the source's background in pixel order; its alpha only in 32-bit formats, 0 on request.
  const tPixelColor bg = color_to_pixel_order(s.BackgroundColor());
  const rChannelOrder o = *d.Order();
  uint8_t fill[4] = {0, 0, 0, 0};
  fill[o.r] = uint8_t(bg);
  fill[o.g] = uint8_t(bg >> 8);
  fill[o.b] = uint8_t(bg >> 16);
  if (pixel_format_has_alpha(d.PixelGeometry()->pixel_format)) fill[o.a] = (flags & bmClearMargins) ? 0 : uint8_t(bg >> 24);
  auto fill_run = [&](uint8_t* t, int64_t n) {
    for (int64_t i = 0; i < n; ++i, t += p) std::memcpy(t, fill, size_t(p));
  };
  for (int64_t j = 0; j < dh; ++j) {
    uint8_t* t = pixel_at(d, 0, j);
    if (j < dy || j >= dy + h) {
      fill_run(t, dw);
      continue;
    }
    fill_run(t, dx);
    if (w > 0) std::memcpy(t + dx * p, pixel_at(s, x, y + j - dy), size_t(w * p));
    fill_run(t + (dx + std::max<int64_t>(w, 0)) * p, dw - dx - std::max<int64_t>(w, 0));
  }
  return true;
}

// D(i, j) = S((i + x) mod width, (j + y) mod height) with non-negative remainders; each destination
// row is copied in runs up to the source's right edge.
bool tile(const cBitmap& s, cBitmap& d, int64_t x, int64_t y) {
  const int64_t sw = s.Width(), sh = s.Height(), dw = d.Width(), dh = d.Height();
  const int32_t p = s.PixelBytes();
  const int64_t ox = ((x % sw) + sw) % sw, oy = ((y % sh) + sh) % sh;
  for (int64_t j = 0; j < dh; ++j) {
    const int64_t sy = (j + oy) % sh;
    uint8_t* t = pixel_at(d, 0, j);
    int64_t i = 0, sx = ox;
    while (i < dw) {
      const int64_t run = std::min(sw - sx, dw - i);
      std::memcpy(t + i * p, pixel_at(s, sx, sy), size_t(run * p));
      i += run;
      sx = 0;
    }
  }
  return true;
}

eTransform operation_of(uint16_t flags, bool for_resize) {
  if (flags & bmResize) return for_resize ? eTransform::bilinear : eTransform::copy;
  if (flags & bmNearest) return eTransform::nearest;
  if (flags & bmBilinear) return eTransform::bilinear;
  if (flags & bmCrop) return eTransform::crop;
  if (flags & bmTile) return eTransform::tile;
  if (flags & bmBlank) return eTransform::blank;
  if (!for_resize) error_raise_check(errPreCondition, "{wrong_resize_operation}");
  return eTransform::bilinear;
}

}  // namespace

cBitmap* cBitmap::Transformed(uint8_t operation, int32_t width, int32_t height, uint16_t flags, int32_t x,
                              int32_t y, int32_t w, int32_t h) {
  cBitmap& self = *this;
  const auto op = eTransform(operation);
  auto made = std::make_unique<cBitmap>(width, height, kindScreen);
  // Same format code in keep mode: the copy shares format, row geometry and order table.
  made->mPixel.pixel_format = mPixel.pixel_format;
  made->SetFormat(0, true);
  // Colours first, so that a blank canvas starts as this background. The other operations write
  // every pixel, so their block is not cleared first.
  made->SetBackgroundColor(self.BackgroundColor());
  made->SetTransparentColor(self.TransparentColor());
  made->Allocate(op == eTransform::blank);
  switch (op) {
    case eTransform::copy:
      std::memcpy(made->Data(), self.Data(), size_t(self.DataSize()));
      if (self.Palette() != nullptr) {
        cPalette* palette = self.Palette()->Clone();
        if (palette == nullptr) error_raise(errNEnoughMem, "{mPalette.Clone}");
        made->SetPalette(palette);
      }
      break;
    case eTransform::nearest:
      if (!scale_nearest(self, *made)) error_raise(errSubFnCall, "{bitmap_resize}");
      break;
    case eTransform::bilinear:
      if (!scale_bilinear(self, *made)) error_raise(errSubFnCall, "{bitmap_bilinear}");
      break;
    case eTransform::crop:
      if (!crop_and_place(self, *made, flags, x, y, w, h)) error_raise(errSubFnCall, "{bitmap_crop}");
      break;
    case eTransform::tile:
      if (!tile(self, *made, x, y)) error_raise(errSubFnCall, "{bitmap_tile}");
      break;
    case eTransform::blank:
      break;
  }
  made->SetCounts(self.ChangeCount(), self.ResizeCount());
  return made.release();
}

cBitmap* cBitmap::Clone(int32_t width, int32_t height, uint16_t flags, int32_t x, int32_t y, int32_t w, int32_t h) {
  return guarded(this, static_cast<cBitmap*>(nullptr), [&] {
    RequirePixels();
    eTransform op = operation_of(flags, false);
    if (op == eTransform::copy && (width != mWidth || height != mHeight)) op = eTransform::bilinear;
    if (op == eTransform::nearest || op == eTransform::bilinear) {
      if ((width == 0 && height == 0) || (width == mWidth && height == mHeight)) {
        op = eTransform::copy;
      } else {
        if (width < 1) error_raise_check(errPreCondition, "{width<1}");
        if (height < 1) error_raise_check(errPreCondition, "{height<1}");
      }
    } else if (op == eTransform::blank) {
      if (width < 1) error_raise_check(errPreCondition, "{width<1}");
      if (height < 1) error_raise_check(errPreCondition, "{height<1}");
    } else if (op == eTransform::crop || op == eTransform::tile) {
      width = std::max(width, 1);
      height = std::max(height, 1);
    }
    if (op == eTransform::copy) {
      width = mWidth;
      height = mHeight;
    }
    return Transformed(uint8_t(op), width, height, flags, x, y, w, h);
  });
}

bool cBitmap::Resize(int32_t width, int32_t height, uint16_t flags, int32_t x, int32_t y, int32_t w, int32_t h) {
  return guarded(this, [&] {
    RequirePixels();
    if (width < 1) error_raise_check(errPreCondition, "{width<1}");
    if (height < 1) error_raise_check(errPreCondition, "{height<1}");
    const eTransform op = operation_of(flags, true);
    if (width == mWidth && height == mHeight) return;
    std::unique_ptr<cBitmap> made(Transformed(uint8_t(op), width, height, flags, x, y, w, h));
    SetPalette(nullptr);
    TakePixels(*made);
    if ((flags & bmKeepCounts) == 0) ++mResizeCount;
  });
}

}  // namespace img
