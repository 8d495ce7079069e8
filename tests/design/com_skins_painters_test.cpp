#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "design/com_skins_model.h"
#include "tests/design/clock_test_design.h"
#include "tests/design/design_model_fixtures.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace {

using namespace dsn;
using design_test::FrameTarget;

constexpr int32_t kSide = 512;
constexpr double kFace = 268.70057685;     // 380 / sqrt 2
constexpr double kFaceLeft = 55.64971157;  // (380 - F) / 2
constexpr double kScale = kSide / 380.0;   // pixels per scene unit
constexpr double kPi = 3.14159265358979323846;

void save(FrameTarget& t, const char* name) {
  test_support::write_png(test_support::test_output_dir() / name, unsigned(kSide), unsigned(kSide),
                          t.bitmap.Row(0), int(t.bitmap.RowBytes()), test_support::png_layout::rgba32);
}

// The pixel at distance (in face units) from the dial centre in the clock direction (degrees
// clockwise from 12).
void clock_pixel(double face_units, double degrees, int32_t& x, int32_t& y) {
  const double d = face_units * kFace * kScale, a = degrees * kPi / 180.0;
  x = int32_t(std::floor(256 + d * std::sin(a)));
  y = int32_t(std::floor(256 - d * std::cos(a)));
}

bool same_rgb(const uint8_t* p, uint8_t r, uint8_t g, uint8_t b) {
  return p[0] == r && p[1] == g && p[2] == b;
}

void frame_at(rSkinClock& d, FrameTarget& t, pmk::rTime time, const double* quad = nullptr) {
  const pmk::rDate date{18, 12, 2026, 6};
  uint8_t on = quad != nullptr ? 1 : 0;
  d.BeginFrame(&t.surface, &t.font, &date, &time, quad, &on, true);
}

TEST(DesignPainters, HandTipsPointWhereTheTimeSays) {
  auto d = design_test::clock_test_design();
  ASSERT_NE(d, nullptr);
  FrameTarget t(kSide);
  frame_at(*d, t, {10, 8, 30, 0});
  d->DrawTime(true, false);
  save(t, "design_frame_time_1008.png");
  // 10:08:30 without smooth hands: the minute hand turns 48 degrees clockwise, the hour hand 56
  // degrees anticlockwise (10 h = -60, plus 8 x 0.5), the second hand 180. Each is probed inside its
  // length and a little beyond its tip (minute 0.4 F, hour 0.25 F, second 0.44 F), on a layer
  // drawn alone onto a transparent target.
  const struct {
    double inside, beyond, degrees;
    uint8_t r, g, b;
  } hands[] = {
      {0.36, 0.43, 48.0, 30, 36, 52}, {0.2, 0.28, -56.0, 30, 36, 52}, {0.4, 0.47, 180.0, 210, 30, 30}};
  for (const auto& h : hands) {
    int32_t x = 0, y = 0;
    clock_pixel(h.inside, h.degrees, x, y);
    EXPECT_TRUE(same_rgb(t.Pixel(x, y), h.r, h.g, h.b)) << h.degrees << " at " << x << "," << y;
    EXPECT_EQ(t.Pixel(x, y)[3], 255) << h.degrees;
    clock_pixel(h.beyond, h.degrees, x, y);
    EXPECT_EQ(t.Pixel(x, y)[3], 0) << h.degrees << " beyond the tip at " << x << "," << y;
  }
}

