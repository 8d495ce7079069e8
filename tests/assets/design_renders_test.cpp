// The program's own clock design drawn through the design engine, as the clock control paints it:
// back, time, glass and controls on one target at 309 and 512 pixels, for a person to look at
// (design_*.png in the test output), and a few pixels whose colour the document fixes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "design/com_digit_set.h"
#include "design/com_load_skin.h"
#include "design/com_skins_model.h"
#include "design/com_xfile.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_resources.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_font.h"
#include "render/pmk_renderer_surface.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace {

using namespace dsn;

constexpr double kScene = 380.0;
const double kFace = kScene / std::sqrt(2.0);

// The embedded design as the program gets it: the loader job over the registered container, then
// the after-load step.
std::unique_ptr<rSkinClock> embedded_design() {
  const pmk::rResourceEntry* e = pmk::resource_find("..\\ec.dl");
  if (e == nullptr) return nullptr;
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(e->data, e->size);
  if (!flow.Open()) return nullptr;
  cLoadSkin job("", cnXFileHeader, &flow);
  if (!job.Start(false)) return nullptr;
  std::unique_ptr<rSkinClock> d = job.DetachClock();
  if (d) d->AfterLoad();
  return d;
}

// The two digit glyph sets the program builds at start from its embedded drawings.
struct DigitSets {
  DigitSets() {
    i_set.Init(false);
    n_set.Init(true);
    set_digit_sets(&i_set, &n_set);
  }
  ~DigitSets() { set_digit_sets(nullptr, nullptr); }
  rDigitSet i_set, n_set;
};

struct Scene {
  const char* name;
  pmk::rTime time;
  uint8_t state = 0;  // the design state: 0 quiet, 1 ringing, 2..6 countdown windows
  double turn = 0;    // degrees the whole clock is turned, clockwise
  bool tilt = false;  // the 3-D perspective
  int button = -1;    // the hovered button, btnClose..btnInfo
  bool pushed = false;
};

// An opaque target of side pixels, the desktop's grey behind the clock; the scene mapped onto it,
// turned about its centre.
struct Target {
  Target(int32_t side, double turn) : bitmap(side, side, img::kind32RGBA) {
    bitmap.Create(side, side);
    for (int32_t y = 0; y < side; ++y)
      for (int32_t x = 0; x < side; ++x) {
        uint8_t* p = bitmap.Row(y) + 4 * x;
        p[0] = 200, p[1] = 206, p[2] = 214, p[3] = 255;
      }
    target.Attach(&bitmap);
    surface.Attach(&target);
    const double k = side / kScene;
    rnd::rAffineMatrix m;
    rnd::affine_identity(m);
    rnd::affine_translate(m, -kScene / 2, -kScene / 2);
    rnd::affine_rotate(m, turn);
    rnd::affine_translate(m, kScene / 2, kScene / 2);
    rnd::affine_scale(m, k, k);
    surface.SetMatrix(m, true);
  }
  const uint8_t* Pixel(int32_t x, int32_t y) { return bitmap.Row(y) + 4 * x; }
  // The pixel under a point given in face units about the dial's centre.
  const uint8_t* At(double fx, double fy) {
    const double k = bitmap.Width() / kScene;
    return Pixel(int32_t(std::floor((kScene / 2 + fx * kFace) * k)),
                 int32_t(std::floor((kScene / 2 + fy * kFace) * k)));
  }
  void Save(const std::string& name) {
    test_support::write_png(test_support::test_output_dir() / name, unsigned(bitmap.Width()),
                            unsigned(bitmap.Height()), bitmap.Row(0), int(bitmap.RowBytes()),
                            test_support::png_layout::rgba32);
  }
  img::cBitmap bitmap;
  rnd::cSurfaceBitmap target;
  rnd::cRendererSurface surface;
  rnd::cFontWinTT font;
};

