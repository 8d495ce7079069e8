#include "app/com_clock_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "assets/app_embedded_files.h"
#include "design/com_digit_set.h"
#include "tests/app/clock_control_fixture.h"
#include "tests/gui/gui_test_png.h"

namespace {

using clock_test::at;
using clock_test::ClockRig;

// Keeps the presented frame as a PNG in the test output folder, for a person to look at.
void keep(const ClockRig& rig, const std::string& name) {
  const char* dir = std::getenv("DIALORA_TEST_OUTPUT");
  const std::filesystem::path folder = dir != nullptr ? dir : "test-output";
  std::filesystem::create_directories(folder / "app");
  const auto& w = rig.Top();
  gui_test::write_picture_png(folder / "app" / (name + ".png"), w.frame_width, w.frame_height, w.frame.data(),
                              w.frame_width * 4);
}

// A point at `radius` pixels from the centre of the 256-pixel clock, `degrees` clockwise from 12.
void polar(double degrees, double radius, int32_t& x, int32_t& y) {
  const double a = degrees * M_PI / 180;
  x = int32_t(std::lround(128 + radius * std::sin(a)));
  y = int32_t(std::lround(128 - radius * std::cos(a)));
}

bool near(const uint8_t* bgra, int r, int g, int b, int tolerance = 12) {
  return std::abs(bgra[2] - r) <= tolerance && std::abs(bgra[1] - g) <= tolerance &&
         std::abs(bgra[0] - b) <= tolerance && bgra[3] == 255;
}

// The frame at 10:08:37 with stepping hands: the second hand at 37 × 6 = 222 degrees, the minute hand
// at 8 × 6 = 48, the hour hand at 10 × 30 + 8 / 2 = 304 (the design's face is 268.7 of its 380 scene
// units, so at 256 pixels a face unit is 181.0 pixels), sampled below the glass highlight (which ends
// 0.4 face units from the face's top: pixel row 110). Away from the hands the dial shows. The second
// hand is 1.4 pixels wide: the pixel nearest its colour within one pixel of the point is taken.
TEST(ClockControlFrame, TenEightThirtySevenShowsItsHands) {
  ClockRig rig;
  rig.Run(200);
  keep(rig, "clock_10_08_37");
  ASSERT_EQ(rig.Top().frame_width, 256);
  const double face = 256.0 / 380.0 * 380.0 / std::sqrt(2.0);
  const struct {
    const char* what;
    double degrees, radius;
    int r, g, b;
  } cases[] = {
      {"second hand", 222, 0.38 * face, 210, 30, 30}, {"minute hand", 48, 0.08 * face, 30, 36, 52},
      {"hour hand", 304, 0.1 * face, 30, 36, 52},     {"dial between", 150, 0.2 * face, 230, 236, 245},
      {"number 3 dot", 90, 0.33 * face, 200, 60, 40},
  };
  for (const auto& c : cases) {
    int32_t x = 0, y = 0;
    polar(c.degrees, c.radius, x, y);
    const uint8_t* p = rig.Pixel(x, y);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const uint8_t* q = rig.Pixel(x + dx, y + dy);
        auto distance = [&](const uint8_t* o) {
          return std::abs(o[2] - c.r) + std::abs(o[1] - c.g) + std::abs(o[0] - c.b);
        };
        if (distance(q) < distance(p)) p = q;
      }
    }
    EXPECT_TRUE(near(p, c.r, c.g, c.b)) << c.what << " at " << x << "," << y << ": " << int(p[2]) << ","
                                        << int(p[1]) << "," << int(p[0]) << "," << int(p[3]);
  }
}

// Only the time layer is drawn again when the shown second changes; the back and the controls keep
// their cached pictures.
TEST(ClockControlFrame, ASecondRedrawsOnlyTheTimeLayer) {
  ClockRig rig;
  rig.Run(200);
  const uint32_t back = rig.control->BackLayer().Renders(), controls = rig.control->ControlsLayer().Renders();
  const uint32_t hands = rig.control->HandsLayer().Renders();
  rig.Run(3000);
  EXPECT_EQ(rig.control->BackLayer().Renders(), back);
  EXPECT_EQ(rig.control->ControlsLayer().Renders(), controls);
  EXPECT_EQ(rig.control->HandsLayer().Renders(), hands + 3);
}

// Marks a hit test as covering the 5 x 5 pixels around (x, y).
void cover(rnd::cHitTest* t, int32_t x, int32_t y) {
  ASSERT_NE(t, nullptr);
  pmk::rRectI surface;
  surface.right = surface.bottom = 256;
  ASSERT_TRUE(t->AddArea(x - 2, y - 2, x + 3, y + 3, 255, surface, 0, 0));
}

