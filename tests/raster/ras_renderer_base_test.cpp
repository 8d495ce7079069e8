#include "raster/ras_renderer_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/ras_pixfmt.h"
#include "raster/ras_pixfmt_gray.h"
#include "raster/ras_pixfmt_rgba.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace ras {
namespace {

// An 8-bit gray buffer through the run-time format record: copies and opaque blends store the
// gray value exactly, so every test below can compare bytes.
struct gray_canvas {
    unsigned w, h;
    std::vector<std::uint8_t> px;
    rendering_buffer rbuf;
    pixfmt pf;
    renderer_base<pixfmt> ren;

    gray_canvas(unsigned w_, unsigned h_) : w(w_), h(h_), px(std::size_t(w_) * h_, 0)
    {
        rbuf.attach(px.data(), w, h, int(w));
        pixfmt_gray8(pf, rbuf);
        ren.attach(pf);
    }
    gray_canvas(const gray_canvas&) = delete;

    int at(int x, int y) const { return px[std::size_t(y) * w + x]; }
    // One row as text, '.' for 0 and the value's last digit otherwise: easy to read in a failure.
    std::string row(int y) const
    {
        std::string s;
        for (unsigned x = 0; x < w; ++x) {
            const int v = at(int(x), y);
            s += v == 0 ? '.' : char('0' + v % 10);
        }
        return s;
    }
};

const rgba8 kNine = rgba8::construct_gray(9, 255);

TEST(RasRendererBase, ConstructionClipsToTheBuffer)
{
    gray_canvas c(8, 4);
    EXPECT_EQ(c.ren.clip_box(), rect_i(0, 0, 7, 3));
    c.ren.reset_clipping(false);
    EXPECT_EQ(c.ren.clip_box(), rect_i(1, 1, 0, 0));

    pixfmt none;
    renderer_base<pixfmt> empty(none);  // a format without pixels: empty box
    EXPECT_EQ(empty.clip_box(), rect_i(1, 1, 0, 0));
    empty.copy_pixel(0, 0, kNine);
    empty.clear(kNine);

    EXPECT_TRUE(c.ren.clip_box(6, 9, 2, 1));  // normalized, then cut to the buffer
    EXPECT_EQ(c.ren.clip_box(), rect_i(2, 1, 6, 3));
    EXPECT_FALSE(c.ren.clip_box(20, 20, 30, 30));
    EXPECT_EQ(c.ren.clip_box(), rect_i(1, 1, 0, 0));
}

TEST(RasRendererBase, LinesAreOrderedAndClipped)
{
    gray_canvas c(12, 3);
    c.ren.copy_hline_to(10, 0, 2, kNine); // ends in either order
    EXPECT_EQ(c.row(0), "..999999999.");
    ASSERT_TRUE(c.ren.clip_box(0, 0, 5, 2));
    c.ren.copy_hline_to(10, 1, 2, kNine);
    EXPECT_EQ(c.row(1), "..9999......");
    c.ren.reset_clipping(true);
    c.ren.clip_box(0, 0, 11, 1);
    c.ren.copy_hline_to(0, 2, 11, kNine); // row outside the box
    EXPECT_EQ(c.row(2), "............");

    gray_canvas v(3, 8);
    v.ren.clip_box(0, 2, 2, 5);
    v.ren.blend_vline_to(1, 7, 0, kNine, 255);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(v.at(1, y), y >= 2 && y <= 5 ? 9 : 0) << y;
}

TEST(RasRendererBase, BarsAreNormalizedAndClipped)
{
    gray_canvas c(6, 5);
    c.ren.clip_box(1, 1, 4, 3);
    c.ren.copy_bar(5, 4, 0, 0, kNine);
    EXPECT_EQ(c.row(0), "......");
    EXPECT_EQ(c.row(1), ".9999.");
    EXPECT_EQ(c.row(3), ".9999.");
    EXPECT_EQ(c.row(4), "......");
    c.ren.blend_bar(-10, -10, -1, 20, rgba8::construct_gray(3, 255), 255);  // misses the box
    EXPECT_EQ(c.row(2), ".9999.");
}

TEST(RasRendererBase, SpansSkipWhatIsCutOnTheLeft)
{
    gray_canvas c(10, 2);
    c.ren.clip_box(3, 0, 6, 1);
    // Coverage 255 stores the colour, 0 leaves the pixel: the bytes show which covers were used.
    const std::uint8_t covers[8] = {255, 255, 255, 0, 255, 0, 255, 255};
    c.ren.blend_solid_hspan(0, 0, 8, kNine, covers);
    EXPECT_EQ(c.row(0), "....9.9...");  // first 3 covers skipped, cut after column 6

    rgba8 colors[6];
    for (int i = 0; i < 6; ++i) colors[i] = rgba8::construct_gray(unsigned(i + 1), 255);
    c.ren.blend_color_hspan(1, 1, 6, colors, nullptr, 255);  // no covers: stays none, colours move
    EXPECT_EQ(c.row(1), "...3456...");
    c.ren.copy_color_hspan(-100, 1, 3, colors);  // entirely left: nothing
    EXPECT_EQ(c.row(1), "...3456...");

    gray_canvas v(2, 10);
    v.ren.clip_box(0, 2, 1, 4);
    v.ren.blend_solid_vspan(1, 0, 8, kNine, covers);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(v.at(1, y), y == 2 || y == 4 ? 9 : 0) << y;
    v.ren.blend_color_vspan(0, 1, 6, colors, covers, 0);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(v.at(0, y), y == 2 ? 2 : (y == 3 ? 3 : 0)) << y;
}

TEST(RasRendererBase, PixelsOnlyInsideTheBox)
{
    gray_canvas c(4, 4);
    c.ren.clip_box(1, 1, 2, 2);
    c.ren.copy_pixel(0, 0, kNine);
    c.ren.blend_pixel(3, 3, kNine, 255);
    c.ren.copy_pixel(1, 2, kNine);
    EXPECT_EQ(c.at(0, 0), 0);
    EXPECT_EQ(c.at(3, 3), 0);
    EXPECT_EQ(c.at(1, 2), 9);
    EXPECT_EQ(c.ren.pixel(1, 2).v, 9);
    const rgba8 outside = c.ren.pixel(0, 0);
    EXPECT_EQ(outside, rgba8());  // all five bytes 0
}

TEST(RasRendererBase, ClearIgnoresTheClipBox)
{
    gray_canvas c(5, 3);
    c.ren.reset_clipping(false);
    c.ren.clear(kNine);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(c.row(y), "99999");
}

TEST(RasRendererBase, CopyOntoItselfOneRowDownDoesNotSmear)
{
    gray_canvas c(4, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x) c.px[std::size_t(y) * 4 + x] = std::uint8_t(10 * y + x);
    c.ren.copy_from(c.rbuf, nullptr, 0, 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(c.at(x, 0), x);  // row 0 has no source row above it
    for (int y = 1; y < 6; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(c.at(x, y), 10 * (y - 1) + x) << x << "," << y;

    // Up and left by one: top-down, and the memory move handles the row overlap.
    c.ren.copy_from(c.rbuf, nullptr, -1, -1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(c.at(x, y), 10 * y + x + 1) << x << "," << y;
}

TEST(RasRendererBase, BlockCopyIsClippedOnBothSides)
{
    gray_canvas src(4, 4);
    for (int i = 0; i < 16; ++i) src.px[i] = std::uint8_t(i + 1);
    gray_canvas dst(6, 6);
    dst.ren.clip_box(1, 1, 4, 4);
    // Source rectangle (1, 1)..(3, 3) moved by (2, -2): lands at (3, −1)..(5, 1), of which the
    // box keeps (3, 1)..(4, 1), read from source (1, 3)..(2, 3).
    const rect_i r(1, 1, 3, 3);
    dst.ren.copy_from(src.rbuf, &r, 2, -2);
    EXPECT_EQ(dst.row(0), "......");
    EXPECT_EQ(dst.at(3, 1), 14);
    EXPECT_EQ(dst.at(4, 1), 15);
    EXPECT_EQ(dst.at(5, 1), 0);
    EXPECT_EQ(dst.row(2), "......");

    // clip_rect_area on its own: a source rectangle reaching left of 0 is shifted in.
    rect_i d(-2, 0, 3, 2);
    rect_i s(-2, 0, 3, 2);
    const rect_i wh = dst.ren.clip_rect_area(d, s, 4, 4);
    EXPECT_EQ(wh, rect_i(0, 0, 2, 1));
    EXPECT_EQ(d.x1, 1);
    EXPECT_EQ(s.x1, 1);
    EXPECT_EQ(d.y1, 1);
    EXPECT_EQ(s.y1, 1);

    // Huge offsets do not overflow: nothing lands.
    dst.ren.copy_from(src.rbuf, nullptr, 0x7FFFFFF0, -0x7FFFFFF0);
    EXPECT_EQ(dst.at(1, 1), 0);
}

TEST(RasRendererBase, MasksAndColourTablesBlendThroughTheBox)
{
    // An 8-bit mask blended as coverage of one colour, and as indexes of a table, into a 32-bit
    // picture.
    std::vector<std::uint8_t> mask_px = {0, 255, 255, 0, 255, 255, 0, 0, 255};
    rendering_buffer mask_buf;
    mask_buf.attach(mask_px.data(), 3, 3, 3);
    pixfmt mask;
    pixfmt_gray8(mask, mask_buf);

    std::vector<std::uint8_t> px(5 * 5 * 4, 0);
    rendering_buffer rb;
    rb.attach(px.data(), 5, 5, 20);
    pixfmt_bgra32_t pf(rb);
    renderer_base<pixfmt_bgra32_t> ren(pf);
    ren.clip_box(0, 0, 3, 3);
    const rgba8 red = rgba8::construct_rgba(255, 0, 0, 255);
    ren.blend_from_color(mask, red, nullptr, 1, 1, 255);
    auto red_at = [&](int x, int y) { return int(px[(y * 5 + x) * 4 + 2]); };
    EXPECT_EQ(red_at(1, 1), 0);
    EXPECT_EQ(red_at(2, 1), 255);
    EXPECT_EQ(red_at(3, 1), 255);
    EXPECT_EQ(red_at(1, 2), 0);  // mask byte 0
    EXPECT_EQ(red_at(2, 2), 255);
    EXPECT_EQ(red_at(3, 3), 255);
    EXPECT_EQ(red_at(4, 3), 0);  // mask (2, 2) lands at (3, 3); column 4 is outside the box

    std::vector<rgba8> lut(256);
    lut[255] = rgba8::construct_rgba(0, 0, 200, 255);
    std::fill(px.begin(), px.end(), 0);
    ren.blend_from_lut(mask, lut.data(), nullptr, 0, 0, 255);
    EXPECT_EQ(px[(0 * 5 + 1) * 4 + 0], 200);  // blue byte at (1, 0)
    EXPECT_EQ(px[(0 * 5 + 0) * 4 + 0], 0);    // lut[0] is transparent
}

TEST(RasRendererBase, BlendFromCopiesOpaquePixelsAndClips)
{
    std::vector<std::uint8_t> a(4 * 2 * 4), b(4 * 2 * 4, 0);
    for (std::size_t i = 0; i < a.size(); i += 4) {
        a[i] = std::uint8_t(i);  // blue carries the source position
        a[i + 1] = 0;
        a[i + 2] = 0;
        a[i + 3] = 255;
    }
    rendering_buffer ra, rb;
    ra.attach(a.data(), 4, 2, 16);
    rb.attach(b.data(), 4, 2, 16);
    pixfmt_bgra32_t fa(ra), fb(rb);
    renderer_base<pixfmt_bgra32_t> ren(fb);
    ren.blend_from(fa, nullptr, 2, 1);  // moved right 2, down 1: only 2×1 pixels land
    EXPECT_EQ(b[(1 * 4 + 2) * 4], 0);   // source (0, 0)
    EXPECT_EQ(b[(1 * 4 + 3) * 4], 4);   // source (1, 0)
    EXPECT_EQ(b[(1 * 4 + 3) * 4 + 3], 255);
    EXPECT_EQ(b[(0 * 4 + 3) * 4 + 3], 0);
    EXPECT_EQ(b[(1 * 4 + 1) * 4 + 3], 0);
}

} // namespace
} // namespace ras
