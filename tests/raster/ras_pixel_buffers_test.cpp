#include "raster/ras_pixel_buffers.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "raster/ras_basics.h"
#include "raster/ras_pixfmt_gray.h"

namespace ras {
namespace {

struct AllocHookGuard {
    ~AllocHookGuard() { ras_fail_allocations_after(-1); }
};

TEST(RasGray8Buffer, CreateGrowsOnlyAndClearsOnRequest)
{
    gray8_buffer b;
    EXPECT_FALSE(b.is_valid());
    EXPECT_FALSE(b.pixfmt()->has_format());
    ASSERT_TRUE(b.create(8, 4, true));
    EXPECT_TRUE(b.is_valid());
    EXPECT_EQ(b.stride(), 8);
    EXPECT_EQ(b.pixfmt()->width(), 8u);
    EXPECT_EQ(b.row(3)[7], 0);
    b.pixfmt()->copy_hline(0, 1, 8, rgba8::construct_gray(200, 255));
    const uint8_t* block = b.row(0);

    // Smaller: same block and stride; without clear the old bytes remain.
    ASSERT_TRUE(b.create(5, 3, false));
    EXPECT_EQ(b.row(0), block);
    EXPECT_EQ(b.stride(), 8);
    EXPECT_EQ(b.width(), 5u);
    EXPECT_EQ(b.row(1)[4], 200);
    ASSERT_TRUE(b.create(5, 3, true));
    EXPECT_EQ(b.row(1)[4], 0);
    EXPECT_EQ(b.row(1)[5], 200); // only width bytes of each row are cleared

    // Sizes that are not positive are refused and leave no format.
    EXPECT_FALSE(b.create(0, 3, true));
    EXPECT_FALSE(b.is_valid());
    EXPECT_FALSE(b.pixfmt()->has_format());
    EXPECT_FALSE(b.create(4, -1, true));
}

TEST(RasRgba32Buffer, CreateRefusesSizesThatDoNotFit)
{
    rgba32_buffer b;
    // width * 4 beyond a 32-bit stride, negative and zero sizes: false, never a small block.
    EXPECT_FALSE(b.create(INT_MAX / 2, 1));
    EXPECT_FALSE(b.create(-4, 4));
    EXPECT_FALSE(b.create(4, 0));
    EXPECT_FALSE(b.is_valid());
    EXPECT_EQ(b.first_row(), nullptr);

    AllocHookGuard guard;
    ras_fail_allocations_after(0);
    EXPECT_FALSE(b.create(16, 16));
    EXPECT_FALSE(b.is_valid());
}

TEST(RasRgba32Buffer, CreateClearsAndCloneCopiesEverything)
{
    rgba32_buffer b;
    ASSERT_TRUE(b.create(3, 2));
    EXPECT_EQ(b.stride(), 12);
    EXPECT_EQ(b.first_row(), b.row(0));
    EXPECT_EQ(b.change_count(), -1);
    EXPECT_EQ(b.resize_count(), -1);
    EXPECT_EQ(b.bitmap(), nullptr);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 12; ++i) EXPECT_EQ(b.row(y)[i], 0);
    b.row(1)[11] = 77;
    int owner = 0;
    b.set_source(&owner, 9, 5, 6);

    std::unique_ptr<rgba32_buffer> c = b.clone();
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->first_row(), b.first_row());
    EXPECT_EQ(c->row(1)[11], 77);
    EXPECT_EQ(c->width(), 3u);
    EXPECT_EQ(c->height(), 2u);
    EXPECT_EQ(c->stride(), 12);
    EXPECT_EQ(c->bitmap(), &owner);
    EXPECT_EQ(c->serial(), 9u);
    EXPECT_EQ(c->change_count(), 5);
    EXPECT_EQ(c->resize_count(), 6);
    EXPECT_TRUE(c->is_valid());

    // A smaller create keeps the block and clears the used part; the owner values are reset.
    ASSERT_TRUE(b.create(2, 1));
    EXPECT_EQ(b.stride(), 12);
    EXPECT_EQ(b.bitmap(), nullptr);
    EXPECT_EQ(b.change_count(), -1);

    AllocHookGuard guard;
    ras_fail_allocations_after(0);
    EXPECT_EQ(b.clone(), nullptr);
}

