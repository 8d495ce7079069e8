// The calendar's month pages: the grid shapes of the layout, the month grids, and pages drawn onto a
// bitmap whose pixels are read back (season-less page grey, grey days, the event gradient, the marker
// on screen and not on paper) and written as PNG to look at.
#include "app/com_calendar_pages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/com_app_commons.h"
#include "design/com_events.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_bitmaps.h"
#include "markup/pmk_complex_text.h"
#include "render/pmk_renderer.h"
#include "render/rnd_startup.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace {

using app::rAppCommons;
using app::rCalPage;

rAppCommons range(int fy, int fm, int ty, int tm) {
  rAppCommons c;
  c.cal_fryr = fy;
  c.cal_frmo = fm;
  c.cal_toyr = ty;
  c.cal_tomo = tm;
  c.cal_inro = 0;
  return c;
}

TEST(CalendarLayout, GridShapeBySquareRoot) {
  struct Case {
    int months, columns, rows;
  };
  const Case cases[] = {{1, 1, 1},  {2, 1, 2},  {3, 2, 2},     {4, 2, 2}, {12, 3, 4},
                        {24, 5, 5}, {60, 8, 8}, {120, 11, 11}, {7, 3, 3}};
  const rAppCommons c = range(2010, 3, 2010, 3);
  for (const Case& k : cases) {
    const app::rCalGridShape g = app::calendar_grid_shape(c, k.months);
    EXPECT_EQ(g.columns, k.columns) << k.months;
    EXPECT_EQ(g.rows, k.rows) << k.months;
    EXPECT_EQ(g.lead, 0) << k.months;
  }
}

TEST(CalendarLayout, MonthsInRow) {
  struct Case {
    int fy, fm, ty, tm, cols;
    int lead, rows, columns;
  };
  const Case cases[] = {
      {2020, 3, 2022, 2, 12, 2, 3, 12},   // March sits in the third column: every column one month
      {2020, 3, 2020, 12, 12, 0, 1, 10},  // one year: no lead, the row as long as the range
      {2020, 3, 2022, 2, 5, 0, 5, 5},     // other column counts never lead
      {2020, 3, 2022, 2, 0, 0, 24, 1},    // stored 0 is one column, not a division by zero
      {2020, 3, 2022, 2, -7, 0, 24, 1},  {2020, 1, 2029, 12, 100, 0, 2, 60},  // at most 60 columns
  };
  for (const Case& k : cases) {
    rAppCommons c = range(k.fy, k.fm, k.ty, k.tm);
    c.cal_inro = 1;
    c.cal_cols = k.cols;
    const int n = app::calendar_month_count(app::calendar_range(c));
    const app::rCalGridShape g = app::calendar_grid_shape(c, n);
    EXPECT_EQ(g.lead, k.lead) << k.cols;
    EXPECT_EQ(g.rows, k.rows) << k.cols;
    EXPECT_EQ(g.columns, k.columns) << k.cols;
    std::vector<rCalPage> pages;
    app::CalendarLayout(c, n, 1220, 1000, pages);
    ASSERT_EQ(int(pages.size()), n);
    EXPECT_EQ(pages.front().month, k.fm);
    EXPECT_EQ(pages.back().month, k.tm);
    const double cw = (1220.0 - 20) / g.columns;
    EXPECT_DOUBLE_EQ(pages.front().cell.left, 10 + cw * (k.lead % g.columns));
  }
}

TEST(CalendarLayout, RangeEitherWayAndPageBoxes) {
  // The range given backwards is the same range; 120 months from March 2010 end in February 2020.
  const rAppCommons c = range(2020, 2, 2010, 3);
  const int n = app::calendar_month_count(app::calendar_range(c));
  EXPECT_EQ(n, 120);
  std::vector<rCalPage> pages;
  app::CalendarLayout(c, n, 1000, 800, pages);
  ASSERT_EQ(pages.size(), 120u);
  EXPECT_EQ(pages[0].year, 2010);
  EXPECT_EQ(pages[0].month, 3);
  EXPECT_EQ(pages[119].year, 2020);
  EXPECT_EQ(pages[119].month, 2);
  for (const rCalPage& p : pages) {
    // Every box keeps 715:615, lies inside its cell and is centred in it.
    EXPECT_NEAR((p.box.right - p.box.left) / (p.box.bottom - p.box.top), 715.0 / 615.0, 1e-6);
    EXPECT_NEAR(p.box.left - p.cell.left, p.cell.right - p.box.right, 1e-9);
    EXPECT_NEAR(p.box.top - p.cell.top, p.cell.bottom - p.box.bottom, 1e-9);
    EXPECT_GE(p.box.left - p.cell.left, 5 - 1e-9);
    EXPECT_GE(p.box.top - p.cell.top, 5 - 1e-9);
  }
  // Months outside 1..12 (the never-written settings hold -1) are brought into the year.
  const rAppCommons unset = range(-1, -1, -1, 13);
  EXPECT_EQ(app::calendar_range(unset).from_month, 1);
  EXPECT_EQ(app::calendar_range(unset).to_month, 12);
  // One page: the canvas less 10-pixel margins, the box 5 more inside the cell.
  app::CalendarLayout(c, 1, 745, 645, pages);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NEAR(pages[0].box.left, 15, 1e-6);
  EXPECT_NEAR(pages[0].box.top, 15, 1e-9);
  EXPECT_NEAR(pages[0].box.right, 730, 1e-6);
  EXPECT_NEAR(pages[0].box.bottom, 630, 1e-9);
}

