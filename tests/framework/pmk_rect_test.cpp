/*
 * Checks the integer and floating-point rectangles: where the arguments of Init land, how
 * Normalize puts reversed edges in order in a separate result, and how Intersect narrows a
 * rectangle in place.
 */
#include "framework/pmk_rect.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace pmk;

namespace {

TEST(RectI, InitStoresInMemoryOrderTopLeftRightBottom) {
  // Init takes left before top, but memory starts with top, so the layout is checked apart from
  // the arguments.
  static_assert(offsetof(rRectI, top) == 0 && offsetof(rRectI, left) == 4 && offsetof(rRectI, right) == 8 &&
                offsetof(rRectI, bottom) == 12);
  rRectI r;
  r.Init(1, 2, 3, 4);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 3);
  EXPECT_EQ(r.bottom, 4);
}

TEST(RectI, NormalizeSwapsReversedPairs) {
  rRectI r;
  r.Init(10, 20, 5, 2);
  rRectI n;
  r.Normalize(n);
  EXPECT_EQ(n.left, 5);
  EXPECT_EQ(n.right, 10);
  EXPECT_EQ(n.top, 2);
  EXPECT_EQ(n.bottom, 20);
  EXPECT_EQ(r.left, 10);  // the original stays
}

TEST(RectD, IntersectInPlace) {
  struct Case {
    rRectD a, b;
    bool valid;
    rRectD result;
  };
  // Fields in memory order: top, left, right, bottom.
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {0, 10, 20, 10}, false, {0, 10, 10, 10}},  // touching at an edge
      {{0, 0, 10, 10}, {20, 20, 30, 30}, false, {20, 20, 10, 10}},
  };
  for (const auto& c : cases) {
    rRectD r = c.a;
    // The result takes the larger top and left and the smaller right and bottom, and is stored
    // even when the answer is false. In the second case left is max(0, 10) = 10 and right is
    // min(10, 20) = 10, so no width remains.
    EXPECT_EQ(r.Intersect(c.b), c.valid);
    EXPECT_EQ(r.top, c.result.top);
    EXPECT_EQ(r.left, c.result.left);
    EXPECT_EQ(r.right, c.result.right);
    EXPECT_EQ(r.bottom, c.result.bottom);
  }
  rRectD r{1, 2, 3, 4};
  r.Init();
  EXPECT_FALSE(r.IsValid());
  EXPECT_EQ(r.top + r.left + r.right + r.bottom, 0);
}

}  // namespace
