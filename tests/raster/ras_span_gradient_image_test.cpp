#include "raster/ras_span_gradient_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "raster/ras_path_storage.h"
#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_scanline_u.h"
#include "raster/ras_span_interpolator_linear.h"
#include "tests/support/ras_test_fixtures.h"
#include "tests/support/ras_test_support.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace ras {
namespace {

// ---------------------------------------------------------------------------------------------
// Image gradient

TEST(RasGradientImage, SamplesTheTiledImageIntoItsColour)
{
    gradient_image g;
    std::uint8_t* p = g.image_create(4, 3, 1, 2, 3, 255);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g.image_stride(), 16);
    for (int x = 0; x < 4; ++x) p[x * 4] = std::uint8_t(100 + x);  // row 0, pixel x: r
    p[16 * 2 + 3 * 4] = 77;                                           // pixel (3, 2): r
    EXPECT_EQ(g.calculate(16 * 2 + 5, 0, 0), 0);
    EXPECT_EQ(g.color_function()[0].r, 102);
    EXPECT_EQ(g.color_function()[9].r, 102);  // every index is the one colour
    // One pixel left of the origin: the last column; one above: the last row.
    g.calculate(-16, 0, 0);
    EXPECT_EQ(g.color_function()[0].r, 103);
    g.calculate(-1, -1, 0);
    EXPECT_EQ(g.color_function()[0].r, 77);
    g.calculate(16 * 4 * 1000 + 16, 16 * 3 * 7, 0);
    EXPECT_EQ(g.color_function()[0].r, 101);
    EXPECT_EQ(g.color_function()[0].g, 2);
    EXPECT_EQ(g.color_function()[0].a, 255);
}

TEST(RasGradientImage, AlphaScalesThePixelAlpha)
{
    gradient_image g(128);
    ASSERT_NE(g.image_create(1, 1, 9, 9, 9, 255), nullptr);
    g.calculate(0, 0, 0);
    EXPECT_EQ(g.color_function()[0].a, 128);
    g.alpha(255);
    g.calculate(0, 0, 0);
    EXPECT_EQ(g.color_function()[0].a, 255);
    g.image_create(1, 1, 9, 9, 9, 100);
    g.alpha(51);
    g.calculate(0, 0, 0);
    EXPECT_EQ(g.color_function()[0].a, 20);  // 100/255 × 51/255 × 255 = 20
}

TEST(RasGradientImage, SmallerImageReusesTheBufferAndEmptyImageIsTransparent)
{
    gradient_image g;
    std::uint8_t* big = g.image_create(20, 20);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(g.image_create(10, 10, 5, 6, 7, 8), big);
    EXPECT_EQ(g.image_stride(), 80);
    g.calculate(16 * 12, 0, 0);  // 12 wraps to 2 in a 10-pixel image
    EXPECT_EQ(g.color_function()[0].r, 5);

    // Zero width while the buffer remains: transparent, no division by the empty size.
    EXPECT_EQ(g.image_create(0, 10), big);
    g.calculate(16 * 3, 16 * 3, 0);
    EXPECT_EQ(g.color_function()[0], rgba8());
    gradient_image none;
    none.calculate(5, 5, 0);
    EXPECT_EQ(none.color_function()[0], rgba8());
}

// ---------------------------------------------------------------------------------------------
// Contour gradient

TEST(RasGradientContour, MapOfAHorizontalLine)
{
    path_storage path;
    path.move_to(0, 0);
    path.line_to(100, 0);
    gradient_contour g;
    ASSERT_NE(g.contour_create(path), nullptr);
    const int w = g.contour_width(), h = g.contour_height();
    ASSERT_EQ(w, 121);
    ASSERT_EQ(h, 21);
    const std::uint8_t* m = g.contour_map();
    auto at = [&](int x, int y) { return int(m[y * w + x]); };
    // The outline walks x = 10 .. 109 on row 10 (the end pixel of a line is not drawn).
    for (int x = 10; x < 110; ++x) EXPECT_EQ(at(x, 10), 0) << x;
    // The right corners are farthest (√(11² + 10²)); the left ones at √(10² + 10²).
    EXPECT_EQ(at(120, 0), 255);
    EXPECT_EQ(at(120, 20), 255);
    const int left = int(std::sqrt(200.0f) * (255.0f / std::sqrt(221.0f)));
    EXPECT_EQ(at(0, 0), left);
    EXPECT_EQ(at(0, 20), left);
    int largest_elsewhere = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(at(x, y), at(x, 20 - y));  // symmetric about the line
            const bool corner = (x == 0 || x == 120) && (y == 0 || y == 20);
            if (!corner && x > 5 && x < 115) largest_elsewhere = std::max(largest_elsewhere, at(x, y));
        }
    EXPECT_LT(largest_elsewhere, left);
    // Straight above the middle of the line the distance grows by one pixel per row.
    EXPECT_EQ(at(60, 0), int(10.0f * (255.0f / std::sqrt(221.0f))));
    test_support::write_png(test_support::test_output_dir() / "contour_line_map.png", unsigned(w), unsigned(h), m, w,
                            test_support::png_layout::gray8);

    // calculate: d1 = 0, d2 = 100; a byte of 255 gives round(99.609375) × 16.
    g.d1(0);
    g.d2(100);
    EXPECT_EQ(g.calculate(120 * 16, 0, 0), 1600);
    EXPECT_EQ(g.calculate(30 * 16, 10 * 16 + 15, 0), 0);
    // Positions outside the map wrap into it.
    EXPECT_EQ(g.calculate((120 - 121) * 16, 21 * 16, 0), 1600);
}

