#include "raster/ras_renderer_outline_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "raster/ras_pattern_filters_rgba.h"
#include "raster/ras_rasterizer_outline_aa.h"
#include "tests/support/ras_outline_fixtures.h"
#include "tests/support/ras_test_fixtures.h"

namespace ras {
namespace {

// r in bits 0-7, g 8-15, b 16-23, a 24-31.
constexpr std::uint32_t packed(unsigned r, unsigned g, unsigned b, unsigned a = 255)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

using ras_test::pattern_source;

// Four columns red, green, blue, white over two rows (the second row darker).
pattern_source four_by_two()
{
    pattern_source s{4, 2, {}};
    s.px = {packed(255, 0, 0), packed(0, 255, 0), packed(0, 0, 255), packed(255, 255, 255),
            packed(128, 0, 0), packed(0, 128, 0), packed(0, 0, 128), packed(128, 128, 128)};
    return s;
}

std::uint32_t block_at(const line_image_pattern& p, int x, int y)
{
    return pattern_filter::packed_at(p.rows(), x, y);
}

// The polyline through points drawn with the pattern onto c, closed when asked.
void draw_polyline(ras_test::cover_canvas& c, const line_image_pattern& patt,
                   std::initializer_list<std::pair<double, double>> points, bool close)
{
    renderer_outline_image<ras_test::cover_canvas> ren(c, patt);
    rasterizer_outline_aa<renderer_outline_image<ras_test::cover_canvas>> ras(ren);
    bool first = true;
    for (const auto& [x, y] : points) {
        if (first) ras.move_to_d(x, y);
        else ras.line_to_d(x, y);
        first = false;
    }
    ras.render(close);
}

const pattern_filter_nn kNearest;
const pattern_filter_bilinear_rgba kBilinear;
const pattern_filter_bilinear_rgba_v kBilinearV;

TEST(RasLineImagePattern, FourByTwoPatternGeometry)
{
    line_image_pattern patt(kNearest);
    patt.create(four_by_two());
    EXPECT_EQ(patt.dilation(), 1);
    EXPECT_EQ(patt.pattern_width(), 1024);    // 4 × 256
    EXPECT_EQ(patt.line_width(), 384);        // half of 2 × 256, plus 128
    EXPECT_EQ(patt.offset_y_hr(), 384);       // dilation 256 + 256 − 128
    EXPECT_EQ(patt.rows().width(), 6u);       // 4 + 2 × dilation
    EXPECT_EQ(patt.rows().height(), 4u);
    // The source at (1, 1); the rows above and below transparent; the side columns wrap.
    EXPECT_EQ(block_at(patt, 1, 1), packed(255, 0, 0));
    EXPECT_EQ(block_at(patt, 4, 2), packed(128, 128, 128));
    for (int x = 1; x <= 4; ++x) {
        EXPECT_EQ(block_at(patt, x, 0), 0u);
        EXPECT_EQ(block_at(patt, x, 3), 0u);
    }
    EXPECT_EQ(block_at(patt, 5, 1), packed(255, 0, 0));      // after the last column: the first
    EXPECT_EQ(block_at(patt, 0, 2), packed(128, 128, 128));  // before the first: the last

    // Whole-pixel sampling reads the block as it stands, for every filter.
    for (const pattern_filter* f : {static_cast<const pattern_filter*>(&kNearest),
                                    static_cast<const pattern_filter*>(&kBilinear)}) {
        rgba8 c;
        f->pixel_low_res(patt.rows(), &c, 2, 1);
        EXPECT_EQ(c, rgba8::construct_packed(packed(0, 255, 0)));
    }
}

TEST(RasLineImagePattern, SamplesRepeatAlongAndFadeOutAcross)
{
    line_image_pattern patt(kNearest);
    patt.create(four_by_two());
    rgba8 c;
    struct row {
        int x, y;
        std::uint32_t expected;
    };
    // y is the distance across the line: −128 .. 127 is the first pattern row, 128 .. 383 the
    // second (offset_y 384 puts y = −128 on block row 1).
    const row rows[] = {
        {0, -128, packed(255, 0, 0)},       {300, 0, packed(0, 255, 0)},
        {1024 + 600, 0, packed(0, 0, 255)}, {-1, 0, packed(255, 255, 255)},  // wraps backwards
        {-1024 * 5 + 10, 200, packed(128, 0, 0)},
        {0, -129, 0},                       // the transparent row above
        {0, 384, 0},                        // and below
        {0, 100000, 0},                     // far beyond the block: transparent, not read
        {0, -100000, 0},
    };
    for (const row& r : rows) {
        patt.pixel(&c, r.x, r.y);
        EXPECT_EQ(c, rgba8::construct_packed(r.expected)) << r.x << "," << r.y;
    }
}

TEST(RasLineImagePattern, BilinearSamplingWrapsAcrossThePatternEnds)
{
    line_image_pattern patt(kBilinear);
    patt.create(four_by_two());
    EXPECT_EQ(patt.dilation(), 2);
    EXPECT_EQ(patt.offset_y_hr(), 512 + 256 - 128);
    rgba8 c;
    // x = 896 + 512 (border) is block column 5.5: half the last column (white, block column 5)
    // and half the wrapped first one (red, block column 6); y = −128 + 640 is block row 2, the
    // first pattern row, exactly.
    patt.pixel(&c, 1024 - 128, -128);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 128);  // (255 × 128 × 256 + 0x8000) >> 16 = 127.5 + 0.5
    EXPECT_EQ(c.b, 128);
    EXPECT_EQ(c.a, 255);
    EXPECT_EQ(c.v, 0);  // left as it was

