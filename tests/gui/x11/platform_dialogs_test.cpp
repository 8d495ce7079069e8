// GTK forms, dialogs, menus and the tray icon on a real X server: run by tests/gui/run_under_xvfb with
// an XEmbed tray (trayer) started here. Input comes from xdotool; screenshots are read with XGetImage
// and written as PNG to the test output folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk_dialogs.h"
#include "platform/gtk_window_system.h"
#include "tests/gui/gui_test_png.h"
#include "tests/gui/x11/gtk_test_environment.h"
#include "tests/gui/x11/x11_screen.h"
#include "tests/support/test_output.h"

namespace {

using platform::control;
using platform::control_kind;
using platform::control_options;
using platform::form;
using platform::form_options;
using platform::window_system;

x11_test::gtk_environment_options gtk_options() {
  x11_test::gtk_environment_options o;
  o.desktop_ui = true;
  o.start = [] {};
  return o;
}

const ::testing::Environment* const kGtk = x11_test::add_gtk_environment(gtk_options());

using x11_test::run_for;
using x11_test::run_until;

std::vector<std::uint8_t> shoot(const char* name, int x, int y, int w, int h) {
  return x11_test::shoot(name, {x, y}, w, h).px;
}

// Our top level with this title (its X window id in decimal); empty when there is none.
std::string shown_window(const std::string& title) {
  std::string id = x11_test::run("xdotool search --name '^" + title + "$' 2>/dev/null | head -1");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

// There is no window manager on the test screen: the dialog gets the X focus from outside, then the
// keys (xdotool words), then `then` runs. Tried every 100 ms from the loop (the dialog must be mapped
// to take the focus, and the loop must run for GTK to map it), for 5 s at most.
void keys_to(const std::string& title, const std::string& keys, std::function<void()> then = nullptr) {
  auto tries = std::make_shared<int>(0);
  auto timer = std::make_shared<platform::timer_id>(0);
  *timer = x11_test::gtk_ws().start_timer(100, [=] {
    const std::string id = shown_window(title);
    bool ok = false;
    if (!id.empty()) x11_test::run("xdotool windowfocus --sync " + id + " 2>/dev/null", &ok);
    if (!ok && ++*tries < 50) return;
    x11_test::gtk_ws().stop_timer(*timer);
    if (!ok) {
      ADD_FAILURE() << "window " << title << " never took the focus";
      return;
    }
    x11_test::run("xdotool " + keys);
    if (then) then();
  });
}

// Where a shown window lies on the screen, for its screenshot.
platform::rect window_area(const std::string& title) {
  const std::string geo = x11_test::run("xdotool getwindowgeometry --shell " + shown_window(title));
  int v[4] = {0, 0, 0, 0};
  const char* keys[4] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
  for (int i = 0; i < 4; ++i) {
    const std::size_t p = geo.find(std::string("\n") + keys[i]);
    const std::size_t q = geo.rfind(keys[i], 0) == 0 ? 0 : (p == std::string::npos ? p : p + 1);
    if (q != std::string::npos) v[i] = std::atoi(geo.c_str() + q + std::strlen(keys[i]));
  }
  return {v[0], v[1], v[0] + v[2], v[1] + v[3]};
}

// A dialog that the scripted keys failed to end is closed as a window manager would, so that a
// failing test ends instead of waiting for ever.
void close_later(const std::string& title, std::uint32_t ms) {
  x11_test::gtk_ws().call_once(ms, [title] {
    const std::string id = shown_window(title);
    if (!id.empty()) x11_test::send_close_request(std::stoul(id));
  });
}

control_options at(std::string caption, platform::rect bounds, std::vector<std::string> items = {}) {
  control_options o;
  o.caption = std::move(caption);
  o.bounds = bounds;
  o.items = std::move(items);
  return o;
}

// A red disc with a dark ring on transparency: the tray icon and a menu image.
std::vector<std::uint8_t> disc(int size, std::uint32_t rgb) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(size * size * 4), 0);
  const double c = (size - 1) / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double d = std::hypot(x - c, y - c);
      if (d > c) continue;
      std::uint8_t* q = &p[static_cast<std::size_t>((y * size + x) * 4)];
      const bool ring = d > c - 1.5;
      q[0] = ring ? 0x20 : static_cast<std::uint8_t>(rgb & 0xFF);
      q[1] = ring ? 0x20 : static_cast<std::uint8_t>((rgb >> 8) & 0xFF);
      q[2] = ring ? 0x20 : static_cast<std::uint8_t>((rgb >> 16) & 0xFF);
      q[3] = 255;
    }
  return p;
}

