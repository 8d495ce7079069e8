/*
 * Drives a font cache manager against a fake glyph service that records the calls it receives, so
 * a cache hit shows as a call count that does not move. A request passes from the manager's
 * glyph() to its pool and, on a miss, through the engine to the service. A font is chosen on the
 * engine with create_font, and the manager notices it at the next glyph() call. Glyphs returned
 * this way are then handed to init_embedded_adaptors, which readies the path or scanline adaptors
 * for reading at a pen position. The last test works on the pool alone.
 */
#include "raster/ras_font_cache_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ras_fake_glyph_service.h"
#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

using test::fake_glyph;
using test::fake_glyph_service;
using test::outline_builder;
using test::read;
using test::vtx;

using manager_type = font_cache_manager<font_engine_win32_tt_base>;

// Member order matters: the engine is built with the address of the service and the manager with
// the engine, so each must exist before the next and outlive it.
struct cache_fixture {
    fake_glyph_service service;
    font_engine_win32_tt_int32 engine{&service};
    manager_type manager{engine};

    cache_fixture()
    {
        // Every glyph is a 1-pixel-wide bar; code is remembered through its advance.
        service.default_glyph.data = outline_builder().contour(0, 0).line({1, 0, 1, 1}).bytes();
        service.default_glyph.metrics.cell_inc_x = 7;
        // The height has to be set before create_font, which is what puts it into the selected
        // font.
        engine.height(16);
        engine.create_font("Arial", glyph_ren_outline);
    }
    // Counts every request to the service, including metrics-only retries, so it can exceed the
    // number of glyphs asked for.
    std::size_t asked() const { return service.calls.size(); }
};

TEST(RasFontCacheManager, AGlyphIsAskedFromTheServiceOnce)
{
    cache_fixture f;
    const glyph_cache* a = f.manager.glyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(f.manager.pool().num_fonts(), 1u) << "the first call synchronises";
    EXPECT_EQ(f.asked(), 1u);
    EXPECT_EQ(f.manager.glyph('A'), a);
    EXPECT_EQ(f.asked(), 1u);
    EXPECT_EQ(a->glyph_index, unsigned('A'));
    EXPECT_EQ(a->data_type, glyph_data_outline);
    // Three stored vertices, one move and two lines, at 8 bytes each; the closing command is not
    // stored.
    EXPECT_EQ(a->data_size, 3u * 8);
    EXPECT_EQ(a->bounds, rect_i(0, 0, 1, 1));
    EXPECT_EQ(a->advance_x, 7.0);
}

TEST(RasFontCacheManager, CodesOutsideTheBasicPlaneHaveSlotsOfTheirOwn)
{
    cache_fixture f;
    // 0x41, 0x10041 and 0x20041 share their low 16 bits, so a cache keyed on those bits alone
    // would mix them up. 0xFFFFFFFF and 0 are the two ends of the range.
    const unsigned codes[] = {0x41, 0x10041, 0x1F600, 0x20041, 0xFFFFFFFF, 0x0};
    std::vector<const glyph_cache*> glyphs;
    for (unsigned c : codes) glyphs.push_back(f.manager.glyph(c));
    EXPECT_EQ(f.asked(), std::size(codes));
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        ASSERT_NE(glyphs[i], nullptr);
        EXPECT_EQ(glyphs[i]->glyph_index, codes[i]);
        EXPECT_EQ(f.service.calls[i].code, codes[i]) << "the full code reaches the service";
        EXPECT_EQ(f.manager.glyph(codes[i]), glyphs[i]);
    }
    // The second round of lookups came from the cache, so the count has not moved.
    EXPECT_EQ(f.asked(), std::size(codes));
}

TEST(RasFontCacheManager, AGlyphThatCannotBePreparedIsAskedAgainAndKeepsKerning)
{
    cache_fixture f;
    fake_glyph dead;
    // Both flags are needed: with the data alone refused, the metrics would still give a valid
    // glyph without an outline.
    dead.fail_data = dead.fail_metrics = true;
    f.service.glyphs['?'] = dead;
    f.service.kerning = {{'A', 'V', -2}};
    f.manager.glyph('A');
    f.manager.glyph('V');
    // A failure leaves no entry behind, so the second call goes to the service again instead of
    // returning a remembered null.
    EXPECT_EQ(f.manager.glyph('?'), nullptr);
    EXPECT_EQ(f.manager.glyph('?'), nullptr);
    EXPECT_EQ(f.asked(), 2u + 2 * 2);  // each failure: the glyph and the metrics-only retry
    double x = 0, y = 0;
    EXPECT_TRUE(f.manager.add_kerning(&x, &y)) << "A, V are still the last two glyphs";
    EXPECT_EQ(x, -2);
}

