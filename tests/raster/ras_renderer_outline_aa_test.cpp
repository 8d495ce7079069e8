#include "raster/ras_renderer_outline_aa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "raster/ras_gamma_functions.h"
#include "raster/ras_line_aa_basics.h"
#include "tests/support/ras_outline_fixtures.h"

namespace ras {
namespace {

using ras_test::cover_canvas;
using renderer = renderer_outline_aa<cover_canvas>;

constexpr int px(double v) { return int(v * 256); }

line_parameters make_line(int x1, int y1, int x2, int y2)
{
    const double dx = double(x2) - x1;
    const double dy = double(y2) - y1;
    return line_parameters(x1, y1, x2, y2, int(std::sqrt(dx * dx + dy * dy)));
}

TEST(RasLineAaBasics, LineCoordTruncatesTowardZero)
{
    struct row {
        double v;
        int expected;
    };
    const row rows[] = {
        {-0.9, -230}, // −230.4 truncated toward zero, not floored to −231
        {0.9, 230},
        {1.0, 256},
        {-1.0 / 512, 0},
        {1e12, subpixel_coord_limit}, // held so that differences of two coordinates fit 32 bits
        {-1e12, -subpixel_coord_limit},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const row& r : rows) EXPECT_EQ(line_coord(r.v), r.expected) << r.v;
    EXPECT_EQ(line_mr(-1), -1);  // arithmetic shift: 1/16 pixel units round down
    EXPECT_EQ(line_mr(255), 15);
}

TEST(RasLineAaBasics, OctantAndDiagonalQuadrantOfLines)
{
    struct row {
        int x2, y2;
        bool vertical;
        int inc, octant, quadrant;
    };
    // From (0, 0); y grows downwards.
    const row rows[] = {
        {10, 2, false, 1, 0, 0},   // right
        {2, 10, true, 1, 1, 1},    // down
        {-10, 2, false, -1, 2, 2}, // left (sx = −1 adds 2)
        {-2, 10, true, 1, 3, 1},   // down, leaning left
        {10, -2, false, 1, 4, 0},  // right, leaning up (sy = −1 adds 4)
        {2, -10, true, -1, 5, 3},  // up
        {-10, -2, false, -1, 6, 2},
        {-2, -10, true, -1, 7, 3},
        {10, 10, true, 1, 1, 1},  // an exact diagonal counts as vertical
    };
    for (const row& r : rows) {
        const line_parameters lp(0, 0, r.x2, r.y2, 100);
        EXPECT_EQ(lp.vertical, r.vertical) << r.x2 << "," << r.y2;
        EXPECT_EQ(lp.inc, r.inc) << r.x2 << "," << r.y2;
        EXPECT_EQ(lp.octant, r.octant) << r.x2 << "," << r.y2;
        EXPECT_EQ(lp.diagonal_quadrant(), r.quadrant) << r.x2 << "," << r.y2;
    }
}

TEST(RasLineAaBasics, BisectrixOfCollinearLinesIsThePerpendicularAtTheVertex)
{
    const int L = 1000;
    const line_parameters l1(0, 0, L, 0, L);
    const line_parameters l2(L, 0, 2 * L, 0, L);
    int x = 0, y = 0;
    bisectrix(l1, l2, x, y);
    EXPECT_EQ(x, L);
    EXPECT_EQ(y, -L);
}

TEST(RasLineAaBasics, BisectrixOfARightAngleLiesOnTheDiagonal)
{
    // Right, then down: the corner's bisector through (L, 0) runs along (1, −1) / (−1, 1); the
    // point is taken on the side the perpendicular joins use (y = −L for a line going right).
    const int L = 1024;
    const line_parameters l1(0, 0, L, 0, L);
    const line_parameters l2(L, 0, L, L, L);
    int x = 0, y = 0;
    bisectrix(l1, l2, x, y);
    EXPECT_EQ(x - L, -y);
    EXPECT_GT(std::abs(y), 256);
}

TEST(RasLineAaBasics, DegenerateJoinPointsBecomeThePerpendicular)
{
    const line_parameters lp(0, 0, 2560, 0, 2560);  // ten pixels to the right
    struct row {
        int x, y;
        bool replaced;
    };
    const row rows[] = {
        {0, -300, false},  // 300/256 pixel from the line on the joins' side: kept
        {0, -256, false},  // exactly one pixel: kept
        {0, -255, true},   // closer than one pixel
        {0, 0, true},      // on the line
        {0, 500, true},    // the wrong side (negative distance)
    };
    for (const row& r : rows) {
        int x = r.x, y = r.y;
        fix_degenerate_bisectrix_start(lp, x, y);
        if (r.replaced) {
            EXPECT_EQ(x, 0) << r.y;
            EXPECT_EQ(y, -2560) << r.y;
        } else {
            EXPECT_EQ(x, r.x);
            EXPECT_EQ(y, r.y);
        }
        int ex = r.x + 2560, ey = r.y;
        fix_degenerate_bisectrix_end(lp, ex, ey);
        if (r.replaced) {
            EXPECT_EQ(ex, 2560) << r.y;
            EXPECT_EQ(ey, -2560) << r.y;
        }
    }
}

TEST(RasEllipseBresenham, QuarterWalkEndsOnTheAxisNearTheCircle)
{
    for (int r = 1; r <= 64; ++r) {
        ellipse_bresenham_interpolator ei(r, r);
        int x = 0, y = -r;
        int steps = 0;
        while (y < 0 && steps < 4 * r) {
            ei.next();
            x += ei.dx();
            y += ei.dy();
            ASSERT_TRUE(ei.dx() == 1 || ei.dy() == 1);
            EXPECT_LE(std::abs(std::sqrt(double(x * x + y * y)) - r), 0.75) << r;
            ++steps;
        }
        EXPECT_EQ(y, 0) << r;
        EXPECT_NEAR(x, r, 1) << r;
    }
}

TEST(RasLineProfileAa, OnePixelProfileFallsFromTheCentre)
{
    const line_profile_aa prof(gamma_none(), 1.0);
    EXPECT_EQ(prof.subpixel_width(), 257);
    struct row {
        int d, cover;
    };
    // One centre entry at full cover, then 256 entries trunc((1 − i/256) × 255), mirrored.
    const row rows[] = {{0, 255}, {1, 255}, {2, 254}, {129, 127}, {255, 1}, {256, 0}, {257, 0},
                        {-1, 255}, {-2, 254}, {-129, 127}, {-257, 0}, {300, 0}};
    for (const row& r : rows) EXPECT_EQ(prof.value(r.d), r.cover) << r.d;
}

TEST(RasLineProfileAa, ZeroWidthIsScaledUpToTheLeastCover)
{
    line_profile_aa prof(gamma_none(), 0.0);
    // set(1/256, 1/256) scaled to min_width: centre and edge half a pixel each at base 1/128.
    EXPECT_EQ(prof.subpixel_width(), 256);
    EXPECT_EQ(prof.value(0), 1);
    EXPECT_EQ(prof.value(255), 0);
}

TEST(RasLineProfileAa, GammaShapesTheCovers)
{
    const line_profile_aa prof(gamma_threshold(0.5), 1.0);
    EXPECT_EQ(prof.value(100), 255);  // (1 − 99/256) × 255 = 156 → above the threshold
    EXPECT_EQ(prof.value(200), 0);
}

TEST(RasLineProfileAa, WidthIsHeldToMaxHalfWidth)
{
    struct row {
        double width;
        int subpixel_width;
    };
    const row rows[] = {
        {20.0, 2688},           // centre (20 + 1) / 2 − 1 = 9.5 and edge 1 pixel
        {127.0, 16384},         // half width 64: the limit itself
        {1000.0, 16384},        // held there instead of overflowing the cover runs
        {HUGE_VAL, 16384},
    };
    for (const row& r : rows) {
        line_profile_aa prof(gamma_none(), r.width);
        EXPECT_LE(std::abs(prof.subpixel_width() - r.subpixel_width), 1) << r.width;
    }
    line_profile_aa prof;
    prof.set(100.0, 50.0);
    EXPECT_LE(prof.subpixel_width(), max_half_width * 256);
    EXPECT_GE(prof.subpixel_width(), max_half_width * 256 - 1);
    EXPECT_EQ(prof.value(0), 255);
}

TEST(RasRendererOutlineAa, WidestProfileDrawsWithinItsBuffers)
{
    // The widest lines and caps fill the distance tables and cover runs to the end; under the
    // address sanitizer an overflow fails here.
    line_profile_aa prof(gamma_none(), 5000.0);
    cover_canvas c(300, 300);
    renderer ren(c, prof);
    ren.color(rgba8::construct_rgba(0, 0, 0, 255));
    const int cx = px(150), cy = px(150);
    ren.semidot(cmp_dist_start(), cx, cy, cx + px(10), cy);
    ren.semidot(cmp_dist_end(), cx, cy, cx, cy + px(10));
    const line_parameters lines[] = {make_line(px(20), px(150), px(280), px(150)),
                                     make_line(px(20), px(20), px(280), px(280)),
                                     make_line(px(150), px(280), px(151), px(20))};
    for (const line_parameters& lp : lines) {
        ren.line0(lp);
        ren.line1(lp, lp.x1 + (lp.y2 - lp.y1), lp.y1 - (lp.x2 - lp.x1));
        ren.line2(lp, lp.x2 + (lp.y2 - lp.y1), lp.y2 - (lp.x2 - lp.x1));
        ren.line3(lp, lp.x1 + (lp.y2 - lp.y1), lp.y1 - (lp.x2 - lp.x1),
                  lp.x2 + (lp.y2 - lp.y1), lp.y2 - (lp.x2 - lp.x1));
    }
    EXPECT_GT(c.inked(), 40000);

    cover_canvas h(300, 300);
    renderer hr(h, prof);
    hr.line0(lines[0]);
    EXPECT_EQ(h.at(150, 150 + 60), 255);  // 60 pixels off the horizontal line: inside
    EXPECT_LE(h.at(150, 150 + 66), 0);    // beyond the 64-pixel half width
}

// Exposes the stepper's tables.
struct aa0_probe : line_interpolator_aa0<renderer> {
    using line_interpolator_aa0<renderer>::line_interpolator_aa0;
    int max_extent() const { return m_max_extent; }
    int dist(int i) const { return m_dist[i]; }
};

TEST(RasRendererOutlineAa, OnePixelProfileGivesRadiusTwoAndExtentFour)
{
    const line_profile_aa prof(gamma_none(), 1.0);
    cover_canvas c(20, 20);
    renderer ren(c, prof);
    const line_parameters lp = make_line(px(2), px(5), px(12), px(5));
    aa0_probe li(ren, lp);
    EXPECT_EQ(li.max_extent(), 257 >> 6);
    // Distances of the pixels 0, 1, 2, 3 across a horizontal line: whole pixels; the table stops
    // at the first value ≥ 257 + 512 (1024), whose entry becomes the stop value.
    EXPECT_EQ(li.dist(0), 0);
    EXPECT_EQ(li.dist(1), 256);
    EXPECT_EQ(li.dist(2), 512);
    EXPECT_EQ(li.dist(3), 768);
    EXPECT_EQ(li.dist(4), 0x7FFF0000);

    // A semidot reaches r = (257 + 255) >> 8 = 2 pixels around its centre; at a pixel's centre
    // only that pixel is nearer than the profile's end (the next ones are 256 away: cover 0).
    EXPECT_EQ(ren.semidot_radius(), 2);
    ren.semidot(cmp_dist_start(), px(10.5), px(10.5), px(10.5), px(5));
    ren.semidot(cmp_dist_end(), px(10.5), px(10.5), px(10.5), px(5));
    EXPECT_EQ(c.at(10, 10), 255);
    EXPECT_EQ(c.inked(), 1);
}

TEST(RasRendererOutlineAa, SemidotsCoverTheDiscOfTheHalfWidth)
{
    struct row {
        double width;
        int subpixel_width, radius;
    };
    // Width 0 is the faintest profile (cover 1 at most, 0 beyond half a pixel): radius only.
    const row rows[] = {{0.0, 256, 1}, {1.0, 257, 2}, {3.0, 512, 2}, {3.1, 524, 3}, {9.0, 1280, 5}};
    for (const row& r : rows) {
        const line_profile_aa prof(gamma_none(), r.width);
        ASSERT_EQ(prof.subpixel_width(), r.subpixel_width) << r.width;
        cover_canvas c(32, 32);
        renderer ren(c, prof);
        EXPECT_EQ(ren.semidot_radius(), r.radius) << r.width;
        if (r.width == 0.0) continue;
        const double cx = 16.3, cy = 15.8;
        ren.semidot(cmp_dist_start(), px(cx), px(cy), px(cx + 3), px(cy));
        ren.semidot(cmp_dist_end(), px(cx), px(cy), px(cx + 3), px(cy));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) * 256;
                // Covered exactly where the profile is (the square root is exact to 0.1 %).
                if (d < r.subpixel_width * 0.99 - 2) { EXPECT_GT(c.at(x, y), 0) << x << "," << y; }
                if (d > r.subpixel_width * 1.01) { EXPECT_LE(c.at(x, y), 0) << x << "," << y; }
            }
    }
}