void paint(rSkinClock& d, Target& t, const Scene& s) {
  const pmk::rDate date{18, 12, 2026, 6};
  d.design_state = s.state;
  // The host gives a ringing event's text as the alarm text.
  d.settings.alarm_text = s.state == 4 ? "Happy New Year!" : "Time for a break";
  d.animation.angle = s.state == 1 || s.state == 4 ? 40 : 0;
  // The own countdown: New Year's Eve's party at 20:00, shown before, in the hours before, and in the
  // hours after the moment (the frame of 23:59:59 on 18 December stands 2 hours after a 22:00 party).
  d.own_countdown.used = 1;
  d.own_countdown.date = {31, 12, 2026, 0};
  d.own_countdown.time = {20, 0, 0, 0};
  d.own_countdown.before_text = "until the party";
  d.own_countdown.hours_after_text = "since the party began";
  d.own_countdown.event_text = "Happy New Year!";  // what a ringing event shows
  d.own_countdown.show_event = 1;
  d.own_countdown.show_before = 1;
  d.own_countdown.show_hours_after = 1;
  d.own_countdown.hours_after = 3;
  if (s.state == 5) d.own_countdown.date = {18, 12, 2026, 0};
  if (s.state == 5) d.own_countdown.time = {22, 0, 0, 0};
  d.current_event = &d.own_countdown;
  for (int b = 0; b < cnButtonCount; ++b) d.button_hovered[b] = d.button_pushed[b] = 0;
  d.face_hovered = s.button >= 0 ? 1 : 0;
  if (s.button >= 0) {
    d.button_hovered[s.button] = 1;
    d.button_pushed[s.button] = s.pushed ? 1 : 0;
  }
  // The corners' offsets in scene units, top-left, bottom-left, bottom-right, top-right: the top edge
  // drawn in, as when the clock leans back, and the whole a little shorter so that the bezel stays inside.
  double quad[8] = {26, 16, 0, -10, 0, -10, -26, 16};
  uint8_t use3d = s.tilt ? 1 : 0;
  d.BeginFrame(&t.surface, &t.font, &date, &s.time, quad, &use3d, false);
  d.DrawBack(false, false);
  d.DrawTime(false, false);
  d.DrawGlass(false, false);
  d.DrawControls(false, false);
}

const Scene kScenes[] = {
    {"10_08_37", {10, 8, 37, 0}},
    {"23_59_59", {23, 59, 59, 0}},
    {"alarm", {7, 30, 12, 0}, 1},
    {"event_ringing", {0, 0, 5, 0}, 4},
    {"countdown", {14, 7, 9, 0}, 2},
    {"after_window", {23, 59, 59, 0}, 5},
    {"turned_30", {10, 8, 37, 0}, 0, 30},
    {"tilted", {10, 8, 37, 0}, 0, 0, true},
    {"hover_close", {10, 8, 37, 0}, 0, 0, false, btnClose},
    {"push_close", {10, 8, 37, 0}, 0, 0, false, btnClose, true},
    {"hover_rotate", {10, 8, 37, 0}, 0, 0, false, btnRotate},
    {"push_rotate", {10, 8, 37, 0}, 0, 0, false, btnRotate, true},
    {"hover_resize", {10, 8, 37, 0}, 0, 0, false, btnResize},
    {"push_resize", {10, 8, 37, 0}, 0, 0, false, btnResize, true},
    {"hover_tilt", {10, 8, 37, 0}, 0, 0, false, btnPersp},
    {"push_tilt", {10, 8, 37, 0}, 0, 0, false, btnPersp, true},
    {"hover_stop", {7, 30, 12, 0}, 1, 0, false, btnStop},
    {"push_stop", {7, 30, 12, 0}, 1, 0, false, btnStop, true},
    {"hover_info", {10, 8, 37, 0}, 0, 0, false, btnInfo},
    {"push_info", {10, 8, 37, 0}, 0, 0, false, btnInfo, true},
};

