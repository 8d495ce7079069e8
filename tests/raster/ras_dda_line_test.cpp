/*
 * Steps integer line interpolators and checks where they land: an even walk between two values, a
 * fixed-point ramp, and a pixel walk along a line given in 1/256 pixel units. In these walks a
 * step comes first and the position is read after it, so the start value is not among the results
 * and as many steps as the count reach the end.
 */
#include "raster/ras_dda_line.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace ras {
namespace {

// The interpolator is taken by value, so the caller's copy is not advanced. The result holds n
// values, the last one read after the nth step.
std::vector<int> steps(dda2_line_interpolator d, int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        d.inc();
        out.push_back(d.y());
    }
    return out;
}

TEST(RasDda2, ForwardAndBackwardSequences)
{
    struct row {
        int y1, y2, count;
        std::vector<int> values;
    };
    const row forward[] = {
        {0, 10, 4, {2, 5, 7, 10}},
        {10, 0, 4, {7, 5, 2, 0}},
        {0, -10, 4, {-3, -5, -8, -10}},
        {5, 5, 3, {5, 5, 5}},
        {0, 3, 3, {1, 2, 3}},
    };
    for (const row& r : forward)
        EXPECT_EQ(steps(dda2_line_interpolator(r.y1, r.y2, r.count), r.count), r.values)
            << r.y1 << "->" << r.y2;

    // Backward-adjusted from 0: the remainder is spent half a step earlier.
    const row backward[] = {
        {0, 10, 4, {3, 6, 8, 11}},
        {0, -10, 4, {-2, -4, -7, -9}},
        {0, 7, 3, {3, 5, 8}},
    };
    for (const row& r : backward)
        EXPECT_EQ(steps(dda2_line_interpolator::backward(r.y2, r.count), r.count), r.values) << r.y2;
}

TEST(RasDda2, EveryForwardWalkEndsExactlyAndEvenly)
{
    const int ends[] = {-1000, -257, -10, -1, 0, 1, 3, 10, 255, 256, 1000, 65536};
    const int counts[] = {1, 2, 3, 4, 7, 10, 64, 255, 1000};
    for (int y1 : {-300, 0, 17}) {
        for (int d : ends) {
            for (int count : counts) {
                dda2_line_interpolator li(y1, y1 + d, count);
                EXPECT_EQ(li.y(), y1);
                int prev = y1;
                // Integer division truncates toward zero, so a negative d is biased first: for d =
                // -10, count = 4, (-10 - 4 + 1) / 4 = -13 / 4 = -3, the floor of -2.5.
                int lo = d >= 0 ? d / count : (d - count + 1) / count;  // floor(d / count)
                for (int i = 0; i < count; ++i) {
                    li.inc();
                    int step = li.y() - prev;
                    ASSERT_TRUE(step == lo || step == lo + 1) << y1 << " " << d << " " << count;
                    prev = li.y();
                }
                ASSERT_EQ(li.y(), y1 + d) << y1 << " " << d << " " << count;
                // dec walks back with steps of the same two sizes (its error term is not rewound
                // exactly, so it need not retrace the same pixels).
                for (int i = 0; i < count; ++i) {
                    li.dec();
                    // The subtraction is reversed so that a step back has the same sign as a step
                    // forward and the same two bounds apply. On entry prev still holds the end
                    // value of the forward walk.
                    int back = prev - li.y();
                    ASSERT_TRUE(back == lo || back == lo + 1) << y1 << " " << d << " " << count;
                    prev = li.y();
                }
            }
        }
    }
}

TEST(RasDda2, DegenerateCountsDoNotFault)
{
    for (int count : {0, -5, std::numeric_limits<int>::min()}) {
        dda2_line_interpolator li(0, 10, count);
        EXPECT_EQ(li.y(), 0);
        li.inc();
        li.dec();
        dda2_line_interpolator b = dda2_line_interpolator::backward(10, count);
        b.inc();
    }
    // A difference beyond 32 bits is cut, not wrapped: the walk still heads the right way.
    const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // hi - lo is 2^32 - 1, which would wrap to -1 in 32 bits and send the walk downward. Only the
    // direction is checked, not the size of the step.
    dda2_line_interpolator wide(lo, hi, 2);
    wide.inc();
    EXPECT_GT(wide.y(), lo);
}

