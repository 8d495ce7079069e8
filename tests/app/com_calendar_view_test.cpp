// The calendar window's logic without a window: the range handlers and their headings, Back and Next
// at the ends of 1900..2099, zooming in and the way back to the overview, the pointer over pages,
// days and markers (drawn onto a bitmap first), the day pop-up on and off and the hover label.
#include "app/com_calendar_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/com_app_commons.h"
#include "design/com_events.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_bitmaps.h"
#include "render/pmk_renderer.h"
#include "render/rnd_startup.h"

namespace {

using app::cCalView;

struct FakeHost : app::cCalViewHost {
  void Today(int32_t& y, int32_t& m, int32_t& d) const override {
    y = 2021;
    m = 2;
    d = 10;
  }
  bool PopupOpen() const override { return open; }
  void ReleasePopup() override {
    open = false;
    ++released;
  }
  void ShowDayPopup(const app::rCalDayCell& cell) override {
    open = true;
    shown_day = cell.day;
  }
  void ShowPosterPopup(const app::rCalBanner&) override { ++posters; }
  bool open = false;
  int released = 0, shown_day = 0, posters = 0;
};

class CalendarView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pmk::framework_startup();
    img::images_startup();
    rnd::render_startup();
  }
  void AddEvent(int y, int m, int d, const char* name) {
    dsn::rClockEvent& e = events.Append();
    e.year = y;
    e.month = m;
    e.day = d;
    e.name = name;
    dsn::date_serial(y, m, d, e.when);
  }
  std::string Range() const {
    return std::to_string(commons.cal_fryr) + "-" + std::to_string(commons.cal_frmo) + ".." +
           std::to_string(commons.cal_toyr) + "-" + std::to_string(commons.cal_tomo);
  }
  app::rAppCommons commons;
  dsn::cClockEvents events;
  FakeHost host;
};

TEST_F(CalendarView, OpensOnTodayAndOverviewShowsAllEvents) {
  AddEvent(2010, 3, 4, "first");
  AddEvent(2012, 2, 1, "last");
  cCalView view(commons, &events, host);
  EXPECT_EQ(Range(), "2021-2..2021-2");
  EXPECT_EQ(view.MonthCount(), 1);
  EXPECT_EQ(view.Heading(), "Calendar (double click outside days to see more)");
  EXPECT_TRUE(view.OverviewEnabled());
  view.ToOverview();
  EXPECT_EQ(Range(), "2010-3..2012-2");
  EXPECT_EQ(view.MonthCount(), 24);
  EXPECT_EQ(view.Heading(), "Calendar - All Clock Events - 24 months (click on month to display)");
  EXPECT_EQ(view.RangeIndex(), 0);
  EXPECT_FALSE(view.OverviewEnabled());

  // Without events the overview is today's month.
  dsn::cClockEvents none;
  cCalView empty(commons, &none, host);
  empty.ToOverview();
  EXPECT_EQ(Range(), "2021-2..2021-2");
}

TEST_F(CalendarView, RangesFromToAndPresets) {
  cCalView view(commons, &events, host);
  view.FromYear(2010);
  view.FromMonth(2);  // March
  EXPECT_EQ(Range(), "2010-3..2010-3");
  view.Range(10);  // "10 years"
  EXPECT_EQ(Range(), "2010-3..2020-2");
  EXPECT_EQ(view.MonthCount(), 120);
  EXPECT_EQ(view.Heading(), "Calendar - Showing 120 months (click on month to display)");
  EXPECT_EQ(view.RangeIndex(), 10);
  view.Relayout(1000, 800);
  EXPECT_EQ(view.Pages().size(), 120u);
  const app::rCalGridShape g = app::calendar_grid_shape(commons, view.MonthCount());
  EXPECT_EQ(g.rows, 11);
  EXPECT_EQ(g.columns, 11);

  // A "From" choice gives a single month, "To" extends the range; years outside 1900..2099 are ignored.
  view.FromMonth(5);
  EXPECT_EQ(Range(), "2010-6..2010-6");
  view.ToYear(2011);
  view.ToMonth(0);
  EXPECT_EQ(Range(), "2010-6..2011-1");
  EXPECT_EQ(view.MonthCount(), 8);
  EXPECT_EQ(view.RangeIndex(), -1);
  view.FromYear(1899);
  view.ToYear(2100);
  EXPECT_EQ(Range(), "2010-6..2011-1");
  view.Range(7);
  EXPECT_EQ(Range(), "2010-6..2011-5");
  EXPECT_EQ(view.RangeIndex(), 7);
}

