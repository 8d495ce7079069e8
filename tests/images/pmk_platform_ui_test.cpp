/*
 * Drives cPrinterDC and the screen functions against headless printers and displays, then inspects
 * what these recorded. A print service has to be installed before a cPrinterDC is built, because
 * its constructor opens the default printer and adopts its settings. From there a document moves
 * through states 1 (ready), 2 (document) and 3 (page), and the tests read the captured pages back
 * as colours. Tests that need another setup install a second service over the fixture's own for
 * the length of a scope.
 */
#include "images/pmk_platform_ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

using namespace img;
using platform::headless_printing;
using platform::print_settings;

namespace {

// A small printer: 100 × 60 printable pixels at 50 dpi on a 120 × 80 sheet, offset (10, 8).
headless_printing::printer test_printer(const char* device = "Office") {
  headless_printing::printer p;
  p.device = device;
  p.driver = "winspool";
  p.port = "USB001";
  p.caps = {50, 50, 100, 60, 120, 80, 10, 8};
  // A setting counts only if its bit is set here. The values differ from the reset ones, such as 3
  // copies against 1 and paper 1 against 9, so a test can tell adopted settings from defaults.
  p.settings.fields = print_settings::has_copies | print_settings::has_orientation | print_settings::has_paper_size |
                      print_settings::has_color | print_settings::has_collate;
  p.settings.copies = 3;
  p.settings.orientation = 2;
  p.settings.paper_size = 1;
  p.settings.color = 1;
  p.settings.collate = 0;
  return p;
}

// The test printer installed as the default one.
void add_default_printer(headless_printing& printing) {
  printing.add_printer(test_printer());
  // The entry has the form device, driver, port, and its device must match a printer that was
  // added.
  printing.set_default("Office,winspool,USB001");
}

class PrinterDC : public ::testing::Test {
 protected:
  // SetUp runs after the members are built, so the printer joins a service that is already
  // installed, and still before a test body creates its cPrinterDC.
  void SetUp() override { add_default_printer(printing); }
  // Must stay declared before installed, which refers to it: members are destroyed in reverse
  // order, so the service is uninstalled while this object still exists.
  headless_printing printing;
  platform::scoped_print_service installed{printing};
};

void expect_reset(const cPrinterDC& dc) {
  EXPECT_EQ(dc.State(), cPrinterDC::stNoDevice);
  // Starting from a non-empty string shows that PrinterName clears its argument when there is no
  // device.
  std::string name = "x";
  dc.PrinterName(name);
  EXPECT_EQ(name, "");
  EXPECT_EQ(dc.DriverName(), "");
  // Paper sizes are in tenths of a millimetre: 2100 by 2970 is A4, 210 by 297 mm.
  EXPECT_EQ(dc.PaperWidth(), 2100);
  EXPECT_EQ(dc.PaperLength(), 2970);
  EXPECT_EQ(dc.PaperSize(), 9);
  EXPECT_EQ(dc.Copies(), 1);
  EXPECT_TRUE(dc.Collate());
  EXPECT_TRUE(dc.Colour());
  EXPECT_FALSE(dc.Landscape());
  EXPECT_EQ(dc.DpiX(), 0);
  EXPECT_EQ(dc.PhysicalWidth(), 0);
  EXPECT_EQ(dc.PrintableRect()->right, 0);
}

TEST(PrinterDCWithout, NoPrintersLeavesEverythingResetAndRefusesDocuments) {
  cPrinterDC dc;  // the process default: no print backend
  expect_reset(dc);
  EXPECT_FALSE(dc.BeginDoc("x"));
  EXPECT_FALSE(dc.PrintDialog(true, 0));
}

TEST_F(PrinterDC, UnopenableDefaultPrinterLeavesStateZero) {
  headless_printing other;
  auto p = test_printer("Broken");
  // The default entry names a printer that exists, so the failure comes from opening it. The names
  // already taken from the entry must then be dropped as well, which expect_reset checks.
  p.can_open = false;
  other.add_printer(p);
  other.set_default("Broken,winspool,LPT1");
  // Declared after the service and before the device context, so that on leaving the test the
  // context is destroyed first, while its own service is still installed.
  platform::scoped_print_service swap(other);
  cPrinterDC dc;
  expect_reset(dc);
  EXPECT_FALSE(dc.BeginDoc("x"));
}

TEST_F(PrinterDC, DefaultPrinterIsOpenedWithItsSettingsAndFigures) {
  cPrinterDC dc;
  EXPECT_EQ(dc.State(), cPrinterDC::stReady);
  std::string name;
  dc.PrinterName(name);
  EXPECT_EQ(name, "Office");
  EXPECT_EQ(dc.DriverName(), "winspool");
  EXPECT_EQ(dc.PortName(), "USB001");
  EXPECT_EQ(dc.DpiX(), 50);
  EXPECT_EQ(dc.DpiY(), 50);
  EXPECT_EQ(dc.PhysicalWidth(), 120);
  EXPECT_EQ(dc.PhysicalHeight(), 80);
  // The rectangle is the offset plus the printable size: left 10 and right 10 + 100 = 110, top 8
  // and bottom 8 + 60 = 68. Right and bottom therefore lie one past the last printable dot.
  const pmk::rRectI* r = dc.PrintableRect();
  EXPECT_EQ(r->top, 8);
  EXPECT_EQ(r->left, 10);
  EXPECT_EQ(r->right, 110);
  EXPECT_EQ(r->bottom, 68);
  // Adopted settings: copies, not collated (collate set and not 1), landscape, monochrome, paper 1;
  // width and length unset -> A4 defaults.
  EXPECT_EQ(dc.Copies(), 3);
  EXPECT_FALSE(dc.Collate());
  EXPECT_TRUE(dc.Landscape());
  EXPECT_FALSE(dc.Colour());
  EXPECT_EQ(dc.PaperSize(), 1);
  EXPECT_EQ(dc.PaperWidth(), 2100);
}

TEST_F(PrinterDC, ProfileEntryIsSplitAtTheFirstThreeCommas) {
  // Text behind a third comma is dropped, a missing port becomes an empty string, and an empty
  // entry names no printer.
  struct Case {
    const char* entry;
    const char* device;
    const char* driver;
    const char* port;
  } cases[] = {
      {"Office,winspool,USB001,extra", "Office", "winspool", "USB001"},
      {"Office,winspool", "Office", "winspool", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // The entry has to change before the next line, since the constructor is what reads it.
    printing.set_default(c.entry);
    cPrinterDC dc;
    std::string name;
    dc.PrinterName(name);
    // A printer that failed to open is acceptable just for the empty entry. For a named device the
    // other branch fails the test, so a lost printer cannot pass unnoticed.
    if (dc.State() == cPrinterDC::stReady) {
      EXPECT_EQ(name, c.device);
      EXPECT_EQ(dc.DriverName(), c.driver);
      EXPECT_EQ(dc.PortName(), c.port);
    } else {
      EXPECT_STREQ(c.device, "");
    }
  }
}

TEST_F(PrinterDC, DocumentAndPageStatesFollowTheirOrder) {
  cPrinterDC dc;
  // The steps form one sequence: each starts in the state the previous one left, so inserting or
  // moving a row changes the meaning of those behind it. A refused call must leave the state as it
  // was, like the second BeginDoc, which stays in 2.
  struct Step {
    const char* call;
    bool result;
    uint8_t state;
  } steps[] = {
      {"EndPage", false, 1},  {"BeginPage", false, 1}, {"EndDoc", false, 1}, {"BeginDoc", true, 2},
      {"BeginDoc", false, 2}, {"EndPage", false, 2},   {"BeginPage", true, 3}, {"BeginDoc", false, 3},
      {"BeginPage", false, 3}, {"EndPage", true, 2},   {"BeginPage", true, 3}, {"EndDoc", true, 1},
  };
  for (const Step& s : steps) {
    const std::string call = s.call;
    bool got = false;
    if (call == "BeginDoc") got = dc.BeginDoc("Calendar");
    if (call == "EndDoc") got = dc.EndDoc();
    if (call == "BeginPage") got = dc.BeginPage();
    if (call == "EndPage") got = dc.EndPage();
    EXPECT_EQ(got, s.result) << call;
    EXPECT_EQ(dc.State(), s.state) << call;
  }
  const auto docs = printing.documents();
  // The refused BeginDoc calls must leave no document behind, and the two pages match the two
  // BeginPage calls that succeeded.
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0].title, "Calendar");
  EXPECT_EQ(docs[0].pages.size(), 2u);
  EXPECT_TRUE(docs[0].ended);  // EndDoc in state 3 ended the page and the document
}

