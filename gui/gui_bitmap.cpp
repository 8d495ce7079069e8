#include "gui/gui_bitmap.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace gui {

TBitmap::TBitmap(tPixelFormat format, bool bottom_up) : mFormat(format), mBottomUp(bottom_up) {}

std::int32_t TBitmap::BytesPerPixel() const {
  switch (mFormat) {
    case pf8bit:
      return 1;
    case pf16bit:
      return 2;
    case pf24bit:
      return 3;
    default:
      return 4;
  }
}

void TBitmap::SetPixelFormat(tPixelFormat format) {
  if (format == mFormat) return;
  mFormat = format;
  const std::int32_t w = mWidth, h = mHeight;
  mWidth = mHeight = 0;
  SetSize(w, h);
}

bool TBitmap::SetSize(std::int32_t width, std::int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width > cnBitmapMaxSide || height > cnBitmapMaxSide) return false;
  if (width == mWidth && height == mHeight && !mPixels.empty() == !Empty()) return true;
  mWidth = width;
  mHeight = height;
  // Rows padded to four bytes, as device-independent bitmaps keep them.
  mRowBytes = (std::ptrdiff_t{width} * BytesPerPixel() + 3) & ~std::ptrdiff_t{3};
  mPixels.assign(Empty() ? 0 : static_cast<std::size_t>(mRowBytes) * static_cast<std::size_t>(height), 0);
  return true;
}

std::uint8_t* TBitmap::ScanLine(std::int32_t row) {
  return const_cast<std::uint8_t*>(static_cast<const TBitmap*>(this)->ScanLine(row));
}

const std::uint8_t* TBitmap::ScanLine(std::int32_t row) const {
  if (row < 0 || row >= mHeight || mPixels.empty()) return nullptr;
  const std::int32_t stored = mBottomUp ? mHeight - 1 - row : row;
  return mPixels.data() + std::ptrdiff_t{stored} * mRowBytes;
}

platform::pixel_view TBitmap::View() const {
  platform::pixel_view v;
  if (mFormat != pf32bit || Empty()) return v;
  v.pixels = ScanLine(0);
  v.width = mWidth;
  v.height = mHeight;
  v.stride = mBottomUp ? -mRowBytes : mRowBytes;
  return v;
}

void bitmap_fill_color(TBitmap* bitmap, std::uint32_t colour) {
  if (bitmap == nullptr || bitmap->Empty()) return;
  const std::uint8_t bgra[4] = {std::uint8_t(colour), std::uint8_t(colour >> 8), std::uint8_t(colour >> 16),
                                std::uint8_t(colour >> 24)};
  const std::int32_t w = bitmap->Width();
  if (bitmap->PixelFormat() == pf32bit) {
    std::uint32_t word;
    std::memcpy(&word, bgra, 4);
    for (std::int32_t y = 0; y < bitmap->Height(); ++y) {
      std::uint8_t* row = bitmap->ScanLine(y);
      for (std::int32_t x = 0; x < w; ++x) std::memcpy(row + 4 * x, &word, 4);
    }
  } else if (bitmap->PixelFormat() == pf24bit) {
    for (std::int32_t y = 0; y < bitmap->Height(); ++y) {
      std::uint8_t* row = bitmap->ScanLine(y);
      for (std::int32_t x = 0; x < w; ++x) std::memcpy(row + 3 * x, bgra, 3);
    }
  }
}

namespace {

// One row of n pixels of each pairing of formats. The kernel is chosen once per call (per layer), so
// the loops below see no format test.
using tBlendRow = void (*)(std::uint8_t* d, const std::uint8_t* s, std::int32_t n);

inline std::uint8_t over_colour(unsigned g, unsigned d, unsigned s) {
  // The sum stays in a byte for premultiplied input (s <= a); a source colour above its alpha (not
  // premultiplied) saturates instead of wrapping round to a dark pixel.
  return std::uint8_t(std::min(((g * d) >> 8) + s, 255u));
}

void blend_32_over_32_scalar(std::uint8_t* d, const std::uint8_t* s, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i, d += 4, s += 4) {
    const unsigned g = 256u - s[3];
    d[0] = over_colour(g, d[0], s[0]);
    d[1] = over_colour(g, d[1], s[1]);
    d[2] = over_colour(g, d[2], s[2]);
    d[3] = std::uint8_t(255u - (((255u - d[3]) * g) >> 8));
  }
}

