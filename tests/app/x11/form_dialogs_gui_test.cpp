// The alarm, countdown and event sound dialogs as real GTK windows on Xvfb (tests/gui/run_under_xvfb),
// opened directly over a host with recording fakes. The pointer and the keys come from xdotool;
// screenshots are read with XGetImage and written as PNG to the test output folder.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/app_embedded_files.h"
#include "framework/pmk_file_system.h"
#include "framework/pmk_startup.h"
#include "gui/nrv_commons.h"
#include "platform/file_system.h"
#include "platform/gtk_dialogs.h"
#include "platform/gtk_window_system.h"
#include "platform/shell_open.h"
#include "render/rnd_startup.h"
#include "tests/app/form_dialog_fixtures.h"
#include "tests/gui/gui_test_png.h"
#include "tests/gui/x11/gtk_test_environment.h"
#include "tests/gui/x11/x11_screen.h"
#include "tests/support/test_output.h"

namespace {

// Initialised at namespace scope, so the registration happens before main starts the tests. The
// constant itself is not read again.
const ::testing::Environment* const kGtk = x11_test::add_gtk_environment([] {
  rnd::render_startup();
  pmk::framework_startup();
  app::app_register_embedded_pictures();
  gui::register_kit_cursors();
});

// These dialogs answer quickly: a wait that fails says so sooner than the shared default.
bool run_until(const std::function<bool()>& done, std::uint32_t ms = 3000) {
  return x11_test::run_until(done, ms);
}
using x11_test::near;
using x11_test::run_for;
using x11_test::shoot;
using Rgb = std::array<int, 3>;
using Shot = x11_test::shot;
// A function can't be given a second name by a using declaration, so the short name is a constant
// initialised from rgb_of.
const auto rgb = x11_test::rgb_of;

// The heading is opaque: the screen shows exactly the bytes the kit presented.
void expect_heading_on_screen(const gui::TNRVHeading& heading, const Shot& shot) {
  // The cast is needed because the heading hands out its scene as const, while fetching the bitmap
  // is not a const operation. Bitmap and shot are compared at equal coordinates, so the shot must
  // start at the heading's top left corner and be at least as large as its bitmap.
  gui::TBitmap* b = const_cast<gui::THeadingScene&>(heading.HeadingScene()).GetBitmap();
  ASSERT_NE(b, nullptr);
  int differing = 0;
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) {
      // Four bytes per pixel, stored blue, green, red, so indexes 2, 1, 0 give the RGB order of
      // the shot.
      const std::uint8_t* p = b->ScanLine(y) + std::size_t(x) * 4;
      if (shot.at(x, y) != Rgb{p[2], p[1], p[0]}) ++differing;
    }
  // Mismatches are counted and checked once, so a wrong heading gives one failure with a total
  // instead of one per pixel.
  EXPECT_EQ(differing, 0);
}

// Screen position for xdotool as "x y": window origin plus the control's corner plus an offset
// that lands inside it. With origin (120, 60), a control at (10, 50) and the default offset, the
// result is "138 118".
std::string xy(platform::point origin, const platform::control& c, int dx = 8, int dy = 8) {
  return std::to_string(origin.x + c.bounds().left + dx) + " " +
         std::to_string(origin.y + c.bounds().top + dy);
}

// The dialog's window gets the X focus from outside (there is no window manager on the test screen).
void focus_window(const std::string& caption) {
  // The anchors ^ and $ demand the whole title, so a longer title that merely contains the caption
  // is not picked; head keeps one id if several windows match.
  std::string id = x11_test::run("xdotool search --name '^" + caption + "$' 2>/dev/null | head -1");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  // A failed assertion leaves only this helper; the calling test carries on.
  ASSERT_FALSE(id.empty()) << caption;
  x11_test::run("xdotool windowfocus --sync " + id);
}

