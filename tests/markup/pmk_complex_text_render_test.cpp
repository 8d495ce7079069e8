// The rich text on a real drawing surface: box glyphs with whole-pixel edges for exact pixels, and
// DejaVu Sans for a picture to look at.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "markup/pmk_complex_text.h"
#include "render/pmk_renderer_font.h"
#include "render/pmk_renderer_hit_test.h"
#include "tests/markup/complex_text_support.h"
#include "tests/render/renderer_canvas.h"
#include "tests/support/ras_fake_glyph_service.h"

namespace {

using namespace rt_test;
using ras::test::box_glyph;
using ras::test::fake_glyph;
using ras::test::outline_builder;
using Error = std::pair<int32_t, std::string>;


// "H" a 10 x 12 box on the baseline advancing 12; a blank advancing 6.
struct BoxCanvas : render_test::Canvas {
  BoxCanvas(int32_t w = 200, int32_t h = 60) : Canvas(w, h) {
    service.glyphs['H'] = box_glyph(0, 10, 0, 12, 12);
    fake_glyph blank;
    blank.metrics.cell_inc_x = 6;
    service.glyphs[' '] = blank;
    font.SetFont("Box", 0, 20);
    surface.SetFont(&font);
    surface.SetTextColorBytes(0, 0, 0, 255);
  }
  int Alpha(int x, int y) { return render_test::pixel(*bmp, x, y)[bmp->Order()->a]; }
  // SetText, Format with the box font, Layout.
  bool Make(cComplexText& doc, const std::string& text, double width) {
    return doc.SetText(text) && doc.Format(&surface, &font, caLeft, caBottom, 0, 1) && doc.Layout(width);
  }

