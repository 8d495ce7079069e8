/*
 * Checks the text readers beneath the SVG attributes: the number scanner, the length readers with
 * and without units, the number-or-percentage reader and the skipping of separators. The tests are
 * tables of texts with the expected values, and many rows hold input that has to be refused or
 * that ends a number early.
 */
#include "render/pmk_svg_grammar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace rnd;

namespace {

// Every number of a text, as the point-list and path-data readers see them.
std::vector<double> numbers(std::string_view text, bool* in_range = nullptr) {
  std::vector<double> out;
  // Set again on each call, so one flag can serve several calls in a row, as the range test does.
  if (in_range != nullptr) *in_range = true;
  svg_each_number(text, [&](const rSVGNumber& n) {
    // An out-of-range number is still added to the list; the flag alone reports it.
    if (!n.in_range && in_range != nullptr) *in_range = false;
    out.push_back(n.value);
  });
  return out;
}

TEST(SvgGrammar, NumbersReadAsEverySvgReaderReadsThem) {
  struct Case {
    const char* text;
    std::vector<double> values;
    const char* why;
  };
  // In "10-5.5.5" the minus ends 10, and the second dot ends -5.5 and starts .5. Characters that
  // begin no number are passed over, which is why "- 5" and "e5" both give 5.
  const Case cases[] = {
      {"10-5.5.5", {10, -5.5, 0.5}, "a sign or a second dot starts the next number"},
      {".5", {0.5}, "a fraction may start with its dot"},
      {"-.5", {-0.5}, ""},
      {"+3", {3}, "a plus sign is allowed"},
      {"5.", {5}, "a trailing dot belongs to the number"},
      {"5..5", {5, 0.5}, ""},
      {"1e5", {100000}, "an exponent without sign"},
      {"1.5e3", {1500}, "keeps every digit"},
      {"1.5e-3", {0.0015}, ""},
      {"1E+2", {100}, ""},
      {"2e", {2}, "an e without digits is not part of the number"},
      {"2e-", {2}, ""},
      {"2e-x", {2}, ""},
      {"1,2 3\t4\n5\r6", {1, 2, 3, 4, 5, 6}, "commas and every kind of white space separate"},
      {"1 , 2", {1, 2}, ""},
      {"0.5.5", {0.5, 0.5}, ""},
      {"-0", {0}, ""},
      {"007", {7}, ""},
      {"1e-400", {0}, "too small reads as zero"},
      {"123456789012345678901234567890", {1.2345678901234568e29}, "many digits"},
      {"- 5", {5}, "a sign apart from its digits is no number"},
      {".", {}, "a dot alone is no number"},
      {"e5", {5}, ""},
  };
  for (const Case& c : cases) {
    const std::vector<double> got = numbers(c.text);
    // Stops the test on a wrong count, since the loop below indexes both lists.
    ASSERT_EQ(got.size(), c.values.size()) << c.text << ": " << c.why;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i], c.values[i]) << c.text << " #" << i << ": " << c.why;
    }
  }
}

TEST(SvgGrammar, NumbersBeyondDoubleAreRefused) {
  bool in_range = true;
  numbers("1e999", &in_range);
  EXPECT_FALSE(in_range);
  // A double ends near 1.8e308, so 400 digits are too many.
  std::string long_digits(400, '9');
  numbers(long_digits, &in_range);
  EXPECT_FALSE(in_range);
  // About 1e-401: it falls below the smallest double and reads as zero, which is in range.
  numbers("0." + std::string(400, '0') + "1", &in_range);
  EXPECT_TRUE(in_range) << "a long fraction is small, not large";
  numbers("1e99999999999999999999", &in_range);
  EXPECT_FALSE(in_range) << "the exponent's digits cannot overflow the reader";
}

