/*
 * Checks that a form's saved placement survives being written as markup text and read back.
 * write() turns a configuration into a string, parse() tokenizes a string and returns its first
 * structure token, and Read() starts at that token. Read() takes the cursor by reference: on a
 * match it moves it to the end of the block, otherwise it leaves it alone.
 */
#include "gui/nrv_commons.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/pmk_encoding.h"
#include "framework/pmk_startup.h"
#include "markup/rnmk_parser.h"

namespace {

class FormConfig : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite.
  static void SetUpTestSuite() { pmk::framework_startup(); }

  static std::string write(const gui::rFormConfig& c, const char* label) {
    pmk::cWriteFlow flow;
    EXPECT_TRUE(flow.CreateNew());
    c.Write(flow, "  ", label);
    // The size is known only after writing. The flow then stands at its end, so it is rewound
    // before reading.
    std::string out(size_t(flow.Written()), '\0');
    EXPECT_TRUE(flow.Seek(0) && flow.Read(out.data(), int32_t(out.size())));
    return out;
  }

  // The first structure of the text.
  const mkp::rRMToken* parse(const std::string& text) {
    // Callers pass temporaries, so the text is kept in the fixture while its tokens are in use. A
    // second parse replaces it, and tokens from the first should not be used after that.
    source_ = text;
    encoding_.AttachCharString(source_, 0);
    EXPECT_TRUE(parser_.OpenEncoding(&encoding_));
    for (const mkp::rRMToken* t = parser_.FirstToken(); t != nullptr; t = t->next)
      if (t->kind == mkp::RMT_STRUCTURE) return t;
    return nullptr;
  }

  // Declared first so that the text is destroyed last, after the parser and the encoding that work
  // on it.
  std::string source_;
  pmk::cEncoding encoding_;
  mkp::cParserRunemark parser_;
};

TEST_F(FormConfig, InitialValueIsUnknownEverywhere) {
  gui::rFormConfig c;
  c.Init();
  // The flag starts at 0, the coordinates and sizes at -1.
  EXPECT_EQ(c.maximized, 0);
  EXPECT_EQ(c.x, -1);
  EXPECT_EQ(c.ch, -1);
}

TEST_F(FormConfig, WrittenBlockLineByLine) {
  const gui::rFormConfig c{1, 10, -20, 300, 400, 290, 380};
  EXPECT_EQ(
      write(c, "form_cals"),
      "  ~[FormConfig@form_cals]\r\n    ~<max=yes>\r\n    ~<x  =10>\r\n    ~<y  =-20>\r\n    ~<w  =300>\r\n"
      "    ~<h  =400>\r\n    ~<cw =290>\r\n    ~<ch =380>\r\n  ~]\r\n");
  // An empty label drops the @ as well. The line has 2 + 2 + 10 + 1 + 2 = 17 characters, line end
  // included.
  EXPECT_EQ(write(c, "").substr(0, 17), "  ~[FormConfig]\r\n");
}

TEST_F(FormConfig, ReadBackRestoresAllSevenValues) {
  const gui::rFormConfig written{1, 10, -20, 300, 400, 290, 380};
  // The value after the block shows whether reading runs past the end.
  const mkp::rRMToken* cursor = parse(write(written, "form_cals") + "~<after=1>\r\n");
  gui::rFormConfig read;
  read.Init();
  // The label matches despite its capitals and trailing blanks.
  ASSERT_TRUE(read.Read(cursor, "FORM_CALS  "));
  EXPECT_TRUE(read == written);
  EXPECT_EQ(cursor->kind, mkp::RMT_STRUCTURE_END);
}

TEST_F(FormConfig, AnotherLabelReadsFalseAndChangesNothing) {
  const mkp::rRMToken* cursor = parse(write({0, 1, 2, 3, 4, 5, 6}, "form_cals"));
  const mkp::rRMToken* before = cursor;
  gui::rFormConfig read;
  read.Init();
  EXPECT_FALSE(read.Read(cursor, "form_evli"));
  // An unmoved cursor lets the caller try the same block under another label.
  EXPECT_EQ(cursor, before);
  EXPECT_EQ(read.x, -1);
}

// A block lacking values keeps them; a block with nothing between begin and end must not swallow
// the document after it.
TEST_F(FormConfig, MissingValuesKeptAndEmptyBlockEndsAtItsEnd) {
  const mkp::rRMToken* cursor = parse("~[FormConfig@a]\r\n  ~<x  =7>\r\n~]\r\n");
  gui::rFormConfig read;
  read.Init();
  ASSERT_TRUE(read.Read(cursor, "a"));
  EXPECT_EQ(read.x, 7);
  // The block has no w, so the -1 from Init() remains.
  EXPECT_EQ(read.w, -1);
  // Here the token after the begin is already the end, and x=1 lies outside the block.
  const mkp::rRMToken* empty = parse("~[FormConfig@a]~]~<x=1>");
  ASSERT_TRUE(read.Read(empty, "a"));
  EXPECT_EQ(empty->kind, mkp::RMT_STRUCTURE_END);
}

}  // namespace
