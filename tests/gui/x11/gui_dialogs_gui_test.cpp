// The kit's message dialog and wait form on a real X server (GTK forms, the heading and the rich-text
// view in drawable controls), run by tests/gui/run_under_xvfb. The dialogs' pictures are the program's
// own (assets). Input comes from xdotool; screenshots are read with XGetImage and written as PNG to
// the test output folder.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/app_embedded_files.h"
#include "gui/gui_dialogs.h"
#include "markup/pmk_complex_text_boxes.h"
#include "platform/gtk_dialogs.h"
#include "platform/gtk_window_system.h"
#include "platform/shell_open.h"
#include "render/pmk_renderer_hit_test.h"
#include "render/rnd_startup.h"
#include "tests/gui/gui_test_png.h"
#include "tests/gui/x11/gtk_test_environment.h"
#include "tests/gui/x11/x11_screen.h"
#include "tests/support/test_output.h"

namespace {

const ::testing::Environment* const kGtk = x11_test::add_gtk_environment([] {
  rnd::render_startup();
  app::app_register_embedded_pictures();
  gui::register_kit_cursors();
});

using x11_test::near;
using x11_test::run_for;
using x11_test::shoot;
using Rgb = std::array<int, 3>;
using Shot = x11_test::shot;
const auto rgb = x11_test::rgb_of;

// The heading's own picture as the kit presented it, premultiplied B, G, R, A: the heading is opaque,
// so the screen must show exactly these bytes.
void expect_heading_on_screen(const gui::TNRVHeading& heading, const Shot& shot, platform::point at) {
  gui::TBitmap* b = const_cast<gui::THeadingScene&>(heading.HeadingScene()).GetBitmap();
  ASSERT_NE(b, nullptr);
  int differing = 0;
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) {
      const std::uint8_t* p = b->ScanLine(y) + std::size_t(x) * 4;
      if (shot.at(at.x + x, at.y + y) != Rgb{p[2], p[1], p[0]}) ++differing;
    }
  EXPECT_EQ(differing, 0);
}

