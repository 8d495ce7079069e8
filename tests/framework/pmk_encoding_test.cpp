/*
 * Exercises cEncoding, a sequence of code points numbered from 1 that either owns its text (the
 * Adopt calls) or views a source it doesn't own (the Attach calls). Owned text is kept in units of
 * 1, 2 or 4 bytes and editing widens the unit when a character needs it, while views refuse edits.
 * First, Next, Prev and Last share one cursor, and a feeding session keeps its own place beside
 * it. Methods return a count or code point on success and a negative code on failure, so the
 * checks look at the result and then at the text and its unit.
 */
#include "framework/pmk_encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/pmk_localization.h"
#include "framework/pmk_memory_flow.h"

using namespace pmk;

namespace {

// The characters of an encoding, read with Get.
std::u32string text_of(cEncoding& e) {
  std::u32string t;
  for (int32_t i = 1; i <= e.Length(); ++i) t += static_cast<char32_t>(e.Get(i));
  return t;
}

TEST(Encoding, AdoptedTextIsOwnedInTheNarrowestUnit) {
  cEncoding e;
  EXPECT_EQ(e.AdoptCharString("abc", 0, false), 3);
  EXPECT_EQ(e.DataSource().kind, cnSourceCharString);
  EXPECT_EQ(e.DataSource().enunit, 1);
  EXPECT_TRUE(e.IsResizable());
  EXPECT_EQ(e.Length(), 3);
  EXPECT_EQ(e.First(), 97);
  // The cursor stands between characters and Position names the one that Next would read, so
  // reading the first leaves 2.
  EXPECT_EQ(e.Position(), 2);

  // The unit follows the largest code point, whatever the source's unit.
  struct Case {
    std::u32string text;
    uint8_t unit;
    uint8_t kind;
  };
  // The cases sit on both sides of each limit: 0xFF still fits one byte and 0x100 doesn't, 0xFFFF
  // still fits two and 0x10000 doesn't.
  const Case cases[] = {{U"ab", 1, cnSourceCharString},
                        {U"a\u00FF", 1, cnSourceCharString},
                        {U"a\u0100", 2, cnSourceWideString},
                        {U"a\uFFFF", 2, cnSourceWideString},
                        {U"a\U00010000", 4, cnSourceFullString}};
  for (const auto& c : cases) {
    EXPECT_EQ(e.AdoptPUCS4(c.text.c_str(), 0, false), static_cast<int32_t>(c.text.size()));
    EXPECT_EQ(e.DataSource().enunit, c.unit);
    EXPECT_EQ(e.DataSource().kind, c.kind);
    EXPECT_EQ(text_of(e), c.text);
  }
}

TEST(Encoding, AdoptDropsFromAndEvaluatesExpressionsWhenInsertable) {
  cEncoding e;
  // Dropping 2 of the 11 characters leaves "a~(nbsp)b", which becomes 3 characters when its
  // expression is evaluated and stays at 9 otherwise.
  EXPECT_EQ(e.AdoptCharString("xya~(nbsp)b", 2, true), 3);
  EXPECT_EQ(text_of(e), U"a\u00A0b");
  EXPECT_EQ(e.AdoptCharString("xya~(nbsp)b", 2, false), 9);
  EXPECT_EQ(e.AdoptCharString("abc", 3, false), 0);   // nothing left after dropping
  EXPECT_EQ(e.AdoptCharString("abc", 4, false), -2);  // the text ended while dropping
  EXPECT_EQ(e.AdoptWideString(u"", 0, false), 0);
  EXPECT_EQ(e.DataSource().enunit, 2);  // an empty source leaves empty storage of its unit
  EXPECT_EQ(e.Length(), 0);
  EXPECT_EQ(e.AdoptPChar(nullptr, 0, false), -1);
}

TEST(Encoding, AdoptBufferAndFlowReadTheirByteRanges) {
  cEncoding e;
  const uint16_t wide[] = {'x', 'a', 0x263A};
  // For a buffer the fourth argument counts bytes, so 2 drops one 2-byte unit, the 'x'.
  EXPECT_EQ(e.AdoptBuffer(wide, 2, sizeof wide, 2, false), 2);
  EXPECT_EQ(text_of(e), U"a\u263A");
  EXPECT_EQ(e.AdoptBuffer(nullptr, 2, 4, 0, false), -1);

  const uint8_t bytes[] = {'-', '-', 'a', 0, 'b', 0, 0x3A, 0x26};
  cMemoryFlow flow = cMemoryFlow::CreateFrom(bytes, sizeof bytes);
  ASSERT_TRUE(flow.Open());
  // The region is the 6 bytes from offset 2; `from` drops its first 2.
  EXPECT_EQ(e.AdoptFlow(&flow, 2, 2, 6, 2, false), 2);
  EXPECT_EQ(text_of(e), U"b\u263A");
}

TEST(Encoding, EmptyBufferOfAChosenUnitGrowsWithPad) {
  cEncoding e;
  // A null pointer is accepted here because the size is 0; with a size of 4 it is refused. The
  // unit argument alone decides the storage.
  EXPECT_EQ(e.AdoptBuffer(nullptr, 2, 0, 0, false), 0);
  EXPECT_EQ(e.DataSource().kind, cnSourceWideString);
  EXPECT_EQ(e.SetLength(5, 32), 5);
  EXPECT_EQ(text_of(e), U"     ");
  EXPECT_EQ(e.DataSource().enunit, 2);
}

TEST(Encoding, ModifyWidensEightToSixteenToThirtyTwoBitUnits) {
  cEncoding e;
  ASSERT_EQ(e.AdoptCharString("abc", 0, false), 3);
  // Modify answers with the character it replaced, and the whole text moves into wider storage
  // because 0x263A needs 16 bits.
  EXPECT_EQ(e.Modify(2, 0x263A), 'b');
  EXPECT_EQ(e.DataSource().enunit, 2);
  EXPECT_EQ(e.DataSource().kind, cnSourceWideString);
  EXPECT_EQ(text_of(e), U"a\u263Ac");
  EXPECT_EQ(e.Modify(3, 0x1F600), 'c');
  EXPECT_EQ(e.DataSource().enunit, 4);
  EXPECT_EQ(e.DataSource().kind, cnSourceFullString);
  EXPECT_EQ(text_of(e), U"a\u263A\U0001F600");
  EXPECT_EQ(e.Modify(1, 'z'), 'a');  // never narrower again
  EXPECT_EQ(e.DataSource().enunit, 4);
  EXPECT_EQ(text_of(e), U"z\u263A\U0001F600");

  cEncoding direct;
  ASSERT_EQ(direct.AdoptCharString("ab", 0, false), 2);
  EXPECT_EQ(direct.Modify(1, 0x10FFFF), 'a');  // straight from 8 to 32 bits
  EXPECT_EQ(direct.DataSource().enunit, 4);
  EXPECT_EQ(text_of(direct), U"\U0010FFFFb");
}

TEST(Encoding, ModifyChecksAccessPositionAndCodePoint) {
  cEncoding e;
  ASSERT_EQ(e.AdoptCharString("abc", 0, false), 3);
  // -2 stands for a position outside 1 to Length, -3 for a value that is no code point; both are
  // refused before the text changes.
  EXPECT_EQ(e.Modify(0, 'x'), -2);
  EXPECT_EQ(e.Modify(4, 'x'), -2);
  EXPECT_EQ(e.Modify(1, -1), -3);
  EXPECT_EQ(text_of(e), U"abc");
}

TEST(Encoding, AttachedViewsAreReadOnly) {
  const std::string text = "abcde";
  cEncoding e;
  EXPECT_EQ(e.AttachCharString(text, 1), 4);
  EXPECT_TRUE(e.IsReadOnly());
  // The arguments of these edits are valid in themselves, so the -6 comes from the view being
  // read-only.
  EXPECT_EQ(e.Modify(1, 'x'), -6);
  EXPECT_EQ(e.SetLength(2, 32), -6);
  EXPECT_EQ(e.Insert(1, 1, 32), -6);
  EXPECT_EQ(e.Delete(1, 1), -6);
  EXPECT_EQ(e.SetUnitSize(4, 2, 32), -6);
  EXPECT_EQ(text_of(e), U"bcde");
}

TEST(Encoding, AttachRefusesBadArgumentsAndKeepsTheOldSource) {
  cEncoding e;
  ASSERT_EQ(e.AttachPChar("abc", 0), 3);
  // Each refusal has to come before the old source is let go, otherwise the last check would not
  // find "abc" any more.
  EXPECT_EQ(e.AttachPChar(nullptr, 0), -1);
  EXPECT_EQ(e.AttachPChar("abc", 4), -1);
  EXPECT_EQ(e.AttachPChar("abc", -1), -1);
  EXPECT_EQ(e.AttachBuffer("abcd", 3, 4, 0), -1);
  EXPECT_EQ(e.AttachEncoding(&e), -1);
  EXPECT_EQ(text_of(e), U"abc");
}

TEST(Encoding, AttachedSourcesReadTheirUnits) {
  cEncoding e;
  EXPECT_EQ(e.AttachPWideChar(u"a\u263A", 0), 2);
  EXPECT_EQ(text_of(e), U"a\u263A");
  EXPECT_EQ(e.AttachPUCS4(U"x\U0001F600", 1), 1);
  EXPECT_EQ(text_of(e), U"\U0001F600");
  const uint32_t units[] = {'a', 'b', 'c'};
  EXPECT_EQ(e.AttachBuffer(units, 4, sizeof units, 4), 2);  // from counts bytes
  EXPECT_EQ(text_of(e), U"bc");
  const std::u16string wide = u"\u263Axy";
  EXPECT_EQ(e.AttachWideString(wide, 0), 3);
  EXPECT_EQ(text_of(e), U"\u263Axy");

  cEncoding own;
  ASSERT_EQ(own.AdoptPUCS4(U"\U0001F600ab", 0, false), 3);
  cEncoding view;
  EXPECT_EQ(view.AttachEncoding(&own), 3);
  EXPECT_EQ(text_of(view), U"\U0001F600ab");
  EXPECT_EQ(e.AttachEncoding(&view), 3);
  // e reads from view, which reads from own; attaching view to e would close a ring in which each
  // read calls the other without end.
  EXPECT_EQ(view.AttachEncoding(&e), -1);  // a view that would read from itself
  // For this kind source points to an int32_t array, so the kind is tested before the cast.
  EXPECT_EQ(e.AttachFullString(own.DataSource().kind == cnSourceFullString
                                   ? static_cast<const int32_t*>(own.DataSource().source)
                                   : nullptr,
                               1),
            2);
  EXPECT_EQ(text_of(e), U"ab");
}

TEST(Encoding, StringViewThatShrankFailsToRead) {
  std::string text = "abcdef";
  cEncoding e;
  ASSERT_EQ(e.AttachCharString(text, 0), 6);
  // The view keeps a pointer to the string and the length 6 from attaching. Position 5 passes a
  // check against that length but the string now has 2 characters, so reading has to look at the
  // present size as well.
  text = "ab";
  EXPECT_EQ(e.Get(2), 'b');
  EXPECT_EQ(e.Get(5), -5);
  int32_t capacity = 16;
  char buffer[16];
  EXPECT_EQ(e.CopyData(buffer, capacity, false), -6);
}

TEST(Encoding, CursorWalksForwardAndBack) {
  cEncoding e;
  ASSERT_EQ(e.AdoptCharString("abc", 0, false), 3);
  EXPECT_EQ(e.Last(), 'c');
  EXPECT_EQ(e.Next(), -2);
  EXPECT_EQ(e.Prev(), 'c');
  EXPECT_EQ(e.Next(), 'c');  // Prev leaves the cursor on the character
  EXPECT_EQ(e.Get(2), 'b');
  // Get reads by position and leaves the cursor where it was.
  EXPECT_EQ(e.Position(), 3);
  EXPECT_EQ(e.Get(0), -2);
  EXPECT_EQ(e.Get(4), -2);
  EXPECT_EQ(e.SetPosition(0), 1);
  EXPECT_EQ(e.Prev(), -2);
  EXPECT_EQ(e.SetPosition(9), 3);  // above Length: before the last
  EXPECT_EQ(e.Next(), 'c');
  EXPECT_EQ(e.SetPosition(2), 2);
  EXPECT_EQ(e.Next(), 'b');

  cEncoding empty;
  EXPECT_EQ(empty.First(), -2);
  EXPECT_EQ(empty.Last(), -2);
  EXPECT_EQ(empty.Next(), -2);
  EXPECT_EQ(empty.Position(), 0);
  // Without a source Length is an error code, unlike the 0 of an adopted empty text; loops that
  // count up to Length still run zero times.
  EXPECT_EQ(empty.Length(), -14);
  EXPECT_FALSE(empty.IsAssociated());
}

struct DeleteCase {
  const char* text;
  int32_t position;
  int32_t count;
  // Number of characters removed, which can be less than count, or a negative code.
  int32_t result;
  std::u32string left;
};

TEST(Encoding, DeleteRemovesAndCutsAtTheEndInEveryUnit) {
  const DeleteCase cases[] = {
      {"abcde", 2, 2, 2, U"ade"},  {"abcde", 4, 10, 2, U"abc"}, {"abcde", 1, 5, 5, U""},
      {"abcde", 5, 1, 1, U"abcd"}, {"abcde", 0, 1, -2, U"abcde"}, {"abcde", 6, 1, -2, U"abcde"},
      {"abcde", 1, 0, -1, U"abcde"},
  };
  for (const uint8_t unit : {1, 2, 4}) {
    for (const auto& c : cases) {
      cEncoding e;
      ASSERT_EQ(e.AdoptCharString(c.text, 0, false), 5);
      if (unit > 1) {
        ASSERT_EQ(e.SetUnitSize(5, unit, 32), 5);
      }
      // Placed before the last character so that a Delete further forward has to move it.
      // DataSource().cursor counts from 0, so deleting at position 2 leaves 1.
      e.SetPosition(5);
      EXPECT_EQ(e.Delete(c.position, c.count), c.result) << c.position << "," << c.count << " unit " << int(unit);
      // The cursor stands before the first character after the gap.
      if (c.result > 0) {
        EXPECT_EQ(e.DataSource().cursor, c.position - 1);
      }
      EXPECT_EQ(text_of(e), c.left) << c.position << "," << c.count << " unit " << int(unit);
      EXPECT_EQ(e.DataSource().enunit, unit);
    }
  }
}

struct InsertCase {
  int32_t position;
  int32_t count;
  int32_t pad;
  int32_t result;
  std::u32string text;
  uint8_t unit;
};

TEST(Encoding, InsertOpensAGapOfPadWideningWhenThePadNeedsIt) {
  // Count and pad are checked as well as the position: "abc" has no character 4 to insert before.
  // On success the result is the number inserted, and the unit grows just as far as the pad needs,
  // to 2 bytes for 0x263A and to 4 for 0x1F600.
  const InsertCase cases[] = {
      {1, 2, '-', 2, U"--abc", 1},
      {3, 1, '-', 1, U"ab-c", 1},
      {2, 1, 0x263A, 1, U"a\u263Abc", 2},
      {3, 2, 0x1F600, 2, U"ab\U0001F600\U0001F600c", 4},
      {4, 1, '-', -2, U"abc", 1},  // only before an existing character
      {0, 1, '-', -2, U"abc", 1},
      {1, 0, '-', -1, U"abc", 1},
      {1, 1, -1, -3, U"abc", 1},
  };
  for (const auto& c : cases) {
    cEncoding e;
    ASSERT_EQ(e.AdoptCharString("abc", 0, false), 3);
    EXPECT_EQ(e.Insert(c.position, c.count, c.pad), c.result) << c.position;
    EXPECT_EQ(text_of(e), c.text) << c.position;
    EXPECT_EQ(e.DataSource().enunit, c.unit) << c.position;
    if (c.result > 0) {
      // The gap begins at the given position, so the character read there must be the pad.
      e.SetPosition(c.position);
      EXPECT_EQ(e.Next(), c.pad);
    }
  }
  // In full-string storage too.
  cEncoding e;
  ASSERT_EQ(e.AdoptPUCS4(U"a\U0001F600b", 0, false), 3);
  EXPECT_EQ(e.Insert(2, 3, 'x'), 3);
  EXPECT_EQ(text_of(e), U"axxx\U0001F600b");
}

TEST(Encoding, SetLengthCutsOrPadsAndMovesACursorBeyondTheEnd) {
  cEncoding e;
  ASSERT_EQ(e.AdoptCharString("abcdef", 0, false), 6);
  // Leaves the cursor behind 'f', which the next cut puts beyond the end.
  EXPECT_EQ(e.Last(), 'f');
  EXPECT_EQ(e.SetLength(3, 32), 3);
  EXPECT_EQ(text_of(e), U"abc");
  EXPECT_EQ(e.SetLength(5, 0x263A), 5);  // the pad needs 16-bit units
  EXPECT_EQ(e.DataSource().enunit, 2);
  EXPECT_EQ(text_of(e), U"abc\u263A\u263A");
  EXPECT_EQ(e.SetLength(6, 0x1F600), 6);
  EXPECT_EQ(e.DataSource().enunit, 4);
  EXPECT_EQ(text_of(e), U"abc\u263A\u263A\U0001F600");
  EXPECT_EQ(e.SetLength(40, 'z'), 40);  // full strings grow in steps
  EXPECT_EQ(e.Get(40), 'z');
  EXPECT_EQ(e.SetLength(2, -1), 2);     // a pad is only needed to grow
  EXPECT_EQ(e.SetLength(3, -1), -6);
  EXPECT_EQ(e.SetLength(-1, 32), -6);
  EXPECT_EQ(e.SetLength(0, 32), 0);
  EXPECT_EQ(e.Next(), -2);
}

TEST(Encoding, SetUnitSizeRefusesWhatDoesNotFitAndLeavesTheTextAlone) {
  cEncoding e;
  ASSERT_EQ(e.AdoptPUCS4(U"a\u263A", 0, false), 2);
  EXPECT_EQ(e.SetUnitSize(2, 1, 32), -6);     // 0x263A needs 16 bits
  EXPECT_EQ(e.SetUnitSize(4, 2, 0x1F600), -6);  // the pad needs 32 bits
  EXPECT_EQ(e.SetUnitSize(2, 3, 32), -6);
  EXPECT_EQ(e.DataSource().enunit, 2);
  EXPECT_EQ(text_of(e), U"a\u263A");
  EXPECT_EQ(e.SetUnitSize(1, 4, 32), 2);  // never fewer characters than now
  EXPECT_EQ(e.DataSource().enunit, 4);
  EXPECT_EQ(text_of(e), U"a\u263A");
}

// A stream holding the signature "S!" and then 'a', 0x263A, 'c' in little-endian 16-bit units, and an
// encoding attached to the region after the signature.
class SignedRegion : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(flow.Open());
    // Of the 8 bytes, 2 are dropped as the signature, which leaves 6 bytes or three units. If this
    // fails the test body isn't run, since the assertion is fatal in SetUp.
    ASSERT_EQ(e.AttachFlow(&flow, 2, 0, sizeof bytes, 2), 3);
  }
  static constexpr uint8_t bytes[] = {'S', '!', 'a', 0, 0x3A, 0x26, 'c', 0};
  // Members are destroyed in reverse order, so e, which views this stream, goes first; keep flow
  // above e.
  cMemoryFlow flow = cMemoryFlow::CreateFrom(bytes, sizeof bytes);
  cEncoding e;
};