  ras::test::fake_glyph_service service;
  rnd::cFontWinTT font{&service};
};

TEST(RichTextRender, StringsSitOnTheBottomOfTheirLine) {
  BoxCanvas cv;
  cComplexText doc;
  ASSERT_TRUE(cv.Make(doc, "H H", 100));
  EXPECT_DOUBLE_EQ(doc.Height(), 12.0);
  EXPECT_DOUBLE_EQ(doc.TextWidth(), 26.0);  // ink boxes: "H" 10, the blank its advance 6, "H" 10
  ASSERT_TRUE(doc.Render(&cv.surface, 2, 20, 10, nullptr));
  // "H" at x 20..30 and 36..46, y 10..22 (the baseline at the line's bottom).
  EXPECT_EQ(cv.Alpha(25, 16), 255);
  EXPECT_EQ(cv.Alpha(41, 16), 255);
  EXPECT_EQ(cv.Alpha(33, 16), 0);
  EXPECT_EQ(cv.Alpha(25, 9), 0);
  EXPECT_EQ(cv.Alpha(25, 22), 0);
  EXPECT_EQ(cv.Alpha(19, 16), 0);
}

// Code points of 256 and more take the same road as the rest: "€ —“H” Ωλ" with every glyph a box
// 10 x 12 advancing 12 and the blank advancing 6. The bits "€" (10), " " (6), "—“H”" (3 x 12 + 10),
// " " (6) and "Ωλ" (22) sit at x 0, 10, 16, 62 and 68; drawn from x 20 every glyph covers its own
// 10 columns.
TEST(RichTextRender, WideCodePointsAreMeasuredAndDrawn) {
  BoxCanvas cv;
  for (const uint32_t c : {0x20ACu, 0x2014u, 0x201Cu, 0x201Du, 0x3A9u, 0x3BBu}) {
    cv.service.glyphs[c] = box_glyph(0, 10, 0, 12, 12);
  }
  cComplexText doc;
  ASSERT_TRUE(cv.Make(doc, "~($20AC) ~($2014)~($201C)H~($201D) ~($3A9)~($3BB)", 0));
  EXPECT_DOUBLE_EQ(doc.TextWidth(), 90.0);
  EXPECT_DOUBLE_EQ(doc.Height(), 12.0);
  ASSERT_TRUE(doc.Render(&cv.surface, 2, 20, 10, nullptr));
  const struct {
    int left;
    const char* glyph;
  } glyphs[] = {{20, "€"}, {36, "—"}, {48, "“"}, {60, "H"}, {72, "”"}, {88, "Ω"}, {100, "λ"}};
  for (const auto& g : glyphs) {
    // Inside, a pixel from its edges (the glyph coverage places an outline within 1/32 pixel, which
    // may shave the corner pixels).
    EXPECT_EQ(cv.Alpha(g.left + 1, 11), 255) << g.glyph;
    EXPECT_EQ(cv.Alpha(g.left + 8, 20), 255) << g.glyph;
    EXPECT_EQ(cv.Alpha(g.left - 1, 16), 0) << g.glyph;   // the gap before it
    EXPECT_EQ(cv.Alpha(g.left + 10, 16), 0) << g.glyph;  // and after it
    EXPECT_EQ(cv.Alpha(g.left + 5, 9), 0) << g.glyph;
    EXPECT_EQ(cv.Alpha(g.left + 5, 22), 0) << g.glyph;
  }
}

// A link over wide text glows and marks its area like any other.
TEST(RichTextRender, WideTextInALinkAnswersTheMouse) {
  BoxCanvas cv;
  cv.service.glyphs[0x20AC] = box_glyph(0, 10, 0, 12, 12);
  cComplexText doc;
  ASSERT_TRUE(cv.Make(doc, "H ~<href=\"x\">~($20AC)~($20AC)~>", 100));
  ASSERT_TRUE(doc.Render(&cv.surface, 4, 0, 0, nullptr));
  rHyperLink* link = doc.FirstLink();
  ASSERT_NE(link, nullptr);
  // "€€" (advance 12 + ink 10) covers x 16..38, y 0..12; the plain "H" is not drawn with flags 4.
  EXPECT_TRUE(link->hit_test->Test(20, 6));
  EXPECT_TRUE(link->hit_test->Test(37, 11));
  EXPECT_FALSE(link->hit_test->Test(10, 6));
  EXPECT_EQ(cv.Alpha(21, 6), 255);
  EXPECT_EQ(cv.Alpha(33, 6), 255);
  EXPECT_EQ(cv.Alpha(5, 6), 0);
}

TEST(RichTextRender, FlagsChooseLinkedAndPlainText) {
  struct Row {
    uint8_t flags;
    bool plain, linked;
  } rows[] = {{2, true, false}, {4, false, true}, {6, true, true}, {8, true, true}};
  for (const Row& r : rows) {
    BoxCanvas cv;
    cComplexText doc;
    ASSERT_TRUE(cv.Make(doc, "H ~<href=\"x\">H~>", 100));
    ASSERT_TRUE(doc.Render(&cv.surface, r.flags, 0, 0, nullptr));
    EXPECT_EQ(cv.Alpha(5, 6) == 255, r.plain) << int(r.flags);
    EXPECT_EQ(cv.Alpha(21, 6) == 255, r.linked) << int(r.flags);
  }
}

TEST(RichTextRender, LinkHitTestsAnswerMousePoints) {
  BoxCanvas cv;
  cComplexText doc;
  ASSERT_TRUE(cv.Make(doc, "H ~<href=\"x\">HH~>", 100));
  ASSERT_TRUE(doc.Render(&cv.surface, 6, 10, 20, nullptr));
  rHyperLink* link = doc.FirstLink();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(doc.NextLink(), nullptr);
  // "HH" (advance 12 + ink 10) covers x 26..48, y 20..32.
  EXPECT_TRUE(link->hit_test->Test(30, 25));
  EXPECT_TRUE(link->hit_test->Test(46, 31));
  EXPECT_FALSE(link->hit_test->Test(15, 25));
  EXPECT_FALSE(link->hit_test->Test(30, 40));
  std::string target;
  hyperlink_target(link->href, target);
  EXPECT_EQ(target, "x");
}

TEST(RichTextRender, SurfaceWithoutFontFails) {
  render_test::Canvas cv(50, 50);
  cComplexText doc;
  cFixedPainter painter;
  ASSERT_TRUE(doc.SetText("a") && doc.FormatWith(&painter, caLeft, caBottom, 0, 1) && doc.Layout(50));
  EXPECT_FALSE(doc.Render(&cv.surface, 6, 0, 0, nullptr));
  EXPECT_EQ(last_error(doc), (Error{279, "{fonts = NIL}"}));
}

TEST(RichTextRender, FontAndAlignmentComeBack) {
  BoxCanvas cv;
  rnd::cFontWinTT other{&cv.service};
  other.SetFont("Box", 0, 20);
  cv.surface.SetFont(&other);
  cv.surface.SetTextAlign(2, 3);
  cComplexText doc;
  ASSERT_TRUE(cv.Make(doc, "~<fs:px=30; b>H~>H", 100));
  EXPECT_EQ(cv.surface.GetFont(), &other);
  EXPECT_DOUBLE_EQ(cv.font.GetSize(), 20.0);
  EXPECT_EQ(cv.font.GetStyle(), 0);
  ASSERT_TRUE(doc.Render(&cv.surface, 6, 0, 0, nullptr));
  EXPECT_EQ(cv.surface.GetTextAlignH(), 2);
  EXPECT_EQ(cv.surface.GetTextAlignV(), 3);
  EXPECT_DOUBLE_EQ(other.GetSize(), 20.0);
}

TEST(RichTextRender, FailedFormatStillPutsTheFontBack) {
  BoxCanvas cv;
  cv.surface.SetTextAlign(3, 4);
  std::string deep = "H";
  for (int i = 0; i <= cnMaxTagNesting; ++i) deep = "~[tags]~{tag}+~}" + deep + "~]";
  cComplexText doc;
  ASSERT_TRUE(doc.SetText("~<fs:px=40; b; ff=\"Other\">H " + deep + "~>"));
  EXPECT_FALSE(doc.Format(&cv.surface, &cv.font, caLeft, caBottom, 0, 1));
  EXPECT_FALSE(doc.HasFormat());
  EXPECT_DOUBLE_EQ(cv.font.GetSize(), 20.0);
  EXPECT_EQ(cv.font.GetStyle(), 0);
  std::string face;
  cv.font.GetFace(face);
  EXPECT_EQ(face, "Box");
  EXPECT_EQ(cv.surface.GetTextAlignH(), 3);
  EXPECT_EQ(cv.surface.GetTextAlignV(), 4);
}

// Span ends bring back what the surface had before: the background switched off by cb=none, an
// underline the text never set, and a strike-out after two strike spans.
TEST(RichTextRender, SpanEndsRestoreTheSurface) {
  BoxCanvas cv;
  cv.surface.SetTextBackColorARGB(0xFFFF0000u);
  cv.surface.SetUnderline(1, 0);
  cComplexText doc;
  ASSERT_TRUE(cv.Make(doc, "~{text <s=!>}~<cb=none; u=!>H~>~<s>H~>~<s=!>H~>H", 200));
  ASSERT_TRUE(doc.Render(&cv.surface, 6, 0, 0, nullptr));
  EXPECT_TRUE(cv.surface.IsTextBackOn());
  EXPECT_EQ(cv.surface.GetTextBackColor(), 0xFF0000FFu);  // packed R, G, B, A
  EXPECT_EQ(cv.surface.GetUnderline(), 1);
  EXPECT_EQ(cv.surface.GetStrikeout(), 0);
}

// A document laid out wide, then so narrow that its tag rows have no room: rendering links must not
// reach into the hyperlink records of the wide layout.
TEST(RichTextRender, NarrowRelayoutDropsRowLinks) {
  BoxCanvas cv;
  cComplexText doc;
  ASSERT_TRUE(cv.Make(doc, "~[tags <twidth=40; tpitch=20>]~{tag}H~}~<href=\"x\">H H~>~]", 190));
  ASSERT_NE(doc.FirstLink(), nullptr);
  ASSERT_TRUE(doc.Layout(50));
  EXPECT_EQ(doc.FirstLink(), nullptr);
  for (uint8_t flags : {4, 8, 6}) EXPECT_TRUE(doc.Render(&cv.surface, flags, 0, 0, nullptr));
  EXPECT_DOUBLE_EQ(doc.Height(), 12.0);
}

TEST(RichTextRender, PrepareKeepsTheDocumentWhileTheTextStays) {
  BoxCanvas cv;
  cv.surface.SetTextSpacing(2);  // the lines' spacing
  std::unique_ptr<cComplexText> doc;
  uint32_t crc = 0;
  ASSERT_TRUE(complex_text_prepare("H|H", &cv.surface, &cv.font, doc, crc, 100, caLeft));
  ASSERT_NE(doc, nullptr);
  EXPECT_DOUBLE_EQ(doc->Height(), 28.0);  // "|" breaks the line: two lines of 12 + 2
  cComplexText* first = doc.get();
  ASSERT_TRUE(complex_text_prepare("H|H", &cv.surface, &cv.font, doc, crc, 100, caLeft));
  EXPECT_EQ(doc.get(), first);
  ASSERT_TRUE(complex_text_prepare("HH", &cv.surface, &cv.font, doc, crc, 100, caLeft));
  ASSERT_NE(doc, nullptr);
  EXPECT_DOUBLE_EQ(doc->Height(), 14.0);
  ASSERT_TRUE(complex_text_prepare("H", &cv.surface, nullptr, doc, crc, 100, caLeft));
  EXPECT_EQ(doc, nullptr);  // another text without a font: nothing built
  EXPECT_FALSE(complex_text_prepare("H~<", &cv.surface, &cv.font, doc, crc, 100, caLeft));
  EXPECT_EQ(doc, nullptr);
}

// A paragraph with every style, a link and a tag list in DejaVu Sans, written for a person to look at.
TEST(RichTextRender, ParagraphPicture) {
  render_test::Canvas cv(420, 300);
  cv.surface.ClearARGB(0xFFFFFFFFu);
  rnd::cFontWinTT font;
  font.SetFont("DejaVu Sans", 0, 16);
  cv.surface.SetFont(&font);
  cv.surface.SetTextColorARGB(0xFF000000u);
  cComplexText doc;
  const std::string text =
      "~{text <alignx=justify; spacing=4>}Plain, ~<b>bold~>, ~<i>italic~>, ~<b; i>both~>, "
      "~<u>underlined~>, ~<s>struck~>, ~<ct=[200,0,0]>red~>, ~<cb=[255,230,120]>marked~>, "
      "~<fs:pt=16>bigger~>, ~<ff=\"DejaVu Serif\">serif~> and ~<href=\"https://example.org\">a link "
      "that wraps~> in a justified paragraph.~(p)"
      "~{text <alignx=left>}~[tags <tstyle=\"{1}.\"; twidth:ch=4>]~{tag}First row~{tag}Second row, long "
      "enough to wrap onto another line~{tag}Third~]"
      "~[tags <twidth:ch=3>]~{tag}~<b>+~>~}Own tag~]";
  ASSERT_TRUE(doc.SetText(text));
  ASSERT_TRUE(doc.Format(&cv.surface, &font, caLeft, caBottom, 0, 1));
  ASSERT_TRUE(doc.Layout(400));
  ASSERT_TRUE(doc.Render(&cv.surface, 6, 10, 10, nullptr));
  cv.Save("rich_text_paragraph.png");
  EXPECT_GT(doc.Height(), 100.0);
  EXPECT_LT(doc.Height(), 280.0);
  size_t links = 0;
  for (rHyperLink* l = doc.FirstLink(); l != nullptr; l = doc.NextLink()) ++links;
  EXPECT_GE(links, 4u);
}

// "€ — “x” Ωλ" and words in Cyrillic and Greek in DejaVu Sans, for a person to look at: the line is
// wider than the same line without its wide characters, and every word puts ink inside its own box.
TEST(RichTextRender, WideTextPicture) {
  render_test::Canvas cv(420, 90);
  cv.surface.ClearARGB(0xFFFFFFFFu);
  rnd::cFontWinTT font;
  font.SetFont("DejaVu Sans", 0, 20);
  cv.surface.SetFont(&font);
  cv.surface.SetTextColorARGB(0xFF000000u);
  const auto laid_out = [&](cComplexText& doc, const std::string& text) {
    return doc.SetText(text) && doc.Format(&cv.surface, &font, caLeft, caBottom, 0, 1) && doc.Layout(0);
  };
  const std::string line = "~($20AC) ~($2014) ~($201C)x~($201D) ~($3A9)~($3BB)";
  cComplexText line_alone, x_alone, with;
  ASSERT_TRUE(laid_out(line_alone, line));
  ASSERT_TRUE(laid_out(x_alone, "x"));
  // Seven wide glyphs and three blanks, each at least a quarter of the 20-pixel size.
  EXPECT_GT(line_alone.TextWidth(), x_alone.TextWidth() + 10 * 5.0);
  ASSERT_TRUE(laid_out(
      with, line + "~)~($41F)~($440)~($438)~($432)~($435)~($442), ~($3BA)~($3CC)~($3C3)~($3BC)~($3B5)"));
  ASSERT_TRUE(with.Render(&cv.surface, 2, 10, 10, nullptr));
  cv.Save("rich_text_wide.png");

  const auto ink = [&](double left, double top, double right, double bottom) {
    int n = 0;
    for (int y = int(top); y < int(bottom); ++y)
      for (int x = int(left); x < int(right); ++x)
        if (render_test::pixel(*cv.bmp, x, y)[cv.bmp->Order()->r] < 128) ++n;
    return n;
  };
  int words = 0;
  for (const rLayoutEntry& e : with.Entries()) {
    const auto* run = dynamic_cast<const cBoxComplex*>(e.box.get());
    if (run == nullptr) continue;
    const rTextBit* previous = nullptr;
    for (const rTextBit& b : run->Bits().bits) {
      if (!is_text_bit(b.kind) || b.visible == 0) continue;
      // The line's box: from the bit's top (its bottom anchor less the line height) to its bottom.
      const double x = 10 + run->x + b.x, bottom = 10 + run->y + b.y;
      EXPECT_GT(ink(x, bottom - b.line_height - 4, x + b.width, bottom + 6), 8) << words;  // "—" is thin
      if (previous != nullptr && previous->y == b.y) {
        // Nothing between two words of a line but the blank.
        const double gap_left = 10 + run->x + previous->x + previous->width;
        EXPECT_EQ(ink(gap_left + 1, bottom - b.line_height, x - 1, bottom), 0) << words;
      }
      previous = &b;
      ++words;
    }
  }
  EXPECT_EQ(words, 6);
}

}  // namespace
