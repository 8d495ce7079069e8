// The lens, the bilinear map, and the two path warps.
#include <gtest/gtest.h>

#include <cmath>

#include "raster/ras_path_storage.h"
#include "raster/ras_trans_bilinear.h"
#include "raster/ras_trans_double_path.h"
#include "raster/ras_trans_single_path.h"
#include "raster/ras_trans_warp_magnifier.h"

namespace ras {
namespace {

struct pt {
    double x, y;
};

TEST(RasTransWarpMagnifier, MagnifiesInsideAndShiftsOutside)
{
    trans_warp_magnifier lens;
    lens.magnification(2);
    lens.radius(10);
    struct Case {
        pt in, out;
    } cases[] = {
        {{5, 0}, {10, 0}},    // inside: distance doubled
        {{20, 0}, {30, 0}},   // outside: pushed out by radius·(magn − 1) = 10
        {{0, -3}, {0, -6}},
        {{0, 0}, {0, 0}},     // the centre stays
    };
    for (const Case& c : cases) {
        double x = c.in.x, y = c.in.y;
        lens.transform(&x, &y);
        EXPECT_DOUBLE_EQ(x, c.out.x);
        EXPECT_DOUBLE_EQ(y, c.out.y);
        lens.inverse_transform(&x, &y);
        EXPECT_NEAR(x, c.in.x, 1e-12);
        EXPECT_NEAR(y, c.in.y, 1e-12);
    }
}

// A lens of radius 0 (or less) still leaves its centre finite.
TEST(RasTransWarpMagnifier, ZeroRadiusCentreStaysFinite)
{
    trans_warp_magnifier lens;
    lens.center(4, 4);
    lens.radius(0);
    double x = 4, y = 4;
    lens.transform(&x, &y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 4);
}

TEST(RasTransBilinear, CopiedCoefficientsMapPoints)
{
    // x' = 1 + 2·xy + 3x + 4y, y' = −1 + 0·xy + 0·x + 1·y
    const double m[8] = {1, -1, 2, 0, 3, 0, 4, 1};
    trans_bilinear a;
    EXPECT_FALSE(a.is_valid());
    a.coefficients(m, true);
    trans_bilinear b;
    b.assign(a);
    EXPECT_TRUE(b.is_valid());
    double x = 2, y = 5;
    b.transform(&x, &y);
    EXPECT_EQ(x, 1 + 2 * 10 + 3 * 2 + 4 * 5);
    EXPECT_EQ(y, 4);
}

trans_single_path path_of(std::initializer_list<pt> pts, double base_length = 0, bool preserve = true)
{
    path_storage ps;
    bool first = true;
    for (const pt& p : pts) {
        if (first) ps.move_to(p.x, p.y);
        else ps.line_to(p.x, p.y);
        first = false;
    }
    trans_single_path t;
    t.base_length(base_length);
    t.preserve_x_scale(preserve);
    t.add_path(ps);
    return t;
}

TEST(RasTransSinglePath, MapsAlongAndAcrossTheStraightPath)
{
    struct Case {
        const char* what;
        double base_length;
        pt in, out;
    } cases[] = {
        {"on the path", 0, {50, 10}, {50, 10}},
        {"base length 50 stretches x twofold", 50, {50, 10}, {100, 10}},
        {"before the start extrapolates", 0, {-10, 10}, {-10, 10}},
        {"past the end extrapolates", 0, {130, -5}, {130, -5}},
    };
    for (const Case& c : cases) {
        trans_single_path t = path_of({{0, 0}, {100, 0}}, c.base_length);
        double x = c.in.x, y = c.in.y;
        t.transform(&x, &y);
        EXPECT_DOUBLE_EQ(x, c.out.x) << c.what;
        EXPECT_DOUBLE_EQ(y, c.out.y) << c.what;
    }
}

// Along an L-shaped path (right 100, then down 100 in y-down screen axes), x = 150 is halfway
// down the second leg and the offset y = 10 lies to its left seen along the path: x' = 100 − 10.
TEST(RasTransSinglePath, BendsAroundACorner)
{
    for (bool preserve : {true, false}) {
        trans_single_path t = path_of({{0, 0}, {100, 0}, {100, 100}}, 0, preserve);
        double x = 150, y = 10;
        t.transform(&x, &y);
        EXPECT_DOUBLE_EQ(x, 90) << preserve;
        EXPECT_DOUBLE_EQ(y, 50) << preserve;
    }
}

// Without preserve_x_scale, x at exactly the total length lands on the end of the last segment
// (the index is held on the last segment, not one past it).
TEST(RasTransSinglePath, UnscaledEndOfPathStaysOnTheLastSegment)
{
    trans_single_path t = path_of({{0, 0}, {30, 0}, {30, 40}}, 0, false);
    ASSERT_DOUBLE_EQ(t.total_length(), 70);
    double x = 70, y = 0;
    t.transform(&x, &y);
    EXPECT_DOUBLE_EQ(x, 30);
    EXPECT_DOUBLE_EQ(y, 40);
}

TEST(RasTransSinglePath, ShortLastSegmentIsMergedAtFinalisation)
{
    trans_single_path t = path_of({{0, 0}, {100, 0}, {105, 0}});
    EXPECT_DOUBLE_EQ(t.total_length(), 105);
    // Two vertices remain: without x scaling, x = 52.5 is the middle of one single segment.
    trans_single_path u = path_of({{0, 0}, {100, 0}, {105, 0}}, 0, false);
    double x = 52.5, y = 0;
    u.transform(&x, &y);
    EXPECT_DOUBLE_EQ(x, 52.5);
}

TEST(RasTransSinglePath, TotalLengthIgnoresATinyBaseLength)
{
    EXPECT_DOUBLE_EQ(path_of({{0, 0}, {3, 4}}, 5e-11).total_length(), 5);
    EXPECT_DOUBLE_EQ(path_of({{0, 0}, {3, 4}}, 7).total_length(), 7);
}

// Before finalisation, and for a path whose vertices all coincide, points stay where they are.
TEST(RasTransSinglePath, UnreadyPathLeavesPointsAlone)
{
    trans_single_path t;
    t.move_to(0, 0);
    t.line_to(100, 0);
    double x = 5, y = 6;
    t.transform(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);

    trans_single_path d = path_of({{1, 1}, {1, 1}, {1, 1}});
    EXPECT_FALSE(d.is_ready());
    d.transform(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(d.total_length(), 0);

    t.finalize_path();
    EXPECT_TRUE(t.is_ready());
    t.reset();
    EXPECT_FALSE(t.is_ready());
}

// Between the lines y = 0 (length 100) and y = 40 (length 200): y runs from path 1 at 0 to path 2
// at base_height, and path 2 is read at x·200/100.
TEST(RasTransDoublePath, InterpolatesBetweenTheTwoPaths)
{
    path_storage a, b;
    a.move_to(0, 0);
    a.line_to(100, 0);
    b.move_to(0, 40);
    b.line_to(200, 40);
    trans_double_path t;
    t.base_height(20);
    t.add_paths(a, b);
    ASSERT_TRUE(t.is_ready());
    struct Case {
        pt in, out;
    } cases[] = {
        {{50, 0}, {50, 0}},
        {{50, 20}, {100, 40}},
        {{50, 10}, {75, 20}},
    };
    for (const Case& c : cases) {
        double x = c.in.x, y = c.in.y;
        t.transform(&x, &y);
        EXPECT_DOUBLE_EQ(x, c.out.x);
        EXPECT_DOUBLE_EQ(y, c.out.y);
    }
    EXPECT_DOUBLE_EQ(t.total_length1(), 100);
}

TEST(RasTransDoublePath, NeedsBothPaths)
{
    trans_double_path t;
    t.move_to1(0, 0);
    t.line_to1(10, 0);
    t.move_to2(0, 5);
    t.finalize_paths();
    EXPECT_FALSE(t.is_ready());
    double x = 1, y = 2;
    t.transform(&x, &y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
}

} // namespace
} // namespace ras
