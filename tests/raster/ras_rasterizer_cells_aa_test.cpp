// The two roads from cells to the sweep (the dense grid of a small box, the sorted cells) on the
// same random input: every row must come out with the same spans and coverage bytes, the pass with
// the same bounds and cell count, and hit tests must agree.
#include "raster/ras_rasterizer_cells_aa.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "raster/ras_pixfmt_rgba.h"
#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_renderer_base.h"
#include "raster/ras_renderer_scanline.h"
#include "raster/ras_rendering_buffer.h"
#include "raster/ras_scanline_p.h"
#include "raster/ras_scanline_u.h"

namespace ras {
namespace {

using road = rasterizer_cells_aa::road;

// One drawing instruction of a random shape, replayed identically into both rasterizers.
struct op {
    enum kind_e { move, line, close } kind;
    double x, y;
};

// Contours of several kinds: polygons across a box of random size (up to past the dense limit),
// contours folded inside one or two pixels (edges that cancel within a cell), and polygons
// reaching far outside the clip box (their edges become side runs along it).
std::vector<op> random_shape(std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<op> ops;
    const int contours = 1 + int(rng() % 4);
    for (int c = 0; c < contours; ++c) {
        const int kind = int(rng() % 3);
        const double size = kind == 1 ? 2.0 : 4.0 + unit(rng) * (rng() % 4 == 0 ? 400.0 : 120.0);
        const double ox = 40 + unit(rng) * 200;
        const double oy = 40 + unit(rng) * 200;
        const int n = 3 + int(rng() % 30);
        for (int i = 0; i < n; ++i) {
            double x = ox + unit(rng) * size;
            double y = oy + unit(rng) * size;
            if (kind == 2 && i % 3 == 0) {
                x = unit(rng) < 0.5 ? -100.0 - unit(rng) * 1000 : 500.0 + unit(rng) * 1000;
                y = -300 + unit(rng) * 1200;
            }
            ops.push_back({i == 0 ? op::move : op::line, x, y});
        }
        if (rng() % 2) ops.push_back({op::close, 0, 0});
    }
    return ops;
}

void replay(rasterizer_scanline_aa& ras, const std::vector<op>& ops)
{
    for (const op& o : ops) {
        if (o.kind == op::move) ras.move_to_d(o.x, o.y);
        else if (o.kind == op::line) ras.line_to_d(o.x, o.y);
        else ras.close_polygon();
    }
}

// Every row swept into Scanline, written out as numbers: y, then per span x, len and its bytes.
template <class Scanline>
std::vector<int> sweep(rasterizer_scanline_aa& ras)
{
    std::vector<int> out;
    if (!ras.rewind_scanlines()) return out;
    Scanline sl;
    if (!sl.reset(ras.min_x(), ras.max_x())) return out;
    while (ras.sweep_scanline(sl)) {
        out.push_back(sl.y());
        unsigned n = sl.num_spans();
        for (auto span = sl.begin(); n--; ++span) {
            out.push_back(span->x);
            out.push_back(span->len);
            const int bytes = span->len < 0 ? 1 : span->len;
            for (int i = 0; i < bytes; ++i) out.push_back(span->covers[i]);
        }
        out.push_back(-1);
    }
    return out;
}

// A gamma that lifts coverage 0: a column whose cells sum to nothing then still starts a visible
// run, so a road that invented or lost such a column would show it.
struct lifted_gamma {
    double value(double x) const { return 0.05 + 0.95 * x; }
};

struct pass_summary {
    std::vector<int> packed, unpacked;
    int min_x, min_y, max_x, max_y;
    unsigned cells;
    bool dense;
    std::vector<bool> hits;
};

pass_summary run(road r, const std::vector<op>& ops, bool even_odd, bool clip, bool lifted, bool resume)
{
    rasterizer_scanline_aa ras;
    ras.cell_road(r);
    ras.filling_rule(even_odd ? fill_even_odd : fill_non_zero);
    if (lifted) ras.gamma(lifted_gamma{});
    if (clip) ras.clip_box(0, 0, 400, 400);
    pass_summary s{};
    if (resume) {
        // Half the shape, a sweep, then the rest added to the same pass: the second sort must
        // forget the first one's grid.
        const std::vector<op> first(ops.begin(), ops.begin() + long(ops.size() / 2));
        replay(ras, first);
        sweep<scanline_p8>(ras);
        for (std::size_t i = ops.size() / 2; i < ops.size(); ++i) {
            if (ops[i].kind == op::line) ras.line_to_d(ops[i].x, ops[i].y);
        }
    } else {
        replay(ras, ops);
    }
    s.packed = sweep<scanline_p8>(ras);
    s.unpacked = sweep<scanline_u8>(ras);
    s.min_x = ras.min_x();
    s.min_y = ras.min_y();
    s.max_x = ras.max_x();
    s.max_y = ras.max_y();
    s.cells = ras.total_cells();
    for (int y = 30; y < 300; y += 13)
        for (int x = 30; x < 300; x += 17) s.hits.push_back(ras.hit_test(x, y));
    return s;
}

TEST(RasRasterizerCellsAa, DenseAndSortedRoadsGiveTheSameSpans)
{
    std::mt19937 rng(20261217);
    int dense_passes = 0;
    for (int round = 0; round < 200; ++round) {
        const std::vector<op> ops = random_shape(rng);
        const bool even_odd = round % 2;
        const bool clip = round % 3 != 0;
        const bool lifted = round % 5 == 0;
        const bool resume = round % 7 == 0;
        const pass_summary d = run(road::dense, ops, even_odd, clip, lifted, resume);
        const pass_summary s = run(road::sorted, ops, even_odd, clip, lifted, resume);
        const std::string where = "round " + std::to_string(round);
        ASSERT_EQ(d.packed, s.packed) << where;
        ASSERT_EQ(d.unpacked, s.unpacked) << where;
        ASSERT_EQ(d.hits, s.hits) << where;
        EXPECT_EQ(d.min_x, s.min_x) << where;
        EXPECT_EQ(d.min_y, s.min_y) << where;
        EXPECT_EQ(d.max_x, s.max_x) << where;
        EXPECT_EQ(d.max_y, s.max_y) << where;
        // A pass swept and then continued stores the cell at the seam twice on the sorted road
        // and once on the dense one, which makes it anew from the pass's record.
        if (!resume) {
            EXPECT_EQ(d.cells, s.cells) << where;
        }
        const std::int64_t box = (std::int64_t(d.max_x) - d.min_x + 1) * (std::int64_t(d.max_y) - d.min_y + 1);
        if (d.cells && box <= rasterizer_cells_aa::dense_limit) ++dense_passes;
    }
    // Both kinds of pass were met: the compact shapes fit the grid, the spread ones do not.
    EXPECT_GT(dense_passes, 50);
    EXPECT_LT(dense_passes, 200);
}

TEST(RasRasterizerCellsAa, SmallPassTakesTheDenseRoadAndALargeOneIsSorted)
{
    rasterizer_cells_aa cells;
    cells.move_to(10 << 8, 10 << 8);
    cells.line_to(50 << 8, 90 << 8);
    cells.line_to(5 << 8, 60 << 8);
    cells.line_to(10 << 8, 10 << 8);
    cells.sort_cells();
    EXPECT_TRUE(cells.dense());

    cells.move_to(0, 0);  // a new pass
    cells.line_to(1000 << 8, 1000 << 8);
    cells.line_to(0, 1000 << 8);
    cells.line_to(0, 0);
    cells.sort_cells();
    EXPECT_FALSE(cells.dense());  // 1001 × 1001 pixels: past the grid's limit
}

// A dense pass's box is that of its cells, as on the sorted road, also where the recorded points
// reach further: a contour of one point left, right, above or below the shape (more than a word
// of 64 columns away, or less), and a rectangle on whole pixels, whose bottom and right sides lie
// on pixels that get no cell.
TEST(RasRasterizerCellsAa, DensePassBoxIsTheBoxOfItsCells)
{
    struct point { int x, y; };
    const std::vector<std::vector<point>> cases = {
        {{10, 10}, {0, 0}, {150, 100}, {160, 110}, {145, 120}},   // lone point above left, 140 columns away
        {{250, 20}, {0, 0}, {30, 40}, {60, 44}, {41, 70}},        // lone point right, 190 columns away
        {{40, 150}, {0, 0}, {30, 40}, {60, 44}, {41, 70}},        // lone point below
        {{20, 50}, {0, 0}, {30, 40}, {60, 44}, {41, 70}},         // lone point a few columns left
        {{0, 0}, {30, 40}, {90, 40}, {90, 80}, {30, 80}},          // rectangle on whole pixels
        {{0, 0}, {90, 80}, {30, 80}, {30, 40}, {90, 40}},          // the same, wound the other way
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto bounds = [&](road r) {
            rasterizer_cells_aa cells;
            cells.choose_road(r);
            const std::vector<point>& c = cases[i];
            cells.move_to(c[0].x << 8, c[0].y << 8);
            // {0, 0} separates a one-point contour from the shape's first point.
            std::size_t k = c[1].x == 0 && c[1].y == 0 ? 2 : 1;
            cells.move_to(c[k].x << 8, c[k].y << 8);
            for (std::size_t j = k + 1; j < c.size(); ++j) cells.line_to(c[j].x << 8, c[j].y << 8);
            cells.line_to(c[k].x << 8, c[k].y << 8);
            cells.sort_cells();
            return std::vector<int>{int(cells.dense()), cells.min_x(), cells.max_x(), cells.min_y(), cells.max_y()};
        };
        std::vector<int> dense = bounds(road::dense), sorted = bounds(road::sorted);
        EXPECT_EQ(dense[0], 1) << "case " << i;
        sorted[0] = 1;
        EXPECT_EQ(dense, sorted) << "case " << i;
    }
}

// A pass recorded for the grid that outgrows the record (here 7,200 edges, 9,000 entries, in a 40 × 40 box) makes
// the cells of its record at once and goes on without one; so does a pass whose first edge comes
// before any move. Both must sweep as the sorted road does.
TEST(RasRasterizerCellsAa, PassesThatStopRecordingSweepAsTheSortedRoad)
{
    std::vector<op> many;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> at(10.0, 50.0);
    for (int c = 0; c < 1800; ++c) {
        many.push_back({op::move, at(rng), at(rng)});
        for (int k = 0; k < 3; ++k) many.push_back({op::line, at(rng), at(rng)});
        many.push_back({op::close, 0, 0});
    }
    for (bool even_odd : {false, true}) {
        const pass_summary d = run(road::dense, many, even_odd, true, false, false);
        const pass_summary s = run(road::sorted, many, even_odd, true, false, false);
        EXPECT_EQ(d.packed, s.packed);
        EXPECT_EQ(d.cells, s.cells);
        EXPECT_FALSE(d.packed.empty());
    }

    // Cells straight from the cell store, the first line before any move: both roads agree.
    auto sweep_cells = [](road r) {
        rasterizer_cells_aa cells;
        cells.choose_road(r);
        cells.line_to(20 << 8, 30 << 8);
        cells.line_to(5 << 8, 30 << 8);
        cells.line_to(0, 0);
        cells.sort_cells();
        std::vector<int> out{int(cells.total_cells()), cells.min_x(), cells.max_x(), cells.min_y(), cells.max_y()};
        return out;
    };
    EXPECT_EQ(sweep_cells(road::dense), sweep_cells(road::sorted));
}

// Edges wider than 16,384 pixels are halved before their cells are made. A pass of such edges
// whose box is still small enough for the grid (20,000 columns by 2 rows) makes them in the replay
// of its record, and must sweep as the sorted road, which halves them as they come.
TEST(RasRasterizerCellsAa, WideEdgesOfARecordedPassSweepAsTheSortedRoad)
{
    const std::vector<op> ops = {{op::move, 10.3, 5.2}, {op::line, 20010.7, 6.9}, {op::line, 15000.1, 5.6},
                                 {op::close, 0, 0},     {op::move, 3.5, 6.1},    {op::line, 19000.2, 5.05},
                                 {op::line, 20004.9, 6.8}, {op::close, 0, 0}};
    for (bool even_odd : {false, true}) {
        const pass_summary d = run(road::dense, ops, even_odd, false, false, false);
        const pass_summary s = run(road::sorted, ops, even_odd, false, false, false);
        EXPECT_EQ(d.packed, s.packed);
        EXPECT_EQ(d.unpacked, s.unpacked);
        EXPECT_EQ(d.cells, s.cells);
        EXPECT_FALSE(d.packed.empty());
    }
}

// A grid entry holds 32-bit sums. Where tens of thousands of edges cross one pixel, an entry's sum
// leaves 32 bits: the pass must then sweep as the sorted road, which sums a column in 64 bits.
// Here pixel (10, 10) gets 16,640 pieces coming down at the pixel's right side (area 130,560 each,
// 2^31 + 25 million in all) and 32,833 going up its left side (area 0): the sums of 64 bits give a
// doubled area of -2^32, full coverage, whereas 32-bit sums would wrap it to 0, no coverage.
TEST(RasRasterizerCellsAa, PixelWhoseSumsLeave32BitsSweepsAsTheSortedRoad)
{
    std::vector<op> ops;
    auto rectangle = [&](double x0, double x1, int copies) {
        for (int i = 0; i < copies; ++i) {
            ops.push_back({op::move, x0, 10});
            ops.push_back({op::line, x0, 11});
            ops.push_back({op::line, x1, 11});
            ops.push_back({op::line, x1, 10});
            ops.push_back({op::close, 0, 0});
        }
    };
    rectangle(10 + 255 / 256.0, 20, 16640);  // down at the right side of pixel 10
    rectangle(14, 10, 32833);                // up at its left side
    const pass_summary d = run(road::dense, ops, false, true, false, false);
    const pass_summary s = run(road::sorted, ops, false, true, false, false);
    EXPECT_EQ(d.packed, s.packed);
    EXPECT_EQ(d.unpacked, s.unpacked);
    // Row 10: column 10 at full coverage.
    ASSERT_GE(s.unpacked.size(), 4u);
    EXPECT_EQ(s.unpacked[0], 10);
    EXPECT_EQ(s.unpacked[1], 10);
    EXPECT_EQ(s.unpacked[3], 255);

    // Cells added to one entry in turn while the pass still records for the grid: the recorded
    // pass goes to the sorted road too, with the two cells of column 10 apart.
    rasterizer_cells_aa cells;
    cells.choose_road(road::dense);
    cells.move_to(10 << 8, 10 << 8);
    cells.add_cell(10, 10, 0, 0x60000000);
    cells.add_cell(11, 10, 0, -0x60000000);
    cells.add_cell(10, 10, 0, 0x60000000);
    cells.add_cell(11, 10, 0, -0x60000000);
    cells.sort_cells();
    EXPECT_FALSE(cells.dense());
    EXPECT_EQ(cells.scanline_num_cells(10), 4u);
}

// The reciprocal division of an edge's rows gives floor division's quotient and remainder for every
// numerator it meets (a fraction of 256 times a row's height, either sign) and divisors up to the
// widest piece the edge walk makes (just under 2^22), including those where the estimate is off.
TEST(RasRasterizerCellsAa, RowDividerIsExactFloorDivision)
{
    auto floor_qr = [](std::int64_t n, std::int64_t d) {
        std::int64_t q = n / d, r = n % d;
        if (r < 0) {
            --q;
            r += d;
        }
        return std::pair<std::int64_t, std::int64_t>(q, r);
    };
    std::vector<int> divisors;
    for (int d = 1; d <= 1100; ++d) divisors.push_back(d);
    for (int d : {4095, 4096, 4097, 65535, 65536, 65537, 65539, 131071, 1 << 20, (1 << 22) - 3, (1 << 22) - 1})
        divisors.push_back(d);
    std::mt19937 rng(3);
    for (int i = 0; i < 300; ++i) divisors.push_back(1 + int(rng() % ((1u << 22) - 1)));
    for (const int d : divisors) {
        for (const int row_dy : {256, -256}) {
            cell_row_divider div;
            div.set(d, row_dy);
            ASSERT_EQ(std::make_pair(std::int64_t(div.step_quot), std::int64_t(div.step_rem)),
                      floor_qr(256 * row_dy, d)) << d;
        }
        cell_row_divider div;
        div.set(d);
        auto check = [&](int n) {
            int q = 0, r = 0;
            div.divide(n, q, r);
            ASSERT_EQ(std::make_pair(std::int64_t(q), std::int64_t(r)), floor_qr(n, d)) << n << " / " << d;
        };
        for (int n = -65536; n <= 65536; n += (d < 1100 ? 1 : 97)) check(n);
        for (int n : {-65536, -65535, -d, -d + 1, -1, 0, 1, d - 1, d, d + 1, 65535, 65536}) check(n);
    }
}

// Small shapes of many edges, at most 60 pixels across (a grid of one word a row, swept by
// column): a few random contours around one point, some of them straddling a side or a corner of
// the clip box (60, 50)..(250, 260) that every fourth round sets.
std::vector<op> random_small_shape(std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double corners[][2] = {{60, 50}, {250, 260}, {60, 200}, {150, 50}, {150, 150}};
    const auto& at = corners[rng() % 5];
    const double size = 1.0 + unit(rng) * 59.0;
    const double ox = at[0] - unit(rng) * size, oy = at[1] - unit(rng) * size;
    std::vector<op> ops;
    const int contours = 1 + int(rng() % 3);
    for (int c = 0; c < contours; ++c) {
        const int n = 3 + int(rng() % 40);
        for (int i = 0; i < n; ++i) ops.push_back({i == 0 ? op::move : op::line, ox + unit(rng) * size, oy + unit(rng) * size});
        if (rng() % 2) ops.push_back({op::close, 0, 0});
    }
    return ops;
}

// Wide shapes of many overlapping contours, 65 to 250 pixels across (a grid of several words a
// row, swept by clusters of neighbouring cells): their overlaps make cells of coverage 0 inside
// clusters and short runs between clusters, on both sides of a word's end.
std::vector<op> random_wide_shape(std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double w = 65.0 + unit(rng) * 185.0, h = 65536.0 / 260.0 * unit(rng) + 8.0;
    const double ox = 30 + unit(rng) * 100, oy = 30 + unit(rng) * 100;
    std::vector<op> ops;
    const int contours = 2 + int(rng() % 8);
    for (int c = 0; c < contours; ++c) {
        const int n = 3 + int(rng() % 12);
        for (int i = 0; i < n; ++i) ops.push_back({i == 0 ? op::move : op::line, ox + unit(rng) * w, oy + unit(rng) * h});
        ops.push_back({op::close, 0, 0});
    }
    return ops;
}

// A solid fill blends the rasterizer's rows without a scanline. Random shapes of every kind, both
// roads, both rules, a lifted gamma and a renderer clip box smaller than the rasterizer's must give
// the pixels of the scanline road, in a premultiplied and a plain format, over a background that
// shows any extra blend.
template <class PixFmt>
void expect_direct_fill_as_scanlines(unsigned seed, std::vector<op> (*make_shape)(std::mt19937&))
{
    constexpr unsigned size = 420;
    std::mt19937 rng(seed);
    for (int round = 0; round < 120; ++round) {
        const std::vector<op> ops = make_shape(rng);
        std::vector<std::uint8_t> direct(size * size * 4), swept(size * size * 4);
        for (std::size_t i = 0; i < direct.size(); ++i) direct[i] = swept[i] = std::uint8_t(i * 37 % 251);
        rendering_buffer rb_direct, rb_swept;
        rb_direct.attach(direct.data(), size, size, int(size * 4));
        rb_swept.attach(swept.data(), size, size, int(size * 4));
        PixFmt pf_direct(rb_direct), pf_swept(rb_swept);
        renderer_base<PixFmt> ren_direct(pf_direct), ren_swept(pf_swept);
        if (round % 4 == 3) {
            ren_direct.clip_box(60, 50, 250, 260);
            ren_swept.clip_box(60, 50, 250, 260);
        }
        const rgba8 colour = rgba8::construct_rgba(std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()),
                                                   std::uint8_t(round % 11 == 10 ? 0 : round % 3 == 0 ? 255 : 90 + rng() % 160));
        auto rasterize = [&](rasterizer_scanline_aa& ras) {
            ras.cell_road(round % 2 ? road::dense : road::sorted);
            ras.filling_rule(round % 5 < 2 ? fill_even_odd : fill_non_zero);
            if (round % 7 == 0) ras.gamma(lifted_gamma{});
            ras.clip_box(0, 0, 400, 400);
            replay(ras, ops);
        };
        rasterizer_scanline_aa ras_direct, ras_swept;
        if (round % 3 == 1) {
            // An earlier pass leaves its sums in the grid, which the next pass must not count.
            const std::vector<op> before = make_shape(rng);
            std::vector<std::uint8_t> scratch(size * size * 4);
            rendering_buffer rb_scratch;
            rb_scratch.attach(scratch.data(), size, size, int(size * 4));
            PixFmt pf_scratch(rb_scratch);
            renderer_base<PixFmt> ren_scratch(pf_scratch);
            renderer_scanline_aa_solid<renderer_base<PixFmt>> scratch_fill(ren_scratch);
            scratch_fill.color(rgba8::construct_rgba(10, 20, 30, 200));
            scanline_p8 sl;
            for (rasterizer_scanline_aa* ras : {&ras_direct, &ras_swept}) {
                replay(*ras, before);
                render_scanlines(*ras, sl, scratch_fill);
                ras->reset();
            }
        }
        rasterize(ras_direct);
        rasterize(ras_swept);

        scanline_p8 sl;
        renderer_scanline_aa_solid<renderer_base<PixFmt>> solid(ren_direct);
        solid.color(colour);
        render_scanlines(ras_direct, sl, solid);
        if (ras_swept.rewind_scanlines() && sl.reset(ras_swept.min_x(), ras_swept.max_x())) {
            while (ras_swept.sweep_scanline(sl)) render_scanline_aa_solid(sl, ren_swept, colour);
        }
        ASSERT_EQ(direct, swept) << "round " << round;
    }
}

TEST(RasRasterizerCellsAa, DirectSolidFillBlendsAsTheScanlineRoad)
{
    expect_direct_fill_as_scanlines<pixfmt_bgra32_pre_t>(7, random_shape);
    expect_direct_fill_as_scanlines<pixfmt_rgba32_t>(8, random_shape);
}

TEST(RasRasterizerCellsAa, SmallShapesSweptByColumnBlendAsTheScanlineRoad)
{
    expect_direct_fill_as_scanlines<pixfmt_bgra32_pre_t>(9, random_small_shape);
    expect_direct_fill_as_scanlines<pixfmt_rgba32_t>(10, random_small_shape);
}

TEST(RasRasterizerCellsAa, WideShapesSweptByClustersBlendAsTheScanlineRoad)
{
    expect_direct_fill_as_scanlines<pixfmt_bgra32_pre_t>(11, random_wide_shape);
    expect_direct_fill_as_scanlines<pixfmt_rgba32_t>(12, random_wide_shape);
}

} // namespace
} // namespace ras