TEST_F(SignedRegion, FeedingSessionRunsOnceAndReadsRawStreamUnits) {
  // -17 comes back both for reading before the session has started and for starting it twice;
  // DFPosition is 0 until DFStart.
  EXPECT_EQ(e.DFNext(), -17);
  EXPECT_EQ(e.DFPosition(), 0);
  EXPECT_EQ(e.DFStart(), 'a');
  EXPECT_EQ(e.DFStart(), -17);
  EXPECT_EQ(e.Last(), 'c');  // the cursor moved away: the session puts it back
  // One character has been fed, so the next is number 2 when counted from 1 and unit index 1 when
  // counted from 0.
  EXPECT_EQ(e.DFPosition(), 2);
  EXPECT_EQ(e.DFRawPosition(), 1);
  EXPECT_EQ(e.DFNext(), 0x263A);
  EXPECT_EQ(e.DFNext(), 'c');
  EXPECT_EQ(e.DFNext(), -2);
  EXPECT_EQ(e.DFNext(), -2);

  // Raw bytes of unit index 1 lie at byte 2 + 1 x 2 of the stream.
  uint8_t raw[4] = {};
  EXPECT_TRUE(e.DFRawRead(1, 4, raw));
  EXPECT_EQ(raw[0], 0x3A);
  EXPECT_EQ(raw[1], 0x26);
  EXPECT_EQ(raw[2], 'c');
  EXPECT_FALSE(e.DFRawRead(3, 1, raw));  // from beyond the text
  EXPECT_FALSE(e.DFRawRead(2, 4, raw));  // past the stream's end
  EXPECT_TRUE(e.DFRawRead(0, 0, raw));

  cEncoding empty;
  EXPECT_EQ(empty.DFStart(), -2);
  cEncoding own;
  ASSERT_EQ(own.AdoptCharString("ab", 0, false), 2);
  EXPECT_EQ(own.DFStart(), 'a');
  EXPECT_TRUE(own.DFRawRead(0, 0, raw));
  EXPECT_FALSE(own.DFRawRead(0, 1, raw));  // only stream regions have raw bytes
}

