#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "render/pmk_renderer.h"
#include "render/pmk_renderer_font.h"
#include "tests/render/render_test_support.h"
#include "tests/render/renderer_canvas.h"
#include "tests/support/ras_fake_glyph_service.h"

namespace rnd {
namespace {

using ras::test::box_glyph;
using ras::test::fake_glyph;
using ras::test::fake_glyph_service;
using ras::test::outline_builder;
using render_test::Canvas;
using render_test::pixel;


// Box letters whose every edge lies on whole pixels, so coverage is exact: "H" 10 x 12 on the baseline
// advancing 12, "g" reaching 4 below it, a blank advancing 6, and the euro sign (beyond 8 bits).
// The service reports ascent 15 and descent 4.
struct BoxFont {
  BoxFont() {
    service.glyphs['H'] = box_glyph(0, 10, 0, 12, 12);
    service.glyphs['g'] = box_glyph(0, 8, -4, 8, 10);
    fake_glyph blank;
    blank.metrics.cell_inc_x = 6;
    service.glyphs[' '] = blank;
    service.glyphs[0x20AC] = box_glyph(0, 6, 0, 6, 8);
    font.SetFont("Box", 0, 20);
  }
  fake_glyph_service service;
  cFontWinTT font{&service};
};

// A 160 x 80 transparent target with the box font, black text and a red pen of width 1.
struct TextCanvas : Canvas {
  TextCanvas() : Canvas(160, 80) {
    surface.SetFont(&box.font);
    surface.SetTextColorBytes(0, 0, 0, 255);
    surface.SetPenColorBytes(255, 0, 0, 255);
    surface.SetPenWidth(1);
  }
  int Alpha(int x, int y) { return pixel(*bmp, x, y)[bmp->Order()->a]; }
  int Red(int x, int y) { return pixel(*bmp, x, y)[bmp->Order()->r]; }
  // The smallest box (left, top, right, bottom; inclusive) of the pixels covered more than the threshold.
  std::vector<int> Ink(int threshold = 0) {
    std::vector<int> b{bmp->Width(), bmp->Height(), -1, -1};
    for (int y = 0; y < bmp->Height(); ++y) {
      for (int x = 0; x < bmp->Width(); ++x) {
        if (Alpha(x, y) <= threshold) continue;
        b[0] = std::min(b[0], x), b[1] = std::min(b[1], y), b[2] = std::max(b[2], x), b[3] = std::max(b[3], y);
      }
    }
    return b;
  }
  BoxFont box;
};

std::vector<double> box_of(const pmk::rRectD& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST(RendererText, MeasuresAdvancesAndGlyphBoxes) {
  TextCanvas cv;
  cRendererSurface& s = cv.surface;
  pmk::rRectD box;
  EXPECT_EQ(s.TextWidth(""), 0.0);
  s.TextExtent("", box);
  EXPECT_EQ(box_of(box), (std::vector<double>{0, 0, 0, 0}));
  // A blank has no ink, yet its box is its advance wide.
  EXPECT_EQ(s.TextWidth(" "), 6.0);
  s.TextExtent(" ", box);
  EXPECT_EQ(box.right - box.left, 6.0);
  // Ink boxes: "H" 0..10 by -12..0 (y down), the second "H" from 12; "g" reaches 4 below the baseline.
  EXPECT_EQ(s.TextWidth("HgH"), 34.0);
  s.TextExtent("HgH", box);
  EXPECT_EQ(box_of(box), (std::vector<double>{0, 0, 32, 16}));
  s.TextExtentPChar("HH", box);
  EXPECT_EQ(box_of(box), (std::vector<double>{0, 0, 22, 12}));
  // A later blank has no ink: the box reaches its origin (12), not over its advance (18).
  EXPECT_EQ(s.TextWidth("H "), 18.0);
  s.TextExtent("H ", box);
  EXPECT_EQ(box.right, 12.0);
}

TEST(RendererText, CharacterExpressionsReachTheGlyphCacheWhole) {
  TextCanvas cv;
  EXPECT_EQ(cv.surface.TextWidth("H~($20AC)"), 20.0);
  const bool asked = std::any_of(cv.box.service.calls.begin(), cv.box.service.calls.end(),
                                 [](const auto& c) { return c.code == 0x20AC; });
  EXPECT_TRUE(asked);
  cv.surface.DrawText("~($20AC)", nullptr, 10, 40);
  EXPECT_EQ(cv.Ink(), (std::vector<int>{10, 34, 15, 39}));
}

TEST(RendererText, WithoutAFontNothingIsDrawnOrMeasured) {
  Canvas cv(40, 40);
  pmk::rRectD box;
  EXPECT_EQ(cv.surface.TextWidth("HH"), 0.0);
  cv.surface.MeasureText("HH", false, 10, 10, box);
  EXPECT_EQ(box_of(box), (std::vector<double>{0, 0, 0, 0}));
  const std::vector<uint8_t> before = cv.Bytes();
  cv.surface.DrawText("HH", nullptr, 10, 30);
  cv.surface.DrawTextPChar(nullptr, nullptr, 10, 30);
  EXPECT_EQ(cv.Bytes(), before);
}

TEST(RendererText, AlignmentPlacesTheGlyphBox) {
  // "HH" is 22 wide and 12 tall; the point is (80, 40). Text height 19, descent 4: centring puts the
  // baseline 19 / 2 - 4 = 5.5 below the point.
  struct Case {
    uint8_t h, v;
    std::vector<double> box;
  } cases[] = {
      {1, 5, {80, 28, 102, 40}},     // left, baseline on y
      {2, 5, {58, 28, 80, 40}},      // right: ends at x
      {3, 5, {69, 28, 91, 40}},      // centred on x
      {9, 5, {80, 28, 102, 40}},     // anything else aligns left
      {1, 4, {80, 40, 102, 52}},     // the top of the glyph box on y
      {3, 3, {69, 33.5, 91, 45.5}},  // centred both ways
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.h) << "," << int(c.v));
    TextCanvas cv;
    cv.surface.SetTextAlign(c.h, c.v);
    pmk::rRectD box;
    cv.surface.MeasureText("HH", false, 80, 40, box);
    EXPECT_EQ(box_of(box), c.box);
    cv.surface.DrawText("HH", nullptr, 80, 40);
    // The ink covers the pixels the box touches, and no others.
    EXPECT_EQ(cv.Ink(), (std::vector<int>{int(std::floor(c.box[0])), int(std::floor(c.box[1])),
                                          int(std::ceil(c.box[2])) - 1, int(std::ceil(c.box[3])) - 1}));
  }
}

TEST(RendererText, AFlippedFontStandsUprightWhereYPointsUp) {
  // y pointing up through the base matrix (device y = 80 - y): a font made for it has its glyph boxes
  // above the baseline at positive y. Top alignment at y = 60 puts the box's top there, so the letters
  // span y 48..60, device rows 20..31, and centring puts the baseline 5.5 below the point (y 54.5).
  struct Case {
    uint8_t v;
    std::vector<int> ink;
  } cases[] = {{4, {20, 20, 41, 31}}, {5, {20, 8, 41, 19}}, {3, {20, 13, 41, 25}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.v));
    TextCanvas cv;
    cv.box.font.SetSize(-20);
    cv.surface.SetFont(&cv.box.font);
    ASSERT_TRUE(cv.box.font.IsFlipped());
    cv.surface.SetMatrix(rAffineMatrix{1, 0, 0, -1, 0, 80}, true);
    cv.surface.SetTextAlign(1, c.v);
    cv.surface.DrawText("HH", nullptr, 20, 60);
    EXPECT_EQ(cv.Ink(), c.ink);
  }
}