    patt.set_filter(kBilinearV);
    c = rgba8();
    patt.pixel(&c, 1024 - 128, -128);
    EXPECT_EQ(c.v, (77 * 255 + 150 * 128 + 29 * 128) >> 8);
}

TEST(RasLineImagePattern, SourcesUnderOnePixelOrOverMaxSideGiveNoPattern)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double big = line_image_pattern::max_side * 2;  // its 1/256-pixel width needs 31 bits
    const double sizes[][2] = {{0.5, 2}, {4, 0.99}, {0, 0}, {-3, 2}, {nan, 2}, {4, nan},
                               {big, 2}, {4, big}};
    for (const auto& sz : sizes) {
        line_image_pattern patt(kNearest);
        patt.create(four_by_two());
        pattern_source s{sz[0], sz[1], std::vector<std::uint32_t>(8, packed(1, 2, 3))};
        patt.create(s);
        EXPECT_TRUE(patt.empty()) << sz[0] << "x" << sz[1];
        EXPECT_EQ(patt.pattern_width(), 0);
        EXPECT_EQ(patt.line_width(), 0);
        rgba8 sample = rgba8::construct_rgba(1, 2, 3, 4);
        patt.pixel(&sample, 1000, 0);  // no width to repeat by: transparent, no division
        EXPECT_EQ(sample, rgba8());

        ras_test::cover_canvas c(32, 32);
        draw_polyline(c, patt, {{2, 2}, {30, 20}, {5, 28}}, false);
        EXPECT_EQ(c.calls, 0);
    }
    // A fractional size of one pixel or more is a pattern: 2.5 pixels repeat every 640.
    line_image_pattern patt(kNearest);
    patt.create(pattern_source{2.5, 1.0, {packed(9, 0, 0), packed(8, 0, 0), packed(7, 0, 0)}});
    EXPECT_EQ(patt.pattern_width(), 640);
    EXPECT_EQ(patt.width(), 3);
    rgba8 c;
    patt.pixel(&c, 640 + 600, 0);
    EXPECT_EQ(c.r, 7);
}

TEST(RasRendererOutlineImage, PhaseMovesOnByLengthAndExtent)
{
    line_image_pattern patt(kNearest);
    patt.create(four_by_two());
    ras_test::cover_canvas c(64, 64);
    renderer_outline_image<ras_test::cover_canvas> ren(c, patt);
    ren.start_x(1.5);
    EXPECT_EQ(ren.start(), 384);
    const int len = 10 * 256;
    const line_parameters lp(256 * 5, 256 * 5, 256 * 15, 256 * 5, len);
    ren.line3(lp, lp.x1, lp.y1 - len, lp.x2, lp.y2 - len);
    // max_extent = 384 >> 6 = 6: the phase moves by (6 + 2) pattern widths and the length.
    EXPECT_EQ(ren.start(), 384 + 8 * 1024 + len);
    EXPECT_GT(c.calls, 0);

    // A line entirely outside the clip box draws nothing but moves the phase alike.
    const int before = ren.start();
    const long calls = c.calls;
    const line_parameters off(256 * 100, 256 * 5, 256 * 110, 256 * 5, len);
    ren.line3(off, off.x1, off.y1 - len, off.x2, off.y2 - len);
    EXPECT_EQ(c.calls, calls);
    EXPECT_EQ(ren.start(), before + 8 * 1024 + len);
}

TEST(RasRendererOutlineImage, HorizontalLineLaysThePatternAlongIt)
{
    // A line to the right along y = 10 (between rows 9 and 10): the pattern's first row lands
    // on pixel row 9, its second on row 10, column k of the line shows pattern column k mod 4.
    line_image_pattern patt(kNearest);
    patt.create(four_by_two());
    ras_test::cover_canvas c(48, 20);
    draw_polyline(c, patt, {{4, 10}, {44, 10}}, false);
    const std::uint32_t top[4] = {packed(255, 0, 0), packed(0, 255, 0), packed(0, 0, 255),
                                  packed(255, 255, 255)};
    const std::uint32_t bottom[4] = {packed(128, 0, 0), packed(0, 128, 0), packed(0, 0, 128),
                                     packed(128, 128, 128)};
    int first = -1;
    for (int x = 4; x < 44; ++x) {
        ASSERT_EQ(c.at(x, 9), 255) << x;
        ASSERT_EQ(c.at(x, 10), 255) << x;
        EXPECT_LE(c.at(x, 8), 0) << x;
        EXPECT_LE(c.at(x, 11), 0) << x;
        const rgba8 t = c.color_at(x, 9);
        int k = 0;
        while (k < 4 && !(t == rgba8::construct_packed(top[k]))) ++k;
        ASSERT_LT(k, 4) << x;
        if (first < 0) first = (k - (x - 4) % 4 + 4) % 4;
        EXPECT_EQ(k, (first + x - 4) % 4) << x;
        EXPECT_EQ(c.color_at(x, 10), rgba8::construct_packed(bottom[k])) << x;
    }
    EXPECT_EQ(first, 0);  // the line starts at pattern column 0
    EXPECT_LE(c.at(3, 9), 0);
    EXPECT_LE(c.at(44, 9), 0);
}