TEST(GtkForms, GalleryOfEveryControlWithTypingAndEnter) {
  platform::apply_gtk_color_scheme(*platform::find_color_scheme("Office 2007 Blue"));
  form_options fo;
  fo.caption = "Gallery";
  fo.width = 600;
  fo.height = 330;
  fo.position = platform::point{40, 40};
  form f(fo);
  control& ok = f.add(control_kind::button, at("OK", {500, 290, 580, 320}));
  ok.set_default(true);
  int ok_clicks = 0;
  ok.on_click([&](control&) {
    ++ok_clicks;
    f.close(platform::modal_result::ok);
  });
  control& cancel = f.add(control_kind::button, at("Cancel", {410, 290, 490, 320}));
  cancel.set_cancel(true);
  control& edit = f.add(control_kind::edit, at("", {10, 10, 200, 40}));
  int edit_changes = 0;
  edit.on_change([&](control&) { ++edit_changes; });
  control_options bold = at("Bold check", {10, 50, 200, 75});
  bold.bold = true;
  control& check = f.add(control_kind::check_box, bold);
  f.add(control_kind::check_box, at("Plain check", {10, 80, 200, 105})).set_checked(true);
  f.add(control_kind::label, at("A label", {220, 10, 320, 30}));
  f.add(control_kind::combo, at("", {220, 40, 380, 70}, {"Monday", "Tuesday", "Wednesday"})).set_value(1);
  f.add(control_kind::time_picker, at("", {10, 115, 120, 145})).set_date_time({2026, 12, 18, 10, 30, 15});
  f.add(control_kind::date_picker, at("", {220, 80, 500, 110})).set_date_time({2026, 12, 18});
  control& panel = f.add(control_kind::panel, at("", {400, 10, 500, 70}));
  panel.set_colour(0x3366CC);
  f.add(control_kind::tabs, at("", {10, 155, 250, 210}, {"General", "Alarm", "Sound"}));
  f.add(control_kind::tool_bar, at("", {260, 120, 590, 160}, {"New", "Open"})).set_value(5);
  f.add(control_kind::spin_button, at("", {260, 170, 380, 200})).set_value(42);
  f.add(control_kind::track_bar, at("", {10, 220, 250, 260})).set_value(70);
  control& speed = f.add(control_kind::speed_button, at("Speed", {260, 215, 360, 245}));
  speed.set_value(1);
  control& drawable = f.add(control_kind::drawable, at("", {380, 215, 500, 275}));
  int drawable_paints = 0;
  drawable.set_drawable_handler([&](const platform::window_event& e) {
    if (e.kind != platform::event_kind::paint) return;
    ++drawable_paints;
    std::vector<std::uint8_t> green(120 * 60 * 4);
    for (std::size_t i = 0; i < green.size(); i += 4) {
      green[i] = 0x30;
      green[i + 1] = 0xA0;
      green[i + 2] = 0x30;
      green[i + 3] = 0xFF;
    }
    x11_test::gtk_ws().present(drawable.drawable_window(), {green.data(), 120, 60, 120 * 4}, 255);
  });
  check.set_checked(false);

  f.show();
  f.focus(edit);
  ASSERT_TRUE(run_until([&] { return x11_test::gtk_ws().foreground_window() == f.view()->window(); }, 5000));
  run_for(500);
  const platform::point origin =
      x11_test::gtk_ws().client_origin(f.view()->window()).value_or(platform::point{});
  shoot("gtk_form_gallery.png", origin.x, origin.y, 600, 330);
  // The panel shows its colour exactly; the drawable control shows the kit's picture.
  const auto panel_px = x11_test::grab_screen(origin.x + 450, origin.y + 40, 1, 1);
  ASSERT_EQ(panel_px.size(), 4u);
  EXPECT_EQ(panel_px[2], 0x33);
  EXPECT_EQ(panel_px[1], 0x66);
  EXPECT_EQ(panel_px[0], 0xCC);
  const auto drawable_px = x11_test::grab_screen(origin.x + 440, origin.y + 245, 1, 1);
  ASSERT_EQ(drawable_px.size(), 4u);
  EXPECT_EQ(drawable_px[1], 0xA0);
  EXPECT_GE(drawable_paints, 1);
  EXPECT_EQ(edit_changes, 0);  // nothing fired while the form filled itself

  // Typing reaches the edit; Enter clicks OK and puts no character into the edit.
  x11_test::run("xdotool type --delay 30 'ab1'");
  ASSERT_TRUE(run_until([&] { return edit.text() == "ab1"; }, 3000)) << edit.text();
  EXPECT_EQ(edit_changes, 3);
  x11_test::run("xdotool key Return");
  ASSERT_TRUE(run_until([&] { return !f.is_open(); }, 3000));
  EXPECT_EQ(ok_clicks, 1);
  EXPECT_EQ(edit.text(), "ab1");
  EXPECT_EQ(f.result(), platform::modal_result::ok);
}

