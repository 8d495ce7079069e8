// Window placement, the form configuration's capture and apply, the UI colours from a colour scheme,
// the kit's cursor table, the checker tile and the confirmation box with its check box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gui/nrv_commons.h"
#include "gui/nrv_scenes.h"
#include "markup/pmk_complex_text.h"
#include "platform/headless_windows.h"

namespace {

using gui::rWindowBox;
using platform::monitor_info;

class Placement : public ::testing::Test {
 protected:
  // The primary monitor's work area ends at 1040, its full area at 1080. The expected positions
  // below come from the full area, so a switch to the work area would show up as a difference of
  // 40 rows.
  Placement() {
    // A 1920 × 1080 primary monitor with a 1280 × 1024 one at its right.
    ws_.set_monitors({monitor_info{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true},
                      monitor_info{{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, false}});
  }
  // Gives each box a frame of 10 by 30 pixels, so tests can tell whether a change of the outer
  // size carried over to the client size.
  static rWindowBox box(int l, int t, int w, int h) { return rWindowBox{l, t, w, h, w - 10, h - 30, false}; }

  platform::virtual_clock clock_;
  platform::headless_window_system ws_{clock_};
  platform::scoped_window_system use_{ws_};
};

// A box that crosses an edge is moved back to leave 10 pixels at the right and 35 at the bottom:
// 1920 - 500 - 10 = 1410 and 1080 - 400 - 35 = 645. On the second monitor the same sum gives 3200
// - 500 - 10 = 2690 and 1024 - 400 - 35 = 589. Centring gives (1920 - 500) / 2 = 710, and a box of
// 2000 would land at -40, so it is raised to 1.
TEST_F(Placement, PlaceAtKeepsTheBoxOnItsMonitor) {
  struct Case {
    const char* what;
    int left, top, width, height;
    int want_left, want_top;
  } cases[] = {
      {"crosses right and bottom: 10 and 35 free", 1600, 900, 500, 400, 1410, 645},
      {"fits: unchanged", 100, 200, 500, 400, 100, 200},
      {"-1, -1 centres on the screen", -1, -1, 500, 400, 710, 340},
      {"larger than the screen: at 1, 1", -1, -1, 2000, 1200, 1, 1},
      {"0 is taken as off the edge", 0, 0, 300, 200, 1, 1},
      {"second monitor keeps to its own edges", 3100, 900, 500, 400, 2690, 589},
      {"right edge of a monitor belongs to the next", 1920, 10, 300, 200, 1920, 10},
      {"on no monitor: the screen's area", 5000, 5000, 500, 400, 1410, 645},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rWindowBox b = box(0, 0, c.width, c.height);
    gui::window_place_at(b, c.left, c.top);
    EXPECT_EQ(b.left, c.want_left);
    EXPECT_EQ(b.top, c.want_top);
    // Placing moves the box but never shrinks it, even when it is larger than the monitor.
    EXPECT_EQ(b.width, c.width);
  }
}

// Mode 1 centres: 100 + (800 - 200) / 2 = 400 and 100 + (600 - 100) / 2 = 350. Modes 2 to 5 are
// the corners bottom left, top left, bottom right and top right; at the bottom right, 900 - 200 -
// 20 = 680 and 700 - 100 - 20 = 580. Modes 0 and 6 lie outside the range and leave the box at 7,
// 9.
TEST_F(Placement, RelativeModesTwentyPixelsInsideTheReference) {
  const rWindowBox ref = box(100, 100, 800, 600);
  struct Case {
    int mode, want_left, want_top;
  } cases[] = {{1, 400, 350}, {2, 120, 580}, {3, 120, 120}, {4, 680, 580},
               {5, 680, 120}, {0, 7, 9},     {6, 7, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    rWindowBox b = box(7, 9, 200, 100);
    gui::window_place_relative(b, &ref, static_cast<std::uint8_t>(c.mode));
    EXPECT_EQ(b.left, c.want_left);
    EXPECT_EQ(b.top, c.want_top);
  }
  // Without a reference: the monitor holding the box's top-left.
  rWindowBox b = box(2000, 100, 200, 100);
  gui::window_place_relative(b, nullptr, 4);
  // The box starts at x = 2000, which is on the second monitor, so its right edge at 3200 and its
  // bottom at 1024 are the reference.
  EXPECT_EQ(b.left, 1920 + 1280 - 200 - 20);
  EXPECT_EQ(b.top, 1024 - 100 - 20);
}

TEST_F(Placement, MonitorAtPointMakesThePointRelative) {
  // Right and bottom edges are exclusive: x = 1919 is still on the primary monitor, while 1920 is
  // column 0 of the second. When no monitor holds the point, the primary's rectangle is returned
  // and the point keeps its screen coordinates.
  struct Case {
    platform::point in, want_point;
    platform::rect want_rect;
  } cases[] = {
      {{1919, 1079}, {1919, 1079}, {0, 0, 1920, 1080}},
      {{1920, 5}, {0, 5}, {1920, 0, 3200, 1024}},
      {{2000, 1050}, {2000, 1050}, {0, 0, 1920, 1080}},  // below the second monitor: none holds it
  };
  for (const Case& c : cases) {
    // The call rewrites its argument, so it gets a copy.
    platform::point p = c.in;
    EXPECT_EQ(gui::monitor_rect_at_point(p), c.want_rect);
    EXPECT_EQ(p, c.want_point);
  }
}

// The limits use the same margins as placing: 1920 - 10 = 1910 and 1080 - 35 = 1045 on the
// primary, 1270 and 989 on the second. The box's own left decides which monitor counts. Only -1
// means keep; another negative size such as -5 becomes 0.
TEST_F(Placement, SizeClampedToTheMonitorLessTheMargins) {
  struct Case {
    int left, width, height, want_width, want_height;
  } cases[] = {
      {100, 3000, 2000, 1910, 1045},  // primary
      {2000, 3000, 2000, 1270, 989},  // second monitor
      {100, -1, 300, 500, 300},       // -1 keeps the width
      {100, -5, -1, 0, 400},          // raised to 0 first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    rWindowBox b = box(c.left, 100, 500, 400);
    gui::window_size_clamped(b, c.width, c.height);
    EXPECT_EQ(b.width, c.want_width);
    EXPECT_EQ(b.height, c.want_height);
    EXPECT_EQ(b.client_width, c.want_width - 10);  // the frame keeps its size
  }
}

TEST_F(Placement, CaptureReportsOuterChangesOnly) {
  gui::rFormConfig c;
  c.Init();
  // After Init the fields hold -1, so the first capture counts as a change.
  EXPECT_TRUE(c.CaptureFrom(box(10, 20, 300, 200)));
  // The fields run maximized, left, top, width, height, then the client size: 300 - 10 = 290 and
  // 200 - 30 = 170.
  EXPECT_EQ((gui::rFormConfig{0, 10, 20, 300, 200, 290, 170}), c);
  struct Case {
    const char* what;
    rWindowBox b;
    bool changed;
  } cases[] = {
      {"the same", box(10, 20, 300, 200), false},
      {"client only", rWindowBox{10, 20, 300, 200, 250, 150, false}, false},
      {"moved", box(11, 20, 300, 200), true},
      {"taller", box(10, 20, 300, 201), true},
      {"maximized", rWindowBox{10, 20, 300, 200, 290, 170, true}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case starts from a fresh copy of the first capture, so one case's changes can't hide
    // the next one's.
    gui::rFormConfig d = c;
    EXPECT_EQ(d.CaptureFrom(k.b), k.changed);
    // The client size is stored even when the call reports no change.
    EXPECT_EQ(d.cw, k.b.client_width);
  }
}

TEST_F(Placement, ApplyMaximizesOrSizesThenPlaces) {
  rWindowBox b = box(50, 60, 500, 400);
  gui::rFormConfig c{1, 1700, 900, 800, 600, 790, 570};
  c.ApplyTo(b, false);
  EXPECT_EQ(b, (rWindowBox{50, 60, 500, 400, 490, 370, true}));  // maximized: nothing else changes

  b = box(50, 60, 500, 400);
  c.maximized = 0;
  c.ApplyTo(b, false);
  EXPECT_EQ(b.width, 800);
  // The size has to be applied before the position, because the right margin depends on the new
  // width: 1920 - 800 - 10 = 1110, whereas the old width of 500 would give 1410.
  EXPECT_EQ(b.left, 1920 - 800 - 10);
  EXPECT_EQ(b.top, 1080 - 600 - 35);

  b = box(50, 60, 500, 400);
  // With true as the second argument the window keeps its own size and takes only the position;
  // 1700 + 500 passes the right edge, so left becomes 1410.
  c.ApplyTo(b, true);
  EXPECT_EQ(b.width, 500);
  EXPECT_EQ(b.left, 1700 - 0 > 1410 ? 1410 : 1700);

  // What a block lacked stays -1: the size is kept and the box centred.
  gui::rFormConfig unknown;
  unknown.Init();
  b = box(50, 60, 500, 400);
  unknown.ApplyTo(b, false);
  // The centre of the primary monitor for the kept size: (1920 - 500) / 2 = 710 and (1080 - 400) /
  // 2 = 340.
  EXPECT_EQ(b, (rWindowBox{710, 340, 500, 400, 490, 370, false}));
}

TEST_F(Placement, LiveWindowBoxRoundTrip) {
  platform::window_options o;
  o.kind = platform::window_kind::framed;
  // These bounds are edges, not sizes: right 500 and bottom 400 make a window 400 wide and 300
  // high, which is what the box reports.
  o.bounds = {100, 100, 500, 400};
  const platform::window_id w = ws_.create_window(o, nullptr);
  rWindowBox b = gui::window_box_of(w);
  EXPECT_EQ(b.left, 100);
  EXPECT_EQ(b.width, 400);
  EXPECT_GT(b.client_width, 0);
  // Only a range is checked, since the thickness of the frame is up to the window system.
  EXPECT_LE(b.client_height, 300);
  b.left = 300;
  b.width = 600;
  gui::window_box_apply(w, b);
  EXPECT_EQ(ws_.window_rect(w)->left, 300);
  EXPECT_EQ(ws_.window_rect(w)->width(), 600);
  // An id that belongs to no window gives an empty box.
  EXPECT_EQ(gui::window_box_of(999999), rWindowBox{});
}

// ---- UI colours

struct ColourCase {
  const char* what;
  platform::color_scheme skin;
  // Expected results carry a full alpha byte that the scheme's colours lack: 0x112233 comes back
  // as 0xFF112233.
  std::uint32_t panel, top, bottom;
};

// Sets only the fields the colour derivation is tested on; the scheme's other fields keep their
// defaults.
platform::color_scheme scheme(const char* name, std::uint32_t b1, std::uint32_t b2, std::uint32_t menubar,
                              std::uint32_t w1, std::uint32_t w2, std::uint32_t t1, std::uint32_t t2) {
  platform::color_scheme s;
  s.name = name;
  s.button_1 = b1, s.button_2 = b2, s.menubar_1 = menubar;
  s.window_1 = w1, s.window_2 = w2, s.title_1 = t1, s.title_2 = t2;
  return s;
}

// Compares byte by byte, alpha included, and allows a difference of 1 for rounding on the way
// through hue, saturation and lightness.
bool near(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 1) return false;
  return true;
}

TEST(UIColors, FromSkin) {
  // Marks a colour the scheme does not give. The heading gradient is taken from the window pair,
  // then from the title pair, then from fixed fall-backs; the window pair counts as given as soon
  // as its first colour is set.
  constexpr std::uint32_t W = platform::unset_colour;
  // Lightness + 0.5 of (0, 0, 128) (l = 64/255, s = 1, hue 240): l = 0.751, which gives (128, 128, 255).
  // Of black: l = 0.5 with s = 0, mid grey. A light second colour passes full lightness: black, so the
  // first button colour; that one all above 245 gives the menu bar's colour.
  const ColourCase cases[] = {
      {"everything unset: fall-backs, panel the (unset) menu bar", scheme("A", W, W, W, W, W, W, W),
       0xFFFFFFFF, 0xFFFCFDFE, 0xFFD3DAED},
      {"dark second colour lightened; window gradient",
       scheme("B", 0x102030, 0x000080, W, 0x112233, 0x445566, 1, 2), 0xFF8080FF, 0xFF112233, 0xFF445566},
      {"black lightened to grey; title bar when the window is unset",
       scheme("C", 0x102030, 0x000000, W, W, W, 0x3A5A8C, 0x24406E), 0xFF808080, 0xFF3A5A8C, 0xFF24406E},
      {"too light: the first colour", scheme("D", 0x6080A0, 0xC8C8C8, 0x0A141E, W, W, W, W), 0xFF6080A0,
       0xFFFCFDFE, 0xFFD3DAED},
      {"too light, first colour near white: the menu bar",
       scheme("E", 0xFAFAFA, 0xC8C8C8, 0x0A141E, 0xFFFFFE, W, W, W), 0xFF0A141E, 0xFFFFFFFE, 0xFFFFFFFF},
      {"the named scheme's own panel", scheme("Office 2007 Blue", W, 0x000080, W, W, W, W, W), 0xFFE6EFFC,
       0xFFFCFDFE, 0xFFD3DAED},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each call replaces the shared colours, so a case must read them before the next one runs.
    gui::ui_colors_from_skin(c.skin);
    EXPECT_PRED2(near, gui::ui_colors().panel, c.panel) << std::hex << gui::ui_colors().panel;
    // The gradient is compared exactly because its colours are copied, while the panel's may be
    // computed.
    EXPECT_EQ(gui::ui_colors().heading_top, c.top);
    EXPECT_EQ(gui::ui_colors().heading_bottom, c.bottom);
  }
  // The built-in default scheme gives the named panel colour.
  gui::ui_colors_from_skin(platform::builtin_color_schemes().front());
  EXPECT_EQ(gui::ui_colors().panel, 0xFFE6EFFCu);
}

TEST(UIColors, DarkerLowersLightnessNotBelowZero) {
  // (23, 149, 206): h = 198.7, s = 0.7991, l = 0.4490; at l = 0.2490: q = l (1 + s) = 0.4480 and
  // p = 2 l - q = 0.0500, so blue (the largest) is q = 114, red p = 13, green between them 83.
  EXPECT_PRED2(near, gui::color_darker(0xFF1795CE, 0.2f), 0xFF0D5372u);
  // 0x20 is a lightness of about 0.125; taking away 0.5 would go below zero, so the result stops
  // at black and keeps its alpha.
  EXPECT_EQ(gui::color_darker(0xFF202020, 0.5f), 0xFF000000u);
}

// ---- Cursors

TEST(KitCursors, OnlyTheLinkCursorIsRegisteredWhenTheDesktopHasIt) {
  platform::virtual_clock clock;
  platform::headless_window_system ws{clock};
  platform::scoped_window_system use{ws};
  // True comes first on purpose: the second round then also shows that registering again without
  // the desktop's cursor drops the one registered before.
  for (bool available : {true, false}) {
    SCOPED_TRACE(available);
    ws.set_link_cursor(available);
    gui::register_kit_cursors();
    EXPECT_EQ(gui::ptr_assigned(gui::kit_cursor(gui::crHRef)), available);
    EXPECT_EQ(gui::hyperlink_cursor(), available ? platform::cursor_kind::link : platform::cursor_kind::hand);
    // These ids have names in the table below but get no cursor of their own, so asking for one
    // must give nothing.
    for (int id = 1; id <= 36; ++id) EXPECT_FALSE(gui::ptr_assigned(gui::kit_cursor(id))) << id;
  }
  EXPECT_STREQ(gui::kit_cursor_name(1), "C_PAN_WAIT");
  EXPECT_STREQ(gui::kit_cursor_name(36), "C_TOOL_SHAPE");
  EXPECT_STREQ(gui::kit_cursor_name(99), "C_HREF");
  // The names run from 1 to 36 with 99 apart from them; 37 is the first id without one.
  EXPECT_EQ(gui::kit_cursor_name(37), nullptr);
  EXPECT_EQ(gui::kit_cursor(0), nullptr);
}

// ---- Checker tile, help, confirmation box

class CheckerScene : public gui::TRenderingSceneDirect {
 public:
  void Render(std::int32_t, std::int32_t) override { gui::checker_pattern(mRenderer); }
};

TEST(CheckerPattern, TwoGreySquaresOnWhite) {
  platform::virtual_clock clock;
  platform::headless_window_system ws{clock};
  platform::scoped_window_system use{ws};
  platform::window_options o;
  o.kind = platform::window_kind::framed;
  o.bounds = {0, 0, 100, 100};
  const platform::window_id form = ws.create_window(o, nullptr);
  ws.show_window(form, platform::show_mode::activate);
  // Declared before the control, so it outlives the control that holds its address.
  CheckerScene scene;
  gui::TNRVCustomControl control(form, {0, 0, 16, 16});
  control.SetScene(&scene);
  ws.invalidate(control.Handle());
  ws.run_pending();
  const auto& s = *ws.window(control.Handle());
  // The pixel index below uses 16 as the row length, so the width has to be certain first.
  ASSERT_EQ(s.frame_width, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const std::uint8_t* p = s.frame.data() + (std::size_t(y) * 16 + std::size_t(x)) * 4;
      // Squares are 8 pixels wide: (0, 0) and (8, 8) are grey at 210, while (8, 0) and (0, 8) are
      // white.
      const int want = (x < 8) == (y < 8) ? 210 : 255;
      ASSERT_EQ(p[0], want) << x << "," << y;
      ASSERT_EQ(p[2], want) << x << "," << y;
      ASSERT_EQ(p[3], 255);
    }
}

TEST(HelpWindowType, NoHelpViewerHere) { EXPECT_EQ(gui::help_window_type(), ""); }

// The box says "don't ask", so it is the reverse of ask both ways: ask = true starts it unchecked,
// and a reply that checks it turns ask to false. Without a scripted reply the answer is no and the
// box keeps its starting state.
TEST(MessageWithCheck, BoxStartsFromAskAndWritesItBack) {
  platform::scripted_desktop_ui ui;
  // Keeps the previous desktop UI so that it can be put back at the end; the scripted one lives
  // only as long as this test.
  platform::desktop_ui* before = platform::install_desktop_ui(&ui);
  struct Case {
    bool ask;
    std::optional<platform::message_reply> reply;
    bool want_checked_at_start, want_ask;
    platform::message_answer want;
  } cases[] = {
      {true, platform::message_reply{platform::message_answer::yes, true}, false, false,
       platform::message_answer::yes},
      {false, platform::message_reply{platform::message_answer::no, false}, true, true,
       platform::message_answer::no},
      {false, std::nullopt, true, false, platform::message_answer::no},  // left alone: still checked
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the single entry checked below belongs to this case's dialog.
    ui.messages.clear();
    if (c.reply) ui.message_answers.push_back(*c.reply);
    bool ask = c.ask;
    EXPECT_EQ(gui::message_dialog_with_check("Download the pictures?", platform::message_kind::question,
                                             platform::message_buttons::yes_no, ask),
              c.want);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].dont_ask_box);
    EXPECT_EQ(ui.messages[0].dont_ask_checked, c.want_checked_at_start);
    EXPECT_EQ(ui.messages[0].title, "Dialog Title");
    EXPECT_EQ(ask, c.want_ask);
  }
  platform::install_desktop_ui(before);
}

}  // namespace

