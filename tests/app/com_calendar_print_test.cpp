// Calendar printing onto printers in memory: nothing without a printer (the wait form only), a year
// in portrait as 3 x 4 pages keeping 715:615, the clock in its corner square, no markers on paper, and
// a failed page that still ends the document.
#include "app/com_calendar_print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/com_app_commons.h"
#include "app/com_calendar_pages.h"
#include "app/com_host_seams.h"
#include "design/com_events.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_platform_ui.h"
#include "platform/printing.h"
#include "render/pmk_renderer_font.h"
#include "render/rnd_startup.h"
#include "tests/design/clock_test_design.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace {

struct Wait : app::cWaitForm {
  void Show(std::string_view text) override {
    shown = std::string(text);
    open = true;
  }
  void Release() override { open = false; }
  std::string shown;
  bool open = false;
};

class CalendarPrint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pmk::framework_startup();
    img::images_startup();
    rnd::render_startup();
  }
  // An A4 portrait page at 48 dpi: 397 x 561 pixels, printable 381 x 545 from (8, 8).
  void AddPrinter() {
    platform::headless_printing::printer p;
    p.device = "Paper";
    p.driver = "mem";
    p.port = "none";
    p.caps = {48, 48, 381, 545, 397, 561, 8, 8};
    p.settings.fields = platform::print_settings::has_orientation | platform::print_settings::has_paper_size;
    p.settings.device_name = "Paper";
    printers.add_printer(p);
    printers.set_default("Paper,mem,none");
  }
  app::rCalPrintJob Job(app::cCalScene& scene) {
    app::rCalPrintJob job;
    job.commons = &commons;
    job.months = 12;
    job.scene = &scene;
    job.title = "Dialora";
    job.wait = &wait;
    job.font = &font;
    job.date = {18, 12, 2021, 7};
    job.time = {10, 10, 30, 0};
    return job;
  }
  platform::headless_printing printers;
  app::rAppCommons commons;
  dsn::cClockEvents events;
  rnd::cFontWinTT font;
  Wait wait;
};

TEST_F(CalendarPrint, ClockSquareSide) {
  EXPECT_EQ(app::calendar_clock_side(381, 545), 54);
  EXPECT_EQ(app::calendar_clock_side(4960, 7016), 701);
  EXPECT_EQ(app::calendar_clock_side(7016, 4960), 701);
  EXPECT_EQ(app::calendar_clock_side(9, 9), 0);
}

TEST_F(CalendarPrint, NoPrinterShowsTheWaitFormOnly) {
  platform::scoped_print_service use(printers);
  img::cPrinterDC printer;
  app::cCalScene scene({&commons, 2021, 12, 18, &events, {}});
  EXPECT_FALSE(app::PrintCalendar(printer, Job(scene)));
  EXPECT_EQ(wait.shown, "   Printing Current Calendar View ... ");
  EXPECT_FALSE(wait.open);
  EXPECT_TRUE(printers.documents().empty());
}

TEST_F(CalendarPrint, AYearInPortraitWithTheClock) {
  AddPrinter();
  platform::scoped_print_service use(printers);
  img::cPrinterDC printer;
  ASSERT_EQ(printer.State(), img::cPrinterDC::stReady);
  commons.cal_fryr = 2021;
  commons.cal_frmo = 1;
  commons.cal_toyr = 2021;
  commons.cal_tomo = 12;
  commons.cal_inro = 0;
  commons.cal_prev = 1;
  for (int i = 0; i < 2; ++i) {
    dsn::rClockEvent& e = events.Append();
    e.year = 2021;
    e.month = 5;
    e.day = 5;
    e.name = "Two events";
  }
  auto design = design_test::clock_test_design();
  ASSERT_NE(design, nullptr);
  app::cCalScene scene({&commons, 2021, 12, 18, &events, {}});
  app::rCalPrintJob job = Job(scene);
  job.design = design.get();
  ASSERT_TRUE(app::PrintCalendar(printer, job));
  EXPECT_FALSE(wait.open);
  const auto docs = printers.documents();
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_TRUE(docs[0].ended);
  EXPECT_EQ(docs[0].title, "Dialora");
  ASSERT_EQ(docs[0].pages.size(), 1u);
  const auto& page = docs[0].pages[0];
  ASSERT_EQ(page.width, 381);
  ASSERT_EQ(page.height, 545);
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i + 2 < page.bgr.size(); i += 3)
    rgba.insert(rgba.end(), {page.bgr[i + 2], page.bgr[i + 1], page.bgr[i], 255});
  test_support::write_png(test_support::test_output_dir() / "calendar_print.png", unsigned(page.width),
                          unsigned(page.height), rgba.data(), page.width * 4,
                          test_support::png_layout::rgba32);

  // 3 columns x 4 rows, each page centred in its cell keeping 715:615 (layout of the same sheet).
  std::vector<app::rCalPage> pages;
  app::CalendarLayout(commons, 12, 381, 545, pages);
  ASSERT_EQ(pages.size(), 12u);
  EXPECT_NEAR(pages[2].cell.left, 10 + 2 * (381 - 20) / 3.0, 1e-9);
  EXPECT_NEAR(pages[11].cell.top, 10 + 3 * (545 - 20) / 4.0, 1e-9);
  for (const app::rCalPage& p : pages) {
    const double k = (p.box.right - p.box.left) / 715;
    EXPECT_NEAR((p.box.bottom - p.box.top) / k, 615, 1e-6);
    // The page's grey in its title band, right of the month's name (world (650, 35)).
    EXPECT_EQ(page.rgb_at(int(p.box.left + 650 * k), int(p.box.top + 35 * k)), 0x444444u) << p.month;
  }
  // The clock square (s = 54) at (327, 491)-(381, 545): the design's dial is drawn there; below the
  // last row of pages (their cells end at 535) the sheet stays white up to the square.
  int ink = 0;
  for (int y = 491; y < 545; ++y)
    for (int x = 327; x < 381; ++x) ink += page.rgb_at(x, y) != 0xFFFFFFu;
  EXPECT_GT(ink, 54 * 54 / 4);
  for (int x = 0; x < 326; ++x) EXPECT_EQ(page.rgb_at(x, 540), 0xFFFFFFu) << x;
}

TEST_F(CalendarPrint, AFailedPageStillEndsTheDocument) {
  AddPrinter();
  platform::scoped_print_service use(printers);
  img::cPrinterDC printer;
  printers.fail().start_page = true;
  // The settings' never-written range (months -1) prints January; no month without a name.
  app::cCalScene scene({&commons, 2021, 12, 18, &events, {}});
  EXPECT_FALSE(app::PrintCalendar(printer, Job(scene)));
  const auto docs = printers.documents();
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_TRUE(docs[0].ended);
  EXPECT_TRUE(docs[0].pages.empty());
  EXPECT_FALSE(wait.open);
  EXPECT_EQ(printer.State(), img::cPrinterDC::stReady);
}

}  // namespace