// Where several hit tests cover the pointer the first of this order wins: corner handles, edges,
// button looks (rotate, perspective, resize, close, stop, information), button zones in the same
// order, the quad's inside, the clickable objects, the clock body.
TEST(ClockControlHover, HitOrder) {
  ClockRig rig;
  rig.Run(200);
  dsn::rSkinClock& d = *rig.design;
  app::cClock& c = *rig.control;
  dsn::rDrawEntry object;
  object.kind = dsn::kindGroup;
  object.list = std::make_unique<dsn::cDrawEntries>(nullptr, dsn::roleCONTENT, ')');
  object.list->link_flag = 1;
  object.hit_test = std::make_unique<rnd::cHitTest>();
  d.frame.hit_list.push_back(&object);
  auto test = [&](const std::string& name) -> rnd::cHitTest* {
    static const char* buttons[] = {"close", "rotate", "resize", "persp", "stop", "info"};
    if (name == "quad") return &c.FrameTest(0);
    if (name.rfind("corner", 0) == 0) return &c.FrameTest(name[6] - '0');
    if (name.rfind("edge", 0) == 0) return &c.FrameTest(4 + name[4] - '0');
    if (name == "object") return object.hit_test.get();
    if (name == "mhit") return d.HitTest(dsn::hitMHIT);
    for (uint8_t b = 0; b < dsn::cnButtonCount; ++b) {
      if (name == std::string("look ") + buttons[b]) return d.ButtonLook(b);
      if (name == std::string("zone ") + buttons[b]) return d.ButtonZone(b);
    }
    return nullptr;
  };
  const struct {
    std::vector<std::string> covering;
    uint8_t hover;
  } cases[] = {
      {{"mhit", "object", "quad", "zone rotate", "look rotate", "edge1", "corner1"}, 14},
      {{"mhit", "edge4", "corner4"}, 17},
      {{"quad", "look close", "edge2"}, 19},
      {{"zone rotate", "look rotate", "look persp"}, 7},
      {{"zone rotate", "look info"}, 12},
      {{"look close", "look resize"}, 9},
      {{"quad", "zone info", "zone stop"}, 5},
      {{"zone close", "zone resize"}, 3},
      {{"mhit", "object", "quad"}, 22},
      {{"mhit", "object"}, 23},
      {{"mhit"}, 13},
      {{}, 0},
  };
  for (const auto& k : cases) {
    for (int i = 0; i < 9; ++i) c.FrameTest(i).Reset();
    for (uint8_t i = 0; i < dsn::cnHitTestCount; ++i) d.HitTest(i)->Reset();
    object.hit_test->Reset();
    for (const std::string& name : k.covering) cover(test(name), 40, 40);
    bool handled = false;
    c.PollPointer(40, 40, handled);
    EXPECT_EQ(c.Hover(), k.hover) << k.covering.size() << " tests, first "
                                  << (k.covering.empty() ? "" : k.covering[0]);
    EXPECT_EQ(c.HoveredObject(), k.hover == 23 ? &object : nullptr);
  }
  d.frame.hit_list.pop_back();
}

// Design commands: the words (trimmed at the end, any case) open the host's windows; "href=" opens
// everything after the first "=" through the desktop's opener.
TEST(ClockControlCommands, WordsAndAddresses) {
  ClockRig rig;
  platform::recording_shell_opener opener;
  platform::scoped_shell_opener use(opener);
  const struct {
    const char* command;
    const char* logged;
    const char* opened;
  } cases[] = {
      {"calendar", "calendar", nullptr},
      {"SetAlarm  ", "set alarm", nullptr},
      {"setcdown", "set countdown", nullptr},
      {"HREF=http://a=b", nullptr, "http://a=b"},
      {"href=mailto:x@y", nullptr, "mailto:x@y"},
      {"hre", nullptr, nullptr},
      {" calendar", nullptr, nullptr},
  };
  for (const auto& k : cases) {
    rig.windows.log.clear();
    opener.clear();
    rig.control->RunCommand(k.command);
    EXPECT_EQ(rig.windows.log, k.logged ? std::vector<std::string>{k.logged} : std::vector<std::string>{})
        << k.command;
    EXPECT_EQ(opener.opened(), k.opened ? std::vector<std::string>{k.opened} : std::vector<std::string>{})
        << k.command;
  }
}

// "cswitch" without a countdown group and with fewer than two event groups switches the 3-D editing.
TEST(ClockControlCommands, SwitchTogglesTheFrameWithoutCountdown) {
  ClockRig rig;
  rig.control->RunCommand("cswitch");
  EXPECT_TRUE(rig.control->m3DEdit);
  rig.control->RunCommand("CSWITCH ");
  EXPECT_FALSE(rig.control->m3DEdit);
}

// The body of the clock at 40 pixels left of the centre, away from the hands at 10:08:37.
constexpr double kBodyX = 88, kBodyY = 150;