TEST(SvgGrammar, NumberLengthStopsWhereTheNumberEnds) {
  struct Case {
    const char* text;
    std::size_t pos, length;
  };
  // Length 0 means that no number starts at that position. In "10-5" position 2 is the minus, and
  // "-5" has length 2.
  const Case cases[] = {
      {"10-5", 0, 2}, {"10-5", 2, 2}, {"1.5.5", 0, 3}, {"1e5x", 0, 3}, {"1ex", 0, 1}, {"x1", 0, 0}, {"+", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(svg_number_at(c.text, c.pos).length, c.length) << c.text << " at " << c.pos;
}

TEST(SvgGrammar, SingleNumberAttributesTakeUserUnitsOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // em and % are refused here because this reader is given no font size or view to measure them
  // by.
  const Case cases[] = {
      {"2", true, 2},      {"2px", true, 2},   {" 2.5 ", true, 2.5}, {".5", true, 0.5},  {"+1", true, 1},
      {"1e2", true, 100},  {"-3", true, -3},   {"2PX", true, 2},     {"2em", false, 0},  {"50%", false, 0},
      {"1 2", false, 0},   {"", false, 0},     {"px", false, 0},     {"1e999", false, 0}, {"2 px", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no row expects, so a failing call has to write 0 itself.
    double v = -1;
    EXPECT_EQ(svg_length(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(SvgGrammar, LengthsTakeUnitsAndPercentagesOfTheView) {
  // A view of 300 x 400: its normalised diagonal is sqrt((300^2 + 400^2) / 2) = 353.55...
  const rSVGMeasure view{300, 400, 10};
  struct Case {
    const char* text;
    eSVGAxis axis;
    bool ok;
    double value;
  };
  // All absolute units go through 96 to the inch: 72pt, 25.4mm and 2.54cm are one inch, and a pica
  // is 16. 1e308in is a valid number, but times 96 it leaves the range of a double and is refused.
  const Case cases[] = {
      {"10%", eSVGAxis::x, true, 30},
      {"10%", eSVGAxis::y, true, 40},
      {"10%", eSVGAxis::other, true, 35.35533905932738},
      {"1in", eSVGAxis::x, true, 96},
      {"2.54CM", eSVGAxis::x, true, 96},
      {"25.4mm", eSVGAxis::x, true, 96},
      {"72pt", eSVGAxis::x, true, 96},
      {"1pc", eSVGAxis::x, true, 16},
      {"2em", eSVGAxis::x, true, 20},
      {"2ex", eSVGAxis::x, true, 10},
      {" -3px ", eSVGAxis::x, true, -3},
      {"7", eSVGAxis::x, true, 7},
      {"2 px", eSVGAxis::x, false, 0},
      {"2 %", eSVGAxis::x, false, 0},
      {"2q", eSVGAxis::x, false, 0},
      {"2pxx", eSVGAxis::x, false, 0},
      {"", eSVGAxis::x, false, 0},
      {"1e308in", eSVGAxis::x, false, 0},
      {"%", eSVGAxis::x, false, 0},
  };
  for (const Case& c : cases) {
    double v = -1;
    EXPECT_EQ(svg_length_in(c.text, view, c.axis, v), c.ok) << c.text;
    EXPECT_NEAR(v, c.value, 1e-9) << c.text;
  }
}

TEST(SvgGrammar, NumbersOrPercentagesAnswerFractions) {
  struct Case {
    const char* text;
    bool ok, percent;
    double value;
  };
  // Percentages are divided by 100 but not clamped, so 150% gives 1.5; limits are left to the
  // caller.
  const Case cases[] = {{"0.5", true, false, 0.5}, {"50%", true, true, 0.5}, {" 150% ", true, true, 1.5},
                        {"-2", true, false, -2},   {"5 %", false, false, 0}, {"half", false, false, 0},
                        {"1px", false, false, 0},  {"", false, false, 0}};
  for (const Case& c : cases) {
    double v = -1;
    // Starts as the opposite of the expected flag, so the call must write it to pass.
    bool percent = !c.percent;
    EXPECT_EQ(svg_number_or_percent(c.text, v, &percent), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    if (c.ok) {
      EXPECT_EQ(percent, c.percent) << c.text;
    }
  }
}

TEST(SvgGrammar, ListSeparatorIsBlanksWithAtMostOneComma) {
  // Blank, comma, blank make 3. In ",,5" the second comma is not skipped, so the answer is 1.
  EXPECT_EQ(svg_skip_comma_space(" , 5", 0), 3u);
  EXPECT_EQ(svg_skip_comma_space(",,5", 0), 1u);
  EXPECT_EQ(svg_skip_comma_space("5", 0), 0u);
  EXPECT_EQ(svg_skip_space("\t\r\n x", 0), 4u);
}

}  // namespace
