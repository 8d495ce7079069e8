/*
 * Checks how rgba8 is built from bytes, packed words, grey levels and doubles, including the
 * derived luminance v and the clamping of values out of range.
 */
#include "raster/ras_color_rgba.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ras {
namespace {

TEST(RasRgba8, ConstructorsFillLuminanceAndChannels)
{
    // v = (77 r + 150 g + 29 b) >> 8.
    struct row {
        unsigned r, g, b, v;
    };
    // The weights add up to 256, so grey 100 stays 100, while the shift truncates: 77 × 255 =
    // 19635, >> 8 = 76.
    const row rows[] = {{255, 255, 255, 255}, {255, 0, 0, 76}, {0, 255, 0, 149}, {0, 0, 255, 28},
        {0, 0, 0, 0}, {100, 100, 100, 100}};
    for (const row& r : rows) {
        const rgba8 c = rgba8::construct_rgba(r.r, r.g, r.b, 9);
        EXPECT_EQ(c.v, r.v) << r.r << "," << r.g << "," << r.b;
        EXPECT_EQ(c.r, r.r);
        EXPECT_EQ(c.g, r.g);
        EXPECT_EQ(c.b, r.b);
        EXPECT_EQ(c.a, 9);
    }
    EXPECT_EQ(sizeof(rgba8), 5u);
    EXPECT_EQ(rgba8(), rgba8::construct_gray(0, 0));

    // Packed: r in the low byte, a in the high byte.
    EXPECT_EQ(rgba8::construct_packed(0x80FF4020u), rgba8::construct_rgba(0x20, 0x40, 0xFF, 0x80));
    // The argument has red in the high byte, 0x12 here; the result has it in the low byte, with
    // alpha filled in as 255.
    EXPECT_EQ(rgb8_packed(0x123456u), 0xFF563412u);
    EXPECT_EQ(rgba8::construct_packed(rgb8_packed(0xFF0000u)), rgba8::construct_rgba(255, 0, 0, 255));

    const rgba8 g = rgba8::construct_gray(77, 200);
    EXPECT_EQ(g.v, 77);
    EXPECT_EQ(g.a, 200);
    EXPECT_EQ(g.r + g.g + g.b, 0);
}

TEST(RasRgba8, DoubleChannelsRoundHalfUpAndStayInRange)
{
    const rgba8 c = rgba8::construct_dbl(1, 1, 1, 0.5);
    EXPECT_EQ(c.v, 255);
    EXPECT_EQ(c.a, 128); // 127.5 + 0.5 truncated
    const rgba8 d = rgba8::construct_dbl(0.2, 0.4, 0.6, 1);
    EXPECT_EQ(d.r, 51);
    EXPECT_EQ(d.g, 102);
    EXPECT_EQ(d.b, 153);
    EXPECT_EQ(d.v, int(std::trunc((0.299 * 0.2 + 0.587 * 0.4 + 0.114 * 0.6) * 255 + 0.5)));
    // Out of range and NaN are clamped rather than converted with undefined results.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 2.0 and 1e300 clamp to 255, while -1.0 and NaN become 0.
    EXPECT_EQ(rgba8::construct_dbl(2.0, -1.0, nan, 1e300), rgba8::construct_rgba(255, 0, 0, 255));

    rgba8 e;
    EXPECT_EQ(e.set_opacity(1.7).a, 255);
    EXPECT_EQ(e.set_opacity(-1).a, 0);
    EXPECT_EQ(e.set_opacity(nan).a, 0);
    EXPECT_EQ(e.set_opacity(0.5).a, 128);
    // Opacity reads back from the stored byte, so 0.5 returns as 128 / 255, about 0.502.
    EXPECT_DOUBLE_EQ(e.opacity(), 128 / 255.0);
    e.clear();
    EXPECT_EQ(e, rgba8());

    uint8_t p[4] = {1, 2, 3, 4};
    pixel32_clear(p);
    EXPECT_EQ(p[0] + p[1] + p[2] + p[3], 0);
}

} // namespace
} // namespace ras
