/*
 * Checks that span_allocator capacity follows the requested length in fixed steps, and that a
 * failed growth leaves it empty but usable again.
 */
#include "raster/ras_span_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

// A stand-in colour: the allocator only needs a plain record.
struct test_color {
    std::uint8_t v, r, g, b, a;
};

using AllocHookGuard = test::alloc_hook_guard;

TEST(RasSpanAllocator, GrowsInSteps256AndReusesTheArray)
{
    span_allocator<test_color> alloc;
    EXPECT_EQ(alloc.span(), nullptr);
    EXPECT_EQ(alloc.max_span_len(), 0u);

    struct row {
        unsigned len, capacity;
        bool same_array;
    };
    // The rows share one allocator, so order matters: 100 stays within the 256 already held and
    // shrinks nothing, while 257 exceeds it and moves up to 512.
    const row rows[] = {
        {1, 256, false},
        {256, 256, true},
        {100, 256, true},
        {257, 512, false},
        {512, 512, true},
        {1000, 1024, false},
    };
    test_color* last = nullptr;
    for (const row& r : rows) {
        test_color* s = alloc.allocate(r.len);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(alloc.max_span_len(), r.capacity) << r.len;
        // Only reuse is asserted. After growth the heap may hand back the same address, so an
        // equal pointer there would prove nothing.
        if (r.same_array) {
            EXPECT_EQ(s, last) << r.len;
        }
        EXPECT_EQ(alloc.span(), s);
        for (unsigned i = 0; i < r.capacity; ++i) s[i] = test_color{1, 2, 3, 4, 5};  // all ours
        last = s;
    }
}

TEST(RasSpanAllocator, FailedGrowthLeavesNoArray)
{
    AllocHookGuard guard;
    span_allocator<test_color> alloc;
    ASSERT_NE(alloc.allocate(10), nullptr);
    ras_fail_allocations_after(0);
    EXPECT_NE(alloc.allocate(200), nullptr);  // fits: no allocation needed
    // 300 exceeds the 256 held, and the failed growth gives up the old array too, so pointers from
    // earlier calls are no longer valid.
    EXPECT_EQ(alloc.allocate(300), nullptr);
    EXPECT_EQ(alloc.span(), nullptr);
    EXPECT_EQ(alloc.max_span_len(), 0u);
    EXPECT_EQ(alloc.allocate(0xFFFFFFFFu), nullptr);  // rounding up would wrap: refused
    ras_fail_allocations_after(-1);
    EXPECT_NE(alloc.allocate(300), nullptr);
    EXPECT_EQ(alloc.max_span_len(), 512u);
}

} // namespace
} // namespace ras
