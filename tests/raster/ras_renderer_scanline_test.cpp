#include "raster/ras_renderer_scanline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "raster/ras_pixel_buffers.h"
#include "raster/ras_pixfmt.h"
#include "raster/ras_pixfmt_gray.h"
#include "raster/ras_pixfmt_rgba.h"
#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_renderer_base.h"
#include "raster/ras_scanline_bin.h"
#include "raster/ras_scanline_p.h"
#include "raster/ras_scanline_storage_aa.h"
#include "raster/ras_scanline_u.h"
#include "tests/support/ras_test_fixtures.h"

namespace ras {
namespace {

// Counts what render_scanlines asks of its parties.
struct counting_scanline : scanline_p8 {
    int resets = 0;
    bool reset(int a, int b)
    {
        ++resets;
        return scanline_p8::reset(a, b);
    }
};
struct counting_renderer {
    int prepares = 0;
    int rows = 0;
    void prepare(unsigned) { ++prepares; }
    template <class SL>
    void render(const SL&)
    {
        ++rows;
    }
};

TEST(RasRenderScanlines, NothingToDrawCallsNeitherResetNorPrepare)
{
    rasterizer_scanline_aa ras;
    counting_scanline sl;
    counting_renderer ren;
    render_scanlines(ras, sl, ren);
    EXPECT_EQ(sl.resets, 0);
    EXPECT_EQ(ren.prepares, 0);

    auto sq = ras_test::rect_poly(1, 1, 3, 4);
    ras.add_path(sq);
    render_scanlines(ras, sl, ren);
    EXPECT_EQ(sl.resets, 1);
    EXPECT_EQ(ren.prepares, 1);
    EXPECT_EQ(ren.rows, 3);
}

// A base renderer that records the spans handed to it after the span renderer's own clipping.
struct recording_base {
    rect_i box{0, 0, 99, 99};
    struct call {
        int x, y, len;
        bool covers_none;
        int first_cover;
        int first_color;
    };
    std::vector<call> calls;
    void first_clip_box() {}
    bool next_clip_box() { return false; }
    const rect_i& clip_box() const { return box; }
    void blend_color_hspan_no_clip(int x, int y, int len, const rgba8* colors,
                                   const std::uint8_t* covers, std::uint8_t cover)
    {
        calls.push_back({x, y, len, covers == nullptr, covers ? covers[0] : cover, colors[0].r});
    }
};

// Colours whose red channel is the column, so the record shows where a span starts.
struct column_generator {
    std::vector<rgba8> span;
    std::vector<int> asked;  // x, len pairs
    bool prepare(unsigned max_len)
    {
        span.resize(max_len);
        return true;
    }
    rgba8* generate(int x, int, unsigned len)
    {
        asked.push_back(x);
        asked.push_back(int(len));
        for (unsigned i = 0; i < len; ++i) span[i].r = std::uint8_t(x + int(i));
        return span.data();
    }
};

TEST(RasRendererScanlineAa, SpansAreClippedBeforeTheGeneratorIsAsked)
{
    recording_base base;
    base.box = rect_i(10, 0, 20, 5);
    column_generator gen;
    renderer_scanline_aa<recording_base, column_generator> ren(base, gen);
    ren.prepare(64);

    scanline_p8 sl;
    ASSERT_TRUE(sl.reset(0, 40));
    for (int x = 7; x < 12; ++x) sl.add_cell(x, std::uint8_t(x * 10));  // 7..11, starts left
    sl.add_span(15, 10, 99);                                            // solid 15..24, ends right
    sl.finalize(2);
    ren.render(sl);

    EXPECT_EQ(gen.asked, (std::vector<int>{10, 2, 15, 6}));
    ASSERT_EQ(base.calls.size(), 2u);
    EXPECT_EQ(base.calls[0].x, 10);
    EXPECT_EQ(base.calls[0].len, 2);
    EXPECT_FALSE(base.calls[0].covers_none);
    EXPECT_EQ(base.calls[0].first_cover, 100);  // three cover bytes skipped
    EXPECT_EQ(base.calls[0].first_color, 10);
    EXPECT_EQ(base.calls[1].x, 15);
    EXPECT_EQ(base.calls[1].len, 6);
    EXPECT_TRUE(base.calls[1].covers_none);  // solid: one coverage for all, not skipped
    EXPECT_EQ(base.calls[1].first_cover, 99);

    // A row outside the box's rows draws nothing.
    sl.finalize(6);
    ren.render(sl);
    EXPECT_EQ(base.calls.size(), 2u);
}

TEST(RasRendererScanlineSolid, FillsAShapeIntoAPicture)
{
    // A square with quarter-pixel edges in opaque black on white: inside black, the edge
    // columns at exactly the blend of their coverage.
    ras_test::picture pic(24, 24);
    renderer_scanline_aa_solid<decltype(pic.ren)> solid(pic.ren);
    solid.color(rgba8::construct_rgba(0, 0, 0, 255));
    rasterizer_scanline_aa ras;
    auto sq = ras_test::rect_poly(4.25, 4, 19.75, 20);
    ras.add_path(sq);
    scanline_p8 sl;
    render_scanlines(ras, sl, solid);
    ASSERT_TRUE(pic.save("ras_solid_square.png"));

    // Column 4 is covered 3/4 (cover 192): alpha (255 × 193) >> 8 = 192, premultiplied white
    // (255) becomes (255 × (255 − 192) + 0) >> 8 = 62.
    for (int y = 4; y < 20; ++y) {
        EXPECT_EQ(pic.pixel(4, y)[0], 62) << y;
        EXPECT_EQ(pic.pixel(19, y)[0], 62) << y;
        EXPECT_EQ(pic.pixel(12, y)[1], 0) << y;
        EXPECT_EQ(pic.pixel(12, y)[3], 255) << y;
    }
    EXPECT_EQ(pic.pixel(3, 10)[0], 255);
    EXPECT_EQ(pic.pixel(12, 3)[0], 255);
    EXPECT_EQ(pic.pixel(12, 20)[0], 255);

    // The aliased renderer draws every covered pixel at full colour.
    ras_test::picture bin_pic(24, 24);
    renderer_scanline_bin_solid<decltype(bin_pic.ren)> bin(bin_pic.ren);
    bin.color(rgba8::construct_rgba(0, 0, 0, 255));
    scanline_bin sb;
    render_scanlines(ras, sb, bin);
    EXPECT_EQ(bin_pic.pixel(4, 10)[0], 0);
    EXPECT_EQ(bin_pic.pixel(19, 10)[0], 0);
    EXPECT_EQ(bin_pic.pixel(20, 10)[0], 255);
}

TEST(RasRendererScanlineSolid, StarsUnderBothFillingRules)
{
    // Two translucent pentagrams over a 20-gon, non-zero on the left and even-odd on the right:
    // the centre pentagon of a pentagram is filled only under non-zero. Centres are checked
    // exactly; the picture is for looking at the edges.
    ras_test::picture pic(256, 128);
    renderer_scanline_aa_solid<decltype(pic.ren)> solid(pic.ren);
    rasterizer_scanline_aa ras;
    scanline_p8 sl;
    for (int side = 0; side < 2; ++side) {
        const double cx = 64 + 128 * side;
        ras.filling_rule(side ? fill_even_odd : fill_non_zero);
        ras_test::polygon_source gon;
        for (int k = 0; k < 20; ++k) {
            const double t = k * 2 * 3.141592653589793 / 20;
            gon.pts.push_back({cx + 30 * std::cos(t), 64 + 30 * std::sin(t)});
        }
        ras.add_path(gon);
        solid.color(rgba8::construct_rgba(0, 0, 255, 255));
        render_scanlines(ras, sl, solid);
        ras_test::polygon_source star;
        for (int k = 0; k < 5; ++k) {
            const double t = -3.141592653589793 / 2 + k * 4 * 3.141592653589793 / 5;
            star.pts.push_back({cx + 60 * std::cos(t), 64 + 60 * std::sin(t)});
        }
        ras.add_path(star);
        solid.color(rgba8::construct_rgba(128, 0, 0, 128));  // premultiplied half red
        render_scanlines(ras, sl, solid);
    }
    ASSERT_TRUE(pic.save("ras_stars_fill_rules.png"));
    // Non-zero: blue (0, 0, 255) under half red: r = 128, b = (255 × 127) >> 8 + 0 = 126.
    EXPECT_EQ(pic.pixel(64, 64)[2], 128);
    EXPECT_EQ(pic.pixel(64, 64)[0], 126);
    // Even-odd: the centre stays blue.
    EXPECT_EQ(pic.pixel(192, 64)[2], 0);
    EXPECT_EQ(pic.pixel(192, 64)[0], 255);
    // A star arm outside the 20-gon: half red over white, r = ((255 × 127) >> 8) + 128.
    EXPECT_EQ(pic.pixel(64, 10)[2], 254);
    EXPECT_EQ(pic.pixel(64, 10)[1], 126);
}

// The drawing surface fills through renderer_base<pixfmt>, the run-time format record over its
// layers and masks; tests, benchmarks and the fuzz target use the typed formats. All of them take
// the direct solid road.
static_assert(direct_solid_road<rasterizer_scanline_aa, renderer_base<pixfmt>>);
static_assert(direct_solid_road<rasterizer_scanline_aa, renderer_base<pixfmt_bgra32_pre_t>>);
static_assert(direct_solid_road<rasterizer_scanline_aa, renderer_base<pixfmt_rgba32_t>>);
static_assert(direct_solid_road<rasterizer_scanline_aa, renderer_base<pixfmt_gray8_t>>);
// A scanline storage replays rows but cannot sweep them into a format.
static_assert(!solid_sweeper<scanline_storage_aa>);

// Forwards all the scanline road asks of a base renderer, but hands out no format.
struct base_without_format {
    renderer_base<pixfmt>& base;
    const rect_i& clip_box() const { return base.clip_box(); }
    void blend_solid_hspan(int x, int y, int len, const rgba8& c, const std::uint8_t* covers)
    {
        base.blend_solid_hspan(x, y, len, c, covers);
    }
    void blend_hline_to(int x1, int y, int x2, const rgba8& c, std::uint8_t cover)
    {
        base.blend_hline_to(x1, y, x2, c, cover);
    }
};
static_assert(!direct_solid_base<base_without_format>);

TEST(RasRendererScanlineSolid, TheSurfaceBaseTakesTheDirectRoadForTheScanlineRoadsPixels)
{
    // Shapes for each of the direct road's sweeps: a square narrower than 64 columns, a bar wider
    // than that inside the box, and a bar that runs out of the buffer on both sides.
    const ras_test::polygon_source shapes[] = {
        ras_test::rect_poly(4.25, 4, 19.75, 20),
        ras_test::rect_poly(22.5, 6, 97.5, 12.25),
        ras_test::rect_poly(-10, 26.5, 130, 30),
    };
    const rgba8 gray = rgba8::construct_gray(200, 255);
    auto draw = [&](gray8_buffer& buf, bool direct) {
        EXPECT_TRUE(buf.create(100, 40, true));
        renderer_base<pixfmt> base(*buf.pixfmt());
        base_without_format wrapped{base};
        renderer_scanline_aa_solid<renderer_base<pixfmt>> fast(base);
        renderer_scanline_aa_solid<base_without_format> slow(wrapped);
        fast.color(gray);
        slow.color(gray);
        rasterizer_scanline_aa ras;
        scanline_p8 sl;
        for (ras_test::polygon_source shape : shapes) {
            clip_to_renderer(ras, base);
            ras.add_path(shape);
            ASSERT_TRUE(ras.rewind_scanlines());
            if (direct) {
                EXPECT_TRUE(fast.render_direct(ras));
            } else {
                EXPECT_FALSE(slow.render_direct(ras));
                render_scanlines(ras, sl, slow);
            }
        }
    };
    gray8_buffer direct, scanline;
    draw(direct, true);
    draw(scanline, false);
    for (int y = 0; y < 40; ++y)
        EXPECT_EQ(std::memcmp(direct.row(y), scanline.row(y), 100), 0) << "row " << y;
    // Column 4 of the square is covered 3/4 (cover 192): alpha (255 × 193) >> 8 = 192 over 0 gives
    // (200 × 192) >> 8 = 150; inside, full coverage copies 200.
    EXPECT_EQ(direct.row(10)[4], 150);
    EXPECT_EQ(direct.row(10)[12], 200);
    EXPECT_EQ(direct.row(10)[20], 0);
    // The wide bar ends half a pixel into columns 22 and 97 (cover 128: alpha 128, 100).
    EXPECT_EQ(direct.row(8)[22], 100);
    EXPECT_EQ(direct.row(8)[60], 200);
    EXPECT_EQ(direct.row(8)[97], 100);
    // The clipped bar covers its rows from the first column to the last, row 26 by half.
    EXPECT_EQ(direct.row(26)[0], 100);
    EXPECT_EQ(direct.row(28)[0], 200);
    EXPECT_EQ(direct.row(28)[99], 200);
}

} // namespace
} // namespace ras