TEST(RendererText, TheTextAngleTurnsTheTextAboutItsPoint) {
  TextCanvas cv;
  cv.surface.SetTextAngle(90);
  pmk::rRectD box;
  cv.surface.MeasureText("HH", true, 80, 20, box);
  EXPECT_EQ(box_of(box), (std::vector<double>{80, 8, 102, 20}));
  // Turned a quarter towards +y about (80, 20): the 22 x 12 box becomes 12 x 22, right of and below it.
  cv.surface.MeasureText("HH", false, 80, 20, box);
  const std::vector<double> want{80, 20, 92, 42};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(box_of(box)[i], want[i], 1e-9);
  cv.surface.DrawText("HH", nullptr, 80, 20);
  EXPECT_EQ(cv.Ink(1), (std::vector<int>{80, 20, 91, 41}));
}

// The coverage a row gets from horizontal lines of width 1 centred at the given heights.
int line_coverage(const std::vector<double>& centres, int row) {
  double a = 0.0;
  for (double c : centres) a += std::max(0.0, std::min(c + 0.5, row + 1.0) - std::max(c - 0.5, double(row)));
  return int(std::lround(std::min(a, 1.0) * 255));
}

TEST(RendererText, DecorationsLieWhereTheirWeightsPutThem) {
  // Baseline 40, descent 4, text height 19. Underline weight 30: one line 0.3 x 4 = 1.2 below the
  // baseline, or two about 2 at 2 -+ 0.6. Strike-out weight 50: one line at 19 / 2 - 4 = 5.5 above it, or
  // two at 5.5 -+ 2.75 (times 0.5 and 1.5).
  struct Case {
    const char* name;
    uint8_t underline, strikeout;
    std::vector<double> centres;
  } cases[] = {
      {"underline", 1, 0, {41.2}},
      {"double underline", 2, 0, {41.4, 42.6}},
      {"strike-out", 0, 1, {34.5}},
      {"double strike-out", 0, 2, {37.25, 31.75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextCanvas cv;
    cv.surface.SetUnderline(c.underline, 0);
    cv.surface.SetStrikeout(c.strikeout, 0);
    cv.surface.DrawText("HH", nullptr, 20, 40);
    // Column 31 lies between the two letters (20..30 and 32..42): only the lines reach it.
    for (int y = 20; y < 50; ++y) EXPECT_NEAR(cv.Alpha(31, y), line_coverage(c.centres, y), 2) << "row " << y;
    // Lines run over the glyph box, 20..42, with square ends.
    const int row = int(std::floor(c.centres[0]));
    EXPECT_GT(cv.Alpha(20, row), 0);
    EXPECT_GT(cv.Alpha(41, row), 0);
    EXPECT_EQ(cv.Alpha(19, row), 0);
    EXPECT_EQ(cv.Alpha(42, row), 0);
  }
  // The strike-out is stroked over the glyphs with the pen, not in the text colour.
  TextCanvas cv;
  cv.surface.SetStrikeout(1, 0);
  cv.surface.DrawText("HH", nullptr, 20, 40);
  EXPECT_EQ(cv.Red(25, 34), 255);
  EXPECT_EQ(cv.Red(25, 33), 0);
  EXPECT_EQ(cv.Alpha(25, 33), 255);
}

TEST(RendererText, WordUnderlinesSkipTheBlanks) {
  TextCanvas cv;
  cv.surface.SetUnderline(1, 1);
  // Words "H" at 20..32 (its advance) and "gH" at 38..60; the blanks before, between and after get none.
  cv.surface.DrawText(" H gH ", nullptr, 14, 40);
  const int row = 41;
  for (int x : {21, 31, 38, 59}) EXPECT_GT(cv.Alpha(x, row), 150) << x;
  for (int x : {19, 32, 37, 60}) EXPECT_EQ(cv.Alpha(x, row), 0) << x;
}

TEST(RendererText, WithThePenOffDecorationsAreNotSeen) {
  TextCanvas a, b;
  a.surface.SetUnderline(1, 0);
  a.surface.SetStrikeout(2, 0);
  a.surface.PenOff();
  a.surface.DrawText("HH", nullptr, 20, 40);
  b.surface.DrawText("HH", nullptr, 20, 40);
  EXPECT_EQ(a.Bytes(), b.Bytes());
}

TEST(RendererText, TextOnAPathStopsAtItsEnd) {
  // A straight path 30 long from (10, 50): glyphs start at 0, 12, 24, 36 and 48 along it. Stopping at
  // the end keeps the three that start before 30; the third runs on past the end, straight on.
  cPath line;
  line.MoveTo(10, 50);
  line.LineTo(40, 50);
  struct Case {
    bool stop;
    int right;
  } cases[] = {{true, 43}, {false, 67}};
  for (const Case& c : cases) {
    TextCanvas cv;
    cv.surface.DrawTextOnPath(&line, "HHHHH", false, 0, c.stop, true, nullptr);
    EXPECT_EQ(cv.Ink(8), (std::vector<int>{10, 38, c.right, 49})) << c.stop;
  }
  // A base length of 60 makes the path count as 60 long: the glyphs shrink to half their width.
  TextCanvas cv;
  cv.surface.DrawTextOnPath(&line, "HHHHH", true, 60, true, true, nullptr);
  EXPECT_EQ(cv.Ink(8), (std::vector<int>{10, 38, 38, 49}));
}

TEST(RendererText, BetweenTwoPathsTheAscentLineFollowsTheSecond) {
  // Baseline on y = 60, ascent (15) line on y = 30: heights double, so "H" reaches 24 up.
  cPath base, top;
  base.MoveTo(10, 60);
  base.LineTo(150, 60);
  top.MoveTo(10, 30);
  top.LineTo(150, 30);
  TextCanvas cv;
  cv.surface.DrawTextBetweenPaths(&base, &top, "H", false, 0, false, true, nullptr);
  EXPECT_EQ(cv.Ink(8), (std::vector<int>{10, 36, 19, 59}));
  // Anything that is not a path draws nothing.
  TextCanvas other;
  cHitTest not_a_path;
  other.surface.DrawTextBetweenPaths(&base, &not_a_path, "H", false, 0, false, true, nullptr);
  other.surface.DrawTextOnPath(nullptr, "H", false, 0, false, true, nullptr);
  EXPECT_EQ(other.Ink(), (std::vector<int>{160, 80, -1, -1}));
}

TEST(RendererText, TheBackgroundBoxSpansAscentToDescentOverTheRun) {
  TextCanvas cv;
  cv.surface.SetTextBackColorARGB(0xFF00FF00);
  cv.surface.DrawText("HH", nullptr, 20, 40);
  // From 15 above the baseline to 4 below it (no line gap), over the 22 of the glyph box.
  EXPECT_EQ(cv.Ink(), (std::vector<int>{20, 25, 41, 43}));
  EXPECT_EQ(cv.Red(31, 30), 0);
  EXPECT_EQ(pixel(*cv.bmp, 31, 30)[cv.bmp->Order()->g], 255);
}

TEST(RendererText, AHitTestRecordsTheGlyphs) {
  TextCanvas cv;
  cHitTest hit;
  cv.surface.DrawText("HH", &hit, 20, 40);
  EXPECT_TRUE(hit.Test(25, 35));
  EXPECT_TRUE(hit.Test(40, 30));
  EXPECT_FALSE(hit.Test(31, 35));  // between the letters
}

}  // namespace
}  // namespace rnd