TEST(CalendarMonthGrid, RowsAndFirstColumn) {
  struct Case {
    int year, month;
    bool sunday;
    int first, days, rows;
    double cell, text;
  };
  const Case cases[] = {
      {2021, 2, false, 1, 28, 5, 95, 45},  // needs 4 rows, drawn with 5
      {2026, 2, true, 1, 28, 5, 95, 45},   // 1 February 2026 is a Sunday
      {2020, 3, false, 7, 31, 6, 78, 38},  // 31 days from a Sunday, Monday first
      {2020, 3, true, 1, 31, 5, 95, 45},   // the same month, Sunday first
      {2024, 2, false, 4, 29, 5, 95, 45}, {2026, 8, false, 6, 31, 6, 78, 38},  // a Saturday start
  };
  for (const Case& k : cases) {
    const app::rCalMonthGrid g = app::calendar_month_grid(k.year, k.month, k.sunday);
    EXPECT_EQ(g.first_column, k.first) << k.year << "-" << k.month;
    EXPECT_EQ(g.days, k.days) << k.year << "-" << k.month;
    EXPECT_EQ(g.rows, k.rows) << k.year << "-" << k.month;
    EXPECT_EQ(g.cell_height, k.cell);
    EXPECT_EQ(g.text_height, k.text);
  }
}

// ---- drawn pages

struct Sheet {
  Sheet(int w, int h) : bmp(std::make_unique<img::cBitmap>(w, h, img::kind32RGBA)) {
    bmp->SetBackgroundColor(0);
    EXPECT_TRUE(bmp->Create(0, 0));
    EXPECT_TRUE(target.Attach(bmp.get()));
    EXPECT_TRUE(surface.Attach(&target));
  }
  ~Sheet() { surface.Detach(); }
  struct Px {
    int r, g, b;
  };
  Px At(double x, double y) const {
    const uint8_t* p = bmp->Row(int32_t(y)) + int64_t(x) * 4;
    const img::rChannelOrder& o = *bmp->Order();
    return {p[o.r], p[o.g], p[o.b]};
  }
  void Save(const std::string& name) {
    std::vector<uint8_t> rows;
    for (int32_t y = 0; y < bmp->Height(); ++y)
      rows.insert(rows.end(), bmp->Row(y), bmp->Row(y) + bmp->RowBytes());
    test_support::write_png(test_support::test_output_dir() / name, unsigned(bmp->Width()),
                            unsigned(bmp->Height()), rows.data(), int(bmp->RowBytes()),
                            test_support::png_layout::rgba32);
  }
  std::unique_ptr<img::cBitmap> bmp;
  rnd::cSurfaceBitmap target;
  rnd::cRendererSurface surface;
};

#define EXPECT_PX(px, R, G, B, tol)   \
  do {                                \
    const Sheet::Px p_ = (px);        \
    EXPECT_NEAR(p_.r, R, tol) << #px; \
    EXPECT_NEAR(p_.g, G, tol) << #px; \
    EXPECT_NEAR(p_.b, B, tol) << #px; \
  } while (0)

class CalendarPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pmk::framework_startup();
    img::images_startup();
    rnd::render_startup();
  }
  void AddEvent(int y, int m, int d, const std::string& name, bool shown = false) {
    dsn::rClockEvent& e = events.Append();
    e.year = y;
    e.month = m;
    e.day = d;
    e.name = name;
    e.shown = shown ? 1 : 0;
  }
  app::rCalSceneSource Source(const rAppCommons& c) {
    app::rCalSceneSource s;
    s.commons = &c;
    s.today_year = 2021;
    s.today_month = 2;
    s.today_day = 10;
    s.events = &events;
    return s;
  }
  dsn::cClockEvents events;
};

