/*
 * Draws lines and contours into a small 8-bit gray buffer and compares the result with pictures
 * made of text rows. A canvas chains buffer, pixel format, base renderer and primitives renderer,
 * so whatever a test draws through the last one ends up in the byte vector the checks read. The
 * cases cover slope stepping, the optional end pixel, clipping, out-of-range coordinates and the
 * closing of contours.
 */
#include "raster/ras_rasterizer_outline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/ras_pixfmt.h"
#include "raster/ras_pixfmt_gray.h"
#include "raster/ras_renderer_base.h"
#include "raster/ras_renderer_primitives.h"
#include "tests/support/ras_test_fixtures.h"

namespace ras {
namespace {

// Member order matters: prim is constructed from base, so base has to be declared before it.
struct line_canvas {
    unsigned w, h;
    std::vector<std::uint8_t> px;
    rendering_buffer rbuf;
    pixfmt pf;
    renderer_base<pixfmt> base;
    renderer_primitives<renderer_base<pixfmt>> prim;

    line_canvas(unsigned w_, unsigned h_) : w(w_), h(h_), px(std::size_t(w_) * h_, 0), prim(base)
    {
        // One byte per pixel and no row padding, so the stride equals the width and pixel (x, y)
        // is px[y * w + x].
        rbuf.attach(px.data(), w, h, int(w));
        pixfmt_gray8(pf, rbuf);
        base.attach(pf);
        prim.line_color(rgba8::construct_gray(255, 255));
    }
    // A member-wise copy would keep drawing into the vector of the canvas it was copied from.
    line_canvas(const line_canvas&) = delete;

    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (unsigned y = 0; y < h; ++y) {
            std::string s;
            for (unsigned x = 0; x < w; ++x) s += px[y * w + x] ? '#' : '.';
            out.push_back(s);
        }
        return out;
    }
    int count() const
    {
        int n = 0;
        for (auto v : px) n += v != 0;
        return n;
    }
};

// Whole pixels to subpixels, 256 to the pixel: px(6) is 1536.
constexpr int px(int v) { return v * 256; }

TEST(RasRendererPrimitives, LinesStepTheMajorAxis)
{
    line_canvas c(8, 5);
    // y gains half a pixel per column, so each row takes two columns until the end pixel (6, 3)
    // stands alone.
    c.prim.line(px(0), px(0), px(6), px(3), true);  // horizontal major: 7 pixels with the end
    EXPECT_EQ(c.rows(), (std::vector<std::string>{
                            "##......",
                            "..##....",
                            "....##..",
                            "......#.",
                            "........",
                        }));

    line_canvas v(4, 6);
    v.prim.line(px(1), px(5), px(1), px(0), false);  // vertical, upwards, end pixel left out
    EXPECT_EQ(v.rows(), (std::vector<std::string>{"....", ".#..", ".#..", ".#..", ".#..", ".#.."}));
}

TEST(RasRendererPrimitives, EqualEndsDrawOnlyWithLast)
{
    line_canvas c(4, 4);
    c.prim.line(px(2), px(2), px(2), px(2), false);
    EXPECT_EQ(c.count(), 0);
    // The first call left the canvas blank, so the single pixel counted next comes from this one.
    c.prim.line(px(2), px(2), px(2), px(2), true);
    EXPECT_EQ(c.count(), 1);
    EXPECT_EQ(c.px[2 * 4 + 2], 255);
}

TEST(RasRendererPrimitives, PixelsOutsideTheBoxAreDropped)
{
    line_canvas c(6, 3);
    // Both corners of the box are inclusive: columns 2 and 3 are drawn.
    c.base.clip_box(2, 0, 3, 2);
    c.prim.line(px(-5), px(1), px(20), px(1), true);
    EXPECT_EQ(c.rows(), (std::vector<std::string>{"......", "..##..", "......"}));
    // Coordinates far outside are held in range: a line to a billion pixels away still walks
    // from the right start.
    line_canvas far(6, 3);
    far.prim.move_to(renderer_primitives<renderer_base<pixfmt>>::coord(0.5),
                     renderer_primitives<renderer_base<pixfmt>>::coord(1.5));
    far.prim.line_to(renderer_primitives<renderer_base<pixfmt>>::coord(1e9),
                     renderer_primitives<renderer_base<pixfmt>>::coord(1.5));
    EXPECT_EQ(far.rows(), (std::vector<std::string>{"......", "######", "......"}));
}

TEST(RasRasterizerOutline, ClosesContoursOfThreeVerticesOrMore)
{
    line_canvas c(8, 8);
    rasterizer_outline<renderer_primitives<renderer_base<pixfmt>>> outline(c.prim);
    ras_test::polygon_source tri;
    tri.pts = {{1, 1}, {6, 1}, {6, 6}};  // closed: three segments
    outline.add_path(tri);
    EXPECT_EQ(c.rows(), (std::vector<std::string>{
                            "........",
                            ".######.",
                            "..#...#.",
                            "...#..#.",
                            "....#.#.",
                            ".....##.",
                            "......#.",  // the closing line starts at (6, 6); its end is left out
                            "........",
                        }));

    line_canvas d(8, 3);
    rasterizer_outline<renderer_primitives<renderer_base<pixfmt>>> two(d.prim);
    ras_test::polygon_source seg;
    // Column 6 stays empty: the segment omits its end pixel, and no closing segment starts there
    // to fill it, as happens at the triangle's corners.
    seg.pts = {{1, 1}, {6, 1}};  // move_to and one line_to: the close draws nothing back
    two.add_path(seg);
    EXPECT_EQ(d.rows(), (std::vector<std::string>{"........", ".#####..", "........"}));
}

} // namespace
} // namespace ras
