#include "raster/ras_rasterizer_scanline_aa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>

#include "raster/ras_renderer_scanline.h"
#include "raster/ras_scanline_bin.h"
#include "raster/ras_scanline_p.h"
#include "raster/ras_scanline_u.h"
#include "tests/support/ras_test_fixtures.h"

namespace ras {
namespace {

using ras_test::coverage_of;
using ras_test::polygon_source;
using ras_test::rect_poly;

struct AllocHookGuard {
    ~AllocHookGuard() { ras_fail_allocations_after(-1); }
};

// Every pixel of the grid inside [x1, x2) × [y1, y2) has coverage `inside`, every other pixel
// was never delivered.
void expect_box(const ras_test::coverage_recorder& rec, int x1, int y1, int x2, int y2, int inside)
{
    int wrong = 0;
    for (int y = 0; y < rec.h; ++y) {
        for (int x = 0; x < rec.w; ++x) {
            const bool in = x >= x1 && x < x2 && y >= y1 && y < y2;
            if (rec.at(x, y) != (in ? inside : -1)) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(rec.outside, 0);
}

TEST(RasRasterizerScanlineAa, UnitSquareGivesOneSolidSpanPerRow)
{
    rasterizer_scanline_aa ras;
    auto sq = rect_poly(10, 10, 20, 20);
    ras.add_path(sq);
    ASSERT_TRUE(ras.rewind_scanlines());
    EXPECT_EQ(ras.min_y(), 10);
    EXPECT_EQ(ras.max_y(), 19);

    scanline_p8 sl;
    ASSERT_TRUE(sl.reset(ras.min_x(), ras.max_x()));
    int rows = 0;
    while (ras.sweep_scanline(sl)) {
        EXPECT_EQ(sl.y(), 10 + rows);
        ASSERT_EQ(sl.num_spans(), 1u);
        const auto* span = sl.begin();
        EXPECT_EQ(span->x, 10);
        EXPECT_EQ(span->len, -10);  // one solid run: the edges lie on pixel boundaries
        EXPECT_EQ(span->covers[0], 255);
        ++rows;
    }
    EXPECT_EQ(rows, 10);
}

TEST(RasRasterizerScanlineAa, HalfPixelEdgesGiveHalfCoverage)
{
    rasterizer_scanline_aa ras;
    auto sq = rect_poly(10.5, 10, 20.5, 20);
    ras.add_path(sq);
    auto rec = coverage_of(ras, 32, 32);
    for (int y = 10; y < 20; ++y) {
        EXPECT_EQ(rec.at(10, y), 128) << y;  // half of 256, clamped scale: 128 exactly
        EXPECT_EQ(rec.at(20, y), 128) << y;
        for (int x = 11; x < 20; ++x) EXPECT_EQ(rec.at(x, y), 255) << x << "," << y;
        EXPECT_EQ(rec.at(9, y), -1);
        EXPECT_EQ(rec.at(21, y), -1);
    }
    EXPECT_EQ(rec.rows, 10);
    rec.save("ras_half_pixel_square.png");
}

TEST(RasRasterizerScanlineAa, FillingRulesOnOverlappingSquares)
{
    for (filling_rule_e rule : {fill_non_zero, fill_even_odd}) {
        rasterizer_scanline_aa ras;
        ras.filling_rule(rule);
        auto a = rect_poly(0, 0, 20, 20);
        auto b = rect_poly(10, 10, 30, 30);  // same direction
        ras.add_path(a);
        ras.add_path(b);
        auto rec = coverage_of(ras, 32, 32);
        // In the overlap the winding is 2: non-zero fills it, even-odd folds 512 to 0 (no span).
        EXPECT_EQ(rec.at(15, 15), rule == fill_non_zero ? 255 : -1);
        EXPECT_EQ(rec.at(5, 5), 255);
        EXPECT_EQ(rec.at(25, 25), 255);
        EXPECT_EQ(rec.at(25, 5), -1);
        rec.save(rule == fill_non_zero ? "ras_overlap_non_zero.png" : "ras_overlap_even_odd.png");
    }
}

TEST(RasRasterizerScanlineAa, WindingDirectionDoesNotMatter)
{
    polygon_source cw;
    cw.pts = {{3.3, 2.1}, {27.8, 9.6}, {11.2, 29.4}};
    polygon_source ccw;
    ccw.pts = {{3.3, 2.1}, {11.2, 29.4}, {27.8, 9.6}};
    rasterizer_scanline_aa r1, r2;
    r1.add_path(cw);
    r2.add_path(ccw);
    auto a = coverage_of(r1, 32, 32);
    auto b = coverage_of(r2, 32, 32);
    EXPECT_EQ(a.cov, b.cov);
    int partial = 0;
    for (int c : a.cov) partial += c > 0 && c < 255;
    EXPECT_GT(partial, 40);  // the edges are anti-aliased
    a.save("ras_triangle.png");
}

TEST(RasRasterizerScanlineAa, CoverageAddsUpToTheArea)
{
    // A rotated 7-gon of radius 90: the coverage of all pixels, /255, is its area to within the
    // rounding of each edge pixel (under one coverage step per pixel of perimeter).
    polygon_source poly;
    const double r = 90;
    for (int k = 0; k < 7; ++k) {
        const double t = 0.3 + k * 2 * 3.141592653589793 / 7;
        poly.pts.push_back({100.3 + r * std::cos(t), 99.6 + r * std::sin(t)});
    }
    double area = 0;
    for (std::size_t i = 0; i < poly.pts.size(); ++i) {
        const auto& a = poly.pts[i];
        const auto& b = poly.pts[(i + 1) % poly.pts.size()];
        area += a.first * b.second - b.first * a.second;
    }
    area = std::abs(area) / 2;
    rasterizer_scanline_aa ras;
    ras.add_path(poly);
    auto rec = coverage_of(ras, 200, 200);
    double sum = 0;
    int partial = 0;
    for (int c : rec.cov) {
        if (c > 0) sum += c / 255.0;
        partial += c > 0 && c < 255;
    }
    EXPECT_NEAR(sum, area, partial / 255.0 + 1.0);
    EXPECT_EQ(rec.outside, 0);
    rec.save("ras_heptagon_coverage.png");
}

TEST(RasRasterizerScanlineAa, UpscaleTruncatesAndClamps)
{
    struct Case {
        double v;
        int expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {Case{-0.3, -76}, Case{0.7, 179}, Case{10.0, 2560}, Case{-1.0 / 512, 0},
                          Case{1e12, 1 << 29}, Case{-1e12, -(1 << 29)}, Case{inf, 1 << 29},
                          Case{-inf, -(1 << 29)}, Case{nan, 0}}) {
        EXPECT_EQ(rasterizer_scanline_aa::upscale(c.v), c.expected) << c.v;
    }
}

TEST(RasRasterizerScanlineAa, OpenContourIsClosedByRewind)
{
    auto open = rect_poly(2, 2, 8, 8);
    open.close = false;
    rasterizer_scanline_aa ras;
    ras.add_path(open);
    expect_box(coverage_of(ras, 10, 10), 2, 2, 8, 8, 255);

    // A second read of the same pass gives the same rows (the contour is not closed twice).
    expect_box(coverage_of(ras, 10, 10), 2, 2, 8, 8, 255);
}

TEST(RasRasterizerScanlineAa, ClippedSquareFillsTheBox)
{
    rasterizer_scanline_aa ras;
    ras.clip_box(0, 0, 100, 100);
    auto sq = rect_poly(-50, -50, 150, 150);
    ras.add_path(sq);
    auto rec = coverage_of(ras, 128, 128);
    expect_box(rec, 0, 0, 100, 100, 255);

    // The other winding, and a square with corners in all four corner regions of the box.
    ras.reset();
    auto rev = rect_poly(-50, -50, 150, 150, true);
    ras.add_path(rev);
    expect_box(coverage_of(ras, 128, 128), 0, 0, 100, 100, 255);
}

TEST(RasRasterizerScanlineAa, ClippedDiamondKeepsItsAreaInsideTheBox)
{
    // A diamond whose edges cross the box sides: the clipper must route the outside parts along
    // the box, so the result equals the unclipped diamond cut to the box.
    polygon_source diamond;
    diamond.pts = {{50, -30}, {130, 50}, {50, 130}, {-30, 50}};
    rasterizer_scanline_aa clipped;
    clipped.clip_box(0, 0, 100, 100);
    clipped.add_path(diamond);
    rasterizer_scanline_aa plain;
    plain.add_path(diamond);
    auto a = coverage_of(clipped, 100, 100);
    auto b = coverage_of(plain, 100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
    a.save("ras_clipped_diamond.png");
}

TEST(RasRasterizerScanlineAa, ShapeOutsideTheClipBoxEmitsNothing)
{
    rasterizer_scanline_aa ras;
    ras.clip_box(0, 0, 100, 100);
    auto left = rect_poly(-40, 10, -10, 50);  // entirely left of the box: same flags at both ends
    ras.add_path(left);
    EXPECT_FALSE(ras.rewind_scanlines());
    EXPECT_EQ(ras.total_cells(), 0u);
}

TEST(RasRasterizerScanlineAa, FarVerticesAreClampedNotUndefined)
{
    // A vertex a billion pixels away is held at 2^21 pixels; near the box the shape is
    // indistinguishable from the true one. The edge from (1e9, 0) to (0, 10) crosses row 9 at
    // y > 9.9995 for x ≤ 100, so rows 0..8 are full.
    polygon_source far;
    far.pts = {{0, 0}, {1e9, 0}, {0, 10}};
    rasterizer_scanline_aa ras;
    ras.clip_box(0, 0, 101, 16);
    ras.add_path(far);
    auto rec = coverage_of(ras, 101, 16);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 101; ++x) ASSERT_EQ(rec.at(x, y), 255) << x << "," << y;
    for (int x = 0; x < 101; ++x) EXPECT_GE(rec.at(x, 9), 254) << x;
    EXPECT_EQ(rec.at(0, 10), -1);

    // Non-finite vertices are dropped: the first kept vertex starts the contour in place of the
    // dropped move_to, and the square 0..8 comes out whole, with nothing drawn towards infinity.
    polygon_source odd;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    odd.pts = {{nan, nan}, {0, 0}, {8, 0}, {8, std::numeric_limits<double>::infinity()}, {8, 8}, {0, 8}};
    rasterizer_scanline_aa ras2;
    ras2.clip_box(0, 0, 16, 16);
    ras2.add_path(odd);
    auto rec2 = coverage_of(ras2, 16, 16);
    expect_box(rec2, 0, 0, 8, 8, 255);

    // The integer subpixel entry points hold their input in range as well: extreme values give
    // a defined (clamped) shape, here a square around everything.
    rasterizer_scanline_aa ras3;
    ras3.clip_box(0, 0, 16, 16);
    ras3.move_to(INT32_MIN, INT32_MIN);
    ras3.line_to(INT32_MAX, INT32_MIN);
    ras3.line_to(INT32_MAX, INT32_MAX);
    ras3.line_to(INT32_MIN, INT32_MAX);
    auto rec3 = coverage_of(ras3, 16, 16);
    EXPECT_EQ(rec3.at(0, 0), 255);
    EXPECT_EQ(rec3.at(15, 15), 255);
    rasterizer_scanline_aa ras4;  // and without a clip box
    ras4.move_to_no_clip(INT32_MIN, 0);
    ras4.line_to_no_clip(INT32_MAX, 0);
    ras4.line_to_no_clip(INT32_MAX, 256);
    ras4.line_to_no_clip(INT32_MIN, 256);
    ASSERT_TRUE(ras4.rewind_scanlines());
    EXPECT_EQ(ras4.min_x(), -(1 << 21));
    EXPECT_EQ(ras4.max_x(), 1 << 21);
}

TEST(RasRasterizerScanlineAa, WildPolygonsRenderWithinTheBuffer)
{
    // Random polygons mixing ordinary, huge and non-finite coordinates, under both rules, through
    // the three scanlines into a picture. Nothing may land outside the buffer and no arithmetic
    // may overflow (the sanitizer build checks the latter).
    std::mt19937 rng(11);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double wild[] = {nan, inf, -inf, 1e300, -1e300, 3e9, -3e9, 2.2e6, -2.2e6, 1e5, -1e5};
    std::uniform_real_distribution<double> near(-40.0, 100.0);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> which(0, int(std::size(wild)) - 1);
    ras_test::picture pic(64, 64);
    renderer_scanline_aa_solid<decltype(pic.ren)> solid(pic.ren);
    renderer_scanline_bin_solid<decltype(pic.ren)> bin(pic.ren);
    scanline_p8 sp;
    scanline_u8 su;
    scanline_bin sb;
    for (int i = 0; i < 300; ++i) {
        rasterizer_scanline_aa ras;
        const bool clipped = i % 4 != 0;
        if (clipped) ras.clip_box(0, 0, 64, 64);
        ras.filling_rule(i % 2 ? fill_even_odd : fill_non_zero);
        polygon_source poly;
        const int n = 3 + i % 5;
        for (int k = 0; k < n; ++k) {
            // Unclipped passes keep to coordinates that stay cheap to rasterize.
            const bool odd = clipped ? pick(rng) < 3 : pick(rng) == 0;
            double x = near(rng);
            double y = near(rng);
            if (odd) (k % 2 ? x : y) = clipped ? wild[which(rng)] : (which(rng) % 2 ? 3e3 : nan);
            poly.pts.push_back({x, y});
        }
        ras.add_path(poly);
        solid.color(rgba8::construct_rgba(unsigned(i * 37 % 256), 90, 200, 160));
        bin.color(rgba8::construct_rgba(20, 20, 20, 255));
        switch (i % 3) {
        case 0: render_scanlines(ras, sp, solid); break;
        case 1: render_scanlines(ras, su, solid); break;
        default: render_scanlines(ras, sb, bin); break;
        }
        ras.hit_test(10, 10);
    }
    EXPECT_TRUE(pic.save("ras_wild_polygons.png"));
}

TEST(RasRasterizerScanlineAa, WideEdgesWithoutClippingAreSplitExactly)
{
    // An edge spanning more than 16384 pixels is rendered in halves; the coverage of a plain
    // rectangle stays exact.
    rasterizer_scanline_aa ras;
    auto wide = rect_poly(-30000.5, 1, 40000.5, 3);
    ras.add_path(wide);
    ASSERT_TRUE(ras.rewind_scanlines());
    EXPECT_EQ(ras.min_x(), -30001);
    EXPECT_EQ(ras.max_x(), 40000);
    scanline_p8 sl;
    ASSERT_TRUE(sl.reset(ras.min_x(), ras.max_x()));
    while (ras.sweep_scanline(sl)) {
        ASSERT_EQ(sl.num_spans(), 3u);
        const auto* s = sl.begin();
        EXPECT_EQ(s[0].x, -30001);
        EXPECT_EQ(s[0].covers[0], 128);
        EXPECT_EQ(s[1].x, -30000);
        EXPECT_EQ(s[1].len, -70000);  // 32-bit span lengths: no wrap at 32,767
        EXPECT_EQ(s[1].covers[0], 255);
        EXPECT_EQ(s[2].x, 40000);
        EXPECT_EQ(s[2].covers[0], 128);
    }
}

TEST(RasRasterizerScanlineAa, RowsOfMoreThan4096CellsSortCorrectly)
{
    // 3000 one-pixel squares shifted by quarter pixels, added in random order: 6000 cells in row 0.
    // Square i covers column 2i by 1 − f and column 2i + 1 by f, f = (i mod 4) / 4.
    std::vector<int> order(3000);
    for (int i = 0; i < 3000; ++i) order[i] = i;
    std::mt19937 rng(7);
    std::shuffle(order.begin(), order.end(), rng);
    rasterizer_scanline_aa ras;
    for (int i : order) {
        const double x = 2 * i + (i % 4) / 4.0;
        auto sq = rect_poly(x, 0, x + 1, 1);
        ras.add_path(sq);
    }
    auto rec = coverage_of(ras, 6000, 1);
    const int left[4] = {255, 192, 128, 64};
    const int right[4] = {-1, 64, 128, 192};
    int wrong = 0;
    for (int i = 0; i < 3000; ++i) {
        wrong += rec.at(2 * i, 0) != left[i % 4];
        wrong += rec.at(2 * i + 1, 0) != right[i % 4];
    }
    EXPECT_EQ(wrong, 0);
}

TEST(RasRasterizerScanlineAa, GammaThresholdAndHitTest)
{
    rasterizer_scanline_aa ras;
    // Column 2 is covered by 0.25 (64), column 3 by 0.75 (192), columns 4..5 fully.
    auto sq = rect_poly(2.75, 0, 6, 4);
    ras.add_path(sq);
    EXPECT_TRUE(ras.hit_test(2, 1));
    EXPECT_TRUE(ras.hit_test(5, 3));
    EXPECT_FALSE(ras.hit_test(6, 1));
    EXPECT_FALSE(ras.hit_test(3, 4));  // a row without cells

    ras.gamma(gamma_threshold());
    EXPECT_EQ(ras.apply_gamma(127), 0u);
    EXPECT_EQ(ras.apply_gamma(128), 255u);
    EXPECT_FALSE(ras.hit_test(2, 1));  // 64 < 128: zero after gamma
    auto rec = coverage_of(ras, 8, 4);
    EXPECT_EQ(rec.at(2, 1), -1);
    EXPECT_EQ(rec.at(3, 1), 255);
    EXPECT_EQ(rec.at(4, 1), 255);
}

TEST(RasRasterizerScanlineAa, GammaTablesStayInByteRange)
{
    rasterizer_scanline_aa ras;
    ras.gamma(gamma_multiply(-2.0));  // no lower limit of its own
    EXPECT_EQ(ras.apply_gamma(200), 0u);
    ras.gamma(gamma_multiply(2.0));
    EXPECT_EQ(ras.apply_gamma(100), 200u);
    EXPECT_EQ(ras.apply_gamma(200), 255u);
    ras.gamma(gamma_power(-1.0));  // 0^−1 has no finite answer: 1.0
    EXPECT_EQ(ras.apply_gamma(0), 255u);
    ras.gamma(gamma_power(2.0));
    EXPECT_EQ(ras.apply_gamma(128), 64u);  // (128/255)² × 255 = 64.25
    ras.gamma(gamma_none());
    EXPECT_EQ(ras.apply_gamma(77), 77u);
}

TEST(RasRasterizerScanlineAa, NewShapeAfterSweepStartsANewPass)
{
    rasterizer_scanline_aa ras;
    auto a = rect_poly(0, 0, 4, 4);
    ras.add_path(a);
    expect_box(coverage_of(ras, 16, 16), 0, 0, 4, 4, 255);
    auto b = rect_poly(8, 8, 12, 12);
    ras.add_path(b);  // no reset: the sorted pass is replaced
    expect_box(coverage_of(ras, 16, 16), 8, 8, 12, 12, 255);

    // A line_to after the sweep (no move_to) extends the pass without storing a cell twice.
    rasterizer_scanline_aa r2;
    r2.move_to_d(0, 0);
    r2.line_to_d(4, 0);
    r2.line_to_d(4, 4);
    ASSERT_TRUE(r2.rewind_scanlines());
    const unsigned cells = r2.total_cells();
    r2.line_to_d(0, 0);  // the pen is back at the start: a zero-length edge
    ASSERT_TRUE(r2.rewind_scanlines());
    EXPECT_EQ(r2.total_cells(), cells);
}

TEST(RasRasterizerScanlineAa, CellsThatFindNoBlockAreDropped)
{
    AllocHookGuard guard;
    // 6000 cells in one row need two blocks; only the first (and its table) can be had.
    rasterizer_scanline_aa ras;
    ras.cell_road(rasterizer_cells_aa::road::sorted);  // cells into blocks from the first edge on
    ras_fail_allocations_after(2);
    for (int i = 0; i < 3000; ++i) {
        auto sq = rect_poly(2 * i + 0.5, 0, 2 * i + 1.5, 1);
        ras.add_path(sq);
    }
    ras_fail_allocations_after(-1);
    ASSERT_TRUE(ras.rewind_scanlines());
    EXPECT_EQ(ras.total_cells(), 4096u);
    EXPECT_TRUE(ras.cell_limit_reached());
    EXPECT_EQ(ras.dropped_cells(), 6000u - 4096u);
    auto rec = coverage_of(ras, 6000, 1);
    EXPECT_EQ(rec.at(0, 0), 128);
    EXPECT_EQ(rec.outside, 0);

    // Without room for the sort arrays the pass reads as empty.
    rasterizer_scanline_aa ras2;
    auto sq = rect_poly(0, 0, 4, 4);
    ras2.add_path(sq);
    ras_fail_allocations_after(0);
    EXPECT_FALSE(ras2.rewind_scanlines());
    EXPECT_TRUE(ras2.cell_limit_reached());
    EXPECT_FALSE(ras2.hit_test(1, 1));
}

// Without a clip box this triangle's edges cross millions of pixels: the cells ran out and the
// 64 x 64 buffer stayed empty. Clipped to the renderer, its far edges cost no cells and it fills
// the buffer.
TEST(RasRasterizerScanlineAa, HugeTriangleFillsTheBufferThroughTheRenderersClipBox)
{
    polygon_source huge;
    huge.pts = {{-1e9, -1e9}, {1e9, -1e9}, {0, 1e9}};
    ras_test::picture pic(64, 64);
    rasterizer_scanline_aa ras;
    clip_to_renderer(ras, pic.ren);
    ras.add_path(huge);
    renderer_scanline_aa_solid<decltype(pic.ren)> solid(pic.ren);
    solid.color(rgba8::construct_rgba(0, 0, 0, 255));
    scanline_u8 sl;
    render_scanlines(ras, sl, solid);
    EXPECT_FALSE(ras.cell_limit_reached());
    EXPECT_LT(ras.total_cells(), 1000u);
    int black = 0;
    for (unsigned y = 0; y < pic.h; ++y)
        for (unsigned x = 0; x < pic.w; ++x) black += pic.pixel(x, y)[0] == 0 && pic.pixel(x, y)[3] == 255;
    EXPECT_EQ(black, 64 * 64);

    // Unclipped, the loss is no longer silent.
    rasterizer_scanline_aa plain;
    plain.add_path(huge);
    plain.rewind_scanlines();
    EXPECT_TRUE(plain.cell_limit_reached());
    EXPECT_GT(plain.dropped_cells(), 0u);
}

// Edges outside the clip box are clipped on every side before they reach the cells. Above and below
// the box they cost none: what is left runs along its top or bottom. Left and right of it they
// become runs along its sides, which carry the row's cover (left) and end its spans (right); those
// are summed per row, so all of them together cost at most a cell per row of the box, however many
// edges lie out there and however far.
TEST(RasRasterizerScanlineAa, EdgesOutsideTheClipBoxCostNoCells)
{
    struct Case {
        const char* where;
        std::vector<std::pair<double, double>> pts;
        unsigned max_cells;
    };
    const Case cases[] = {
        {"above", {{-5e5, -5e5}, {5e5, -5e5}, {5e5, -1e3}, {-5e5, -1e3}}, 0},
        {"below", {{-5e5, 2e3}, {5e5, 2e3}, {5e5, 5e5}, {-5e5, 5e5}}, 0},
        {"right", {{2e3, -5e5}, {5e5, -5e5}, {5e5, 5e5}, {2e3, 5e5}}, 0},
        {"right, through the corners", {{5e5, -4e5}, {4e5, -5e5}, {2e3, 5e5}}, 0},
        {"left", {{-5e5, -5e5}, {-1e3, -5e5}, {-1e3, 5e5}, {-5e5, 5e5}}, 0},
        {"left, through the corners", {{-5e5, 4e5}, {4e5, -5e5}, {4e5, -4e5}, {-4e5, 4e5}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        polygon_source poly;
        poly.pts = c.pts;
        rasterizer_scanline_aa ras;
        ras.clip_box(0, 0, 1024, 1024);
        ras.add_path(poly);
        ras.rewind_scanlines();
        EXPECT_LE(ras.total_cells(), c.max_cells);
        EXPECT_FALSE(ras.cell_limit_reached());
        EXPECT_EQ(coverage_of(ras, 1024, 1024).rows, 0);  // and nothing visible
    }

    // 10,000 edges zig-zagging far left of the box, each crossing its whole height, around a
    // square inside it: one cell per row for all the runs together, and the square exact.
    polygon_source zigzag;
    for (int i = 0; i < 10000; ++i) zigzag.pts.emplace_back(-1e5 - (i % 7) * 1e3, (i % 2) ? 2e3 : -1e3);
    rasterizer_scanline_aa ras;
    ras.clip_box(0, 0, 1024, 1024);
    ras.add_path(zigzag);
    auto square = rect_poly(100, 100, 200, 200);
    ras.add_path(square);
    ASSERT_TRUE(ras.rewind_scanlines());
    EXPECT_LE(ras.total_cells(), 1024u + 2u * 100u);
    auto rec = coverage_of(ras, 1024, 1024);
    EXPECT_EQ(rec.at(150, 150), 255);
    EXPECT_EQ(rec.at(50, 150), -1);
    EXPECT_EQ(rec.at(150, 50), -1);
}

// 10,000 long random segments inside a 1024 x 1024 clip box cross more pixels than a pass can hold
// cells for: the shape renders incompletely, and the pass says so.
TEST(RasRasterizerScanlineAa, ReachingTheCellLimitIsReported)
{
    std::mt19937 rng(14);
    std::uniform_real_distribution<double> coord(0.0, 1024.0);
    polygon_source scribble;
    for (int i = 0; i < 10000; ++i) scribble.pts.emplace_back(coord(rng), coord(rng));
    rasterizer_scanline_aa ras;
    ras.clip_box(0, 0, 1024, 1024);
    ras.add_path(scribble);
    ASSERT_TRUE(ras.rewind_scanlines());
    EXPECT_TRUE(ras.cell_limit_reached());
    EXPECT_EQ(ras.total_cells(), rasterizer_cells_aa::cell_block_limit * rasterizer_cells_aa::cell_block_size);
    EXPECT_GT(ras.dropped_cells(), 0u);

    // The next pass starts without the mark.
    auto sq = rect_poly(0, 0, 4, 4);
    ras.add_path(sq);
    ASSERT_TRUE(ras.rewind_scanlines());
    EXPECT_FALSE(ras.cell_limit_reached());
}

// Coverage sums winding x area per cell. Two overlapping contours inside one pixel therefore add
// up: the same half-pixel square twice gives 255 where the covered area is 128. This is the
// scanline design's method and kept on purpose (see the rasterizer's header); this test pins it.
TEST(RasRasterizerScanlineAa, OverlappingContoursInOnePixelSumTheirCoverage)
{
    auto half = rect_poly(10, 10, 11, 10.5);
    rasterizer_scanline_aa once;
    once.add_path(half);
    EXPECT_EQ(coverage_of(once, 16, 16).at(10, 10), 128);
    for (filling_rule_e rule : {fill_non_zero, fill_even_odd}) {
        rasterizer_scanline_aa twice;
        twice.filling_rule(rule);
        twice.add_path(half);
        twice.add_path(half);
        EXPECT_EQ(coverage_of(twice, 16, 16).at(10, 10), 255) << int(rule);
    }
}

// Edges between two points inside the clip box skip the clipping steps when given in pixels. The
// same contours given in subpixels (which always clip) must make the same cells: vertices inside,
// outside, and exactly on a side of the box (whose edges along it are summed per row), open and
// closed, both rules.
TEST(RasRasterizerScanlineAa, EdgesInsideTheClipBoxMakeTheCellsOfTheClippedRoad)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double box[4] = {20, 10, 100, 90};
    for (int round = 0; round < 300; ++round) {
        rasterizer_scanline_aa by_pixels, by_subpixels;
        for (rasterizer_scanline_aa* ras : {&by_pixels, &by_subpixels}) {
            ras->clip_box(box[0], box[1], box[2], box[3]);
            ras->filling_rule(round % 2 ? fill_even_odd : fill_non_zero);
        }
        const int contours = 1 + int(rng() % 3);
        for (int c = 0; c < contours; ++c) {
            const int n = 3 + int(rng() % 12);
            for (int i = 0; i < n; ++i) {
                double x = 10 + unit(rng) * 100, y = unit(rng) * 100;
                if (rng() % 4 == 0) x = box[rng() % 2 ? 0 : 2];  // on the left or right side
                if (rng() % 6 == 0) y = box[rng() % 2 ? 1 : 3];
                if (i == 0) {
                    by_pixels.move_to_d(x, y);
                    by_subpixels.move_to(rasterizer_scanline_aa::upscale(x), rasterizer_scanline_aa::upscale(y));
                } else {
                    by_pixels.line_to_d(x, y);
                    by_subpixels.line_to(rasterizer_scanline_aa::upscale(x), rasterizer_scanline_aa::upscale(y));
                }
            }
            if (rng() % 2) {
                by_pixels.close_polygon();
                by_subpixels.close_polygon();
            }
        }
        const auto a = coverage_of(by_pixels, 128, 128);
        const auto b = coverage_of(by_subpixels, 128, 128);
        ASSERT_EQ(by_pixels.total_cells(), by_subpixels.total_cells()) << round;
        ASSERT_EQ(a.cov, b.cov) << round;
    }
}

} // namespace
} // namespace ras
