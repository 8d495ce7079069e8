// The lens, the bilinear map, and the two path warps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raster/ras_conv_segmentator.h"
#include "raster/ras_conv_stroke.h"
#include "raster/ras_conv_transform.h"
#include "raster/ras_path_storage.h"
#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_renderer_scanline.h"
#include "raster/ras_scanline_u.h"
#include "raster/ras_trans_perspective.h"
#include "raster/ras_trans_bilinear.h"
#include "raster/ras_trans_double_path.h"
#include "raster/ras_trans_single_path.h"
#include "raster/ras_trans_warp_magnifier.h"
#include "tests/support/ras_test_fixtures.h"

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

    // A path object reused for a shorter path keeps the old vertices beyond the new end: one
    // vertex past it here is (105, 0) at distance 105, the new end itself. Read as a segment of
    // length 0 it would give 0 / 0; held on the last segment the end is the end.
    trans_single_path reused;
    reused.preserve_x_scale(false);
    for (const auto& pts : {std::vector<pt>{{0, 0}, {50, 0}, {105, 0}}, std::vector<pt>{{0, 0}, {105, 0}}}) {
        reused.reset();
        reused.move_to(pts[0].x, pts[0].y);
        for (std::size_t i = 1; i < pts.size(); ++i) reused.line_to(pts[i].x, pts[i].y);
        reused.finalize_path();
    }
    ASSERT_DOUBLE_EQ(reused.total_length(), 105);
    x = 105;
    y = 3;
    reused.transform(&x, &y);
    EXPECT_DOUBLE_EQ(x, 105);
    EXPECT_DOUBLE_EQ(y, 3);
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

// ---------------------------------------------------------------------------------------------
// A picture to look at: block letters laid along an arc, between two arcs, through a perspective
// and under a lens, with the pixels the geometry fixes checked.

// Block letters in text space: x along the line, y across it, the baseline at y = 0 and the
// letters standing up to y = −h (screen axes point down). Each letter is 14 wide, 4 apart.
struct letters {
    path_storage path;
    double h;
    void bar(double x1, double y1, double x2, double y2)
    {
        path.move_to(x1, y1);
        path.line_to(x2, y1);
        path.line_to(x2, y2);
        path.line_to(x1, y2);
        path.close_polygon();
    }
    explicit letters(const char* text, double height) : h(height)
    {
        double x = 0;
        const double s = 4;  // stroke of a letter
        for (const char* c = text; *c; ++c, x += 18) {
            switch (*c) {
            case 'I': bar(x + 5, -h, x + 5 + s, 0); break;
            case 'L': bar(x, -h, x + s, 0); bar(x, -s, x + 14, 0); break;
            case 'T': bar(x, -h, x + 14, -h + s); bar(x + 5, -h, x + 5 + s, 0); break;
            case 'H': bar(x, -h, x + s, 0); bar(x + 14 - s, -h, x + 14, 0); bar(x, -h / 2 - s / 2, x + 14, -h / 2 + s / 2); break;
            case 'E': bar(x, -h, x + s, 0); bar(x, -h, x + 14, -h + s); bar(x, -h / 2 - s / 2, x + 12, -h / 2 + s / 2); bar(x, -s, x + 14, 0); break;
            case 'O': bar(x, -h, x + 14, 0); bar(x + s, -s, x + 14 - s, -h + s); break;  // the inner bar runs the other way: a hole
            default: break;
            }
        }
    }
};

