/*
 * Feeds the angle and segment helpers fixed inputs and compares the results with values worked out
 * by hand. Angles are in degrees, and a function that yields a point writes it through its two
 * leading arguments.
 */
#include "render/pmk_angles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rnd {
namespace {

TEST(Angles, NormalizeKeeps360AndWrapsBothWays) {
  struct Case {
    double in, out;
  };
  // Whole turns differ by sign: 720 gives 360, while -360 gives 0. Ten turns added to -3599.5 give
  // 0.5.
  const Case cases[] = {{0, 0}, {360, 360}, {361, 1}, {720, 360}, {-90, 270}, {-360, 0}, {450, 90}, {3600.5, 0.5}, {-3599.5, 0.5}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(angle_normalize(c.in), c.out) << c.in;
  // Huge and non-finite angles end at once, in range.
  const double huge = angle_normalize(1e300);
  EXPECT_TRUE(huge > 0.0 && huge <= 360.0);
  EXPECT_EQ(angle_normalize(NAN), 0.0);
}

TEST(Angles, PolarToPointIsExactOnTheAxes) {
  struct Case {
    double angle, x, y;
  };
  // Centre (10, 20), radius 5: exact values, no cos(pi/2) residue.
  const Case cases[] = {{0, 15, 20}, {90, 10, 25}, {180, 5, 20}, {270, 10, 15}, {360, 15, 20}, {-10, 10, 20}, {361, 10, 20}};
  // -10 and 361 are not wrapped here: outside 0 to 360 the centre itself comes back.
  for (const Case& c : cases) {
    double x = -1, y = -1;
    polar_to_point(x, y, 10, 20, c.angle, 5);
    EXPECT_EQ(x, c.x) << c.angle;
    EXPECT_EQ(y, c.y) << c.angle;
  }
  double x, y;
  polar_to_point(x, y, 0, 0, 45, 2);
  EXPECT_NEAR(x, std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(y, std::sqrt(2.0), 1e-12);
  polar_to_point(x, y, 0, 0, 135, 2);  // second quadrant: towards -x, +y
  EXPECT_NEAR(x, -std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(y, std::sqrt(2.0), 1e-12);
}

TEST(Angles, AngleOfVectorIsAClockDirection) {
  struct Case {
    double x, y, want;
  };
  // Zero is straight up, towards -y, and angles run clockwise, with up reported as 360; the zero
  // vector gives 360 as well. polar_to_point starts at +x instead.
  const Case cases[] = {{0, -5, 360}, {5, 0, 90}, {0, 5, 180}, {-5, 0, 270}, {0, 0, 360}, {5, -5, 45}, {-5, 5, 225}};
  for (const Case& c : cases) EXPECT_NEAR(angle_of_vector(c.x, c.y, 0, 0), c.want, 1e-12) << c.x << "," << c.y;
}

TEST(Angles, SegmentsIntersection) {
  double x = -1, y = -1;
  ASSERT_TRUE(segments_intersection(x, y, 0, 0, 10, 10, 0, 10, 10, 0));  // crossing diagonals
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_DOUBLE_EQ(y, 5);
  ASSERT_TRUE(segments_intersection(x, y, 0, 0, 4, 0, 4, 0, 4, 6));  // touching at an end
  EXPECT_DOUBLE_EQ(x, 4);
  EXPECT_DOUBLE_EQ(y, 0);
  EXPECT_FALSE(segments_intersection(x, y, 0, 0, 10, 0, 0, 1, 10, 1));  // parallel, apart
  EXPECT_FALSE(segments_intersection(x, y, 0, 0, 1, 1, 5, 5, 6, 7));    // boxes apart
  // The shared part runs from x = 3 to x = 10, and the point given is its start.
  ASSERT_TRUE(segments_intersection(x, y, 0, 0, 10, 0, 3, 0, 20, 0));   // overlapping collinear
  EXPECT_DOUBLE_EQ(x, 3);
  EXPECT_DOUBLE_EQ(y, 0);
}

}  // namespace
}  // namespace rnd
