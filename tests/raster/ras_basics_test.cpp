/*
 * Pins down the small helpers the raster code rests on: path command tests, rounding, shifts,
 * rectangles and allocation. Tables of inputs and expected results cover the borders where a plain
 * C++ conversion or shift would be undefined or differ, such as out-of-range doubles, NaN and
 * large shift counts. The allocation test runs in a fixed order, since each step depends on the
 * pointers and the allocation limit left by the one before.
 */
#include "raster/ras_basics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace ras {
namespace {

constexpr std::int32_t imax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t imin = std::numeric_limits<std::int32_t>::min();
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(RasBasics, CommandTestsClassifyEveryCode)
{
    struct row {
        unsigned cmd;
        bool vertex, stop, move_to, curve, end_poly, close, closed;
    };
    // The low four bits hold the command and the higher ones flags. A close needs both command
    // 0x0F and flag 0x40, whereas is_closed looks at the flag alone, so 0x41 is closed without
    // being a close. Vertices are the codes 0x01 to 0x0E with no flags set.
    const row rows[] = {
        {0x00, false, true, false, false, false, false, false},
        {0x01, true, false, true, false, false, false, false},
        {0x02, true, false, false, false, false, false, false},
        {0x03, true, false, false, true, false, false, false},
        {0x04, true, false, false, true, false, false, false},
        {0x0E, true, false, false, false, false, false, false},
        {0x0F, false, false, false, false, true, false, false},
        {0x10, false, false, false, false, false, false, false},
        {0x1F, false, false, false, false, true, false, false},
        {0x4F, false, false, false, false, true, true, true},
        {0x5F, false, false, false, false, true, true, true},
        {0x6F, false, false, false, false, true, true, true},
        {0x7F, false, false, false, false, true, true, true},
        {0x8F, false, false, false, false, true, false, false},
        {0x41, false, false, false, false, false, false, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.cmd);
        EXPECT_EQ(is_vertex(r.cmd), r.vertex);
        EXPECT_EQ(is_stop(r.cmd), r.stop);
        EXPECT_EQ(is_move_to(r.cmd), r.move_to);
        EXPECT_EQ(is_curve(r.cmd), r.curve);
        EXPECT_EQ(is_end_poly(r.cmd), r.end_poly);
        EXPECT_EQ(is_close(r.cmd), r.close);
        EXPECT_EQ(is_closed(r.cmd), r.closed);
    }
    EXPECT_EQ(get_close_flag(0x7F), 0x40u);
    EXPECT_EQ(get_orientation(0x7F), 0x30u);
    EXPECT_EQ(get_orientation(0x4F), 0u);
}

TEST(RasBasics, RoundingHelpersFollowTheirNamedRule)
{
    struct row {
        double v;
        std::int32_t iround, uround, itrunc, even;
    };
    // Halves tell the columns apart: iround goes away from zero, uround matches adding 0.5 and
    // truncating, and iround_even picks the even neighbour. For -2.5 this gives -3, -2 and -2.
    // Out-of-range values stick to the nearest limit and NaN gives 0. For -2147483648.4 the added
    // 0.5 brings the sum back into range, so uround yields imin + 1.
    const row rows[] = {
        {2.5, 3, 3, 2, 2},
        {-2.5, -3, -2, -2, -2},
        {1.5, 2, 2, 1, 2},
        {-1.5, -2, -1, -1, -2},
        {0.49999999999999994, 1, 1, 0, 0},  // the sum with 0.5 rounds to 1.0 in double arithmetic
        {-0.3, 0, 0, 0, 0},
        {-0.7, -1, 0, 0, -1},
        {-76.8, -77, -76, -76, -77},
        {3e10, imax, imax, imax, imax},
        {-3e10, imin, imin, imin, imin},
        {2147483647.4, imax, imax, imax, imax},
        {-2147483648.4, imin, imin + 1, imin, imin},
        {nan, 0, 0, 0, 0},
        {inf, imax, imax, imax, imax},
        {-inf, imin, imin, imin, imin},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.v);
        EXPECT_EQ(iround(r.v), r.iround);
        EXPECT_EQ(uround(r.v), r.uround);
        EXPECT_EQ(itrunc(r.v), r.itrunc);
        EXPECT_EQ(iround_even(r.v), r.even);
    }
    EXPECT_EQ(itrunc64(-1.0), -1);
    EXPECT_EQ(itrunc64(1e30), std::numeric_limits<std::int64_t>::max());
}

