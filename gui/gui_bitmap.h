// The kit's bitmap: the picture a scene renders into and the back buffer a composite control
// composites its layers into. Rows of B, G, R (24-bit) or premultiplied B, G, R, A (32-bit) bytes,
// stored top row first or bottom row first (the desktop's device-independent bitmaps are bottom-up);
// ScanLine gives the address of a picture row either way. Also the two row operations of the composite
// control: filling with one colour and the premultiplied "over" of one bitmap onto another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/window_system.h"

namespace gui {

// The bitmap formats the kit names; only pf24bit and pf32bit are drawn into, the others exist so that
// a surface can refuse them.
enum tPixelFormat : std::uint8_t { pfDevice, pf8bit, pf16bit, pf24bit, pf32bit };

// Sides beyond this are refused: no control or layer of the kit is that large, and a bigger size would
// only be a caller's mistake that costs gigabytes.
inline constexpr std::int32_t cnBitmapMaxSide = 32768;

class TBitmap {
 public:
  // New bitmaps are empty (0 × 0), 32-bit, bottom-up.
  explicit TBitmap(tPixelFormat format = pf32bit, bool bottom_up = true);

  tPixelFormat PixelFormat() const { return mFormat; }
  // Changing the format clears the pixels (all zero), as a size change does.
  void SetPixelFormat(tPixelFormat format);
  std::int32_t Width() const { return mWidth; }
  std::int32_t Height() const { return mHeight; }
  // Negative sides count as 0; a side above cnBitmapMaxSide is refused (false, nothing changes). A new
  // size starts all zero: transparent black.
  bool SetSize(std::int32_t width, std::int32_t height);
  bool SetWidth(std::int32_t width) { return SetSize(width, mHeight); }
  bool SetHeight(std::int32_t height) { return SetSize(mWidth, height); }
  bool Empty() const { return mWidth == 0 || mHeight == 0; }
  bool BottomUp() const { return mBottomUp; }

  std::int32_t BytesPerPixel() const;
  // Bytes from one row to the next in memory, rows padded to four bytes.
  std::ptrdiff_t RowBytes() const { return mRowBytes; }
  // The address of picture row `row` (0 the top); nil outside the picture.
  std::uint8_t* ScanLine(std::int32_t row);
  const std::uint8_t* ScanLine(std::int32_t row) const;

  // A 32-bit picture as the window system takes it (top row first, the stride negative for a bottom-up
  // bitmap); empty for other formats.
  platform::pixel_view View() const;

 private:
  tPixelFormat mFormat;
  bool mBottomUp;
  std::int32_t mWidth = 0;
  std::int32_t mHeight = 0;
  std::ptrdiff_t mRowBytes = 0;
  std::vector<std::uint8_t> mPixels;
};

// Every pixel of a non-empty pf24bit or pf32bit bitmap gets B, G, R (and A for pf32bit) of the
// 0xAARRGGBB colour; other formats and nil are left alone.
void bitmap_fill_color(TBitmap* bitmap, std::uint32_t colour);

// Composites source over destination: destination pixel (i, j) shows content point (view_x + i,
// view_y + j), source pixel (i, j) lies at content point (content_x + i, content_y + j). Only the overlap
// is touched; nothing happens for nil, empty bitmaps or formats other than pf24bit and pf32bit.
// Premultiplied "over" in the kit's fixed-point form, with a the source alpha (255 for pf24bit) and
// g = 256 − a: colour d := ((g × d) >> 8) + s, alpha := 255 − (((255 − dest alpha) × g) >> 8). For a = 255
// that is a copy with alpha 255, for a = 0 the destination stays. A pf24bit source is copied (alpha 255
// into a pf32bit destination).
void bitmap_blend_over(TBitmap* destination, std::int32_t view_x, std::int32_t view_y, const TBitmap* source,
                       std::int32_t content_x, std::int32_t content_y);

// Test seam: the kernel of the 32-bit over, 0 scalar, 1 SSE2, 2 AVX2; a negative level or one the
// processor lacks picks the best it has. Answers the level now in use.
int bitmap_blend_kernel(int level);

// Shows a pf24bit or pf32bit bitmap in a window or control as a plain copy (24-bit pixels opaque);
// false for other formats or a failed present. A 32-bit top-down or bottom-up bitmap goes as it is.
bool present_bitmap(platform::window_id window, const TBitmap& bitmap);

}  // namespace gui
