#include "raster/ras_blender_rgba_simd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "raster/ras_blender_rgba.h"
#include "raster/ras_color_order.h"

namespace ras {
namespace {

// The four-pixel kernels must give the scalar blender's bytes for every alpha, coverage and
// destination: both forms, all channels (the alpha channel has its own formula).
template <class Order>
void check_kernels(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    constexpr int n = 23;  // five groups of four and a scalar tail
    std::vector<std::uint8_t> dst(n * 4), ref(n * 4), covers(n);
    int mismatches = 0;
    for (int round = 0; round < 600; ++round) {
        for (auto& b : dst) b = std::uint8_t(byte(rng));
        for (auto& b : covers) b = std::uint8_t(byte(rng));
        if (round % 5 == 0) covers[3] = 0, covers[4] = 255;
        rgba8 c;
        c.a = std::uint8_t(round < 256 ? round : byte(rng));
        // Premultiplied colours never exceed their alpha, except when callers break the rule;
        // both must agree either way.
        c.r = std::uint8_t(round % 3 ? byte(rng) % (c.a + 1) : byte(rng));
        c.g = std::uint8_t(byte(rng) % (c.a + 1));
        c.b = std::uint8_t(byte(rng) % (c.a + 1));
        const unsigned cover = unsigned(byte(rng)) % 255;  // below 255: the form with coverage
        const unsigned alpha = (c.a * (cover + 1)) >> 8;

        // Form without coverage, at alpha c.a.
        ref = dst;
        for (int i = 0; i < n; ++i) blender_rgba_pre::blend_pix<Order>(&ref[i * 4], c.r, c.g, c.b, c.a);
        std::vector<std::uint8_t> got = dst;
        std::uint8_t* p = got.data();
        int len = n;
        blend_hline_pre_simd<Order>(p, len, c, c.a);
        for (int i = 0; i < len; ++i) blender_rgba_pre::blend_pix<Order>(p + i * 4, c.r, c.g, c.b, c.a);
        mismatches += got != ref;

        // Form with coverage, at the scaled alpha.
        ref = dst;
        for (int i = 0; i < n; ++i)
            blender_rgba_pre::blend_pix<Order>(&ref[i * 4], c.r, c.g, c.b, alpha, cover);
        got = dst;
        p = got.data();
        len = n;
        blend_hline_pre_simd<Order>(p, len, c, alpha, cover);
        for (int i = 0; i < len; ++i)
            blender_rgba_pre::blend_pix<Order>(p + i * 4, c.r, c.g, c.b, alpha, cover);
        mismatches += got != ref;

        // Coverage per pixel, with the opaque shortcut of the scalar loop.
        ref = dst;
        for (int i = 0; i < n; ++i) {
            const unsigned a = (c.a * (covers[i] + 1u)) >> 8;
            if (a == 255) {
                ref[i * 4 + Order::R] = c.r;
                ref[i * 4 + Order::G] = c.g;
                ref[i * 4 + Order::B] = c.b;
                ref[i * 4 + Order::A] = 255;
            } else {
                blender_rgba_pre::blend_pix<Order>(&ref[i * 4], c.r, c.g, c.b, a, covers[i]);
            }
        }
        got = dst;
        p = got.data();
        len = n;
        const std::uint8_t* cv = covers.data();
        blend_solid_hspan_pre_simd<Order>(p, len, c, cv);
        EXPECT_EQ(len, n % 4);
        for (int i = 0; i < len; ++i)
            blender_rgba_pre::blend_pix<Order>(p + i * 4, c.r, c.g, c.b, (c.a * (cv[i] + 1u)) >> 8, cv[i]);
        mismatches += got != ref;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(RasBlenderRgbaSimd, KernelsMatchTheScalarBlenderInEveryOrder)
{
    check_kernels<order_bgra>(1);
    check_kernels<order_rgba>(2);
    check_kernels<order_argb>(3);
    check_kernels<order_abgr>(4);
}

} // namespace
} // namespace ras
