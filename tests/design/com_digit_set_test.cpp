/*
 * Registers two SVG drawings as resources, has a digit set load them with Init, and checks how the
 * glyphs are measured and lined up, what stands in for a missing drawing, and what is left after
 * Done.
 */
#include "design/com_digit_set.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/pmk_resources.h"

namespace dsn {
namespace {

// Two drawings of the N set; the others are missing. Bounds are the rectangles' extents.
constexpr char kOne[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"30\">"
    "<rect x=\"2\" y=\"0\" width=\"10\" height=\"30\" fill=\"black\"/></svg>";
constexpr char kDot[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"30\">"
    "<rect x=\"0\" y=\"10\" width=\"4\" height=\"4\" fill=\"black\"/></svg>";

TEST(DesignDigitSet, GlyphsAlignToTheWidestAndMissingOnesStayEmpty) {
  pmk::resource_register("..\\digit_n1.svg", kOne, int32_t(std::strlen(kOne)));
  pmk::resource_register("..\\digit_ndot.svg", kDot, int32_t(std::strlen(kDot)));
  rDigitSet set;
  set.Init(true);
  ASSERT_NE(set.Glyph(1)->picture, nullptr);
  ASSERT_NE(set.Glyph(10)->picture, nullptr);
  // Bounds follow the ink, not the 20 by 30 canvas: x runs from 2 to 12, so 10, and from 0 to 4,
  // so 4. The dot's offset below is 10 - 4 = 6.
  const double one = set.Glyph(1)->bounds.right - set.Glyph(1)->bounds.left;
  const double dot = set.Glyph(10)->bounds.right - set.Glyph(10)->bounds.left;
  EXPECT_DOUBLE_EQ(one, 10) << "the rectangle's width";
  EXPECT_DOUBLE_EQ(dot, 4);
  EXPECT_EQ(set.widest(), one);
  EXPECT_EQ(set.Glyph(1)->offset, 0);
  EXPECT_DOUBLE_EQ(set.Glyph(10)->offset, 6) << "right-aligned to the widest glyph";
  EXPECT_EQ(set.Glyph(0)->picture, nullptr);
  EXPECT_EQ(set.Glyph(0)->offset, 0);
  // A missing drawing still has a glyph object; an index past the dot at 10 gives null.
  EXPECT_EQ(set.Glyph(11), nullptr);
  rDigitSet i_set;
  i_set.Init(false);
  EXPECT_EQ(i_set.widest(), 0) << "no I drawings yet";
  set.Done();
  EXPECT_EQ(set.Glyph(1)->picture, nullptr);
}

}  // namespace
}  // namespace dsn