// The first position of the map holding byte b, or false.
bool find_byte(const gradient_contour& g, int b, int* x, int* y)
{
    for (int i = 0; i < g.contour_width() * g.contour_height(); ++i)
        if (g.contour_map()[i] == b) {
            *x = i % g.contour_width();
            *y = i / g.contour_width();
            return true;
        }
    return false;
}

TEST(RasGradientContour, ValuesOfMapBytesRoundHalvesToEven)
{
    // With a frame of 12 round the 100-pixel line the map holds bytes of 128 and 32.
    path_storage path;
    path.move_to(0, 0);
    path.line_to(100, 0);
    gradient_contour g(0.0, 100.0);
    g.frame(12);
    ASSERT_NE(g.contour_create(path), nullptr);
    int x, y;
    ASSERT_TRUE(find_byte(g, 128, &x, &y));
    EXPECT_EQ(g.calculate(x * 16 + 3, y * 16 + 9, 0), 800);  // 128 × 100/256 = 50
    ASSERT_TRUE(find_byte(g, 255, &x, &y));
    EXPECT_EQ(g.calculate(x * 16, y * 16, 0), 1600);
    // 32 × 4/256 = 0.5 → 0; with d1 = 1: 1.5 → 2.
    ASSERT_TRUE(find_byte(g, 32, &x, &y));
    g.d2(4.0);
    EXPECT_EQ(g.calculate(x * 16, y * 16, 0), 0);
    g.d1(1.0);
    EXPECT_EQ(g.calculate(x * 16, y * 16, 0), 32);
}

TEST(RasGradientContour, SinglePointAndEmptyPaths)
{
    path_storage dot;
    dot.move_to(5, 5);
    gradient_contour g;
    ASSERT_NE(g.contour_create(dot), nullptr);
    EXPECT_EQ(g.contour_width(), 21);
    EXPECT_EQ(g.contour_height(), 21);
    for (int i = 0; i < 21 * 21; ++i) ASSERT_EQ(g.contour_map()[i], 0);

    path_storage empty;
    const std::uint8_t* before = g.contour_map();
    EXPECT_EQ(g.contour_create(empty), nullptr);
    EXPECT_EQ(g.contour_map(), before);  // the previous map stays
    gradient_contour none;
    EXPECT_EQ(none.calculate(100, 100, 0), 0);

    // A path too large to map is refused rather than attempted.
    path_storage huge;
    huge.move_to(0, 0);
    huge.line_to(1e6, 1e6);
    EXPECT_EQ(g.contour_create(huge), nullptr);
    EXPECT_EQ(g.contour_map(), before);
}