TEST(RasFontCacheManager, KerningIsNotAppliedAcrossAFontChange)
{
    cache_fixture f;
    f.service.kerning = {{'A', 'V', -2}};
    double x = 0, y = 0;
    EXPECT_FALSE(f.manager.add_kerning(&x, &y));
    f.manager.glyph('A');
    EXPECT_FALSE(f.manager.add_kerning(&x, &y)) << "one glyph only";
    f.manager.glyph('V');
    EXPECT_TRUE(f.manager.add_kerning(&x, &y));
    f.manager.glyph('V');  // pair V, V is not in the font
    // A fresh value tells an untouched x apart from the -2 added above.
    x = 5;
    EXPECT_FALSE(f.manager.add_kerning(&x, &y));
    EXPECT_EQ(x, 5);

    f.engine.height(20);
    f.engine.create_font("Arial", glyph_ren_outline);
    f.manager.glyph('V');
    EXPECT_FALSE(f.manager.add_kerning(&x, &y));
}

TEST(RasFontCacheManager, FontsFollowTheEngineStampAndTheOldestOf33Goes)
{
    cache_fixture f;
    const glyph_cache* first = f.manager.glyph('A');
    // A setter alone keeps the old font.
    f.engine.height(99);
    EXPECT_EQ(f.manager.glyph('A'), first);
    EXPECT_EQ(f.asked(), 1u);

    // With the 16 px font these 32 heights make 33 fonts, one more than the pool holds.
    for (int h = 101; h <= 132; ++h) {
        f.engine.height(h);
        f.engine.create_font("Arial", glyph_ren_outline);
        ASSERT_NE(f.manager.glyph('A'), nullptr);
    }
    EXPECT_EQ(f.manager.pool().num_fonts(), 32u);
    // One request for the 16 px font and one for each of the 32 heights; height 99 never became a
    // font.
    EXPECT_EQ(f.asked(), 33u);
    // The 16 px font was made first: it is gone from the pool, its glyphs must be asked again.
    f.engine.height(16);
    // Making this font again pushes out the 101 px one, now the oldest, which leaves 102 px as the
    // oldest still cached.
    f.engine.create_font("Arial", glyph_ren_outline);
    f.manager.glyph('A');
    EXPECT_EQ(f.asked(), 34u);
    // Selecting the 102 px font again finds its cache.
    f.engine.height(102);
    f.engine.create_font("Arial", glyph_ren_outline);
    f.manager.glyph('A');
    EXPECT_EQ(f.asked(), 34u);
}

TEST(RasFontCacheManager, OutlinesArePlacedAtThePen)
{
    cache_fixture f;
    const glyph_cache* a = f.manager.glyph('A');
    f.manager.init_embedded_adaptors(a, 10, 20);
    constexpr unsigned close = path_cmd_end_poly | path_flags_close;
    // The pen is added to each stored point, so (1, 1) becomes (11, 21). The closing command is
    // supplied while reading and carries no position.
    EXPECT_EQ(read(f.manager.path_adaptor()),
              (std::vector<vtx>{{path_cmd_move_to, 10, 20},
                                {path_cmd_line_to, 11, 20},
                                {path_cmd_line_to, 11, 21},
                                {close, 0, 0}}));
    f.manager.init_embedded_adaptors(nullptr, 0, 0);  // nothing happens
    // A null glyph leaves the adaptor on the previous outline, which can be read from the start
    // again.
    EXPECT_EQ(read(f.manager.path_adaptor()).size(), 4u);
}

TEST(RasFontCacheManager, SixteenBitEnginesAreReadWithTheirOwnWidth)
{
    fake_glyph_service service;
    service.default_glyph.data = outline_builder().contour(-1, 2).line({3, 2}).bytes();
    font_engine_win32_tt_base engine(false, &service);
    manager_type manager(engine);
    engine.create_font("Arial", glyph_ren_outline);
    const glyph_cache* g = manager.glyph('x');
    ASSERT_NE(g, nullptr);
    // Two vertices at 4 bytes each, half the size the 32-bit engine stores.
    EXPECT_EQ(g->data_size, 2u * 4);
    manager.init_embedded_adaptors(g, 0.5, 0);
    EXPECT_EQ(read(manager.path_adaptor()),
              (std::vector<vtx>{{path_cmd_move_to, -63.0 / 64 + 0.5, 2},  // −64 + ½ truncates to −63
                                {path_cmd_line_to, 3.5, 2},
                                {path_cmd_end_poly | path_flags_close, 0, 0}}));
}

