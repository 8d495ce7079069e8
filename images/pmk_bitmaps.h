// cBitmap, the system's raster picture: pixels in one of the six working formats with their
// channel-order table, an optional palette, background and transparent colours, change counters that
// caches compare, and a share count. Codecs decode into it, the drawing surface paints into it, the
// bitmap filters and the printer read it. Transforms (Clone, Resize) are in pmk_bitmaps_transform.cpp.
#pragma once

#include <cstdint>

#include "framework/pmk_exception.h"
#include "framework/pmk_rect.h"
#include "images/pmk_bitmaps_format.h"
#include "images/pmk_colors.h"

namespace img {

// The largest bitmap Create and Import make: 32,768 pixels a side and 1 GiB of pixel data. Sizes come
// from files (a codec sets them from a header), so they are checked in 64 bits before anything is
// allocated; codecs and drawing targets refuse larger pictures with the same limits.
inline constexpr int32_t cnBitmapMaxSide = 32768;
inline constexpr int64_t cnBitmapMaxBytes = int64_t(1) << 30;

// Raises errPreCondition (279) with "{mWidth>cnBitmapMaxSide}", "{mHeight>cnBitmapMaxSide}" or
// "{mDataSize>cnBitmapMaxBytes}" when a picture of this size and format would exceed the limits. For
// use inside a guarded body, before anything is allocated.
void bitmap_check_size(int64_t width, int64_t height, const rPixelFormat& format);

// Flag word of Clone and Resize (and of cImage::Resize). The operation is the first of 0x0001..0x0020
// that is set.
enum : uint16_t {
  bmResize = 0x0001,    // Clone: plain copy at the same size, bilinear otherwise; Resize: bilinear
  bmNearest = 0x0002,
  bmBilinear = 0x0004,
  bmCrop = 0x0008,      // crop a rectangle (x, y, w, h) and place it on a filled canvas
  bmTile = 0x0010,      // tile with offset (x, y)
  bmBlank = 0x0020,     // a canvas of the new size filled with the background colour
  bmTop = 0x0040,       // placing: top; neither top nor bottom centres vertically
  bmBottom = 0x0100,
  bmLeft = 0x0200,      // placing: left; neither left nor right centres horizontally
  bmRight = 0x0800,
  bmFrames = 0x1000,    // images only: scale even at the canvas size
  bmKeepCounts = 0x2000,  // Resize: do not raise the resize count; Clear and others: nor the change count
  bmClearMargins = 0x4000,  // placing: the filled margins get alpha 0
};

// Converts count pixels of a foreign layout into four floats each (red, green, blue, alpha, 0..1) for
// Import; context is the caller's, handed through unchanged.
using tRowImport = void (*)(int32_t width, const uint8_t* source_row, float* float_row, void* context);

class cBitmap : public pmk::cException {
 public:
  // No pixels yet. Width and height 0 become 1 (negative values are kept until Create makes them 1); the
  // format is that of the working kind (any other kind: no format until Create picks the screen's).
  // Background opaque black, no transparent colour, counters and share count 0.
  cBitmap(int32_t width, int32_t height, uint8_t kind);
  ~cBitmap() override;
  bool Identify(int32_t id) const override;

  // Transforms (pmk_bitmaps_transform.cpp). Clone returns a new bitmap owned by the caller, nil on
  // failure; Resize replaces this bitmap's pixels. (x, y) is the crop corner or tiling offset, (w, h)
  // the crop size.
  virtual cBitmap* Clone(int32_t width, int32_t height, uint16_t flags, int32_t x = 0, int32_t y = 0,
                         int32_t w = 0, int32_t h = 0);
  virtual bool Resize(int32_t width, int32_t height, uint16_t flags, int32_t x = 0, int32_t y = 0, int32_t w = 0,
                      int32_t h = 0);

