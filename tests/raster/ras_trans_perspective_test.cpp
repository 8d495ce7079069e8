#include "raster/ras_trans_perspective.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ras {
namespace {

void expect_all_zero(const trans_perspective& p)
{
    const double v[9] = {p.sx, p.shy, p.w0, p.shx, p.sy, p.w1, p.tx, p.ty, p.w2};
    for (double d : v) EXPECT_EQ(d, 0.0);
}

TEST(RasTransPerspective, RectOntoItsOwnCornersIsTheIdentity)
{
    const double q[8] = {10, 20, 110, 20, 110, 70, 10, 70};
    trans_perspective p(10, 20, 110, 70, q);
    EXPECT_NEAR(p.sx, 1, 1e-12);
    EXPECT_NEAR(p.sy, 1, 1e-12);
    EXPECT_NEAR(p.shx, 0, 1e-12);
    EXPECT_NEAR(p.shy, 0, 1e-12);
    EXPECT_NEAR(p.tx, 0, 1e-9);
    EXPECT_NEAR(p.ty, 0, 1e-9);
    EXPECT_NEAR(p.w0, 0, 1e-15);
    EXPECT_NEAR(p.w1, 0, 1e-15);
    EXPECT_NEAR(p.w2, 1, 1e-12);
}

// The unit square onto a trapezoid (bottom edge 0..4, top edge 1..3 at y 2): the corners land on
// the corners, and the middle of the square on the crossing of the diagonals, (2, 4/3), not on
// the average of the corners as an affine or bilinear map would put it.
TEST(RasTransPerspective, SquareOntoTrapezoidMapsCornersAndCentre)
{
    const double q[8] = {0, 0, 4, 0, 3, 2, 1, 2};
    trans_perspective p;
    ASSERT_TRUE(p.square_to_quad(q));
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        double x = corners[i][0], y = corners[i][1];
        p.transform(&x, &y);
        EXPECT_NEAR(x, q[2 * i], 1e-12) << i;
        EXPECT_NEAR(y, q[2 * i + 1], 1e-12) << i;
    }
    double x = 0.5, y = 0.5;
    p.transform(&x, &y);
    EXPECT_NEAR(x, 2, 1e-12);
    EXPECT_NEAR(y, 4.0 / 3.0, 1e-12);
    p.inverse_transform(&x, &y);
    EXPECT_NEAR(x, 0.5, 1e-12);
    EXPECT_NEAR(y, 0.5, 1e-12);
}

TEST(RasTransPerspective, QuadToRectUndoesRectToQuad)
{
    const double q[8] = {5, 5, 95, 15, 80, 90, 20, 70};
    trans_perspective there(0, 0, 100, 100, q);
    trans_perspective back(q, 0, 0, 100, 100);
    trans_perspective both(there);
    both.multiply(back);
    for (double px : {0.0, 37.5, 100.0}) {
        for (double py : {0.0, 12.25, 100.0}) {
            double x = px, y = py;
            both.transform(&x, &y);
            EXPECT_NEAR(x, px, 1e-9);
            EXPECT_NEAR(y, py, 1e-9);
        }
    }
}

TEST(RasTransPerspective, DegenerateQuadFailsAndZeroes)
{
    const double line[8] = {0, 0, 1, 0, 2, 0, 3, 0};
    trans_perspective p;
    EXPECT_FALSE(p.square_to_quad(line));
    expect_all_zero(p);

    trans_perspective q;
    EXPECT_FALSE(q.rect_to_quad(0, 0, 10, 10, line));
}

TEST(RasTransPerspective, SingularInverseLeavesThePointAlone)
{
    trans_perspective p;
    p.sx = 0;
    p.shx = 0;  // first column zero: singular
    double x = 3, y = 4;
    p.inverse_transform(&x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_FALSE(p.invert());
    expect_all_zero(p);
}

// A point on the horizon (x·w0 + y·w1 + w2 = 0) and one whose image overflows both come out as
// (0, 0), never as infinity or NaN.
TEST(RasTransPerspective, HorizonPointMapsToOrigin)
{
    trans_perspective p;
    p.w0 = 1;
    p.w2 = -2;  // horizon at x = 2
    struct Case {
        double x, y;
    } cases[] = {{2, 5},
                 // Just off the horizon (2 + 1e-300 would still be 2): w is 4.4e-16, and y / w overflows.
                 {std::nextafter(2.0, 3.0), 1e300},
                 {std::numeric_limits<double>::max(), 0}};
    for (const Case& c : cases) {
        double x = c.x, y = c.y;
        p.transform(&x, &y);
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y)) << c.x;
    }
    double x = 2, y = 5;
    p.transform(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(RasTransPerspective, AffineProductKeepsTheWColumn)
{
    trans_perspective p;
    p.w0 = 0.001;
    p.multiply_affine(trans_affine_translation(10, 20));
    EXPECT_EQ(p.w0, 0.001);
    EXPECT_EQ(p.w2, 1);
    EXPECT_EQ(p.tx, 10);
    EXPECT_EQ(p.ty, 20);
    // sx row: (1, 0, 0.001) · translation → (1 + 0.001·10, 0.001·20)
    EXPECT_DOUBLE_EQ(p.sx, 1.01);
    EXPECT_DOUBLE_EQ(p.shy, 0.02);
}

TEST(RasTransPerspective, ValidityAndScale)
{
    trans_perspective p;
    EXPECT_TRUE(p.is_valid());
    double x, y;
    p.sx = 3;
    p.sy = 4;
    p.scaling_abs(&x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    p.w2 = 1e-15;
    EXPECT_FALSE(p.is_valid());
    EXPECT_NEAR(trans_perspective().scale(), 0.99999999, 1e-8);
}

} // namespace
} // namespace ras
