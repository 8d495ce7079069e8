/*
 * Runs the conversion routines between text and numbers, booleans, dates and times, mostly through
 * tables of inputs and expected results. The writers replace whatever the output string held. The
 * readers report no error: text they cannot read gives zero, false or a cleared record, so a
 * caller cannot tell "0" from bad input by the result alone. Flag, kind and mode values are passed
 * as plain numbers, and the tables show how they combine.
 */
#include "framework/pmk_convert.h"

#include "framework/pmk_datetime.h"
#include "framework/pmk_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace pmk;

namespace {

using namespace std::string_literals;

using StringFn = void (*)(std::string_view, std::string&);

// The input is a std::string rather than a char pointer so that rows written with the s suffix
// keep their embedded zero characters.
struct StringCase {
  const char* name;
  StringFn fn;
  std::string input;
  std::string expected;
};

TEST(StringRoutines, Table) {
  const std::string long_text = std::string(300, 'a') + "  ";
  // Only blanks are trimmed by string_trim, so tabs stay and protect the blanks inside them;
  // string_trim_right also drops trailing zeros. For bars, a pair is taken before a single one,
  // from left to right: "|||x" becomes "~(p)" for the first two, then "~)" for the third.
  const StringCase cases[] = {
      {"trim keeps inner runs", string_trim, "  two  words  ", "two  words"},
      {"trim blanks only", string_trim, "\t x \t", "\t x \t"},
      {"trim all blanks", string_trim, "   ", ""},
      {"trim_right zeros and blank", string_trim_right, "name\0\0 "s, "name"},
      {"trim_right inner zero stays", string_trim_right, "a\0b "s, "a\0b"s},
      {"upper a-z only", string_upper, "abz AZ \xE9\xFF{", "ABZ AZ \xE9\xFF{"},
      {"upper_trim key form", string_upper_trim, "Config \0 "s, "CONFIG"},
      {"upper_trim leading blanks stay", string_upper_trim, "  x", "  X"},
      {"upper_trim long text", string_upper_trim, long_text, std::string(300, 'A')},
      {"double quotes", string_double_quotes, "say \"hi\"", "say \"\"hi\"\""},
      {"backslash added", path_add_backslash, "C:\\dir", "C:\\dir\\"},
      {"backslash kept", path_add_backslash, "C:\\dir\\", "C:\\dir\\"},
      {"backslash empty", path_add_backslash, "", ""},
      {"extension", string_extension, "a.b\\name.tar.gz", ".gz"},
      {"extension none", string_extension, "README", ""},
      {"extension dot only", string_extension, "name.", "."},
      {"bars", markup_from_bars, "a||b|c|", "a~(p)b~)c~)"},
      {"bars triple", markup_from_bars, "|||x", "~(p)~)x"},
      {"bars none", markup_from_bars, "plain", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "stale";
    c.fn(c.input, out);
    EXPECT_EQ(out, c.expected);
    // The out text may be the input itself.
    std::string in_place = c.input;
    // The input view points into the string being written, so a routine that clears its output
    // before it has finished reading would lose the text.
    c.fn(in_place, in_place);
    EXPECT_EQ(in_place, c.expected);
  }
}

TEST(StringRoutines, FillRemoveAndThousands) {
  std::string out;
  string_fill('*', 3, out);
  EXPECT_EQ(out, "***");
  // A negative count acts as zero and still clears the previous content.
  string_fill('*', -2, out);
  EXPECT_EQ(out, "");
  string_remove_char("a-b-c-", '-', out);
  EXPECT_EQ(out, "abc");
  string_remove_char(std::string(400, '-') + "z", '-', out);
  EXPECT_EQ(out, "z");
  // Groups of three are counted from the right, so "1234567" starts with a group of one digit,
  // while "123456" gets no leading separator.
  const std::pair<const char*, const char*> groups[] = {
      {"", ""}, {"1", "1"}, {"123", "123"}, {"1234", "1,234"}, {"123456", "123,456"}, {"1234567", "1,234,567"}};
  for (const auto& [digits, expected] : groups) {
    string_thousands(digits, false, out);
    EXPECT_EQ(out, expected);
  }
  string_thousands("1234567", true, out);
  EXPECT_EQ(out, "1.234.567");
}

TEST(Pchar, LengthsAndEmptiness) {
  EXPECT_EQ(pchar_length(nullptr), 0u);
  EXPECT_EQ(pchar_length("abc"), 3u);
  // The wide forms count code units, not bytes: four here, although the text takes eight bytes.
  EXPECT_EQ(pwidechar_length(u"abcd"), 4u);
  EXPECT_EQ(pucs4_length(U"ab"), 2u);
  EXPECT_EQ(pucs4_length(nullptr), 0u);
  EXPECT_TRUE(pchar_is_empty(""));
  EXPECT_TRUE(pchar_is_empty(nullptr));
  EXPECT_FALSE(pchar_is_empty(" "));
  std::string out = "x";
  pchar_to_string(nullptr, out);
  EXPECT_EQ(out, "");
  pchar_upper_trim("  key name  ", out);
  EXPECT_EQ(out, "  KEY NAME");
}

TEST(Pchar, DuplicateMakesOwnedCopy) {
  const char text[] = "owned";
  char* copy = pchar_duplicate(text);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, text);
  EXPECT_STREQ(copy, "owned");
  EXPECT_TRUE(mem_free(copy));
  EXPECT_EQ(pchar_duplicate(nullptr), nullptr);

  // Starts from a non-null value, so the null seen afterwards must have been written by the call.
  // A null source is a success with a null result, whereas "" yields an allocated empty text that
  // has to be freed.
  char* out = reinterpret_cast<char*>(1);
  EXPECT_TRUE(pchar_duplicate_to(nullptr, out));
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(pchar_duplicate_to("", out));
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "");
  mem_free(out);