namespace rnd {
namespace {

TEST(RendererText, ShadowsGoUnderEveryGlyph) {
  // The shadow falls 6 to the left: the second letter's shadow reaches over the first one's right edge,
  // which must stay on top of it.
  TextCanvas cv;
  cv.surface.SetShadowDrop(6);
  cv.surface.SetShadowTrack(5);
  cv.surface.SetShadowBlur(0);
  cv.surface.SetShadowColorBytes(0, 0, 255, 255);
  cv.surface.DrawText("HH", nullptr, 20, 40);
  const uint8_t* inside_first = pixel(*cv.bmp, 28, 35);
  const uint8_t* gap = pixel(*cv.bmp, 31, 35);
  const img::rChannelOrder& o = *cv.bmp->Order();
  EXPECT_EQ(inside_first[o.b], 0);
  EXPECT_EQ(inside_first[o.a], 255);
  EXPECT_EQ(gap[o.b], 255);
  EXPECT_EQ(cv.Alpha(14, 35), 255);  // the first letter's shadow
}

TEST(RendererText, AGroupRecordsEachGlyphAndLineOnce) {
  for (bool shadow : {false, true}) {
    for (bool record_only : {false, true}) {
      SCOPED_TRACE(testing::Message() << shadow << record_only);
      TextCanvas cv;
      cPathGroup group;
      ASSERT_TRUE(cv.surface.AttachPathGroup(&group, record_only, false));
      if (shadow) cv.surface.SetShadowDrop(3);
      cv.surface.SetUnderline(1, 0);
      cv.surface.DrawText("H gH", nullptr, 20, 40);
      EXPECT_EQ(group.Count(), 5u);  // the underline and the four glyphs (the blank's outline empty)
      EXPECT_EQ(cv.Ink().size() == 4 && cv.Ink()[2] >= 0, !record_only);
    }
  }
}

}  // namespace
}  // namespace rnd