TEST_F(CalendarView, BackAndNextStayInsideTheYears) {
  struct Case {
    int fy, fm, ty, tm;
    bool next;
    const char* after;
  };
  const Case cases[] = {
      {2010, 3, 2011, 2, false, "2009-3..2010-2"},   {2010, 3, 2011, 2, true, "2011-3..2012-2"},
      {1900, 1, 1900, 12, false, "1900-1..1900-12"}, {2099, 1, 2099, 12, true, "2099-1..2099-12"},
      {2099, 6, 2099, 6, true, "2099-7..2099-7"},    {2011, 2, 2010, 3, true, "2011-3..2012-2"},
  };
  for (const Case& k : cases) {
    cCalView view(commons, &events, host);
    view.FromYear(k.fy);
    view.FromMonth(k.fm - 1);
    view.ToYear(k.ty);
    view.ToMonth(k.tm - 1);
    if (k.next) {
      view.Next();
    } else {
      view.Back();
    }
    EXPECT_EQ(Range(), k.after) << k.fy << "-" << k.fm;
  }
}

struct Sheet {
  Sheet(int w, int h) : bmp(std::make_unique<img::cBitmap>(w, h, img::kind32RGBA)) {
    bmp->SetBackgroundColor(0);
    EXPECT_TRUE(bmp->Create(0, 0));
    EXPECT_TRUE(target.Attach(bmp.get()));
    EXPECT_TRUE(surface.Attach(&target));
  }
  ~Sheet() { surface.Detach(); }
  std::unique_ptr<img::cBitmap> bmp;
  rnd::cSurfaceBitmap target;
  rnd::cRendererSurface surface;
};

TEST_F(CalendarView, OneMonthDaysMarkersAndPopup) {
  AddEvent(2021, 2, 3, "one");
  AddEvent(2021, 2, 3, "two");
  AddEvent(2021, 2, 3, "three");
  cCalView view(commons, &events, host);
  commons.cal_ssun = 0;
  view.Relayout(745, 645);  // one page at scale 1, its world origin at (15, 15)
  Sheet sheet(745, 645);
  view.Render(sheet.surface);
  ASSERT_EQ(view.DayCells().size(), 28u);

  // Three marker clicks show the second, the third, then the first event again.
  const double mx = 15 + 210 + 77, my = 15 + 105 + 77;
  int order[3];
  for (int& o : order) {
    ASSERT_TRUE(view.PollPointer(mx, my) || view.HotMarker() != nullptr);
    ASSERT_NE(view.HotMarker(), nullptr);
    EXPECT_TRUE(view.Click());
    o = events.Get(0)->shown ? 0 : events.Get(1)->shown ? 1 : events.Get(2)->shown ? 2 : -1;
    EXPECT_EQ(events.Get(0)->shown + events.Get(1)->shown + events.Get(2)->shown, 1);
    view.Render(sheet.surface);
  }
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[1], 2);
  EXPECT_EQ(order[2], 0);

  // A day click opens its pop-up, a second click on it closes it; another day opens its own.
  view.PollPointer(15 + 410 + 40, 15 + 205 + 40);  // the 12th
  ASSERT_NE(view.HotDay(), nullptr);
  EXPECT_TRUE(view.PointerHand());
  view.Click();
  EXPECT_TRUE(host.open);
  EXPECT_EQ(host.shown_day, 12);
  view.Render(sheet.surface);  // the cells are made anew: the pop-up's day is still known
  view.PollPointer(15 + 410 + 40, 15 + 205 + 40);
  view.Click();
  EXPECT_FALSE(host.open);
  view.Click();
  view.PollPointer(15 + 510 + 40, 15 + 205 + 40);
  view.Click();
  EXPECT_TRUE(host.open);
  EXPECT_EQ(host.shown_day, 13);
  // Between the pages: nothing hot, the arrow cursor.
  view.PollPointer(3, 3);
  EXPECT_FALSE(view.PointerHand());
}

