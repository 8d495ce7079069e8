// The kit's controls on a real X server (tests/gui/run_under_xvfb): the banner with a glowing logo,
// the spin edit with its gauge and the floating track bar open, and the colour button in each state.
// The pointer is moved with xdotool; the screen is read with XGetImage and written as PNG to the test
// output folder.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/app_embedded_files.h"
#include "framework/pmk_resources.h"
#include "gui/bmd_spin_edit.h"
#include "gui/nrv_banner.h"
#include "gui/nrv_color_button.h"
#include "gui/nrv_commons.h"
#include "platform/gtk_dialogs.h"
#include "platform/gtk_window_system.h"
#include "platform/shell_open.h"
#include "render/rnd_startup.h"
#include "tests/gui/gui_test_png.h"
#include "tests/gui/x11/gtk_test_environment.h"
#include "tests/gui/x11/x11_screen.h"
#include "tests/support/test_output.h"

namespace {

const ::testing::Environment* const kGtk = x11_test::add_gtk_environment([] {
  rnd::render_startup();
  gui::register_kit_cursors();
});

using x11_test::rgb;
using x11_test::run_for;
using x11_test::run_until;

std::vector<std::uint8_t> shoot(const char* name, int x, int y, int w, int h) {
  return x11_test::shoot(name, {x, y}, w, h).px;
}

void xdotool(const std::string& words) {
  bool ok = false;
  const std::string out = x11_test::run("xdotool " + words + " 2>&1", &ok);
  EXPECT_TRUE(ok) << words << ": " << out;
}

std::string xy(platform::point p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

// A framed window that paints nothing of its own.
struct plain_window {
  platform::window_id id = 0;
  explicit plain_window(platform::rect bounds) {
    platform::window_options o;
    o.kind = platform::window_kind::framed;
    o.bounds = bounds;
    id = x11_test::gtk_ws().create_window(o, nullptr);
  }
  ~plain_window() { x11_test::gtk_ws().destroy_window(id); }
  bool show() {
    x11_test::gtk_ws().show_window(id, platform::show_mode::activate);
    x11_test::gtk_ws().force_foreground(id);
    return run_until([this] { return x11_test::gtk_ws().foreground_window() == id; });
  }
};

// The logos are ours, drawn for this test: a blue mark with a white bar, a green badge.
const char kSdkLogo[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="40" viewBox="0 0 200 40">)"
    R"(<rect x="0" y="4" width="200" height="32" rx="10" fill="#2f6db5"/>)"
    R"(<rect x="20" y="16" width="120" height="8" rx="4" fill="#ffffff"/></svg>)";
const char kMakerLogo[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="236" height="36" viewBox="0 0 236 36">)"
    R"(<rect x="0" y="0" width="236" height="36" rx="8" fill="#2e9a5e"/>)"
    R"(<circle cx="20" cy="18" r="10" fill="#f7c04a"/></svg>)";

TEST(GtkKitControls, BannerWithAGlowingLogo) {
  pmk::resource_register("..\\x11-banner-sdk.svg", kSdkLogo, sizeof kSdkLogo - 1);
  pmk::resource_register("..\\x11-banner-maker.svg", kMakerLogo, sizeof kMakerLogo - 1);
  gui::rBannerPictures pictures;
  pictures.sdk_logo = "..\\x11-banner-sdk.svg";
  pictures.maker_logo = "..\\x11-banner-maker.svg";
  pictures.background_logo = "..\\x11-none.svg";
  pictures.page = "..\\x11-none.jpg";
  platform::recording_shell_opener opener;
  platform::scoped_shell_opener use_opener(opener);
  plain_window dialog({100, 100, 900, 300});
  gui::TNorvaneBanner banner(pictures);
  banner.SetBorder(true);
  gui::TNorvaneControl control(dialog.id, {0, 0, 800, 69});
  control.SetScene(&banner);
  ASSERT_TRUE(dialog.show());
  run_for(300);
  const platform::point o = x11_test::gtk_ws().client_origin(control.Handle()).value();
  const std::vector<std::uint8_t> before = shoot("gui_x11_banner.png", o.x, o.y, 800, 69);
  // The maker logo lies at x 554..790, y 17..53: just below it the page is white until it glows.
  const rgb plain = x11_test::pixel_at(before, 800, 672, 55);
  EXPECT_EQ(plain.r, 255);
  EXPECT_EQ(plain.g, 255);
  xdotool("mousemove " + xy({o.x + 672, o.y + 35}));
  ASSERT_TRUE(run_until([&] { return banner.OverMaker(); }));
  // Lightened by the pulse (0 to 150 in the first 150 ms): the glow is brightest then.
  run_for(120);
  const std::vector<std::uint8_t> glow = shoot("gui_x11_banner_glow.png", o.x, o.y, 800, 69);
  const rgb lit = x11_test::pixel_at(glow, 800, 672, 55);
  EXPECT_GT(lit.r, lit.g + 20) << "the red glow under the hovered logo";
  xdotool("click 1");
  ASSERT_TRUE(run_until([&] { return !opener.opened().empty(); }));
  EXPECT_EQ(opener.opened().front(), gui::cnBannerMakerPage);
  xdotool("mousemove " + xy({o.x + 400, o.y + 150}));
  run_for(100);
}

// The banner as the dialogs show it, with the program's own page picture and maker logo (there is no
// SDK logo among them: its place stays empty and cannot be clicked).
TEST(GtkKitControls, BannerWithTheProgramsPictures) {
  app::app_register_embedded_drawings();
  plain_window dialog({100, 100, 800, 300});
  gui::TNorvaneBanner banner;
  banner.SetBorder(true);
  gui::TNorvaneControl control(dialog.id, {0, 0, 700, 69});
  control.SetScene(&banner);
  ASSERT_TRUE(dialog.show());
  run_for(300);
  EXPECT_FALSE(banner.HasSdkLogo());
  EXPECT_TRUE(banner.SdkHitTest().IsEmpty());
  EXPECT_FALSE(banner.MakerHitTest().IsEmpty());
  const platform::point o = x11_test::gtk_ws().client_origin(control.Handle()).value();
  xdotool("mousemove " + xy({o.x + 572, o.y + 35}));
  ASSERT_TRUE(run_until([&] { return banner.OverMaker(); }));
  run_for(120);
  shoot("gui_x11_banner_program_pictures.png", o.x, o.y, 700, 69);
  xdotool("mousemove " + xy({o.x + 300, o.y + 150}));
  run_for(100);
}

TEST(GtkKitControls, SpinEditWithItsGaugeAndTheTrackBarOpen) {
  platform::form_options fo;
  fo.caption = "Spin edit";
  fo.width = 320;
  fo.height = 200;
  fo.position = platform::point{200, 150};
  platform::form f(fo);
  gui::TBMDSpinEdit spin(f, {20, 20, 180, 52});
  spin.SetValueUnit("%");
  spin.SetPrecision(0);
  f.show(true);
  spin.SetValue(50);
  ASSERT_TRUE(run_until([&] { return x11_test::gtk_ws().foreground_window() == f.view()->window(); }));
  run_for(300);
  const platform::point g = x11_test::gtk_ws().client_origin(spin.Gauge().drawable_window()).value();
  const gui::TBMDSpinEdit::rLayout l = spin.Layout();
  // The gauge is 156 wide (c = 155): m = round(50 × 155 / 100 + 1) = round(78.5) = 78 (half to even);
  // the weight round(129) gives the colour worked out in the headless tests, 0x803C6B.
  const std::vector<std::uint8_t> gauge =
      shoot("gui_x11_spin_gauge.png", g.x, g.y, l.gauge.width(), l.gauge.height());
  const rgb bar = x11_test::pixel_at(gauge, l.gauge.width(), 40, 3);
  EXPECT_EQ(bar.r, 0x80);
  EXPECT_EQ(bar.g, 0x3C);
  EXPECT_EQ(bar.b, 0x6B);
  const rgb after = x11_test::pixel_at(gauge, l.gauge.width(), 100, 3);
  EXPECT_EQ(after.r, 255);

  const platform::point p = x11_test::gtk_ws().client_origin(spin.Panel().drawable_window()).value();
  const platform::point press{p.x + l.drop.left + 6, p.y + l.drop.top + 6};
  xdotool("mousemove " + xy(press) + " mousedown 1");
  ASSERT_TRUE(run_until([&] { return spin.DropDown(); }));
  // The thumb starts at travel round(500 × 111 / 1000) = round(55.5) = 56 (half to even) under the press
  // point; 37 pixels right is travel 93 of 111: 100 × 93 / 111 = 83.8, shown without decimals as 84.
  xdotool("mousemove " + xy({press.x + 37, press.y + 10}));
  ASSERT_TRUE(run_until([&] { return spin.GetValue() == 84; })) << spin.Text();
  run_for(300);
  const platform::point form_origin = x11_test::gtk_ws().client_origin(f.view()->window()).value();
  shoot("gui_x11_spin_track_bar.png", form_origin.x, form_origin.y, 320, 200);
  EXPECT_EQ(x11_test::gtk_ws().foreground_window(), f.view()->window()) << "the floating bar took no focus";
  xdotool("mouseup 1");
  ASSERT_TRUE(run_until([&] { return !spin.DropDown(); }));
  EXPECT_EQ(spin.Text(), "84 %");
  run_for(200);
  // m = round(84 × 155 / 100 + 1) = round(131.2) = 131: the bar now ends at column 131.
  const std::vector<std::uint8_t> moved =
      shoot("gui_x11_spin_gauge_moved.png", g.x, g.y, l.gauge.width(), l.gauge.height());
  EXPECT_GT(x11_test::pixel_at(moved, l.gauge.width(), 130, 3).r, 200);
  EXPECT_EQ(x11_test::pixel_at(moved, l.gauge.width(), 131, 3).g, 255);
  // The desktop's Up and Down keys step the edit that has the focus (the key preview hands them over).
  const platform::point e = x11_test::gtk_ws().client_origin(f.view()->window()).value();
  xdotool("mousemove " + xy({e.x + 60, e.y + 30}) + " click 1");
  run_for(200);
  xdotool("key Up Up Down Up");
  ASSERT_TRUE(run_until([&] { return spin.GetValue() == 86; })) << spin.Text();
}

TEST(GtkKitControls, ColourButtonsInEachState) {
  plain_window dialog({100, 100, 460, 260});
  struct Button {
    const char* caption;
    std::uint32_t colour;
    bool alpha, fill, enabled;
    platform::rect bounds;
  } const specs[] = {
      {"Normal", 0xFF2E6DB5u, true, false, true, {10, 10, 170, 50}},
      {"Half alpha", 0x80C63D3Au, true, false, true, {180, 10, 340, 50}},
      {"Alpha off", 0x00C63D3Au, false, false, true, {10, 60, 170, 100}},
      {"Fill mode", 0xFF5CC489u, false, true, true, {180, 60, 340, 100}},
      {"Disabled", 0xFF2E6DB5u, true, false, false, {10, 110, 170, 150}},
      {"Hover", 0xFF9C8AE6u, true, false, true, {180, 110, 340, 150}},
  };
  std::vector<std::unique_ptr<gui::TNRVColorButton>> buttons;
  int clicks = 0;
  for (const Button& s : specs) {
    auto b = std::make_unique<gui::TNRVColorButton>(dialog.id, s.bounds);
    b->SetButtonText(s.caption);
    b->SetButtonColor(s.colour);
    b->SetButtonAlpha(s.alpha);
    b->SetFillControl(s.fill);
    b->SetEnabled(s.enabled);
    b->OnClick = [&](gui::TNRVColorButton&) { ++clicks; };
    buttons.push_back(std::move(b));
  }
  ASSERT_TRUE(dialog.show());
  run_for(300);
  // A click focuses "Normal" (the glow), then the pointer rests over "Hover".
  const platform::point n = x11_test::gtk_ws().client_origin(buttons[0]->Handle()).value();
  xdotool("mousemove " + xy({n.x + 80, n.y + 20}) + " click 1");
  ASSERT_TRUE(run_until([&] { return clicks == 1; }));
  const platform::point h = x11_test::gtk_ws().client_origin(buttons[5]->Handle()).value();
  xdotool("mousemove " + xy({h.x + 80, h.y + 20}));
  ASSERT_TRUE(run_until([&] { return buttons[5]->ButtonScene().mHover; }));
  run_for(300);
  const platform::point o = x11_test::gtk_ws().client_origin(dialog.id).value();
  const std::vector<std::uint8_t> shot = shoot("gui_x11_color_buttons.png", o.x, o.y, 350, 160);
  // Below the gloss, inside the swatches (see the headless tests): "Alpha off" shows its red opaque,
  // "Half alpha" the red at alpha 128 over the white tile square, "Fill mode" its green to the corner.
  const rgb opaque = x11_test::pixel_at(shot, 350, 10 + 20, 60 + 33);
  EXPECT_EQ(opaque.r, 0xC6);
  EXPECT_EQ(opaque.g, 0x3D);
  const rgb half = x11_test::pixel_at(shot, 350, 180 + 20, 10 + 33);
  EXPECT_NEAR(half.g, 0x3D * 128 / 255 + 127, 3);
  const rgb corner = x11_test::pixel_at(shot, 350, 180 + 2, 60 + 2);
  EXPECT_EQ(corner.g, 0xC4);
  xdotool("mousemove 5 5");
  run_for(100);
}

}  // namespace
