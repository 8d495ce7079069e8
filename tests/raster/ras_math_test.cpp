#include "raster/ras_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace ras {
namespace {

TEST(RasMath, SqrtTablesFollowTheirRules)
{
    const std::uint16_t head[] = {0, 2048, 2896, 3547, 4096};
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(g_sqrt_table[i], head[i]);
    EXPECT_EQ(g_sqrt_table[1023], 65504);
    for (unsigned i = 0; i < 1024; ++i)
        ASSERT_EQ(g_sqrt_table[i], std::lround(std::sqrt(double(i)) * 2048.0)) << i;

    struct row { unsigned i; int bit; };
    const row bits[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {127, 6}, {128, 7}, {255, 7}};
    for (const row& r : bits) EXPECT_EQ(g_elder_bit_table[r.i], r.bit) << r.i;
}

TEST(RasMath, FastSqrtProbes)
{
    struct row { std::uint32_t v, root; };
    const row rows[] = {
        {0, 0}, {1, 1}, {3, 1}, {4, 2}, {1023, 31}, {1024, 32},
        {65536, 256}, {1u << 30, 32768},
        {0xFFFFFFFFu, 65504},  // the table's last entry, unshifted
    };
    for (const row& r : rows) EXPECT_EQ(fast_sqrt(r.v), r.root) << r.v;
}

TEST(RasMath, FastSqrtStaysCloseBelowTheTrueRoot)
{
    // Dropping low bits before the lookup loses at most one part in 512 plus the final truncation.
    for (std::uint64_t v = 0; v <= 0xFFFFFFFFull; v = v * 3 / 2 + 7) {
        double exact = std::sqrt(double(v));
        double got = fast_sqrt(static_cast<std::uint32_t>(v));
        ASSERT_LE(got, exact + 1e-9) << v;
        ASSERT_GE(got, exact * (1.0 - 1.0 / 512) - 1.0) << v;
    }
}

TEST(RasMath, FastSqrtFindsTheTopBitAsTheByteTableDoes)
{
    // The shift before the lookup comes from the highest set bit; the byte-by-byte table walk is
    // the reference for it at both sides of every bit length and at random values between.
    auto by_table = [](std::uint32_t v) {
        int bit = v >= (1u << 24) ? g_elder_bit_table[v >> 24] + 24
                  : (v >> 16) & 0xFF ? g_elder_bit_table[(v >> 16) & 0xFF] + 16
                  : (v >> 8) & 0xFF  ? g_elder_bit_table[(v >> 8) & 0xFF] + 8
                                     : g_elder_bit_table[v & 0xFF];
        int shift = 11;
        bit -= 9;
        if (bit > 0) {
            bit = (bit >> 1) + (bit & 1);
            shift -= bit;
            v >>= (bit << 1);
        }
        return std::uint32_t(g_sqrt_table[v] >> shift);
    };
    std::mt19937 rng(7);
    for (int b = 0; b <= 32; ++b) {
        const std::uint64_t top = std::uint64_t(1) << b;
        for (std::uint64_t v : {top - 2, top - 1, top, top + 1, top + 2}) {
            if (v > 0xFFFFFFFFu) continue;
            ASSERT_EQ(fast_sqrt(std::uint32_t(v)), by_table(std::uint32_t(v))) << v;
        }
        for (int i = 0; b < 32 && i < 2000; ++i) {
            const std::uint32_t v = std::uint32_t(top | (rng() & (top - 1)));
            ASSERT_EQ(fast_sqrt(v), by_table(v)) << v;
        }
    }
}

TEST(RasMath, BesselMatchesTheLibraryAndItsEdges)
{
    EXPECT_EQ(besj(0.0, 0), 1.0);
    EXPECT_EQ(besj(0.0, 1), 0.0);
    EXPECT_EQ(besj(2.0, -1), 0.0);
    EXPECT_EQ(besj(std::numeric_limits<double>::quiet_NaN(), 0), 0.0);
    const double xs[] = {0.5, 1.0, 2.5, 5.0, 7.3, 12.0, 30.0};
    for (double x : xs) {
        for (int n = 0; n <= 3; ++n) {
            double want = std::cyl_bessel_j(double(n), x);
            EXPECT_NEAR(besj(x, n), want, 1e-5) << x << " " << n;
            // J_n(−x) = (−1)^n J_n(x)
            EXPECT_NEAR(besj(-x, n), (n & 1) ? -want : want, 1e-5) << -x << " " << n;
        }
    }
    EXPECT_NEAR(besj(1e6, 1), std::cyl_bessel_j(1.0, 1e6), 1e-9);
}

TEST(RasMath, IntersectionOfLinesAndParallelCase)
{
    double x = -1, y = -1;
    EXPECT_TRUE(calc_intersection(0, 0, 10, 10, 0, 10, 10, 0, &x, &y));
    EXPECT_DOUBLE_EQ(x, 5.0);
    EXPECT_DOUBLE_EQ(y, 5.0);
    // Lines, not segments: the crossing may lie beyond both.
    EXPECT_TRUE(calc_intersection(0, 0, 1, 0, 5, 1, 5, 2, &x, &y));
    EXPECT_DOUBLE_EQ(x, 5.0);
    EXPECT_DOUBLE_EQ(y, 0.0);

    x = y = 42;
    EXPECT_FALSE(calc_intersection(0, 0, 10, 0, 0, 1, 10, 1, &x, &y));
    EXPECT_FALSE(calc_intersection(0, 0, std::nan(""), 0, 0, 1, 10, 2, &x, &y));
    EXPECT_EQ(x, 42.0);
    EXPECT_EQ(y, 42.0);
}

TEST(RasMath, CrossProductSignAndDistance)
{
    // With y pointing down, a point below the left-to-right line gives a negative value.
    EXPECT_EQ(cross_product(0, 0, 10, 0, 5, 5), -50.0);
    EXPECT_EQ(cross_product(0, 0, 10, 0, 5, -5), 50.0);
    EXPECT_EQ(cross_product(0, 0, 10, 0, 20, 0), 0.0);
    EXPECT_EQ(calc_distance(1, 1, 4, 5), 5.0);
}

} // namespace
} // namespace ras