TEST(EncodingRawRead, StaysInsideTheAttachedRegion) {
  static constexpr char bytes[] = "ABCDsecret";
  cMemoryFlow flow = cMemoryFlow::CreateFrom(bytes, 10);
  ASSERT_TRUE(flow.Open());
  cEncoding view;
  ASSERT_EQ(view.AttachFlow(&flow, 1, 0, 4, 0), 4);
  ASSERT_EQ(view.DFStart(), 'A');
  char raw[11] = {};
  // The stream does hold 10 bytes but the region ends after 4, so the limit has to be the region.
  // The buffer staying empty shows that a refused read copies nothing. Likewise index 2 plus 3
  // bytes makes 5, one too many.
  EXPECT_FALSE(view.DFRawRead(0, 10, raw));
  EXPECT_EQ(std::string(raw), "");
  EXPECT_FALSE(view.DFRawRead(2, 3, raw));
  EXPECT_TRUE(view.DFRawRead(2, 2, raw));
  EXPECT_EQ(std::string(raw), "CD");
}

TEST_F(SignedRegion, CopyDataCopiesTheUnitsFromTheRegionStart) {
  EXPECT_EQ(e.Get(3), 'c');  // a moved cursor has no part in the copy

  uint8_t out[32] = {};
  // capacity goes in as the room in out and comes back as 0 if that isn't enough, while the result
  // tells the bytes needed in either case. It therefore has to be set again before the next call.
  int32_t capacity = 5;
  EXPECT_EQ(e.CopyData(out, capacity, false), 6);
  EXPECT_EQ(capacity, 0);  // too small: nothing copied
  capacity = sizeof out;
  EXPECT_EQ(e.CopyData(out, capacity, false), 6);
  EXPECT_EQ(std::memcmp(out, bytes + 2, 6), 0);
  // With the signature asked for, its 13 characters precede the 6 bytes of text; they are written
  // as single bytes even though the text has 2-byte units.
  EXPECT_EQ(e.CopyData(out, capacity, true), 13 + 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 13), "~{cp<#UCS-2>}");
  EXPECT_EQ(std::memcmp(out + 13, bytes + 2, 6), 0);
  EXPECT_EQ(e.CopyData(nullptr, capacity, false), -1);
  capacity = -1;
  EXPECT_EQ(e.CopyData(out, capacity, false), -1);

  cEncoding view;
  ASSERT_EQ(view.AttachEncoding(&e), 3);
  capacity = sizeof out;
  EXPECT_EQ(view.CopyData(out, capacity, false), 12);  // one 4-byte slot per character
  const int32_t expected[] = {'a', 0x263A, 'c'};
  EXPECT_EQ(std::memcmp(out, expected, 12), 0);

  cEncoding own;
  ASSERT_EQ(own.AdoptCharString("xyz", 0, false), 3);
  capacity = sizeof out;
  EXPECT_EQ(own.CopyData(out, capacity, false), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "xyz");
  cEncoding empty;
  EXPECT_EQ(empty.CopyData(out, capacity, false), -14);
}

