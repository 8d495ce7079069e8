/*
 * Checks the stack blur of 8-bit grey images on three levels: the multiply and shift tables, the
 * fixed-point arithmetic for pairs of value and radius, and whole images. reference_line blurs one
 * line with running sums, and reference_blur applies it to the rows and then to the columns; the
 * image tests compare bytes with that result. The reference scales through g_stack_blur_tables
 * itself, so it cannot expose a wrong entry alone; the table test and the constant-value test do
 * that.
 */
#include "raster/ras_blur.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace ras {
namespace {

TEST(RasStackBlur, TablesReproduceThePublishedValues)
{
    struct row {
        unsigned r, mul, shr;
    };
    for (const row& x : {row{0, 512, 9}, row{1, 512, 11}, row{2, 456, 12}, row{3, 512, 13}, row{4, 328, 13},
                         row{5, 456, 14}, row{6, 335, 14}, row{7, 512, 15}, row{253, 261, 24}, row{254, 259, 24}}) {
        EXPECT_EQ(g_stack_blur_tables.mul[x.r], x.mul) << x.r;
        EXPECT_EQ(g_stack_blur_tables.shr[x.r], x.shr) << x.r;
    }
    for (unsigned r = 0; r < 255; ++r) {
        const double w = double(r + 1) * (r + 1);
        // mul / 2^shr stands in for 1 / (r + 1)². For r = 2 that is 456 / 4096 = 0.1113 against
        // 1/9 = 0.1111, a product of about 1.002.
        const double approx = g_stack_blur_tables.mul[r] / double(1u << g_stack_blur_tables.shr[r]);
        EXPECT_NEAR(approx * w, 1.0, 0.01) << r;
        // The largest possible sum times mul has to fit 32 bits, because the blur multiplies in
        // unsigned arithmetic. The margin is thin at r = 254: 255 × 65025 × 259 = 4294576125, just
        // under 2^32.
        EXPECT_LT(255.0 * w * g_stack_blur_tables.mul[r], 4294967296.0) << r;
    }
}

// The blur exactly as the algorithm states it, one line at a time, for comparison.
void reference_line(std::vector<int>& line, unsigned r)
{
    if (r == 0) return;
    if (r > 254) r = 254;
    // The line must hold at least one pixel: with none, wm would wrap round and in[0] would be
    // read out of range.
    const unsigned w = unsigned(line.size()), wm = w - 1, div = 2 * r + 1;
    const unsigned mul = g_stack_blur_tables.mul[r], shr = g_stack_blur_tables.shr[r];
    std::vector<int> in = line, stack(div);
    unsigned sum = 0, sum_in = 0, sum_out = 0, src = 0;
    unsigned pix = unsigned(in[0]);
    // The left half and the centre start as r + 1 copies of the first pixel with weights 1 to r +
    // 1, which extends the edge outwards.
    for (unsigned i = 0; i <= r; ++i) {
        stack[i] = int(pix);
        sum += pix * (i + 1);
        sum_out += pix;
    }
    // The right half takes weights r down to 1, and src stops at the last pixel when the line is
    // shorter than the radius. For r = 1 the weights are 1, 2, 1, with the sum 4 = (r + 1)².
    for (unsigned i = 1; i <= r; ++i) {
        if (i <= wm) ++src;
        pix = unsigned(in[src]);
        stack[i + r] = int(pix);
        sum += pix * (r + 1 - i);
        sum_in += pix;
    }
    unsigned sp = r, xp = r < wm ? r : wm;
    src = xp;
    for (unsigned x = 0; x < w; ++x) {
        line[x] = int((sum * mul) >> shr);
        // Subtracting sum_out lowers the weight of the centre and everything left of it by one;
        // adding sum_in further down raises the right half, including the pixel that has just
        // entered.
        sum -= sum_out;
        // This is r + 1 slots past the centre in the ring, which is the oldest pixel. With r = 1,
        // div = 3 and sp = 1 it gives 3, wrapped to slot 0.
        unsigned start = sp + div - r;
        if (start >= div) start -= div;
        sum_out -= unsigned(stack[start]);
        // Beyond the right edge pix keeps its value, so the last pixel is repeated.
        if (xp < wm) {
            ++src;
            pix = unsigned(in[src]);
            ++xp;
        }
        stack[start] = int(pix);
        sum_in += pix;
        sum += sum_in;
        if (++sp >= div) sp = 0;
        sum_out += unsigned(stack[sp]);
        sum_in -= unsigned(stack[sp]);
    }
}

// Rows first, then columns over the bytes already rounded by the row pass; swapping the passes
// could change the rounding. Rows are packed, w bytes each.
std::vector<std::uint8_t> reference_blur(std::vector<std::uint8_t> img, unsigned w, unsigned h, unsigned rx, unsigned ry)
{
    for (unsigned y = 0; y < h; ++y) {
        std::vector<int> line(w);
        for (unsigned x = 0; x < w; ++x) line[x] = img[y * w + x];
        reference_line(line, rx);
        for (unsigned x = 0; x < w; ++x) img[y * w + x] = std::uint8_t(line[x]);
    }
    for (unsigned x = 0; x < w; ++x) {
        std::vector<int> line(h);
        for (unsigned y = 0; y < h; ++y) line[y] = img[y * w + x];
        reference_line(line, ry);
        for (unsigned y = 0; y < h; ++y) img[y * w + x] = std::uint8_t(line[y]);
    }
    return img;
}

TEST(RasStackBlur, OneBrightPixelSpreadsOneTwoOne)
{
    std::vector<std::uint8_t> row = {0, 0, 0, 255, 0, 0, 0};
    ASSERT_TRUE(stack_blur_gray8(row.data(), 7, 1, 7, 1, 0));
    // With r = 1 the scale is 512 >> 11, a quarter, and it truncates: 255 / 4 = 63.75 gives 63 and
    // 510 / 4 = 127.5 gives 127.
    EXPECT_EQ(row, (std::vector<std::uint8_t>{0, 0, 63, 127, 63, 0, 0}));
}

TEST(RasStackBlur, ConstantImageStaysForEveryValueAndRadius)
{
    // The arithmetic for every pair: a stack full of v sums to v × (r + 1)², which must scale
    // back to exactly v.
    for (unsigned r = 1; r <= 254; ++r) {
        const std::uint64_t w = std::uint64_t(r + 1) * (r + 1);
        for (unsigned v = 0; v < 256; ++v)
            ASSERT_EQ(std::uint32_t(v * w * g_stack_blur_tables.mul[r]) >> g_stack_blur_tables.shr[r], v) << v << " " << r;
    }
    // Whole images: every radius with the edge values, every value with a few radii. 18 × 17,
    // so both passes run a bundle of lines and single lines.
    const unsigned w = 18, h = 17;
    std::vector<std::uint8_t> img(w * h);
    // A failed ASSERT in here leaves only the lambda, so the loops below carry on with the next
    // pair.
    auto check = [&](unsigned v, unsigned r) {
        std::fill(img.begin(), img.end(), std::uint8_t(v));
        ASSERT_TRUE(stack_blur_gray8(img.data(), w, h, int(w), r, r));
        for (std::uint8_t p : img) ASSERT_EQ(p, v) << "value " << v << " radius " << r;
    };
    for (unsigned r = 1; r <= 254; ++r)
        for (unsigned v : {0u, 1u, 128u, 254u, 255u}) check(v, r);
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned r : {1u, 2u, 10u, 99u, 254u}) check(v, r);
    check(77, 300);  // acts as 254
}

