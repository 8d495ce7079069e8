// The settings dialogs and the About dialogs as real GTK windows on Xvfb (tests/gui/run_under_xvfb),
// opened directly over a recording host and a design that can show every option. Each tab, the reduced
// settings dialog and both About forms are written as PNG to the test output folder; the checks here are
// what the screen must show of the dialogs' state.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/form_about.h"
#include "app/form_settings.h"
#include "assets/app_embedded_files.h"
#include "gui/bmd_spin_edit.h"
#include "gui/nrv_commons.h"
#include "gui/nrv_info.h"
#include "platform/gtk_dialogs.h"
#include "platform/gtk_window_system.h"
#include "render/rnd_startup.h"
#include "tests/app/settings_fakes.h"
#include "tests/gui/gui_test_png.h"
#include "tests/gui/x11/gtk_test_environment.h"
#include "tests/gui/x11/x11_screen.h"
#include "tests/support/test_output.h"

namespace {

const ::testing::Environment* const kGtk = x11_test::add_gtk_environment([] {
  rnd::render_startup();
  gui::register_kit_cursors();
  app::app_register_embedded_drawings();  // the banner's page picture and logo
});

using x11_test::rgb;
using x11_test::run_for;
using x11_test::run_until;

// The form's client area as the screen shows it.
std::vector<std::uint8_t> shoot_form(const char* name, platform::form& f, int w, int h) {
  return x11_test::shoot(name, x11_test::gtk_ws().client_origin(f.view()->window()).value(), w, h).px;
}

class SettingsOnGtk : public ::testing::Test {
 protected:
  settings_test::FakeSettingsHost host_;
  void SetUp() override {
    host_.design = settings_test::full_design();
    host_.commons.usectran = 1;
    host_.commons.tz_using = 1;
    host_.commons.tz_index = 43;
    host_.commons.tz_label = "Vienna";
    host_.commons.color_tx = 0x80C02020;
    host_.skins = {"Office 2007 Blue", "Office 2007 Black", "Office 2007 Silver"};
  }
};

TEST_F(SettingsOnGtk, EachTabOfTheSettingsDialog) {
  app::cFormSettings f(app::eSettingsKind::full, host_, 120, 80);
  f.Show();
  ASSERT_TRUE(run_until([&] { return x11_test::gtk_ws().foreground_window() == f.Form().view()->window(); }));
  const char* names[] = {"app_x11_settings_clock_options.png", "app_x11_settings_desktop.png",
                         "app_x11_settings_misc.png"};
  for (int page = 0; page < 3; ++page) {
    f.ShowPage(page);
    run_for(300);
    const std::vector<std::uint8_t> shot =
        shoot_form(names[page], f.Form(), app::cFormSettings::cnWidth, app::cFormSettings::cnHeight);
    ASSERT_FALSE(shot.empty());
    // The panel of the page is painted in the UI panel colour (white by default).
    const rgb panel = x11_test::pixel_at(shot, app::cFormSettings::cnWidth, 440, 320);
    const std::uint32_t want = gui::ui_colors().panel;
    EXPECT_EQ(panel.r, int(want >> 16 & 0xFF));
    EXPECT_EQ(panel.g, int(want >> 8 & 0xFF));
    EXPECT_EQ(panel.b, int(want & 0xFF));
    if (page == 0) {
      // The strip under "Alarm Text" shows the setting's colour without its alpha: RGB(192, 32, 32).
      const rgb swatch = x11_test::pixel_at(shot, app::cFormSettings::cnWidth, 270, 245);
      EXPECT_EQ(swatch.r, 0xC0);
      EXPECT_EQ(swatch.g, 0x20);
      EXPECT_EQ(swatch.b, 0x20);
    }
  }
  f.Close();
  run_for(100);
  EXPECT_EQ(host_.log.back(), "save");
}

TEST_F(SettingsOnGtk, TheReducedSettingsDialog) {
  app::cFormSettings f(app::eSettingsKind::simple, host_, 120, 80);
  f.Show();
  ASSERT_TRUE(run_until([&] { return x11_test::gtk_ws().foreground_window() == f.Form().view()->window(); }));
  run_for(300);
  shoot_form("app_x11_settings_simple_desktop.png", f.Form(), app::cFormSettings::cnWidth,
             app::cFormSettings::cnHeight);
  f.ShowPage(1);
  run_for(300);
  shoot_form("app_x11_settings_simple_misc.png", f.Form(), app::cFormSettings::cnWidth,
             app::cFormSettings::cnHeight);
  f.Close();
  run_for(100);
}

TEST(AboutOnGtk, BothAboutForms) {
  auto d = design_test::empty_design();
  design_test::add_text(*d->layers[0], "image_copyright",
                        "[Sunrise photo by the Dialora team] http://dialora.example.org/photos");
  design_test::add_text(*d->layers[0], "image_copyright_2", "[Face drawing, our own]");
  design_test::add_text(*d->layers[0], "sound_copyright", "[Bell recorded by the Dialora team]");
  app::cFormAbout full(app::eAboutKind::full, 100, 60, d.get());
  full.Show();
  ASSERT_TRUE(
      run_until([&] { return x11_test::gtk_ws().foreground_window() == full.Form().view()->window(); }));
  run_for(400);
  ASSERT_NE(full.InfoControl(0), nullptr);
  EXPECT_GT(full.TextScene(0).ContentHeight(), 100);
  shoot_form("app_x11_about_about.png", full.Form(), app::cFormAbout::cnWidth, app::cFormAbout::cnHeight);
  full.ShowPage(1);
  run_for(300);
  shoot_form("app_x11_about_license.png", full.Form(), app::cFormAbout::cnWidth, app::cFormAbout::cnHeight);
  // Enlarged, the licence page lays its text out again for the new width.
  const int32_t before = full.TextScene(1).LayoutWidth();
  x11_test::gtk_ws().resize_window(full.Form().view()->window(), 760, 600);
  ASSERT_TRUE(run_until([&] { return full.TextScene(1).LayoutWidth() > before + 100; }));
  run_for(300);
  shoot_form("app_x11_about_license_wide.png", full.Form(), 760, 600);
  full.Close();

  app::cFormAbout simple(app::eAboutKind::simple, 100, 60, d.get());
  simple.Show();
  ASSERT_TRUE(
      run_until([&] { return x11_test::gtk_ws().foreground_window() == simple.Form().view()->window(); }));
  run_for(400);
  shoot_form("app_x11_about_simple.png", simple.Form(), app::cFormAbout::cnWidth, app::cFormAbout::cnHeight);
  simple.Close();
  run_for(100);
}

}  // namespace