TEST(Encoding, AttachFlowNeedsAnOpenStreamHoldingTheRegion) {
  const uint8_t bytes[] = {'a', 'b', 'c', 'd'};
  cMemoryFlow flow = cMemoryFlow::CreateFrom(bytes, sizeof bytes);
  cEncoding e;
  EXPECT_EQ(e.AttachFlow(&flow, 1, 0, 4, 0), -1);  // closed
  ASSERT_TRUE(flow.Open());
  EXPECT_EQ(e.AttachFlow(&flow, 1, 1, 4, 0), -1);  // not enough bytes
  EXPECT_EQ(e.AttachFlow(&flow, 1, 1, 3, 1), 2);
  EXPECT_EQ(text_of(e), U"cd");
  EXPECT_EQ(e.AttachFlow(&flow, 2, 0, 4, 1), 1);  // (4 - 1) / 2 characters
  // Dropping one byte shifts the units: bytes 1 and 2, 'b' and 'c', form the first one with the
  // low byte in front, and 'd' is left over.
  EXPECT_EQ(e.Get(1), 'b' | ('c' << 8));
}

TEST(Encoding, CloneCopiesOwnTextsAndViewsTheSameSource) {
  cEncoding own;
  ASSERT_EQ(own.AdoptBuffer(nullptr, 2, 0, 0, false), 0);
  ASSERT_EQ(own.SetLength(3, 'a'), 3);
  own.SetPosition(2);
  // An owned text is copied even when the argument is false, so changing the clone can't touch the
  // original. A view cloned with false points at the same source, and with true it becomes a text
  // of its own. The caller deletes the clone.
  cEncoding* copy = own.Clone(false);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(text_of(*copy), U"aaa");
  // Adopting "aaa" would choose 1-byte units; cloning doesn't narrow.
  EXPECT_EQ(copy->DataSource().enunit, 2);  // the unit of the storage it copies
  EXPECT_TRUE(copy->IsResizable());
  EXPECT_EQ(own.Position(), 2);  // the source's cursor stays
  EXPECT_EQ(copy->Modify(1, 'b'), 'a');
  EXPECT_EQ(text_of(own), U"aaa");
  delete copy;

  const std::string text = "view";
  cEncoding view;
  ASSERT_EQ(view.AttachCharString(text, 1), 3);
  copy = view.Clone(false);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsReadOnly());
  EXPECT_EQ(copy->DataSource().source, &text);
  EXPECT_EQ(text_of(*copy), U"iew");
  delete copy;
  copy = view.Clone(true);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsResizable());
  EXPECT_EQ(text_of(*copy), U"iew");
  delete copy;

  cEncoding empty;
  copy = empty.Clone(true);
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->IsAssociated());
  delete copy;
}