TEST(DesignPainters, TheSameMomentTwiceGivesTheSamePicture) {
  auto d = design_test::clock_test_design();
  ASSERT_NE(d, nullptr);
  FrameTarget t(kSide);
  // Each frame is painted on the same target through a surface attached afresh, as the layer scenes
  // paint; the design's transform state carries over from frame to frame.
  const auto paint = [&](pmk::rTime time) {
    t.Clear();
    t.Restart();
    frame_at(*d, t, time);
    d->DrawBack(true, false);
    d->DrawTime(true, false);
    d->DrawGlass(true, false);
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < kSide; ++y) out.insert(out.end(), t.bitmap.Row(y), t.bitmap.Row(y) + 4 * kSide);
    return out;
  };
  const std::vector<uint8_t> first = paint({3, 40, 5, 0});
  const std::vector<uint8_t> other = paint({7, 12, 50, 0});
  const std::vector<uint8_t> again = paint({3, 40, 5, 0});
  EXPECT_NE(first, other);
  EXPECT_TRUE(first == again) << "the group rotation and translation left by a frame change nothing";
}

TEST(DesignPainters, TheWholeClockAndItsTiltedFrame) {
  auto d = design_test::clock_test_design();
  ASSERT_NE(d, nullptr);
  d->face_hovered = 1;
  d->button_hovered[btnClose] = 1;
  d->button_pushed[btnClose] = 1;
  d->button_hovered[btnRotate] = 1;
  FrameTarget t(kSide);
  frame_at(*d, t, {10, 8, 30, 0});
  d->DrawBack(true, false);
  save(t, "design_frame_back.png");
  d->DrawTime(true, false);
  d->DrawGlass(true, false);
  d->DrawControls(true, false);
  save(t, "design_frame_full.png");
  // The close button, hovered and pushed: its ISPUSH look, a disc of the controls radius (20.15)
  // whose icon square spans a third of the radius each way, at the control box's top-right corner
  // (236.46, 32.24 in face units + face left).
  const double cx = (236.4565 + kFaceLeft) * kScale, cy = (32.2441 + kFaceLeft) * kScale;
  const double r = 20.1525 * kScale;
  EXPECT_TRUE(same_rgb(t.Pixel(int32_t(cx), int32_t(cy)), 255, 255, 255));
  EXPECT_TRUE(same_rgb(t.Pixel(int32_t(cx + 0.7 * r), int32_t(cy)), 0xE0, 0x70, 0x20));
  // The rotate button, hovered and not pushed: ISOVER.
  const double rx = (32.2441 + kFaceLeft) * kScale;
  EXPECT_TRUE(same_rgb(t.Pixel(int32_t(rx + 0.7 * r), int32_t(cy)), 0xFF, 0xD0, 0x40));
  EXPECT_FALSE(d->ButtonLook(btnClose)->IsEmpty());
  EXPECT_TRUE(d->ButtonLook(btnClose)->Test(cx, cy));

  // Tilted: the caller's offsets pull the top corners in by 40 and push the bottom ones out by 20
  // scene units.
  const double quad[8] = {40, 0, -20, 0, 20, 0, -40, 0};
  FrameTarget tilted(kSide);
  frame_at(*d, tilted, {10, 8, 30, 0}, quad);
  d->DrawBack(true, false);
  d->DrawTime(true, false);
  d->DrawGlass(true, false);
  d->DrawControls(true, false);
  save(tilted, "design_frame_3d.png");
  // The face's transform maps the inset square's corners onto the tilted corners: top-left 40 to the
  // right, bottom-right 20 to the right, both at their own heights.
  d->TransformToScene();
  const double l = d->inset_left - kFaceLeft, r2 = d->inset_right - kFaceLeft;
  const struct {
    double x, y, px, py;
  } corners[] = {{l, l, d->inset_left + 40, d->inset_top},
                 {r2, r2, d->inset_right + 20, d->inset_bottom},
                 {r2, l, d->inset_right - 40, d->inset_top},
                 {l, r2, d->inset_left - 20, d->inset_bottom}};
  for (const auto& c : corners) {
    double x = c.x, y = c.y;
    tilted.surface.TransformPoint(x, y, true);
    EXPECT_NEAR(x, c.px * kScale, 1e-6);
    EXPECT_NEAR(y, c.py * kScale, 1e-6);
  }
}

