// Drawing targets: the pixel memory a drawing surface paints into, with the rasterizer blenders ready
// for its format. cSurfaceBitmap binds a framework bitmap, cSurfaceBitmapRGBA a renderer-owned 32-bit
// image (pattern tiles, bitmap sources); the scenes derive their window targets from cSurface. Also the
// arrow-head vertex source of the stroke pipeline and the copy of a bitmap into an RGBA image.
#pragma once

#include <climits>
#include <cstdint>

#include "framework/pmk_exception.h"
#include "images/pmk_bitmaps.h"
#include "raster/ras_pixel_buffers.h"
#include "raster/ras_pixfmt.h"
#include "raster/ras_rendering_buffer.h"
#include "render/pmk_renderer_path.h"

namespace rnd {

// Blender kinds of cSurface::GetBlender: even kinds work on the main memory, odd on the second buffer.
enum : uint8_t {
  bkPlain = 0,
  bkPlainSecond = 1,
  bkCompositing = 2,
  bkCompositingSecond = 3,
  bkPremultiplied = 4,
  bkPremultipliedSecond = 5,
};

class cSurface : public pmk::cException {
 public:
  cSurface() = default;
  ~cSurface() override = default;
  bool Identify(int32_t id) const override;

  bool IsAssigned() const { return mAssigned != 0; }
  int32_t GetWidth() const { return mWidth; }
  int32_t GetHeight() const { return mHeight; }
  bool IsTopDown() const { return mTopDown != 0; }
  uint8_t* GetPixels() const { return mPixels; }
  int32_t GetStride() const { return mStride; }
  uint8_t GetFormat() const { return mFormat; }
  ras::rendering_buffer* GetRows() { return &mRows; }

  virtual void Detach() {}
  // The blender of kind 0..5 (any other kind reads as 0); nil when it is not set up.
  ras::pixfmt* GetBlender(int32_t kind);
  // Sets up kinds 1, 3 and 5 on rows of the same format (the clip layer); kind 3 stays absent for
  // 24-bit formats; nothing changes for an unknown format.
  void BindSecondBuffer(ras::rendering_buffer& rows);
  // Copies the main memory's rows to destination, rows row_distance pixels apart, top row first; only
  // rows first..last (clamped to the height) when given.
  void CopyRowsTo(uint8_t* destination, int32_t row_distance, int32_t first = 0, int32_t last = INT32_MAX) const;
  // Puts saved pixels back under an 8-bit mask (both with rows row_distance pixels apart). With blend,
  // each channel, alpha included, becomes (saved m + current (255 - m)) / 255 rounded to nearest: saved
  // exactly where m is 255, current where it is 0; without, a pixel is copied back only where m is 255.
  // Rows first..last alone when given (a mask known to be 0 elsewhere).
  void MergeMasked(const uint8_t* saved, const uint8_t* mask, bool blend, int32_t row_distance, int32_t first = 0,
                   int32_t last = INT32_MAX);

 protected:
  // Sets up the three blender kinds on rows for a format code; false for an unknown format.
  static bool SetUpBlenders(uint8_t format, ras::rendering_buffer& rows, ras::pixfmt& plain, ras::pixfmt& compositing,
                            ras::pixfmt& premultiplied);
  void Unbind();

  uint8_t mAssigned = 0;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  uint8_t mTopDown = 1;
  ras::rendering_buffer mRows;
  ras::pixfmt mBlenders[6];
  uint8_t* mPixels = nullptr;
  int32_t mStride = 0;
  uint8_t mFormat = 0;
};

class cSurfaceBitmap : public cSurface {
 public:
  cSurfaceBitmap() = default;
  bool Identify(int32_t id) const override;

  // Binds the bitmap's pixels (rows bottom-up when top_down is false). On a failed precondition (279
  // with "{bitmap=NIL}", "{not bitmap.IsOpened}" or "{bitmap.PixelGeometry.pixel_format is Unsupported}")
  // the error goes to the exception log and the previous binding stays.
  bool Attach(img::cBitmap* bitmap, bool top_down = true);
  void Detach() override;
  img::cBitmap* GetBitmap() const { return mBitmap; }

 private:
  img::cBitmap* mBitmap = nullptr;
};

class cSurfaceBitmapRGBA : public cSurface {
 public:
  cSurfaceBitmapRGBA() = default;
  bool Identify(int32_t id) const override;

  // False, and not assigned, for nil or an image that is not valid.
  bool Attach(ras::rgba32_buffer* image);
  void Detach() override;

 private:
  ras::rgba32_buffer* mImage = nullptr;
};

// The arrow-head shapes as a vertex source: list 0 the begin arrow, list 1 the end arrow (the marker
// locator's start and end points), chosen by path id. Quadratic entries yield two vertices, cubic ones three,
// close entries end_poly | close | ccw.
class custom_path_source {
 public:
  custom_path_source() = default;
  void attach(const cCustomPath* list0, const cCustomPath* list1, const cCustomPath* list2);
  void rewind(unsigned path_id);
  unsigned vertex(double* x, double* y);

 private:
  const cCustomPath* mLists[3] = {nullptr, nullptr, nullptr};
  const cCustomPath* mList = nullptr;
  const rCustomPathEntry* mEntry = nullptr;
  uint8_t mStep = 10;
};

// Fills image from the bitmap (R, G, B, A per pixel, alpha 255 for 24-bit formats) unless it already
// holds this bitmap at the same change and resize counts. False for nil, a closed bitmap, a format
// other than the six working ones, or no memory.
bool rgba32_buffer_load_bitmap(ras::rgba32_buffer& image, img::cBitmap* bitmap);

extern int32_t id_cSurface;
extern int32_t id_cSurfaceBitmap;
extern int32_t id_cSurfaceBitmapRGBA;

}  // namespace rnd