TEST(RasRendererOutlineAa, LineWithinOnePixelColumnDrawsNothing)
{
    const line_profile_aa prof(gamma_none(), 1.0);
    cover_canvas c(20, 20);
    renderer ren(c, prof);
    ren.line0(make_line(px(5.1), px(5), px(5.9), px(5.2)));   // horizontal, same column
    ren.line0(make_line(px(5), px(7.1), px(5.3), px(7.95)));  // vertical, same row
    EXPECT_EQ(c.calls, 0);
}

TEST(RasRendererOutlineAa, HorizontalLineCoversFollowTheProfile)
{
    const line_profile_aa prof(gamma_none(), 1.0);
    struct row {
        double y;          // the line's y
        int covers[5];     // pixel rows 3 .. 7 (−1: not in the run)
    };
    const row rows[] = {
        // On row 5's centre: that row at distance 0; rows 4 and 6 at 256 have cover 0 and are
        // left out of the run.
        {5.5, {-1, -1, 255, -1, -1}},
        // Between rows 5 and 6: both at distance 128, cover trunc((1 − 127/256) × 255) = 128;
        // rows 4 and 7 at 384, beyond the width of 257.
        {6.0, {-1, -1, 128, 128, -1}},
    };
    for (const row& r : rows) {
        cover_canvas c(20, 12);
        renderer ren(c, prof);
        ren.line0(make_line(px(2), px(r.y), px(15), px(r.y)));
        for (int x = 3; x <= 15; ++x)
            for (int y = 3; y <= 7; ++y) EXPECT_EQ(c.at(x, y), r.covers[y - 3]) << x << "," << y;
        // The first column belongs to the line before (no join); the end column is the last
        // one stepped to.
        EXPECT_EQ(c.at(2, 5), -1);
        EXPECT_EQ(c.at(16, 5), -1);
    }
}