  // Makes pixels from width × height pixels of another layout at data (rows stepped by the source's own
  // row length). The same format is copied; another needs a converter and a float row of width × 16
  // bytes (the work buffer when it has that size). Both counters become 0.
  virtual bool Import(const void* data, void* context, int32_t width, int32_t height, const rPixelFormat* source,
                      tRowImport converter, float* work, int64_t work_size);
  // Allocates the pixels and fills them with the background colour (its alpha too in 32-bit formats).
  // A nonzero width or height replaces the stored one; a value below 1 becomes 1. Refuses sizes
  // beyond cnBitmapMaxSide or cnBitmapMaxBytes with 279. Destroys the palette; counters 0.
  virtual bool Create(int32_t width, int32_t height);
  // Create without the fill, for a decoder that writes every pixel itself (and fills what a damaged
  // stream leaves unwritten): pages of rows not decoded yet are not touched.
  bool CreateUnfilled(int32_t width, int32_t height);
  // Frees the pixels and the palette; size and format stay.
  virtual bool Close();
  virtual bool IsOpened() const { return mData != nullptr; }
  // Distinct red-green-blue triples; -1 on failure.
  virtual int32_t CountColors();
  // Replaces the palette by one entry per distinct triple, in scan order.
  virtual bool BuildPalette();
  // Copies (or blends) the source's rectangle (sx, sy, width, height; width or height 0: the source's)
  // to (x, y). Opacity -255: alpha blending from a 32-bit source, else a plain copy; 0..254: constant
  // blending; anything else a plain copy. Source pixels of the source's transparent colour are skipped.
  virtual bool CopyBitmap(cBitmap* from, int32_t x, int32_t y, int32_t opacity, int32_t sx = 0, int32_t sy = 0,
                          int32_t width = 0, int32_t height = 0);
  // Pixel access; a coordinate outside the bitmap fails with 279 "{x>mWidth-1}" or "{y>mHeight-1}"
  // (negative values count as too large). SetPixel writes red, green and blue; GetPixel answers them
  // with alpha 255, 0 on failure; GetAlpha answers 255 for 24-bit formats and on failure.
  virtual void SetPixel(uint32_t x, uint32_t y, tColor color);
  virtual tColor GetPixel(uint32_t x, uint32_t y);
  virtual void SetAlpha(uint32_t x, uint32_t y, uint8_t alpha);
  virtual uint8_t GetAlpha(uint32_t x, uint32_t y);
  // count pixels at pixels (in this bitmap's format) as four floats each, byte / 255; alpha 1 for 24-bit.
  virtual void GetRowFloat(int32_t count, const uint8_t* pixels, float* out);
  // Each channel byte = round(value × 255), halves to even, not clamped (the low 8 bits are kept);
  // alpha written for 32-bit formats only.
  virtual void PutRowFloat(int32_t count, const float* in, uint8_t* pixels);

  // Fills the rectangle (right and bottom exclusive, cut to the bitmap; nil = all) with colour (0 =
  // background). Opacity 0..254 blends red, green and blue; any other replaces them, and -255 writes
  // the colour's alpha in 32-bit formats. Raises the change count unless flags has bmKeepCounts.
  bool Clear(tColor color, int32_t opacity, uint16_t flags = 0, const pmk::rRectI* rect = nullptr);
  // Re-encodes the pixels in the working format of kind; counters, palette and colours stay.
  bool Convert(uint8_t kind);
  // Pixels within [key - below, key + above] on every channel get alpha 0, others 255; 24-bit bitmaps
  // become 32-bit first. Clears the transparent colour.
  bool ConvertTransparencyToAlpha(int32_t above, int32_t below, uint16_t flags = 0);

  // Sharing between frames and images: AddRef raises the share count; Release lowers it and destroys
  // the bitmap (which must then come from new) when there was no other owner.
  cBitmap* AddRef();
  void Release();
  int32_t ShareCount() const { return mShareCount; }