TEST(GuiDialogs, MessageDialogWithHeadingLinkAndCheckBox) {
  gui::ui_colors_from_skin(*platform::find_color_scheme("Harbour Night"));
  platform::apply_gtk_color_scheme(*platform::find_color_scheme("Harbour Night"));
  platform::recording_shell_opener opener;
  platform::scoped_shell_opener use_opener(opener);
  const std::string address = "https://example.org/it's;$(touch x)";
  bool dont_show = false;
  gui::rMessageDialogRequest r;
  r.kind = 2;
  r.heading = "Information";
  r.body = "The design ~<b>Harbour~> could not load its web pictures.~)Read ~<href=\"" + address +
           "\">why downloads are asked for~> before you allow them.";
  r.buttons = gui::mbYes | gui::mbNo;
  r.default_button = gui::mrYes;
  r.width = 460;
  r.height = 250;
  r.placement_mode = 6;
  r.left = 100;
  r.top = 80;
  r.dont_show = &dont_show;
  r.window_caption = "Dialora dialog";
  bool looked = false;
  gui::set_dialog_shown_hook([&](gui::TFormDlg& d) {
    run_for(700);
    const platform::window_id window = d.Form()->view()->window();
    const platform::point origin = x11_test::gtk_ws().client_origin(window).value();
    const Shot shot = shoot("gui_message_dialog.png", origin, 460, 250);
    if (shot.px.empty()) return d.Close(gui::mrCancel);
    looked = true;
    const gui::rUIColors& ui = gui::ui_colors();
    expect_heading_on_screen(*d.Heading(), shot, {0, 0});
    // The body's margin left of the text shows the skin's panel colour.
    EXPECT_PRED3(near, shot.at(20, 100), rgb(ui.panel), 1);
    // The heading band's lower rows come near the skin's heading bottom colour.
    EXPECT_PRED3(near, shot.at(300, 33), rgb(ui.heading_bottom), 12);

    // Click the link as a user would: the address reaches the opener unchanged.
    mkp::cComplexText& text = d.InfoScene().Text();
    mkp::rHyperLink* link = text.FirstLink();
    ASSERT_NE(link, nullptr);
    const platform::point info = x11_test::gtk_ws().client_origin(d.Info()->Handle()).value();
    bool found = false;
    platform::point at{};
    for (int y = 0; y < 200 && !found; ++y)
      for (int x = 0; x < 400 && !found; ++x)
        if (link->hit_test->TestInt(x, y)) at = {info.x + 10 + x + 3, info.y + 10 + y + 3}, found = true;
    ASSERT_TRUE(found);
    x11_test::run("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y));
    x11_test::run_until(
        x11_test::gtk_ws(), [&] { return link->state == 1; }, 2000);
    EXPECT_EQ(link->state, 1);
    run_for(200);
    shoot("gui_message_dialog_hover.png", origin, 460, 250);
    x11_test::run("xdotool click 1");
    x11_test::run_until(
        x11_test::gtk_ws(), [&] { return !opener.opened().empty(); }, 3000);
    EXPECT_EQ(opener.opened(), std::vector<std::string>{address});

    // The check box writes the caller's flag at once; then No ends the dialog.
    const platform::point check{origin.x + d.CheckBox()->bounds().left + 8,
                                origin.y + d.CheckBox()->bounds().top + 8};
    x11_test::run("xdotool mousemove " + std::to_string(check.x) + " " + std::to_string(check.y) +
                  " click 1");
    x11_test::run_until(
        x11_test::gtk_ws(), [&] { return dont_show; }, 3000);
    EXPECT_TRUE(dont_show);
    const platform::rect no = d.Button(gui::mrNo)->bounds();
    x11_test::run("xdotool mousemove " + std::to_string(origin.x + no.left + 30) + " " +
                  std::to_string(origin.y + no.top + 12) + " click 1");
    // A dialog the click failed to end is closed, so that a failing test ends.
    x11_test::gtk_ws().call_once(3000, [&d] { d.Close(gui::mrCancel); });
  });
  const std::int32_t result = gui::message_dialog_open(r);
  gui::set_dialog_shown_hook(nullptr);
  EXPECT_TRUE(looked);
  EXPECT_EQ(result, gui::mrNo);
  EXPECT_TRUE(dont_show);
}

TEST(GuiDialogs, WaitFormShowsItsTextInAFullHeightHeading) {
  gui::ui_colors_from_skin(*platform::find_color_scheme("Harbour Night"));
  auto wait = gui::wait_window_show("Loading the design ...", 0);
  run_for(700);
  const platform::window_id window = wait->Form().view()->window();
  const platform::point origin = x11_test::gtk_ws().client_origin(window).value();
  // Centred on the 1280 × 800 screen.
  EXPECT_EQ(origin, (platform::point{440, 379}));
  const Shot shot = shoot("gui_wait_form.png", origin, 400, 42);
  if (!shot.px.empty()) {
    expect_heading_on_screen(*wait->Heading(), shot, {0, 0});
    // Full height: the last row is the band, near the skin's bottom colour.
    EXPECT_PRED3(near, shot.at(390, 41), rgb(gui::ui_colors().heading_bottom), 8);
  }
  wait->Hide();
  run_for(100);
  EXPECT_FALSE(x11_test::gtk_ws().is_visible(window));
}

}  // namespace

namespace {

// Without buttons the heading holds the focus, and Esc, typed on the real keyboard, still ends the
// dialog with 2. There is no window manager on the test screen: the dialog gets the X focus from
// outside first.
TEST(GuiDialogs, EscEndsADialogWithoutButtons) {
  gui::rMessageDialogRequest r;
  r.kind = 7;
  r.heading = "No buttons";
  r.body = "Press Esc.";
  r.buttons = 0;
  r.window_caption = "Dialora no buttons";
  gui::set_dialog_shown_hook([&](gui::TFormDlg& d) {
    run_for(500);
    EXPECT_EQ(d.FocusTarget(), 0);
    std::string id = x11_test::run("xdotool search --name '^Dialora no buttons$' 2>/dev/null | head -1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    ASSERT_FALSE(id.empty());
    x11_test::run("xdotool windowfocus --sync " + id + " key Escape");
    x11_test::gtk_ws().call_once(3000, [&d] { d.Close(gui::mrOk); });
  });
  const std::int32_t result = gui::message_dialog_open(r);
  gui::set_dialog_shown_hook(nullptr);
  EXPECT_EQ(result, gui::mrCancel);
}

}  // namespace