TEST(Encoding, ToCharStringEmptiesATextThatNoByteCanCarry) {
  // Holds old text so that a call which leaves it alone is noticed. One character above 0xFF
  // clears the whole result instead of keeping what came before it: 0xE9 still fits a byte, but
  // 'a' followed by 0x100 yields nothing, not "a".
  std::string out = "old";
  cEncoding e;
  ASSERT_EQ(e.AdoptPUCS4(U"ab\u00E9", 0, false), 3);
  encoding_to_charstring(&e, out);
  EXPECT_EQ(out, "ab\xE9");
  ASSERT_EQ(e.AdoptPUCS4(U"a\u0100", 0, false), 2);
  encoding_to_charstring(&e, out);
  EXPECT_EQ(out, "");
  out = "old";
  encoding_to_charstring(nullptr, out);
  EXPECT_EQ(out, "");
  cEncoding empty;
  out = "old";
  encoding_to_charstring(&empty, out);
  EXPECT_EQ(out, "");
}

TEST(Encoding, NamesSignaturesAndDescription) {
  cEncoding e;
  std::string s;
  e.Signature(s);
  EXPECT_EQ(s, "");
  e.ShortName(s);
  EXPECT_EQ(s, "UCS");
  e.Description(s);
  EXPECT_EQ(s, "<group> Universal <region> World <full> Universal Multiple-Octet Coded Character Set <standard> "
               "ISO/IEC 10646");
  ASSERT_EQ(e.AdoptCharString("a", 0, false), 1);
  e.Signature(s);
  EXPECT_EQ(s, "~{cp<#ASCII>}");
  // The signature follows the present unit, from ASCII over UCS-2 to UCS-4, so a widening edit
  // changes it; without a source it is empty.
  ASSERT_EQ(e.Modify(1, 0x100), 'a');
  e.Signature(s);
  EXPECT_EQ(s, "~{cp<#UCS-2>}");
  ASSERT_EQ(e.Modify(1, 0x10000), 0x100);
  e.Signature(s);
  EXPECT_EQ(s, "~{cp<#UCS-4>}");
  EXPECT_EQ(e.UnitToPoint(0x41), 0x41);
  EXPECT_EQ(e.PointToUnit(0x41), 0x41);
  std::unique_ptr<cEncoding> same(e.CreateSame());
  EXPECT_FALSE(same->IsAssociated());
}

