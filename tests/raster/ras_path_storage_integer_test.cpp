/*
 * Checks paths stored as 16-bit or 32-bit integers in units of 1/64 pixel, and the adaptors that
 * replay their serialized bytes. A vertex packs its 2-bit command into the lowest bit of x and of
 * y, so a path needs no separate command array. Closing commands are not stored; they are produced
 * while reading, both by the storage classes and by the adaptors. The tests go from a single
 * vertex to whole paths, then to the byte layout and to replaying it with an offset and a scale.
 */
#include "raster/ras_path_storage_integer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

using test::read;
using test::vtx;

constexpr unsigned close_cmd = path_cmd_end_poly | path_flags_close;

TEST(RasPathStorageInteger, VertexKeepsTheCommandInTheLowBits)
{
    const vertex_integer<std::int16_t> v(-3, 5, 2);
    // Code 2 is binary 10: its low bit 0 goes into x, giving -3 * 2 = -6, and its high bit 1 goes
    // into y, giving 5 * 2 + 1 = 11.
    EXPECT_EQ(v.x, -6);
    EXPECT_EQ(v.y, 11);
    double x, y;
    EXPECT_EQ(v.vertex(&x, &y), path_cmd_curve3);
    EXPECT_EQ(x, -3.0 / 64);
    EXPECT_EQ(y, 5.0 / 64);

    struct row {
        unsigned flag;
        unsigned cmd;
    };
    for (const row r : {row{0, path_cmd_move_to}, row{1, path_cmd_line_to}, row{2, path_cmd_curve3},
                        row{3, path_cmd_curve4}}) {
        // A coordinate this large needs the 32-bit type; its sign and value must survive beside
        // each of the four codes.
        const vertex_integer<std::int32_t> w(-1000000, 7, r.flag);
        EXPECT_EQ(w.code(), r.flag);
        EXPECT_EQ(w.vertex(&x, &y, 10, 20, 2), r.cmd);
        // The offset is added after scaling, so it is in output pixels and is not scaled itself.
        EXPECT_EQ(x, 10 + -1000000.0 / 64 * 2);
        EXPECT_EQ(y, 20 + 7.0 / 64 * 2);
    }
}

TEST(RasPathStorageInteger, SixteenBitCoordinatesLoseTheirTopBits)
{
    // 16384 units (256 px) no longer fits after the shift: it wraps to −16384.
    const vertex_integer<std::int16_t> v(16383, 16384, 1);
    // 16383 is the largest value that fits: 16383 * 2 + 1 = 32767.
    EXPECT_EQ(v.raw_x(), 16383);
    EXPECT_EQ(v.raw_y(), -16384);
}

// move_to A, line_to B, line_to C, move_to D, line_to E in 1/64 pixel.
template <class Path>
void fill_two_contours(Path& p)
{
    p.move_to(64, 128);
    p.line_to(640, 128);
    p.line_to(640, 640);
    p.move_to(-64, -64);
    p.line_to(0, 320);
}

TEST(RasPathStorageInteger, ReadingClosesEveryContour)
{
    path_storage_integer32 p;
    fill_two_contours(p);
    // The closes appear before the second move_to and at the end, although fill_two_contours never
    // asks for one. Coordinates come back in pixels: 640 / 64 = 10.
    const std::vector<vtx> expected{
        {path_cmd_move_to, 1, 2}, {path_cmd_line_to, 10, 2}, {path_cmd_line_to, 10, 10},
        {close_cmd, 0, 0},        {path_cmd_move_to, -1, -1}, {path_cmd_line_to, 0, 5},
        {close_cmd, 0, 0},
    };
    EXPECT_EQ(read(p), expected);
    EXPECT_EQ(read(p), expected) << "rewind starts again";

    path_storage_integer16 p16;
    fill_two_contours(p16);
    EXPECT_EQ(read(p16), expected);
}

TEST(RasPathStorageInteger, ASingleVertexYieldsNothing)
{
    path_storage_integer16 p;
    EXPECT_TRUE(read(p).empty());
    p.move_to(1, 1);
    EXPECT_TRUE(read(p).empty());
}

TEST(RasPathStorageInteger, CurvesStoreEveryPointWithItsCode)
{
    path_storage_integer32 p;
    p.move_to(0, 0);
    p.curve3(64, 0, 64, 64);
    p.curve4(1, 2, 3, 4, 5, 6);
    // Adds no vertex: the size stays at 1 + 2 + 3 = 6.
    p.close_polygon();
    ASSERT_EQ(p.size(), 6u);
    const unsigned codes[] = {0, 2, 2, 3, 3, 3};
    for (unsigned i = 0; i < 6; ++i) {
        std::int32_t x, y;
        EXPECT_EQ(p.vertex_at(i, &x, &y), codes[i]) << i;
        // Index 4 is the second control point of the curve4. vertex_at returns the stored
        // integers, without the division by 64.
        if (i == 4) {
            EXPECT_EQ(x, 3);
            EXPECT_EQ(y, 4);
        }
    }
}

TEST(RasPathStorageInteger, ByteSizeAndBoundingRect)
{
    path_storage_integer16 p16;
    path_storage_integer32 p32;
    EXPECT_EQ(p32.bounding_rect(), rect_d(0, 0, 0, 0));
    fill_two_contours(p16);
    fill_two_contours(p32);
    // Five vertices take 4 bytes each with 16-bit coordinates and 8 bytes each with 32-bit ones.
    EXPECT_EQ(p16.byte_size(), 20u);
    EXPECT_EQ(p32.byte_size(), 40u);
    EXPECT_EQ(p32.bounding_rect(), rect_d(-1, -1, 10, 10));

    path_storage_integer32 one;
    one.move_to(64, -128);
    // The box of a single vertex is that point alone; the origin must not be drawn into it.
    EXPECT_EQ(one.bounding_rect(), rect_d(1, -2, 1, -2));
}