TEST(RasRendererOutlineImage, WiderFilterThanTheBlockWasMadeForStaysInside)
{
    // Built with the nearest filter (one border pixel), drawn with the bilinear one that reads a
    // pixel further: under the address sanitizer a read outside the block fails here.
    pattern_source tall{5, 7, std::vector<std::uint32_t>(35, packed(10, 200, 30))};
    line_image_pattern patt(kNearest);
    patt.create(tall);
    patt.set_filter(kBilinearV);
    ras_test::cover_canvas c(100, 100);
    draw_polyline(c, patt, {{10.3, 10.7}, {90.1, 30.2}, {20.6, 88.9}, {70.5, 60.5}, {69.9, 10.1}}, true);
    EXPECT_GT(c.inked(), 500);
}

TEST(RasRendererOutlineImage, FarEndpointsAreCutAndKeepThePhase)
{
    line_image_pattern patt(kNearest);
    patt.create(four_by_two());
    ras_test::cover_canvas far_c(64, 64), near_c(64, 64);
    renderer_outline_image<ras_test::cover_canvas> far_r(far_c, patt), near_r(near_c, patt);
    // The same horizontal line, from a million pixels to the left or from just outside; the
    // near one starts its phase where the far one is at x = −200.
    const int y = 32 * 256;
    const int far_x1 = -1000000 * 256, near_x1 = -200 * 256, x2 = 300 * 256;
    const line_parameters far_lp(far_x1, y, x2, y, x2 - far_x1);
    const line_parameters near_lp(near_x1, y, x2, y, x2 - near_x1);
    far_r.line3(far_lp, far_x1, y - 256, x2, y - 256);
    near_r.start_x(double(near_x1 - far_x1) / 256.0);
    near_r.line3(near_lp, near_x1, y - 256, x2, y - 256);
    EXPECT_LT(far_c.calls, 200);
    EXPECT_GT(far_c.inked(), 100);
    for (int yy = 28; yy < 36; ++yy)
        for (int x = 0; x < 64; ++x) {
            EXPECT_EQ(far_c.at(x, yy), near_c.at(x, yy)) << x << "," << yy;
            EXPECT_EQ(far_c.color_at(x, yy), near_c.color_at(x, yy)) << x << "," << yy;
        }
    EXPECT_EQ(far_r.start() % 1024, near_r.start() % 1024);
}

TEST(RasRendererOutlineImage, PictureOfAPatternPolyline)
{
    // A 24 × 8 pattern: a dark rail on each edge, an arrow pointing along the line in between.
    pattern_source arrow{24, 8, std::vector<std::uint32_t>(24 * 8, 0)};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x) {
            std::uint32_t v = 0;
            if (y == 0 || y == 7) v = packed(40, 40, 40);
            else if (x >= 6 && x < 18 && std::abs(y - 3.5) <= (x - 6) * 0.35 + 0.5)
                v = packed(220, 60, 20);
            arrow.px[std::size_t(y) * 24 + x] = v;
        }
    const pattern_filter* filters[2] = {&kNearest, &kBilinear};
    ras_test::picture pic(400, 240);
    for (int f = 0; f < 2; ++f) {
        line_image_pattern patt(*filters[f]);
        patt.create(arrow);
        renderer_outline_image<decltype(pic.ren)> ren(pic.ren, patt);
        rasterizer_outline_aa<renderer_outline_image<decltype(pic.ren)>> ras(ren);
        ras.round_cap(true);
        const double ox = f * 200;
        ras_test::polygon_source path;
        path.close = false;
        path.pts = {{ox + 15, 200}, {ox + 60, 30}, {ox + 110, 150}, {ox + 185, 110}, {ox + 140, 20}};
        ras.add_path(path);
        ras_test::polygon_source ring;
        for (int k = 0; k < 12; ++k)
            ring.pts.push_back({ox + 100 + 60 * std::cos(k * 0.5236), 170 + 40 * std::sin(k * 0.5236)});
        ras.add_path(ring);
    }
    ASSERT_TRUE(pic.save("outline_image_arrows.png"));
}

} // namespace
} // namespace ras