TEST(RasRendererOutlineAa, PerpendicularJoinsCutTheLineAtItsEnds)
{
    const line_profile_aa prof(gamma_none(), 1.0);
    cover_canvas c(20, 12);
    renderer ren(c, prof);
    const line_parameters lp = make_line(px(4), px(5.5), px(14), px(5.5));
    ren.line3(lp, lp.x1, lp.y1 - lp.len, lp.x2, lp.y2 - lp.len);
    // Pixel centres 4.5 .. 13.5 lie between the two join lines x = 4 and x = 14.
    for (int x = 0; x < 20; ++x) EXPECT_EQ(c.at(x, 5) > 0, x >= 4 && x <= 13) << x;
}

TEST(RasRendererOutlineAa, AllStepperKindsAgreeAwayFromTheJoins)
{
    const line_profile_aa prof(gamma_none(), 2.5);
    struct seg {
        double x1, y1, x2, y2;
    };
    const seg segs[] = {{3.3, 4.7, 57.1, 21.9}, {50.2, 3.1, 8.6, 58.4}, {60.1, 40.3, 2.2, 31.7},
                        {20.5, 60.2, 27.3, 1.1}};
    for (const seg& s : segs) {
        const line_parameters lp = make_line(px(s.x1), px(s.y1), px(s.x2), px(s.y2));
        cover_canvas c0(64, 64), c3(64, 64);
        renderer r0(c0, prof), r3(c3, prof);
        r0.line0(lp);
        r3.line3(lp, lp.x1 + (lp.y2 - lp.y1), lp.y1 - (lp.x2 - lp.x1), lp.x2 + (lp.y2 - lp.y1),
                 lp.y2 - (lp.x2 - lp.x1));
        // Away from the ends (more than three pixels) every pixel has the same cover.
        const double len = lp.len / 256.0;
        const double ux = (s.x2 - s.x1) / len, uy = (s.y2 - s.y1) / len;
        int compared = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const double t = (x + 0.5 - s.x1) * ux + (y + 0.5 - s.y1) * uy;
                if (t < 3 || t > len - 3) continue;
                EXPECT_EQ(std::max(c0.at(x, y), 0), std::max(c3.at(x, y), 0)) << x << "," << y;
                ++compared;
            }
        EXPECT_GT(compared, 100);
    }
}