// The constant alpha of the layered output.
TEST(ClockControlOutput, ConstantAlpha) {
  const struct {
    bool visible, hide_on_over, over, ringing, transparency;
    int trnclock, trn_hide;
    uint8_t alpha;
  } cases[] = {
      {false, false, false, false, false, 125, 10, 0},   {false, true, true, true, true, 125, 10, 0},
      {true, true, true, false, false, 125, 10, 10},     {true, true, true, true, false, 125, 10, 255},
      {true, false, false, false, true, 125, 10, 125},   {true, true, false, false, true, 125, 10, 125},
      {true, false, true, false, false, 125, 10, 255},   {true, true, true, false, true, 300, 0x10A, 10},
      {true, false, false, false, true, 0x17D, 10, 125},
  };
  for (const auto& k : cases) {
    ClockRig rig;
    rig.commons.is_visib = k.visible;
    rig.commons.hid_onmo = k.hide_on_over;
    rig.commons.usectran = k.transparency;
    rig.commons.trnclock = k.trnclock;
    rig.commons.trn_hide = k.trn_hide;
    if (k.ringing) rig.design->design_state = dsn::phaseAlarm;
    rig.Run(200);
    if (k.over) rig.PointAt(kBodyX, kBodyY);
    rig.control->Paint();
    EXPECT_EQ(rig.Top().frame_alpha, k.alpha)
        << k.visible << k.hide_on_over << k.over << k.ringing << k.transparency;
  }
}

// Click-through: the window lets the mouse pass (an empty input shape), the controls layer is empty
// and nothing is hovered; a ringing clock takes the mouse and shows its buttons again.
TEST(ClockControlOutput, ClickThroughUnlessRinging) {
  for (bool ring : {false, true}) {
    ClockRig rig;
    rig.Run(200);
    // As the settings dialog does: the option set, the clock drawn again.
    rig.commons.clk_thru = 1;
    if (ring) rig.design->design_state = dsn::phaseAlarm;
    rig.host.RedrawClock();
    rig.Run(200);
    rig.PointAt(kBodyX, kBodyY);
    rig.Run(100);
    EXPECT_EQ(rig.Top().click_through, !ring);
    EXPECT_EQ(rig.control->Hover(), ring ? app::hcBody : app::hcNone);
    const gui::TBitmap* controls = rig.control->ControlsLayer().GetBitmap();
    ASSERT_NE(controls, nullptr);
    uint32_t covered = 0;
    for (int32_t y = 0; y < controls->Height(); ++y)
      for (int32_t x = 0; x < controls->Width(); ++x) covered += controls->ScanLine(y)[4 * x + 3] != 0;
    if (ring) {
      EXPECT_GT(covered, 0u);
      keep(rig, "clock_ringing_buttons");
    } else {
      EXPECT_EQ(covered, 0u);
    }
  }
}

// A rotation of 30 degrees turns every layer about the bitmap's centre: the red dots of 3, 6 and 9
// o'clock (back) move to 120, 210 and 300 degrees, the second hand (time) from 222 to 252 degrees. (The
// dot of 12, now at 30 degrees, lies under the glass highlight, which turned with it.)
TEST(ClockControlOutput, RotationTurnsEveryLayer) {
  ClockRig rig;
  rig.Run(200);
  rig.control->mAngle = 30;
  rig.control->InvalidateLayers();
  rig.Run(100);
  keep(rig, "clock_rotated_30");
  const double face = 256.0 / std::sqrt(2.0);
  const struct {
    double degrees, radius;
    int r, g, b;
    bool expected;
  } cases[] = {
      {120, 0.33, 200, 60, 40, true}, {210, 0.33, 200, 60, 40, true},  {300, 0.33, 200, 60, 40, true},
      {90, 0.33, 200, 60, 40, false}, {180, 0.33, 200, 60, 40, false}, {252, 0.3, 210, 30, 30, true},
      {222, 0.3, 210, 30, 30, false},
  };
  for (const auto& k : cases) {
    int32_t x = 0, y = 0;
    polar(k.degrees, k.radius * face, x, y);
    bool found = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) found = found || near(rig.Pixel(x + dx, y + dy), k.r, k.g, k.b, 40);
    EXPECT_EQ(found, k.expected) << k.degrees;
  }
}

TEST(ClockControlMouse, ClockAngleFromAtan2) {
  const struct {
    double x, y, angle;
  } cases[] = {{0, -10, 0}, {10, 0, 90}, {0, 10, 180}, {-10, 0, 270}, {10, -10, 45}, {-10, 10, 225}};
  // The framework's normalising keeps 360 for a full turn.
  for (const auto& k : cases)
    EXPECT_NEAR(std::fmod(app::clock_angle(k.x, k.y, 0, 0), 360.0), k.angle, 1e-9) << k.x << "," << k.y;
}

TEST(ClockControlMouse, InfoPopupPlace) {
  const std::vector<platform::monitor_info> two{{{0, 0, 1920, 1080}, {}, true},
                                                {{1920, 0, 3200, 1024}, {}, false}};
  const struct {
    int32_t x;
    int32_t expected_x, mode;
  } cases[] = {{100, 110, 3},   {1419, 1429, 3}, {1420, 1410, 2},
               {1919, 1909, 2}, {1920, 1930, 3}, {2700, 2690, 2}};
  for (const auto& k : cases) {
    const app::rInfoPlace p = app::info_popup_place({k.x, 40}, two);
    EXPECT_EQ(p.x, k.expected_x) << k.x;
    EXPECT_EQ(p.mode, k.mode) << k.x;
    EXPECT_EQ(p.y, 40);
  }
}

