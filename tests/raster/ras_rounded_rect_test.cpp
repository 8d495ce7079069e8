#include "raster/ras_rounded_rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "raster/ras_rasterizer_scanline_aa.h"
#include "tests/support/ras_ideal_shape.h"
#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

using test::read;
using test::vtx;

constexpr unsigned M = path_cmd_move_to, L = path_cmd_line_to;
constexpr unsigned close_ccw = path_cmd_end_poly | path_flags_close | path_flags_ccw;

TEST(RasRoundedRect, ZeroRadiiGiveTwoPointsPerCorner)
{
    rounded_rect r(30, 20, 10, 5, 0);  // given in descending order
    std::vector<vtx> expected = {{M, 10, 5},  {L, 10, 5},  {L, 30, 5},  {L, 30, 5}, {L, 30, 20},
                                 {L, 30, 20}, {L, 10, 20}, {L, 10, 20}, {close_ccw, 0, 0}};
    EXPECT_EQ(read(r), expected);
}

// Each corner is a quarter of its own ellipse; the outline stays inside the rectangle and
// touches each edge along the straight part between corners.
TEST(RasRoundedRect, CornersAreQuarterEllipses)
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

TEST(RasRoundedRect, NormalizeRadiusScalesOnlyWhatOverlaps)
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

TEST(RasRoundedRect, ScaleReachesTheCornerArcs)
{
    rounded_rect r(0, 0, 200, 200, 50);
    std::size_t coarse = read(r).size();
    r.approximation_scale(4.0);
    EXPECT_EQ(r.get_approximation_scale(), 4.0);
    EXPECT_GT(read(r).size(), coarse * 3 / 2);
}

TEST(RasRoundedRect, NonFiniteGivesNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    rounded_rect r(0, 0, nan, 10, 1);
    EXPECT_TRUE(read(r).empty());
    rounded_rect s(0, 0, 10, 10, std::numeric_limits<double>::infinity());
    EXPECT_TRUE(read(s).empty());
}

// Filled, the outline is the rectangle less what lies outside each corner's quarter ellipse:
// wholly inside or outside pixels exact, boundary pixels within 24 of 255 (scale 4).
TEST(RasRoundedRectPicture, FilledOutlineIsTheIdealShape)
{
    const double x1 = 4.5, y1 = 3.25, x2 = 92.75, y2 = 60.5;
    const double r[8] = {12, 8, 25.5, 25.5, 4, 16, 0, 0};  // rx1, ry1 .. rx4, ry4
    rounded_rect rr;
    rr.rect(x1, y1, x2, y2);
    rr.radius(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
    rr.approximation_scale(4.0);

    auto in_corner = [](double x, double y, double cx, double cy, double rx, double ry) {
        if (rx <= 0 || ry <= 0) return true;
        const double u = (x - cx) / rx, v = (y - cy) / ry;
        return u * u + v * v <= 1.0;
    };
    auto inside = [&](double x, double y) {
        if (x < x1 || x > x2 || y < y1 || y > y2) return false;
        if (x < x1 + r[0] && y < y1 + r[1]) return in_corner(x, y, x1 + r[0], y1 + r[1], r[0], r[1]);
        if (x > x2 - r[2] && y < y1 + r[3]) return in_corner(x, y, x2 - r[2], y1 + r[3], r[2], r[3]);
        if (x > x2 - r[4] && y > y2 - r[5]) return in_corner(x, y, x2 - r[4], y2 - r[5], r[4], r[5]);
        if (x < x1 + r[6] && y > y2 - r[7]) return in_corner(x, y, x1 + r[6], y2 - r[7], r[6], r[7]);
        return true;
    };

    rasterizer_scanline_aa ras;
    ras.add_path(rr);
    ras_test::coverage_recorder rec = ras_test::coverage_of(ras, 100, 66);
    ras_test::ideal_mismatch m = ras_test::compare_to_ideal(rec, inside, 24);
    EXPECT_EQ(m.inside, 0);
    EXPECT_EQ(m.outside, 0);
    EXPECT_EQ(m.edge, 0);
    rec.save("rounded_rect.png");
}

} // namespace
} // namespace ras