// The host with fakes; the dialogs open over it as the main window would open them.
class GtkSoundDialogs : public ::testing::Test {
 protected:
  // The kit's colours and GTK's come from the same scheme. LookAt later reads the expected panel
  // colour from the kit's set.
  GtkSoundDialogs() {
    host.SetClockView(&view);
    gui::ui_colors_from_skin(*platform::find_color_scheme("Harbour Night"));
    platform::apply_gtk_color_scheme(*platform::find_color_scheme("Harbour Night"));
  }
  // Dialogs close first, while the host and the view they work with still exist. The short run
  // lets pending window events finish before the view is detached and the members are destroyed.
  ~GtkSoundDialogs() override {
    windows.dialogs.CloseAll();
    run_for(100);
    host.SetClockView(nullptr);
  }
  app::rSoundDialogParts Parts(const char* caption) {
    return app::rSoundDialogParts{host, "\\opt\\dialora\\", &ui, 120, 60, caption};
  }
  // The design has to be in the fake loader's queue before the host is asked to load. Tests call
  // this before opening a dialog.
  void LoadDesign(std::unique_ptr<dsn::rSkinClock> design) {
    loader.queue.push_back(std::move(design));
    ASSERT_TRUE(host.LoadDesign(nullptr, nullptr));
    host.UpdateDesignState(true);
  }
  // The dialog's client area on the screen, once its window shows.
  platform::point Shown(app::TSoundDialog& d) {
    const platform::window_id w = d.Form().view()->window();
    // EXPECT, not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value. The further 600 ms gives the visible window time to paint before it is shot.
    EXPECT_TRUE(run_until([&] { return x11_test::gtk_ws().is_visible(w); }));
    run_for(600);
    return x11_test::gtk_ws().client_origin(w).value();
  }
  void LookAt(app::TSoundDialog& d, const char* file, platform::point origin) {
    const int w = d.Form().options().width, h = d.Form().options().height;
    const Shot shot = shoot(file, origin, w, h);
    // An empty shot has no pixels to index, so the colour checks are skipped.
    if (shot.px.empty()) return;
    ASSERT_NE(d.Heading(), nullptr);
    expect_heading_on_screen(*d.Heading(), shot);
    // A corner of the body, beside every control, shows the skin's panel colour.
    EXPECT_PRED3(near, shot.at(w - 4, 46), rgb(gui::ui_colors().panel), 1);
  }

  // Declaration order matters: the host is built from the members above it, so it stands last,
  // which also makes it the first to be destroyed.
  platform::scripted_desktop_ui ui;
  app::rAppCommons commons;
  app::cWorkTasks tasks;
  host_test::FakeLoader loader;
  host_test::FakeWait wait;
  host_test::FakeSound sound;
  dialog_test::DialogWindows windows;
  host_test::FakeView view;
  host_test::AskingUi host_ui;
  app::cHost host{app::cHost::rParts{commons, tasks, loader, wait, sound, windows, &host_ui, "Dialora"}};
};

TEST_F(GtkSoundDialogs, AlarmDialogSetAlarmClickedOffAndEscCloses) {
  auto design = design_test::empty_design();
  design->own_countdown = host_test::event_at(18, 12, 2026, 12, false, 0, 0);
  LoadDesign(std::move(design));
  commons.alarm_is = 1;
  commons.alarm_go = 1;
  commons.alarm_cd = 15;
  commons.alarm_tx = "Tea is ready";
  commons.alarm_sf = "\\home\\u\\sounds\\bell.mp3";
  commons.alarm_sl = 1;
  app::TFormAlarm& d = windows.dialogs.OpenAlarm(Parts("Dialora 2.20 alarm"));
  const platform::point origin = Shown(d);
  ASSERT_TRUE(d.UseEvent().visible()) << "the design has an enabled event";
  LookAt(d, "app_alarm_dialog.png", origin);

  // "Set Alarm" clicked off: everything but OK, Cancel and "More Alarms ?" is disabled.
  x11_test::run("xdotool mousemove " + xy(origin, d.UseAlarm()) + " click 1");
  // The click arrives through the X server, so the new state is waited for; the checks after it
  // rely on that.
  EXPECT_TRUE(run_until([&] { return !d.UseAlarm().checked(); }));
  EXPECT_FALSE(d.AlarmText().enabled());
  EXPECT_FALSE(d.TestButton().enabled());
  EXPECT_TRUE(d.MoreAlarms().enabled());
  run_for(300);
  shoot("app_alarm_dialog_off.png", origin, d.Form().options().width, d.Form().options().height);

  focus_window("Dialora 2.20 alarm");
  x11_test::run("xdotool key Escape");
  // From here the dialog is gone and d must not be used; the remaining checks read only the
  // settings.
  EXPECT_TRUE(run_until([&] { return windows.dialogs.Alarm() == nullptr; }));
  EXPECT_EQ(commons.alarm_is, 1) << "Esc stores nothing but the Now Plus amount and switch";
  EXPECT_EQ(commons.alarm_cd, 15);
}