path_storage arc_path(double cx, double cy, double r, double a1, double a2, int steps = 360)
{
    path_storage p;
    for (int i = 0; i <= steps; ++i) {
        double a = a1 + (a2 - a1) * i / steps;
        if (i == 0) p.move_to(cx + r * std::cos(a), cy + r * std::sin(a));
        else p.line_to(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return p;
}

TEST(RasTransWarpPicture, LettersFollowPathsPerspectiveAndLens)
{
    const double pi = 3.141592653589793;
    ras_test::picture pic(640, 480);
    const rgba8 ink = rgba8::construct_rgba(30, 60, 140, 255);
    const rgba8 guide = rgba8::construct_rgba(255, 150, 0, 255);

    // Along one arc: radius 120 about (170, 200), from the left over the top to the right.
    const double cx1 = 170, cy1 = 200, r1 = 120;
    path_storage arc1 = arc_path(cx1, cy1, r1, pi, 2 * pi);
    letters text1("HELIO TILE", 30);
    trans_single_path along;
    along.add_path(arc1);
    conv_segmentator<path_storage> seg1(text1.path);
    seg1.approximation_scale(0.5);
    conv_transform<conv_segmentator<path_storage>, trans_single_path> bent1(seg1, along);
    pic.fill(bent1, ink);
    conv_stroke<path_storage> arc1_line(arc1);
    arc1_line.width(1);
    pic.fill(arc1_line, guide);

    // Between two arcs about (470, 200): the baseline on radius 80, the letters' tops (y = −30
    // in text space, base_height −30) on radius 140, so they widen upwards.
    const double cx2 = 470, cy2 = 200;
    path_storage outer = arc_path(cx2, cy2, 140, pi * 1.1, pi * 1.9), inner = arc_path(cx2, cy2, 80, pi * 1.1, pi * 1.9);
    letters text2("TILE", 30);
    trans_double_path between;
    between.base_height(-30);
    between.base_length(4 * 18 - 4);
    between.add_paths(inner, outer);
    conv_segmentator<path_storage> seg2(text2.path);
    seg2.approximation_scale(0.5);
    conv_transform<conv_segmentator<path_storage>, trans_double_path> bent2(seg2, between);
    pic.fill(bent2, ink);

    // A checkerboard of 6 × 6 cells of 10 through a perspective onto a trapezoid.
    path_storage board;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            if ((i + j) % 2 == 0) {
                board.move_to(i * 10, j * 10);
                board.line_to(i * 10 + 10, j * 10);
                board.line_to(i * 10 + 10, j * 10 + 10);
                board.line_to(i * 10, j * 10 + 10);
                board.close_polygon();
            }
    const double quad[8] = {80, 300, 260, 300, 300, 460, 20, 460};
    trans_perspective persp(0, 0, 60, 60, quad);
    conv_segmentator<path_storage> seg3(board);
    conv_transform<conv_segmentator<path_storage>, trans_perspective> in_persp(seg3, persp);
    pic.fill(in_persp, ink);

    // The same board, four times larger, under a lens of radius 40 magnifying 2×.
    trans_affine place = trans_affine_scaling(2.5) * trans_affine_translation(380, 310);
    trans_warp_magnifier lens;
    lens.center(455, 385);
    lens.magnification(2);
    lens.radius(30);
    conv_transform<path_storage> placed(board, place);
    conv_segmentator<conv_transform<path_storage>> seg4(placed);
    conv_transform<conv_segmentator<conv_transform<path_storage>>, trans_warp_magnifier> lensed(seg4, lens);
    pic.fill(lensed, ink);

    EXPECT_TRUE(pic.save("warps.png"));

    auto covered = [&](double x, double y) { return pic.pixel(unsigned(x), unsigned(y))[2] < 100; };
    // Letter k's first stem (x 18k .. 18k + 4 along the arc, 0..30 outwards) — H, E, L: the
    // middle of the stem sits at radius 135, at the angle of arc length 18k + 2.
    for (int k : {0, 1, 2}) {
        double a = pi + (18 * k + 2) / r1;
        EXPECT_TRUE(covered(cx1 + 135 * std::cos(a), cy1 + 135 * std::sin(a))) << k;
        // just inside the arc, beneath the letter: paper
        EXPECT_FALSE(covered(cx1 + 112 * std::cos(a), cy1 + 112 * std::sin(a))) << k;
    }
    // The T's stem between the arcs: text x 5..9 of 68 spread over both arcs alike; the middle
    // of the stem (text y −15) is halfway between the radii.
    {
        double a = pi * 1.1 + (7.0 / 68.0) * pi * 0.8;
        EXPECT_TRUE(covered(cx2 + 110 * std::cos(a), cy2 + 110 * std::sin(a)));
        EXPECT_FALSE(covered(cx2 + 150 * std::cos(a), cy2 + 150 * std::sin(a)));
    }
    // The board's corner cell (0, 0) lands at the quadrilateral's first corner.
    EXPECT_TRUE(covered(84, 303));
    // The lens centre (455, 385) is the corner of four cells magnified twice: the cell corner at
    // board (30, 30) → (455, 385) itself, so a point 10 px right and 10 px down of it lies in
    // board cell (3, 3) (dark): 5 px away in the unmagnified board.
    EXPECT_TRUE(covered(465, 395));
    EXPECT_FALSE(covered(465, 375));
}

} // namespace
} // namespace ras