#if defined(__SSE2__)
// Four pixels at a time in 16-bit lanes. The alpha lane runs through the same multiply as the colours
// by working on its complement: 255 − (((255 − da) × g) >> 8) is ((g × (da ^ 255)) >> 8) ^ 255, and
// the source alpha is masked out of the final add. Blocks whose source pixels are all transparent or
// all opaque skip the arithmetic (both cases are exact: a = 0 leaves the destination, a = 255 copies
// with alpha 255), which is most of a typical layer.
void blend_32_over_32_sse2(std::uint8_t* d, const std::uint8_t* s, std::int32_t n) {
  const __m128i alpha_mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  const __m128i k256 = _mm_set1_epi16(256);
  std::int32_t i = 0;
  for (; i + 4 <= n; i += 4, d += 16, s += 16) {
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(src, alpha_mask), alpha_mask));
    if (opaque == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(src, alpha_mask));
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(src, zero)) == 0xFFFF) continue;
    const __m128i dst = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)), alpha_mask);
    // g = 256 − a, spread over the four lanes of each pixel.
    const __m128i a16 = _mm_srli_epi32(src, 24);
    __m128i alo = _mm_unpacklo_epi32(a16, a16);  // pixels 0, 0, 1, 1 as 64-bit pairs
    __m128i ahi = _mm_unpackhi_epi32(a16, a16);
    alo = _mm_or_si128(alo, _mm_slli_epi64(alo, 16));
    ahi = _mm_or_si128(ahi, _mm_slli_epi64(ahi, 16));
    const __m128i glo = _mm_sub_epi16(k256, alo);
    const __m128i ghi = _mm_sub_epi16(k256, ahi);
    const __m128i dlo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), glo), 8);
    const __m128i dhi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), ghi), 8);
    const __m128i scaled = _mm_xor_si128(_mm_packus_epi16(dlo, dhi), alpha_mask);
    const __m128i out = _mm_adds_epu8(scaled, _mm_andnot_si128(alpha_mask, src));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
  }
  blend_32_over_32_scalar(d, s, n - i);
}

// The same eight pixels at a time. Unpacking works within each 128-bit half, and so do the byte
// shuffles that spread each pixel's alpha over its four 16-bit lanes, so the halves never mix.
[[gnu::target("avx2")]] void blend_32_over_32_avx2(std::uint8_t* d, const std::uint8_t* s, std::int32_t n) {
  const __m256i alpha_mask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i k256 = _mm256_set1_epi16(256);
  const __m256i spread_lo = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1,  //
                                             3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  const __m256i spread_hi =
      _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1,  //
                       11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
  std::int32_t i = 0;
  for (; i + 8 <= n; i += 8, d += 32, s += 32) {
    const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    if (_mm256_testc_si256(src, alpha_mask)) {  // every alpha 255
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), src);
      continue;
    }
    if (_mm256_testz_si256(src, src)) continue;
    const __m256i dst = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d)), alpha_mask);
    const __m256i glo = _mm256_sub_epi16(k256, _mm256_shuffle_epi8(src, spread_lo));
    const __m256i ghi = _mm256_sub_epi16(k256, _mm256_shuffle_epi8(src, spread_hi));
    const __m256i dlo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), glo), 8);
    const __m256i dhi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), ghi), 8);
    const __m256i scaled = _mm256_xor_si256(_mm256_packus_epi16(dlo, dhi), alpha_mask);
    const __m256i out = _mm256_adds_epu8(scaled, _mm256_andnot_si256(alpha_mask, src));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
  }
  blend_32_over_32_sse2(d, s, n - i);
}