  // Makes the next allocation fail. At this point out still holds the address freed above, so the
  // null check proves that a failure overwrites it.
  mem_alloc_fault(0, 1);
  EXPECT_FALSE(pchar_duplicate_to("x", out));
  EXPECT_EQ(out, nullptr);
  // Switches the fault off again so that later allocations are not affected.
  mem_alloc_fault(0, 0);
}

struct IntCase {
  std::uint16_t flags;
  std::int32_t width;
  std::int64_t value;
  const char* expected;
};

TEST(IntToText, FlagsTable) {
  // Flag 2 groups, 8 changes the separator to a dot, and 4 pads with zeros. The width counts
  // digits only, not the sign or separators: 1234 at width 6 is padded to 001234 and then grouped
  // as "001,234". INT64_MIN needs care because its magnitude does not fit in a signed 64-bit
  // value.
  const IntCase cases[] = {
      {0, 0, 0, "0"},
      {0, 0, -42, "-42"},
      {2, 0, 1234567, "1,234,567"},
      {2 | 8, 0, 1234567, "1.234.567"},
      {8, 0, 1234567, "1234567"},  // flag 8 alone does not group
      {4, 3, -5, "-005"},
      {4, 2, 12345, "12345"},  // no cut to the width
      {4 | 2, 6, 1234, "001,234"},
      {0, 0, INT64_MIN, "-9223372036854775808"},
      {2, 0, INT64_MAX, "9,223,372,036,854,775,807"},
      {4, 1 << 30, 1, nullptr},  // an absurd width is bounded
  };
  for (const auto& c : cases) {
    std::string out;
    int_to_text(c.flags, c.width, out, c.value);
    if (c.expected != nullptr) {
      EXPECT_EQ(out, c.expected) << c.value;
    } else {
      // The exact text is left open for this row; only an upper limit on its length is required.
      EXPECT_LE(out.size(), 8192u);
    }
  }
}

struct FloatCase {
  std::int32_t decimals;
  std::uint16_t flags;
  std::int32_t width;
  double value;
  const char* expected;
};

TEST(FloatToText, PlainRoundsHalfAwayFromZero) {
  // The ties 0.125, 2.5 and 1.0625 are exact in binary, so they show the rounding rule itself;
  // rounding half to even would give "0.12" and "2" for the first two. 1e20 lies beyond the 64-bit
  // integer range, so the whole part cannot go through such an integer.
  const FloatCase cases[] = {
      {2, 0, 0, 0.125, "0.13"},  // an exact binary tie rounds away from zero
      {2, 0, 0, -0.125, "-0.13"},
      {0, 0, 0, 2.5, "3"},
      {0, 0, 0, 0.5, "1"},
      {0, 0, 0, -2.5, "-3"},
      {3, 0, 0, 1.0625, "1.063"},
      {2, 0, 0, 2.675, "2.67"},  // 2.675 is stored just below the tie
      {2, 0, 0, 1.005, "1.00"},  // likewise
      {2, 0, 0, 3.14159, "3.14"},
      {4, 0, 0, 1, "1.0000"},
      {0, 0, 0, 1e20, "100000000000000000000"},
      {-3, 0, 0, 7.6, "8"},  // negative decimals count as 0
  };
  for (const auto& c : cases) {
    std::string out;
    float_to_text(c.decimals, c.flags, c.width, c.value, out);
    EXPECT_EQ(out, c.expected) << c.value;
  }
}

