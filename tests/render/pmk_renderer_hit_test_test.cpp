#include "render/pmk_renderer_hit_test.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "raster/ras_pixfmt_gray.h"

namespace rnd {
namespace {

const pmk::rRectI kSurface{0, 0, 100, 100};  // top, left, right, bottom

// Records a w x h area at device (x, y) and sets its coverage bytes to value, as the draw core
// does when it renders a shape into the mask.
void draw(cHitTest& h, int x, int y, int w, int hgt, uint8_t value, int ox = 0, int oy = 0) {
  ASSERT_TRUE(h.AddArea(x, y, x + w, y + hgt, 0, kSurface, ox, oy));
  for (int r = y; r < y + hgt; ++r) {
    uint8_t* row = h.GetMaskBuffer() + int64_t(r - h.GetMaskY1()) * h.GetMaskStride();
    for (int c = x; c < x + w; ++c) row[c - h.GetMaskX1()] = value;
  }
}

TEST(HitTest, NothingRecordedNothingHits) {
  cHitTest h;
  EXPECT_FALSE(h.Test(0, 0));
  EXPECT_FALSE(h.TestInt(50, 50));
  draw(h, 10, 10, 5, 5, 255);
  EXPECT_TRUE(h.Test(12, 12));
  h.Reset();
  EXPECT_TRUE(h.IsEmpty());
  EXPECT_FALSE(h.Test(12, 12));
}

TEST(HitTest, ThresholdAndRounding) {
  cHitTest h;
  draw(h, 10, 10, 1, 1, 1);  // an edge pixel with coverage 1
  EXPECT_TRUE(h.Test(10, 10));
  EXPECT_TRUE(h.Test(10.5, 9.5));    // both round half to even onto 10
  EXPECT_FALSE(h.Test(10.5001, 10));  // rounds to 11, beyond the bounds
  h.SetThreshold(2);
  EXPECT_FALSE(h.Test(10, 10));
}

TEST(HitTest, ToleranceWidensTheSearchButNotTheBounds) {
  cHitTest h;
  h.SetTolerance(2.5, -1);
  EXPECT_EQ(h.GetTolerancePixelsX(), 2);  // half to even
  EXPECT_EQ(h.GetTolerancePixelsY(), 0);
  EXPECT_EQ(h.GetToleranceX(), 2.5);
  EXPECT_EQ(h.GetToleranceY(), 0.0);
  // A one-pixel vertical line at x = 10 inside a recorded area 6..20 wide.
  ASSERT_TRUE(h.AddArea(6, 0, 21, 20, 0, kSurface, 0, 0));
  draw(h, 10, 0, 1, 20, 255);
  struct Case {
    double x;
    bool hit;
  };
  for (const Case& c : {Case{10, true}, Case{12, true}, Case{8, true}, Case{13, false}, Case{7, false}}) {
    EXPECT_EQ(h.Test(c.x, 5), c.hit) << c.x;
  }
  cHitTest narrow;
  narrow.SetTolerance(3, 0);
  draw(narrow, 10, 0, 1, 20, 255);
  EXPECT_FALSE(narrow.Test(12, 5));  // within the tolerance, but outside the recorded bounds
}

TEST(HitTest, TwoShapesUniteTheirMasks) {
  cHitTest h;
  draw(h, 5, 5, 4, 4, 255);
  draw(h, 60, 70, 10, 3, 200);
  EXPECT_TRUE(h.Test(6, 6));
  EXPECT_TRUE(h.Test(65, 71));
  EXPECT_FALSE(h.Test(30, 30));  // between them: grown margin is zero
  EXPECT_EQ(h.GetMaskX1(), 5);
  EXPECT_EQ(h.GetMaskY1(), 5);
  EXPECT_EQ(h.GetMaskX2(), 70);
  EXPECT_EQ(h.GetMaskY2(), 73);
}

TEST(HitTest, BoundsAreRelativeToTheOrigin) {
  cHitTest h;
  draw(h, 20, 30, 5, 5, 255, 10, 20);  // the surface origin was (10, 20)
  EXPECT_EQ(h.GetBoundsX1(), 10);
  EXPECT_EQ(h.GetBoundsY1(), 10);
  EXPECT_TRUE(h.Test(12, 12));   // origin-relative point, device (22, 32)
  EXPECT_FALSE(h.Test(22, 32));
}

TEST(HitTest, AreasAreClippedToTheSurfaceAndCapped) {
  cHitTest h;
  EXPECT_FALSE(h.AddArea(5, 5, 5, 9, 0, kSurface, 0, 0));      // empty
  EXPECT_FALSE(h.AddArea(200, 0, 210, 5, 0, kSurface, 0, 0));  // misses the surface
  EXPECT_TRUE(h.IsEmpty());
  // On a surface without practical bounds, a shape a billion pixels away would grow the mask to
  // gigabytes: it is refused and the mask stays as it was.
  const pmk::rRectI huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  ASSERT_TRUE(h.AddArea(0, 0, 10, 10, 255, huge, 0, 0));
  EXPECT_FALSE(h.AddArea(1000000000, 1000000000, 1000000010, 1000000010, 0, huge, 0, 0));
  EXPECT_EQ(h.GetMaskX2(), 10);
  EXPECT_EQ(h.GetMaskWidth(), 10);
  EXPECT_TRUE(h.Test(5, 5));
  EXPECT_FALSE(h.Test(1e9 + 5, 1e9 + 5));
  EXPECT_FALSE(h.Test(1e300, -1e300));
}

TEST(HitTest, PressDragRelease) {
  cHitTest h;
  draw(h, 0, 0, 50, 50, 255);
  EXPECT_FALSE(h.Press(nullptr, 80, 80));
  EXPECT_FALSE(h.IsPressed());
  ASSERT_TRUE(h.Press(nullptr, 20, 20));
  EXPECT_TRUE(h.IsPressed());
  h.Drag(nullptr, 30, 25);
  h.Release(1);
  EXPECT_FALSE(h.IsPressed());
  EXPECT_EQ(h.GetOffsetX(), 10);
  EXPECT_EQ(h.GetOffsetY(), 5);
  ASSERT_TRUE(h.PressInt(20, 20, nullptr));
  h.DragInt(21, 21, nullptr);
  EXPECT_EQ(h.GetOffsetX(), 11);
  EXPECT_EQ(h.GetOffsetY(), 6);
  h.Release(0);
  EXPECT_EQ(h.GetOffsetX(), 10);
  EXPECT_EQ(h.GetOffsetY(), 5);
}

TEST(HitTest, PressMapsBackThroughTheTransformations) {
  cHitTest h;
  draw(h, 40, 40, 10, 10, 255);
  cTransformations t;
  t.GetStack()->Append(ras::trans_affine_scaling(2, 2));
  // The hit is tested at the device point (45, 45); the press point is kept unscaled.
  ASSERT_TRUE(h.Press(&t, 45, 45));
  h.Drag(&t, 55, 45);
  EXPECT_EQ(h.GetOffsetX(), 5);  // a device move of 10 is 5 in the drawing's space
  EXPECT_EQ(h.GetOffsetY(), 0);
}

TEST(HitTest, MaskByClearsWhereTheClipIsEmpty) {
  cHitTest h;
  draw(h, 0, 0, 4, 1, 255);
  std::vector<uint8_t> clip = {255, 0, 0, 255};
  ras::rendering_buffer rows;
  rows.attach(clip.data(), 4, 1, 4);
  ras::pixfmt gray;
  ras::pixfmt_gray8(gray, rows);
  h.MaskBy(gray);
  EXPECT_TRUE(h.Test(0, 0));
  EXPECT_FALSE(h.Test(1, 0));
  EXPECT_FALSE(h.Test(2, 0));
  EXPECT_TRUE(h.Test(3, 0));
}

}  // namespace
}  // namespace rnd