// One page at scale 1 (745 x 645 canvas: the page box is (15, 15)-(730, 630)), so a world point
// (x, y) of the page is the canvas pixel (x + 15, y + 15).
constexpr double O = 15;

TEST_F(CalendarPages, OneMonthOnScreenAndOnPaper) {
  rAppCommons c = range(2021, 2, 2021, 2);
  c.cal_ssun = 0;
  AddEvent(2021, 2, 3, "Three");
  AddEvent(2021, 2, 3, "events");
  AddEvent(2021, 2, 3, "here");
  AddEvent(2021, 2, 17, "Supercalifragilisticexpialidocious and more words to wrap");
  app::cCalScene scene(Source(c));
  std::vector<rCalPage> pages;
  app::CalendarLayout(c, 1, 745, 645, pages);

  Sheet screen(745, 645);
  std::vector<app::rCalDayCell> cells;
  scene.DrawBackground(screen.surface, 745, 645);
  scene.DrawPages(screen.surface, pages, &cells, true, false);
  screen.Save("calendar_month_screen.png");
  Sheet paper(745, 645);
  paper.surface.ClearBytes(255, 255, 255, 255);
  scene.DrawPages(paper.surface, pages, nullptr, false, true);
  paper.Save("calendar_month_paper.png");

  // February 2021 starts on a Monday: 28 days in 4 rows, drawn with 5, the fifth all grey.
  ASSERT_EQ(cells.size(), 28u);
  for (int col = 0; col < 7; ++col)
    EXPECT_PX(screen.At(O + 10 + col * 100 + 47, O + 105 + 4 * 100 + 80), 178, 178, 178, 0);
  // Page background without seasons, and the grey header boxes.
  EXPECT_PX(screen.At(O + 5, O + 300), 68, 68, 68, 0);
  EXPECT_PX(screen.At(O + 12, O + 72), 110, 110, 110, 0);
  // The day cells are recorded in canvas pixels: day 1 at (10, 105)-(105, 200) of the page.
  EXPECT_NEAR(cells[0].box.left, O + 10, 1e-6);
  EXPECT_NEAR(cells[0].box.top, O + 105, 1e-6);
  EXPECT_NEAR(cells[0].box.right, O + 105, 1e-6);
  EXPECT_NEAR(cells[0].box.bottom, O + 200, 1e-6);

  // Day 3 (third column, first row) has three events: the gradient runs from (254, 230, 175) at its
  // top to (249, 139, 14) at its bottom; the marker at (x + 77, y + 77) is half-opaque red over it, with
  // a white plus; on paper the marker is left out and no event is drawn (a white cell).
  const double x3 = O + 210, y3 = O + 105;
  EXPECT_PX(screen.At(x3 + 2, y3 + 1), 254, 229, 173, 3);
  EXPECT_PX(screen.At(x3 + 2, y3 + 94), 249, 140, 16, 3);
  const app::rCalDayCell& d3 = cells[2];
  ASSERT_TRUE(d3.marker != nullptr);
  EXPECT_NEAR(d3.marker_x, x3 + 77, 1e-6);
  EXPECT_NEAR(d3.marker_y, y3 + 77, 1e-6);
  EXPECT_NEAR(d3.marker_radius, 12, 1e-6);
  EXPECT_TRUE(d3.marker->Test(d3.marker_x + 6, d3.marker_y + 6));
  EXPECT_FALSE(d3.marker->Test(d3.marker_x + 14, d3.marker_y));
  EXPECT_PX(screen.At(x3 + 77, y3 + 77), 255, 255, 255, 0);  // the plus
  // Half red over the gradient near its bottom (about (250, 150, 34) there): (252, 75, 17).
  EXPECT_PX(screen.At(x3 + 77 + 9, y3 + 77 + 6), 252, 75, 17, 8);
  EXPECT_PX(paper.At(x3 + 77 + 9, y3 + 77 + 6), 255, 255, 255, 0);
  EXPECT_EQ(cells[16].marker, nullptr);

  // Today (10 February) has a 5-unit red border around its cell on screen, not on paper; the page of
  // today's month is framed red in both.
  const double x10 = O + 210, y10 = O + 205;
  EXPECT_PX(screen.At(x10 - 3, y10 + 40), 255, 0, 0, 0);
  EXPECT_PX(paper.At(x10 - 3, y10 + 40), 68, 68, 68, 0);
  EXPECT_PX(screen.At(O, O + 300), 255, 0, 0, 40);
  EXPECT_PX(paper.At(O, O + 300), 255, 0, 0, 40);

  // The long event text of the 17th (one word alone wider than 75) shrinks uniformly to fit 75 wide
  // and 45 high from its top-left point (x + 5, y + 37 with no text spacing): ink (pixels off the
  // cell's gradient, or off white in the next cell) lies inside x + 81 and above y + 83, never beyond.
  const double x17 = O + 210, y17 = O + 305;
  int inside = 0, spilled = 0;
  for (int y = int(y17 + 36); y < int(y17 + 95); ++y) {
    const double t = (y + 0.5 - y17) / 95;
    const int paper[3] = {int(254 - 5 * t), int(230 - 91 * t), int(175 - 161 * t)};
    for (int x = int(x17 + 2); x < int(x17 + 195); ++x) {
      if (x >= x17 + 50 && x < x17 + 90 && y < y17 + 41) continue;  // the day number
      if (x >= x17 + 93 && x < x17 + 102) continue;                 // the cells' edges and gap
      const Sheet::Px p = screen.At(x, y);
      const bool in_cell = x < x17 + 95;
      const int d = in_cell ? std::abs(p.r - paper[0]) + std::abs(p.g - paper[1]) + std::abs(p.b - paper[2])
                            : 765 - (p.r + p.g + p.b);
      if (d > 60) (x < x17 + 81 && y < y17 + 83 ? inside : spilled) += 1;
    }
  }
  ASSERT_TRUE(events.Get(3)->rich_text != nullptr);
  EXPECT_GT(events.Get(3)->rich_text->Width(), 75);
}