TEST(DesignPainters, ButtonZonesDependOnRingingAndTheInfoSwitch) {
  const struct {
    uint8_t state;
    bool alarm_group;
    uint8_t info_switch;
    bool zones[cnButtonCount];  // close, rotate, resize, perspective, stop, information
  } cases[] = {
      {phaseNone, false, 1, {true, true, true, true, false, false}},
      {phaseNone, true, 1, {true, true, true, true, false, true}},
      {phaseNone, true, 0, {true, true, true, true, false, false}},
      {phaseAlarm, true, 1, {true, false, false, false, true, false}},
      {phaseEvent, false, 1, {true, false, false, false, true, false}},
      {phaseBefore, true, 1, {true, true, true, true, false, true}},
  };
  for (const auto& c : cases) {
    auto d = design_test::clock_test_design();
    ASSERT_NE(d, nullptr);
    if (c.alarm_group) design_test::add_group(*d->layers[2], "alarm", roleALARM);
    d->AfterLoad();
    d->settings.use_info_button = c.info_switch;
    d->design_state = c.state;
    FrameTarget t(kSide);
    frame_at(*d, t, {10, 0, 0, 0});
    d->DrawControls(true, false);
    for (uint8_t b = 0; b < cnButtonCount; ++b) {
      const uint8_t role = uint8_t(roleBUTTON_CLOSE + b);
      double x = 0, y = 0;
      ASSERT_TRUE(d->ControlCentre(role, x, y));
      rnd::cHitTest* zone = d->ButtonZone(b);
      const double px = (x + kFaceLeft) * kScale, py = (y + kFaceLeft) * kScale;
      EXPECT_EQ(zone->Test(px, py), c.zones[b]) << int(c.state) << " button " << int(b);
      // A zone is a square of side z = 0.24 F = 64.49: 40 scene units off its centre is outside.
      EXPECT_FALSE(zone->Test(px + 40 * kScale, py)) << int(c.state) << " button " << int(b);
    }
  }
}

TEST(DesignPainters, ZoneCentresAreTheControlBoxCorners) {
  auto d = design_test::empty_design();
  // S 380, cofs 0.12: c = 32.24, the control box runs from c to F - c in face units.
  const struct {
    uint8_t role;
    double x, y;
  } cases[] = {{roleBUTTON_CLOSE, 236.4565, 32.2441},   {roleBUTTON_ROTATE, 32.2441, 32.2441},
               {roleBUTTON_RESIZE, 236.4565, 236.4565}, {roleBUTTON_PERSP, 32.2441, 236.4565},
               {roleBUTTON_STOP, 134.3503, 134.3503},   {roleBUTTON_INFO, 134.3503, 134.3503}};
  for (const auto& c : cases) {
    double x = 0, y = 0;
    ASSERT_TRUE(d->ControlCentre(c.role, x, y));
    EXPECT_NEAR(x, c.x, 1e-3) << int(c.role);
    EXPECT_NEAR(y, c.y, 1e-3) << int(c.role);
  }
  double x = 0, y = 0;
  EXPECT_FALSE(d->ControlCentre(roleBUTTON_BACK, x, y));
}

TEST(DesignPainters, ZonesMoveByTheButtonObjectsOffsets) {
  auto d = design_test::clock_test_design();
  ASSERT_NE(d, nullptr);
  static_cast<design_test::ButtonObject&>(*d->button_objects[btnClose]->element).offset_x = -50;
  FrameTarget t(kSide);
  frame_at(*d, t, {10, 0, 0, 0});
  d->DrawControls(true, false);
  const double px = (236.4565 + kFaceLeft) * kScale, py = (32.2441 + kFaceLeft) * kScale;
  EXPECT_FALSE(d->ButtonZone(btnClose)->Test(px + 5 * kScale, py));
  EXPECT_TRUE(d->ButtonZone(btnClose)->Test(px - 50 * kScale, py));
}