// The quad: sides of at least 55 units, convex with any corner moved 13 units in.
TEST(ClockControlMouse, QuadValidity) {
  const struct {
    double corners[8];
    bool valid;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, true},        {{-40, -40, 0, 0, 0, 0, 0, 0}, true},
      {{0, 0, 0, 0, 0, 0, -45, 0}, true},     // top side 100 - 45 = 55
      {{0, 0, 0, 0, 0, 0, -46, 0}, false},    // 54
      {{130, 130, 0, 0, 0, 0, 0, 0}, false},  // corner 1 pulled past the diagonal: folded
      {{0, 0, 0, 0, -200, -200, 0, 0}, false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(app::quad_is_valid(k.corners, 0, 0, 100, 100), k.valid) << k.corners[0];
}

// The keypad's + and - move every corner 2 units out or in while the 3-D frame is edited, as long as
// the quad stays valid.
TEST(ClockControlMouse, KeypadGrowsAndShrinksTheQuad) {
  ClockRig rig;
  app::cClock& c = *rig.control;
  EXPECT_FALSE(c.GrowQuad(true));  // not editing
  c.m3DEdit = true;
  ASSERT_TRUE(c.GrowQuad(true));
  const double grown[8] = {-2, -2, -2, 2, 2, 2, 2, -2};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c.mCorners[i], grown[i]) << i;
  EXPECT_TRUE(c.mUse3D);
  int shrinks = 0;
  while (c.GrowQuad(false)) ++shrinks;
  const double side = rig.design->inset_right - rig.design->inset_left + 2 * c.mCorners[4];
  EXPECT_GE(side, 55);
  EXPECT_LT(side - 4, 55);
  EXPECT_GT(shrinks, 0);
}

// Hovers the body so that the buttons show, then the look of the button with the role.
void hover_button(ClockRig& rig, uint8_t role, double& x, double& y) {
  rig.PointAt(kBodyX, kBodyY);
  rig.Run(100);
  rig.ButtonAt(role, x, y);
  rig.PointAt(x, y);
}

// Resizing follows the horizontal movement only, keeps the window square and never below 50 pixels.
TEST(ClockControlMouse, ResizeFollowsTheHorizontalMovement) {
  const struct {
    int dx, dy;
    int32_t side;
  } cases[] = {{30, 0, 286}, {0, 40, 256}, {30, 60, 286}, {-10, 0, 246}, {-600, 0, 50}};
  for (const auto& k : cases) {
    ClockRig rig;
    rig.Run(200);
    double x = 0, y = 0;
    hover_button(rig, dsn::roleBUTTON_RESIZE, x, y);
    ASSERT_EQ(rig.control->Hover(), app::hcResize);
    if (k.dx == 30 && k.dy == 0) {
      rig.Run(100);
      keep(rig, "clock_resize_button_hovered");
    }
    rig.Press(x, y);
    rig.Drag(x + k.dx, y + k.dy);
    rig.Release(x + k.dx, y + k.dy);
    EXPECT_EQ(rig.control->Width(), k.side) << k.dx << "," << k.dy;
    EXPECT_EQ(rig.control->Height(), k.side) << k.dx << "," << k.dy;
    const platform::rect r = *rig.ws.window_rect(rig.top);
    EXPECT_EQ(r.width(), k.side);
    EXPECT_EQ(r.height(), k.side);
    EXPECT_EQ(rig.Top().frame_width, k.side);
  }
}

// A pushed button acts only when released over it; sliding back in before the release still acts.
TEST(ClockControlMouse, ReleaseOutsideAPushedButtonDoesNothing) {
  const struct {
    uint8_t role;
    std::vector<int> path;  // pixels moved right before the release
    const char* logged;
  } cases[] = {
      {dsn::roleBUTTON_CLOSE, {}, "exit"},
      {dsn::roleBUTTON_CLOSE, {60}, nullptr},
      {dsn::roleBUTTON_CLOSE, {60, 0}, "exit"},
  };
  for (const auto& k : cases) {
    ClockRig rig;
    rig.Run(200);
    double x = 0, y = 0;
    hover_button(rig, k.role, x, y);
    ASSERT_EQ(rig.control->Hover(), app::hcClose);
    rig.windows.log.clear();
    rig.Press(x, y);
    EXPECT_EQ(rig.design->button_pushed[dsn::btnClose], 1);
    int at = 0;
    for (int dx : k.path) {
      at = dx;
      rig.Drag(x - at, y);
    }
    EXPECT_EQ(rig.design->button_pushed[dsn::btnClose], at == 0 ? 1 : 0);
    rig.Release(x - at, y);
    EXPECT_EQ(rig.windows.log, k.logged ? std::vector<std::string>{k.logged} : std::vector<std::string>{});
    EXPECT_EQ(rig.control->Pressed(), app::hcNone);
    EXPECT_EQ(rig.design->button_pushed[dsn::btnClose], 0);
  }
}

