#include "raster/ras_rounded_rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/raster/ras_test_support.h"

namespace ras {
namespace {

using test::read;
using test::vtx;

constexpr unsigned M = path_cmd_move_to, L = path_cmd_line_to;
constexpr unsigned close_ccw = path_cmd_end_poly | path_flags_close | path_flags_ccw;

TEST(RoundedRect, ZeroRadiiGiveTwoPointsPerCorner)
{
    rounded_rect r(30, 20, 10, 5, 0);  // given in descending order
    std::vector<vtx> expected = {{M, 10, 5},  {L, 10, 5},  {L, 30, 5},  {L, 30, 5}, {L, 30, 20},
                                 {L, 30, 20}, {L, 10, 20}, {L, 10, 20}, {close_ccw, 0, 0}};
    EXPECT_EQ(read(r), expected);
}

// Each corner is a quarter of its own ellipse; the outline stays inside the rectangle and
// touches each edge along the straight part between corners.
TEST(RoundedRect, CornersAreQuarterEllipses)
{
    rounded_rect r;
    r.rect(0, 0, 100, 60);
    r.radius(10, 5, 20, 10, 15, 15, 5, 20);
    std::vector<vtx> v = read(r);
    ASSERT_GT(v.size(), 9u);
    EXPECT_EQ(v.front().cmd, M);
    EXPECT_EQ(v.back().cmd, close_ccw);
    // Corner 1 starts at angle π on the ellipse centred (10, 5), corner 2 ends at angle 2π.
    EXPECT_NEAR(v.front().x, 0, 1e-12);
    EXPECT_NEAR(v.front().y, 5, 1e-12);
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        EXPECT_GE(v[i].x, -1e-9);
        EXPECT_LE(v[i].x, 100 + 1e-9);
        EXPECT_GE(v[i].y, -1e-9);
        EXPECT_LE(v[i].y, 60 + 1e-9);
        if (i) {
            EXPECT_EQ(v[i].cmd, L);
        }
    }
    // The points (x1 + rx1, y1) and (x2 − rx2, y1) both appear: the top edge is straight between.
    auto has = [&](double x, double y) {
        for (const vtx& p : v)
            if (std::fabs(p.x - x) < 1e-9 && std::fabs(p.y - y) < 1e-9) return true;
        return false;
    };
    EXPECT_TRUE(has(10, 0));
    EXPECT_TRUE(has(80, 0));
    EXPECT_TRUE(has(100, 10));
    EXPECT_TRUE(has(100, 45));
    EXPECT_TRUE(has(85, 60));
    EXPECT_TRUE(has(5, 60));
    EXPECT_TRUE(has(0, 40));
}

TEST(RoundedRect, NormalizeRadiusScalesOnlyWhatOverlaps)
{
    struct Case {
        double w, h, r;
        double expected_r;  // the common radius after normalising
    } cases[] = {
        {100, 60, 10, 10},  // fits: unchanged (k is never above 1)
        {100, 60, 50, 30},  // the height takes 2 × 30
        {10, 4, 5, 2},
        {40, 40, 20, 20},   // exactly fits
    };
    for (const Case& c : cases) {
        rounded_rect r(0, 0, c.w, c.h, c.r);
        r.normalize_radius();
        std::vector<vtx> v = read(r);
        // The first vertex is (x1, y1 + ry1).
        EXPECT_NEAR(v.front().y, c.expected_r, 1e-12) << c.w << "x" << c.h << " r " << c.r;
    }
}

TEST(RoundedRect, ScaleReachesTheCornerArcs)
{
    rounded_rect r(0, 0, 200, 200, 50);
    std::size_t coarse = read(r).size();
    r.approximation_scale(4.0);
    EXPECT_EQ(r.get_approximation_scale(), 4.0);
    EXPECT_GT(read(r).size(), coarse * 3 / 2);
}

TEST(RoundedRect, NonFiniteGivesNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    rounded_rect r(0, 0, nan, 10, 1);
    EXPECT_TRUE(read(r).empty());
    rounded_rect s(0, 0, 10, 10, std::numeric_limits<double>::infinity());
    EXPECT_TRUE(read(s).empty());
}

} // namespace
} // namespace ras
