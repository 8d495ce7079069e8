/*
 * Drives rDataFeed, which delivers text from strings, zero-terminated arrays, buffers, stream
 * regions or encodings as one code point per call. Opening a feed already returns its first value,
 * and feed_next then continues until a negative code ends the run; a feed opened as insertable
 * also replaces ~(...) expressions by the characters they produce. The helpers collect such a run
 * into a string plus the ending code. The last test calls rnmk_insertable_parse directly, on
 * expressions without the surrounding ~( ).
 */
#include "framework/pmk_encoding_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/pmk_encoding.h"
#include "framework/pmk_encoding_expression.h"
#include "framework/pmk_memory_flow.h"

using namespace pmk;

namespace {

// What a feed delivers from its first value on, and the value that ended it.
struct Delivered {
  std::u32string points;
  int32_t end = 0;
};

// Takes the value that the open call returned, because that call has already delivered the first
// character. A negative first value leaves points empty and becomes end. The guard turns a feed
// that doesn't stop into a failed comparison instead of a hang.
Delivered drain(rDataFeed& feed, int32_t first) {
  Delivered d;
  int32_t v = first;
  for (int guard = 0; v >= 0 && guard < 10000; ++guard) {
    d.points += static_cast<char32_t>(v);
    v = feed_next(&feed);
  }
  d.end = v;
  return d;
}

Delivered read_all(const std::string& text, bool insertable) {
  rDataFeed feed;
  const Delivered d = drain(feed, feed_open_charstring(text, &feed, insertable));
  feed_close(&feed);
  return d;
}

struct ExpressionCase {
  const char* text;
  std::u32string delivered;
};

TEST(Feed, InsertableTextDeliversWhatItsExpressionsStandFor) {
  // In the first case $41 is hexadecimal for 65, 'A', the quoted text adds two characters and %100
  // is decimal 100, 'd'. Names ignore letter case, a doubled quote stands for one, and parts may
  // be separated by a plus, a semicolon, blanks or nothing.
  const ExpressionCase cases[] = {
      {"a~($41 + \"bc\" + %100)z", U"aAbcdz"},
      {"a~(nbsp)b", U"a\u00A0b"},
      {"a~(NbSp)b", U"a\u00A0b"},
      {"a~($263A)b", U"a\u263Ab"},
      {"~($1F600)", U"\U0001F600"},
      {"~(\"a\"\"b\")", U"a\"b"},
      {"~( $41 ; $42 )", U"AB"},
      {"~()x", U"x"},
      {"~(  )x", U"x"},
      {"~(~)", U"~"},
      {"~(\"a\" $42%67)", U"aBC"},
      {"a~b", U"a~b"},
      {"ab~", U"ab~"},
      {"~~(nbsp)", U"~\u00A0"},
      // A failed expression comes out once, as written (leading blanks dropped).
      {"~(foo)x", U"~(foo)x"},
      {"~($123456789)", U"~($123456789)"},
      {"~(%12345678901)", U"~(%12345678901)"},
      {"~(nbsp x)", U"~(nbsp x)"},
      {"~(\"a\" b)", U"~(\"a\" b)"},
      {"~(a(b)c)z", U"~(a(b)c)z"},
      {"~( 1 )", U"~(1)"},
      {"~(foo;$41)", U"~(foo)A"},
      {"~($)", U"~($)"},  // a number needs a digit
      // An expression cut off by the end of the text passes through instead of vanishing.
      {"a~($41", U"a~($41"},
      {"a~(", U"a~("},
      {"a~(b  ", U"a~(b  "},
  };
  for (const auto& c : cases) {
    const Delivered d = read_all(c.text, true);
    EXPECT_EQ(d.points, c.delivered) << c.text;
    // A failed expression is not reported as an error: its text has been delivered and the feed
    // still finishes with the ordinary end code.
    EXPECT_EQ(d.end, errEncoding_NoDataAtThatPosition) << c.text;
  }
}

TEST(Feed, PlainTextDeliversEveryCharacterUnchanged) {
  const std::string text = "a~($41)b~(nbsp)";
  const Delivered d = read_all(text, false);
  EXPECT_EQ(d.points, std::u32string(text.begin(), text.end()));
  EXPECT_EQ(d.end, -2);
}

TEST(Feed, BytesAboveTheAsciiRangeStayUnsigned) {
  // As a signed char 0xFF would arrive as -1, which reads as an error code and would end the run.
  const Delivered d = read_all("\xE9\xFF", false);
  EXPECT_EQ(d.points, U"\u00E9\u00FF");
}

TEST(Feed, RestartDeliversTheFirstCharacterAgainAndLengthCountsUnits) {
  const std::string text = "abc";
  rDataFeed feed;
  EXPECT_EQ(feed_open_charstring(text, &feed, false), 'a');
  EXPECT_EQ(feed_length(&feed), 3);
  EXPECT_EQ(feed_next(&feed), 'b');
  EXPECT_EQ(feed_restart(&feed), 'a');
  EXPECT_EQ(drain(feed, feed_next(&feed)).points, U"bc");
  EXPECT_EQ(feed_length(&feed), 3);
  EXPECT_TRUE(feed_close(&feed));
  EXPECT_EQ(feed.kind, 0);
}

TEST(Feed, RestartInsideAnExpressionStartsOver) {
  const std::string text = "~($41;$42)";
  rDataFeed feed;
  EXPECT_EQ(feed_open_charstring(text, &feed, true), 'A');
  // Only the first of two results has been taken, so the restart must go back to the '~' rather
  // than go on with $42.
  EXPECT_EQ(feed_restart(&feed), 'A');
  EXPECT_EQ(feed_next(&feed), 'B');
  feed_close(&feed);
}

TEST(Feed, ZeroTerminatedTextsDeliverWholeUnits) {
  rDataFeed feed;
  const char16_t wide[] = u"a\u263A";
  // The record is opened again and again without a close in between, so an open call has to cope
  // with a record that is still in use.
  EXPECT_EQ(drain(feed, feed_open_pwidechar(wide, &feed, false)).points, U"a\u263A");
  const char32_t full[] = U"\U0001F600~(nbsp)";
  EXPECT_EQ(drain(feed, feed_open_pucs4(full, &feed, true)).points, U"\U0001F600\u00A0");
  EXPECT_EQ(drain(feed, feed_open_pchar("xy", &feed, false)).points, U"xy");
  const std::u16string var = u"\u263A";
  EXPECT_EQ(drain(feed, feed_open_widestring(var, &feed, false)).points, U"\u263A");
  feed_close(&feed);
}

TEST(Feed, EmptyAndMissingSources) {
  rDataFeed feed;
  // -2 means a valid source without characters, -1 an argument that can't be used, such as a null
  // pointer or 3 bytes that don't divide into 2-byte units.
  EXPECT_EQ(feed_open_pchar("", &feed, true), -2);
  EXPECT_EQ(feed_open_pchar(nullptr, &feed, true), -1);
  EXPECT_EQ(feed_open_charstring("", &feed, false), -2);
  EXPECT_EQ(feed_open_buffer(nullptr, 1, 4, &feed, false), -1);
  EXPECT_EQ(feed_open_buffer("ab", 3, 2, &feed, false), -1);
  EXPECT_EQ(feed_open_encoding(nullptr, &feed, false), -1);
  EXPECT_EQ(feed_open_pchar("a", nullptr, false), -1);
  EXPECT_EQ(feed_next(nullptr), -1);
  EXPECT_EQ(feed_restart(nullptr), -1);
  EXPECT_EQ(feed_length(nullptr), -1);
  EXPECT_FALSE(feed_close(nullptr));
  feed_close(&feed);
}

TEST(Feed, BufferUnitsAndIllegalFullUnits) {
  const uint16_t wide[] = {0x41, 0xFFFF, 0x263A};
  rDataFeed feed;
  EXPECT_EQ(drain(feed, feed_open_buffer(wide, 2, sizeof wide, &feed, false)).points, U"A\uFFFF\u263A");
  // A 32-bit unit with the top bit set is no code point; reading goes on after it.
  const uint32_t full[] = {0x41, 0x80000000u, 0x42};
  EXPECT_EQ(feed_open_buffer(full, 4, sizeof full, &feed, false), 0x41);
  EXPECT_EQ(feed_next(&feed), errEncoding_IllegalSourceData);
  EXPECT_EQ(feed_next(&feed), 0x42);
  feed_close(&feed);
}

TEST(Feed, StringVariableThatShrankGivesAReadFailure) {
  std::string text = "abc";
  rDataFeed feed;
  EXPECT_EQ(feed_open_charstring(text, &feed, false), 'a');
  // The feed reads from the variable itself and took its length, 3, when it was opened; the second
  // character is gone now, which counts as a read failure and not as an ordinary end.
  text = "a";
  EXPECT_EQ(feed_next(&feed), errEncoding_DataReadFailure);
  feed_close(&feed);
}

TEST(Feed, StreamRegionReadsLittleEndianUnitsFromItsOffset) {
  // "xx" then the 16-bit units 'A', 0x263A, 'B' little-endian, then "yy".
  const uint8_t bytes[] = {'x', 'x', 0x41, 0x00, 0x3A, 0x26, 0x42, 0x00, 'y', 'y'};
  cMemoryFlow flow = cMemoryFlow::CreateFrom(bytes, sizeof bytes);
  ASSERT_TRUE(flow.Open());
  rDataFeed feed;
  // Unit size 2, offset 2 and 6 bytes make three units, and the bytes 0x3A 0x26 give 0x263A. The
  // trailing "yy" lies outside the region and must not be delivered.
  EXPECT_EQ(drain(feed, feed_open_flow(&flow, 2, &feed, 2, 6, false)).points, U"A\u263AB");
  // Another reader moving the stream does not shift what the feed delivers.
  EXPECT_EQ(feed_restart(&feed), 'A');
  ASSERT_TRUE(flow.Seek(0));
  EXPECT_EQ(feed_next(&feed), 0x263A);
  // Not enough bytes, a bad unit, a closed stream.
  EXPECT_EQ(feed_open_flow(&flow, 2, &feed, 2, 9, false), -1);
  EXPECT_EQ(feed_open_flow(&flow, 3, &feed, 0, 6, false), -1);
  ASSERT_TRUE(flow.Close());
  EXPECT_EQ(feed_open_flow(&flow, 1, &feed, 0, 1, false), -1);
  feed_close(&feed);
}

TEST(Feed, EncodingSourceDeliversItsCharacters) {
  cEncoding e;
  ASSERT_EQ(e.AdoptPUCS4(U"a\U0001F600", 0, false), 2);
  rDataFeed feed;
  EXPECT_EQ(drain(feed, feed_open_encoding(&e, &feed, false)).points, U"a\U0001F600");
  cEncoding empty;
  EXPECT_EQ(feed_open_encoding(&empty, &feed, false), -2);
  feed_close(&feed);
}

TEST(Feed, ReopeningARecordReleasesWhatItHeld) {
  rDataFeed feed;
  EXPECT_EQ(feed_open_charstring("~(\"ab\")", &feed, true), 'a');  // holds an expression and a result
  EXPECT_NE(feed.result, nullptr);
  EXPECT_EQ(feed_open_pchar("z", &feed, true), 'z');               // LeakSanitizer would see a loss
  EXPECT_EQ(feed.result, nullptr);
  feed_close(&feed);
}

struct ParseCase {
  const char* expression;
  // Number of characters produced, or -7 on failure; produced may still hold what was parsed
  // before the failure.
  int32_t count;
  std::u32string produced;
};

TEST(Expression, ParseProducesCharactersOrFailsKeepingWhatCameBefore) {
  // Digits are limited before the value is looked at: 8 hexadecimal or 10 decimal digits parse,
  // and a value such as 4294967296 (2 to the 32nd) then becomes 0, while a ninth hexadecimal digit
  // fails the whole expression.
  const ParseCase cases[] = {
      {"$41 + \"bc\" + %100", 4, U"Abcd"},
      {"$41$42", 2, U"AB"},
      {"\"a\"+\"b\"", 2, U"ab"},
      {"\"unterminated", 12, U"unterminated"},
      {"nbsp", 1, U"\u00A0"},
      {"_x", -7, U""},
      {"~", 1, U"~"},
      {"", 0, U""},
      {"$41 x", -7, U"A"},           // bad syntax after a number
      {"$41 + nbsp", -7, U"A"},      // a name cannot be joined
      {"nbsp<b>", -7, U""},          // not implemented
      {"a@b", -7, U""},
      {"#1", -7, U""},
      {"$FFFFFFFF", 1, std::u32string(1, U'\0')},  // out of range reads as 0
      {"%4294967296", 1, std::u32string(1, U'\0')},
      {"$123456789", -7, U""},
      {"+$41", -7, U""},
  };
  for (const auto& c : cases) {
    std::u32string text;
    for (const char* p = c.expression; *p != 0; ++p) text += static_cast<unsigned char>(*p);
    tFullString expression = fullstring_create(static_cast<int32_t>(text.size()));
    ASSERT_TRUE(fullstring_setlength(expression, static_cast<int32_t>(text.size()), 32));
    for (size_t i = 0; i < text.size(); ++i) fullstring_set(expression, static_cast<int32_t>(i + 1), text[i]);
    tFullString result = nullptr;
    EXPECT_EQ(rnmk_insertable_parse(expression, result), c.count) << c.expression;
    // The parser creates the result even when it fails, and the caller frees it.
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::u32string(result, result + fullstring_length(result)), c.produced) << c.expression;
    // A second parse empties the result first.
    EXPECT_EQ(rnmk_insertable_parse(expression, result), c.count) << c.expression;
    fullstring_free(result);
    fullstring_free(expression);
  }
}
}  // namespace