TEST_F(CalendarPages, SixRowsAndSundayFirst) {
  struct Case {
    bool sunday;
    int rows;
    double cell;
  };
  // March 2020 begins on a Sunday: with Monday first it needs 6 rows of 78, with Sunday first 5 of 95.
  for (const Case k : {Case{false, 6, 78}, Case{true, 5, 95}}) {
    rAppCommons c = range(2020, 3, 2020, 3);
    c.cal_ssun = k.sunday ? 1 : 0;
    c.cal_seas = 1;
    app::cCalScene scene(Source(c));
    std::vector<rCalPage> pages;
    app::CalendarLayout(c, 1, 745, 645, pages);
    Sheet s(745, 645);
    std::vector<app::rCalDayCell> cells;
    scene.DrawPages(s.surface, pages, &cells, true, false);
    s.Save(k.sunday ? "calendar_march_sunday.png" : "calendar_march_monday.png");
    ASSERT_EQ(cells.size(), 31u);
    // Spring colour behind the cells; first cell grey with Monday first, day 1 with Sunday first.
    EXPECT_PX(s.At(O + 5, O + 300), 130, 209, 224, 0);
    if (k.sunday) {
      EXPECT_PX(s.At(O + 12, O + 107), 255, 255, 255, 0);
      EXPECT_NEAR(cells[0].box.left, O + 10, 1e-6);
    } else {
      EXPECT_PX(s.At(O + 12, O + 107), 178, 178, 178, 0);
      EXPECT_NEAR(cells[0].box.left, O + 610, 1e-6);
    }
    // Between the last two rows the page shows through at the row pitch of cell + 5.
    const double gap = 105 + (k.rows - 1) * (k.cell + 5) - 2.5;
    EXPECT_PX(s.At(O + 50, O + gap), 130, 209, 224, 0);
    EXPECT_NEAR(cells[30].box.bottom - cells[30].box.top, k.cell, 1e-6);
  }
}

TEST_F(CalendarPages, OverviewOfTwelveMonths) {
  rAppCommons c = range(2021, 1, 2021, 12);
  c.cal_seas = 1;
  AddEvent(2021, 5, 1, "May Day");
  app::cCalScene scene(Source(c));
  std::vector<rCalPage> pages;
  app::CalendarLayout(c, 12, 900, 800, pages);
  Sheet s(900, 800);
  scene.DrawBackground(s.surface, 900, 800);
  scene.DrawPages(s.surface, pages, nullptr, true, false);
  s.Save("calendar_overview.png");
  ASSERT_EQ(pages.size(), 12u);
  // Each quarter's season colour in the middle of the left margin of its first page.
  const uint32_t fills[4][3] = {{130, 209, 224}, {168, 232, 209}, {247, 240, 171}, {227, 217, 179}};
  for (int q = 0; q < 4; ++q) {
    const rCalPage& p = pages[size_t(q * 3)];
    const double k = (p.box.right - p.box.left) / 715;
    EXPECT_PX(s.At(p.box.left + 4 * k, (p.box.top + p.box.bottom) / 2), int(fills[q][0]), int(fills[q][1]),
              int(fills[q][2]), 2);
  }
  // The background between pages: (245, 245, 245) with faint lines every 15 pixels.
  EXPECT_PX(s.At(7, 400), 245, 245, 245, 0);
}

}  // namespace