namespace rnd {
namespace {

// DejaVu Sans through the system's glyph service.
struct DejaVuCanvas : Canvas {
  DejaVuCanvas(int32_t w, int32_t h, double size) : Canvas(w, h) {
    font.SetFont("DejaVu Sans", 0, size);
    surface.SetFont(&font);
    surface.SetTextColorBytes(0, 0, 0, 255);
  }
  cFontWinTT font;
};

TEST(RendererTextSystemFont, TheInkFillsTheMeasuredBox) {
  // Glyph boxes are the ink's bounds rounded outwards to whole pixels: the ink stays inside the measured
  // box and comes within a pixel of each of its sides.
  struct Case {
    uint8_t h, v;
  } cases[] = {{1, 5}, {3, 4}, {2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.h) << "," << int(c.v));
    DejaVuCanvas cv(320, 80, 28);
    cv.surface.SetTextAlign(c.h, c.v);
    pmk::rRectD box;
    cv.surface.MeasureText("Hourglass", false, 160, 40, box);
    ASSERT_GT(box.right - box.left, 100.0);
    cv.surface.DrawText("Hourglass", nullptr, 160, 40);
    int l = 320, t = 80, r = -1, b = -1;
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (pixel(*cv.bmp, x, y)[cv.bmp->Order()->a] == 0) continue;
        l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
      }
    }
    EXPECT_GE(l, std::floor(box.left));
    EXPECT_LE(l, box.left + 1);
    EXPECT_GE(t, std::floor(box.top));
    EXPECT_LE(t, box.top + 1);
    EXPECT_LE(r, std::ceil(box.right));
    EXPECT_GE(r, box.right - 1);
    EXPECT_LE(b, std::ceil(box.bottom));
    EXPECT_GE(b, box.bottom - 1);
  }
}