TEST_F(PrinterDC, RefusedDocumentReturnsFalseAndStaysReady) {
  cPrinterDC dc;
  printing.fail().start_doc = true;
  EXPECT_FALSE(dc.BeginDoc("x"));
  EXPECT_EQ(dc.State(), cPrinterDC::stReady);
  // The state is still 1, so a page cannot begin. Once the fault is cleared, the same object can
  // start a document without being rebuilt.
  EXPECT_FALSE(dc.BeginPage());
  printing.fail().start_doc = false;
  EXPECT_TRUE(dc.BeginDoc("x"));
}

TEST_F(PrinterDC, DeviceFailuresOfPagesAndDocumentsGiveFalse) {
  cPrinterDC dc;
  ASSERT_TRUE(dc.BeginDoc("x"));
  printing.fail().start_page = true;
  EXPECT_FALSE(dc.BeginPage());
  EXPECT_EQ(dc.State(), cPrinterDC::stDocument);
  printing.fail().start_page = false;
  ASSERT_TRUE(dc.BeginPage());
  // The fault stays set until it is cleared, so it also stops EndDoc, which has to end the page
  // before the document. The state remains 3, and that lets the later EndDoc finish both.
  printing.fail().end_page = true;
  EXPECT_FALSE(dc.EndPage());
  EXPECT_FALSE(dc.EndDoc());  // state 3 ends the page first
  EXPECT_EQ(dc.State(), cPrinterDC::stPage);
  printing.fail().end_page = false;
  EXPECT_TRUE(dc.EndDoc());
}

