// The glyph engine and cache on the installed faces (through FreeType and fontconfig).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "raster/ras_font_cache_manager.h"
#include "raster/ras_font_win32_tt.h"
#include "tests/support/ras_test_fixtures.h"
#include "tests/support/ras_text_fixture.h"

namespace ras {
namespace {

using manager_type = font_cache_manager<font_engine_win32_tt_base>;

TEST(RasFontSystem, DejaVuSansKernsAVAndHasAnEmptySpace)
{
    font_engine_win32_tt_int32 engine(&platform::system_glyph_service());
    ASSERT_TRUE(engine.create_font_ex("DejaVu Sans", glyph_ren_outline, 48, 0, 400, false, 1, 0));
    manager_type manager(engine);

    const glyph_cache* space = manager.glyph(' ');
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->advance_x, 15.0);  // 651/2048 of 48 px
    EXPECT_EQ(space->data_size, 0u);
    EXPECT_EQ(space->bounds, rect_i(0, 0, 0, 0));

    ASSERT_NE(manager.glyph('A'), nullptr);
    ASSERT_NE(manager.glyph('V'), nullptr);
    double x = 100, y = 0;
    ASSERT_TRUE(manager.add_kerning(&x, &y));
    EXPECT_LT(x, 100);
    EXPECT_EQ(y, 0);

    const glyph_cache* v = manager.glyph('V');
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->data_type, glyph_data_outline);
    EXPECT_GT(v->bounds.x2 - v->bounds.x1, 25);  // about 32 px wide
    EXPECT_GT(v->bounds.y2, 30) << "y up: the top is above the baseline";
    EXPECT_EQ(v->bounds.y1, 0);

    platform::text_metrics tm;
    ASSERT_TRUE(engine.text_metrics(tm));
    EXPECT_GT(tm.ascent, 40);
}

// The paragraph drawn with outlines and with the service's gray bitmaps: the same coverage up to
// the rounding of the two rasterizers, saved for looking at. Pens stay on whole pixels, where
// stored scanlines are placed exactly.
TEST(RasFontSystem, AParagraphLooksTheSameAsOutlineAndAsGrayBitmaps)
{
    for (int px : {12, 16, 48}) {
        const unsigned w = unsigned(px * 38);
        const unsigned h = unsigned(px * 6);
        ras_test::picture outline(w, h), gray(w, h);
        unsigned glyphs[2] = {0, 0};
        int which = 0;
        for (auto* pic : {&outline, &gray}) {
            font_engine_win32_tt_int32 engine(&platform::system_glyph_service());
            engine.flip_y(true);
            ASSERT_TRUE(engine.create_font_ex("DejaVu Sans", which == 0 ? glyph_ren_outline : glyph_ren_native_gray8,
                                              px, 0, 400, false, 1, 0));
            manager_type manager(engine);
            rasterizer_scanline_aa ras;
            scanline_p8 sl;
            renderer_scanline_aa_solid<decltype(pic->ren)> ren(pic->ren);
            ren.color(rgba8::construct_rgba(0, 0, 0, 255));
            glyphs[which++] = ras_test::draw_text(manager, ras, sl, ren, ras_test::latin_paragraph, px / 2,
                                                  px * 5 / 4, std::round(px * 1.2));
        }
        const std::string size = std::to_string(px);
        outline.save("text_dejavu_" + size + "px_outline.png");
        gray.save("text_dejavu_" + size + "px_gray8.png");
        EXPECT_EQ(glyphs[0], glyphs[1]);
        EXPECT_GT(glyphs[0], 200u);

        double diff = 0;
        long ink = 0;
        for (std::size_t i = 0; i < outline.px.size(); i += 4) {
            diff += std::abs(int(outline.px[i]) - int(gray.px[i]));
            ink += 255 - outline.px[i];
        }
        const double mean_ink = double(ink) / double(w * h);
        // Text covers some tenths of the area; the two rasterizations differ by a few levels at
        // the edges only.
        EXPECT_GT(mean_ink, 10.0) << px;
        EXPECT_LT(diff / double(w * h), mean_ink * 0.1) << px;
    }
}

} // namespace
} // namespace ras