TEST(RasStackBlur, MatchesTheLineByLineAlgorithm)
{
    std::mt19937 rng(7);
    struct row {
        unsigned w, h, rx, ry;
    };
    for (const row& c : {row{37, 23, 3, 5}, row{64, 40, 10, 10}, row{1, 9, 4, 2}, row{9, 1, 2, 4}, row{33, 35, 40, 0},
                         row{33, 35, 0, 40}, row{20, 20, 300, 300}, row{17, 48, 254, 1}, row{48, 40, 14, 15},
                         row{40, 48, 15, 14}}) {
        std::vector<std::uint8_t> img(c.w * c.h);
        for (auto& p : img) p = std::uint8_t(rng());
        const std::vector<std::uint8_t> expected = reference_blur(img, c.w, c.h, c.rx, c.ry);
        ASSERT_TRUE(stack_blur_gray8(img.data(), c.w, c.h, int(c.w), c.rx, c.ry));
        EXPECT_EQ(img, expected) << c.w << "x" << c.h << " r " << c.rx << "," << c.ry;
    }
}

TEST(RasStackBlur, RadiusZeroSkipsADirectionAndAWidthOfOneRowStays)
{
    std::vector<std::uint8_t> img = {10, 200, 30, 40, 50, 250};  // 3 × 2
    std::vector<std::uint8_t> copy = img;
    ASSERT_TRUE(stack_blur_gray8(img.data(), 3, 2, 3, 0, 0));
    EXPECT_EQ(img, copy);
    // Rows only: the two rows never mix.
    ASSERT_TRUE(stack_blur_gray8(img.data(), 3, 2, 3, 2, 0));
    EXPECT_EQ(img, reference_blur(copy, 3, 2, 2, 0));
    // Each row alone: the top row blurred as an image of one row.
    std::vector<std::uint8_t> top(copy.begin(), copy.begin() + 3);
    ASSERT_TRUE(stack_blur_gray8(top.data(), 3, 1, 3, 2, 0));
    EXPECT_EQ(std::vector<std::uint8_t>(img.begin(), img.begin() + 3), top);
    // A column of width 1: the row pass leaves each pixel alone.
    std::vector<std::uint8_t> column = {5, 90, 255, 0};
    std::vector<std::uint8_t> before = column;
    ASSERT_TRUE(stack_blur_gray8(column.data(), 1, 4, 1, 30, 0));
    EXPECT_EQ(column, before);
}

TEST(RasStackBlur, ThroughTheGrayFormatAndBottomUpRows)
{
    const unsigned w = 96, h = 64;
    std::vector<std::uint8_t> img(w * h, 0);
    for (unsigned y = 20; y < 44; ++y)
        for (unsigned x = 30; x < 66; ++x) img[y * w + x] = 255;
    std::vector<std::uint8_t> expected = reference_blur(img, w, h, 8, 8);
    rendering_buffer rbuf;
    // Stored bottom-up: row 0 is the last row in memory.
    std::vector<std::uint8_t> flipped(w * h);
    for (unsigned y = 0; y < h; ++y) std::copy_n(&img[y * w], w, &flipped[(h - 1 - y) * w]);
    // The buffer's lowest address goes in together with a negative stride, and row y then lies at
    // (h - 1 - y) * w.
    rbuf.attach(flipped.data(), w, h, -int(w));
    pixfmt_gray8_t pf(rbuf);
    ASSERT_TRUE(stack_blur_gray8(pf, 8, 8));
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) ASSERT_EQ(flipped[(h - 1 - y) * w + x], expected[y * w + x]) << x << "," << y;
    // Writes the reference image, which the loop above has matched against the blurred rows.
    test_support::write_png(test_support::test_output_dir() / "stack_blur_r8.png", w, h, expected.data(), int(w),
                            test_support::png_layout::gray8);
}

} // namespace
} // namespace ras
