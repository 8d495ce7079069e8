#include "raster/ras_scanline_storage_aa.h"
#include "raster/ras_scanline_storage_bin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_renderer_scanline.h"
#include "raster/ras_scanline_bin.h"
#include "raster/ras_scanline_p.h"
#include "raster/ras_scanline_u.h"
#include "tests/support/ras_test_fixtures.h"

namespace ras {
namespace {

std::vector<std::int32_t> ints_of(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                  std::size_t count)
{
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(read_int32(&bytes[from + 4 * i]));
    return out;
}

template <class Storage>
std::vector<std::uint8_t> serialized(const Storage& st)
{
    std::vector<std::uint8_t> bytes(st.byte_size());
    st.serialize(bytes.data());
    return bytes;
}

TEST(RasScanlineStorageAa, EmptyStorageSerializesItsResetBounds)
{
    scanline_storage_aa st;
    st.prepare();
    const auto bytes = serialized(st);
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(ints_of(bytes, 0, 4),
              (std::vector<std::int32_t>{2147483647, 2147483647, -2147483647, -2147483647}));

    serialized_scanlines_adaptor_aa reader(bytes.data(), bytes.size(), 10, 10);
    EXPECT_TRUE(reader.rewind_scanlines());
    scanline_u8 sl;
    EXPECT_TRUE(sl.reset(reader.min_x(), reader.max_x()));
    EXPECT_FALSE(reader.sweep_scanline(sl));
    EXPECT_EQ(reader.min_x(), 2147483647);  // held at the edge of the range, not wrapped

    serialized_scanlines_adaptor_aa none(bytes.data(), 0, 0, 0);
    EXPECT_FALSE(none.rewind_scanlines());
}

TEST(RasScanlineStorageAa, RecordsHaveTheDocumentedByteSizes)
{
    scanline_storage_aa st;
    st.prepare();
    scanline_p8 sl;
    ASSERT_TRUE(sl.reset(0, 100));
    sl.add_span(7, 5, 200);  // one solid span: 12 + 9 bytes
    sl.finalize(3);
    st.render(sl);
    sl.reset_spans();
    const std::uint8_t covers[3] = {10, 20, 30};
    sl.add_cells(40, 3, covers);  // one span of three covers: 12 + 8 + 3 bytes
    sl.finalize(4);
    st.render(sl);

    const auto bytes = serialized(st);
    ASSERT_EQ(bytes.size(), 16u + 21u + 23u);
    EXPECT_EQ(ints_of(bytes, 0, 4), (std::vector<std::int32_t>{7, 3, 42, 4}));
    EXPECT_EQ(ints_of(bytes, 16, 5), (std::vector<std::int32_t>{21, 3, 1, 7, -5}));
    EXPECT_EQ(bytes[36], 200);
    EXPECT_EQ(ints_of(bytes, 37, 5), (std::vector<std::int32_t>{23, 4, 1, 40, 3}));
    EXPECT_EQ(bytes[57], 10);
    EXPECT_EQ(bytes[58], 20);
    EXPECT_EQ(bytes[59], 30);
}

TEST(RasScanlineStorageAa, LongRunsGetTheirOwnBlock)
{
    scanline_storage_aa st;
    st.prepare();
    std::vector<std::uint8_t> covers(5000);
    for (std::size_t i = 0; i < covers.size(); ++i) covers[i] = std::uint8_t(i * 7);
    scanline_u8 sl;
    ASSERT_TRUE(sl.reset(0, 6000));
    sl.add_cells(100, 5000, covers.data());
    sl.finalize(0);
    st.render(sl);
    ASSERT_EQ(st.num_scanlines(), 1u);
    const auto& sp = st.span_by_index(0);
    EXPECT_EQ(sp.covers_id, -1);
    ASSERT_NE(st.covers_by_index(-1), nullptr);
    EXPECT_EQ(std::memcmp(st.covers_by_index(-1), covers.data(), 5000), 0);
    EXPECT_EQ(st.covers_by_index(-2), nullptr);
    EXPECT_EQ(st.covers_by_index(1 << 20), nullptr);

    // And it comes back intact through a sweep.
    ASSERT_TRUE(st.rewind_scanlines());
    scanline_u8 out;
    ASSERT_TRUE(out.reset(st.min_x(), st.max_x()));
    ASSERT_TRUE(st.sweep_scanline(out));
    ASSERT_EQ(out.num_spans(), 1u);
    EXPECT_EQ(out.begin()->len, 5000);
    EXPECT_EQ(std::memcmp(out.begin()->covers, covers.data(), 5000), 0);
    EXPECT_FALSE(st.sweep_scanline(out));
}

// A shape with anti-aliased edges, a hole (even-odd) and solid runs.
ras_test::coverage_recorder render_shape(ras_test::coverage_recorder rec, double dx, double dy)
{
    rasterizer_scanline_aa ras;
    ras.filling_rule(fill_even_odd);
    ras_test::polygon_source outer;
    outer.pts = {{3.3 + dx, 2.6 + dy}, {40.2 + dx, 6.1 + dy}, {33.7 + dx, 37.9 + dy}, {5.1 + dx, 30.4 + dy}};
    auto hole = ras_test::rect_poly(14.5 + dx, 12.25 + dy, 24.75 + dx, 22 + dy);
    ras.add_path(outer);
    ras.add_path(hole);
    scanline_p8 sl;
    render_scanlines(ras, sl, rec);
    return rec;
}

TEST(RasScanlineStorageAa, SerializedShapeReplaysAtAnOffset)
{
    rasterizer_scanline_aa ras;
    ras.filling_rule(fill_even_odd);
    ras_test::polygon_source outer;
    outer.pts = {{3.3, 2.6}, {40.2, 6.1}, {33.7, 37.9}, {5.1, 30.4}};
    auto hole = ras_test::rect_poly(14.5, 12.25, 24.75, 22);
    ras.add_path(outer);
    ras.add_path(hole);
    scanline_p8 sl;
    scanline_storage_aa st;
    render_scanlines(ras, sl, st);
    ASSERT_GT(st.num_scanlines(), 30u);
    const auto bytes = serialized(st);

    // Replayed at (+20, +10) (dx 19.6 rounds to 20, dy 9.5 to 10), it equals the shape
    // rasterized at that offset, through either kind of sweep.
    const auto expected = render_shape(ras_test::coverage_recorder(64, 56), 20, 10);
    serialized_scanlines_adaptor_aa reader(bytes.data(), bytes.size(), 19.6, 9.5);
    scanline_p8 sp;
    ras_test::coverage_recorder got(64, 56);
    render_scanlines(reader, sp, got);
    EXPECT_EQ(got.cov, expected.cov);
    EXPECT_EQ(got.outside, 0);
    got.save("ras_storage_replay.png");

    embedded_scanline_aa em;
    ras_test::coverage_recorder got_em(64, 56);
    render_scanlines(reader, em, got_em);
    EXPECT_EQ(got_em.cov, expected.cov);

    // The storage itself replays unshifted into an unpacked scanline.
    scanline_u8 su;
    ras_test::coverage_recorder direct(64, 56);
    render_scanlines(st, su, direct);
    EXPECT_EQ(direct.cov, render_shape(ras_test::coverage_recorder(64, 56), 0, 0).cov);

    // And into a picture, through the solid renderer, for looking at.
    ras_test::picture pic(64, 56);
    renderer_scanline_aa_solid<decltype(pic.ren)> solid(pic.ren);
    solid.color(rgba8::construct_rgba(20, 60, 160, 255));
    render_scanlines(reader, em, solid);
    ASSERT_TRUE(pic.save("ras_storage_replay_color.png"));
}

TEST(RasScanlineStorageAa, NegativeShiftsRoundAfterAddingOneHalf)
{
    scanline_storage_aa st;
    st.prepare();
    scanline_p8 sl;
    ASSERT_TRUE(sl.reset(0, 20));
    sl.add_cell(5, 77);
    sl.finalize(8);
    st.render(sl);
    const auto bytes = serialized(st);
    serialized_scanlines_adaptor_aa reader(bytes.data(), bytes.size(), 10.4, -0.6);
    ASSERT_TRUE(reader.rewind_scanlines());
    EXPECT_EQ(reader.min_x(), 15);
    EXPECT_EQ(reader.min_y(), 8);  // trunc(−0.1) = 0
    scanline_p8 out;
    ASSERT_TRUE(out.reset(reader.min_x(), reader.max_x()));
    ASSERT_TRUE(reader.sweep_scanline(out));
    EXPECT_EQ(out.y(), 8);
    EXPECT_EQ(out.begin()->x, 15);
    EXPECT_EQ(out.begin()->covers[0], 77);
}

// Every truncation and a set of damaged fields: the reader must stop cleanly and never read
// past its block (the blocks are exact-size heap copies, so a sanitizer build catches overreads)
// nor make a scanline write past its arrays.
TEST(RasScanlineStorageAa, DamagedBlocksEndTheReplayWithoutOverreading)
{
    scanline_storage_aa st;
    st.prepare();
    scanline_p8 sl;
    ASSERT_TRUE(sl.reset(0, 100));
    const std::uint8_t covers[4] = {1, 2, 3, 4};
    sl.add_cells(10, 4, covers);
    sl.add_span(20, 30, 255);
    sl.finalize(1);
    st.render(sl);
    sl.reset_spans();
    sl.add_cells(12, 2, covers);
    sl.finalize(2);
    st.render(sl);
    const auto good = serialized(st);

    auto replay = [](const std::vector<std::uint8_t>& bytes) {
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size() + 1]);
        if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
        int rows = 0;
        serialized_scanlines_adaptor_aa reader(exact.get(), bytes.size(), 0, 0);
        scanline_u8 su;
        if (reader.rewind_scanlines() && su.reset(reader.min_x(), reader.max_x())) {
            while (reader.sweep_scanline(su)) ++rows;
        }
        embedded_scanline_aa em;
        ras_test::coverage_recorder rec(128, 8);
        render_scanlines(reader, em, rec);
        EXPECT_EQ(rec.rows, rows);
        return rows;
    };
    EXPECT_EQ(replay(good), 2);
    for (std::size_t n = 0; n < good.size(); ++n) {
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        EXPECT_LE(replay(cut), n >= good.size() - 22 ? 1 : 0) << n;
    }