  uint8_t* Data() const { return mData; }
  int64_t DataSize() const { return mDataSize; }
  int32_t Width() const { return mWidth; }
  int32_t Height() const { return mHeight; }
  int64_t RowBytes() const { return mRowBytes; }
  const rPixelFormat* PixelGeometry() const { return &mPixel; }
  const rChannelOrder* Order() const { return mOrder; }
  // Bytes per pixel of the working formats (3 or 4); 0 without a format.
  int32_t PixelBytes() const { return mPixel.block_bytes; }
  tColor BackgroundColor() const { return mBackgroundColor; }
  void SetBackgroundColor(tColor color) { mBackgroundColor = color; }
  tColor TransparentColor() const { return mTransparentColor; }
  void SetTransparentColor(tColor color) { mTransparentColor = color; }
  // Unique among the bitmaps of this process, so a cache can tell a new bitmap that took a freed one's
  // address from the old one.
  uint64_t Serial() const { return mSerial; }
  int32_t ChangeCount() const { return mChangeCount; }
  int32_t ResizeCount() const { return mResizeCount; }
  void MarkChanged() { ++mChangeCount; }
  // Sets both counters: an image hands a resized frame the counts of the picture it replaces, so
  // caches that saw the old one notice.
  void SetCounts(int32_t change, int32_t resize) {
    mChangeCount = change;
    mResizeCount = resize;
  }
  cPalette* Palette() const { return mPalette; }
  // Destroys the old palette and takes ownership of the new one (or none).
  void SetPalette(cPalette* palette);
  // Address of row y; nil with 281 "{not IsOpened}" or 279 "{y>mHeight-1}" logged.
  uint8_t* Row(int32_t y);

 protected:
  // Sets the format from kind (or, with keep, from the code the bitmap has, the screen's when none):
  // record, order table and geometry. Nothing happens while the bitmap holds pixels.
  void SetFormat(uint8_t kind, bool keep);
  // Create's body, raising on failure: the format in keep mode, the size checked, the palette dropped,
  // the block allocated and, with fill, cleared to the background (without, only row padding is
  // zeroed, for callers that write every pixel next). Counters 0.
  void Allocate(bool fill);
  // Raises 281 unless the bitmap holds pixels and has an order table.
  void RequirePixels() const;
  // The address of pixel (x, y) after RequirePixels; raises 279 "{x>mWidth-1}" or "{y>mHeight-1}".
  uint8_t* PixelAt(uint32_t x, uint32_t y) const;
  // Takes over another bitmap's pixels and geometry (same format); the other is left closed.
  void TakePixels(cBitmap& other);

 private:
  // A new bitmap of the given size in this bitmap's format and colours, made by one transform
  // operation; raises on failure. Clone and Resize share it.
  cBitmap* Transformed(uint8_t operation, int32_t width, int32_t height, uint16_t flags, int32_t x, int32_t y,
                       int32_t w, int32_t h);

  uint8_t* mData = nullptr;
  int64_t mDataSize = 0;
  int32_t mWidth = 1;
  int32_t mHeight = 1;
  int64_t mRowBytes = 0;
  rPixelFormat mPixel{};
  tColor mBackgroundColor = rgb_black;
  tColor mTransparentColor = rgb_none;
  const uint64_t mSerial;
  int32_t mChangeCount = 0;
  int32_t mResizeCount = 0;
  cPalette* mPalette = nullptr;
  int32_t mShareCount = 0;
  const rChannelOrder* mOrder = nullptr;
};

// True, with the bitmap's channel-order table copied out, when the bitmap holds pixels and has one.
bool bitmap_has_order(const cBitmap* bitmap, rChannelOrder& order);

extern int32_t id_cBitmap;
extern int32_t id_cBitmapFrame;
extern int32_t id_cImage;

// Start-up of the bitmap module: the class identifiers of cBitmap, cBitmapFrame and cImage. Runs once.
void pmk_bitmaps_startup();

}  // namespace img