TEST_F(GtkSoundDialogs, CountdownDialogWholeAndWithoutItsSoundAndAnnualParts) {
  // With both parts switched off in the design, the window is 90 pixels lower: 356 against 266.
  const struct {
    double sound, cann;
    const char* file;
    int height;
  } cases[] = {{1, 1, "app_countdown_dialog.png", 356}, {0, 0, "app_countdown_dialog_lower.png", 266}};
  for (const auto& c : cases) {
    auto design = design_test::empty_design();
    design_test::add_number(*design->LayerByChar('0'), "allow_cdowndlg_sound", c.sound);
    design_test::add_number(*design->LayerByChar('0'), "allow_cdowndlg_cann", c.cann);
    LoadDesign(std::move(design));
    commons.cdown_is = 1;
    commons.cdown_tx = "Summer trip";
    commons.cdown_dt = host_test::day(29, 2, 2027);  // a day 2027 lacks: shown as the 28th
    commons.cdown_tm = host_test::hms(9, 30, 0);
    app::TFormCDown& d = windows.dialogs.OpenCountdown(Parts("Dialora 2.20 countdown"));
    const platform::point origin = Shown(d);
    const std::optional<platform::rect> r = x11_test::gtk_ws().window_rect(d.Form().view()->window());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->height(), c.height);
    EXPECT_EQ(d.DatePicker().date_time().day, 28);
    LookAt(d, c.file, origin);
    // Each pass closes its dialog and waits until it is gone, so the next one opens afresh with
    // its own design.
    d.CancelButton().user_click();
    EXPECT_TRUE(run_until([&] { return windows.dialogs.Countdown() == nullptr; }));
  }
}

TEST_F(GtkSoundDialogs, EventSoundDialogTestClickedPlaysUntilEsc) {
  auto design = design_test::empty_design();
  design->own_countdown = host_test::event_at(18, 12, 2026, 12, false, 0, 0);
  design->own_countdown.name = "Lunch";
  LoadDesign(std::move(design));
  const std::string file = platform::create_temporary_file().value;
  commons.event_sf = file;
  commons.event_sl = 1;
  app::TFormEvent& d = windows.dialogs.OpenEvent(Parts("Dialora 2.20 event sound"));
  const platform::point origin = Shown(d);
  LookAt(d, "app_event_sound_dialog.png", origin);
  x11_test::run("xdotool mousemove " + xy(origin, d.TestButton(), 30, 12) + " click 1");
  EXPECT_TRUE(run_until([&] { return d.Testing(); }));
  EXPECT_EQ(d.TestButton().caption(), "Stop");
  // Fatal, because the next line indexes the first recorded start. Its loop flag follows from
  // event_sl being 1.
  ASSERT_EQ(sound.started.size(), 1u);
  EXPECT_TRUE(sound.started[0].loop);
  run_for(300);
  shoot("app_event_sound_dialog_testing.png", origin, d.Form().options().width, d.Form().options().height);
  focus_window("Dialora 2.20 event sound");
  x11_test::run("xdotool key Escape");
  EXPECT_TRUE(run_until([&] { return windows.dialogs.Event() == nullptr; }));
  EXPECT_FALSE(sound.Exists()) << "closing ends the test and its sound";
  EXPECT_EQ(commons.event_sl, 1);
  pmk::file_erase(file);
}

}  // namespace