TEST(RasGradientContour, PictureOfAStarFilledAlongItsContour)
{
    path_storage star;
    for (int i = 0; i < 10; ++i) {
        const double a = i * pi / 5 - pi / 2;
        const double r = i % 2 ? 30 : 75;
        if (i == 0) star.move_to(90 + r * std::cos(a), 90 + r * std::sin(a));
        else star.line_to(90 + r * std::cos(a), 90 + r * std::sin(a));
    }
    star.close_polygon();
    gradient_contour contour(0.0, 100.0);
    contour.frame(0);
    ASSERT_NE(contour.contour_create(star), nullptr);
    double x1, y1, x2, y2;
    bounding_rect_single(star, 0, &x1, &y1, &x2, &y2);

    gradient_lut lut(256);
    lut.add_color(0.0, rgba8::construct_rgba(250, 250, 120, 255));
    lut.add_color(0.5, rgba8::construct_rgba(230, 60, 30, 255));
    lut.add_color(1.0, rgba8::construct_rgba(60, 0, 80, 255));
    lut.build_lut();
    ras_test::picture pic(180, 180);
    trans_affine mtx = trans_affine_translation(-x1, -y1);
    span_interpolator_linear<> inter(mtx);
    span_allocator<rgba8> alloc;
    span_gradient<span_interpolator_linear<>, gradient_contour> gen(alloc, inter, contour, lut, 0, 30);
    rasterizer_scanline_aa rasterizer;
    rasterizer.add_path(star);
    renderer_scanline_aa<decltype(pic.ren), decltype(gen)> ren(pic.ren, gen);
    scanline_u8 sl;
    render_scanlines(rasterizer, sl, ren);
    EXPECT_TRUE(pic.save("gradient_contour_star.png"));
    // Near the outline the first colour, deep inside the star toward the last.
    const std::uint8_t* edge = pic.pixel(90, 17);
    EXPECT_GT(edge[2], 200);
    EXPECT_GT(edge[1], 180);
    const std::uint8_t* centre = pic.pixel(90, 92);
    EXPECT_LT(centre[1], 120);

    // The image gradient over the same star: a 2 × 2 checker of 10-pixel squares.
    gradient_image image;
    std::uint8_t* p = image.image_create(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            std::uint8_t* q = p + y * image.image_stride() + x * 4;
            const bool on = (x < 10) != (y < 10);
            q[0] = on ? 40 : 220;
            q[1] = on ? 90 : 220;
            q[2] = on ? 200 : 220;
            q[3] = 255;
        }
    ras_test::picture pic2(180, 180);
    trans_affine identity;
    span_interpolator_linear<> inter2(identity);
    span_gradient<span_interpolator_linear<>, gradient_image, one_color_function> gen2(
        alloc, inter2, image, image.color_function(), 0, 100);
    renderer_scanline_aa<decltype(pic2.ren), decltype(gen2)> ren2(pic2.ren, gen2);
    render_scanlines(rasterizer, sl, ren2);
    EXPECT_TRUE(pic2.save("gradient_image_star.png"));
    EXPECT_EQ(pic2.pixel(85, 85)[0], 220);  // (85, 85) → (5, 5) of the tile
    EXPECT_EQ(pic2.pixel(95, 85)[0], 200);  // (95, 85) → (15, 5): blue byte at B position
}

} // namespace
} // namespace ras

namespace ras {
namespace {

TEST(RasPaintWithoutMemory, TablesAndMapsReportNothingInsteadOfFailingLater)
{
    test::alloc_hook_guard guard;
    // A colour table that could not be allocated has no colours; the generator then paints
    // transparent spans instead of reading a missing table.
    ras_fail_allocations_after(0);
    gradient_lut lut(256);
    ras_fail_allocations_after(-1);
    EXPECT_EQ(lut.size(), 0u);
    lut.add_color(0.0, rgba8::construct_rgba(1, 2, 3, 255));
    lut.add_color(1.0, rgba8::construct_rgba(4, 5, 6, 255));
    lut.build_lut();
    trans_affine identity;
    span_interpolator_linear<> inter(identity);
    gradient_x gx;
    span_allocator<rgba8> alloc;
    span_gradient<span_interpolator_linear<>, gradient_x> gen(alloc, inter, gx, lut, 0, 10);
    ASSERT_TRUE(gen.prepare(4));
    EXPECT_EQ(gen.generate(0, 0, 3)[2], rgba8());

    // An image that could not be had is empty, and samples as transparent.
    gradient_image image;
    ras_fail_allocations_after(0);
    EXPECT_EQ(image.image_create(8, 8, 9, 9, 9, 9), nullptr);
    ras_fail_allocations_after(-1);
    image.calculate(16, 16, 0);
    EXPECT_EQ(image.color_function()[0], rgba8());

    // A contour map that could not be built (at any of its allocations) leaves the previous one.
    path_storage line;
    line.move_to(0, 0);
    line.line_to(30, 0);
    gradient_contour contour;
    ASSERT_NE(contour.contour_create(line), nullptr);
    const std::uint8_t* before = contour.contour_map();
    path_storage longer;
    longer.move_to(0, 0);
    longer.line_to(50, 5);
    for (long n = 0; n < 8; ++n) {
        ras_fail_allocations_after(n);
        const std::uint8_t* got = contour.contour_create(longer);
        ras_fail_allocations_after(-1);
        if (got) break;  // enough allocations succeeded
        EXPECT_EQ(contour.contour_map(), before) << n;
        EXPECT_EQ(contour.contour_width(), 51) << n;
    }
}

} // namespace
} // namespace ras