    struct Damage {
        std::size_t offset;
        std::int32_t value;
        int rows;
    };
    const Damage damages[] = {
        {16, 0x7FFFFFF0, 0},   // record size past the end
        {16, 8, 0},            // record size below its own fields
        {24, 1000000, 0},      // span count past the record
        {28, -200, 0},         // span left of the header's bounds
        {32, 0x7FFFFFFF, 0},   // cover count past the record
        {32, 0, 0},            // empty span
        {40, 12, 0},           // second span starting inside the first (10..13)
        {44, INT32_MIN, 0},    // solid length that cannot be negated
        {8, 30, 0},            // header says max_x 30: the solid run 20..49 goes beyond
    };
    for (const Damage& d : damages) {
        std::vector<std::uint8_t> bad = good;
        write_int32(&bad[d.offset], d.value);
        EXPECT_EQ(replay(bad), d.rows) << d.offset << " " << d.value;
    }
}

TEST(RasScanlineStorageAa, HeaderBoundsAreCutToWhatTheSpansReach)
{
    // 37 bytes: a header claiming the whole 32-bit range, then one row with one cover at x = 5.
    // Reset from the header, a scanline would reserve about 17 GB.
    std::vector<std::uint8_t> bytes(37);
    std::uint8_t* p = bytes.data();
    for (std::int32_t v : {INT32_MIN + 1, 0, INT32_MAX, 0, 21, 3, 1, 5, 1}) p = write_int32(p, v);
    *p = 200;
    serialized_scanlines_adaptor_aa reader(bytes.data(), bytes.size(), 0, 0);
    ASSERT_TRUE(reader.rewind_scanlines());
    EXPECT_EQ(reader.min_x(), 5);
    EXPECT_EQ(reader.max_x(), 5);
    scanline_u8 sl;
    ASSERT_TRUE(sl.reset(reader.min_x(), reader.max_x()));
    ASSERT_TRUE(reader.sweep_scanline(sl));
    EXPECT_EQ(sl.y(), 3);
    EXPECT_EQ(sl.begin()->x, 5);
    EXPECT_EQ(sl.begin()->covers[0], 200);

    // The same header over a solid run of 4 and a bin block: cut to the run.
    std::vector<std::uint8_t> solid(37);
    p = solid.data();
    for (std::int32_t v : {INT32_MIN + 1, 0, INT32_MAX, 0, 21, 3, 1, -7, -4}) p = write_int32(p, v);
    *p = 255;
    serialized_scanlines_adaptor_aa solid_reader(solid.data(), solid.size(), 2, 0);
    ASSERT_TRUE(solid_reader.rewind_scanlines());
    EXPECT_EQ(solid_reader.min_x(), -5);
    EXPECT_EQ(solid_reader.max_x(), -2);
    std::vector<std::uint8_t> bin(32);
    p = bin.data();
    for (std::int32_t v : {INT32_MIN + 1, 0, INT32_MAX, 0, 3, 1, 100, 2}) p = write_int32(p, v);
    serialized_scanlines_adaptor_bin bin_reader(bin.data(), bin.size(), 0, 0);
    ASSERT_TRUE(bin_reader.rewind_scanlines());
    EXPECT_EQ(bin_reader.min_x(), 100);
    EXPECT_EQ(bin_reader.max_x(), 101);

    // Two rows whose spans lie farther apart than any rasterizer can put them: the width stops at
    // the widest a storage can be, and the replay at the row beyond it.
    std::vector<std::uint8_t> apart(48);
    p = apart.data();
    for (std::int32_t v : {INT32_MIN + 1, 0, INT32_MAX, 1, 0, 1, -2000000, 3, 1, 1, 2200000, 3}) p = write_int32(p, v);
    serialized_scanlines_adaptor_bin apart_reader(apart.data(), apart.size(), 0, 0);
    ASSERT_TRUE(apart_reader.rewind_scanlines());
    EXPECT_EQ(apart_reader.min_x(), -2000000);
    EXPECT_EQ(std::int64_t(apart_reader.max_x()) - apart_reader.min_x() + 1, serialized_max_width);
    scanline_u8 wide;
    ASSERT_TRUE(wide.reset(apart_reader.min_x(), apart_reader.max_x()));
    EXPECT_TRUE(apart_reader.sweep_scanline(wide));
    EXPECT_FALSE(apart_reader.sweep_scanline(wide));

    // Without a single span, at most one column is left.
    serialized_scanlines_adaptor_aa empty(bytes.data(), 16, 0, 0);
    ASSERT_TRUE(empty.rewind_scanlines());
    EXPECT_EQ(empty.max_x() - empty.min_x(), 0);
}

