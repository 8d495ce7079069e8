// The vector blend kernels against the per-pixel blend of the formats (copy_or_blend_pix, the
// arithmetic of ras_blender_rgba.h): every 32-bit fixed-order format, plain and premultiplied, at
// every kernel level the processor has, on random pixels, colours, covers and run lengths.
#include "raster/ras_blend_simd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "raster/ras_pixfmt_rgba.h"

namespace ras {
namespace {

// Restores the widest kernel whatever a test forced.
struct forced_level {
    explicit forced_level(int level) { blend_simd_force(level); }
    ~forced_level() { blend_simd_force(3); }
};

// Runs of every length 0..40 at every offset 0..3 in a row of 48 pixels, solid (one cover) and
// per-pixel: the format's result must equal copy_or_blend_pix pixel by pixel. Covers mix 0, 255
// and random values, in runs, so that the kernels' shortcuts (all opaque) are reached too.
template <class PixFmt>
void check_format(const char* name)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    constexpr int width = 48;
    for (int level = 3; level >= 0; --level) {
        forced_level forced(level);
        const std::string where = std::string(name) + " " + blend_simd_kernel();
        for (int round = 0; round < 400; ++round) {
            std::vector<uint8_t> before(width * 4);
            for (uint8_t& b : before) b = uint8_t(byte(rng));
            const int pick = round % 4;
            const unsigned a = pick == 0 ? 255 : pick == 1 ? unsigned(byte(rng)) : unsigned(1 + byte(rng) % 255);
            const rgba8 c = rgba8::construct_rgba(byte(rng), byte(rng), byte(rng), a);
            std::vector<uint8_t> covers(width);
            for (int i = 0; i < width;) {
                const int run = 1 + byte(rng) % 12;
                const int kind = byte(rng) % 3;
                for (int j = 0; j < run && i < width; ++j, ++i)
                    covers[i] = kind == 0 ? 255 : kind == 1 ? uint8_t(byte(rng)) : uint8_t(0);
            }
            const int x = round % 4;
            const int len = round % 41;
            const unsigned one_cover = unsigned(covers[0]);

            std::vector<uint8_t> span = before, line = before, want_span = before, want_line = before;
            rendering_buffer rb_span, rb_line;
            rb_span.attach(span.data(), width, 1, width * 4);
            rb_line.attach(line.data(), width, 1, width * 4);
            PixFmt f_span(rb_span), f_line(rb_line);
            f_span.blend_solid_hspan(x, 0, len, c, covers.data());
            f_line.blend_hline(x, 0, len, c, uint8_t(one_cover));
            for (int i = 0; i < len; ++i) {
                PixFmt::copy_or_blend_pix(&want_span[4 * (x + i)], c.r, c.g, c.b, c.a, covers[i]);
                PixFmt::copy_or_blend_pix(&want_line[4 * (x + i)], c.r, c.g, c.b, c.a, one_cover);
            }
            ASSERT_EQ(span, want_span) << where << " span round " << round << " len " << len;
            ASSERT_EQ(line, want_line) << where << " line round " << round << " len " << len;
        }
    }
}

TEST(RasBlendSimd, KernelsMatchThePerPixelBlendInEveryFormat)
{
    check_format<pixfmt_rgba32_t>("rgba32");
    check_format<pixfmt_bgra32_t>("bgra32");
    check_format<pixfmt_argb32_t>("argb32");
    check_format<pixfmt_abgr32_t>("abgr32");
    check_format<pixfmt_rgba32_pre_t>("rgba32_pre");
    check_format<pixfmt_bgra32_pre_t>("bgra32_pre");
    check_format<pixfmt_argb32_pre_t>("argb32_pre");
    check_format<pixfmt_abgr32_pre_t>("abgr32_pre");
}

// Colours at one coverage of 255 and at per-pixel coverage (a gradient's inside and edges): runs of
// opaque colours at full coverage go through the copy kernel eight at a time, the rest pixel by
// pixel; mixed with translucent and transparent colours and partial coverage in runs of every
// length, at every kernel level, the row must equal copy_or_blend_pix pixel by pixel.
template <class PixFmt>
void check_colour_runs(const char* name)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255);
    constexpr int width = 80;
    for (int level = 3; level >= 0; --level) {
        forced_level forced(level);
        const std::string where = std::string(name) + " " + blend_simd_kernel();
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> before(width * 4);
            for (uint8_t& b : before) b = uint8_t(byte(rng));
            std::vector<rgba8> colors(width);
            for (int i = 0; i < width;) {
                const int run = 1 + byte(rng) % 20;
                const int kind = byte(rng) % 4;
                for (int j = 0; j < run && i < width; ++j, ++i) {
                    const unsigned a = kind <= 1 ? 255 : kind == 2 ? unsigned(byte(rng)) : 0;
                    colors[i] = rgba8::construct_rgba(byte(rng), byte(rng), byte(rng), a);
                }
            }
            const int x = round % 4;
            const int len = round % 77;
            std::vector<uint8_t> covers(width);
            for (int i = 0; i < width;) {
                const int run = 1 + byte(rng) % 24;
                const bool full = byte(rng) % 3 != 0;
                for (int j = 0; j < run && i < width; ++j, ++i)
                    covers[i] = full ? 255 : uint8_t(byte(rng));
            }
            std::vector<uint8_t> got = before, want = before, got_covers = before,
                                 want_covers = before;
            rendering_buffer rb, rb_covers;
            rb.attach(got.data(), width, 1, width * 4);
            rb_covers.attach(got_covers.data(), width, 1, width * 4);
            PixFmt f(rb), f_covers(rb_covers);
            f.blend_color_hspan(x, 0, len, colors.data(), nullptr, 255);
            f_covers.blend_color_hspan(x, 0, len, colors.data(), covers.data(), 0);
            for (int i = 0; i < len; ++i) {
                const rgba8& c = colors[i];
                PixFmt::copy_or_blend_pix(&want[4 * (x + i)], c.r, c.g, c.b, c.a, 255);
                PixFmt::copy_or_blend_pix(&want_covers[4 * (x + i)], c.r, c.g, c.b, c.a, covers[i]);
            }
            ASSERT_EQ(got, want) << where << " round " << round << " len " << len;
            ASSERT_EQ(got_covers, want_covers)
                << where << " covers, round " << round << " len " << len;
        }
    }
}

TEST(RasBlendSimd, OpaqueColourRunsMatchThePerPixelBlend)
{
    check_colour_runs<pixfmt_rgba32_t>("rgba32");
    check_colour_runs<pixfmt_bgra32_t>("bgra32");
    check_colour_runs<pixfmt_argb32_t>("argb32");
    check_colour_runs<pixfmt_abgr32_pre_t>("abgr32_pre");
    check_colour_runs<pixfmt_bgra32_pre_t>("bgra32_pre");
}

TEST(RasBlendSimd, ForcingALevelNamesTheKernelThatRuns)
{
    {
        forced_level forced(0);
        EXPECT_STREQ(blend_simd_kernel(), "scalar");
    }
    const std::string widest = blend_simd_kernel();
    EXPECT_TRUE(widest == "avx512" || widest == "avx2" || widest == "sse2" || widest == "scalar") << widest;
}

} // namespace
} // namespace ras