TEST(FloatToText, FlagsTable) {
  // Flag 0x80 rounds to four decimals and then drops trailing zeros and a bare point. With flag 4
  // the width covers the whole part alone, so -3.25 at width 3 gives "-003.3". In 1.996 with two
  // decimals, the fraction rounds to 100 hundredths and must carry into the whole part, giving
  // "2.00".
  const FloatCase cases[] = {
      {0, 0x80, 0, 1.25, "1.25"},
      {0, 0x80, 0, 2.0, "2"},
      {0, 0x80, 0, 0.00004, "0"},
      {0, 0x80, 0, 0.00005, "0.0001"},  // 0.5 units of 1/10000 round up
      {0, 0x80, 0, 1.23456, "1.2346"},
      {0, 0x80, 0, -10.5, "-10.5"},
      {9, 0x80, 0, 100, "100"},  // the decimals argument is replaced
      {2, 2, 0, 1234567.891, "1,234,567.89"},
      {2, 2 | 8, 0, 1234567.891, "1.234.567,89"},
      {1, 4, 5, 3.25, "00003.3"},
      {1, 4, 3, -3.25, "-003.3"},
      {0, 4, 3, 7.9, "007"},  // no decimals: the whole part after truncation
      {2, 4, 1, 1.996, "2.00"},  // the fraction reaching a whole unit carries
      {6, 2, 0, 0.5, "0.500000"},
      {0, 2 | 0x80, 0, 1234.5, "1,234.5"},
      {0, 4 | 0x80, 4, 12, "0012"},
  };
  for (const auto& c : cases) {
    std::string out;
    float_to_text(c.decimals, c.flags, c.width, c.value, out);
    EXPECT_EQ(out, c.expected) << c.value << " flags " << c.flags;
  }
}

TEST(FloatToText, NonFiniteGivesEmptyText) {
  std::string out = "x";
  float_to_text(2, 0, 0, INFINITY, out);
  EXPECT_EQ(out, "");
  float_to_text(2, 4, 3, NAN, out);
  EXPECT_EQ(out, "");
}

TEST(BoolText, StylesAndNormalize) {
  struct Case {
    std::uint8_t value;
    int style;
    const char* expected;
  };
  // Only the value 1 gives the true word: 2 writes "off" and 255 writes "false". A byte that may
  // hold another nonzero value has to pass through bool_normalize first, which turns 7 into 1.
  const Case cases[] = {{1, 8, "yes"}, {0, 8, "no"}, {1, 9, "on"}, {2, 9, "off"}, {1, 0, "true"}, {255, 3, "false"}};
  for (const auto& c : cases) {
    std::string out;
    bool_to_text(c.value, c.style, out);
    EXPECT_EQ(out, c.expected);
  }
  EXPECT_EQ(bool_normalize(0), 0);
  EXPECT_EQ(bool_normalize(7), 1);

  // Case is ignored but the whole text must match; surrounding blanks are not trimmed and "1" is
  // not accepted.
  const std::pair<const char*, bool> reads[] = {{"YES", true}, {"true", true}, {"On", true},  {" yes", false},
                                                {"yes ", false}, {"1", false},  {"", false}, {"truex", false}};
  for (const auto& [text, expected] : reads) EXPECT_EQ(text_to_bool(text), expected) << text;
}