TEST(RasDda, FixedPointRampAndZeroCount)
{
    // Colour ramps: 14 fraction bits, whole values out.
    dda_line_interpolator<14> d(0, 255, 4);
    std::vector<int> got;
    for (int i = 0; i < 4; ++i) {
        d.inc();
        got.push_back(d.y());
    }
    // Each step adds 255 / 4 = 63.75 and the fraction is kept between steps; reading drops it, so
    // 127.5 gives 127 and the fourth step still reaches 255.
    EXPECT_EQ(got, (std::vector<int>{63, 127, 191, 255}));

    dda_line_interpolator<14> down(200, 100, 3);
    down.inc();
    // -1638400 / 3 truncates to -546133, and the shift then rounds down to -34, so the expected
    // value is 166.
    EXPECT_EQ(down.y(), 200 + ((-100 * 16384 / 3) >> 14));  // the increment truncates toward zero

    dda_line_interpolator<14> zero(10, 20, 0);  // counts as 1
    zero.inc();
    EXPECT_EQ(zero.y(), 20);

    dda_line_interpolator<8, 4> half(0, 16, 16);  // y in 1/16 units
    half.inc();
    // One step covers a whole unit, which reads as 16 because four fraction bits stay in the
    // result.
    EXPECT_EQ(half.y(), 16);
}

TEST(RasLineBresenham, MajorAxisLengthAndDirection)
{
    struct row {
        int x1, y1, x2, y2;
        bool ver;
        int len, inc;
    };
    // The length counts pixel boundaries crossed on the longer axis, not the distance: -1 and -300
    // lie in pixels -1 and -2, giving 1. An axis is vertical only when its pixel distance is
    // strictly greater.
    const row rows[] = {
        {0, 0, 10 * 256, 10 * 256, false, 10, 1},  // an exact diagonal is horizontal
        {0, 0, 0, -5 * 256, true, 5, -1},
        {0, 0, 3 * 256, 7 * 256, true, 7, 1},
        {5 * 256, 0, -2 * 256, 1 * 256, false, 7, -1},
        {100, 100, 200, 200, false, 0, 1},  // inside one pixel: nothing to step
        {-1, 0, -300, 0, false, 1, -1},     // line_lr rounds toward minus infinity: -1 → -1, -300 → -2
    };
    for (const row& r : rows) {
        line_bresenham_interpolator li(r.x1, r.y1, r.x2, r.y2);
        EXPECT_EQ(li.is_ver(), r.ver) << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2;
        EXPECT_EQ(li.len(), r.len);
        EXPECT_EQ(li.inc(), r.inc);
    }
    EXPECT_EQ(line_lr(-1), -1);
    EXPECT_EQ(line_lr(255), 0);
    EXPECT_EQ(line_lr(-256), -1);
    EXPECT_EQ(line_lr(-257), -2);
}

TEST(RasLineBresenham, StepsWalkEveryPixelOfTheMajorAxis)
{
    line_bresenham_interpolator h(0, 0, 10 * 256, 5 * 256);
    ASSERT_FALSE(h.is_ver());
    std::vector<int> ys;
    for (int i = 0; i < h.len(); ++i) {
        h.hstep();
        ys.push_back(h.y2());
    }
    EXPECT_EQ(h.x1(), 10);
    // The slope is one half, so the exact heights 0.5, 1, 1.5, 2 … 5 are rounded down to whole
    // pixels.
    EXPECT_EQ(ys, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5}));

    line_bresenham_interpolator v(4 * 256, 0, 0, -4 * 256);  // exact diagonal: horizontal again
    EXPECT_FALSE(v.is_ver());
    line_bresenham_interpolator u(0, 0, 2 * 256, -4 * 256);
    ASSERT_TRUE(u.is_ver());
    // On a vertical walk y is the axis stepped by one pixel each time, here downward four times,
    // while x follows the slope and ends on 2.
    for (int i = 0; i < u.len(); ++i) u.vstep();
    EXPECT_EQ(u.y1(), -4);
    EXPECT_EQ(u.x2(), 2);
}

} // namespace
} // namespace ras