TEST(RasRendererOutlineAa, EndpointsFarOutsideAreCutBeforeStepping)
{
    const line_profile_aa prof(gamma_none(), 1.5);
    struct seg {
        double x1, y1, x2, y2;
    };
    // Through the 64 × 64 box from a million pixels away: the same pixels as the part near the
    // box, without stepping through the million pixels outside.
    const seg far_segs[] = {{-1e6, -1e6, 1e6, 1e6},
                            {-1e6, 31.3, 1e6, 32.9},
                            {20.7, -1e6, 41.2, 1e6},
                            {1e6, -0.6e6, -1e6, 0.6e6 + 64}};
    for (const seg& s : far_segs) {
        cover_canvas far_c(64, 64);
        renderer far_r(far_c, prof);
        const line_parameters far_lp =
            make_line(line_coord(s.x1), line_coord(s.y1), line_coord(s.x2), line_coord(s.y2));
        far_r.line0(far_lp);
        far_r.line3(far_lp, far_lp.x1 + (far_lp.y2 - far_lp.y1), far_lp.y1 - (far_lp.x2 - far_lp.x1),
                    far_lp.x2 + (far_lp.y2 - far_lp.y1), far_lp.y2 - (far_lp.x2 - far_lp.x1));
        EXPECT_LT(far_c.calls, 2 * 2 * 100) << s.x1;  // about one run per column, two lines

        // The same line from just outside the box (its points at t = ±0.0001 around the box).
        cover_canvas near_c(64, 64);
        renderer near_r(near_c, prof);
        const double cx = 32, cy = 32;
        const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
        const double l = std::sqrt(dx * dx + dy * dy);
        // The point of the line closest to the box centre, and 100 pixels either way.
        const double t = ((cx - s.x1) * dx + (cy - s.y1) * dy) / (l * l);
        const double mx = s.x1 + t * dx, my = s.y1 + t * dy;
        const line_parameters near_lp =
            make_line(line_coord(mx - 100 * dx / l), line_coord(my - 100 * dy / l),
                      line_coord(mx + 100 * dx / l), line_coord(my + 100 * dy / l));
        near_r.line0(near_lp);
        int differ = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const int a = std::max(far_c.at(x, y), 0), b = std::max(near_c.at(x, y), 0);
                EXPECT_NEAR(a, b, 3) << x << "," << y << " line " << s.x1 << "," << s.y1;
                differ += a != b;
            }
        EXPECT_GT(far_c.inked(), 64) << s.x1;
    }
}

