/*
 * Exercises the growable arrays, the block allocator and the sort helpers, judging them by sizes,
 * capacities, block counts and pointer identity, which show whether memory was reused or replaced.
 * Failure paths are reached with ras_fail_allocations_after(n): n further allocations succeed, the
 * next one fails, and -1 lifts the limit. Each test here that sets such a limit also holds an
 * AllocHookGuard. The order of calls inside a test matters, because later expectations build on
 * the size, blocks and limit left by earlier ones.
 */
#include "raster/ras_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

using AllocHookGuard = test::alloc_hook_guard;

TEST(RasPodArray, CapacityGrowsWithoutKeepingContents)
{
    pod_array<int> a(10);
    EXPECT_EQ(a.size(), 10u);
    EXPECT_EQ(a.capacity(), 10u);
    a.zero();
    EXPECT_EQ(a[9], 0);
    // Remembered so that the smaller request below can be shown to reuse this very block.
    const int* block = a.data();

    EXPECT_TRUE(a.capacity(5));  // smaller: block kept, size reset
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.capacity(), 10u);
    EXPECT_EQ(a.data(), block);

    // The second argument is spare room on top of the size: 20 + 4 gives a capacity of 24, while
    // the size stays 20.
    EXPECT_TRUE(a.allocate(20, 4));
    EXPECT_EQ(a.size(), 20u);
    EXPECT_EQ(a.capacity(), 24u);

    // The source is read after the move on purpose: it must be left empty with a null pointer, so
    // that only one array owns the block.
    pod_array<int> moved(std::move(a));
    EXPECT_EQ(moved.size(), 20u);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.data(), nullptr);
}

TEST(RasPodArray, FailedGrowthLeavesAnEmptyArray)
{
    AllocHookGuard guard;
    pod_array<double> a(4);
    ras_fail_allocations_after(0);
    // Growing from 4 to 100 needs a new block. Unlike pod_vector, this array does not keep its old
    // contents when that fails, so size, capacity and pointer must all drop to empty together.
    EXPECT_FALSE(a.allocate(100));
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.capacity(), 0u);
    EXPECT_EQ(a.data(), nullptr);
    a.zero();  // harmless on the empty array
    // The two counts add up to 8000000000, which 32-bit arithmetic would wrap to 3705032704.
    EXPECT_FALSE(a.capacity(4000000000u, 4000000000u));  // count overflow is a failure, not a wrap
    ras_fail_allocations_after(-1);
    EXPECT_TRUE(a.allocate(100));
    EXPECT_EQ(a.size(), 100u);
}

TEST(RasPodVector, GrowsByDoublingKeepingContentsAndKeepsItsBlock)
{
    pod_vector<int> v;
    EXPECT_EQ(v.capacity(), 0u);
    // Starting from capacity 0, the 1st, 65th and 129th add each need a larger block, and the
    // contents must survive every change.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(v.add(i));
    EXPECT_EQ(v.size(), 200u);
    EXPECT_EQ(v.capacity(), 256u);  // 64, 128, 256
    for (int i = 0; i < 200; ++i) ASSERT_EQ(v[i], i);
    // Taken only after the last growth, since an earlier pointer would have been replaced along
    // the way.
    const int* block = v.data();
    v.remove_all();
    EXPECT_EQ(v.size(), 0u);
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(v.add(-i));
    EXPECT_EQ(v.data(), block);  // refilled to capacity without a new block
    v.remove_last();
    EXPECT_EQ(v.size(), 255u);
}

TEST(RasPodVector, FailedGrowthKeepsWhatWasThere)
{
    AllocHookGuard guard;
    pod_vector<double> v;
    // 64 elements fill the first block exactly, so the next add has to grow.
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(v.add(i));
    ras_fail_allocations_after(0);
    EXPECT_FALSE(v.add(64));
    EXPECT_EQ(v.size(), 64u);
    // The old elements are still readable, so growth must obtain the new block before it gives up
    // the old one.
    EXPECT_EQ(v[63], 63.0);
    ras_fail_allocations_after(-1);
    EXPECT_TRUE(v.add(64));
    EXPECT_EQ(v[64], 64.0);
    EXPECT_EQ(v[0], 0.0);
}

