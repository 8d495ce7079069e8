// The object element's drawing helpers on a real surface: digit glyphs of drawings registered here,
// the alarm circle, the button icons and the rich-text box (box glyphs for exact pixels, DejaVu Sans
// for pictures to look at).
#include "design/dsn_object_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "design/com_digit_set.h"
#include "design/com_skins_keywords.h"
#include "design/com_text_masks.h"
#include "design/com_text_templates.h"
#include "framework/pmk_resources.h"
#include "render/pmk_renderer_font.h"
#include "render/pmk_renderer_path.h"
#include "render/pmk_renderer_transformations.h"
#include "tests/render/renderer_canvas.h"
#include "tests/support/ras_fake_glyph_service.h"

namespace dsn {
namespace {

using render_test::Canvas;

// Registered drawings must outlive the registry entries that point at them.
void register_drawing(const std::string& name, std::string svg) {
  static std::deque<std::string> kept;
  kept.push_back(std::move(svg));
  pmk::resource_register(name, kept.back().data(), int32_t(kept.back().size()));
}

std::string rect_svg(double w, double h) {
  const std::string sw = std::to_string(w), sh = std::to_string(h);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + sw + "\" height=\"" + sh +
         "\"><rect x=\"0\" y=\"0\" width=\"" + sw + "\" height=\"" + sh + "\" fill=\"black\"/></svg>";
}

// A set of plain bars: every digit 2 x 10, but "1" 1 x 10, and the colon dot 2 x 2.
const rDigitSet& bar_set() {
  static rDigitSet set;
  static bool loaded = false;
  if (!loaded) {
    for (int d = 0; d < 10; ++d)
      register_drawing("test_bar_" + std::to_string(d) + ".svg", rect_svg(d == 1 ? 1 : 2, 10));
    register_drawing("test_bar_dot.svg", rect_svg(2, 2));
    set.InitFrom("test_bar_");
    loaded = true;
  }
  return set;
}

int alpha(Canvas& cv, int x, int y) { return render_test::pixel(*cv.bmp, x, y)[cv.bmp->Order()->a]; }

// "12:34" of the bar set scaled by 7, so that the sizes of the sevenths grid land on whole pixels:
// advance 14 (the widest bar), spacing 15, colon advance 15, the dots 25 and 65 below the top, the
// I set's upper dot 5 to the right. Drawn from x 10 the glyphs cover: "1" 17..24 (1 wide, right-
// aligned in its 14: offset 1 x 7), "2" 39..53, upper dot 73..87 (I) or 68..82 (N) at y 35..49, lower
// dot 68..82 at y 75..89, "3" 98..112, "4" 127..141; the whole width is 4 x 14 + 15 + 4 x 15 = 131.
TEST(DesignObjectDrawing, DigitGlyphsAdvanceAndAlignAsTheSurfaceSays) {
  rnd::rAffineMatrix seven;
  rnd::affine_scale(seven, 7, 7);
  EXPECT_DOUBLE_EQ(digit_glyphs_width(bar_set(), "12:34", nullptr, &seven), 131);
  const struct {
    uint8_t align;
    double x;
    bool n_style;
  } cases[] = {
      {alignLeft, 10, false}, {alignCenter, 75.5, false}, {alignRight, 141, false}, {alignLeft, 10, true}};
  for (const auto& c : cases) {
    Canvas cv(160, 100);
    cv.surface.SetTextAlign(c.align, alignBottom);
    draw_digit_glyphs(cv.surface, bar_set(), c.n_style, "12:34", c.x, 10, nullptr, &seven, nullptr);
    const struct {
      int x, y, expected;
      const char* what;
    } probes[] = {
        {20, 45, 255, "the 1"},
        {12, 45, 0, "the 1's cell left of it"},
        {31, 45, 0, "spacing"},
        {46, 45, 255, "the 2"},
        {46, 8, 0, "above the digits"},
        {46, 82, 0, "below the digits"},
        {75, 82, 255, "lower dot"},
        {75, 70, 0, "between the dots"},
        {105, 45, 255, "the 3"},
        {134, 45, 255, "the 4"},
        {145, 45, 0, "after the 4"},
        {90, 45, 0, "after the colon"},
        {70, 42, c.n_style ? 255 : 0, "the N set's upper dot"},
        {85, 42, c.n_style ? 0 : 255, "the I set's"},
    };
    for (const auto& p : probes)
      EXPECT_EQ(alpha(cv, p.x, p.y), p.expected)
          << "align " << int(c.align) << (c.n_style ? " N: " : " I: ") << p.what;
  }
}

TEST(DesignObjectDrawing, DigitGlyphsSkipOtherCharactersAndTakeTheSpace) {
  rnd::rAffineMatrix seven;
  rnd::affine_scale(seven, 7, 7);
  const double space = 1;  // 7 pixels once mapped
  EXPECT_DOUBLE_EQ(digit_glyphs_width(bar_set(), "a2 b2.", &space, &seven), 14 + 7 + 14);
  EXPECT_DOUBLE_EQ(digit_glyphs_width(bar_set(), "", &space, &seven), 0);
  Canvas cv(60, 30);
  draw_digit_glyphs(cv.surface, bar_set(), false, "a2 b2.", 5, 5, &space, &seven, nullptr);
  EXPECT_EQ(alpha(cv, 12, 20), 255);
  EXPECT_EQ(alpha(cv, 22, 20), 0);
  EXPECT_EQ(alpha(cv, 33, 20), 255);
  EXPECT_EQ(alpha(cv, 42, 20), 0);
}

// Seven-segment drawings in the families' grid (a digit 10 units wide and 18 high, the colon dot 2 by
// 2), every drawing starting at x 0 so that the scaling matrix moves none of them: "1" is a single
// narrow bar, which the set right-aligns. The I family has rounded bars.
std::string segment_svg(int digit, bool rounded) {
  static const char* kSegments[10] = {"abcdef", "c",      "abged", "abgcd",   "fgbc",
                                      "afgcd",  "afgedc", "abc",   "abcdefg", "abcdfg"};
  const struct {
    char name;
    int x, y, w, h;
  } bars[] = {{'a', 0, 0, 10, 2}, {'b', 8, 0, 2, 10}, {'c', 8, 8, 2, 10}, {'d', 0, 16, 10, 2},
              {'e', 0, 8, 2, 10}, {'f', 0, 0, 2, 10}, {'g', 0, 8, 10, 2}};
  std::string body;
  for (const auto& b : bars) {
    if (std::string(kSegments[digit]).find(b.name) == std::string::npos) continue;
    const int x = digit == 1 ? 0 : b.x;
    body += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(b.y) + "\" width=\"" +
            std::to_string(b.w) + "\" height=\"" + std::to_string(b.h) + "\"" + (rounded ? " rx=\"1\"" : "") +
            "/>";
  }
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"18\"><g fill=\"#204080\">" + body +
         "</g></svg>";
}

// Both families scaled by 3, centred on x 150: each read-out covers 6 digit advances of 30 (the widest
// glyph), 2 colon advances and 7 spacings of 3 x 15/7; nothing is drawn outside that.
TEST(DesignObjectDrawing, DigitPicture) {
  static rDigitSet i_set, n_set;
  for (int d = 0; d < 10; ++d) {
    register_drawing("test_seg_i" + std::to_string(d) + ".svg", segment_svg(d, true));
    register_drawing("test_seg_n" + std::to_string(d) + ".svg", segment_svg(d, false));
  }
  register_drawing("test_seg_idot.svg", rect_svg(2, 2));
  register_drawing("test_seg_ndot.svg", rect_svg(2, 2));
  i_set.InitFrom("test_seg_i");
  n_set.InitFrom("test_seg_n");
  ASSERT_EQ(i_set.widest(), 10);
  rnd::rAffineMatrix three;
  rnd::affine_scale(three, 3, 3);
  Canvas cv(300, 140);
  cv.surface.ClearARGB(0xFFFFFFFFu);
  cv.surface.SetTextAlign(alignCenter, alignBottom);
  draw_digit_glyphs(cv.surface, i_set, false, "10:27:45", 150, 8, nullptr, &three, nullptr);
  draw_digit_glyphs(cv.surface, n_set, true, "10:27:45", 150, 78, nullptr, &three, nullptr);
  cv.Save("design_digit_glyphs.png");
  const double half = (6 * 30 + 9 * 45 / 7.0) / 2;
  for (int y = 0; y < 140; y += 2) {
    EXPECT_EQ(render_test::pixel(*cv.bmp, int(150 - half) - 1, y)[cv.bmp->Order()->r], 255) << y;
    EXPECT_EQ(render_test::pixel(*cv.bmp, int(std::ceil(150 + half)), y)[cv.bmp->Order()->r], 255) << y;
  }
  // The "1" is right-aligned in its cell: its bar ends where the cell does (150 - half + 30).
  EXPECT_LT(render_test::pixel(*cv.bmp, int(150 - half + 30) - 2, 8 + 27)[cv.bmp->Order()->r], 128);
  EXPECT_EQ(render_test::pixel(*cv.bmp, int(150 - half + 30) - 8, 8 + 27)[cv.bmp->Order()->r], 255);
}

TEST(DesignObjectDrawing, AlarmCircleStartsLeftAndTurnsAboutItsCentre) {
  const struct {
    double degrees;
    double start_x, start_y;
  } cases[] = {{0, 50, 100}, {90, 100, 50}, {180, 150, 100}, {-90, 100, 150}};
  for (const auto& c : cases) {
    rnd::cPath path;
    alarm_circle_path(path, 100, 100, 50, c.degrees);
    const pmk::rRectD& box = path.GetBounds();
    EXPECT_NEAR(box.left, 50, 0.01);
    EXPECT_NEAR(box.right, 150, 0.01);
    EXPECT_NEAR(box.top, 50, 0.01);
    EXPECT_NEAR(box.bottom, 150, 0.01);
    double x = 0, y = 0;
    ASSERT_TRUE(path.FirstPoint(x, y, nullptr));
    EXPECT_NEAR(x, c.start_x, 1e-9) << c.degrees;
    EXPECT_NEAR(y, c.start_y, 1e-9) << c.degrees;
  }
}

TEST(DesignObjectDrawing, AlarmCirclePicture) {
  Canvas cv(220, 220);
  cv.surface.ClearARGB(0xFFFFFFFFu);
  rnd::cFontWinTT font;
  font.SetFont("DejaVu Sans", 0, 18);
  cv.surface.SetFont(&font);
  cv.surface.SetTextColorARGB(0xFFB00000u);
  rnd::cPath path;
  // The text starts at the top: the circle's left start turned by 90 degrees.
  alarm_circle_path(path, 110, 110, 80, 90);
  cv.surface.DrawTextOnPath(&path, "Wake up! It is seven o'clock. Wake up!", false, 0, true, true, nullptr);
  cv.Save("design_alarm_circle.png");
  // Ink lies along the circle, none at its centre.
  int ring = 0, centre = 0;
  for (int y = 0; y < 220; ++y)
    for (int x = 0; x < 220; ++x) {
      if (render_test::pixel(*cv.bmp, x, y)[cv.bmp->Order()->g] > 128) continue;
      const double d = std::hypot(x - 110.0, y - 110.0);
      if (d > 70 && d < 102) ++ring;
      if (d < 60) ++centre;
    }
  EXPECT_GT(ring, 1000);
  EXPECT_EQ(centre, 0);
}

TEST(DesignObjectDrawing, ButtonIconsByRole) {
  Canvas cv(480, 80);
  cv.surface.ClearARGB(0xFFFFFFFFu);
  cv.surface.SetPenColorARGB(0xFF000000u);
  cv.surface.SetPenWidth(3);
  cv.surface.SetFillColorARGB(0xFF3070C0u);
  const uint8_t roles[] = {roleBUTTON_CLOSE, roleBUTTON_ROTATE, roleBUTTON_RESIZE,
                           roleBUTTON_PERSP, roleBUTTON_STOP,   roleBUTTON_INFO};
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(draw_button_glyph(cv.surface, roles[i], 40 + 80 * i, 40, 32, nullptr));
  EXPECT_FALSE(draw_button_glyph(cv.surface, roleBUTTON_BACK, 0, 0, 32, nullptr));
  EXPECT_FALSE(cv.surface.HasPenArrows()) << "arrow heads are off after an icon";
  cv.Save("design_button_icons.png");
  auto ink = [&](int x, int y) { return render_test::pixel(*cv.bmp, x, y)[cv.bmp->Order()->r] < 128; };
  auto blue = [&](int x, int y) {
    const uint8_t* p = render_test::pixel(*cv.bmp, x, y);
    return p[cv.bmp->Order()->b] > 150 && p[cv.bmp->Order()->r] < 100;
  };
  // R 32: the cross runs from (cx +- 20, cy -+ 20); resize lines reach 23 from the centre; the stop
  // sign's bar is blue between y cy - 21 and cy + 4, its dot at cy + 16; the info dot at cy - 16.
  const struct {
    bool got;
    const char* what;
  } checks[] = {
      {ink(40, 40), "close: the cross's centre"},
      {ink(40 - 18, 40 - 18), "close: a corner arm"},
      {!ink(40, 40 - 18), "close: between the arms"},
      {ink(200, 40 - 20), "resize: the upright"},
      {ink(200 + 20, 40), "resize: the crossbar"},
      {!ink(200 + 12, 40 - 12), "resize: between the arms"},
      {ink(280, 40 - 20), "persp: the upright"},
      {!ink(280, 40 + 20), "persp: nothing straight down"},
      {blue(360, 40 - 10), "stop: the bar is filled"},
      {blue(360, 40 + 16), "stop: the dot is filled"},
      {!ink(360, 40 + 8) && !blue(360, 40 + 8), "stop: gap between bar and dot"},
      {blue(440, 40 - 16), "info: the dot"},
      {blue(440, 40 + 10), "info: the bar"},
      {!ink(120, 40) && !blue(120, 40), "rotate: the centre is empty"},
  };
  for (const auto& c : checks) EXPECT_TRUE(c.got) << c.what;
}

// The rotate, resize and tilt icons with the pen the own design gives them (2.5 wide, round caps):
// ink farther than the pen's half width plus a pixel from every line can only be an arrow head, so
// each headed end must have some, and nothing else may. The heads grow with the pen (scale half the
// width, 1.25: a head 10 long and 7.5 wide), where the surface's own size for that pen (0.7 to the
// 2.5th, 0.41) would hide a head of 3.3 by 2.5 inside the stroke and its cap.
TEST(DesignObjectDrawing, ArrowHeadsShowBeyondTheIconsPen) {
  constexpr double cx = 40, cy = 40, R = 32, kPen = 2.5;
  struct rSegment {
    double x1, y1, x2, y2;
  };
  auto segment_distance = [](const rSegment& s, double x, double y) {
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    const double t = std::clamp(((x - s.x1) * dx + (y - s.y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - s.x1 - t * dx, y - s.y1 - t * dy);
  };
  // The arc of the rotate icon: radius R - 8 from 160 to 290 degrees, y pointing down.
  const double arc_r = R - 8, pi = std::acos(-1.0);
  auto at = [&](double degrees, double& x, double& y) {
    x = cx + arc_r * std::cos(degrees * pi / 180), y = cy + arc_r * std::sin(degrees * pi / 180);
  };
  double ax1, ay1, ax2, ay2;
  at(160, ax1, ay1);
  at(290, ax2, ay2);
  auto arc_distance = [&](double x, double y) {
    double a = std::atan2(y - cy, x - cx) * 180 / pi;
    if (a < 0) a += 360;
    if (a >= 160 && a <= 290) return std::abs(std::hypot(x - cx, y - cy) - arc_r);
    return std::min(std::hypot(x - ax1, y - ay1), std::hypot(x - ax2, y - ay2));
  };
  const struct {
    uint8_t role;
    const char* name;
    std::vector<rSegment> lines;                    // empty: the arc
    std::vector<std::pair<double, double>> headed;  // the ends that carry a head
  } icons[] = {
      {roleBUTTON_ROTATE, "rotate", {}, {{ax1, ay1}, {ax2, ay2}}},
      {roleBUTTON_RESIZE,
       "resize",
       {{cx, cy - R + 9, cx, cy + R - 9}, {cx - R + 9, cy, cx + R - 9, cy}},
       {{cx, cy - R + 9}, {cx, cy + R - 9}, {cx - R + 9, cy}, {cx + R - 9, cy}}},
      {roleBUTTON_PERSP,
       "tilt",
       {{cx, cy, cx, cy - R + 8}, {cx, cy, cx + R - 9, cy + R - 13}, {cx, cy, cx - R + 9, cy + R - 13}},
       {{cx, cy}}},
  };
  for (const auto& icon : icons) {
    SCOPED_TRACE(icon.name);
    Canvas cv(80, 80);
    cv.surface.ClearARGB(0xFFFFFFFFu);
    cv.surface.SetPenColorARGB(0xFF000000u);
    cv.surface.SetPenWidth(kPen);
    cv.surface.SetPenCap(2);
    ASSERT_TRUE(draw_button_glyph(cv.surface, icon.role, cx, cy, R, nullptr));
    cv.Save((std::string("design_button_heads_") + icon.name + ".png").c_str());
    std::vector<int> per_end(icon.headed.size(), 0);
    int stray = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x) {
        if (render_test::pixel(*cv.bmp, x, y)[cv.bmp->Order()->r] > 160) continue;
        const double px = x + 0.5, py = y + 0.5;
        double d = icon.lines.empty() ? arc_distance(px, py) : 1e9;
        for (const rSegment& s : icon.lines) d = std::min(d, segment_distance(s, px, py));
        if (d <= kPen / 2 + 1) continue;
        bool near_end = false;
        for (size_t i = 0; i < icon.headed.size(); ++i)
          if (std::hypot(px - icon.headed[i].first, py - icon.headed[i].second) <= 8) {
            ++per_end[i];
            near_end = true;
          }
        if (!near_end) ++stray;
      }
    for (size_t i = 0; i < per_end.size(); ++i)
      EXPECT_GE(per_end[i], 3) << "end " << i << " at " << icon.headed[i].first << ", "
                               << icon.headed[i].second;
    EXPECT_EQ(stray, 0);
  }
}

// A wedge pointing up from the base point (50, 90) to the tip (50, 10): seen on the surface, the left
// of the tip-to-base direction (down) is +x, so the corner at the distance length (20) is (70, 90),
// the one at space (10) is (40, 90).
TEST(DesignObjectDrawing, RouterWedgeStandsOnItsBaseLine) {
  rnd::cPath path;
  ASSERT_TRUE(router_path(path, 50, 10, 50, 90, 20, 10, 0, 0.5));
  const pmk::rRectD& box = path.GetBounds();
  EXPECT_DOUBLE_EQ(box.left, 40);
  EXPECT_DOUBLE_EQ(box.right, 70);
  EXPECT_DOUBLE_EQ(box.top, 10);
  EXPECT_DOUBLE_EQ(box.bottom, 90);
  Canvas cv(100, 100);
  cv.surface.SetFillColorARGB(0xFF000000u);
  cv.surface.SetCurrentPath(&path);
  cv.surface.RenderPath(1, nullptr, true, false, nullptr);
  EXPECT_EQ(alpha(cv, 60, 80), 255);
  EXPECT_EQ(alpha(cv, 45, 85), 255) << "left of the side (50,10)-(40,90), which is at 40.6 there";
  EXPECT_EQ(alpha(cv, 35, 85), 0);
  EXPECT_EQ(alpha(cv, 50, 95), 0);
  // A bulge of 30 moves both control points 30 to the right of their side's direction: the side to
  // (40, 90) bows out to the left of the picture, its middle near x 30, the other side bows in.
  ASSERT_TRUE(router_path(path, 50, 10, 50, 90, 20, 10, 30, 0.5));
  EXPECT_LT(path.GetBounds().left, 32);
  EXPECT_GT(path.GetBounds().left, 28);
  EXPECT_DOUBLE_EQ(path.GetBounds().right, 70);
  EXPECT_FALSE(router_path(path, 5, 5, 5, 5, 20, 10, 0, 0.5)) << "no direction";
  EXPECT_EQ(path.GetBounds().right, 0);
}

// Box glyphs: "H" 10 x 12 on the baseline advancing 12.
struct BoxFontCanvas : Canvas {
  BoxFontCanvas() : Canvas(120, 80) {
    service.glyphs['H'] = ras::test::box_glyph(0, 10, 0, 12, 12);
    font.SetFont("Box", 0, 20);
    surface.SetFont(&font);
    surface.SetTextColorBytes(0, 0, 0, 255);
  }
  ras::test::fake_glyph_service service;
  rnd::cFontWinTT font{&service};
};

TEST(DesignObjectDrawing, TextBoxLinesFollowTheBoxAlignment) {
  EXPECT_EQ(text_box_align(alignRight), alignRight);
  EXPECT_EQ(text_box_align(alignNone), alignLeft);
  EXPECT_EQ(text_box_align(alignBottom), alignLeft) << "a vertical code aligns left";
  EXPECT_EQ(text_box_align(alignWidth), alignWidth);
  const struct {
    uint8_t align;
    int line2_left;  // of the short second line, relative to the first line's left
  } cases[] = {{alignLeft, 0}, {alignNone, 0}, {alignRight, 12}, {alignCenter, 6}};
  for (const auto& c : cases) {
    BoxFontCanvas cv;
    rTextBoxLayout box;
    box.Prepare(cv.surface, "HH|H", c.align);
    ASSERT_NE(box.Layout(), nullptr);
    const double w = box.Layout()->TextWidth(), h = box.Layout()->TextHeight();
    EXPECT_DOUBLE_EQ(w, 22) << "the wider line's ink";
    box.Draw(cv.surface, 10, 10, 100, 60, 0, nullptr);
    const double left = 10 + (100 - w) / 2;
    const double top = 10 + (60 - (h - cv.surface.GetTextSpacing())) / 2 - (cv.surface.GetTextSpacing() + 3);
    // The first line's two H fill left .. left + 22 on its first 12 rows.
    const int x0 = int(left), y0 = int(top);
    EXPECT_EQ(alpha(cv, x0 + 5, y0 + 6), 255) << int(c.align);
    EXPECT_EQ(alpha(cv, x0 + 17, y0 + 6), 255) << int(c.align);
    EXPECT_EQ(alpha(cv, x0 + 11, y0 + 6), 0) << int(c.align);
    // The second line sits at the bottom of the text.
    const int y1 = int(top + h) - 6;
    EXPECT_EQ(alpha(cv, x0 + c.line2_left + 5, y1), 255) << int(c.align);
    EXPECT_EQ(alpha(cv, x0 + c.line2_left - 2, y1), 0) << int(c.align);
    EXPECT_EQ(alpha(cv, x0 + c.line2_left + 12, y1), 0) << int(c.align);
    EXPECT_EQ(cv.surface.GetTextAlignH(), alignLeft) << "the surface's alignment is given back";
  }
}

TEST(DesignObjectDrawing, TextBoxIsLaidOutAgainOnlyWhenItsTextChanges) {
  BoxFontCanvas cv;
  rTextBoxLayout box;
  box.Prepare(cv.surface, "HH", alignLeft);
  const mkp::cComplexText* first = box.Layout();
  ASSERT_NE(first, nullptr);
  box.Prepare(cv.surface, "HH", alignLeft);
  EXPECT_EQ(box.Layout(), first);
  box.Prepare(cv.surface, "H", alignLeft);
  ASSERT_NE(box.Layout(), nullptr);
  EXPECT_DOUBLE_EQ(box.Layout()->TextWidth(), 10);
  box.Prepare(cv.surface, "H~<", alignLeft);
  EXPECT_EQ(box.Layout(), nullptr) << "text that does not parse leaves no layout";
  Canvas bare(40, 40);
  box.Prepare(bare.surface, "H", alignLeft);
  EXPECT_EQ(box.Layout(), nullptr) << "no font, no layout";
}

TEST(DesignObjectDrawing, TextBoxPicture) {
  Canvas cv(260, 140);
  cv.surface.ClearARGB(0xFFFFFFFFu);
  rnd::cFontWinTT font;
  font.SetFont("DejaVu Sans", 0, 15);
  cv.surface.SetFont(&font);
  cv.surface.SetTextColorARGB(0xFF000000u);
  cv.surface.SetPenColorARGB(0xFFC0C0C0u);
  cv.surface.SetPenWidth(1);
  cv.surface.FillOff();
  cv.surface.Rectangle(nullptr, 10.5, 10.5, 250.5, 130.5);
  rTextBoxLayout box;
  box.Prepare(cv.surface, "Right-aligned box|~<b>bold~> line|short", alignRight);
  ASSERT_NE(box.Layout(), nullptr);
  box.Draw(cv.surface, 10, 10, 240, 120, 0, nullptr);
  cv.Save("design_text_box_right.png");
}

// The date of a DATE object and countdown texts as the text elements show them, in DejaVu Sans, for a
// person to look at: each line's text is checked, the picture only shows it.
TEST(DesignObjectDrawing, DateAndCountdownPicture) {
  cStrMask date;
  date.CompileDateMask("XFCAPDAY, D. XFCAPMON YYYY");
  cStrMask time;
  time.CompileTimeMask("HH:MM:SS");
  rTemplateInput in;
  in.design_state = 2;
  // 18 December 2026 12:00 to 24 December 2026 18:30:15.
  countdown_span(in.countdown[0], 46374.5, 46380.5 + (6.5 * 3600 + 15) / 86400);
  in.countdown[1] = in.countdown[0];
  in.info_text = [](int32_t n) { return n == 3 ? std::string("until Christmas Eve") : std::string(); };
  const std::string lines[] = {
      date.RenderDateMask(5, 5, 2010, 4),
      time.RenderTimeMask(7, 5, 9, true, false),
      ExpandTemplate(in,
                     [&] {
                       cStringChunks c;
                       PrepareTemplate(in, c, 0, "#[d,sx=\" days\",s1=\" day\"] #hh:#mm:#ss #msg");
                       return c;
                     }()),
      ExpandTemplate(in,
                     [&] {
                       cStringChunks c;
                       PrepareTemplate(in, c, 0,
                                       "#[h,total,frac=1,sx=\" hours\"] or #[s,total,round,digest] seconds");
                       return c;
                     }()),
  };
  EXPECT_EQ(lines[0], "Wednesday, 5. May 2010");
  EXPECT_EQ(lines[1], "07:05:09");
  EXPECT_EQ(lines[2], "6 days 06:30:15 until Christmas Eve");
  EXPECT_EQ(lines[3], "150.5 hours or 541,815 seconds");
  Canvas cv(360, 130);
  cv.surface.ClearARGB(0xFFFFFFFFu);
  rnd::cFontWinTT font;
  font.SetFont("DejaVu Sans", 0, 16);
  cv.surface.SetFont(&font);
  cv.surface.SetTextColorARGB(0xFF102040u);
  for (int i = 0; i < 4; ++i) cv.surface.DrawText(lines[i], nullptr, 12, 28 + 28 * i);
  cv.Save("design_date_and_countdown.png");
}

}  // namespace
}  // namespace dsn