TEST_F(PrinterDC, DestructorEndsAnOpenDocument) {
  {
    cPrinterDC dc;
    ASSERT_TRUE(dc.BeginDoc("x"));
    ASSERT_TRUE(dc.BeginPage());
    EXPECT_EQ(printing.open_contexts(), 1);
  }
  EXPECT_EQ(printing.open_contexts(), 0);
  EXPECT_TRUE(printing.documents()[0].ended);
}

// A 6 × 4 bitmap of four known colours: left half red over blue, right half green over white.
std::unique_ptr<cBitmap> quadrants(uint8_t kind) {
  auto b = std::make_unique<cBitmap>(6, 4, kind);
  // Pixels exist only after Create, so it has to come before the first SetPixel.
  b->Create(0, 0);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 6; ++x) {
      const tColor c = x < 3 ? (y < 2 ? color_rgb(255, 0, 0) : color_rgb(0, 0, 255))
                             : (y < 2 ? color_rgb(0, 255, 0) : color_rgb(255, 255, 255));
      b->SetPixel(x, y, c);
      b->SetAlpha(x, y, 0x40);  // alpha must never reach the page as a colour
    }
  }
  return b;
}

// Gives the colours of quadrants() as 0xRRGGBB, the form in which a page reports them, so both
// functions must change together. For (4, 1) the column is in the right half and the row in the
// upper one, which gives 0x00FF00, green.
uint32_t expected_quadrant(int bx, int by) {
  return bx < 3 ? (by < 2 ? 0xFF0000u : 0x0000FFu) : (by < 2 ? 0x00FF00u : 0xFFFFFFu);
}

// Every working format prints its true colours, whatever its byte order.
TEST_F(PrinterDC, DrawnBitmapIsCapturedWithTrueColoursInEveryWorkingFormat) {
  for (uint8_t kind : {kind24RGB, kind24BGR, kind32RGBA, kind32BGRA, kind32ARGB, kind32ABGR}) {
    SCOPED_TRACE(int(kind));
    // A fresh service for each format keeps earlier output away, so document 0 is the one drawn in
    // this round.
    headless_printing p;
    add_default_printer(p);
    platform::scoped_print_service swap(p);
    cPrinterDC dc;
    ASSERT_TRUE(dc.BeginDoc("page") && dc.BeginPage());
    auto bitmap = quadrants(kind);
    dc.DrawBitmap(bitmap.get(), 20, 30);
    ASSERT_TRUE(dc.EndDoc());
    // The page is copied, so it stays valid after the result of documents() is gone.
    const auto page = p.documents().at(0).pages.at(0);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 6; ++x) EXPECT_EQ(page.rgb_at(20 + x, 30 + y), expected_quadrant(x, y)) << x << "," << y;
    }
    // The bitmap covers columns 20 to 25, so 19 and 26 are its direct neighbours and would show a
    // shifted or widened copy.
    EXPECT_EQ(page.rgb_at(19, 30), 0xFFFFFFu);  // paper around it
    EXPECT_EQ(page.rgb_at(26, 30), 0xFFFFFFu);
    if (kind == kind32ARGB) {
      std::vector<uint8_t> rgba;
      // The page holds packed blue, green, red triples, so the first and third bytes change places
      // and an opaque alpha is added.
      for (size_t i = 0; i < page.bgr.size(); i += 3) rgba.insert(rgba.end(), {page.bgr[i + 2], page.bgr[i + 1], page.bgr[i], 255});
      test_support::write_png(test_support::test_output_dir() / "printed_page_argb.png", unsigned(page.width),
                              unsigned(page.height), rgba.data(), page.width * 4, test_support::png_layout::rgba32);
    }
  }
}

