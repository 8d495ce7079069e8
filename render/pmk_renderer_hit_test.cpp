/*
 * Decides whether a point hits a drawn shape and tracks dragging it. AddArea() collects the areas
 * drawn, growing a byte mask in surface pixels and bounds relative to an origin; Test() checks the
 * bounds first and then looks for mask values around the point. Press(), Drag() and Release()
 * follow in that order: the press point is the base for the drag distance, and a committed release
 * adds that distance to the offset.
 */
#include "render/pmk_renderer_hit_test.h"

#include <algorithm>
#include <cmath>

#include "images/pmk_bitmaps.h"

namespace rnd {

int32_t id_cHitTest = 0;

namespace {

// Coordinates and tolerances reach int32 fields; anything beyond this is far outside any surface.
constexpr double kCoordinateLimit = 1 << 30;

int32_t round_even(double v) {
  // Clamping does not remove NaN, and converting NaN to an integer is undefined.
  if (!std::isfinite(v)) return 0;
  return int32_t(std::nearbyint(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)));
}

int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

bool cHitTest::Identify(int32_t id) const { return id == id_cHitTest || pmk::cBase::Identify(id); }

void cHitTest::Reset() {
  mMask.reset();
  mBoundsX1 = mBoundsY1 = mBoundsX2 = mBoundsY2 = 0;
  mOriginX = mOriginY = 0;
  mBoundsWidth = mBoundsHeight = 0;
  // Makes the next AddArea() start its bounds afresh instead of merging with the zeros above.
  // Tolerance, offset and press state survive a reset.
  mEmpty = 1;
}

void cHitTest::SetTolerance(double tx, double ty) {
  // The negated test turns NaN into 0 along with negative values.
  if (!(tx > 0.0)) tx = 0.0;
  if (!(ty > 0.0)) ty = 0.0;
  mTolX = tx;
  mTolY = ty;
  mTolXPixels = round_even(tx);
  mTolYPixels = round_even(ty);
}

bool cHitTest::Test(double x, double y) const {
  if (!mMask.is_valid() || !std::isfinite(x) || !std::isfinite(y)) return false;
  const int64_t cx = round_even(x), cy = round_even(y);
  // Tolerance does not widen the bounds. The right and bottom edges count as inside, although the
  // mask ends one pixel before them; there a hit depends on the tolerance reaching back.
  if (cx < mBoundsX1 || cx > mBoundsX2 || cy < mBoundsY1 || cy > mBoundsY2) return false;
  const int64_t w = mMask.width(), h = mMask.height();
  // Goes from origin-relative to mask columns and rows. With origin 100 and a mask from 110 to
  // 120, x = 12 becomes column 2, and a tolerance of 1 searches columns 1 to 3.
  const int64_t mx = cx + mOriginX - mMask.x1(), my = cy + mOriginY - mMask.y1();
  int64_t c1 = std::max<int64_t>(mx - mTolXPixels, 0), c2 = mx + mTolXPixels;
  int64_t r1 = std::max<int64_t>(my - mTolYPixels, 0), r2 = my + mTolYPixels;
  if (c2 >= 0) c2 = std::min(c2, w - 1);
  if (r2 >= 0) r2 = std::min(r2, h - 1);
  if (c2 < c1 || r2 < r1 || c2 < 0 || r2 < 0) return false;
  for (int64_t r = r1; r <= r2; ++r) {
    const uint8_t* row = mMask.row(int(r));
    for (int64_t c = c1; c <= c2; ++c) {
      if (row[c] >= mThreshold) return true;
    }
  }
  return false;
}

void cHitTest::Unmap(const cTransformations* transformations, double& x, double& y) const {
  if (transformations != nullptr) transformations->InverseTransform(x, y, 1);
}

bool cHitTest::Press(const cTransformations* transformations, double x, double y) {
  double px = x, py = y;
  Unmap(transformations, px, py);
  mPressX = px;
  mPressY = py;
  mDragX = mDragY = 0.0;
  // The mask is in surface pixels, so the test takes the point as given, while the press point is
  // kept in untransformed units.
  mPressed = Test(x, y) ? 1 : 0;
  return mPressed != 0;
}

void cHitTest::Drag(const cTransformations* transformations, double x, double y) {
  Unmap(transformations, x, y);
  // Measured from the press point, not from the previous move, so repeated calls replace the
  // distance rather than add to it.
  mDragX = x - mPressX;
  mDragY = y - mPressY;
}

void cHitTest::Release(uint8_t commit) {
  mPressed = 0;
  if (commit != 0) {
    mOffsetX += mDragX;
    mOffsetY += mDragY;
  }
  mDragX = mDragY = 0.0;
}

bool cHitTest::AddArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value, const pmk::rRectI& surface,
                       int32_t origin_x, int32_t origin_y) {
  if (x1 >= x2 || y1 >= y2) return false;
  // Bounds relative to the origin, in 64 bits so that far-off shapes cannot overflow them.
  int64_t bx1 = int64_t(x1) - origin_x, by1 = int64_t(y1) - origin_y;
  int64_t bx2 = int64_t(x2) - origin_x, by2 = int64_t(y2) - origin_y;
  // Merging is sound only while the calls share one origin, since the older bounds are taken as
  // they stand.
  if (!mEmpty) {
    bx1 = std::min<int64_t>(bx1, mBoundsX1);
    by1 = std::min<int64_t>(by1, mBoundsY1);
    bx2 = std::max<int64_t>(bx2, mBoundsX2);
    by2 = std::max<int64_t>(by2, mBoundsY2);
  }
  // Only the mask is clipped to the surface; the bounds keep the full extent of the shape.
  const int32_t cx1 = std::max(x1, surface.left), cy1 = std::max(y1, surface.top);
  const int32_t cx2 = std::min(x2, surface.right), cy2 = std::min(y2, surface.bottom);
  if (cx1 >= cx2 || cy1 >= cy2) return false;
  // The mask grows to the union of everything drawn with it; a union beyond the largest bitmap is
  // refused rather than asked of the memory (a shape placed a billion pixels away must not cost gigabytes).
  int64_t ux1 = cx1, uy1 = cy1, ux2 = cx2, uy2 = cy2;
  if (mMask.is_valid()) {
    ux1 = std::min<int64_t>(ux1, mMask.x1());
    uy1 = std::min<int64_t>(uy1, mMask.y1());
    ux2 = std::max<int64_t>(ux2, mMask.x2());
    uy2 = std::max<int64_t>(uy2, mMask.y2());
  }
  // Two small areas can need a large mask: 0 to 10 and 90 to 100 give a union 100 wide.
  const int64_t uw = ux2 - ux1, uh = uy2 - uy1;
  if (uw > img::cnBitmapMaxSide || uh > img::cnBitmapMaxSide || uw * uh > img::cnBitmapMaxBytes) return false;
  if (!mMask.add_rect(cx1, cy1, cx2, cy2, value)) return false;
  // State changes only from here on, so a refused area leaves the earlier bounds and origin in
  // force.
  mBoundsX1 = clamp32(bx1);
  mBoundsY1 = clamp32(by1);
  mBoundsX2 = clamp32(bx2);
  mBoundsY2 = clamp32(by2);
  mOriginX = origin_x;
  mOriginY = origin_y;
  // The subtraction is done in 64 bits, as bounds clamped at opposite ends of int32 would overflow
  // it.
  mBoundsWidth = clamp32(int64_t(mBoundsX2) - mBoundsX1);
  mBoundsHeight = clamp32(int64_t(mBoundsY2) - mBoundsY1);
  mEmpty = 0;
  return true;
}

void cHitTest::MaskBy(const ras::pixfmt& pixf) {
  if (mMask.is_valid()) mMask.mask_by(pixf);
}

}  // namespace rnd