TEST(RendererTextSystemFont, CentreAndRightPlaceTheInkNotTheAdvance) {
  // "12" at 40 pixels: the "1" has a left bearing of several pixels. Centred, the ink's middle lies on
  // x; right-aligned, the ink ends at x. Ink edges are read to a fraction of a pixel from the coverage of
  // the outermost columns (both digits end in vertical edges there), and the glyph boxes are whole
  // pixels rounded outwards, so each edge is within a pixel and the middle within half a pixel.
  struct Case {
    uint8_t h;
    double x;
  } cases[] = {{3, 100.0}, {3, 100.5}, {2, 150.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.h) << " at " << c.x);
    DejaVuCanvas cv(200, 60, 40);
    cv.surface.SetTextAlign(c.h, 5);
    pmk::rRectD box;
    cv.surface.MeasureText("12", false, c.x, 45, box);
    const double placed = c.h == 3 ? (box.left + box.right) / 2.0 : box.right;
    EXPECT_DOUBLE_EQ(placed, c.x);
    cv.surface.DrawText("12", nullptr, c.x, 45);
    std::vector<int> column(200, 0);
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 200; ++x)
        column[x] = std::max(column[x], int(pixel(*cv.bmp, x, y)[cv.bmp->Order()->a]));
    }
    int l = 0, r = 199;
    while (l < 200 && column[l] == 0) ++l;
    while (r >= 0 && column[r] == 0) --r;
    ASSERT_LT(l, r);
    const double left = l + 1.0 - column[l] / 255.0, right = r + column[r] / 255.0;
    if (c.h == 3) {
      EXPECT_NEAR((left + right) / 2.0, c.x, 0.5);
    } else {
      EXPECT_LE(right, c.x + 1.0 / 255.0);
      EXPECT_GE(right, c.x - 1.0);
    }
  }
}