TEST(GtkForms, PopupStaysAboveWithoutTheFocusAndAResizableFormKeepsItsMinimum) {
  form_options main_o;
  main_o.caption = "Main";
  main_o.width = 300;
  main_o.height = 200;
  main_o.position = platform::point{100, 100};
  form main_form(main_o);
  main_o.caption = "Sizes";
  main_o.style = platform::form_style::resizable;
  main_o.min_width = 240;
  main_o.min_height = 150;
  form sizes(main_o);
  sizes.show_modeless(&main_form, false);
  ASSERT_TRUE(run_until([&] { return x11_test::gtk_ws().foreground_window() == sizes.view()->window(); }));
  form_options pop_o;
  pop_o.caption = "Note";
  pop_o.style = platform::form_style::popup;
  pop_o.width = 160;
  pop_o.height = 40;
  pop_o.position = platform::point{600, 500};
  form pop(pop_o);
  pop.add(control_kind::label, at("A note", {8, 8, 150, 30}));
  pop.show();
  run_for(400);
  EXPECT_EQ(x11_test::gtk_ws().foreground_window(), sizes.view()->window());  // the pop-up took no focus
  const std::string state = x11_test::run(
      "xprop -id " + std::to_string(platform::gtk_x11_window(x11_test::gtk_ws(), pop.view()->window())) +
      " _NET_WM_STATE");
  EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
  const std::string hints = x11_test::run(
      "xprop -id " + std::to_string(platform::gtk_x11_window(x11_test::gtk_ws(), sizes.view()->window())) +
      " WM_NORMAL_HINTS");
  EXPECT_NE(hints.find("minimum size: 240 by 150"), std::string::npos) << hints;
  shoot("gtk_popup_form.png", 600, 500, 160, 40);
  pop.close(platform::modal_result::none);
  sizes.close(platform::modal_result::none);
}

TEST(GtkForms, EscapeEndsAModalRunWhileA40MillisecondTimerKeepsFiring) {
  form_options fo;
  fo.caption = "Wait";
  fo.width = 200;
  fo.height = 80;
  form f(fo);
  f.add(control_kind::label, at("Please wait", {10, 10, 190, 30}));
  int ticks = 0;
  const platform::timer_id t = x11_test::gtk_ws().start_timer(40, [&] { ++ticks; });
  x11_test::gtk_ws().call_once(800, [] { x11_test::run("xdotool key Escape"); });
  const auto result = f.run_modal();
  x11_test::gtk_ws().stop_timer(t);
  EXPECT_EQ(result, platform::modal_result::cancel);
  EXPECT_GE(ticks, 15);
}

TEST(GtkDialogs, MessageBoxWithItsDontAskBox) {
  platform::message_request r;
  r.title = "Question";
  r.text = "Delete the alarm?";
  r.kind = platform::message_kind::question;
  r.buttons = platform::message_buttons::yes_no;
  r.dont_ask_box = true;
  // The box has the focus first: space checks it; the shot shows it checked; Esc answers no.
  keys_to("Question", "key space", [] {
    x11_test::gtk_ws().call_once(300, [] {
      const platform::rect a = window_area("Question");
      if (a.width() > 0 && a.height() > 0) shoot("gtk_message_box.png", a.left, a.top, a.width(), a.height());
      keys_to("Question", "key Escape");
    });
  });
  close_later("Question", 10000);
  const platform::message_reply reply = x11_test::gtk_ui().message_box(r);
  EXPECT_EQ(reply.answer, platform::message_answer::no);
  EXPECT_TRUE(reply.dont_ask);
}

