// The object and text elements drawing on a real surface. Texts are read back from the pixels: the
// test font draws every character from the blank to "~" as a bar 6 pixels wide advancing 8, as many
// pixels high as its code is above 31, so a column through a bar tells the character.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>

#include "design/com_digit_set.h"
#include "design/com_draw_entries.h"
#include "design/com_obj_object.h"
#include "design/com_obj_text.h"
#include "design/com_skins_model.h"
#include "design/com_text_chunks.h"
#include "framework/pmk_resources.h"
#include "framework/pmk_write_flow.h"
#include "render/pmk_renderer_font.h"
#include "tests/design/design_model_fixtures.h"
#include "tests/render/renderer_canvas.h"
#include "tests/support/ras_fake_glyph_service.h"

namespace dsn {
namespace {

constexpr int kBaseline = 110;

struct BarCanvas : render_test::Canvas {
  BarCanvas() : Canvas(420, 130) {
    for (uint32_t c = 32; c < 127; ++c) service.glyphs[c] = ras::test::box_glyph(0, 6, 0, double(c - 31), 8);
    font.SetFont("Bars", 0, 20);
    surface.SetFont(&font);
    surface.SetTextColorBytes(0, 0, 0, 255);
  }
  int Alpha(int x, int y) { return render_test::pixel(*bmp, x, y)[bmp->Order()->a]; }
  bool Empty() {
    for (int y = 0; y < bmp->Height(); ++y)
      for (int x = 0; x < bmp->Width(); ++x)
        if (Alpha(x, y) != 0) return false;
    return true;
  }
  // The characters drawn from the first inked column on, each read from its bar's height.
  std::string Read() {
    int start = -1;
    for (int x = 0; x < bmp->Width() && start < 0; ++x)
      for (int y = 0; y < bmp->Height(); ++y)
        if (Alpha(x, y) > 128) {
          start = x;
          break;
        }
    std::string out;
    for (int x = start + 3; start >= 0 && x < bmp->Width(); x += 8) {
      int height = 0;
      for (int y = 0; y < bmp->Height(); ++y) height += Alpha(x, y) > 128 ? 1 : 0;
      if (height == 0) break;
      out += char(height + 31);
    }
    return out;
  }
  ras::test::fake_glyph_service service;
  rnd::cFontWinTT font{&service};
};

// An object of the role at (x, y) in scene units, standing in a list of the design.
struct ObjectFixture {
  explicit ObjectFixture(uint8_t role) {
    design = design_test::empty_design();
    entry = design_test::add_entry(*design->LayerByChar('2'), kindObject, "object", role);
    auto element = std::make_unique<rObject>();
    object = element.get();
    object->owner = entry;
    entry->element = std::move(element);
    entry->element_flag = 1;
    object->x.SetExpression("20", design.get(), nullptr);
    object->y.SetExpression(std::to_string(kBaseline), design.get(), nullptr);
    object->style = fontFont;
  }
  std::unique_ptr<rSkinClock> design;
  rDrawEntry* entry = nullptr;
  rObject* object = nullptr;
};

TEST(DesignObjectElement, TextsByRole) {
  const struct {
    uint8_t role;
    const char* mask;
    uint16_t hour;
    bool view24;
    std::string zone;
    const char* expected;
    const char* why;
  } cases[] = {
      {roleDIGITS, "HH:MM", 14, false, "", "02:07", "12-hour view: 14 is 2"},
      {roleDIGITS, "HH:MM", 14, true, "", "14:07", "24-hour view"},
      {roleDIGITS, "H.MM.SS", 12, false, "", "12.07.09", "12 stays 12; with the style FONT literals stay"},
      {roleDATE, "XFCAPDAY, D. XFCAPMON YYYY", 9, true, "", "Wednesday, 5. May 2010",
       "the weekday from the date"},
      {roleTZONE, "", 9, true, "", "Local Time", "no label, no text"},
      {roleTZONE, "Home", 9, true, "", "Home", "the object's text"},
      {roleTZONE, "Home", 9, true, "CET", "CET", "the design's label first"},
      {roleAM, "am", 9, true, "", "am", "before noon"},
      {roleAM, "am", 12, true, "", "", "not from noon on"},
      {rolePM, "pm", 12, true, "", "pm", "from noon on"},
      {rolePM, "pm", 11, true, "", "", ""},
      {roleSHAPE, "x", 9, true, "", "", "other roles draw nothing"},
  };
  for (const auto& c : cases) {
    ObjectFixture f(c.role);
    f.object->text = c.mask;
    f.design->settings.use_24_view = c.view24 ? 1 : 0;
    f.design->time_record = {c.hour, 7, 9, 0};
    f.design->date_record = {5, 5, 2010, 0};
    f.design->time_zone_text = c.zone;
    BarCanvas cv;
    f.object->Draw(cv.surface, *f.design);
    EXPECT_EQ(cv.Read(), c.expected) << c.why;
  }
}

TEST(DesignObjectElement, MaskIsCompiledAgainOnlyWhenItChanges) {
  ObjectFixture f(roleDIGITS);
  f.object->text = "HH:MM";
  f.design->time_record = {9, 30, 0, 0};
  BarCanvas cv;
  f.object->Draw(cv.surface, *f.design);
  const cStrMask* first = f.object->mask.get();
  f.object->Draw(cv.surface, *f.design);
  EXPECT_EQ(f.object->mask.get(), first);
  f.object->text = "HH";
  BarCanvas again;
  f.object->Draw(again.surface, *f.design);
  EXPECT_EQ(again.Read(), "09");
}

// Digit families of their own: the I family bars 2 x 10, the N family 2 x 4, so the height of the ink
// tells which drew.
void register_drawing(const std::string& name, std::string svg) {
  static std::deque<std::string> kept;
  kept.push_back(std::move(svg));
  pmk::resource_register(name, kept.back().data(), int32_t(kept.back().size()));
}

std::string bar(int w, int h) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
         std::to_string(h) + "\"><rect width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
         "\"/></svg>";
}

TEST(DesignObjectElement, DigitsWithoutStyleDrawTheIDigitGlyphs) {
  static rDigitSet i_set, n_set;
  for (int d = 0; d < 10; ++d) {
    register_drawing("obj_i" + std::to_string(d) + ".svg", bar(2, 10));
    register_drawing("obj_n" + std::to_string(d) + ".svg", bar(2, 4));
  }
  register_drawing("obj_idot.svg", bar(1, 1));
  register_drawing("obj_ndot.svg", bar(1, 1));
  i_set.InitFrom("obj_i");
  n_set.InitFrom("obj_n");
  set_digit_sets(&i_set, &n_set);
  const struct {
    bool set_style;
    uint8_t style;
    int ink_rows;  // rows with ink in the column of the first digit
    const char* why;
  } cases[] = {
      {false, 0, 10, "no style: IDIGIT"},
      {true, fontNDigit, 4, "NDIGIT"},
      {true, fontIDigit, 10, "IDIGIT"},
  };
  for (const auto& c : cases) {
    auto design = design_test::empty_design();
    rDrawEntry* entry = design_test::add_entry(*design->LayerByChar('2'), kindObject, "digits", roleDIGITS);
    auto object = std::make_unique<rObject>();
    object->owner = entry;
    if (c.set_style) object->style = c.style;
    object->text = "HH:MM";
    object->x.SetExpression("10", design.get(), nullptr);
    object->y.SetExpression("10", design.get(), nullptr);
    design->time_record = {10, 20, 0, 0};
    BarCanvas cv;
    object->Draw(cv.surface, *design);
    // Left-aligned from x 10: the first digit's bar at 10..12.
    int rows = 0;
    for (int y = 0; y < 40; ++y) rows += cv.Alpha(11, y) > 128 ? 1 : 0;
    EXPECT_EQ(rows, c.ink_rows) << c.why;
  }
  set_digit_sets(nullptr, nullptr);
}

TEST(DesignObjectElement, AlarmTextRunsAroundItsCircleOnlyWithASpace) {
  for (bool with_space : {false, true}) {
    ObjectFixture f(roleALARM);
    f.object->text = "WAKE UP #text";
    f.design->settings.alarm_text = "NOW";
    f.object->x.SetExpression("200", f.design.get(), nullptr);
    f.object->y.SetExpression("60", f.design.get(), nullptr);
    if (with_space) {
      f.object->space = std::make_unique<rAValue>();
      f.object->space->SetExpression("50", f.design.get(), nullptr);
    }
    BarCanvas cv;
    f.object->Draw(cv.surface, *f.design);
    if (!with_space) {
      EXPECT_TRUE(cv.Empty()) << "no radius, nothing drawn";
      continue;
    }
    EXPECT_FALSE(cv.Empty());
    EXPECT_EQ(cv.Alpha(200, 60), 0) << "nothing at the centre";
    ASSERT_NE(f.object->chunks, nullptr) << "the alarm text is a template";
    EXPECT_EQ(f.object->chunks->key, text_crc32("WAKE UP #text"));
  }
}

TEST(DesignObjectElement, NumberedBoxShowsItsTemplateWithoutANumber) {
  ObjectFixture f(roleNUMBBOX);
  f.object->text = "#[number,align=2]";
  f.object->dx = std::make_unique<rAValue>();
  f.object->dx->SetExpression("200", f.design.get(), nullptr);
  f.object->dy = std::make_unique<rAValue>();
  f.object->dy->SetExpression("100", f.design.get(), nullptr);
  f.object->y.SetExpression("0", f.design.get(), nullptr);
  BarCanvas cv;
  f.object->DrawForRole(cv.surface, *f.design, roleNUMBBOX);
  EXPECT_EQ(cv.Read(), "01");
  EXPECT_EQ(f.object->numbered_text, "01");
}

// "AB|A" in a RIGHT-aligned text box: the second line's "A" ends where the first line's "B" does.
TEST(DesignObjectElement, RightAlignedTextBoxEndsItsLinesTogether) {
  for (uint8_t align : {alignRight, alignLeft}) {
    ObjectFixture f(roleTEXTBOX);
    f.object->text = "AB|A";
    f.object->align = align;
    f.object->dx = std::make_unique<rAValue>();
    f.object->dx->SetExpression("300", f.design.get(), nullptr);
    f.object->dy = std::make_unique<rAValue>();
    f.object->dy->SetExpression("120", f.design.get(), nullptr);
    f.object->y.SetExpression("0", f.design.get(), nullptr);
    BarCanvas cv;
    f.object->DrawForRole(cv.surface, *f.design, roleTEXTBOX);
    ASSERT_NE(f.object->box->Layout(), nullptr);
    // The columns under both lines (A 34 or B 35 rows above a second line's A, 34) and the columns
    // with any ink.
    int both_left = -1, both_right = -1, any_left = -1, any_right = -1;
    const mkp::cComplexText* layout = f.object->box->Layout();
    EXPECT_DOUBLE_EQ(layout->TextWidth(), 14) << "A and B: 8 + 6";
    for (int x = 0; x < cv.bmp->Width(); ++x) {
      int column = 0;
      for (int y = 0; y < cv.bmp->Height(); ++y) column += cv.Alpha(x, y) > 128 ? 1 : 0;
      if (column >= 60) {
        if (both_left < 0) both_left = x;
        both_right = x;
      }
      if (column > 0) {
        if (any_left < 0) any_left = x;
        any_right = x;
      }
    }
    if (align == alignRight) {
      EXPECT_EQ(both_left, any_left + 8) << "the second line's A stands under the B";
      EXPECT_EQ(both_right, any_right) << "lines end together";
    } else {
      EXPECT_EQ(both_left, any_left) << "the second line's A stands under the first A";
      EXPECT_EQ(both_right, both_left + 5);
    }
  }
}

TEST(DesignTextElement, DrawsItsExpandedTemplateAndKeepsItsChunks) {
  auto design = design_test::empty_design();
  design->settings.alarm_text = "TEA";
  design_test::add_text(*design->LayerByChar('0'), "who", "ALL");
  rObjString s;
  s.x.SetExpression("20", design.get(), nullptr);
  s.y.SetExpression(std::to_string(kBaseline), design.get(), nullptr);
  s.text = "#text FOR #who";
  BarCanvas cv;
  const uint64_t before = cStringChunks::compile_count();
  s.Draw(cv.surface, *design);
  EXPECT_EQ(cv.Read(), "TEA FOR ALL");
  EXPECT_EQ(cStringChunks::compile_count() - before, 2u) << "the template and the named text";
  BarCanvas again;
  s.Draw(again.surface, *design);
  EXPECT_EQ(again.Read(), "TEA FOR ALL");
  EXPECT_EQ(cStringChunks::compile_count() - before, 2u) << "the same text is not compiled again";
  s.text = "NO TAGS";
  BarCanvas plain;
  s.Draw(plain.surface, *design);
  EXPECT_EQ(plain.Read(), "NO TAGS");
  s.text = "#[msg]";
  BarCanvas empty;
  s.Draw(empty.surface, *design);
  EXPECT_TRUE(empty.Empty()) << "an empty output draws nothing";
}

}  // namespace
}  // namespace dsn