// Dragging the body moves the window by the pointer's movement.
TEST(ClockControlMouse, DraggingTheBodyMovesTheWindow) {
  ClockRig rig;
  rig.Run(200);
  rig.PointAt(kBodyX, kBodyY);
  ASSERT_EQ(rig.control->Hover(), app::hcBody);
  rig.Run(100);
  keep(rig, "clock_buttons_shown");
  rig.Press(kBodyX, kBodyY);
  rig.ws.inject_pointer(platform::event_kind::mouse_move, {100 + 88 + 15, 100 + 150 - 7},
                        platform::mouse_button::none, platform::mod_left_button);
  rig.ws.inject_pointer(platform::event_kind::mouse_move, {100 + 88 + 40, 100 + 150 + 5},
                        platform::mouse_button::none, platform::mod_left_button);
  rig.ws.inject_pointer(platform::event_kind::mouse_up, {100 + 88 + 40, 100 + 150 + 5},
                        platform::mouse_button::left);
  const platform::rect r = *rig.ws.window_rect(rig.top);
  EXPECT_EQ(r.left, 140);
  EXPECT_EQ(r.top, 105);
}

// Ctrl+Shift+Alt with the access key option: the window goes on top and takes the mouse; released,
// the chosen order and click-through come back.
TEST(ClockControlMouse, AccessKeysRaiseAndRestore) {
  ClockRig rig;
  rig.commons.use_acck = 1;
  rig.commons.clk_thru = 1;
  rig.commons.clockpos = app::woNormal;
  rig.Run(200);
  EXPECT_TRUE(rig.Top().click_through);
  const uint32_t all = platform::mod_shift | platform::mod_ctrl | platform::mod_alt;
  rig.PointAt(kBodyX, kBodyY, all);
  rig.Run(100);
  EXPECT_TRUE(rig.control->AccessMode());
  EXPECT_EQ(rig.owner->WindowOrder(), app::woKeepTop);
  EXPECT_EQ(rig.Top().layer, platform::stacking::keep_above);
  EXPECT_FALSE(rig.Top().click_through);
  rig.ws.inject_pointer(platform::event_kind::mouse_move, rig.Screen(kBodyX, kBodyY),
                        platform::mouse_button::none, platform::mod_shift | platform::mod_ctrl);
  rig.Run(100);
  EXPECT_FALSE(rig.control->AccessMode());
  EXPECT_EQ(rig.owner->WindowOrder(), app::woNormal);
  EXPECT_EQ(rig.Top().layer, platform::stacking::normal);
  EXPECT_TRUE(rig.Top().click_through);
  // Without the option the keys do nothing.
  rig.commons.use_acck = 0;
  rig.PointAt(kBodyX, kBodyY, all);
  EXPECT_FALSE(rig.control->AccessMode());
}

// The alarm at 07:00:00 fires once through the control's own timer, also when the loop stalls for
// 3 s across it, clears alarm_is, and the rebuilt list has no alarm task left.
TEST(ClockControlTick, AlarmFiresOnceAcrossAStall) {
  ClockRig rig(at(6, 59, 58));
  rig.commons.alarm_is = 1;
  rig.commons.alarm_tm = pmk::rTime{7, 0, 0, 0};
  rig.Run(500);
  rig.host.RebuildTodayTasks();  // as the alarm dialog does when it sets the alarm
  EXPECT_EQ(rig.design->design_state, 0);
  rig.clock.advance_milliseconds(3000);  // nothing runs for 3 s
  rig.Run(100);
  EXPECT_EQ(rig.design->design_state, dsn::phaseAlarm);
  EXPECT_EQ(rig.commons.alarm_is, 0);
  for (uint32_t i = 1; i <= rig.tasks.Count(); ++i) EXPECT_NE(rig.tasks.Task(i)->kind, app::tkAlarm);
  // Ringing: on top, and the stop button stops it.
  EXPECT_EQ(rig.Top().layer, platform::stacking::keep_above);
  keep(rig, "clock_ringing");
  rig.host.StopAlarm();
  rig.Run(100);
  EXPECT_EQ(rig.design->design_state, 0);
  EXPECT_EQ(rig.Top().layer, platform::stacking::normal);
}

// The 3-D frame: handles hovered have a red shadow, handles of a dragged corner a green one; a corner
// dragged moves only its own offsets, and a drag that would fold the quad stops at the last valid one.
TEST(ClockControlMouse, ThreeDFrameHandles) {
  ClockRig rig;
  app::cClock& c = *rig.control;
  c.m3DEdit = true;
  rig.host.RedrawClock();
  rig.Run(200);
  keep(rig, "clock_3d_edit");
  double x = rig.design->inset_left, y = rig.design->inset_top;
  rig.Client(x, y);
  rig.PointAt(x, y);
  ASSERT_EQ(c.Hover(), app::hcCorner1);
  rig.Run(100);
  keep(rig, "clock_3d_corner_hovered");
  const double r = rig.design->ControlsInnerRadius() * 256 / 380;
  // Just outside the handle, towards the outside of the quad: the zoomed shadow.
  const uint8_t* hovered = rig.Pixel(int32_t(x - r - 2), int32_t(y - r - 2));
  EXPECT_GT(hovered[2], hovered[1]) << "red shadow";
  rig.Press(x, y);
  rig.Drag(x + 10, y + 6);
  rig.Run(100);
  keep(rig, "clock_3d_corner_dragged");
  const double k = 380.0 / 256;
  EXPECT_NEAR(c.mCorners[0], 10 * k, 1e-6);
  EXPECT_NEAR(c.mCorners[1], 6 * k, 1e-6);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(c.mCorners[i], 0) << i;
  EXPECT_TRUE(c.mUse3D);
  const uint8_t* dragged = rig.Pixel(int32_t(x + 10 - r - 2), int32_t(y + 6 - r - 2));
  EXPECT_GT(dragged[1], dragged[2]) << "green shadow";
  // Far past the opposite corner the quad would fold: the corner keeps its last valid place.
  rig.Drag(x + 250, y + 250);
  EXPECT_NEAR(c.mCorners[0], 10 * k, 1e-6);
  rig.Release(x + 250, y + 250);
  EXPECT_EQ(c.Pressed(), app::hcNone);
}