TEST(Encoding, MessageFunctionNamesTheCodes) {
  struct Case {
    int32_t code;
    const char* name;
  };
  const Case cases[] = {{-1, "errEncoding_WrongInputParameters"},
                        {-2, "errEncoding_NoDataAtThatPosition"},
                        {-7, "errEncoding_InsertableParse"},
                        {-17, "errEncoding_ExistingSession"}};
  for (const auto& c : cases) {
    const auto s = error_message_encoding(c.code);
    EXPECT_EQ(s->Name(), c.name);
    EXPECT_TRUE(s->IsSet());
    EXPECT_EQ(s->MessageFn(), error_message_encoding);
  }
  EXPECT_EQ(error_message_encoding(-6)->Text(), "Attempt to write data where it is not allowed.");
  // Other codes are the base table's.
  for (const int32_t code : {5, 0, -18, 298}) {
    const auto s = error_message_encoding(code);
    const auto base = error_message_base(code);
    EXPECT_EQ(s->Name(), base->Name());
    EXPECT_EQ(s->Text(), base->Text());
    EXPECT_EQ(s->MessageFn(), base->MessageFn());
  }
}
}  // namespace

namespace {
// Allocations fail on purpose here; the seam is switched off whatever the test does.
class EncodingWithoutMemory : public ::testing::Test {
 protected:
  void TearDown() override { mem_alloc_fault(0, 0); }
};

TEST_F(EncodingWithoutMemory, FailedWideningLeavesTheTextAsItWas) {
  cEncoding e;
  ASSERT_EQ(e.AdoptCharString("abc", 0, false), 3);
  // The first argument lets that many allocations pass and the second makes that many fail after
  // them. One fault is used up by one call, so it is armed again before each.
  mem_alloc_fault(0, 1);  // the full string that 32-bit units need
  EXPECT_EQ(e.Modify(2, 0x1F600), -3);
  mem_alloc_fault(0, 1);
  EXPECT_EQ(e.Insert(2, 1, 0x1F600), -3);
  mem_alloc_fault(0, 1);
  EXPECT_EQ(e.SetLength(5, 0x1F600), -6);
  // The wider storage has to be complete before the old one is replaced; after three failed edits
  // the text is still in 1-byte units.
  EXPECT_EQ(e.DataSource().enunit, 1);
  mem_alloc_fault(0, 0);
  EXPECT_EQ(text_of(e), U"abc");
  EXPECT_EQ(e.Length(), 3);
  EXPECT_EQ(e.Modify(2, 0x1F600), 'b');
}

TEST_F(EncodingWithoutMemory, FailedOwnStorageIsReportedAs13) {
  cEncoding e;
  mem_alloc_fault(0, 1);  // the empty full string that adopting into 32-bit units prepares
  EXPECT_EQ(e.AdoptPUCS4(U"ab", 0, false), -13);
  mem_alloc_fault(1, 1);  // the work string that collects the code points
  EXPECT_EQ(e.AdoptPUCS4(U"ab", 0, false), -13);
  mem_alloc_fault(0, 0);
  EXPECT_EQ(e.AdoptPUCS4(U"ab", 0, false), 2);
}

TEST_F(EncodingWithoutMemory, FeedReportsAFailedExpressionTextAsAReadFailure) {
  rDataFeed feed;
  mem_alloc_fault(0, 1);
  EXPECT_EQ(feed_open_pchar("~(nbsp)", &feed, true), errEncoding_DataReadFailure);
  mem_alloc_fault(0, 0);
  // The feed stays open after the failed first read, so a restart evaluates the expression again
  // and now gets the no-break space.
  EXPECT_EQ(feed_restart(&feed), 0xA0);
  feed_close(&feed);
}
}  // namespace
