// The clock's information pop-up as a real layered GTK window on Xvfb with a compositing manager
// (tests/gui/run_under_xvfb): on each side of a stand-in anchor and at each screen edge, with a click on
// a link from xdotool. Screenshots are read with XGetImage and written as PNG to the test output folder.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/com_info_popup.h"
#include "design/com_events.h"
#include "framework/pmk_startup.h"
#include "platform/gtk_window_system.h"
#include "render/rnd_startup.h"
#include "tests/gui/gui_test_png.h"
#include "tests/gui/x11/gtk_test_environment.h"
#include "tests/gui/x11/x11_screen.h"
#include "tests/support/test_output.h"

namespace {

x11_test::gtk_environment_options gtk_options() {
  x11_test::gtk_environment_options o;
  o.forms = false;
  o.start = [] {
    rnd::render_startup();
    pmk::framework_startup();
  };
  return o;
}

const ::testing::Environment* const kGtk = x11_test::add_gtk_environment(gtk_options());

// The pop-up answers quickly: a wait that fails says so sooner than the shared default.
bool run_until(const std::function<bool()>& done, std::uint32_t ms = 3000) {
  return x11_test::run_until(done, ms);
}
using x11_test::near;
using x11_test::run_for;
using Rgb = std::array<int, 3>;
const Rgb kRoot{40, 90, 60};
using Shot = x11_test::shot;

app::rInfoPopupFacts facts() {
  app::rInfoPopupFacts f;
  f.has_design = true;
  double d = 0;
  dsn::date_serial(2026, 12, 18, d);
  f.shown = d + 7.0 / 24;
  f.now_text = "7:00 AM";
  f.design_name = "Stand-in";
  f.allow_custom_alarm = true;
  f.countdown_enabled = true;
  f.countdown_year = 2026, f.countdown_month = 12, f.countdown_day = 20, f.countdown_time = 10.0 / 24;
  f.countdown_title = "Party";
  f.format_date = [](int y, int m, int dd) {
    return std::to_string(m) + "/" + std::to_string(dd) + "/" + std::to_string(y);
  };
  return f;
}

class PopupGui : public ::testing::Test {
 protected:
  PopupGui() {
    x11_test::set_root_colour({kRoot[0], kRoot[1], kRoot[2]});
    actions.open_set_alarm = [this] { calls.emplace_back("open_set_alarm"); };
    actions.start_event = [this] { calls.emplace_back("start_event"); };
    popup = std::make_unique<app::cInfoPopup>(facts, actions);
  }
  ~PopupGui() override {
    popup.reset();
    run_for(100);
  }
  // Opens the pop-up and waits until it is on the screen.
  const app::rPopupLayout& Open(platform::point anchor, int side) {
    popup->Show(anchor.x, anchor.y, side);
    EXPECT_TRUE(run_until([&] {
      return popup->Window() != nullptr && x11_test::gtk_ws().is_visible(popup->Window()->Handle());
    }));
    run_for(400);
    return popup->Window()->Layout();
  }
  Shot ShootWindow(const std::string& name) {
    const app::rPopupLayout& l = popup->Window()->Layout();
    return x11_test::shoot(name.c_str(), {l.left, l.top}, l.width, l.height);
  }
  void Close() {
    app::TFormPinPopup* w = popup->Window();
    if (w == nullptr) return;
    w->Close();
    run_until([&] { return popup->Window() == nullptr; });
  }

  app::rInfoPopupActions actions;
  std::vector<std::string> calls;
  std::unique_ptr<app::cInfoPopup> popup;
};

TEST_F(PopupGui, EachSideAndEachEdgeKeepsTheTipOnTheAnchorAndTheCornersTransparent) {
  struct Case {
    const char* name;
    platform::point anchor;
    int side;
    int want_side;
  } cases[] = {
      {"popup_side0.png", {640, 500}, 0, 0},       {"popup_side1.png", {640, 200}, 1, 1},
      {"popup_side2.png", {800, 400}, 2, 2},       {"popup_side3.png", {400, 400}, 3, 3},
      {"popup_edge_right.png", {1250, 400}, 3, 2}, {"popup_edge_left.png", {30, 400}, 2, 3},
      {"popup_edge_top.png", {640, 20}, 0, 1},     {"popup_edge_bottom.png", {640, 790}, 1, 0},
  };
  for (const Case& c : cases) {
    const app::rPopupLayout& l = Open(c.anchor, c.side);
    EXPECT_EQ(l.side, c.want_side) << c.name;
    // Inside the monitor with 10 pixels to spare.
    EXPECT_GE(l.left, 10) << c.name;
    EXPECT_GE(l.top, 10) << c.name;
    EXPECT_LE(l.left + l.width, 1270) << c.name;
    EXPECT_LE(l.top + l.height, 790) << c.name;
    const Shot s = ShootWindow(c.name);
    if (!s.px.empty()) {
      // The window's corners show the desktop; the middle of the "now" band shows its colours.
      EXPECT_EQ(s.at(1, 1), kRoot) << c.name;
      EXPECT_EQ(s.at(s.w - 2, s.h - 2), kRoot) << c.name;
      const app::rPopupEntry* now = nullptr;
      for (auto& e : popup->Entries()->Items())
        if (e->style_name == "now") now = e.get();
      ASSERT_NE(now, nullptr);
      const Rgb mid = s.at(int(now->band_left + 12), int((now->band_top + now->band_bottom) / 2));
      EXPECT_TRUE(near(mid, {243, 207, 43}, 40)) << c.name << " " << mid[0] << "," << mid[1] << "," << mid[2];
    }
    Close();
  }
}

TEST_F(PopupGui, ClickingALinkCallsTheHostAndCloses) {
  const app::rPopupLayout& l = Open({640, 400}, 3);
  const app::rPopupEntry* link = nullptr;
  for (auto& e : popup->Entries()->Items())
    if (e->text == "Set ~<b>Alarm~>") link = e.get();
  ASSERT_NE(link, nullptr);
  const int x = l.left + int((link->band_left + link->band_right) / 2);
  const int y = l.top + int((link->band_top + link->band_bottom) / 2);
  x11_test::run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
  run_for(300);
  EXPECT_EQ(popup->Window()->Control().Hot(), app::TPinPopupControl::heEntry);
  ShootWindow("popup_hover.png");
  x11_test::run("xdotool click 1");
  EXPECT_TRUE(run_until([&] { return popup->Window() == nullptr; }));
  EXPECT_EQ(calls, std::vector<std::string>{"open_set_alarm"});
}

}  // namespace