TEST_F(CalendarView, ZoomIntoAPageAndBackAfterTenPolls) {
  AddEvent(2020, 1, 5, "a");
  AddEvent(2020, 12, 5, "b");
  cCalView view(commons, &events, host);
  view.ToOverview();
  view.Relayout(900, 800);
  ASSERT_EQ(view.Pages().size(), 12u);
  const app::rCalPage p = view.Pages()[4];  // May 2020
  view.PollPointer((p.box.left + p.box.right) / 2, (p.box.top + p.box.bottom) / 2);
  ASSERT_NE(view.HotPage(), nullptr);
  EXPECT_TRUE(view.Click());
  EXPECT_EQ(Range(), "2020-5..2020-5");
  EXPECT_TRUE(view.OverviewEnabled());
  // The second click of the double click lands outside any day: it must not bounce back yet.
  for (int i = 0; i < app::cnCalArmingPolls - 1; ++i) view.PollPointer(2, 2);
  view.DoubleClick();
  EXPECT_EQ(Range(), "2020-5..2020-5");
  view.PollPointer(2, 2);
  view.DoubleClick();
  EXPECT_EQ(Range(), "2020-1..2020-12");
  // "Current Month" from a single month goes through the event span, then back to today's month.
  view.FromMonth(6);
  view.CurrentMonth();
  EXPECT_EQ(Range(), "2021-2..2021-2");
  for (int i = 0; i < app::cnCalArmingPolls; ++i) view.PollPointer(2, 2);
  view.ToOverview();
  EXPECT_EQ(Range(), "2020-1..2020-12");
}

TEST_F(CalendarView, HoverLabelOfNarrowPages) {
  cCalView view(commons, &events, host);
  view.FromYear(2010);
  view.FromMonth(2);
  view.Range(10);
  view.Relayout(1000, 800);
  const auto width = [](const std::string& text) { return 10.0 * double(text.size()); };
  struct Case {
    size_t page;
    const char* text;
    uint8_t align;
  };
  // 11 columns: the first page's label would leave the control on the left, the eleventh's on the right.
  const Case cases[] = {{0, "March 2010", 1}, {5, "August 2010", 3}, {10, "January 2011", 2}};
  for (const Case& k : cases) {
    const app::rCalPage p = view.Pages()[k.page];
    ASSERT_LT(p.box.right - p.box.left, app::cnCalLabelWidth);
    view.PollPointer((p.box.left + p.box.right) / 2, (p.box.top + p.box.bottom) / 2);
    const app::rCalHoverLabel label = view.HoverLabel(1000, width);
    EXPECT_TRUE(label.shown);
    EXPECT_EQ(label.text, k.text);
    EXPECT_EQ(label.align, k.align) << k.text;
    const double x = k.align == 1 ? 10 : k.align == 2 ? 990 : (p.box.left + p.box.right) / 2;
    EXPECT_DOUBLE_EQ(label.x, x);
    EXPECT_DOUBLE_EQ(label.y, std::max(p.box.top, 10.0));
  }
  // A wide page (two months, one above the other) shows no label.
  view.FromMonth(4);
  view.ToMonth(5);
  view.Relayout(1000, 800);
  view.PollPointer(500, 200);
  ASSERT_NE(view.HotPage(), nullptr);
  EXPECT_FALSE(view.HoverLabel(1000, width).shown);
}

}  // namespace