TEST_F(PrinterDC, DrawBitmapCutsToTheBitmapAndThePrintableArea) {
  // With a printable area of 100 × 60, drawing at (97, 58) leaves columns 97 to 99 and rows 58 and
  // 59, so 3 × 2 pixels land. At y = -3 three rows are cut off and bitmap row 3 lands on page row
  // 0.
  struct Case {
    int x, y;
    int first_page_x, first_bitmap_x;  // where column first_bitmap_x of the bitmap lands
    int first_page_y, first_bitmap_y;
    int width, height;                 // of what lands
  } cases[] = {
      {-2, 0, 0, 2, 0, 0, 4, 4},   // negative x: from column 2 at the left edge
      {0, -3, 0, 0, 0, 3, 6, 1},
      {97, 58, 97, 0, 58, 0, 3, 2},  // cut by the printable area
      {-6, 0, 0, 0, 0, 0, 0, 0},   // the source origin beyond the bitmap: nothing
      {101, 0, 0, 0, 0, 0, 0, 0},  // beyond the printable width: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    headless_printing p;
    add_default_printer(p);
    platform::scoped_print_service swap(p);
    cPrinterDC dc;
    ASSERT_TRUE(dc.BeginDoc("page") && dc.BeginPage());
    auto bitmap = quadrants(kind32BGRA);
    dc.DrawBitmap(bitmap.get(), c.x, c.y);
    // The page is read while it is still open. The destructor of dc ends it when the round
    // finishes.
    const auto page = p.documents().at(0).pages.at(0);
    int printed = 0;
    for (int y = 0; y < page.height; ++y) {
      for (int x = 0; x < page.width; ++x) printed += page.rgb_at(x, y) != 0xFFFFFFu;
    }
    // White bitmap pixels look like paper, so both counts leave them out. For x = -2 that gives 4
    // pixels from column 2 and 6 green ones, 10 of the 16 that land. Equal totals show that
    // nothing was printed elsewhere.
    int expected = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint32_t want = expected_quadrant(c.first_bitmap_x + x, c.first_bitmap_y + y);
        EXPECT_EQ(page.rgb_at(c.first_page_x + x, c.first_page_y + y), want);
        expected += want != 0xFFFFFFu;
      }
    }
    EXPECT_EQ(printed, expected);
  }
}

TEST_F(PrinterDC, DrawBitmapPrintsNothingOutsideAPageOrForOtherFormats) {
  cPrinterDC dc;
  auto bitmap = quadrants(kind24BGR);
  dc.DrawBitmap(bitmap.get(), 0, 0);  // state 1
  ASSERT_TRUE(dc.BeginDoc("x"));
  dc.DrawBitmap(bitmap.get(), 0, 0);  // state 2
  ASSERT_TRUE(dc.BeginPage());
  cBitmap closed(6, 4, kind24BGR);    // no pixels
  dc.DrawBitmap(&closed, 0, 0);
  dc.DrawBitmap(nullptr, 0, 0);
  // Success here shows that the ignored draws did not disturb the open page.
  ASSERT_TRUE(dc.EndDoc());
  const auto page = printing.documents().at(0).pages.at(0);
  for (uint8_t v : page.bgr) ASSERT_EQ(v, 0xFF);
}

