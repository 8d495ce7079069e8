#include "raster/ras_rendering_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace ras {
namespace {

TEST(RasRenderingBuffer, RowsFollowTheStride)
{
    std::vector<uint8_t> mem(4 * 3 * 4);
    rendering_buffer rb;
    EXPECT_EQ(rb.row(0), nullptr);
    EXPECT_EQ(rb.width(), 0u);

    rb.attach(mem.data(), 4, 3, 16);
    EXPECT_EQ(rb.buf(), mem.data());
    EXPECT_EQ(rb.row(0), mem.data());
    EXPECT_EQ(rb.row(2), mem.data() + 32);
    EXPECT_EQ(rb.row_ptr(3, 1, 2), mem.data() + 16);
    EXPECT_EQ(rb.next_row(rb.row(0)), rb.row(1));

    // Bottom-up: row 0 is the last row of memory, buf stays the lowest address.
    rb.attach(mem.data(), 4, 3, -16);
    EXPECT_EQ(rb.buf(), mem.data());
    EXPECT_EQ(rb.stride(), -16);
    EXPECT_EQ(rb.row(0), mem.data() + 2 * 16);
    EXPECT_EQ(rb.row(2), mem.data());
    EXPECT_EQ(rb.next_row(rb.row(0)), rb.row(1));

    // Re-attaching with fewer rows rebinds every row.
    rb.attach(mem.data() + 4, 2, 1, 16);
    EXPECT_EQ(rb.height(), 1u);
    EXPECT_EQ(rb.row(0), mem.data() + 4);

    // No memory: rows have no address.
    rb.attach(nullptr, 4, 3, 16);
    EXPECT_EQ(rb.row(1), nullptr);
}

} // namespace
} // namespace ras
