/*
 * Exercises the headless print service and the replacement of the current one. A printer
 * registered with add_printer is opened through create_context, and rows drawn on a started page
 * can be read back as pixels from documents() once the document has ended.
 */
#include "platform/printing.h"

#include <gtest/gtest.h>

namespace {

TEST(Printing, DefaultServiceHasNoPrintersAndInstallingRestores) {
  platform::print_service& none = platform::current_print_service();
  EXPECT_EQ(none.default_printer(), "");
  EXPECT_FALSE(none.printer_settings("any").has_value());
  EXPECT_EQ(none.create_context("d", "any", "p", {}), nullptr);
  EXPECT_FALSE(none.print_dialog({}).ok);
  platform::headless_printing printing;
  {
    // Declared after the service it installs and in an inner block, so the old service is back
    // while printing still exists.
    platform::scoped_print_service installed(printing);
    EXPECT_EQ(&platform::current_print_service(), &printing);
  }
  EXPECT_EQ(&platform::current_print_service(), &none);
}

// Rows are taken as B, G, R (the fourth byte of 32-bit rows unused) and cut to the page.
TEST(Printing, HeadlessPagesCaptureRowsAsBlueGreenRed) {
  platform::headless_printing printing;
  platform::headless_printing::printer p;
  p.device = "P";
  p.driver = "D";
  p.caps.printable_width = 4;
  p.caps.printable_height = 2;
  printing.add_printer(p);
  auto context = printing.create_context("D", "P", "", {});
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->draw_rows(0, 0, 1, 1, nullptr, 0, 24), 0);  // no page yet
  ASSERT_GT(context->start_doc("doc"), 0);
  ASSERT_GT(context->start_page(), 0);
  const uint8_t rows[2][8] = {{1, 2, 3, 99, 4, 5, 6, 99}, {7, 8, 9, 99, 10, 11, 12, 99}};
  // Two pixels a row, drawn at x 3 on a page 4 wide: the first lands in column 3 and the second is
  // cut off, yet both rows count as taken. Bytes 1, 2, 3 read back as 0x030201, and column 2 stays
  // white.
  EXPECT_EQ(context->draw_rows(3, 0, 2, 2, &rows[0][0], 8, 32), 2);
  ASSERT_GT(context->end_page(), 0);
  ASSERT_GT(context->end_doc(), 0);
  const auto docs = printing.documents();
  ASSERT_EQ(docs.size(), 1u);
  const auto& page = docs[0].pages.at(0);
  EXPECT_EQ(page.rgb_at(3, 0), 0x030201u);
  EXPECT_EQ(page.rgb_at(3, 1), 0x090807u);
  EXPECT_EQ(page.rgb_at(2, 0), 0xFFFFFFu);
  EXPECT_TRUE(docs[0].ended);
}

}  // namespace
