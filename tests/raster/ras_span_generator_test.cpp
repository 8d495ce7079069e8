/*
 * Drives a generator and a converter over one shared span_allocator: prepare sizes the array,
 * generate fills it and returns its start, and the converter then edits the same pixels in place.
 * prepare has to come first, because ramp_generator writes through span() without checking for
 * null or length.
 */
#include "raster/ras_span_generator.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

struct test_color {
    std::uint8_t v, a;
};

using AllocHookGuard = test::alloc_hook_guard;

// A ramp: the value of pixel x of row y is x + y.
class ramp_generator : public span_generator<test_color> {
public:
    using span_generator::span_generator;
    test_color* generate(int x, int y, unsigned len)
    {
        test_color* span = allocator().span();
        for (unsigned i = 0; i < len; ++i) span[i] = {std::uint8_t(x + y + int(i)), 255};
        return span;
    }
};

struct halve_alpha {
    int calls = 0;
    void convert(test_color* span, int, int, unsigned len)
    {
        ++calls;
        for (unsigned i = 0; i < len; ++i) span[i].a /= 2;
    }
};

TEST(RasSpanGenerator, PrepareThenGenerateIntoTheSharedArray)
{
    span_allocator<test_color> alloc;
    ramp_generator gen(alloc);
    EXPECT_EQ(&gen.allocator(), &alloc);
    ASSERT_TRUE(gen.prepare(12));
    EXPECT_EQ(alloc.max_span_len(), 256u);
    test_color* span = gen.generate(10, 2, 3);
    EXPECT_EQ(span, alloc.span());
    EXPECT_EQ(span[0].v, 12);
    EXPECT_EQ(span[2].v, 14);
}

TEST(RasSpanGenerator, PrepareReportsMissingMemory)
{
    AllocHookGuard guard;
    span_allocator<test_color> alloc;
    ramp_generator gen(alloc);
    // Zero length succeeds but must leave room for fewer than 10 pixels; otherwise prepare(10)
    // below would fit without allocating and return true.
    EXPECT_TRUE(gen.prepare(0));
    ras_fail_allocations_after(0);
    EXPECT_FALSE(gen.prepare(10));
}

TEST(RasSpanConverter, ConvertsInPlaceAndReturnsTheInnerArray)
{
    span_allocator<test_color> alloc;
    ramp_generator gen(alloc);
    halve_alpha conv;
    span_converter<ramp_generator, halve_alpha> sc(gen, conv);
    ASSERT_TRUE(sc.prepare(4));
    test_color* span = sc.generate(0, 0, 4);
    EXPECT_EQ(span, alloc.span());
    // The converter runs once for the whole span, not per pixel. It leaves v at 0 + 0 + i and
    // halves alpha by integer division, 255 to 127.
    EXPECT_EQ(conv.calls, 1);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(span[i].v, i);
        EXPECT_EQ(span[i].a, 127);
    }
}

} // namespace
} // namespace ras