TEST(GtkDialogs, MenuWithImagesAnswersTheItemChosenWithXdotool) {
  std::vector<platform::menu_item> items(5);
  items[0].id = 11;
  items[0].caption = "Open";
  items[0].paint_image = [](platform::menu_image& m) { m.pixels = disc(16, 0xD02020); };
  items[1].separator = true;
  items[2].id = 12;
  items[2].caption = "Hidden";
  items[2].visible = false;
  items[3].id = 13;
  items[3].caption = "Settings";
  items[3].paint_image = [](platform::menu_image& m) { m.pixels = disc(16, 0x2040D0); };
  items[4].id = 14;
  items[4].caption = "Quit";
  x11_test::gtk_ws().call_once(600, [] {
    shoot("gtk_menu.png", 300, 300, 180, 110);
    // Down twice: the first item, then past the separator and the hidden item to Settings.
    x11_test::run("xdotool key Down");
    x11_test::run("xdotool key Down");
    x11_test::run("xdotool key Return");
  });
  EXPECT_EQ(x11_test::gtk_ui().popup_menu(items, {300, 300}, platform::menu_align::left), 13);
  // A click outside chooses nothing.
  x11_test::gtk_ws().call_once(600, [] { x11_test::run("xdotool mousemove 900 700 click 1"); });
  EXPECT_EQ(x11_test::gtk_ui().popup_menu(items, {300, 300}, platform::menu_align::centre), 0);
  // End goes to the last item.
  x11_test::gtk_ws().call_once(600, [] { x11_test::run("xdotool key End Return"); });
  EXPECT_EQ(x11_test::gtk_ui().popup_menu(items, {300, 300}, platform::menu_align::left), 14);
  // A mouse click on Quit, whose row the first shot shows 55 to 80 pixels below the menu's top.
  x11_test::gtk_ws().call_once(600, [] { x11_test::run("xdotool mousemove 340 367 sleep 0.2 click 1"); });
  EXPECT_EQ(x11_test::gtk_ui().popup_menu(items, {300, 300}, platform::menu_align::left), 14);
}

TEST(GtkDialogs, OpenFileAnswersThePathTypedAndLeavesTheWorkingFolder) {
  const std::filesystem::path folder = test_support::test_output_dir() / "open_file_dialog";
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "face.png") << "x"; }
  const std::filesystem::path before = std::filesystem::current_path();
  platform::open_file_request r;
  r.title = "Open a picture";
  r.initial_folder = folder.string();
  r.filters = {{"Pictures", "*.png;*.jpg"}, {"All files", "*"}};
  // Typing a name opens the chooser's location field with it; Enter takes it.
  // Ctrl+L opens the chooser's location field; the name typed there is taken by Enter. Each step
  // comes from the loop, so that GTK shows the field before the next one.
  keys_to("Open a picture", "key ctrl+l", [] {
    x11_test::gtk_ws().call_once(400, [] { x11_test::run("xdotool type --delay 20 face.png"); });
    x11_test::gtk_ws().call_once(1000, [] { x11_test::run("xdotool key Return"); });
  });
  close_later("Open a picture", 10000);
  const std::optional<std::string> chosen = x11_test::gtk_ui().open_file(r);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(std::filesystem::path(*chosen), folder / "face.png");
  EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(GtkDialogs, ColourChooserGivesBackTheColourItWasOpenedWith) {
  keys_to("Colour", "key shift", [] {
    x11_test::gtk_ws().call_once(400, [] {
      const platform::rect a = window_area("Colour");
      if (a.width() > 0 && a.height() > 0)
        shoot("gtk_colour_chooser.png", a.left, a.top, a.width(), a.height());
      // Enter in the editor's field only applies the text: the Select button at the bottom right
      // (its centre 50 and 25 pixels in from that corner in the shot) ends the dialog.
      x11_test::run("xdotool mousemove " + std::to_string(a.right - 50) + " " +
                    std::to_string(a.bottom - 25) + " sleep 0.2 click 1");
    });
  });
  close_later("Colour", 10000);
  EXPECT_EQ(x11_test::gtk_ui().choose_colour(0x3366CC, 0), std::optional<std::uint32_t>(0x3366CC));
}