namespace {

TEST(ControlBackground, PanelsGiveTheirColourOthersLeaveIt) {
  platform::form f(platform::form_options{});
  platform::control_options o;
  platform::control& panel = f.add(platform::control_kind::panel, o);
  panel.set_colour(0x3366CC);
  platform::control& button = f.add(platform::control_kind::button, o);
  // An arbitrary start value: it must survive both the button and the null control. The panel
  // comes last because it is the one that overwrites it.
  std::uint32_t colour = 0x12345678u;
  gui::control_background_color(&button, colour);
  EXPECT_EQ(colour, 0x12345678u);
  gui::control_background_color(nullptr, colour);
  EXPECT_EQ(colour, 0x12345678u);
  gui::control_background_color(&panel, colour);
  // The panel's colour 0x3366CC comes back with its alpha byte filled in.
  EXPECT_EQ(colour, 0xFF3366CCu);
}

// Each fragment is a Runemark text the rich text lays out; the credits name the SDK and its rasterizer
// in a tag block.
TEST(LicenceFragments, EachLaysOutAsRichText) {
  const gui::rLicenceFragments& f = gui::licence_fragments();
  for (const std::string* text : {&f.maker, &f.links, &f.credits}) {
    mkp::cComplexText doc;
    ASSERT_TRUE(doc.SetText(*text)) << *text;
  }
  EXPECT_NE(f.credits.find("This Product uses in part:"), std::string::npos);
  EXPECT_NE(f.credits.find("~[tags <twidth:ch=3>]"), std::string::npos);
  // Built from the constant rather than written out, so a new SDK version needs no change here.
  EXPECT_NE(f.credits.find(std::string("version ") + gui::cnSdkVersion), std::string::npos);
}

}  // namespace