TEST(RasBasics, ShiftsKeepSignAndMaskTheCount)
{
    struct row {
        std::int32_t v;
        unsigned n;
        std::int32_t shr;
        std::int32_t shl;
    };
    // Right shifts round down, not toward zero: -300 / 256 is about -1.17 and gives -2. Left
    // shifts drop the bits that leave the word, so imax by 31 keeps only its lowest bit, now the
    // sign.
    const row rows[] = {
        {-1, 4, -1, -16},
        {-16, 2, -4, -64},
        {256, 33, 128, 512},  // a count of 33 shifts by 1
        {imax, 31, 0, imin},
        {imin, 31, -1, 0},
        {0x40000000, 1, 0x20000000, imin},  // wraps instead of overflowing
        {-300, 8, -2, -76800},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.v);
        EXPECT_EQ(shr_int32(r.v, r.n), r.shr);
        EXPECT_EQ(shl_int32(r.v, r.n), r.shl);
    }
    EXPECT_EQ(shr_int16(std::int16_t(-1), 4), -1);
    EXPECT_EQ(shr_int16(std::int16_t(-32768), 15), -1);
    EXPECT_EQ(shr_int16(std::int16_t(1024), 3), 128);
}

TEST(RasBasics, EqualWithinEpsilonIsStrict)
{
    EXPECT_TRUE(is_equal_eps(1.0, 1.0 + 0.5e-14, 1e-14));
    // A difference exactly equal to the epsilon already counts as unequal.
    EXPECT_FALSE(is_equal_eps(0.0, 1e-14, 1e-14));
}

TEST(RasBasics, RectClipKeepsSharedEdgesAndRejectsDisjoint)
{
    struct row {
        rect_i a, b;
        bool result;
        rect_i clipped;
    };
    // The clipped coordinates are written even when the result is false. In the third row x1
    // becomes 5 and x2 becomes 4, an inverted rectangle that callers must not use. A shared edge
    // still counts, leaving a rectangle of zero width.
    const row rows[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, true, {10, 0, 10, 10}},   // touching on an edge
        {{0, 0, 4, 10}, {5, 0, 20, 10}, false, {5, 0, 4, 10}},      // ends left of the other
        {{0, 0, 10, 10}, {0, 11, 10, 20}, false, {0, 11, 10, 10}},  // below
        {{2, 2, 3, 3}, {0, 0, 99, 99}, true, {2, 2, 3, 3}},
    };
    for (const row& r : rows) {
        rect_i a = r.a;
        EXPECT_EQ(a.clip(r.b), r.result);
        EXPECT_EQ(a, r.clipped);
    }
    rect_i n(10, 20, 1, 2);
    EXPECT_EQ(n.normalize(), rect_i(1, 2, 10, 20));
    EXPECT_EQ(rect_i(), rect_i(0, 0, 0, 0));
    rect_d d(1.5, 2.5, 3.5, 4.5);
    EXPECT_EQ(d.x2, 3.5);
    EXPECT_TRUE(d.hit_test(2.0, 3.0));
}

TEST(RasBasics, AllocationReportsFailureWithoutThrowing)
{
    // A non-null start value makes it visible that a request for zero bytes succeeds and sets the
    // pointer to null.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_TRUE(ras_alloc(p, 0));
    EXPECT_EQ(p, nullptr);

    EXPECT_TRUE(ras_alloc(p, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(ras_free(p, 64));
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(ras_free_ptr(p));  // null: true at once

    double* d = nullptr;
    // A quarter of the largest size_t times 8 bytes exceeds what size_t can hold, so the byte
    // count must not be allowed to wrap into a small request.
    EXPECT_FALSE(ras_alloc_array(d, std::numeric_limits<std::size_t>::max() / 4));
    EXPECT_EQ(d, nullptr);

    ras_fail_allocations_after(1);
    EXPECT_TRUE(ras_alloc_array(d, 8));
    // A made-up non-null value, never dereferenced, shows that a failed allocation overwrites the
    // pointer with null.
    int* i = reinterpret_cast<int*>(8);
    EXPECT_FALSE(ras_alloc_array(i, 8));
    EXPECT_EQ(i, nullptr);
    // The limit has to be lifted before the retry, which would otherwise fail like the call above.
    ras_fail_allocations_after(-1);
    EXPECT_TRUE(ras_alloc_array(i, 8));
    ras_free(d);
    ras_free(i);
}

} // namespace
} // namespace ras
