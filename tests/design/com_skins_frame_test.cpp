#include <gtest/gtest.h>

#include <cmath>

#include "design/com_skins_model.h"
#include "tests/design/clock_test_design.h"
#include "tests/design/design_model_fixtures.h"

namespace {

using namespace dsn;

TEST(DesignFrame, HandAnglesFollowTheTimeCounterClockwise) {
  // Worked by hand: second = normalize(-6 s) - 0.006 ms (smooth), minute = normalize(-6 m) - 0.1 s
  // (smooth), hour = normalize(-30 h') - 0.5 m with h' = h - 12 above 12.
  const struct {
    pmk::rTime time;
    bool smooth;
    double second, minute, hour;
  } cases[] = {
      {{15, 30, 45, 500}, true, 87.0, 175.5, 255.0},   // 90 - 3.0, 180 - 4.5, 270 - 15
      {{15, 30, 45, 500}, false, 90.0, 180.0, 255.0},  // the hour hand moves with the minutes anyway
      {{13, 0, 0, 0}, false, 0.0, 0.0, 330.0},        {{0, 0, 0, 0}, false, 0.0, 0.0, 0.0},
      {{12, 0, 0, 0}, false, 0.0, 0.0, 0.0},     // 0 and 12 point the same way
      {{0, 0, 0, 999}, true, -5.994, 0.0, 0.0},  // not normalised after the smooth part
      {{6, 15, 0, 0}, false, 0.0, 270.0, 172.5},
  };
  for (const auto& c : cases) {
    auto d = design_test::empty_design();
    d->settings.use_smooth_hands = c.smooth ? 1 : 0;
    d->BeginFrame(nullptr, nullptr, nullptr, &c.time, nullptr, nullptr, false);
    EXPECT_NEAR(d->frame.second_angle, c.second, 1e-9) << c.time.hour << ":" << c.time.minute;
    EXPECT_NEAR(d->frame.minute_angle, c.minute, 1e-9) << c.time.hour << ":" << c.time.minute;
    EXPECT_NEAR(d->frame.hour_angle, c.hour, 1e-9) << c.time.hour << ":" << c.time.minute;
  }
}

TEST(DesignFrame, ThreeDCornersComeFromTheInsetSquareAndTheCallersOffsets) {
  auto d = design_test::empty_design();
  // S 380: F 268.70, face left 55.65, crad 0.075 F = 20.15, ri = 8.06: the inset square runs from
  // 63.71 to 316.29.
  const double l = d->inset_left, r = d->inset_right;
  EXPECT_NEAR(l, 63.7103, 1e-3);
  EXPECT_NEAR(r, 316.2897, 1e-3);
  // The caller's pairs: top-left, bottom-left, bottom-right, top-right.
  const double q[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t on = 1;
  d->BeginFrame(nullptr, nullptr, nullptr, nullptr, q, &on, false);
  ASSERT_EQ(d->frame.use_3d, 1);
  const double expected[8] = {l + 1, l + 2, r + 7, l + 8, r + 5, r + 6, l + 3, r + 4};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(d->frame.quad[i], expected[i], 1e-9) << i;
  on = 0;
  d->BeginFrame(nullptr, nullptr, nullptr, nullptr, q, &on, false);
  EXPECT_EQ(d->frame.use_3d, 0);
  d->BeginFrame(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(d->frame.use_3d, 0);
}

TEST(DesignFrame, BeginFrameKeepsTheRecordsItIsNotGiven) {
  auto d = design_test::empty_design();
  const pmk::rDate date{24, 12, 2026, 5};
  const pmk::rTime time{9, 41, 7, 250};
  d->BeginFrame(nullptr, nullptr, &date, &time, nullptr, nullptr, true);
  d->BeginFrame(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true);
  EXPECT_EQ(d->DateRecord()->day, 24);
  EXPECT_EQ(d->DateRecord()->year, 2026);
  EXPECT_EQ(d->TimeRecord()->minute, 41);
  EXPECT_EQ(d->TimeRecord()->millisecond, 250);
}

TEST(DesignFrame, YearlyEventCountsThisYearWhileInsideItsAfterWindow) {
  // The stored event is from 2020, every year on 1 June at 10:00, with an after-window of 5 hours.
  const struct {
    uint16_t hour;
    double hours;  // the occurrence span from now to its target
  } cases[] = {
      {12, -2.0},            // 2 hours past: still this year's
      {15, -5.0},            // the window's last instant
      {16, 365 * 24 - 6.0},  // 6 hours past: next year's, 365 days ahead less 6 hours
      {9, 1.0},              // not yet: this year's, an hour ahead
  };
  for (const auto& c : cases) {
    auto d = design_test::empty_design();
    rEventEntry& ev = d->own_countdown;
    ev.used = 1;
    ev.annual = 1;
    ev.date = {1, 6, 2020, 0};
    ev.time = {10, 0, 0, 0};
    ev.hours_after = 5;
    d->design_state = phaseBefore;
    const pmk::rDate date{1, 6, 2026, 0};
    const pmk::rTime time{c.hour, 0, 0, 0};
    d->BeginFrame(nullptr, nullptr, &date, &time, nullptr, nullptr, false);
    EXPECT_NEAR(d->frame.occurrence_span.hours, c.hours, 1e-6) << c.hour;
    EXPECT_EQ(d->frame.occurrence_span.sign_flag, c.hours >= 0 ? 1 : 0) << c.hour;
    // The stored span runs back to 2020: more than six years, negative.
    EXPECT_EQ(d->frame.countdown_span.sign_flag, 0);
    EXPECT_LE(d->frame.countdown_span.days, -6 * 365);
  }
}

TEST(DesignFrame, CountdownIsNotRecomputedForTheSameSecondUnlessForced) {
  auto d = design_test::empty_design();
  d->own_countdown.used = 1;
  d->own_countdown.date = {1, 1, 2027, 0};
  d->own_countdown.time = {0, 0, 0, 0};
  d->design_state = phaseBefore;
  const pmk::rDate date{31, 12, 2026, 0};
  const pmk::rTime time{23, 0, 0, 0};
  d->BeginFrame(nullptr, nullptr, &date, &time, nullptr, nullptr, false);
  EXPECT_NEAR(d->frame.countdown_span.hours, 1.0, 1e-9);
  d->own_countdown.date = {1, 1, 2028, 0};
  d->UpdateCountdown(false);
  EXPECT_NEAR(d->frame.countdown_span.hours, 1.0, 1e-9) << "same second";
  d->UpdateCountdown(true);
  EXPECT_NEAR(d->frame.countdown_span.hours, 1.0 + 365 * 24, 1e-9);
}

TEST(DesignFrame, TransformOperationsPlaceElementsInTheirGroup) {
  // One pixel a scene unit; points worked by hand through each operation's steps.
  enum { toScene, translate, rotateScale, restore };
  const struct {
    int op;
    double group_rotation;  // left by a hand group
    double angle, cx, cy, sx, sy;
    double x, y, px, py;
  } cases[] = {
      {toScene, 0, 0, 0, 0, 1, 1, 0, 0, 55.649711574556, 55.649711574556},
      {translate, 0, 0, 190, 190, 1, 1, 10, 0, 200, 190},
      // (20, 0) - (10, 0), x 2, turned 90: (0, 20), then + (tx + 10, ty): (200, 210)
      {rotateScale, 0, 90, 10, 0, 2, 1, 20, 0, 200, 210},
      // inside a group turned 90: (0, 10) + (10, 0) = (10, 10), turned 90: (-10, 10), + (190, 190)
      {rotateScale, 90, 90, 10, 0, 1, 1, 20, 0, 180, 200},
      {restore, 90, 0, 0, 0, 1, 1, 10, 0, 190, 200},
      {restore, 0, 0, 0, 0, 1, 1, 10, 0, 200, 190},
  };
  for (const auto& c : cases) {
    auto d = design_test::empty_design();
    design_test::FrameTarget t(380);
    d->BeginFrame(&t.surface, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    // A frame that already placed something: every operation starts from a clean stack.
    d->TransformTranslate(190, 190);
    d->frame.group_rotation = c.group_rotation;
    switch (c.op) {
      case toScene:
        d->TransformToScene();
        break;
      case translate:
        d->TransformTranslate(c.cx, c.cy);
        break;
      case rotateScale:
        d->TransformRotateScale(c.angle, c.cx, c.cy, c.sx, c.sy);
        break;
      default:
        d->TransformRestore();
        break;
    }
    double x = c.x, y = c.y;
    t.surface.TransformPoint(x, y, true);
    EXPECT_NEAR(x, c.px, 1e-9) << c.op << " " << c.group_rotation;
    EXPECT_NEAR(y, c.py, 1e-9) << c.op << " " << c.group_rotation;
    EXPECT_EQ(d->transform_flags, c.op == toScene ? cnTransformScene : cnTransformMoved);
  }
}

TEST(DesignFrame, StateCapturedAtFrameStart) {
  const struct {
    uint8_t state;
    uint8_t ringing, window;
  } cases[] = {{phaseNone, 0, 0},        {phaseAlarm, 1, 0}, {phaseEvent, 1, 0},     {phaseBefore, 0, 1},
               {phaseHoursBefore, 0, 1}, {phaseAfter, 0, 1}, {phaseHoursAfter, 0, 1}};
  for (const auto& c : cases) {
    auto d = design_test::empty_design();
    d->design_state = c.state;
    d->BeginFrame(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(d->ringing, c.ringing) << int(c.state);
    EXPECT_EQ(d->countdown_window, c.window) << int(c.state);
    EXPECT_EQ(d->state_code, c.state);
  }
}

}  // namespace
