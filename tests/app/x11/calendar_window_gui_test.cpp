// The calendar window as a real GTK window under Xvfb: today's month, then the overview of all events
// after "To Overview", each screenshot written as PNG and its pixels compared with the layout.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "app/com_app_commons.h"
#include "app/form_calendar.h"
#include "design/com_events.h"
#include "platform/window_system.h"
#include "tests/gui/gui_test_png.h"
#include "tests/gui/x11/x11_screen.h"
#include "tests/support/test_output.h"

namespace {

struct Host : app::cCalViewHost {
  void Today(int32_t& y, int32_t& m, int32_t& d) const override {
    y = 2026;
    m = 12;
    d = 18;
  }
  bool PopupOpen() const override { return false; }
  void ReleasePopup() override {}
  void ShowDayPopup(const app::rCalDayCell&) override {}
  void ShowPosterPopup(const app::rCalBanner&) override {}
};

using Rgb = std::array<int, 3>;

struct Shot {
  std::vector<std::uint8_t> px;
  int w = 0, h = 0;
  Rgb at(int x, int y) const {
    const std::uint8_t* p = px.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
    return {p[2], p[1], p[0]};
  }
};

Shot shoot(const char* name, platform::point origin, int w, int h) {
  Shot s{x11_test::grab_screen(origin.x, origin.y, w, h), w, h};
  EXPECT_FALSE(s.px.empty());
  if (!s.px.empty()) {
    EXPECT_TRUE(
        gui_test::write_picture_png(test_support::test_output_dir() / name, w, h, s.px.data(), w * 4));
  }
  return s;
}

void expect_near(const Rgb& a, const Rgb& b, int tolerance, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[size_t(i)], b[size_t(i)], tolerance) << what;
}

TEST(CalendarWindow, TodaysMonthThenTheOverview) {
  platform::window_system& ws = platform::current_window_system();
  app::rAppCommons commons;
  commons.cal_ssun = 0;
  dsn::cClockEvents events;
  const auto add = [&](int y, int m, int d, const char* name) {
    dsn::rClockEvent& e = events.Append();
    e.year = y;
    e.month = m;
    e.day = d;
    e.name = name;
    dsn::date_serial(y, m, d, e.when);
  };
  add(2026, 4, 3, "Spring fair");
  add(2026, 12, 22, "Solstice walk");
  add(2026, 12, 22, "Concert");
  add(2026, 12, 22, "Late dinner");
  add(2027, 3, 1, "Move");
  Host host;
  app::cFormCalendar calendar(commons, &events, host);
  calendar.Show();
  const platform::window_id w = calendar.Form().view()->window();
  ASSERT_TRUE(x11_test::run_until(
      ws, [&] { return ws.is_visible(w); }, 3000));
  x11_test::run_until(
      ws, [] { return false; }, 800);
  const platform::point origin = ws.client_origin(w).value();
  ASSERT_NE(calendar.Control(), nullptr);

  // Today's month alone: one page in the control (from y 70 of the client area); the title band's grey
  // at the page's world (650, 35), and the 18th's red border 3 units left of its cell.
  const Shot month = shoot("calendar_window_month.png", origin, 594, 632);
  EXPECT_EQ(calendar.View().Heading(), "Calendar (double click outside days to see more)");
  const double y0 = 70;
  ASSERT_EQ(calendar.View().Pages().size(), 1u);
  const app::rCalPage page = calendar.View().Pages()[0];
  const double k = (page.box.right - page.box.left) / 715;
  expect_near(month.at(int(page.box.left + 650 * k), int(y0 + page.box.top + 35 * k)), {68, 68, 68}, 2,
              "page grey");
  ASSERT_EQ(calendar.View().DayCells().size(), 31u);
  const app::rCalDayCell& today = calendar.View().DayCells()[17];
  expect_near(month.at(int(today.box.left - 3 * k), int(y0 + (today.box.top + today.box.bottom) / 2)),
              {255, 0, 0}, 2, "today's border");

  // "To Overview": April 2026 to March 2027, 12 pages in 3 x 4.
  platform::control* up = nullptr;
  for (const auto& c : calendar.Form().controls())
    if (c->caption() == "To Overview") up = c.get();
  ASSERT_NE(up, nullptr);
  // The pointer off the pages first (Xvfb starts it in the screen's middle, over a page of the
  // overview): the overview is shot without a hovered page.
  bool away = false;
  x11_test::run(
      "xdotool mousemove --sync " + std::to_string(origin.x + 3) + " " + std::to_string(origin.y + 3), &away);
  ASSERT_TRUE(away);
  ASSERT_TRUE(up->user_click());
  x11_test::run_until(
      ws, [] { return false; }, 600);
  const Shot overview = shoot("calendar_window_overview.png", origin, 594, 632);
  EXPECT_EQ(calendar.View().Heading(), "Calendar - All Clock Events - 12 months (click on month to display)");
  ASSERT_EQ(calendar.View().Pages().size(), 12u);
  for (const app::rCalPage& p : calendar.View().Pages()) {
    const double q = (p.box.right - p.box.left) / 715;
    expect_near(overview.at(int(p.box.left + 650 * q), int(y0 + p.box.top + 35 * q)), {68, 68, 68}, 2,
                "pages");
  }
  // The pointer over a page narrower than 150 pixels: the green frame around it and its month's name
  // above it (the 25 ms poll finds the page).
  const app::rCalPage first = calendar.View().Pages()[0];
  const int px = origin.x + int((first.box.left + first.box.right) / 2);
  const int py = origin.y + int(y0 + (first.box.top + first.box.bottom) / 2);
  bool moved = false;
  x11_test::run("xdotool mousemove " + std::to_string(px) + " " + std::to_string(py), &moved);
  ASSERT_TRUE(moved);
  x11_test::run_until(
      ws, [&] { return calendar.View().HotPage() != nullptr; }, 2000);
  x11_test::run_until(
      ws, [] { return false; }, 300);
  const Shot hover = shoot("calendar_window_hover.png", origin, 594, 632);
  ASSERT_NE(calendar.View().HotPage(), nullptr);
  expect_near(hover.at(int(first.box.left), int(y0 + (first.box.top + first.box.bottom) / 2)), {0, 128, 0},
              30, "hover frame");
  calendar.Form().close(platform::modal_result::cancel);
  x11_test::run_until(
      ws, [] { return false; }, 100);
}

}  // namespace