TEST(RasFontCacheManager, GrayGlyphsArePlacedAsScanlines)
{
    fake_glyph_service service;
    fake_glyph g;
    g.metrics.black_box_x = 2;
    g.metrics.black_box_y = 1;
    g.metrics.origin_y = 1;
    // One row of two pixels, padded to 4 bytes; the last two bytes are not pixels.
    g.data = {64, 32, 0, 0};
    service.default_glyph = g;
    font_engine_win32_tt_int32 engine(&service);
    manager_type manager(engine);
    engine.create_font("Arial", glyph_ren_native_gray8);
    const glyph_cache* gl = manager.glyph('g');
    ASSERT_NE(gl, nullptr);
    ASSERT_EQ(gl->data_type, glyph_data_gray8);
    manager.init_embedded_adaptors(gl, 5, 7);
    auto& ad = manager.gray8_adaptor();
    ASSERT_TRUE(ad.rewind_scanlines());
    auto& sl = manager.gray8_scanline();
    // The scanline needs the horizontal range before it is filled, and the adaptor's range is read
    // after its rewind.
    sl.reset(ad.min_x(), ad.max_x());
    ASSERT_TRUE(ad.sweep_scanline_em(sl));
    EXPECT_EQ(sl.y(), 7);
    auto span = sl.begin();
    EXPECT_EQ(span->x, 5);
    ASSERT_EQ(span->len, 2);
    EXPECT_EQ(span->covers[0], 255);
    EXPECT_EQ(span->covers[1], 128);
    EXPECT_FALSE(ad.sweep_scanline_em(sl));
}

TEST(RasFontCacheManager, WithoutAFontEveryGlyphIsNull)
{
    fake_glyph_service service;
    font_engine_win32_tt_int32 engine(&service);
    manager_type manager(engine);
    // No create_font call was made, so there is no font to take a glyph from; the second call must
    // not find a leftover of the first.
    EXPECT_EQ(manager.glyph('A'), nullptr);
    EXPECT_EQ(manager.glyph('A'), nullptr);
}

TEST(RasFontCacheManager, RunningOutOfMemoryGivesNullNotACrash)
{
    test::alloc_hook_guard guard;
    cache_fixture f;
    // The fixture is built before this point, so the failure hits the caching of the glyph and not
    // the setup. The value 0 makes the very next allocation fail, and -1 lifts the limit.
    ras_fail_allocations_after(0);
    EXPECT_EQ(f.manager.glyph('A'), nullptr);
    ras_fail_allocations_after(-1);
    const glyph_cache* a = f.manager.glyph('A');
    ASSERT_NE(a, nullptr) << "asked again once memory is back";
    EXPECT_EQ(a->data_size, 24u);
}

TEST(RasFontCache, PoolResetEmptiesAFontInPlace)
{
    font_cache_pool pool(2);
    ASSERT_TRUE(pool.font("a"));
    ASSERT_NE(pool.cache_glyph('x', 1, 0, glyph_data_outline, rect_i(0, 0, 0, 0), 1, 0), nullptr);
    // The first entry stays as it is, and null tells the caller that nothing was stored.
    EXPECT_EQ(pool.cache_glyph('x', 1, 0, glyph_data_outline, rect_i(0, 0, 0, 0), 1, 0), nullptr)
        << "a taken slot is not overwritten";
    // Glyph calls act on the font selected last, so 'x' is out of reach until "a" is selected
    // again.
    ASSERT_TRUE(pool.font("b"));
    EXPECT_EQ(pool.find_glyph('x'), nullptr);
    ASSERT_TRUE(pool.font("a"));
    EXPECT_NE(pool.find_glyph('x'), nullptr);
    ASSERT_TRUE(pool.font("a", true));
    EXPECT_EQ(pool.find_glyph('x'), nullptr);
    // The reset font keeps index 0: it was emptied where it stood, not removed and added at the
    // end.
    EXPECT_EQ(pool.find_font("a"), 0);
    EXPECT_EQ(pool.find_font("c"), -1);
}

} // namespace
} // namespace ras