TEST(RasScanlineStorageBin, ReaderGivesExactlyTheStoredSpansAtFullCoverage)
{
    scanline_storage_bin st;
    st.prepare();
    scanline_bin sl;
    ASSERT_TRUE(sl.reset(0, 100));
    sl.add_span(3, 4, 9);
    sl.add_cell(10, 1);
    sl.finalize(5);
    st.render(sl);
    auto bytes = serialized(st);
    ASSERT_EQ(bytes.size(), 16u + 8u + 16u);
    EXPECT_EQ(ints_of(bytes, 16, 6), (std::vector<std::int32_t>{5, 2, 3, 4, 10, 1}));

    // A negative stored length still gives a full-coverage span of its magnitude.
    write_int32(&bytes[16 + 12], -4);
    serialized_scanlines_adaptor_bin reader(bytes.data(), bytes.size(), 0.5, 0);
    ASSERT_TRUE(reader.rewind_scanlines());
    scanline_p8 out;
    ASSERT_TRUE(out.reset(reader.min_x(), reader.max_x()));
    ASSERT_TRUE(reader.sweep_scanline(out));
    EXPECT_EQ(out.y(), 5);
    ASSERT_EQ(out.num_spans(), 2u);
    EXPECT_EQ(out.begin()[0].x, 4);  // dx 0.5 rounds to 1
    EXPECT_EQ(out.begin()[0].len, -4);
    EXPECT_EQ(out.begin()[0].covers[0], 255);
    EXPECT_EQ(out.begin()[1].x, 11);
    EXPECT_EQ(out.begin()[1].covers[0], 255);
    EXPECT_FALSE(reader.sweep_scanline(out));

    // Replayed into a picture through the aliased renderer and the embedded scanline.
    ras_test::picture pic(16, 8);
    renderer_scanline_bin_solid<decltype(pic.ren)> bin(pic.ren);
    bin.color(rgba8::construct_rgba(0, 0, 0, 255));
    embedded_scanline_bin em;
    render_scanlines(reader, em, bin);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(pic.pixel(unsigned(x), 5)[0], (x >= 4 && x <= 7) || x == 11 ? 0 : 255) << x;

    // Truncated blocks end the replay without reading past them.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[n + 1]);
        std::memcpy(exact.get(), bytes.data(), n);
        serialized_scanlines_adaptor_bin cut(exact.get(), n, 0, 0);
        scanline_bin sb;
        int rows = 0;
        if (cut.rewind_scanlines() && sb.reset(cut.min_x(), cut.max_x())) {
            while (cut.sweep_scanline(sb)) ++rows;
        }
        EXPECT_EQ(rows, 0) << n;
    }
}

TEST(RasScanlineStorageBin, StoresARasterizedShapeForReplay)
{
    rasterizer_scanline_aa ras;
    auto sq = ras_test::rect_poly(2.5, 1, 9, 4);
    ras.add_path(sq);
    scanline_bin sl;
    scanline_storage_bin st;
    render_scanlines(ras, sl, st);
    ASSERT_EQ(st.num_scanlines(), 3u);
    EXPECT_EQ(st.min_x(), 2);
    EXPECT_EQ(st.max_x(), 8);
    scanline_bin out;
    ras_test::coverage_recorder rec(12, 6);
    scanline_p8 sp;
    render_scanlines(st, sp, rec);
    for (int y = 1; y < 4; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(rec.at(x, y), x >= 2 && x <= 8 ? 255 : -1);
}

} // namespace
} // namespace ras
