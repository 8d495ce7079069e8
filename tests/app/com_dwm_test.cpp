/*
 * Checks the compositor calls against a headless window system, with compositing off and on, and
 * the table that turns the Flip 3D option and the window order into a policy value.
 */
#include "app/com_dwm.h"

#include <gtest/gtest.h>

#include "app/com_app_commons.h"
#include "platform/headless_windows.h"

namespace {

class Compositor : public ::testing::Test {
 protected:
  // The record of calls outlives a test, so it is emptied before each one.
  Compositor() { app::dwm_clear_recorded_calls(); }
  platform::virtual_clock clock_;
  platform::headless_window_system ws_{clock_};
  platform::scoped_window_system use_{ws_};
};

TEST_F(Compositor, WithoutCompositingManagerEveryCallIsFalse) {
  ws_.set_compositor(false);
  EXPECT_FALSE(app::dwm_composition_enabled());
  EXPECT_FALSE(app::dwm_flip3d_option_enabled());
  EXPECT_FALSE(app::dwm_set_flip3d_policy(7, 3));
  EXPECT_FALSE(app::dwm_set_excluded_from_peek(7, true));
  EXPECT_TRUE(app::dwm_recorded_calls().empty());
  EXPECT_EQ(app::dwm_reference_count(), 0) << "every call releases what it acquired";
}

TEST_F(Compositor, WithCompositingManagerTheAttributesAreRecordedNoOps) {
  ws_.set_compositor(true);
  EXPECT_TRUE(app::dwm_composition_enabled());
  EXPECT_TRUE(app::dwm_flip3d_option_enabled());
  // The setters answer false even when the call is recorded, so false alone does not mean that
  // compositing is off. Mode 3 is recorded as value 2.
  EXPECT_FALSE(app::dwm_set_flip3d_policy(7, 3));
  EXPECT_FALSE(app::dwm_set_excluded_from_peek(7, false));
  const auto calls = app::dwm_recorded_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].attribute, 8);
  EXPECT_EQ(calls[0].value, 2);
  EXPECT_EQ(calls[1].attribute, 12);
  EXPECT_EQ(calls[1].value, 0);
  EXPECT_EQ(app::dwm_reference_count(), 0);
}

// The option "Show Clock in Windows Flip 3D" and the window order give the mode, the mode the value.
TEST_F(Compositor, Flip3DPolicyTable) {
  // With the option off the value is 0 in both window orders tried; with it on, the two top orders
  // give 2, the desk and normal orders 1.
  struct Row {
    bool in_flip;
    uint8_t clockpos;
    int32_t value;
  } rows[] = {
      {true, app::cpKeepTop, 2}, {true, app::cpForceFront, 2}, {true, app::cpPinDesk, 1},
      {true, app::cpNormal, 1},  {false, app::cpKeepTop, 0},   {false, app::cpPinDesk, 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(app::dwm_flip3d_value(app::dwm_flip3d_mode(r.in_flip, r.clockpos)), r.value)
        << int(r.in_flip) << " " << int(r.clockpos);
}

}  // namespace