TEST(RasPodBvector, ElementsNeverMoveAndBlocksAreReused)
{
    pod_bvector<int, 2> v;  // 4 elements per block
    ASSERT_TRUE(v.add(0));
    // Callers may hold on to element addresses while adding: new elements go into further blocks
    // instead of a larger copy.
    const int* first = &v[0];
    for (int i = 1; i < 9; ++i) ASSERT_TRUE(v.add(i));
    EXPECT_EQ(&v[0], first);
    EXPECT_EQ(v.size(), 9u);
    EXPECT_EQ(v.num_blocks(), 3u);
    for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(v[i], int(i));
    // Neighbours wrap around as in a closed polygon: before index 0 comes the last element, after
    // index 8 the first.
    EXPECT_EQ(v.prev(0), 8);
    EXPECT_EQ(v.next(8), 0);
    EXPECT_EQ(v.curr(4), 4);
    EXPECT_EQ(v.last(), 8);

    v.modify_last(80);
    EXPECT_EQ(v.last(), 80);
    v.cut_at(5);
    EXPECT_EQ(v.size(), 5u);
    v.cut_at(7);  // not shorter: nothing happens
    EXPECT_EQ(v.size(), 5u);
    v.remove_last();
    EXPECT_EQ(v.size(), 4u);

    // remove_all keeps the blocks: refilling needs no allocation at all.
    AllocHookGuard guard;
    v.remove_all();
    ras_fail_allocations_after(0);
    // Three blocks of 4 hold exactly 12 elements, so this loop must pass with every allocation
    // refused.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(v.add(-i));
    EXPECT_FALSE(v.add(99));  // a fourth block would be needed
    EXPECT_EQ(v.size(), 12u);
    EXPECT_EQ(v.num_blocks(), 3u);
}

TEST(RasPodBvector, BlockTableGrowsByItsIncrement)
{
    // Five blocks are needed for 10 elements. The table has room for 3, then 6 entries, hence
    // max_blocks 6 with num_blocks 5.
    pod_bvector<std::uint8_t, 1> v(3);  // 2 per block, table +3 entries
    for (int i = 0; i < 10; ++i) v.add(std::uint8_t(i));
    EXPECT_EQ(v.num_blocks(), 5u);
    EXPECT_EQ(v.max_blocks(), 6u);
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(v[i], i);
}

TEST(RasPodBvector, FailedBlockOrTableLeavesTheVectorUsable)
{
    AllocHookGuard guard;
    pod_bvector<double, 1> v(1);  // every new block also needs a bigger table
    // These two elements fill the only block and the one-entry table, so the third add needs two
    // allocations, table first and then block.
    v.add(1.0);
    v.add(2.0);
    ras_fail_allocations_after(0);  // the table fails
    EXPECT_FALSE(v.add(3.0));
    ras_fail_allocations_after(1);  // the table succeeds, the block fails
    EXPECT_FALSE(v.add(3.0));
    // Neither failed attempt may count the element or the block, or the retry below would store
    // 3.0 at the wrong index.
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v.num_blocks(), 1u);
    ras_fail_allocations_after(-1);
    EXPECT_TRUE(v.add(3.0));
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[2], 3.0);
}

