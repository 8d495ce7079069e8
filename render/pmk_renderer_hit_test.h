// Hit testing: cHitTest keeps an 8-bit coverage mask of what was drawn with it (the draw core
// rasterises each shape into it as well as painting it) and answers whether a point lies on the drawing,
// with a tolerance; it also keeps the press, drag and release bookkeeping that moves an element.
// Used by the scenes, the controls, the design engine and the application.
#pragma once

#include <cstdint>

#include "framework/pmk_object.h"
#include "framework/pmk_rect.h"
#include "raster/ras_pixel_buffers.h"
#include "render/pmk_renderer_transformations.h"

namespace rnd {

class cHitTest : public pmk::cBase {
 public:
  cHitTest() = default;
  bool Identify(int32_t id) const override;

  // Empties the mask and the bounds; tolerance, threshold, press and drag state stay.
  void Reset();
  // Negative values count as 0; the pixel counts are rounded half to even.
  void SetTolerance(double tx, double ty);
  double GetToleranceX() const { return mTolX; }
  double GetToleranceY() const { return mTolY; }
  int32_t GetTolerancePixelsX() const { return mTolXPixels; }
  int32_t GetTolerancePixelsY() const { return mTolYPixels; }
  void SetThreshold(uint8_t threshold) { mThreshold = threshold; }
  uint8_t GetThreshold() const { return mThreshold; }
  void SetFillArea(uint8_t fill) { mFillArea = fill; }
  uint8_t GetFillArea() const { return mFillArea; }
  bool IsEmpty() const { return mEmpty != 0; }

  // Whether the point (surface coordinates before the origin) hits the recorded coverage.
  bool Test(double x, double y) const;
  bool TestInt(int32_t x, int32_t y) const { return Test(double(x), double(y)); }

  // The press point is kept in the drawing's untransformed space; the hit is tested at the device point.
  bool Press(const cTransformations* transformations, double x, double y);
  bool PressInt(int32_t x, int32_t y, const cTransformations* transformations) {
    return Press(transformations, double(x), double(y));
  }
  void Drag(const cTransformations* transformations, double x, double y);
  void DragInt(int32_t x, int32_t y, const cTransformations* transformations) {
    Drag(transformations, double(x), double(y));
  }
  // Ends a drag; with commit the delta is added to the offsets.
  void Release(uint8_t commit);
  bool IsPressed() const { return mPressed != 0; }
  double GetOffsetX() const { return mOffsetX + mDragX; }
  double GetOffsetY() const { return mOffsetY + mDragY; }

  // Renderer side. Grows the mask by the device rectangle (x2, y2 exclusive) clipped to the surface
  // rectangle, new bytes filled with value, and unites the origin-relative bounds. False, and nothing
  // changes, for an empty rectangle, one that misses the surface, a mask beyond the bitmap limits or no memory.
  bool AddArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value, const pmk::rRectI& surface,
               int32_t origin_x, int32_t origin_y);
  // Clears coverage wherever the 8-bit format (the clip mask, in mask coordinates) is 0.
  void MaskBy(const ras::pixfmt& pixf);

  int32_t GetMaskX1() const { return mMask.x1(); }
  int32_t GetMaskY1() const { return mMask.y1(); }
  int32_t GetMaskX2() const { return mMask.x2(); }
  int32_t GetMaskY2() const { return mMask.y2(); }
  ras::pixfmt* GetMaskPixfmt() { return mMask.pixfmt(); }
  uint8_t* GetMaskBuffer() const { return mMask.buffer(); }
  int32_t GetMaskWidth() const { return int32_t(mMask.width()); }
  int32_t GetMaskHeight() const { return int32_t(mMask.height()); }
  int32_t GetMaskStride() const { return mMask.stride(); }
  int32_t GetBoundsX1() const { return mBoundsX1; }
  int32_t GetBoundsY1() const { return mBoundsY1; }
  int32_t GetBoundsX2() const { return mBoundsX2; }
  int32_t GetBoundsY2() const { return mBoundsY2; }

 private:
  void Unmap(const cTransformations* transformations, double& x, double& y) const;

  double mTolX = 0.0, mTolY = 0.0;
  uint8_t mThreshold = 1;
  uint8_t mPressed = 0;
  uint8_t mFillArea = 0;
  int32_t mTolXPixels = 0, mTolYPixels = 0;
  double mPressX = 0.0, mPressY = 0.0;
  double mDragX = 0.0, mDragY = 0.0;
  double mOffsetX = 0.0, mOffsetY = 0.0;
  ras::gray8_mask_buffer mMask;
  int32_t mBoundsX1 = 0, mBoundsY1 = 0, mBoundsX2 = 0, mBoundsY2 = 0;
  int32_t mOriginX = 0, mOriginY = 0;
  int32_t mBoundsWidth = 0, mBoundsHeight = 0;
  uint8_t mEmpty = 1;
};

extern int32_t id_cHitTest;

}  // namespace rnd