TEST(TextToInt, KeepsSignAndDigitsThenChecksKind) {
  struct Case {
    const char* text;
    int kind;
    int mode;
    std::int64_t expected;
  };
  // Characters other than digits and minus are dropped, so " -45 px" reads as -45, but a minus
  // after a digit makes the text unreadable. For a value outside the kind's range, mode 10 returns
  // the nearest limit (300 becomes 255) and mode 0 returns 0.
  const Case cases[] = {
      {"123", 1, 0, 123},        {" -45 px", 1, 0, -45},     {"1,234", 1, 0, 1234},
      {"", 1, 0, 0},             {"-", 1, 0, 0},             {"12-3", 1, 0, 0},
      {"300", 4, 10, 255},       {"300", 4, 0, 0},           {"99999999999999999999", 0, 0, 0},
      {"-9223372036854775808", 0, 0, INT64_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(text_to_int(c.text, c.kind, c.mode), c.expected) << c.text;
}

TEST(HexToInt, Table) {
  struct Case {
    const char* text;
    int kind;
    int mode;
    std::int64_t expected;
  };
  // Blanks are skipped, but a letter beyond F makes the whole text 0, unlike the decimal reader,
  // which drops letters. Mode 4 narrows before the kind is checked: FFFFFFFF becomes -1, which
  // kind 1 accepts and kind 2 refuses, while without mode 4 kind 1 refuses 4294967295.
  const Case cases[] = {
      {"ff", 0, 0, 255},
      {"-1A", 0, 0, -26},
      {"1G", 0, 0, 0},
      {"F F", 0, 0, 255},
      {"", 0, 0, 0},
      {"-", 0, 0, 0},
      {"1-2", 0, 0, 0},
      {"FFFFFFFF", 0, 4, -1},           // mode 4: the low 32 bits as a signed value
      {"FFFFFFFF", 0, 0, 4294967295LL},
      {"FFFFFFFF", 1, 4, -1},           // -1 is what the kind check sees
      {"FFFFFFFF", 2, 4, 0},
      {"FFFFFFFF", 1, 0, 0},
      {"7fffffffffffffff", 0, 0, INT64_MAX},
      {"00000000000000000001", 0, 0, 1},  // leading zeros do not count
      {"10000000000000000", 0, 0, 0},     // seventeen digits cannot be held
  };
  for (const auto& c : cases) EXPECT_EQ(hex_to_int(c.text, c.kind, c.mode), c.expected) << c.text;
}

TEST(TextToFloat, CommaRulesAndRangeKinds) {
  struct Case {
    const char* text;
    int kind;
    std::uint16_t flags;
    double expected;
  };
  // A single comma with no dot after it is decimal; a dot behind it or a second comma makes commas
  // group separators. Flag 0x400 returns the nearest limit instead of 0. For kind 12 that limit is
  // 2^63, because a double cannot hold 9223372036854775807, so the result may be one above the
  // largest 64-bit integer.
  const Case cases[] = {
      {"1,5", 0, 0, 1.5},
      {"1,234.5", 0, 0, 1234.5},
      {"1.234,5", 0, 8, 1234.5},
      {"1.234,5", 0, 0, 1234.5},  // one comma, no dot after it: the comma is decimal
      {"1,234,567", 0, 0, 1234567},
      {"  -2.5e3", 0, 0, -2500},
      {"1 000.25", 0, 0, 1000.25},
      {"1e+2", 0, 0, 100},
      {"abc", 0, 0, 0},
      {"+5", 0, 0, 0},
      {"5x", 0, 0, 0},
      {"", 0, 0, 0},
      {"1-2", 0, 0, 0},
      {"1e999", 0, 0, 0},
      {"3000000000", 11, 0, 0},
      {"3000000000", 11, 0x400, 2147483647.0},
      {"-3000000000", 11, 0x400, -2147483648.0},
      {"-3000000000", 11, 0, 0},
      {"3000000000", 12, 0, 3e9},
      {"1e19", 12, 0x400, 9223372036854775808.0},
      {"1e19", 12, 0, 0},
  };
  // Compares doubles exactly, which works because the expected values are all representable
  // without rounding.
  for (const auto& c : cases) EXPECT_EQ(text_to_float(c.text, c.kind, c.flags), c.expected) << c.text;
}

TEST(DateTimeText, WritesFixedWidths) {
  std::string out;
  rDate d{};
  d.day = 4;
  d.month = 7;
  d.year = 987;
  date_to_text(d, out);
  EXPECT_EQ(out, "04.07.0987");
  rTime t{};
  t.hour = 9;
  t.minute = 5;
  t.second = 0;
  // The milliseconds are dropped, not rounded: 999 must not turn the time into 09:05:01.
  t.millisecond = 999;
  time_to_text(t, out);
  EXPECT_EQ(out, "09:05:00");
}

TEST(DateTimeText, ReadsDatesAndZeroesUnreadableOnes) {
  struct Case {
    const char* text;
    int day, month, year;
  };
  // Exactly two dots are required, and an empty part counts as 0. The limits come from the field
  // sizes and not from the calendar, so 255.255.65535 is accepted; the caller has to check that
  // the date exists.
  const Case cases[] = {
      {"24.12.2020", 24, 12, 2020},
      {"1.2.3", 1, 2, 3},
      {"24.12.", 24, 12, 0},  // an empty year part gives year 0
      {"..", 0, 0, 0},
      {"24.12", 0, 0, 0},     // no second "."
      {"24.12.20x0", 0, 0, 0},
      {"24.12.2020.", 0, 0, 0},
      {" 24.12.2020", 0, 0, 0},
      {"-1.12.2020", 0, 0, 0},
      {"300.12.2020", 0, 0, 0},  // a day beyond its byte must not wrap to 44
      {"255.255.65535", 255, 255, 65535},
      {"24.256.2020", 0, 0, 0},
      {"24.12.65536", 0, 0, 0},
      {"00024.012.02020", 24, 12, 2020},
      {"99999999999999999999.1.1", 0, 0, 0},
  };
  for (const auto& c : cases) {
    rDate d{};
    d.weekday = 3;
    text_to_date(c.text, d);
    EXPECT_EQ(d.day, c.day) << c.text;
    EXPECT_EQ(d.month, c.month) << c.text;
    EXPECT_EQ(d.year, c.year) << c.text;
    EXPECT_EQ(d.weekday, 0) << c.text;  // the whole record is cleared first
  }
}

TEST(DateTimeText, ReadsTimesAndZeroesUnreadableOnes) {
  struct Case {
    const char* text;
    int hour, minute, second;
  };
  // The hour may use its full 16 bits, so 65535 is read but 70000 is refused instead of wrapping
  // to 4464.
  const Case cases[] = {
      {"23:59:07", 23, 59, 7}, {"7:5:", 7, 5, 0}, {"7:5", 0, 0, 0}, {"70000:1:1", 0, 0, 0},
      {"65535:0:0", 65535, 0, 0}, {"1:2:3:4", 0, 0, 0}, {"1.2.3", 0, 0, 0},
  };
  for (const auto& c : cases) {
    rTime t{};
    // The text has no milliseconds part, so this preset value shows whether the record is cleared.
    t.millisecond = 5;
    text_to_time(c.text, t);
    EXPECT_EQ(t.hour, c.hour) << c.text;
    EXPECT_EQ(t.minute, c.minute) << c.text;
    EXPECT_EQ(t.second, c.second) << c.text;
    EXPECT_EQ(t.millisecond, 0) << c.text;
  }
}

TEST(Power, Table) {
  struct Case {
    double base, exponent, expected;
  };
  // A negative base with a fractional exponent has no real result and gives 0 rather than NaN.
  const Case cases[] = {
      {5, 0, 1}, {0, 3, 0}, {2, 10, 1024}, {10, -2, 0.01}, {9, 0.5, 3}, {-2, 3, -8}, {-2, 2, 4}, {-2, 0.5, 0},
      {2, 1e6, INFINITY}, {2, -1e6, 0},
  };
  for (const auto& c : cases) {
    const double r = power(c.base, c.exponent);
    // Infinity needs its own branch, since infinity minus infinity is NaN and no tolerance would
    // accept it.
    if (std::isinf(c.expected)) {
      EXPECT_TRUE(std::isinf(r));
    } else {
      // The tolerance scales with the expected value, so an expected 0 must be met exactly.
      EXPECT_NEAR(r, c.expected, 1e-12 * std::fabs(c.expected)) << c.base << "^" << c.exponent;
    }
  }
}

TEST(Localize, PassesTextThrough) {
  std::string out;
  // The text comes back unchanged whether the number passed is 42 or 0.
  localize_caption("Set Alarm", 42, out);
  EXPECT_EQ(out, "Set Alarm");
  localize_message("Stop Sound", 0, out);
  EXPECT_EQ(out, "Stop Sound");
}

}  // namespace