int best_kernel() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? 2 : 1;
}
#else
int best_kernel() { return 0; }
#endif

// The kernel in use, chosen once per process (the test seam may choose another).
int& kernel_level() {
  static int level = best_kernel();
  return level;
}

tBlendRow blend_32_over_32() {
  switch (kernel_level()) {
#if defined(__SSE2__)
    case 2:
      return blend_32_over_32_avx2;
    case 1:
      return blend_32_over_32_sse2;
#endif
    default:
      return blend_32_over_32_scalar;
  }
}

void blend_32_over_24(std::uint8_t* d, const std::uint8_t* s, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i, d += 3, s += 4) {
    const unsigned g = 256u - s[3];
    d[0] = over_colour(g, d[0], s[0]);
    d[1] = over_colour(g, d[1], s[1]);
    d[2] = over_colour(g, d[2], s[2]);
  }
}

void copy_24_to_32(std::uint8_t* d, const std::uint8_t* s, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i, d += 4, s += 3) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 255;
  }
}

void copy_24_to_24(std::uint8_t* d, const std::uint8_t* s, std::int32_t n) {
  std::memcpy(d, s, std::size_t(n) * 3);
}

bool drawable(const TBitmap* b) {
  return b != nullptr && !b->Empty() && (b->PixelFormat() == pf24bit || b->PixelFormat() == pf32bit);
}

}  // namespace

void bitmap_blend_over(TBitmap* destination, std::int32_t view_x, std::int32_t view_y, const TBitmap* source,
                       std::int32_t content_x, std::int32_t content_y) {
  if (!drawable(destination) || !drawable(source)) return;
  // The source's place in destination pixels, in 64 bits: content and view positions are any 32-bit
  // values and their difference need not fit.
  const std::int64_t left = std::int64_t{content_x} - view_x;
  const std::int64_t top = std::int64_t{content_y} - view_y;
  const std::int64_t x1 = std::max<std::int64_t>(left, 0);
  const std::int64_t y1 = std::max<std::int64_t>(top, 0);
  const std::int64_t x2 = std::min<std::int64_t>(left + source->Width(), destination->Width());
  const std::int64_t y2 = std::min<std::int64_t>(top + source->Height(), destination->Height());
  if (x1 >= x2 || y1 >= y2) return;
  const bool d32 = destination->PixelFormat() == pf32bit;
  const bool s32 = source->PixelFormat() == pf32bit;
  const tBlendRow row =
      s32 ? (d32 ? blend_32_over_32() : blend_32_over_24) : (d32 ? copy_24_to_32 : copy_24_to_24);
  const std::int32_t dp = d32 ? 4 : 3;
  const std::int32_t sp = s32 ? 4 : 3;
  const auto n = static_cast<std::int32_t>(x2 - x1);
  for (std::int64_t y = y1; y < y2; ++y) {
    std::uint8_t* d = destination->ScanLine(static_cast<std::int32_t>(y)) + x1 * dp;
    const std::uint8_t* s = source->ScanLine(static_cast<std::int32_t>(y - top)) + (x1 - left) * sp;
    row(d, s, n);
  }
}

int bitmap_blend_kernel(int level) {
  const int best = best_kernel();
  kernel_level() = level < 0 || level > best ? best : level;
  return kernel_level();
}

bool present_bitmap(platform::window_id window, const TBitmap& bitmap) {
  platform::window_system& ws = platform::current_window_system();
  if (bitmap.PixelFormat() == pf32bit) return ws.present(window, bitmap.View(), 255);
  if (bitmap.PixelFormat() != pf24bit) return false;
  // The window system takes 32-bit pixels: a 24-bit picture goes through an opaque copy.
  TBitmap copy(pf32bit, false);
  if (!copy.SetSize(bitmap.Width(), bitmap.Height())) return false;
  bitmap_blend_over(&copy, 0, 0, &bitmap, 0, 0);
  return ws.present(window, copy.View(), 255);
}

}  // namespace gui
