#include "render/pmk_renderer_font.h"

#include <gtest/gtest.h>

#include "tests/support/ras_fake_glyph_service.h"

namespace rnd {
namespace {

using ras::test::fake_glyph;
using ras::test::fake_glyph_service;
using ras::test::outline_builder;

// A glyph 10 wide with advance 12 whose box spans y = bottom..top in the service's y-up units.
fake_glyph box_glyph(double bottom, double top) { return ras::test::box_glyph(0, 10, bottom, top, 12); }

// A service that has no text metrics, so the font measures its glyphs.
class unmeasured_service : public fake_glyph_service {
 public:
  bool get_text_metrics(platform::font_handle, platform::text_metrics&) override { return false; }
};

TEST(Font, PointSizesFollowTheVerticalResolution) {
  fake_glyph_service service;
  cFontWinTT font(&service);
  EXPECT_EQ(font.GetDefaultSize(), 16.0);
  font.SetSizePt(12);
  EXPECT_EQ(font.GetSize(), 16.0);
  EXPECT_EQ(font.GetSizePt(), 12.0);
  font.SetResolution(144, 144);
  EXPECT_EQ(font.GetDefaultSize(), 24.0);
  EXPECT_EQ(font.GetSizePt(), 8.0);
  font.SetResolution(96, 0);
  EXPECT_EQ(font.GetDefaultSize(), 16.0);
  EXPECT_EQ(font.GetSizePt(), 0.0);
  EXPECT_TRUE(service.requests.empty());  // no face: nothing was made
}

TEST(Font, SizeZeroMakesTheDefaultSizeAndTakesTheServiceMetrics) {
  fake_glyph_service service;
  cFontWinTT font(&service);
  font.SetFont("Sans", fsBold | fsItalic, 0);
  ASSERT_EQ(service.requests.size(), 1u);
  EXPECT_EQ(service.requests[0].height, -16);
  EXPECT_EQ(service.requests[0].weight, 700);
  EXPECT_TRUE(service.requests[0].italic);
  EXPECT_EQ(service.requests[0].char_set, 1u);
  std::string face;
  font.GetFace(face);
  EXPECT_EQ(face, "Sans");
  EXPECT_EQ(font.GetSize(), 16.0);
  EXPECT_EQ(font.GetStyle(), fsBold | fsItalic);
  EXPECT_FALSE(font.IsFlipped());
  // The fake reports ascent 15, descent 4 and no external leading.
  EXPECT_EQ(font.GetAscent(), 15.0);
  EXPECT_EQ(font.GetDescent(), 4.0);
  EXPECT_EQ(font.GetLineGap(), 0.0);
  EXPECT_EQ(font.GetTextHeight(), 19.0);
  EXPECT_EQ(font.GetLineHeight(), 19.0);
}

TEST(Font, ANegativeSizeFlipsTheGlyphs) {
  fake_glyph_service service;
  service.glyphs['H'] = box_glyph(0, 12);
  cFontWinTT down(&service), up(&service);
  down.SetFont("Sans", 0, 20);
  up.SetFont("Sans", 0, -20);
  EXPECT_EQ(up.GetSize(), 20.0);
  EXPECT_TRUE(up.IsFlipped());
  EXPECT_FALSE(down.IsFlipped());
  // y pointing down puts the top of "H" at -12; pointing up at +12.
  const ras::glyph_cache* gd = down.GetCache()->glyph('H');
  const ras::glyph_cache* gu = up.GetCache()->glyph('H');
  ASSERT_NE(gd, nullptr);
  ASSERT_NE(gu, nullptr);
  EXPECT_EQ(gd->bounds.y1, -12);
  EXPECT_EQ(gu->bounds.y2, 12);
}

TEST(Font, TheSameFontTwiceIsMadeOnceUntilTheHintingChanges) {
  fake_glyph_service service;
  cFontWinTT font(&service);
  font.SetFont("Serif", 0, 18);
  font.SetFont("Serif", 0, 18);
  font.SetFace("Serif");
  font.SetSize(18);
  font.SetStyle(0);
  EXPECT_EQ(service.requests.size(), 1u);
  // What the drawing surface does with a font it adopts: its own hinting (off), then the face again.
  EXPECT_TRUE(font.GetHinting());
  font.SetHinting(false);
  font.MarkChanged();
  font.SetFace("Serif");
  EXPECT_FALSE(font.GetHinting());
  EXPECT_EQ(service.requests.size(), 2u);
  font.SetFont("Serif", 0, 18);
  EXPECT_EQ(service.requests.size(), 2u);
  font.SetStyle(fsBold);
  ASSERT_EQ(service.requests.size(), 3u);
  EXPECT_EQ(service.requests[2].weight, 700);
  EXPECT_EQ(service.requests[2].height, -18);
}

TEST(Font, ASizeBeforeTheFaceIsKeptForIt) {
  fake_glyph_service service;
  cFontWinTT font(&service);
  font.SetSize(-24);
  EXPECT_TRUE(service.requests.empty());
  EXPECT_EQ(font.GetSize(), 24.0);
  EXPECT_TRUE(font.IsFlipped());
  font.SetStyle(fsItalic);
  EXPECT_TRUE(service.requests.empty());
  font.SetFace("Mono");
  ASSERT_EQ(service.requests.size(), 1u);
  EXPECT_EQ(service.requests[0].height, -24);
  EXPECT_TRUE(service.requests[0].italic);
  EXPECT_TRUE(font.IsFlipped());
}

TEST(Font, ARefusedFontLeavesTheFontAsItWas) {
  fake_glyph_service service;
  cFontWinTT font(&service);
  font.SetFont("Sans", 0, 20);
  service.refuse_fonts = true;
  font.SetFont("Other", fsBold, -30);
  font.SetSize(40);
  std::string face;
  font.GetFace(face);
  EXPECT_EQ(face, "Sans");
  EXPECT_EQ(font.GetSize(), 20.0);
  EXPECT_EQ(font.GetStyle(), 0);
  EXPECT_FALSE(font.IsFlipped());
  EXPECT_EQ(font.GetAscent(), 15.0);
}

TEST(Font, WithoutServiceMetricsTheGlyphsAreMeasured) {
  unmeasured_service service;
  service.glyphs['H'] = box_glyph(0, 12);
  service.glyphs['g'] = box_glyph(-5, 9);
  service.glyphs['Q'] = box_glyph(-2, 13);
  for (double size : {20.0, -20.0}) {
    SCOPED_TRACE(size);
    cFontWinTT font(&service);
    font.SetFont("Sans", 0, size);
    EXPECT_EQ(font.GetAscent(), 12.0);
    EXPECT_EQ(font.GetDescent(), 5.0);
    EXPECT_EQ(font.GetLineGap(), 3.0);  // 20 - 12 - 5
    EXPECT_EQ(font.GetTextHeight(), 17.0);
    EXPECT_EQ(font.GetLineHeight(), 20.0);
  }
  // Glyphs deeper than the size leave no negative gap.
  service.glyphs['y'] = box_glyph(-30, 0);
  cFontWinTT deep(&service);
  deep.SetFont("Sans", 0, 20);
  EXPECT_EQ(deep.GetDescent(), 30.0);
  EXPECT_EQ(deep.GetLineGap(), 0.0);
}

}  // namespace
}  // namespace rnd

namespace rnd {
namespace {

// The installed DejaVu Sans through FreeType: the face's ascent and descent hold its tallest and deepest
// letters, and its line is no shorter than them.
TEST(FontSystem, DejaVuSansMetricsHoldItsLetters) {
  cFontWinTT font;
  font.SetFont("DejaVu Sans", 0, 32);
  ASSERT_EQ(font.GetSize(), 32.0);
  const ras::glyph_cache* h = font.GetCache()->glyph('H');
  const ras::glyph_cache* g = font.GetCache()->glyph('g');
  ASSERT_NE(h, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_LT(h->bounds.y1, -20);  // y down: the cap height (0.73 em) above the baseline
  EXPECT_GE(font.GetAscent(), -h->bounds.y1);
  EXPECT_GE(font.GetDescent() + 1, g->bounds.y2);
  EXPECT_LT(font.GetAscent() + font.GetDescent(), 2 * 32.0);
  EXPECT_EQ(font.GetTextHeight(), font.GetAscent() + font.GetDescent());
  EXPECT_EQ(font.GetLineHeight(), font.GetTextHeight() + font.GetLineGap());
}

}  // namespace
}  // namespace rnd
