#include "raster/ras_scanline.h"

#include <gtest/gtest.h>

#include <vector>

#include "raster/ras_scanline_bin.h"
#include "raster/ras_scanline_p.h"
#include "raster/ras_scanline_u.h"

namespace ras {
namespace {

struct span_view {
    int x;
    int len;
    std::vector<int> covers;
    bool operator==(const span_view&) const = default;
};

// The spans of a plain packed or unpacked scanline: len covers, or one for a solid run.
template <class Scanline>
std::vector<span_view> spans_of(const Scanline& sl)
{
    std::vector<span_view> out;
    auto s = sl.begin();
    for (unsigned n = sl.num_spans(); n; --n, ++s) {
        span_view v{s->x, s->len, {}};
        const int count = s->len < 0 ? 1 : s->len;
        for (int i = 0; i < count; ++i) v.covers.push_back(s->covers[i]);
        out.push_back(v);
    }
    return out;
}

TEST(RasScanline, PackedJoinsCellsAndSolidRunsOfEqualCoverage)
{
    scanline_p8 sl;
    ASSERT_TRUE(sl.reset(0, 100));
    sl.add_cell(10, 200);
    sl.add_cell(11, 100);
    sl.add_span(12, 5, 50);
    sl.add_span(17, 3, 50);
    sl.finalize(4);
    EXPECT_EQ(sl.y(), 4);
    EXPECT_EQ(spans_of(sl), (std::vector<span_view>{{10, 2, {200, 100}}, {12, -8, {50}}}));

    sl.reset_spans();
    sl.add_span(12, 5, 50);
    sl.add_span(17, 3, 60);  // another coverage: a second solid run
    sl.add_cell(22, 9);      // after a gap: a new span
    sl.add_cells(23, 2, std::vector<std::uint8_t>{1, 2}.data());
    EXPECT_EQ(spans_of(sl),
              (std::vector<span_view>{{12, -5, {50}}, {17, -3, {60}}, {22, 3, {9, 1, 2}}}));
}

TEST(RasScanline, UnpackedKeepsOneCoverBytePerPixel)
{
    scanline_u8 sl;
    ASSERT_TRUE(sl.reset(100, 200));
    sl.add_cell(100, 7);
    sl.add_span(101, 3, 50);
    sl.add_cell(110, 9);
    sl.finalize(0);
    EXPECT_EQ(spans_of(sl), (std::vector<span_view>{{100, 4, {7, 50, 50, 50}}, {110, 1, {9}}}));
}

TEST(RasScanline, BinaryJoinsNeighboursWhateverTheirCoverage)
{
    scanline_bin sl;
    ASSERT_TRUE(sl.reset(0, 50));
    sl.add_cell(0, 10);  // after reset_spans the first cell opens a span, also at x = 0
    sl.add_cell(1, 200);
    sl.add_span(2, 4, 7);
    sl.add_cell(9, 1);
    ASSERT_EQ(sl.num_spans(), 2u);
    EXPECT_EQ(sl.begin()[0].x, 0);
    EXPECT_EQ(sl.begin()[0].len, 6);
    EXPECT_EQ(sl.begin()[1].x, 9);
    EXPECT_EQ(sl.begin()[1].len, 1);
}

TEST(RasScanline, RowsWiderThan32767PixelsKeepTheirColumns)
{
    scanline_p8 p;
    ASSERT_TRUE(p.reset(0, 100000));
    p.add_cell(40000, 3);
    p.add_span(40001, 50000, 255);
    EXPECT_EQ(spans_of(p), (std::vector<span_view>{{40000, 1, {3}}, {40001, -50000, {255}}}));

    scanline_u8 u;
    ASSERT_TRUE(u.reset(-70000, 70000));
    u.add_span(-60000, 100000, 9);
    ASSERT_EQ(u.num_spans(), 1u);
    EXPECT_EQ(u.begin()->x, -60000);
    EXPECT_EQ(u.begin()->len, 100000);
    EXPECT_EQ(u.begin()->covers[99999], 9);
}

TEST(RasScanline, EmptyExtentIsUsableAndAnImpossibleOneIsRefused)
{
    // A reader without rows reports min_x above max_x.
    scanline_p8 p;
    EXPECT_TRUE(p.reset(0x7FFFFFFF, -0x7FFFFFFF));
    scanline_u8 u;
    EXPECT_TRUE(u.reset(0x7FFFFFFF, -0x7FFFFFFF));
    scanline_bin b;
    EXPECT_TRUE(b.reset(0x7FFFFFFF, -0x7FFFFFFF));
    EXPECT_EQ(p.num_spans(), 0u);

    // A row wider than any array refuses the pass instead of wrapping its length.
    EXPECT_FALSE(p.reset(-0x7FFFFFFF, 0x7FFFFFFF));
    EXPECT_FALSE(u.reset(-0x7FFFFFFF, 0x7FFFFFFF));
    EXPECT_FALSE(b.reset(-0x7FFFFFFF, 0x7FFFFFFF));
}

} // namespace
} // namespace ras
