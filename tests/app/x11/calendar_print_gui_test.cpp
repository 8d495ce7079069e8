// Calendar printing through GtkPrintOperation into a PDF file, without a printer: the sheet is read
// back with pdftoppm (poppler) at the sheet's own 150 dpi and its pixels compared with the layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/com_app_commons.h"
#include "app/com_calendar_pages.h"
#include "app/com_calendar_print.h"
#include "design/com_events.h"
#include "framework/pmk_startup.h"
#include "gui/nrv_commons.h"
#include "images/img_startup.h"
#include "images/pmk_platform_ui.h"
#include "platform/gtk_dialogs.h"
#include "platform/gtk_window_system.h"
#include "platform/printing.h"
#include "platform/window_system.h"
#include "render/pmk_renderer_font.h"
#include "render/rnd_startup.h"
#include "tests/design/clock_test_design.h"
#include "tests/support/test_output.h"

namespace {

// GTK started once for the program, as the application does, so that a print operation can run.
class GtkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    system_ = platform::start_gtk_window_system(error);
    ASSERT_NE(system_, nullptr) << error;
    platform::install_window_system(system_.get());
    forms_ = platform::make_gtk_form_backend();
    platform::install_form_backend(forms_.get());
    gui::register_kit_cursors();
    pmk::framework_startup();
    img::images_startup();
    rnd::render_startup();
  }
  void TearDown() override {
    platform::install_form_backend(nullptr);
    forms_.reset();
    platform::install_window_system(nullptr);
    system_.reset();
  }

 private:
  std::unique_ptr<platform::window_system> system_;
  std::unique_ptr<platform::form_backend> forms_;
};

const ::testing::Environment* const kGtk = ::testing::AddGlobalTestEnvironment(new GtkEnvironment);

// A binary PPM (P6, maxval 255) as pdftoppm writes it.
struct Ppm {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  bool Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255) return false;
    in.get();
    rgb.resize(size_t(width) * size_t(height) * 3);
    return bool(in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size())));
  }
  int At(int x, int y, int c) const { return rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)]; }
};

TEST(CalendarPrintPdf, AYearOnAnA4SheetWithoutAPrinter) {
  const std::string pdf = (test_support::test_output_dir() / "calendar_print.pdf").string();
  std::remove(pdf.c_str());
  auto service = platform::make_gtk_print_service(pdf);
  platform::scoped_print_service use(*service);
  img::cPrinterDC printer;
  ASSERT_EQ(printer.State(), img::cPrinterDC::stReady);
  const int w = printer.PrintableRect()->right - printer.PrintableRect()->left;
  const int h = printer.PrintableRect()->bottom - printer.PrintableRect()->top;
  ASSERT_EQ(w, 1240);
  ASSERT_EQ(h, 1754);

  app::rAppCommons commons;
  commons.cal_fryr = 2026;
  commons.cal_frmo = 1;
  commons.cal_toyr = 2026;
  commons.cal_tomo = 12;
  commons.cal_inro = 0;
  commons.cal_seas = 1;
  dsn::cClockEvents events;
  dsn::rClockEvent& e = events.Append();
  e.year = 2026;
  e.month = 12;
  e.day = 24;
  e.name = "Christmas Eve";
  auto design = design_test::clock_test_design();
  ASSERT_NE(design, nullptr);
  rnd::cFontWinTT font;
  app::cCalScene scene({&commons, 2026, 12, 18, &events, {}});
  app::rCalPrintJob job;
  job.commons = &commons;
  job.months = 12;
  job.scene = &scene;
  job.design = design.get();
  job.font = &font;
  job.date = {18, 12, 2026, 6};
  job.time = {13, 5, 0, 0};
  job.title = "Dialora";
  ASSERT_TRUE(app::PrintCalendar(printer, job));

  const std::string base = (test_support::test_output_dir() / "calendar_print_pdf").string();
  ASSERT_EQ(std::system(("pdftoppm -r 150 -singlefile -png '" + pdf + "' '" + base + "'").c_str()), 0);
  ASSERT_EQ(std::system(("pdftoppm -r 150 -singlefile '" + pdf + "' '" + base + "'").c_str()), 0);
  Ppm sheet;
  ASSERT_TRUE(sheet.Read(base + ".ppm"));
  ASSERT_NEAR(sheet.width, w, 1);
  ASSERT_NEAR(sheet.height, h, 1);

  // Each page's season colour in its title band, right of the name (world (650, 35)); tolerance for
  // the PDF's resampling of the sheet.
  std::vector<app::rCalPage> pages;
  app::CalendarLayout(commons, 12, w, h, pages);
  ASSERT_EQ(pages.size(), 12u);
  const int fills[4][3] = {{130, 209, 224}, {168, 232, 209}, {247, 240, 171}, {227, 217, 179}};
  for (const app::rCalPage& p : pages) {
    const double k = (p.box.right - p.box.left) / 715;
    const int x = int(p.box.left + 650 * k), y = int(p.box.top + 35 * k);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(sheet.At(x, y, c), fills[(p.month - 1) / 3][c], 6) << p.month;
  }
  // The clock square (s = 175) at (1065, 1579)-(1240, 1754) holds the test design's dial, centred and
  // filling the square: its red centre spot in the middle, its dark rim 8 pixels below the square's
  // top edge, and the sheet's white in the square's corner outside the round dial. Left of the square,
  // below the pages, the sheet is white.
  const int s = app::calendar_clock_side(w, h);
  EXPECT_EQ(s, 175);
  const int cx = w - s / 2, cy = h - s / 2;
  EXPECT_GT(sheet.At(cx, cy, 0), 150);
  EXPECT_LT(sheet.At(cx, cy, 1), 90);
  EXPECT_LT(sheet.At(cx, h - s + 8, 0) + sheet.At(cx, h - s + 8, 1) + sheet.At(cx, h - s + 8, 2), 150);
  EXPECT_EQ(sheet.At(w - 3, h - 3, 0) + sheet.At(w - 3, h - 3, 1) + sheet.At(w - 3, h - 3, 2), 765);
  for (int x = 0; x < w - s - 2; x += 7) EXPECT_GT(sheet.At(x, h - 3, 1), 245) << x;
}

}  // namespace