// Alignments about their points, decorations, a background, turned text and text on paths, for a person
// to look at.
TEST(RendererTextSystemFont, Picture) {
  DejaVuCanvas cv(480, 420, 22);
  cRendererSurface& s = cv.surface;
  s.ClearBytes(255, 255, 255, 255);
  auto guide = [&](double x1, double y1, double x2, double y2) {
    s.SetPenColorBytes(80, 160, 255, 255);
    s.SetPenWidth(1);
    s.Line(nullptr, x1, y1, x2, y2);
  };
  // Horizontal alignments 1, 2, 3 about x = 240.
  guide(240, 5, 240, 115);
  const char* h_names[] = {"left", "right", "centre"};
  for (int i = 0; i < 3; ++i) {
    s.SetTextAlign(uint8_t(i + 1), 5);
    s.DrawText(h_names[i], nullptr, 240, 30.0 + 35 * i);
  }
  // Vertical alignments 3, 4, 5 on y = 140.
  guide(10, 140, 470, 140);
  const char* v_names[] = {"centre", "top", "baseline"};
  for (int i = 0; i < 3; ++i) {
    s.SetTextAlign(1, uint8_t(i + 3));
    s.DrawText(v_names[i], nullptr, 20.0 + 150 * i, 140);
  }
  // Decorations, stroked with a dark red pen.
  s.SetTextAlign(1, 5);
  s.SetPenColorBytes(180, 0, 0, 255);
  s.SetPenWidth(1.5);
  struct Deco {
    uint8_t underline, strike, words;
    const char* text;
  } decos[] = {{1, 0, 0, "underline"}, {2, 0, 0, "double"}, {0, 1, 0, "strike-out"}, {1, 0, 1, "words only"}};
  for (int i = 0; i < 4; ++i) {
    s.SetUnderline(decos[i].underline, decos[i].words);
    s.SetStrikeout(decos[i].strike, 0);
    s.DrawText(decos[i].text, nullptr, 20.0 + 115 * i, 200);
  }
  s.SetUnderline(0, 0);
  s.SetStrikeout(0, 0);
  // A yellow background box and text turned by 30 degrees.
  s.SetTextBackColorARGB(0xFFFFE600);
  s.DrawText("background", nullptr, 20, 250);
  s.TextBackOff();
  s.SetTextAngle(30);
  s.DrawText("turned 30", nullptr, 180, 235);
  s.SetTextAngle(0);
  // Text along an arc, stopped at its end, and text between two curves.
  cPath arc;
  arc.MoveTo(20, 400);
  arc.Curve4To(60, 300, 180, 300, 220, 400);
  s.FillOff();
  s.SetPenColorBytes(80, 160, 255, 255);
  s.PaintPath(&arc, nullptr);
  s.FillSolid();
  s.DrawTextOnPath(&arc, "along a curve that ends too soon", false, 0, true, true, nullptr);
  cPath low, high;
  low.MoveTo(250, 400);
  low.Curve4To(300, 380, 400, 420, 470, 380);
  high.MoveTo(250, 330);
  high.Curve4To(300, 290, 400, 360, 470, 300);
  s.FillOff();
  s.PaintPath(&low, nullptr);
  s.PaintPath(&high, nullptr);
  s.FillSolid();
  s.SetTextColorBytes(0, 90, 0, 255);
  s.DrawTextBetweenPaths(&low, &high, "Between", false, 0, false, true, nullptr);
  cv.Save("renderer_text.png");
}

}  // namespace
}  // namespace rnd

// ---- plain text from the fonts' glyph coverage ----