TEST(RasPathStorageInteger, RemoveAllEmptiesAndAFailedVertexIsReported)
{
    test::alloc_hook_guard guard;
    path_storage_integer32 p;
    // From here the next allocation fails, so the very first vertex finds no memory. The argument
    // -1 below lets allocations succeed again.
    ras_fail_allocations_after(0);
    p.move_to(1, 1);
    EXPECT_TRUE(p.out_of_memory());
    EXPECT_EQ(p.size(), 0u);
    ras_fail_allocations_after(-1);
    // Also clears the error state, which makes the path usable again after a failure.
    p.remove_all();
    EXPECT_FALSE(p.out_of_memory());
    fill_two_contours(p);
    p.remove_all();
    EXPECT_EQ(p.size(), 0u);
}

TEST(RasPathStorageInteger, SerializedBytesAreLittleEndianXThenY)
{
    path_storage_integer16 p16;
    p16.move_to(-3, 5);
    std::vector<std::uint8_t> b16(p16.byte_size());
    p16.serialize(b16.data());
    // move_to has code 0, so x is stored as -6, or 0xFFFA, and y as 10, or 0x000A, each with its
    // low byte first.
    EXPECT_EQ(b16, (std::vector<std::uint8_t>{0xFA, 0xFF, 0x0A, 0x00}));

    path_storage_integer32 p32;
    p32.line_to(0x12345, -1);
    std::vector<std::uint8_t> b32(p32.byte_size());
    p32.serialize(b32.data());
    // line_to has code 1, which lands in x: 0x12345 * 2 + 1 = 0x2468B. y carries a 0 bit and
    // becomes -2.
    EXPECT_EQ(b32, (std::vector<std::uint8_t>{0x8B, 0x46, 0x02, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}));
}

template <class Path>
std::vector<std::uint8_t> serialized(const Path& p)
{
    std::vector<std::uint8_t> bytes(p.byte_size() + 1);  // + 1: read from an odd address below
    p.serialize(bytes.data() + 1);
    return bytes;
}

TEST(RasSerializedIntegerPathAdaptor, ReplaysScaledAndMovedWithTheSameCloses)
{
    path_storage_integer32 p;
    fill_two_contours(p);
    const auto bytes = serialized(p);
    // The first vertex, 1, 2 in pixels, becomes 1 * 2 + 10 = 12 and 2 * 2 + 20 = 24.
    serialized_integer_path_adaptor32 a(bytes.data() + 1, bytes.size() - 1, 10, 20, 2);
    const std::vector<vtx> expected{
        {path_cmd_move_to, 12, 24}, {path_cmd_line_to, 30, 24}, {path_cmd_line_to, 30, 40},
        {close_cmd, 0, 0},          {path_cmd_move_to, 8, 18},  {path_cmd_line_to, 10, 30},
        {close_cmd, 0, 0},
    };
    EXPECT_EQ(read(a), expected);
    EXPECT_EQ(read(a), expected);
}

TEST(RasSerializedIntegerPathAdaptor, NoCloseBeforeAMoveToAfterOnlyTwoPoints)
{
    path_storage_integer16 p;
    p.move_to(0, 0);
    p.line_to(64, 0);
    p.move_to(128, 128);
    p.line_to(192, 128);
    const auto bytes = serialized(p);
    serialized_integer_path_adaptor16 a(bytes.data() + 1, bytes.size() - 1, 0, 0);
    // The first contour has two points and gets no close before the next move_to, unlike the
    // three-point contour in the test above. The end of the data still adds one.
    const std::vector<vtx> expected{
        {path_cmd_move_to, 0, 0}, {path_cmd_line_to, 1, 0}, {path_cmd_move_to, 2, 2},
        {path_cmd_line_to, 3, 2}, {close_cmd, 0, 0},
    };
    EXPECT_EQ(read(a), expected);
}

TEST(RasSerializedIntegerPathAdaptor, EmptyBlockClosesOnceAndUninitialisedStops)
{
    const std::uint8_t none = 0;
    serialized_integer_path_adaptor32 empty(&none, 0, 5, 5);
    // A block of length 0 counts as initialised, so the close at the end of the data is still
    // produced. A default-constructed adaptor has no block and stops at once.
    EXPECT_EQ(read(empty), (std::vector<vtx>{{close_cmd, 0, 0}}));

    serialized_integer_path_adaptor32 fresh;
    EXPECT_TRUE(read(fresh).empty());
}

TEST(RasSerializedIntegerPathAdaptor, ATruncatedLastVertexIsNotRead)
{
    path_storage_integer32 p;
    p.move_to(64, 64);
    p.line_to(128, 64);
    std::vector<std::uint8_t> bytes(p.byte_size());
    p.serialize(bytes.data());
    // Of the 16 bytes 13 remain: one whole vertex of 8 bytes and 5 left over, which are skipped
    // before the final close.
    serialized_integer_path_adaptor32 a(bytes.data(), bytes.size() - 3, 0, 0);
    EXPECT_EQ(read(a), (std::vector<vtx>{{path_cmd_move_to, 1, 1}, {close_cmd, 0, 0}}));
}

} // namespace
} // namespace ras
