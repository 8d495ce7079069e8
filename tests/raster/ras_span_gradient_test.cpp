#include "raster/ras_span_gradient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "raster/ras_gradient_lut.h"
#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_scanline_u.h"
#include "raster/ras_span_interpolator_linear.h"
#include "raster/ras_trans_affine.h"
#include "tests/support/ras_test_fixtures.h"

namespace ras {
namespace {

const rgba8 kBlack = rgba8::construct_rgba(0, 0, 0, 255);
const rgba8 kWhite = rgba8::construct_rgba(255, 255, 255, 255);

// A built table of `size` entries from black at 0 to white at 1.
gradient_lut black_to_white(unsigned size)
{
    gradient_lut lut(size);
    lut.add_color(0.0, kBlack);
    lut.add_color(1.0, kWhite);
    lut.build_lut();
    return lut;
}

// ---------------------------------------------------------------------------------------------
// Colour table

TEST(RasGradientLut, BlackToWhiteStepsThroughTheDdaRamp)
{
    gradient_lut lut(256);
    lut.add_color(1.0, kWhite);
    lut.add_color(0.0, kBlack);
    lut.build_lut();
    ASSERT_EQ(lut.size(), 256u);
    // 257 steps of inc = (255 × 16384) / 257 = 16256: entry k = floor(k × 16256 / 16384).
    EXPECT_EQ(lut[0].r, 0);
    EXPECT_EQ(lut[128].r, 127);
    EXPECT_EQ(lut[255].r, 253);
    EXPECT_EQ(lut[255].a, 255);
    EXPECT_EQ(lut[255].v, (77 * 253 + 150 * 253 + 29 * 253) >> 8);
    for (unsigned i = 0; i < 256; ++i) EXPECT_EQ(lut[i].r, (i * 16256) >> 14) << i;
}

TEST(RasGradientLut, StopsOutsideTheRangeAreHeldAndTheEndsFilled)
{
    EXPECT_EQ(color_point(-0.2, kBlack).offset, 0.0);
    EXPECT_EQ(color_point(1.7, kBlack).offset, 1.0);
    EXPECT_EQ(color_point(std::nan(""), kBlack).offset, 0.0);

    gradient_lut lut(100);
    const rgba8 red = rgba8::construct_rgba(255, 0, 0, 255);
    const rgba8 blue = rgba8::construct_rgba(0, 0, 255, 255);
    lut.add_color(0.25, red);
    lut.add_color(0.75, blue);
    lut.build_lut();
    for (unsigned i = 0; i <= 25; ++i) EXPECT_EQ(lut[i], red) << i;  // entry 25 starts the ramp on red
    for (unsigned i = 75; i < 100; ++i) EXPECT_EQ(lut[i], blue) << i;
    EXPECT_GT(lut[50].b, 100);
    EXPECT_LT(lut[50].b, 155);
}

TEST(RasGradientLut, UnbuiltOrStoplessTableIsTransparentAndOneStopFillsIt)
{
    gradient_lut lut(64);
    for (unsigned i = 0; i < lut.size(); ++i) ASSERT_EQ(lut[i], rgba8()) << i;
    lut.build_lut();
    EXPECT_EQ(lut[63], rgba8());

    // Two stops at one offset collapse to one: that colour everywhere.
    const rgba8 green = rgba8::construct_rgba(0, 200, 0, 128);
    gradient_lut one(64);
    one.add_color(0.5, green);
    one.add_color(0.5, kWhite);
    one.build_lut();
    EXPECT_EQ(one.stops(), 1u);
    for (unsigned i = 0; i < one.size(); ++i) EXPECT_EQ(one[i], green) << i;
}

// ---------------------------------------------------------------------------------------------
// Shapes

TEST(RasGradientShapes, FormulaValuesAtSamplePoints)
{
    struct row {
        const char* name;
        std::unique_ptr<gradient_function> f;
        int x, y, d, expected;
    };
    std::vector<row> rows;
    rows.push_back({"radial", std::make_unique<gradient_radial>(), 300, 400, 0, int(fast_sqrt(250000))});
    rows.push_back({"x", std::make_unique<gradient_x>(), -7, 3, 0, -7});
    rows.push_back({"y", std::make_unique<gradient_y>(), -7, 3, 0, 3});
    rows.push_back({"diamond", std::make_unique<gradient_diamond>(), -70, 30, 0, 70});
    rows.push_back({"xy", std::make_unique<gradient_xy>(), -30, 20, 7, 85});
    rows.push_back({"xy d=0", std::make_unique<gradient_xy>(), -30, 20, 0, 0});
    rows.push_back({"sqrt_xy", std::make_unique<gradient_sqrt_xy>(), -36, 100, 0, 60});
    rows.push_back({"conic +y", std::make_unique<gradient_conic>(), 0, 10, 800, 400});
    rows.push_back({"conic -y", std::make_unique<gradient_conic>(), 0, -10, 800, 400});
    for (const row& r : rows) EXPECT_EQ(r.f->calculate(r.x, r.y, r.d), r.expected) << r.name;

    // Conic truncates: an angle just short of π never reaches d.
    gradient_conic conic;
    EXPECT_EQ(conic.calculate(-100000, -1, 800), 799);
    // Far from the origin the radial value saturates instead of wrapping to something small.
    gradient_radial radial;
    EXPECT_GE(radial.calculate(2000000000, 2000000000, 0), 65000);
}

TEST(RasGradientShapes, RepeatAndReflectAdaptors)
{
    gradient_x x;
    gradient_repeat_adaptor<gradient_x> repeat(x);
    gradient_reflect_adaptor<gradient_x> reflect(x);
    struct row {
        int inner, repeated, reflected;
    };
    for (const row& r : {row{250, 50, 50}, row{150, 50, 50}, row{-30, 70, 30}, row{0, 0, 0}, row{100, 0, 100}}) {
        EXPECT_EQ(repeat.calculate(r.inner, 0, 100), r.repeated) << r.inner;
        EXPECT_EQ(reflect.calculate(r.inner, 0, 100), r.reflected) << r.inner;
    }
    EXPECT_EQ(repeat.calculate(250, 0, 0), 0);
    EXPECT_EQ(reflect.calculate(250, 0, 0), 0);
    EXPECT_EQ(repeat.calculate(-2147483647 - 1, 0, -1), 0);  // no INT_MIN % -1
}

TEST(RasGradientShapes, ClampedFocusIsPulledInsideTheCircle)
{
    // r = 100 px = 1600 units, focus at 1.2 r on x: moved onto 0.99 r = 1584.
    gradient_radial_focus_clamped f(100.0, 120.0, 0.0);
    EXPECT_EQ(f.focus_x(), 1584);
    EXPECT_EQ(f.focus_y(), 0);
    EXPECT_EQ(f.calculate(1584, 0, 0), 0);
    // With the focus at the centre the shape is the plain radial: r on the circle, half at half.
    gradient_radial_focus_clamped c(100.0, 0.0, 0.0);
    EXPECT_EQ(c.calculate(800, 0, 0), 800);
    EXPECT_EQ(c.calculate(0, 1600, 0), 1600);
    EXPECT_NEAR(c.calculate(-600, 800, 0), 1000, 1);
    // Toward the far side from an off-centre focus: 0 at the focus, r on the circle.
    gradient_radial_focus_clamped g(100.0, 50.0, 0.0);
    EXPECT_NEAR(g.calculate(-1600, 0, 0), 1600, 1);
    EXPECT_NEAR(g.calculate(1600, 0, 0), 1600, 1);
    EXPECT_NEAR(g.calculate(-400, 0, 0), 800, 1);  // halfway from 800 to -1600
}

TEST(RasGradientShapes, FocusOnTheCircleMovesOneUnitInward)
{
    gradient_radial_focus f(100.0, 100.0, 0.0);
    EXPECT_EQ(f.focus_x(), 1599);
    gradient_radial_focus centred(100.0, 0.0, 0.0);
    EXPECT_EQ(centred.calculate(800, 0, 0), 800);
    EXPECT_EQ(centred.calculate(0, -1600, 0), 1600);
    gradient_radial_focus g(100.0, 50.0, 0.0);
    EXPECT_EQ(g.calculate(800, 0, 0), 0);
    EXPECT_NEAR(g.calculate(1600, 0, 0), 1600, 1);
}

TEST(RasGradientShapes, FocalShapesWithoutRadiusGiveZero)
{
    for (double r : {0.0, -5.0}) {
        gradient_radial_focus_clamped clamped(r, 0.0, 0.0);
        gradient_radial_focus focus(r, 0.0, 0.0);
        for (int p : {0, 16, -1600}) {
            EXPECT_EQ(clamped.calculate(p, p, 0), 0) << r << " " << p;
            EXPECT_EQ(focus.calculate(p, -p, 0), 0) << r << " " << p;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Generator

using interp = span_interpolator_linear<>;

TEST(RasSpanGradient, MapsDistancesOntoTheTable)
{
    const gradient_lut lut = black_to_white(256);
    trans_affine identity;
    interp inter(identity);
    gradient_x gx;
    span_allocator<rgba8> alloc;
    span_gradient<interp, gradient_x> gen(alloc, inter, gx, lut, 0.0, 256.0);
    ASSERT_TRUE(gen.prepare(300));
    const rgba8* span = gen.generate(-3, 0, 270);
    // Pixel x has its centre at x + 0.5 = (16x + 8) units: index ((16x + 8) × 256) / 4096 = x.
    for (int i = 0; i < 270; ++i) {
        const int x = i - 3;
        const unsigned idx = x < 0 ? 0 : x > 255 ? 255 : unsigned(x);
        EXPECT_EQ(span[i], lut[idx]) << x;
    }
}

TEST(RasSpanGradient, EqualDistancesSplitAtD1)
{
    const gradient_lut lut = black_to_white(16);
    trans_affine identity;
    interp inter(identity);
    gradient_x gx;
    span_allocator<rgba8> alloc;
    span_gradient<interp, gradient_function, array_base<rgba8>> gen(alloc, inter, gx, lut, 10.0, 10.0);
    ASSERT_TRUE(gen.prepare(20));
    const rgba8* span = gen.generate(8, 0, 4);
    // Values 136, 152 (≤ 160 = d1) give the first colour; 168, 184 the last.
    EXPECT_EQ(span[0], lut[0]);
    EXPECT_EQ(span[1], lut[0]);
    EXPECT_EQ(span[2], lut[15]);
    EXPECT_EQ(span[3], lut[15]);
}

TEST(RasSpanGradient, LargeTablesAndRangesUseTheExactQuotient)
{
    // dd × n above 2^53 takes the 64-bit division; the result must match the formula.
    const unsigned n = 1u << 22;
    const gradient_lut lut = black_to_white(n);
    ASSERT_EQ(lut.size(), n);
    trans_affine scale = trans_affine_scaling(1000.0);
    span_interpolator_linear<> inter(scale);
    gradient_x gx;
    span_allocator<rgba8> alloc;
    span_gradient<span_interpolator_linear<>, gradient_x> gen(alloc, inter, gx, lut, -1.3e8, 1.3e8);
    ASSERT_TRUE(gen.prepare(8));
    const rgba8* span = gen.generate(0, 0, 4);
    const std::uint64_t d1 = 2080000000u, dd = 4160000000u;
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t v = std::uint64_t(itrunc((i + 0.5) * 1000.0 * 256) >> 4);
        const std::uint64_t idx = (v + d1) * n / dd;
        EXPECT_EQ(span[i], lut[unsigned(idx)]) << i;
    }
}

// Once the spans of a fill have covered as many pixels as the value table has entries, the
// generator reads colours from that table, and rows of the radial shape that keep their y go
// through the vector kernel: both must give, pixel for pixel, the colours of the generic road (a
// shape and a colour table called through their bases, which takes neither). Matrices without and
// with rotation and shear, far placements and ranges whose table is refused; spans of every length
// around the kernel's eight lanes.
TEST(RasSpanGradient, ValueTableAndRowKernelGiveTheGenericColours)
{
    const gradient_lut lut = black_to_white(256);
    gradient_lut coloured(1024);
    coloured.add_color(0.0, rgba8::construct_rgba(250, 20, 40, 255));
    coloured.add_color(0.4, rgba8::construct_rgba(20, 240, 90, 128));
    coloured.add_color(1.0, rgba8::construct_rgba(30, 60, 250, 255));
    coloured.build_lut();
    const trans_affine matrices[] = {
        trans_affine(),
        trans_affine_scaling(0.423) * trans_affine_translation(-256, -256),
        trans_affine_translation(-93.3, 41.7) * trans_affine_scaling(2.71, 0.37),
        trans_affine_rotation(0.3) * trans_affine_scaling(0.9),
        trans_affine_skewing(0.2, 0.0),
        trans_affine_scaling(1e-3),
        trans_affine_translation(3.9e6, -2.1e5),
        trans_affine_scaling(40.0),
    };
    const double ranges[][2] = {{0, 100}, {10, 37.5}, {-5, 50}, {0, 0.01}, {0, 2000}, {-1e7, 1e7}};
    const unsigned lengths[] = {1, 7, 8, 9, 16, 17, 31, 64, 300, 1025};
    const gradient_radial radial;
    const gradient_x gx;
    const gradient_y gy;
    const gradient_diamond diamond;
    const gradient_repeat_adaptor<gradient_radial> repeat(radial);
    span_allocator<rgba8> alloc_fast, alloc_slow;
    unsigned compared = 0;
    auto run = [&](const auto& shape, const gradient_lut& colours, const trans_affine& m, double d1,
                   double d2) {
        using shape_type = std::remove_cvref_t<decltype(shape)>;
        interp fast_inter(m), slow_inter(m);
        span_gradient<interp, shape_type> fast(alloc_fast, fast_inter, shape, colours, d1, d2);
        span_gradient<interp, gradient_function, array_base<rgba8>> slow(
            alloc_slow, slow_inter, shape, colours, d1, d2);
        ASSERT_TRUE(fast.prepare(1100));
        ASSERT_TRUE(slow.prepare(1100));
        for (int y = -40; y < 600; y += 13) {
            for (unsigned len : lengths) {
                const int x = (y * 7) % 300 - 150;
                const rgba8* a = fast.generate(x, y, len);
                const rgba8* b = slow.generate(x, y, len);
                for (unsigned i = 0; i < len; ++i) {
                    ASSERT_EQ(a[i], b[i]) << "x " << x + int(i) << " y " << y << " len " << len
                                          << " d " << d1 << ".." << d2;
                }
                compared += len;
            }
        }
    };
    for (const trans_affine& m : matrices) {
        for (const auto& r : ranges) {
            run(radial, lut, m, r[0], r[1]);
            run(radial, coloured, m, r[0], r[1]);
            run(gx, coloured, m, r[0], r[1]);
            run(gy, coloured, m, r[0], r[1]);
            run(diamond, lut, m, r[0], r[1]);
            run(repeat, coloured, m, r[0], r[1]);
        }
    }
    EXPECT_GT(compared, 1000000u);
}

// A y gradient on rows that keep their y is blended as one colour a span (a solid run): on plain
// and premultiplied pixels under a pattern, with translucent colours and anti-aliased edges, the
// picture must be the one the colour-per-pixel road paints.
template <class PixFmt>
void check_one_colour_rows(const gradient_lut& colours, const trans_affine& m)
{
    constexpr unsigned w = 97, h = 83;
    auto paint = [&](auto& gen, std::vector<std::uint8_t>& px) {
        px.resize(std::size_t(w) * h * 4);
        for (std::size_t i = 0; i < px.size(); ++i)
            px[i] = std::uint8_t((i * 37 + i / 388 * 11) & 0xFF);
        for (std::size_t i = 3; i < px.size(); i += 4)
            px[i] = std::max(px[i], std::max(px[i - 1], std::max(px[i - 2], px[i - 3])));
        rendering_buffer rbuf;
        rbuf.attach(px.data(), w, h, int(w * 4));
        PixFmt pf(rbuf);
        renderer_base<PixFmt> base(pf);
        rasterizer_scanline_aa rasterizer;
        for (int k = 0; k < 48; ++k) {
            const double a = k * 2 * 3.14159265358979 / 48;
            const double x = 48.3 + 40.7 * std::cos(a), y = 41.6 + 37.2 * std::sin(a);
            if (k == 0)
                rasterizer.move_to_d(x, y);
            else
                rasterizer.line_to_d(x, y);
        }
        scanline_u8 sl;
        renderer_scanline_aa<renderer_base<PixFmt>, std::remove_cvref_t<decltype(gen)>> ren(
            base, gen);
        render_scanlines(rasterizer, sl, ren);
    };
    const gradient_y gy;
    span_allocator<rgba8> alloc_a, alloc_b;
    interp inter_a(m), inter_b(m);
    span_gradient<interp, gradient_y> rows(alloc_a, inter_a, gy, colours, 0.0, 60.0);
    span_gradient<interp, gradient_function, array_base<rgba8>> pixels(
        alloc_b, inter_b, gy, colours, 0.0, 60.0);
    std::vector<std::uint8_t> a, b;
    paint(rows, a);
    paint(pixels, b);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "byte " << i;
}

TEST(RasSpanGradient, OneColourRowsBlendAsTheColourPerPixelRoad)
{
    gradient_lut colours(256);
    colours.add_color(0.0, rgba8::construct_rgba(255, 255, 255, 150));
    colours.add_color(0.5, rgba8::construct_rgba(30, 200, 90, 255));
    colours.add_color(1.0, rgba8::construct_rgba(255, 255, 255, 0));
    colours.build_lut();
    const trans_affine matrices[] = {trans_affine_translation(-48, -4),
        trans_affine_scaling(1.3, 0.7),
        trans_affine_rotation(0.4) * trans_affine_translation(-20, 0)};
    for (const trans_affine& m : matrices) {
        check_one_colour_rows<pixfmt_rgba<order_bgra, blender_rgba>>(colours, m);
        check_one_colour_rows<pixfmt_bgra32_pre_t>(colours, m);
    }
}

// The index map against the plain arithmetic it replaces: (v − d1) × n / dd by 64-bit division
// and, where the generator once took it (t × n below 2^53), by a quotient of doubles. Ranges from
// 1 to 2^32 − 1, tables from 1 to 2^32 − 1 entries, values at and around both ends and far beyond.
TEST(RasSpanGradient, IndexMapMatchesTheDivisionEverywhere)
{
    auto reference = [](int d1, int d2, unsigned n, int v) -> unsigned {
        std::int64_t dd = std::int64_t(d2) - d1;
        if (dd < 1) dd = 1;
        const std::int64_t t = std::int64_t(v) - d1;
        if (t <= 0) return 0;
        if (t >= dd) return n - 1;
        const std::uint64_t q = std::uint64_t(t) * n / std::uint64_t(dd);
        if (std::uint64_t(dd) * n < (std::uint64_t(1) << 53)) {
            EXPECT_EQ(q, std::uint64_t(double(t) * double(n) / double(dd)));
        }
        return unsigned(q);
    };
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    std::mt19937 rng(2024);
    const unsigned tables[] = {1, 2, 3, 7, 255, 256, 257, 1000, 4096, 65535, 65536, 1u << 22, (1u << 31) + 1,
                               0xFFFFFFFFu};
    const int ends[][2] = {{0, 1}, {0, 1600}, {0, 4096}, {-800, 800}, {160, 160}, {500, 100}, {lo, hi},
                           {lo, lo + 1}, {hi - 1, hi}, {0, hi}, {lo, 0}, {-3, 2000000000}};
    unsigned checked = 0;
    auto check = [&](int d1, int d2, unsigned n, int v) {
        const gradient_index_map map(d1, d2, n);
        ASSERT_EQ(map(v), reference(d1, d2, n, v)) << "d1 " << d1 << " d2 " << d2 << " n " << n << " v " << v;
        ++checked;
    };
    auto random_int = [&] { return int(std::uint32_t(rng())); };
    for (unsigned n : tables) {
        std::vector<std::pair<int, int>> ranges;
        for (const auto& e : ends) ranges.push_back({e[0], e[1]});
        for (int i = 0; i < 40; ++i) {
            const int a = random_int();
            ranges.push_back({a, a + int(rng() % 100000)});
            ranges.push_back({a, random_int()});
        }
        for (auto [d1, d2] : ranges) {
            const std::int64_t dd = std::max<std::int64_t>(std::int64_t(d2) - d1, 1);
            const std::int64_t edges[] = {0, -1, 1, std::int64_t(d1) - 1, d1, std::int64_t(d1) + 1,
                                          std::int64_t(d1) + dd - 1, std::int64_t(d1) + dd,
                                          std::int64_t(d1) + dd + 1, d2, lo, hi};
            for (std::int64_t v : edges) {
                if (v >= lo && v <= hi) check(d1, d2, n, int(v));
            }
            for (int i = 0; i < 200; ++i) {
                const std::int64_t v = std::int64_t(d1) + std::int64_t(rng() % std::uint64_t(dd + 2)) - 1;
                check(d1, d2, n, int(std::clamp<std::int64_t>(v, lo, hi)));
                check(d1, d2, n, random_int());
            }
        }
    }
    EXPECT_GT(checked, 500000u);
}

// Pictures: every shape over one table, and the three spread modes of a radial gradient.
template <class Shape>
void paint_cell(ras_test::picture& pic, int cx, int cy, int size, const Shape& shape, const gradient_lut& lut,
                double d1, double d2)
{
    rasterizer_scanline_aa rasterizer;
    rasterizer.move_to_d(cx - size / 2 + 2, cy - size / 2 + 2);
    rasterizer.line_to_d(cx + size / 2 - 2, cy - size / 2 + 2);
    rasterizer.line_to_d(cx + size / 2 - 2, cy + size / 2 - 2);
    rasterizer.line_to_d(cx - size / 2 + 2, cy + size / 2 - 2);
    trans_affine mtx = trans_affine_translation(-cx, -cy);
    interp inter(mtx);
    span_allocator<rgba8> alloc;
    span_gradient<interp, Shape> gen(alloc, inter, shape, lut, d1, d2);
    renderer_scanline_aa<decltype(pic.ren), decltype(gen)> ren(pic.ren, gen);
    scanline_u8 sl;
    render_scanlines(rasterizer, sl, ren);
}

gradient_lut rainbow()
{
    gradient_lut lut(256);
    lut.add_color(0.0, rgba8::construct_rgba(20, 20, 120, 255));
    lut.add_color(0.4, rgba8::construct_rgba(240, 240, 40, 255));
    lut.add_color(0.7, rgba8::construct_rgba(220, 40, 40, 255));
    lut.add_color(1.0, rgba8::construct_rgba(255, 255, 255, 255));
    lut.build_lut();
    return lut;
}

TEST(RasSpanGradient, PicturesOfEveryShapeAndSpread)
{
    gradient_lut lut = rainbow();
    const int cell = 128;
    ras_test::picture pic(cell * 5, cell * 2);
    gradient_radial radial;
    gradient_x gx;
    gradient_y gy;
    gradient_diamond diamond;
    gradient_xy xy;
    gradient_sqrt_xy sqrt_xy;
    gradient_conic conic;
    gradient_radial_focus_clamped clamped(60.0, 30.0, -20.0);
    gradient_radial_focus focus(60.0, 30.0, -20.0);
    gradient_repeat_adaptor<gradient_radial> repeat(radial);
    gradient_reflect_adaptor<gradient_radial> reflect(radial);
    const int h = cell / 2;
    paint_cell(pic, h, h, cell, radial, lut, 0, 60);
    paint_cell(pic, cell + h, h, cell, gx, lut, -60, 60);
    paint_cell(pic, 2 * cell + h, h, cell, gy, lut, -60, 60);
    paint_cell(pic, 3 * cell + h, h, cell, diamond, lut, 0, 60);
    paint_cell(pic, 4 * cell + h, h, cell, xy, lut, 0, 60);
    paint_cell(pic, h, cell + h, cell, sqrt_xy, lut, 0, 60);
    paint_cell(pic, cell + h, cell + h, cell, conic, lut, 0, 60);
    paint_cell(pic, 2 * cell + h, cell + h, cell, clamped, lut, 0, 60);
    paint_cell(pic, 3 * cell + h, cell + h, cell, repeat, lut, 0, 20);
    paint_cell(pic, 4 * cell + h, cell + h, cell, reflect, lut, 0, 20);
    EXPECT_TRUE(pic.save("gradient_shapes.png"));

    // Radial: the centre pixel takes the first colours, the cell corner (beyond d2) the last.
    auto same = [&](unsigned x, unsigned y, const rgba8& c) {
        const std::uint8_t* p = pic.pixel(x, y);  // B, G, R, A
        return p[0] == c.b && p[1] == c.g && p[2] == c.r && p[3] == c.a;
    };
    EXPECT_TRUE(same(h, h, lut[2]));
    EXPECT_TRUE(same(5, 5, lut[255]));
    // x: left half of the left edge gives the first colour.
    EXPECT_TRUE(same(cell + 3, 40, lut[0]));
    // Repeat restarts every 20 px: at 21.5 px right of the centre it is back near the start.
    const int rep = int(fast_sqrt(344 * 344 + 8 * 8)) % 320;
    EXPECT_LT(rep, 40);
    EXPECT_TRUE(same(3 * cell + h + 21, cell + h, lut[unsigned(rep * 256 / 320)]));
    // Reflect mirrors: 10 px beyond d2 equals 10 px before it.
    const std::uint8_t* a = pic.pixel(4 * cell + h + 30, cell + h);
    const std::uint8_t* b = pic.pixel(4 * cell + h + 9, cell + h);
    EXPECT_NEAR(a[2], b[2], 4);

    ras_test::picture focal(cell, cell);
    paint_cell(focal, h, h, cell, focus, lut, 0, 60);
    EXPECT_TRUE(focal.save("gradient_radial_focus.png"));
}

} // namespace
} // namespace ras