TEST(DesignPainters, CustomControlsRadiusChangesOnlyTheControlsRadius) {
  const struct {
    uint8_t use;
    double value, radius;
  } cases[] = {{0, 10.0, 20.1525}, {1, 10.0, 10.0}, {1, 33.5, 33.5}};
  for (const auto& c : cases) {
    auto d = design_test::empty_design();
    d->settings.use_cust_crad = c.use;
    d->settings.val_cust_crad = c.value;
    EXPECT_NEAR(d->ControlsRadius(), c.radius, 1e-3);
    EXPECT_NEAR(d->DesignControlsRadius(), 20.1525, 1e-3);
    EXPECT_NEAR(d->ControlsInnerRadius(), 8.061, 1e-3);
  }
}

TEST(DesignPainters, ClockAreaReachesItsHitTestAtAlphaOne) {
  // The design without anything of the back layer but its clock area.
  std::string text = design_test::kClockDocument;
  const size_t from = text.find("  ~<pencolor"), to = text.find("~]\r\n~[time");
  text.erase(from, to - from);
  auto d = design_test::clock_test_design(text);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->mhit_entry, nullptr);
  FrameTarget t(kSide);
  frame_at(*d, t, {10, 0, 0, 0});
  d->DrawBack(true, false);
  // The area, a disc of 0.5 F about the dial centre, is painted white at alpha 1 and recorded.
  EXPECT_EQ(t.Pixel(256, 256)[3], 1);
  EXPECT_EQ(t.Pixel(4, 4)[3], 0);
  rnd::cHitTest* area = d->HitTest(hitMHIT);
  EXPECT_TRUE(area->Test(256, 256));
  EXPECT_TRUE(area->Test(256 + 0.45 * kFace * kScale, 256));
  EXPECT_FALSE(area->Test(4, 4));
}

TEST(DesignPainters, ReplacedLayersTakeTheirSpecialEntriesAlong) {
  auto d = design_test::clock_test_design();
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->mhit_entry, nullptr);
  ASSERT_NE(d->button_objects[btnClose], nullptr);
  d->NewLayer('1');
  d->ReplaceLayer('4', std::make_unique<cDrawEntries>(nullptr, 0, '4'));
  EXPECT_EQ(d->mhit_entry, nullptr);
  EXPECT_EQ(d->button_objects[btnClose], nullptr);
  FrameTarget t(kSide);
  frame_at(*d, t, {10, 0, 0, 0});
  d->DrawBack(true, false);
  d->DrawControls(true, false);
  EXPECT_TRUE(d->HitTest(hitMHIT)->IsEmpty());
  EXPECT_TRUE(d->ButtonZone(btnClose)->IsEmpty());
}

TEST(DesignPainters, HiddenLayersDrawOnlyWhenAsked) {
  auto d = design_test::clock_test_design();
  ASSERT_NE(d, nullptr);
  d->layers[2]->write_flag = 0;
  FrameTarget t(kSide);
  frame_at(*d, t, {10, 8, 30, 0});
  d->DrawTime(true, false);
  EXPECT_EQ(t.Pixel(256, 256)[3], 0);
  d->DrawTime(true, true);
  EXPECT_EQ(t.Pixel(256, 256)[3], 255);
}

TEST(DesignPainters, HoverResetsKeepThePushedFlags) {
  auto d = design_test::empty_design();
  d->face_hovered = 1;
  d->object_hovered = 1;
  d->button_hovered[btnStop] = 1;
  d->button_pushed[btnStop] = 1;
  d->ResetHover();
  EXPECT_EQ(d->face_hovered, 0);
  EXPECT_EQ(d->object_hovered, 0);
  EXPECT_EQ(d->button_hovered[btnStop], 0);
  EXPECT_EQ(d->button_pushed[btnStop], 1);
  d->ResetPushed();
  EXPECT_EQ(d->button_pushed[btnStop], 0);
}

}  // namespace