// The mask's bytes as rows, from its bounds.
std::vector<std::vector<int>> bytes_of(gray8_mask_buffer& m)
{
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < m.y2() - m.y1(); ++y) {
        std::vector<int> r;
        for (int x = 0; x < m.x2() - m.x1(); ++x) r.push_back(m.row(y)[x]);
        rows.push_back(r);
    }
    return rows;
}

TEST(RasGray8MaskBuffer, AddRectGrowsKeepingOldBytes)
{
    gray8_mask_buffer m;
    EXPECT_TRUE(m.is_empty());
    ASSERT_TRUE(m.add_rect(10, 20, 13, 22, 0));
    EXPECT_TRUE(m.is_valid());
    EXPECT_EQ(bytes_of(m), (std::vector<std::vector<int>>{{0, 0, 0}, {0, 0, 0}}));
    // Pixel (0, 0) of the format is mask position (10, 20).
    m.pixfmt()->copy_hline(0, 0, 3, rgba8::construct_gray(9, 255));
    m.pixfmt()->copy_pixel(2, 1, rgba8::construct_gray(7, 255));
    EXPECT_EQ(m.buffer()[0], 9);

    // A rectangle to the right: the new columns are cleared, the old bytes kept.
    ASSERT_TRUE(m.add_rect(13, 21, 15, 22, 200));
    EXPECT_EQ(m.x1(), 10);
    EXPECT_EQ(m.x2(), 15);
    EXPECT_EQ(bytes_of(m), (std::vector<std::vector<int>>{{9, 9, 9, 0, 0}, {0, 0, 7, 0, 0}}));
    // Up and to the left.
    ASSERT_TRUE(m.add_rect(9, 19, 10, 20, 200));
    EXPECT_EQ(bytes_of(m),
        (std::vector<std::vector<int>>{
            {0, 0, 0, 0, 0, 0}, {0, 9, 9, 9, 0, 0}, {0, 0, 0, 7, 0, 0}}));
    EXPECT_EQ(m.pixfmt()->width(), 6u);
    EXPECT_EQ(m.pixfmt()->height(), 3u);

    // An empty rectangle: false, format reset, content kept.
    EXPECT_FALSE(m.add_rect(5, 5, 5, 9, 1));
    EXPECT_FALSE(m.is_valid());
    EXPECT_FALSE(m.pixfmt()->has_format());
    EXPECT_EQ(m.x1(), 9);

    m.reset();
    EXPECT_TRUE(m.is_empty());
    EXPECT_EQ(m.buffer(), nullptr);
    ASSERT_TRUE(m.add_rect(0, 0, 2, 1, 55));
    EXPECT_EQ(bytes_of(m), (std::vector<std::vector<int>>{{55, 55}}));

    // Far-apart coordinates whose width does not fit an int are refused.
    EXPECT_FALSE(m.add_rect(INT_MIN, 0, INT_MAX, 1, 0));

    AllocHookGuard guard;
    ras_fail_allocations_after(0);
    EXPECT_FALSE(m.add_rect(0, 0, 9, 9, 0));
    EXPECT_EQ(bytes_of(m), (std::vector<std::vector<int>>{{55, 55}}));
}

TEST(RasGray8MaskBuffer, MaskByClearsWhereTheOtherFormatIsZero)
{
    // Another 8-bit surface of 4 x 2 pixels; the mask covers (1, 0)-(4, 2), up to its right edge.
    uint8_t other[8] = {1, 0, 1, 0, 0, 1, 1, 0};
    rendering_buffer orb;
    orb.attach(other, 4, 2, 4);
    pixfmt of;
    pixfmt_gray8(of, orb);

    gray8_mask_buffer m;
    ASSERT_TRUE(m.add_rect(1, 0, 5, 2, 100));
    m.mask_by(of);
    // Column 4 lies outside the other surface and is kept; its last column (3) is masked too.
    EXPECT_EQ(bytes_of(m), (std::vector<std::vector<int>>{{0, 100, 0, 100}, {100, 100, 0, 100}}));

    // A format without pixels changes nothing.
    rendering_buffer none;
    pixfmt nf;
    pixfmt_gray8(nf, none);
    m.mask_by(nf);
    EXPECT_EQ(bytes_of(m), (std::vector<std::vector<int>>{{0, 100, 0, 100}, {100, 100, 0, 100}}));
}

} // namespace
} // namespace ras
