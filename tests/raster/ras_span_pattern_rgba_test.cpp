/*
 * Checks how pattern coordinates outside the source image fold back into it, and how the span
 * generator reads pixels through those folds. A wrap object keeps its position: init sets the
 * size, value jumps to a coordinate, and inc moves on by one and returns the new index. The
 * generator combines one wrap object per axis with an offset and a byte order. The last test sends
 * both wrap kinds through the rasterizer and samples the resulting picture.
 */
#include "raster/ras_span_pattern_rgba.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_scanline_u.h"
#include "tests/support/ras_test_fixtures.h"

namespace ras {
namespace {

// Takes the first index from value and the other n - 1 from inc, so a result that agrees with
// value at each coordinate proves the two in step. The list holds one index even when n is below
// 1.
template <class Wrap>
std::vector<unsigned> walk(Wrap& w, int v, int n)
{
    std::vector<unsigned> out{w.value(v)};
    for (int i = 1; i < n; ++i) out.push_back(w.inc());
    return out;
}

TEST(RasWrapMode, RepeatWrapsEitherWay)
{
    wrap_mode_repeat_auto_pow2 r5;
    r5.init(5);
    // Negative coordinates count back from the far edge: -1 + 5 = 4, where a plain signed
    // remainder would give -1.
    EXPECT_EQ(r5.value(-1), 4u);
    EXPECT_EQ(r5.value(7), 2u);
    // -1073741820 is -5 × 214748364, so it lies exactly on a tile start; an inexact bias for
    // negative input would show here.
    EXPECT_EQ(r5.value(-1073741820), 0u);
    EXPECT_EQ(walk(r5, 3, 5), (std::vector<unsigned>{3, 4, 0, 1, 2}));
    wrap_mode_repeat_auto_pow2 r4;
    r4.init(4);
    EXPECT_EQ(r4.value(-1), 3u);
    // The lowest int is written as a difference because 2147483648 does not fit an int literal. It
    // is a multiple of 4, hence index 0.
    EXPECT_EQ(r4.value(-2147483647 - 1), 0u);
    EXPECT_EQ(walk(r4, 2, 4), (std::vector<unsigned>{2, 3, 0, 1}));
    // Sizes 1 and 0 both stay at index 0 wherever the walk starts; size 0 must not lead to a
    // division by zero.
    wrap_mode_repeat_auto_pow2 r1, r0;
    r1.init(1);
    r0.init(0);
    EXPECT_EQ(walk(r1, -9, 3), (std::vector<unsigned>{0, 0, 0}));
    EXPECT_EQ(walk(r0, 12, 3), (std::vector<unsigned>{0, 0, 0}));
}

TEST(RasWrapMode, ReflectRepeatsTheEdgeAtEachTurn)
{
    wrap_mode_reflect_auto_pow2 r3;
    r3.init(3);
    std::vector<unsigned> got;
    for (int v = 0; v < 6; ++v) got.push_back(r3.value(v));
    // The period is twice the size, and the second half runs backwards: for size 3, v = 4 gives 5
    // - 4 = 1.
    EXPECT_EQ(got, (std::vector<unsigned>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(r3.value(-1), 0u);
    EXPECT_EQ(walk(r3, 2, 5), (std::vector<unsigned>{2, 2, 1, 0, 0}));
    wrap_mode_reflect_auto_pow2 r4;
    r4.init(4);
    // With size 4 the period is 8: 5 gives 7 - 5 = 2, and -1 is equivalent to 7, which gives 0.
    EXPECT_EQ(r4.value(5), 2u);
    EXPECT_EQ(r4.value(-1), 0u);
    EXPECT_EQ(walk(r4, 6, 4), (std::vector<unsigned>{1, 0, 0, 1}));
}

// Owns the pixel bytes that rbuf refers to, so px must not be resized while rbuf is in use. Rows
// are packed, with a stride of w × 4 bytes.
struct tile {
    unsigned w, h;
    std::vector<std::uint8_t> px;
    rendering_buffer rbuf;
    // Pixel (x, y) = (x, y, 7, 200) as R, G, B, A.
    tile(unsigned w_, unsigned h_) : w(w_), h(h_), px(std::size_t(w_) * h_ * 4)
    {
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                std::uint8_t* p = &px[(y * w + x) * 4];
                p[0] = std::uint8_t(x);
                p[1] = std::uint8_t(y);
                p[2] = 7;
                p[3] = 200;
            }
        rbuf.attach(px.data(), w, h, int(w * 4));
    }
};

TEST(RasSpanPatternRgba, TilesTheSourceWithOffsetsAndOrder)
{
    tile t(3, 2);
    wrap_mode_repeat_auto_pow2 wx, wy;
    span_allocator<rgba8> alloc;
    span_pattern_rgba<wrap_mode_repeat_auto_pow2, wrap_mode_repeat_auto_pow2> gen(alloc, t.rbuf, 1, 0, wx, wy,
                                                                                  pixel_order(0, 1, 2, 3));
    ASSERT_TRUE(gen.prepare(10));
    const rgba8* span = gen.generate(-2, 3, 7);
    // x + 1 from -1 on wraps to 2, 0, 1, 2, 0, 1, 2; y + 0 = 3 wraps to row 1.
    const unsigned xs[7] = {2, 0, 1, 2, 0, 1, 2};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(span[i].r, xs[i]) << i;
        EXPECT_EQ(span[i].g, 1) << i;
        EXPECT_EQ(span[i].b, 7);
        EXPECT_EQ(span[i].a, 200);
    }
    wrap_mode_reflect_auto_pow2 rx, ry;
    span_pattern_rgba<wrap_mode_reflect_auto_pow2, wrap_mode_reflect_auto_pow2> mirrored(alloc, t.rbuf, 0, 0, rx, ry,
                                                                                          pixel_order(2, 1, 0, 3));
    // Row 2 is the first one past a height of 2, so it folds to 3 - 2 = 1.
    span = mirrored.generate(0, 2, 7);
    const unsigned ms[7] = {0, 1, 2, 2, 1, 0, 0};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(span[i].b, ms[i]) << i;  // order B = byte 0
        // With this order red is read from byte 2, which holds 7 in every pixel of the tile.
        EXPECT_EQ(span[i].r, 7) << i;
        EXPECT_EQ(span[i].g, 1) << i;     // row 2 reflects onto row 1
    }
}

TEST(RasSpanPatternRgba, EmptySourceGivesATransparentSpan)
{
    // No memory is attached, so the generator has no pixel to read and must still fill the whole
    // span, overwriting whatever the allocated memory held.
    rendering_buffer empty;
    wrap_mode_repeat_auto_pow2 wx, wy;
    span_allocator<rgba8> alloc;
    span_pattern_rgba<wrap_mode_repeat_auto_pow2, wrap_mode_repeat_auto_pow2> gen(alloc, empty, 0, 0, wx, wy,
                                                                                  pixel_order(0, 1, 2, 3));
    ASSERT_TRUE(gen.prepare(4));
    const rgba8* span = gen.generate(5, 5, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(span[i], rgba8()) << i;
}

TEST(RasSpanPatternRgba, PictureOfRepeatAndReflect)
{
    // A 24 × 16 tile: a diagonal ramp with a dark corner mark, so that mirroring shows.
    tile t(24, 16);
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 24; ++x) {
            std::uint8_t* p = &t.px[(y * 24 + x) * 4];
            const bool mark = x < 6 && y < 4;
            p[0] = std::uint8_t(mark ? 20 : 60 + x * 8);
            p[1] = std::uint8_t(mark ? 20 : 60 + y * 12);
            p[2] = std::uint8_t(mark ? 20 : 200);
            // Opaque pixels replace the background where coverage is full, so the checks below can
            // expect exact tile values.
            p[3] = 255;
        }
    ras_test::picture pic(200, 100);
    span_allocator<rgba8> alloc;
    scanline_u8 sl;
    // Fills the rectangle from x1 to x2 and from y = 4 to 96. The rasterizer is local to the call,
    // so the second fill does not draw the first outline again.
    auto fill = [&](auto& gen, double x1, double x2) {
        rasterizer_scanline_aa rasterizer;
        rasterizer.move_to_d(x1, 4);
        rasterizer.line_to_d(x2, 4);
        rasterizer.line_to_d(x2, 96);
        rasterizer.line_to_d(x1, 96);
        renderer_scanline_aa<decltype(pic.ren), std::remove_reference_t<decltype(gen)>> ren(pic.ren, gen);
        render_scanlines(rasterizer, sl, ren);
    };
    wrap_mode_repeat_auto_pow2 wx, wy;
    span_pattern_rgba<wrap_mode_repeat_auto_pow2, wrap_mode_repeat_auto_pow2> rep(alloc, t.rbuf, 0, 0, wx, wy,
                                                                                  pixel_order(0, 1, 2, 3));
    fill(rep, 4, 96);
    wrap_mode_reflect_auto_pow2 rx, ry;
    span_pattern_rgba<wrap_mode_reflect_auto_pow2, wrap_mode_reflect_auto_pow2> refl(alloc, t.rbuf, 0, 0, rx, ry,
                                                                                     pixel_order(0, 1, 2, 3));
    fill(refl, 104, 196);
    EXPECT_TRUE(pic.save("pattern_repeat_reflect.png"));
    // Repeat: the mark every 24 px; reflect: the mark pairs up across every second seam.
    EXPECT_EQ(pic.pixel(26, 18)[2], 20);   // x 26 → 2, y 18 → 2: in the mark
    // x 45 → 21, right of the mark, so the ramp shows. The tile's first byte is read as red, and
    // red is at index 2 in the picture.
    EXPECT_EQ(pic.pixel(45, 18)[2], 60 + 21 * 8);
    // The period is 48: 140 - 96 = 44, and 47 - 44 = 3. Plain repetition would give 140 - 120 =
    // 20, outside the mark, so this pixel tells the two modes apart.
    EXPECT_EQ(pic.pixel(140, 34)[2], 20);  // x 140 → 44 → 3, y 34 → 2: in the mark
    // 130 - 96 = 34, and 47 - 34 = 13, again on the mirrored half.
    EXPECT_EQ(pic.pixel(130, 34)[2], 60 + 13 * 8);
}

} // namespace
} // namespace ras