TEST(DesignRenders, EveryStateAtBothSizesToLookAt) {
  DigitSets sets;
  auto d = embedded_design();
  ASSERT_NE(d, nullptr);
  for (int side : {309, 512})
    for (const Scene& s : kScenes) {
      Target t(side, s.turn);
      paint(*d, t, s);
      t.Save("design_" + std::to_string(side) + "_" + s.name + ".png");
    }
  // The smallest size a person reads it at and the largest it is shown at.
  for (int side : {150, 1024}) {
    Target t(side, 0);
    paint(*d, t, kScenes[0]);
    t.Save("design_" + std::to_string(side) + "_" + kScenes[0].name + ".png");
  }
}

// Colours the document fixes, at points where one solid fill covers whole pixels: the dial's middle
// (248, 246, 241) right of the centre, clear of the hands at 10:08:37; the bezel (44, 54, 68) half
// way through its ring (0.628 .. 0.655 F) at the lower right; the minute hand (31, 41, 51) at 0.35 F
// along it (48 degrees past twelve: the hands step, so 8 minutes), where it is 0.022 F = 7.5 px wide at
// 512 px; the second hand's red (198, 61, 58) on its counterweight (0.022 F round, 0.10 F behind the
// centre, 222 degrees turned round at 37 seconds).
TEST(DesignRenders, SolidPartsWearTheDocumentsColours) {
  DigitSets sets;
  auto d = embedded_design();
  ASSERT_NE(d, nullptr);
  Target t(512, 0);
  paint(*d, t, kScenes[0]);
  const double minute = 8 * 6 * M_PI / 180;  // the hands step: no smooth hands
  const double second = 37 * 6 * M_PI / 180;
  const struct {
    const char* what;
    double fx, fy;
    uint8_t r, g, b;
  } points[] = {
      {"dial", 0.22, 0.06, 248, 246, 241},
      {"bezel", 0.6415 * std::cos(M_PI / 4), 0.6415 * std::sin(M_PI / 4), 44, 54, 68},
      {"minute hand", 0.35 * std::sin(minute), -0.35 * std::cos(minute), 31, 41, 51},
      {"counterweight", -0.10 * std::sin(second), 0.10 * std::cos(second), 198, 61, 58},
  };
  for (const auto& p : points) {
    const uint8_t* px = t.At(p.fx, p.fy);
    EXPECT_EQ(px[0], p.r) << p.what;
    EXPECT_EQ(px[1], p.g) << p.what;
    EXPECT_EQ(px[2], p.b) << p.what;
  }
}

// The alarm's amber ring (pen (247, 192, 74) at alpha 150, 6.5 scene units wide about 0.6025 F, so
// 0.5904 .. 0.6146 F) lies on the dial's cream only while the clock rings. At 0.598 F, 93 degrees past
// twelve (between the marks of 3 o'clock and of 16 minutes, inside the marks' 0.59 F and clear of the
// glass's rim shade from 0.6064 F), the ringing pixel is cream x 105/255 + amber x 150/255, the quiet
// one cream.
TEST(DesignRenders, AmberRingOnlyWhileTheAlarmRings) {
  DigitSets sets;
  auto d = embedded_design();
  ASSERT_NE(d, nullptr);
  const double a = 93 * M_PI / 180;
  const double fx = 0.598 * std::sin(a), fy = -0.598 * std::cos(a);
  auto blend = [](int under, int over) { return (under * 105 + over * 150) / 255.0; };
  const struct {
    const Scene& scene;
    double r, g, b;
  } cases[] = {
      {kScenes[0], 248, 246, 241},
      {kScenes[2], blend(248, 247), blend(246, 192), blend(241, 74)},
  };
  for (const auto& c : cases) {
    Target t(512, 0);
    paint(*d, t, c.scene);
    const uint8_t* px = t.At(fx, fy);
    EXPECT_NEAR(px[0], c.r, 2) << c.scene.name;
    EXPECT_NEAR(px[1], c.g, 2) << c.scene.name;
    EXPECT_NEAR(px[2], c.b, 2) << c.scene.name;
  }
}

}  // namespace