TEST(RasRendererOutlineAa, LongLinesAreWalkedInPiecesWithoutSeams)
{
    // 4,980 pixels long, beyond one piece of 4,096: the pieces meet on a shared perpendicular,
    // so every pixel is drawn once and each column carries the full cover of a 1-pixel line.
    const line_profile_aa prof(gamma_none(), 1.0);
    struct row {
        bool joins;
    };
    for (const row& r : {row{false}, row{true}}) {
        cover_canvas c(5000, 16);
        renderer ren(c, prof);
        const line_parameters lp = make_line(px(10), px(4.3), px(4990), px(11.6));
        if (r.joins)
            ren.line3(lp, lp.x1 + (lp.y2 - lp.y1), lp.y1 - (lp.x2 - lp.x1), lp.x2 + (lp.y2 - lp.y1),
                      lp.y2 - (lp.x2 - lp.x1));
        else
            ren.line0(lp);
        for (int x = 11; x < 4990; ++x) {
            int sum = 0;
            for (int y = 0; y < 16; ++y) {
                EXPECT_LE(c.hits_at(x, y), 1) << x << "," << y;
                sum += std::max(c.at(x, y), 0);
            }
            // Two profile samples a pixel apart add up to 255 give or take the truncations.
            EXPECT_NEAR(sum, 255, 3) << x;
        }
    }
}

TEST(RasRendererOutlineAa, LinesMissingTheClipBoxDrawNothing)
{
    const line_profile_aa prof(gamma_none(), 1.0);
    cover_canvas c(32, 32);
    renderer ren(c, prof);
    ren.line0(make_line(px(-500), px(-10), px(500), px(-10)));  // above the box
    ren.line3(make_line(px(40), px(-1e5), px(40), px(1e5)), px(50), px(-1e5), px(50), px(1e5));
    ren.semidot(cmp_dist_start(), px(-50), px(10), px(-50), px(0));
    EXPECT_EQ(c.calls, 0);
}

} // namespace
} // namespace ras