namespace rnd {
namespace {

// How far two equal-sized pictures differ, over every byte: the mean and the largest difference.
struct Difference {
  double mean = 0.0;
  int max = 0;
};

Difference difference(const render_test::Canvas& a, const render_test::Canvas& b) {
  const std::vector<uint8_t> x = a.Bytes(), y = b.Bytes();
  Difference d;
  if (x.size() != y.size() || x.empty()) return {255.0, 255};
  double sum = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    const int v = std::abs(int(x[i]) - int(y[i]));
    sum += v;
    d.max = std::max(d.max, v);
  }
  d.mean = sum / double(x.size());
  return d;
}

// The same drawing on two equal canvases made by make and prepared by setup: draw(canvas, nil) blends
// the glyphs' cached coverage, draw(canvas, hit test) sends every glyph through the draw core as an
// outline (the hit mask changes no pixel).
template <class Make, class Setup, class Draw>
Difference coverage_against_outlines(Make make, Setup setup, Draw draw, const char* picture = nullptr) {
  auto plain = make();
  auto outlined = make();
  setup(*plain);
  setup(*outlined);
  draw(*plain, nullptr);
  cHitTest hit;
  draw(*outlined, &hit);
  // Clipped drawing waits in the clip layer until clipping ends.
  plain->surface.ClipOff();
  outlined->surface.ClipOff();
  if (picture != nullptr) plain->Save(picture);
  return difference(*plain, *outlined);
}

// A draw of text at (x, y) for coverage_against_outlines.
auto text_at(const char* text, double x, double y) {
  return [=](auto& cv, cHitTest* hit) { cv.surface.DrawText(text, hit, x, y); };
}

TEST(RendererText, BoxGlyphsAtSixteenthsOfAPixelAreBlendedExactly) {
  // The coverage is kept per sixteenth of a pixel: at those positions it is the outline's own coverage,
  // byte for byte, whatever moves the pen there.
  struct Case {
    const char* name;
    double x, y;
    void (*setup)(TextCanvas&);
  } cases[] = {{"whole pixels", 20, 40, [](TextCanvas&) {}},
               {"quarters", 20.25, 40.75, [](TextCanvas&) {}},
               {"sixteenths", 20.0625, 39.9375, [](TextCanvas&) {}},
               {"translated", 20, 40, [](TextCanvas& cv) { cv.surface.Translate(0.5, -3.1875); }},
               {"partly off the left edge", -4.5, 40, [](TextCanvas&) {}},
               {"after a path placed by its corner", 20.5, 40, [](TextCanvas& cv) {
                  render_test::rect_path(cv.path, 0, 0, 4, 4);
                  cv.surface.PaintPathOffset(&cv.path, nullptr, 150, 2);
                }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Difference d = coverage_against_outlines([] { return std::make_unique<TextCanvas>(); },
                                                   [&](TextCanvas& cv) {
                                                     cv.Pattern();
                                                     c.setup(cv);
                                                   },
                                                   text_at("Hg H~($20AC)", c.x, c.y));
    EXPECT_EQ(d.max, 0);
  }
}

TEST(RendererText, AGlyphTooLargeForCoverageIsDrawnFromItsOutline) {
  const Difference d = coverage_against_outlines(
      [] {
        auto cv = std::make_unique<TextCanvas>();
        cv->box.service.glyphs['W'] = box_glyph(0, 30, 0, 600, 32);
        return cv;
      },
      [](TextCanvas& cv) { cv.Pattern(); }, text_at("HWH", 20.25, 60.5));
  EXPECT_EQ(d.max, 0);
}

// The difference the sub-pixel steps may make. A glyph lands at most 1/32 pixel (half a step) from its
// outline's place on each axis; an edge then moves its pixels' coverage by at most 255/32 = 8 levels per
// axis, 16 where both add up in a corner (rounding adds one). Most pixels lie inside or outside the
// glyphs and do not change at all: on these pictures, lines of text across the whole width, under a tenth
// of the bytes change, by about 3 levels on average (black on white: a mean of 0.25 per colour channel).
constexpr int kStepMax = 17;
constexpr double kStepMean = 0.5;

std::unique_ptr<DejaVuCanvas> dejavu(uint8_t kind = img::kind32RGBA) {
  auto cv = std::make_unique<DejaVuCanvas>(240, 64, 22);
  if (kind != img::kind32RGBA) {
    cv->bmp = render_test::bitmap(240, 64, kind);
    cv->Attach();
    cv->surface.SetFont(&cv->font);
    cv->surface.SetTextColorBytes(0, 0, 0, 255);
  }
  return cv;
}

TEST(RendererTextSystemFont, PlainTextStaysWithinASubPixelStepOfItsOutlines) {
  struct Case {
    const char* name;
    void (*setup)(DejaVuCanvas&);
    double x, y;
    uint8_t kind;
    const char* picture = nullptr;
  } cases[] = {
      {"whole pixels", [](DejaVuCanvas&) {}, 6, 40, img::kind32RGBA},
      {"fractions, black on white", [](DejaVuCanvas& cv) { cv.surface.ClearBytes(255, 255, 255, 255); }, 6.3,
       40.55, img::kind32RGBA},
      {"translated", [](DejaVuCanvas& cv) { cv.surface.Translate(3.3, -0.7); }, 6, 40, img::kind32RGBA},
      {"coloured on a pattern",
       [](DejaVuCanvas& cv) {
         cv.Pattern();
         cv.surface.SetTextColorBytes(200, 30, 90, 180);
       },
       6.7, 40.2, img::kind32RGBA},
      {"opacity and gamma",
       [](DejaVuCanvas& cv) {
         cv.Pattern();
         cv.surface.SetOpacity(140);
         cv.surface.SetGamma(1.6);
       },
       6.4, 40.4, img::kind32RGBA, "renderer_text_coverage_opacity.png"},
      {"clipped",
       [](DejaVuCanvas& cv) {
         cv.Pattern();
         cv.surface.AddClipRect(40.5, 22, 150, 36.5);
       },
       6.2, 40, img::kind32RGBA, "renderer_text_coverage_clipped.png"},
      {"even-odd", [](DejaVuCanvas& cv) { cv.surface.SetFillRule(1); }, 6.45, 40.1, img::kind32RGBA},
      {"24-bit target", [](DejaVuCanvas& cv) { cv.Pattern(); }, 6.6, 40.3, img::kind24RGB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Difference d = coverage_against_outlines(
        [&] { return dejavu(c.kind); }, c.setup, text_at("Sphinx of black quartz, 42", c.x, c.y), c.picture);
    EXPECT_LE(d.max, kStepMax);
    EXPECT_LE(d.mean, kStepMean);
  }
}

TEST(RendererTextSystemFont, EveryCompositionBlendsCoverageAsItBlendsOutlines) {
  // Some operations change a pixel even at coverage 0 (the rows are then blended run by run); each one
  // stays within the sub-pixel step of the outline road.
  for (uint8_t mode = 1; mode <= 28; ++mode) {
    SCOPED_TRACE(int(mode));
    const Difference d = coverage_against_outlines([] { return dejavu(); },
                                                   [&](DejaVuCanvas& cv) {
                                                     cv.Pattern();
                                                     cv.surface.SetComposition(mode);
                                                     cv.surface.SetTextColorBytes(30, 160, 220, 200);
                                                   },
                                                   text_at("Quartz 42", 8.3, 40.6));
    EXPECT_LE(d.max, kStepMax);
    EXPECT_LE(d.mean, kStepMean);
  }
}

TEST(RendererTextSystemFont, ASizeChangedBetweenDrawsIsBlendedInTheNewSize) {
  const Difference d = coverage_against_outlines([] { return dejavu(); }, [](DejaVuCanvas&) {},
                                                 [](DejaVuCanvas& cv, cHitTest* hit) {
                                                   cv.surface.DrawText("Hg", hit, 150.2, 30.4);
                                                   cv.font.SetFont("DejaVu Sans", 0, 14);
                                                   cv.surface.DrawText("Hg", hit, 150.6, 55.3);
                                                   cv.font.SetFont("DejaVu Sans", 0, 22);
                                                   cv.surface.DrawText("Hg again", hit, 6.3, 40.5);
                                                 },
                                                 "renderer_text_coverage.png");
  EXPECT_LE(d.max, kStepMax);
  EXPECT_LE(d.mean, kStepMean);
}

}  // namespace
}  // namespace rnd