TEST_F(PrinterDC, PrintDialogAdoptsTheChosenPrinter) {
  auto second = test_printer("Plotter");
  second.caps = {300, 300, 2000, 3000, 2100, 3100, 50, 50};
  printing.add_printer(second);
  cPrinterDC dc;
  headless_printing::dialog_script pick;
  pick.ok = true;
  pick.device = "Plotter";
  print_settings chosen;
  // Copies and paper width are the two values marked as valid, so everything else has to come from
  // the defaults.
  chosen.fields = print_settings::has_copies | print_settings::has_paper_width;
  chosen.copies = 2;
  chosen.paper_width = 2159;
  pick.settings = chosen;
  printing.script_dialog(pick);
  EXPECT_TRUE(dc.PrintDialog(true, 77));
  EXPECT_EQ(dc.State(), cPrinterDC::stReady);
  std::string name;
  dc.PrinterName(name);
  EXPECT_EQ(name, "Plotter");
  EXPECT_EQ(dc.DpiX(), 300);
  EXPECT_EQ(dc.Copies(), 2);
  EXPECT_EQ(dc.PaperWidth(), 2159);
  // The first printer was not collated, so true shows that a setting missing from the choice
  // returns to its default instead of keeping the old value.
  EXPECT_TRUE(dc.Collate());  // not in the chosen settings
  // The request carried our settings and the setup flag.
  const auto requests = printing.dialog_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].setup);
  EXPECT_EQ(requests[0].owner, 77u);
  // These are the values from before the choice was adopted: the first printer's name and its 3
  // copies, not the 2 chosen. The test printer sets no device_name, so the name was filled in on
  // the way to the dialog.
  ASSERT_TRUE(requests[0].settings.has_value());
  EXPECT_EQ(requests[0].settings->device_name, "Office");
  EXPECT_EQ(requests[0].settings->copies, 3);
  EXPECT_EQ(requests[0].settings->orientation, 2);
  EXPECT_EQ(printing.open_contexts(), 1);  // the old context was deleted
}

TEST_F(PrinterDC, PrintDialogCancelOrNoSettingsChangesNothing) {
  cPrinterDC dc;
  headless_printing::dialog_script cancel;  // ok = false
  printing.script_dialog(cancel);
  EXPECT_FALSE(dc.PrintDialog(false, 0));
  // A dialog that is confirmed but brings no settings counts as cancelled, even though it names a
  // printer.
  headless_printing::dialog_script bare;
  bare.ok = true;
  bare.device = "Office";
  bare.no_settings = true;
  printing.script_dialog(bare);
  EXPECT_FALSE(dc.PrintDialog(false, 0));
  EXPECT_EQ(dc.State(), cPrinterDC::stReady);
  EXPECT_EQ(dc.Copies(), 3);
  EXPECT_EQ(printing.open_contexts(), 1);  // the dialog's context was deleted
}

TEST_F(PrinterDC, PrintDialogIsRefusedDuringADocument) {
  cPrinterDC dc;
  ASSERT_TRUE(dc.BeginDoc("x"));
  EXPECT_FALSE(dc.PrintDialog(false, 0));
  // An empty list shows that the dialog was never requested, not just that its result was ignored.
  EXPECT_TRUE(printing.dialog_requests().empty());
}

TEST(Screen, WithoutADisplayDpiIs96AndSizeZero) {
  EXPECT_EQ(screen_dpi(), 96);
  EXPECT_EQ(screen_width(), 0);
  EXPECT_EQ(screen_height(), 0);
  EXPECT_EQ(screen_dc_get(), 0u);
  // The handle from a missing display is 0, and releasing it must do no harm, so callers can pair
  // the two calls without a check.
  screen_dc_release(0);
}

TEST(Screen, FiguresComeFromTheDisplayAndContextsAreReleased) {
  platform::headless_screen display({120, 2560, 1440});
  platform::scoped_screen installed(display);
  EXPECT_EQ(screen_dpi(), 120);
  EXPECT_EQ(screen_width(), 2560);
  EXPECT_EQ(screen_height(), 1440);
  // Asking for the three figures must leave no context open, whatever was used to obtain them.
  // This also gives the count below a clean start of 0.
  EXPECT_EQ(display.open_handles(), 0);
  const platform::screen_handle dc = screen_dc_get();
  EXPECT_NE(dc, 0u);
  EXPECT_EQ(display.open_handles(), 1);
  screen_dc_release(dc);
  EXPECT_EQ(display.open_handles(), 0);
}

}  // namespace