TEST(RasPodBvector, ContinuousBlockSkipsTheTailOfABlock)
{
    struct row {
        unsigned filled, n;
        int index;
        unsigned size_after;
    };
    // A run must lie within one block of 4. With 3 filled and 2 wanted, index 3 is skipped, the
    // run takes 4 and 5, and the size becomes 6 because the skipped slot counts. A refused run
    // returns -1 and leaves the size alone.
    const row rows[] = {
        {0, 3, 0, 3},
        {3, 1, 3, 4},
        {3, 2, 4, 6},  // one slot left: skipped, the run starts the next block
        {4, 3, 4, 7},
        {1, 4, -1, 1},  // not below the block size
        {2, 0, 2, 2},
    };
    for (const row& r : rows) {
        pod_bvector<int, 2> v;
        for (unsigned i = 0; i < r.filled; ++i) v.add(int(i));
        EXPECT_EQ(v.allocate_continuous_block(r.n), r.index) << r.filled << "+" << r.n;
        EXPECT_EQ(v.size(), r.size_after);
    }

    AllocHookGuard guard;
    pod_bvector<int, 2> v;
    for (int i = 0; i < 3; ++i) v.add(i);
    ras_fail_allocations_after(0);
    // The run does not fit in the one slot left, and the block it needs is refused. The size stays
    // 3, so the tail is not skipped on failure.
    EXPECT_EQ(v.allocate_continuous_block(2), -1);
    EXPECT_EQ(v.size(), 3u);
}

TEST(RasBlockAllocator, PiecesShareBlocksAndHonourAlignment)
{
    block_allocator a(64, 2);
    EXPECT_EQ(a.allocate(0), nullptr);
    std::uint8_t* p1 = a.allocate(10);
    std::uint8_t* p2 = a.allocate(5);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p2, p1 + 10);
    EXPECT_EQ(a.num_blocks(), 1u);

    std::uint8_t* p3 = a.allocate(8, 8);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p3) % 8, 0u);
    // At most 7 bytes of padding may precede an 8-byte aligned piece, so it starts less than 8
    // bytes after the end of p2.
    EXPECT_GE(p3, p2 + 5);
    EXPECT_LT(p3, p2 + 5 + 8);

    std::uint8_t* big = a.allocate(1000, 16);  // larger than a block: a block of its own
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % 16, 0u);
    EXPECT_EQ(a.num_blocks(), 2u);
    std::fill(big, big + 1000, 0xAB);  // all of it is ours (ASan checks)

    // Two pieces of 60 bytes cannot share a block of 64, so 20 pieces call for many blocks. An
    // alignment of 0 must be accepted as well.
    for (int i = 0; i < 20; ++i) ASSERT_NE(a.allocate(60, 0), nullptr);
    EXPECT_GE(a.num_blocks(), 20u);

    a.remove_all();
    EXPECT_EQ(a.num_blocks(), 0u);
    EXPECT_NE(a.allocate(3), nullptr);
}

TEST(RasBlockAllocator, FailedBlockReturnsNullAndKeepsState)
{
    AllocHookGuard guard;
    block_allocator a(32, 1);
    ASSERT_NE(a.allocate(30), nullptr);
    ras_fail_allocations_after(0);
    // 30 of 32 bytes are taken, so 8 more need a new block. The old one must stay current when
    // that fails, or its last 2 bytes would be lost.
    EXPECT_EQ(a.allocate(8), nullptr);
    EXPECT_EQ(a.num_blocks(), 1u);
    EXPECT_EQ(a.rest(), 2u);
    EXPECT_NE(a.allocate(2), nullptr);  // what is left of the block still serves
    ras_fail_allocations_after(-1);
    EXPECT_NE(a.allocate(8), nullptr);
    EXPECT_EQ(a.num_blocks(), 2u);
}

TEST(RasSort, QuickSortMatchesStdSort)
{
    // A fixed seed gives the same input on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // 9, 10 and 11 surround the length at which the sort changes from insertion to partitioning.
    const unsigned sizes[] = {0, 1, 2, 3, 9, 10, 11, 17, 100, 1000, 5000};
    for (unsigned n : sizes) {
        for (int kind = 0; kind < 4; ++kind) {
            std::vector<int> v(n);
            for (unsigned i = 0; i < n; ++i) {
                switch (kind) {
                case 0: v[i] = int(rng() % 1000); break;   // random with repeats
                case 1: v[i] = int(n - i); break;          // reversed
                case 2: v[i] = 5; break;                   // all equal
                default: v[i] = int(i % 3); break;         // few distinct values
                }
            }
            std::vector<int> want = v;
            std::sort(want.begin(), want.end());
            // The adaptor works on the vector's own storage, so the sorted result shows up in v
            // itself.
            pod_array_adaptor<int> arr(v.data(), n);
            quick_sort(arr, [](int a, int b) { return a < b; });
            EXPECT_EQ(v, want) << "n=" << n << " kind=" << kind;
        }
    }
}

