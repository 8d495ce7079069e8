/*
 * Checks the Unicode block table and the code point walk built on it. The first tests pin both
 * ends of the table and its order; the walk tests rely on that order, since a step out of one
 * block lands in its neighbour in the table. The last test confirms that cEncoding reports the
 * same range and steps.
 */
#include "framework/pmk_encoding_unicode.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "framework/pmk_encoding.h"

using namespace pmk;

namespace {

TEST(UnicodeBlocks, TableRunsFromTheControlsToVariationSelectorsSupplement) {
  const auto blocks = unicode_blocks();
  ASSERT_GE(blocks.size(), 9u);
  // The controls are blocks of their own.
  const rUnicodeBlock head[] = {{0x0, 0x1F, ""}, {0x20, 0x7F, ""}, {0x80, 0x9F, ""}, {0xA0, 0xFF, ""}, {0x100, 0x17F, ""}};
  for (size_t i = 0; i < std::size(head); ++i) {
    EXPECT_EQ(blocks[i].first, head[i].first) << i;
    EXPECT_EQ(blocks[i].last, head[i].last) << i;
  }
  // The tail is matched from the end of the table, with b at size - 4 + i, so the number of blocks
  // between head and tail is left open.
  const rUnicodeBlock tail[] = {{0x20000, 0x2A6DF, ""}, {0x2F800, 0x2FA1F, ""}, {0xE0000, 0xE007F, ""}, {0xE0100, 0xE01EF, ""}};
  for (size_t i = 0; i < std::size(tail); ++i) {
    const rUnicodeBlock& b = blocks[blocks.size() - std::size(tail) + i];
    EXPECT_EQ(b.first, tail[i].first) << i;
    EXPECT_EQ(b.last, tail[i].last) << i;
  }
}

TEST(UnicodeBlocks, BlocksAscendWithoutOverlapAndHoldWholeColumns) {
  const auto blocks = unicode_blocks();
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_LE(blocks[i].first, blocks[i].last) << i;
    // A column is 16 code points, so a block starts at a multiple of 16 and ends on 15 modulo 16,
    // as 0x20 to 0x7F does.
    EXPECT_EQ(blocks[i].first % 16, 0) << i;
    EXPECT_EQ(blocks[i].last % 16, 15) << i;
    if (i > 0) {
      EXPECT_GT(blocks[i].first, blocks[i - 1].last) << i;
    }
  }
  EXPECT_EQ(unicode_block_of(0xD800), nullptr);  // no block at the surrogates
  EXPECT_EQ(unicode_block_of(0xF0000), nullptr);
}

// A value of -3 stands for no neighbour, whether cp is at an end of the table or in no block.
struct PointCase {
  int32_t cp;
  int32_t next;
  int32_t prev;
};

TEST(UnicodeBlocks, PointWalkStepsInsideBlocksAndJumpsTheirGaps) {
  const PointCase cases[] = {
      {0x0, 0x1, -3},           // the first code point has no predecessor
      {0x20, 0x21, 0x1F},       // a block start steps back into the C0 controls
      {0x7F, 0x80, 0x7E},       // Basic Latin ends where the C1 controls begin
      {0x2FF, 0x300, 0x2FE},
      {0x2A6DF, 0x2F800, 0x2A6DE},  // the gap after Extension B
      {0x2F800, 0x2F801, 0x2A6DF},
      {0xE01EF, -3, 0xE01EE},   // the last code point has no successor
      {0xD800, -3, -3},         // in no block
      {-1, -3, -3},
      {0x110000, -3, -3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unicode_point_next(c.cp), c.next) << std::hex << c.cp;
    EXPECT_EQ(unicode_point_prev(c.cp), c.prev) << std::hex << c.cp;
  }
}

TEST(UnicodeBlocks, WalkingEveryPointMeetsPointCountAndEndsAtTheMaximum) {
  int32_t n = 1;
  int32_t cp = unicode_point_min();
  // n starts at 1 for the minimum itself. A step that failed to ascend could loop forever, so
  // ASSERT_GT stops the test there.
  for (int32_t next = unicode_point_next(cp); next >= 0; next = unicode_point_next(cp)) {
    ASSERT_GT(next, cp);
    cp = next;
    ++n;
  }
  EXPECT_EQ(cp, unicode_point_max());
  EXPECT_EQ(n, unicode_point_count());
}

TEST(UnicodeBlocks, EncodingAnswersFromTheTable) {
  cEncoding e;
  EXPECT_EQ(e.MinPoint(), 0);
  EXPECT_EQ(e.MaxPoint(), 0xE01EF);
  EXPECT_EQ(e.NextPoint(0x7F), 0x80);
  EXPECT_EQ(e.PrevPoint(0), -3);
  EXPECT_EQ(e.PointCount(), unicode_point_count());
}
}  // namespace