TEST(GtkDialogs, InformationBoxAtAPoint) {
  x11_test::gtk_ui().info_box("Alarm at 7:00", {500, 400});
  run_for(500);
  const auto shot = shoot("gtk_info_box.png", 490, 390, 160, 60);
  ASSERT_EQ(shot.size(), 160u * 60 * 4);
  // The box's top-left corner is at the point: the pixel just inside differs from the one outside.
  const std::uint8_t* outside = &shot[(5 * 160 + 5) * 4];
  const std::uint8_t* inside = &shot[(20 * 160 + 20) * 4];
  EXPECT_NE(std::vector<std::uint8_t>(outside, outside + 3), std::vector<std::uint8_t>(inside, inside + 3));
  x11_test::run("xdotool mousemove 520 420 click 1");
  run_for(300);
}

TEST(GtkTray, WithoutATrayTheIconStaysUnshownAndNothingFails) {
  ASSERT_TRUE(x11_test::gtk_ui().tray_add(disc(22, 0xD02020), 22, "no tray",
                                          [](platform::tray_event, platform::point) {}));
  run_for(500);
  EXPECT_FALSE(x11_test::gtk_ui().tray_present());
  EXPECT_FALSE(x11_test::gtk_ui().tray_icon_area().has_value());
  EXPECT_TRUE(x11_test::gtk_ui().tray_set_tip("still no tray"));
  x11_test::gtk_ui().tray_remove();
}

TEST(GtkTray, IconInTrayerWithClicksAndACutTip) {
  // Started in the background; its process id comes back so that only it is ended.
  const std::string trayer = x11_test::run(
      "trayer --edge top --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 & "
      "echo $!");
  ASSERT_GT(std::atoi(trayer.c_str()), 0);
  run_for(1000);
  std::vector<std::string> seen;
  ASSERT_TRUE(x11_test::gtk_ui().tray_add(
      disc(22, 0xD02020), 22, std::string(100, 'T'),
      [&](platform::tray_event e, platform::point) { seen.push_back(std::to_string(static_cast<int>(e))); }));
  EXPECT_EQ(x11_test::gtk_ui().tray_tip(), std::string(63, 'T'));
  ASSERT_TRUE(run_until(
      [] { return x11_test::gtk_ui().tray_present() && x11_test::gtk_ui().tray_icon_area().has_value(); },
      5000))
      << "no tray embedded the icon";
  run_for(500);
  const platform::rect area = *x11_test::gtk_ui().tray_icon_area();
  EXPECT_GT(area.width(), 0) << area.left << "," << area.top << " " << area.width() << "x" << area.height();
  // The tray lies at the screen's top right (1280 wide): the shot keeps inside the screen.
  const int shot_w = area.width() + 80;
  shoot("gtk_tray.png", std::clamp(area.left - 40, 0, 1280 - shot_w), 0, shot_w, 40);
  const int cx = area.left + area.width() / 2;
  const int cy = area.top + area.height() / 2;
  x11_test::run("xdotool mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " click 1");
  // Moving onto the icon may already have reported a move; the click comes after it.
  ASSERT_TRUE(run_until([&] { return std::find(seen.begin(), seen.end(), "0") != seen.end(); }, 3000));
  x11_test::run("xdotool click 3");
  ASSERT_TRUE(run_until([&] { return std::find(seen.begin(), seen.end(), "1") != seen.end(); }, 3000));
  x11_test::run("xdotool mousemove " + std::to_string(cx + 1) + " " + std::to_string(cy));
  EXPECT_TRUE(run_until([&] { return std::find(seen.begin(), seen.end(), "2") != seen.end(); }, 3000));
  x11_test::gtk_ui().tray_remove();
  EXPECT_FALSE(x11_test::gtk_ui().tray_present());
  x11_test::run("kill " + std::to_string(std::atoi(trayer.c_str())));
}

}  // namespace