// The poll timer runs every 125 - clamp(int_anim, 0, 100) ms: with smooth hands the time layer is
// drawn at every poll, so a second of virtual time shows how often the timer ran.
TEST(ClockControlTick, TimerIntervalFollowsTheEndurance) {
  const struct {
    int32_t endurance;
    uint32_t polls_per_second;
  } cases[] = {{85, 25}, {100, 40}, {0, 8}, {150, 40}, {-5, 8}};
  for (const auto& k : cases) {
    ClockRig rig;
    rig.design->settings.use_smooth_hands = 1;
    rig.host.SetTickInterval(k.endurance);
    rig.Run(1000);
    const uint32_t before = rig.control->HandsLayer().Renders();
    rig.Run(1000);
    EXPECT_EQ(rig.control->HandsLayer().Renders() - before, k.polls_per_second) << k.endurance;
  }
}

// A design with two event groups shows each for 10 s in turn, but not while it rings.
TEST(ClockControlTick, EventGroupsSwitchEveryTenSecondsUnlessRinging) {
  ClockRig rig(at(10, 8, 37), [](dsn::rSkinClock& d) {
    design_test::add_text(*d.LayerByChar('0'), "event_group_1", "Holidays");
    design_test::add_text(*d.LayerByChar('0'), "event_group_2", "Birthdays");
  });
  ASSERT_NE(rig.host.CurrentGroup(), nullptr);
  EXPECT_EQ(rig.host.CurrentGroup()->id, 1);
  rig.Run(9900);
  EXPECT_EQ(rig.host.CurrentGroup()->id, 1);
  rig.Run(300);
  EXPECT_EQ(rig.host.CurrentGroup()->id, 2);
  rig.Run(10100);
  EXPECT_EQ(rig.host.CurrentGroup()->id, 1);
  rig.design->design_state = dsn::phaseAlarm;
  rig.Run(30000);
  EXPECT_EQ(rig.host.CurrentGroup()->id, 1);
  rig.design->design_state = 0;
  rig.Run(100);
  EXPECT_EQ(rig.host.CurrentGroup()->id, 2) << "the 10 s ran out while it rang";
}

// The keypad's keys reach the control once it has the focus; outside 3-D editing they do nothing.
TEST(ClockControlMouse, KeypadKeysReachTheQuad) {
  ClockRig rig;
  rig.ws.show_window(rig.top, platform::show_mode::activate);
  rig.ws.focus_control(rig.control->Handle());
  const struct {
    bool editing;
    platform::key_code key;
    double corner1_x;
  } cases[] = {{false, platform::key_code::keypad_plus, 0},
               {true, platform::key_code::keypad_plus, -2},
               {true, platform::key_code::keypad_minus, 2}};
  for (const auto& k : cases) {
    std::fill(rig.control->mCorners, rig.control->mCorners + 8, 0.0);
    rig.control->m3DEdit = k.editing;
    rig.ws.inject_key(platform::event_kind::key_down, k.key);
    EXPECT_EQ(rig.control->mCorners[0], k.corner1_x) << k.editing;
  }
}

// The right button asks the host for its context menu at the screen point.
TEST(ClockControlMouse, RightPressOpensTheMenu) {
  ClockRig rig;
  rig.Run(200);
  rig.ws.inject_pointer(platform::event_kind::mouse_down, rig.Screen(kBodyX, kBodyY),
                        platform::mouse_button::right);
  EXPECT_EQ(rig.windows.log, std::vector<std::string>{"menu 188 250"});
}

// While the design rings, its virtual second hand turns 6 degrees a second of shown time (the first
// ringing poll counts 1 ms), and the window stays on top; the animation restarts when it stops.
TEST(ClockControlTick, RingingClockTurnsSixDegreesASecond) {
  ClockRig rig;
  rig.Run(200);
  rig.design->design_state = dsn::phaseAlarm;
  rig.design->RestartAnimation();
  rig.Run(2000);
  const dsn::rAnimationClock& a = rig.design->animation;
  EXPECT_EQ(a.state, 2);
  // 2 s hold 50 polls 40 ms apart: 49 steps from the first ringing poll to the last. The day
  // fractions of the shown time carry about a microsecond of error.
  EXPECT_NEAR(a.elapsed, 1960, 0.01);
  EXPECT_NEAR(a.angle, 0.006 * (1 + 1960), 1e-9);
  EXPECT_EQ(rig.owner->WindowOrder(), app::woKeepTop);
  rig.design->design_state = 0;
  rig.Run(100);
  EXPECT_EQ(a.state, 1);
  EXPECT_EQ(rig.owner->WindowOrder(), app::woNormal);
}