namespace dsn {
namespace {

// A small design of its own with the text elements on the dial: the date and the time-zone label on
// the back, the time as text and in both glyph families, the ringing alarm text on its circle (left-
// aligned: a centred text would start half its width before the circle's start, where a path runs
// on along its first tangent) and a countdown, drawn through the frame and the layer painters in DejaVu Sans
// for a person to look at.
constexpr const char* kTextDesign =
    "~\\dialora@clock\\\r\n"
    "~<minver = 1 >\r\n~<scdx = 380 >\r\n~<cofs = 0.12 >\r\n~<crad = 0.075 >\r\n~<zlen = 0.24 >\r\n"
    "~{spot <x=0.5;y=0.5>}\r\n"
    "~{initialize}\r\n"
    "~<UseSecond=yes>\r\n"
    "~[resources <group>]\r\n"
    "~]\r\n"
    "~[back <group>]\r\n"
    "  ~<pencolor=[40,50,70,255]>\r\n"
    "  ~<penwidth=3>\r\n"
    "  ~<fillcolor=[236,240,248,255]>\r\n"
    "  ~{draw_circle <x=0.5;y=0.5;r=0.6>}\r\n"
    "  ~<textcolor=[20,30,60,255]>\r\n"
    "  ~{font <face=\"DejaVu Sans\";size=14>}\r\n"
    "  ~<textalign=[CENTER,BOTTOM]>\r\n"
    "  ~{object <type=DATE;x=0.5;y=0.22;mask=\"XFCAPDAY, D. XFCAPMON YYYY\">}\r\n"
    "  ~{object <type=TZONE;x=0.5;y=0.3>}\r\n"
    "~]\r\n"
    "~[time <group>]\r\n"
    "  ~[matrix <name=double>]~{scale <x=\"2\";y=\"2\">}~]\r\n"
    "  ~<textcolor=[150,20,20,255]>\r\n"
    "  ~{font <face=\"DejaVu Sans\";size=24>}\r\n"
    "  ~<textalign=[CENTER,BOTTOM]>\r\n"
    "  ~{object <type=DIGITS;x=0.5;y=0.45;mask=\"HH:MM:SS\";style=FONT>}\r\n"
    "  ~{object <type=DIGITS;x=0.5;y=0.48;mask=\"HH:MM\";transform=double>}\r\n"
    "  ~{object <type=DIGITS;x=0.5;y=0.64;mask=\"HH:MM\";style=NDIGIT;transform=double>}\r\n"
    "  ~{font <face=\"DejaVu Sans\";size=13>}\r\n"
    "  ~[draw_string <x=0.5;y=0.88;text=\"#[d,sx=\"\" days\"\",s1=\"\" day\"\"] #hh:#mm:#ss #msg\">]~]\r\n"
    "  ~[foreach <group;type=ALARM;name=ringing>]\r\n"
    "    ~{font <face=\"DejaVu Sans\";size=16>}\r\n"
    "    ~<textalign=[LEFT,BOTTOM]>\r\n"
    "    ~{object <type=ALARM;x=0.5;y=0.5;radius=0.5;mask=\"Wake up! #text - \">}\r\n"
    "  ~]\r\n"
    "~]\r\n"
    "~[glass <group>]\r\n~]\r\n"
    "~[controls <group>]\r\n~]\r\n"
    "~\\\\";

// The seven-segment families of the digit picture test, smaller: a digit 10 x 18, "1" a single bar.
std::string segments(int digit, bool rounded) {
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
    body += "<rect x=\"" + std::to_string(digit == 1 ? 0 : b.x) + "\" y=\"" + std::to_string(b.y) +
            "\" width=\"" + std::to_string(b.w) + "\" height=\"" + std::to_string(b.h) + "\"" +
            (rounded ? " rx=\"1\"" : "") + "/>";
  }
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"18\"><g fill=\"#1f2933\">" + body +
         "</g></svg>";
}

TEST(DesignObjectElement, DesignPictures) {
  static rDigitSet i_set, n_set;
  for (int d = 0; d < 10; ++d) {
    register_drawing("pic_i" + std::to_string(d) + ".svg", segments(d, true));
    register_drawing("pic_n" + std::to_string(d) + ".svg", segments(d, false));
  }
  register_drawing("pic_idot.svg", bar(2, 2));
  register_drawing("pic_ndot.svg", bar(2, 2));
  i_set.InitFrom("pic_i");
  n_set.InitFrom("pic_n");
  set_digit_sets(&i_set, &n_set);
  auto d = std::make_unique<rSkinClock>();
  pmk::cWriteFlow flow;
  const std::string text = kTextDesign;
  ASSERT_TRUE(flow.CreateNew() && flow.Write(text.data(), int32_t(text.size())) && flow.Seek(0));
  ASSERT_TRUE(d->ReadFromFlow(&flow)) << d->ErrorText(0);
  d->ResolveSpecialEntries();
  d->AfterLoad();
  d->settings.alarm_text = "Tea is ready";
  d->own_countdown.used = 1;
  d->own_countdown.date = {24, 12, 2010, 0};
  d->own_countdown.time = {18, 0, 0, 0};
  d->own_countdown.before_text = "until Christmas Eve";
  d->own_countdown.show_before = 1;
  const pmk::rDate date{5, 5, 2010, 0};
  const pmk::rTime time{14, 7, 9, 0};
  const struct {
    uint8_t state;
    double turn;  // the virtual second hand, degrees
    const char* file;
  } frames[] = {{phaseAlarm, 40, "design_text_ringing.png"}, {phaseBefore, 0, "design_text_countdown.png"}};
  for (const auto& f : frames) {
    render_test::Canvas cv(380, 380);
    cv.surface.ClearARGB(0xFFFFFFFFu);
    rnd::cFontWinTT font;
    d->design_state = f.state;
    d->animation.angle = f.turn;
    d->BeginFrame(&cv.surface, &font, &date, &time, nullptr, nullptr, false);
    d->DrawBack(false, false);
    d->DrawTime(false, false);
    cv.Save(f.file);
    // The alarm text runs on its circle (radius 0.5 x 268.70 = 134.4 about the centre, the glyphs
    // outside it) only while the design rings: some twenty glyphs of dozens of red pixels each. It
    // starts at 130 degrees past the circle's left point (40 of the second hand and 90), about one
    // o'clock, and runs clockwise: the upper half of the ring, above the countdown line, holds ink.
    int ring = 0;
    for (int y = 0; y < 190; ++y)
      for (int x = 0; x < 380; ++x) {
        const uint8_t* p = render_test::pixel(*cv.bmp, x, y);
        const double r = std::hypot(x - 190.0, y - 190.0);
        if (p[cv.bmp->Order()->r] > 100 && p[cv.bmp->Order()->g] < 80 && r > 130 && r < 155) ++ring;
      }
    if (f.state == phaseAlarm)
      EXPECT_GT(ring, 200);
    else
      EXPECT_EQ(ring, 0);
  }
  set_digit_sets(nullptr, nullptr);
}

}  // namespace
}  // namespace dsn