TEST(RasSort, InconsistentOrderingStaysInBounds)
{
    // A comparator that answers true for everything is a caller's bug; the sort must still stay
    // inside the array (ASan watches) and end.
    std::vector<int> v(300);
    // 7 and 300 share no factor, so each value from 0 to 299 occurs exactly once. After the
    // std::sort below, a lost or doubled element would show as v[i] != i.
    for (unsigned i = 0; i < v.size(); ++i) v[i] = int(i * 7 % 300);
    pod_array_adaptor<int> arr(v.data(), unsigned(v.size()));
    quick_sort(arr, [](int, int) { return true; });
    std::sort(v.begin(), v.end());
    for (unsigned i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], int(i));  // only permuted
}

TEST(RasSort, NineElementsUseInsertionTenPartitionFirst)
{
    // The first comparison tells the strategy apart: insertion sort compares elements 1 and 0,
    // the partition first moves the middle element to the front and compares the last with the
    // second.
    for (unsigned n : {9u, 10u}) {
        std::vector<int> v(n);
        for (unsigned i = 0; i < n; ++i) v[i] = int(i);
        pod_array_adaptor<int> arr(v.data(), n);
        // -1 means no comparison seen yet, which works because the elements are never negative.
        int first_a = -1, first_b = -1;
        quick_sort(arr, [&](int a, int b) {
            if (first_a < 0) { first_a = a; first_b = b; }
            return a < b;
        });
        if (n == 9) {
            EXPECT_EQ(first_a, 1);
            EXPECT_EQ(first_b, 0);
        } else {
            EXPECT_EQ(first_a, 9);
            EXPECT_EQ(first_b, 1);
        }
        for (unsigned i = 0; i < n; ++i) EXPECT_EQ(v[i], int(i));
    }
}

TEST(RasSort, SortsBlockVectorsAndAbstractArrays)
{
    pod_bvector<int, 3> bv;
    // 37 and 50 share no factor, so this is a permutation of 0 to 49. It spans seven blocks of 8,
    // so the sort cannot rely on contiguous storage.
    for (int i = 0; i < 50; ++i) bv.add((i * 37) % 50);
    quick_sort(bv, [](int a, int b) { return a > b; });
    for (unsigned i = 0; i < 50; ++i) EXPECT_EQ(bv[i], int(49 - i));

    // The sort needs no more than size and at, so a class with virtual accessors works as well as
    // the built-in containers.
    struct vec_array : array_base<int> {
        std::vector<int> v{3, 1, 2};
        unsigned size() const override { return unsigned(v.size()); }
        int& at(unsigned i) override { return v[i]; }
        const int& at(unsigned i) const override { return v[i]; }
    } abstract;
    quick_sort(abstract, [](int a, int b) { return a < b; });
    EXPECT_EQ(abstract.v, (std::vector<int>{1, 2, 3}));
}

TEST(RasSort, RemoveDuplicatesKeepsOneOfEachRun)
{
    struct row {
        std::vector<int> in;
        std::vector<int> front;
    };
    const row rows[] = {
        {{1, 1, 2, 2, 2, 3}, {1, 2, 3}},
        {{}, {}},
        {{4}, {4}},
        {{7, 7, 7}, {7}},
        {{1, 2, 1}, {1, 2, 1}},  // only neighbours count
    };
    for (const row& r : rows) {
        std::vector<int> v = r.in;
        pod_array_adaptor<int> arr(v.data(), unsigned(v.size()));
        // The return value is the number of elements kept at the front. What lies behind them is
        // not checked, and the vector itself is not shortened.
        unsigned n = remove_duplicates(arr, [](int a, int b) { return a == b; });
        EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + n), r.front);
    }
}

} // namespace
} // namespace ras