// The stacking the control keeps: pinned clocks below the other windows but on top while the user
// shows the desktop, force-front clocks on top in click-through mode, kept-on-top ones above, normal
// ones in the normal layer.
TEST(ClockControlTick, StackingFollowsTheWindowOrder) {
  const struct {
    uint8_t order;
    bool through, desktop_shown;
    platform::stacking layer;
  } cases[] = {
      {app::woPinDesk, false, false, platform::stacking::keep_below},
      {app::woPinDesk, false, true, platform::stacking::keep_above},
      {app::woForceFront, true, false, platform::stacking::keep_above},
      {app::woForceFront, false, false, platform::stacking::normal},
      {app::woKeepTop, false, false, platform::stacking::keep_above},
      {app::woNormal, true, false, platform::stacking::normal},
  };
  for (const auto& k : cases) {
    ClockRig rig;
    rig.commons.clockpos = k.order;
    rig.commons.clk_thru = k.through;
    rig.ws.set_desktop_shown(k.desktop_shown);
    rig.Run(200);
    EXPECT_EQ(rig.Top().layer, k.layer) << int(k.order) << k.through << k.desktop_shown;
    if (k.desktop_shown) {
      // The desktop hidden again: back below.
      rig.ws.set_desktop_shown(false);
      rig.Run(100);
      EXPECT_EQ(rig.Top().layer, platform::stacking::keep_below);
    }
  }
}

// Rotating: the angle follows atan2 about the clock's centre, also straight below it (where the
// old special case answered 270 instead of 180 and flipped the clock as the pointer crossed).
TEST(ClockControlMouse, RotateDragFollowsThePointer) {
  const struct {
    double x, y;  // where the pointer goes, in client pixels
    double pointer_angle;
  } cases[] = {{128, 208, 180}, {208, 128, 90}, {128, 48, 0}, {48, 128, 270}, {129, 208, 179.28}};
  for (const auto& k : cases) {
    ClockRig rig;
    rig.Run(200);
    double x = 0, y = 0;
    hover_button(rig, dsn::roleBUTTON_ROTATE, x, y);
    ASSERT_EQ(rig.control->Hover(), app::hcRotate);
    const double at_press = app::clock_angle(x, y, 128, 128);
    rig.Press(x, y);
    rig.Drag(k.x, k.y);
    const double expected = std::fmod(k.pointer_angle - at_press + 720, 360);
    EXPECT_NEAR(std::fmod(rig.control->mAngle, 360), expected, 0.02) << k.x << "," << k.y;
    rig.Release(k.x, k.y);
    EXPECT_EQ(rig.control->Pressed(), app::hcNone);
  }
}

// A rotate button whose design object carries a command runs it on a plain click; with Ctrl held the
// press rotates instead and the release runs nothing.
class CommandButton final : public design_test::ButtonObject {
 public:
  std::string Command() const override { return "href=https://example.org/a=b"; }
};

TEST(ClockControlMouse, RotateButtonWithACommand) {
  for (bool ctrl : {false, true}) {
    ClockRig rig;
    platform::recording_shell_opener opener;
    platform::scoped_shell_opener use(opener);
    rig.design->button_objects[dsn::btnRotate]->element = std::make_unique<CommandButton>();
    rig.Run(200);
    double x = 0, y = 0;
    hover_button(rig, dsn::roleBUTTON_ROTATE, x, y);
    if (ctrl) rig.PointAt(x, y, platform::mod_ctrl);
    ASSERT_EQ(rig.control->Hover(), app::hcRotate);
    rig.Press(x, y);
    rig.Drag(x + 1, y + 1);
    rig.Drag(x, y);
    rig.Release(x, y);
    EXPECT_EQ(opener.opened(),
              ctrl ? std::vector<std::string>{} : std::vector<std::string>{"https://example.org/a=b"});
  }
}

