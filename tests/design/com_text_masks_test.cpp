#include "design/com_text_masks.h"

#include <gtest/gtest.h>

#include <string>

namespace dsn {
namespace {

TEST(DesignTextMasks, DateMasksRenderNumbersAndEnglishNames) {
  // 5 May 2010 was a Wednesday: weekday 4 counting Sunday as 1.
  const struct {
    const char* mask;
    int day, month, year, weekday;
    const char* expected;
    const char* why;
  } cases[] = {
      {"XFCAPDAY, D. XFCAPMON YYYY", 5, 5, 2010, 4, "Wednesday, 5. May 2010", "full names, day without zero"},
      {"dd.mm.yyyy", 5, 5, 2010, 4, "05.05.2010", "keywords ignore letter case"},
      {"YY", 5, 1, 2005, 1, "5", "two-digit year without a leading zero"},
      {"YY", 5, 1, 2026, 1, "26", ""},
      {"XSBIGDAY XSCAPDAY XSLOWDAY", 1, 1, 2000, 1, "SUN Sun sun", "short day names in three cases"},
      {"XFBIGDAY XFLOWDAY", 1, 1, 2000, 7, "SATURDAY saturday", "full day names"},
      {"XSBIGMON XSCAPMON XSLOWMON", 1, 9, 2000, 1, "SEP Sep sep", "short month names"},
      {"XFBIGMON XFLOWMON", 1, 12, 2000, 1, "DECEMBER december", "full month names"},
      {"DDMM Day", 5, 5, 2010, 4, "DDMM Day", "a letter run that is no keyword stays as written"},
      {"[XFCAPDAY|XFCAPMON]", 5, 13, 2010, 8, "[|]", "names out of range give no text"},
      {"M/D 2", 7, 3, 1999, 1, "3/7 2", "digits and punctuation are literal"},
  };
  for (const auto& c : cases) {
    cStrMask m;
    ASSERT_TRUE(m.CompileDateMask(c.mask));
    EXPECT_EQ(m.RenderDateMask(c.day, c.month, c.year, c.weekday), c.expected) << c.mask << ": " << c.why;
  }
}

TEST(DesignTextMasks, TimeMasksKeepSecondsAndLiteralsAsAsked) {
  const struct {
    const char* mask;
    int h, m, s;
    bool seconds, digits_only;
    const char* expected;
    const char* why;
  } cases[] = {
      {"HH:MM:SS", 7, 5, 9, true, false, "07:05:09", "two digits each"},
      {"HH:MM:SS", 7, 5, 9, false, false, "07:05:", "without seconds the colon before them stays"},
      {"HH.MM", 7, 5, 0, true, true, "0705", "digits only drops the dot"},
      {"h:m:s", 7, 5, 9, true, false, "7:5:9", "lower case is the keyword too, decimal without zeros"},
      {"H uhr MM", 23, 59, 0, true, true, "2359", "digits only drops letters that are no keyword"},
      {"H uhr MM", 23, 59, 0, true, false, "23 uhr 59", ""},
      {"YYYY HH", 1, 2, 3, true, false, "YYYY 01", "date keywords are literal in a time mask"},
  };
  for (const auto& c : cases) {
    cStrMask m;
    ASSERT_TRUE(m.CompileTimeMask(c.mask));
    EXPECT_EQ(m.RenderTimeMask(c.h, c.m, c.s, c.seconds, c.digits_only), c.expected)
        << c.mask << ": " << c.why;
  }
}

TEST(DesignTextMasks, CompilingAgainReplacesTheList) {
  cStrMask m;
  m.CompileDateMask("D.M.YYYY");
  m.CompileDateMask("YY");
  ASSERT_EQ(m.Instructions().size(), 1u);
  EXPECT_EQ(m.Instructions()[0].op, mopYear2);
  EXPECT_EQ(m.Instructions()[0].text, "YY");
  EXPECT_EQ(m.Find(mopDay), nullptr);
}

TEST(DesignTextMasks, NumberingTemplatesRenderLettersAndNumbers) {
  const struct {
    const char* text;
    int n;
    const char* expected;
    double x_offset;
    const char* why;
  } cases[] = {
      {"#[number]", -1, "1", 0, "no number and no test value: 1"},
      {"#[number]", 12, "12", 0, ""},
      {"#[number]", -7, "-7", 0, "only -1 stands for no number"},
      {"#[letter,test=3]", -1, "c", 0, "the test value stands in"},
      {"#[letter]", 30, "z", 0, "letters stop at z"},
      {"#[letter,big])", 2, "B)", 0, "upper case, then the literal"},
      {"#[ Letter , BIG ]", 2, "B", 0, "blanks skipped, names without case"},
      {"#[number,align=2]h", -1, "01h", 0, "zero-padded to two"},
      {"#[number,align=3]", 1234, "1234", 0, "padding never cuts"},
      {"#[number,x1ofs=-2.5]", 1, "1", -2.5, "the offset of the number 1"},
      {"#[number,x1ofs=-2.5]", 2, "2", 0, "no offset for other numbers"},
      {"#x", 1, "#x", 0, "a hash without a bracket stays"},
      {"no item", 1, "no item", 0, "a template without an item is a literal"},
      {"a#[bogus,big]b", 1, "ab", 0, "an unknown first item drops its bracket"},
      {"#[align=2]|#[big]", 1, "|", 0, "a bracket that begins with an option adds nothing"},
      {"#[number,bogus,align=2]", 3, "03", 0, "an unknown option is dropped, the others stay"},
      {"#[number]#[letter]", 2, "2b", 0, "two items side by side"},
      {"Nr. #", 1, "Nr. #", 0, "a trailing hash keeps the text before it"},
      {"x#[number", 1, "x", 0, "an unfinished bracket is dropped"},
      {"#[letter]", 0, "", 0, "numbers below 1 have no letter"},
  };
  for (const auto& c : cases) {
    cStrMask m;
    m.CompileNumbering(c.text);
    double x = 99;
    EXPECT_EQ(m.RenderNumbering(c.n, x), c.expected) << c.text << " n=" << c.n << ": " << c.why;
    EXPECT_EQ(x, c.x_offset) << c.text;
  }
}

TEST(DesignTextMasks, HugeAlignWidthsAreCut) {
  cStrMask m;
  m.CompileNumbering("#[number,align=1000000000]");
  double x = 0;
  EXPECT_EQ(m.RenderNumbering(5, x), std::string(cStrMask::cnMaxAlign - 1, '0') + "5");
}

TEST(DesignTextMasks, NumberingOptionsHangUnderTheirItem) {
  cStrMask m;
  m.CompileNumbering("(#[number, align = 2, test=7, x1ofs=1.5])");
  ASSERT_EQ(m.Instructions().size(), 3u);
  EXPECT_EQ(m.Instructions()[0].text, "(");
  const rMaskInstruction& number = m.Instructions()[1];
  EXPECT_EQ(number.op, mopNumber);
  ASSERT_NE(number.options, nullptr);
  ASSERT_EQ(number.options->Instructions().size(), 3u);
  EXPECT_EQ(number.options->Find(mopAlign)->integer, 2);
  EXPECT_EQ(number.options->Find(mopTest)->integer, 7);
  EXPECT_EQ(number.options->Find(mopX1Ofs)->number, 1.5);
  EXPECT_EQ(m.Instructions()[2].text, ")");
  double x = 0;
  EXPECT_EQ(m.RenderNumbering(-1, x), "(07)");
}

}  // namespace
}  // namespace dsn