// A clickable design object under the pointer (on the dial at 135 degrees, away from every hand and
// mark at 10:08:37): the link cursor, its highlight colour laid over it
// (0x80FF0000 over the dial's (230, 236, 245) gives (242, 118, 122) with the premultiplied "over"),
// and a click on it runs its command.
TEST(ClockControlHover, ClickableObjectHighlightsAndRuns) {
  ClockRig rig;
  platform::recording_shell_opener opener;
  platform::scoped_shell_opener use(opener);
  rig.Run(200);
  const uint8_t dial[4] = {rig.Pixel(165, 165)[0], rig.Pixel(165, 165)[1], rig.Pixel(165, 165)[2], 255};
  ASSERT_TRUE(near(dial, 230, 236, 245, 2));
  dsn::rDrawEntry object;
  object.kind = dsn::kindGroup;
  object.list = std::make_unique<dsn::cDrawEntries>(nullptr, dsn::roleCONTENT, ')');
  object.list->link_flag = 1;
  object.list->link = "HREF=http://a=b";
  object.list->link_color = 0x80FF0000u;
  object.hit_test = std::make_unique<rnd::cHitTest>();
  pmk::rRectI surface;
  surface.right = surface.bottom = 256;
  ASSERT_TRUE(object.hit_test->AddArea(155, 155, 175, 175, 255, surface, 0, 0));
  rig.design->frame.hit_list.push_back(&object);
  rig.PointAt(165, 165);
  EXPECT_EQ(rig.control->Hover(), app::hcObject);
  EXPECT_EQ(rig.Top().cursor, platform::cursor_kind::arrow) << "the cursor is the control's";
  EXPECT_EQ(rig.ws.window(rig.control->Handle())->cursor, platform::cursor_kind::link);
  rig.Run(100);
  EXPECT_TRUE(near(rig.Pixel(165, 165), 242, 118, 122, 2));
  EXPECT_TRUE(near(rig.Pixel(150, 150), 230, 236, 245, 2)) << "outside the object";
  rig.Press(165, 165);
  rig.Release(166, 166);
  EXPECT_EQ(opener.opened(), std::vector<std::string>{"http://a=b"});
  rig.design->frame.hit_list.pop_back();
  rig.PointAt(100, 150);
  EXPECT_EQ(rig.ws.window(rig.control->Handle())->cursor, platform::cursor_kind::arrow);
}

// "Hide on mouse over" leaves the clock visible while its 3-D frame is edited: the pointer over it
// does not count there.
TEST(ClockControlOutput, HideOnMouseOverNotWhileEditing3D) {
  for (bool editing : {false, true}) {
    ClockRig rig;
    rig.commons.hid_onmo = 1;
    rig.control->m3DEdit = editing;
    rig.Run(200);
    rig.PointAt(kBodyX, kBodyY);
    EXPECT_EQ(rig.control->AlphaState(), editing ? 0 : 13);
    EXPECT_EQ(rig.Top().frame_alpha, editing ? 255 : 10);
  }
}

}  // namespace

namespace {

// The two digit glyph sets the program builds from its embedded drawings at start.
struct OwnDigitSets {
  OwnDigitSets() {
    static const bool registered = [] {
      app::app_register_embedded_drawings();
      return true;
    }();
    (void)registered;
    i_set.Init(false);
    n_set.Init(true);
    dsn::set_digit_sets(&i_set, &n_set);
  }
  ~OwnDigitSets() { dsn::set_digit_sets(nullptr, nullptr); }
  dsn::rDigitSet i_set, n_set;
};

// The program's own design, as it starts: the host takes the embedded container from the registry and
// the loader job reads it; the control then shows it at 10:08:37 with stepping hands. The colours the
// document fixes, at points one solid fill covers (a face unit is 380 / sqrt 2 scene units, 181.0
// pixels at 256): the dial's cream right of the centre, the bezel half way through its ring at the
// lower right, the minute hand 0.35 along it at 48 degrees, the second hand's red counterweight 0.10
// behind the centre at 222 degrees. Outside the round clock the layered window is clear.
TEST(ClockControlFrame, OwnDesignAtTenEightThirtySeven) {
  OwnDigitSets sets;
  ClockRig rig;
  rig.loader.run_job = true;
  ASSERT_TRUE(rig.host.LoadEmbeddedDesign());
  rig.design = rig.host.Design();
  ASSERT_NE(rig.design, nullptr);
  EXPECT_EQ(rig.design->ErrorText(0), "");
  EXPECT_EQ(rig.design->scene_size, 380);
  rig.design->settings.use_smooth_hands = 0;
  rig.control->Paint();
  rig.Run(200);
  keep(rig, "own_design_10_08_37");
  ASSERT_EQ(rig.Top().frame_width, 256);
  const double face = 256.0 / std::sqrt(2.0);
  const double minute = 48 * M_PI / 180, second = 222 * M_PI / 180;
  const struct {
    const char* what;
    double fx, fy;
    int r, g, b;
  } cases[] = {
      {"dial", 0.22, 0.06, 248, 246, 241},
      {"bezel", 0.6415 * std::cos(M_PI / 4), 0.6415 * std::sin(M_PI / 4), 44, 54, 68},
      {"minute hand", 0.35 * std::sin(minute), -0.35 * std::cos(minute), 31, 41, 51},
      {"counterweight", -0.10 * std::sin(second), 0.10 * std::cos(second), 198, 61, 58},
  };
  for (const auto& c : cases) {
    const int32_t x = int32_t(std::floor(128 + c.fx * face)), y = int32_t(std::floor(128 + c.fy * face));
    const uint8_t* p = rig.Pixel(x, y);
    EXPECT_TRUE(near(p, c.r, c.g, c.b, 3)) << c.what << " at " << x << "," << y << ": " << int(p[2]) << ","
                                           << int(p[1]) << "," << int(p[0]) << "," << int(p[3]);
  }
  for (const auto& corner : {std::pair{1, 1}, std::pair{254, 1}, std::pair{1, 254}, std::pair{254, 254}})
    EXPECT_EQ(rig.Pixel(corner.first, corner.second)[3], 0) << corner.first << "," << corner.second;
}

}  // namespace
