/*
 * Moves a cursor over an array of the numbers 1 to count and compares the values it meets. The
 * cursor works by position: 0 means reset, and running off either end returns null and goes back
 * to 0, from where `Next` begins again at the first entry. Because only the position counts, the
 * array may be changed between steps, and the tests show which entry then comes next.
 */
#include "framework/pmk_array_iterator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/pmk_startup.h"

using namespace pmk;

namespace {

// A plain array of 32-bit values 1..count.
struct Numbers {
  explicit Numbers(uint32_t count, uint8_t growth_class = 5) : array(4, growth_class, 0) {
    for (uint32_t i = 1; i <= count; ++i) Push(i);
  }
  // Mode 0 has no link prefix, so the number goes to the very start of the entry.
  void Push(uint32_t v) { std::memcpy(array.Append(1), &v, 4); }
  cArray array;
};

// Null gives 0, which no entry made by the constructor holds, so one comparison covers both "no
// entry" and the value.
uint32_t Value(const void* entry) {
  uint32_t v = 0;
  if (entry != nullptr) std::memcpy(&v, entry, 4);
  return v;
}

// Starts from where the cursor stands, not from the first entry, and leaves it reset.
std::vector<uint32_t> WalkForward(cArrayIterator& cursor) {
  std::vector<uint32_t> seen;
  for (void* e = cursor.Next(); e != nullptr; e = cursor.Next()) seen.push_back(Value(e));
  return seen;
}

TEST(ArrayIterator, NextFromNewCursorVisitsEveryEntryThenResets) {
  Numbers n(40);  // several chunks of a class-6 directory after the regrow from class 5
  cArrayIterator cursor(&n.array);
  EXPECT_EQ(cursor.Position(), 0u);
  const auto seen = WalkForward(cursor);
  ASSERT_EQ(seen.size(), 40u);
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(seen[i], i + 1);
  EXPECT_EQ(cursor.Position(), 0u);
  EXPECT_EQ(Value(cursor.Next()), 1u);  // a reset cursor starts again
  EXPECT_EQ(cursor.Count(), 40u);
}

TEST(ArrayIterator, PrevWalksBackFromLast) {
  Numbers n(40);
  cArrayIterator cursor(&n.array);
  EXPECT_EQ(Value(cursor.Last()), 40u);
  EXPECT_EQ(cursor.Position(), 40u);
  uint32_t expected = 39;
  for (void* e = cursor.Prev(); e != nullptr; e = cursor.Prev()) EXPECT_EQ(Value(e), expected--);
  // Reaching 0 proves that all of 39 down to 1 were met, and not just a correct beginning.
  EXPECT_EQ(expected, 0u);
  EXPECT_EQ(cursor.Position(), 0u);
  ASSERT_NE(cursor.First(), nullptr);
  EXPECT_EQ(cursor.Prev(), nullptr);  // before position 1
  EXPECT_EQ(cursor.Position(), 0u);
}

TEST(ArrayIterator, GotoTable) {
  Numbers n(40);
  cArrayIterator cursor(&n.array);
  // Entry i holds i, so the second number is both the expected value and the expected position; 0
  // and 41 are out of range and reset the cursor.
  const std::pair<uint32_t, uint32_t> cases[] = {{1, 1}, {17, 17}, {40, 40}, {0, 0}, {41, 0}};
  for (const auto& [position, value] : cases) {
    EXPECT_EQ(Value(cursor.Goto(position)), value) << position;
    EXPECT_EQ(cursor.Position(), value) << position;
  }
  ASSERT_NE(cursor.Goto(17), nullptr);
  EXPECT_EQ(Value(cursor.Next()), 18u);
  EXPECT_EQ(Value(cursor.Prev()), 17u);
}

TEST(ArrayIterator, ContinuesByPositionAfterDeletionUnderIt) {
  Numbers n(40);
  cArrayIterator cursor(&n.array);
  ASSERT_EQ(Value(cursor.Goto(10)), 10u);
  ASSERT_TRUE(n.array.Delete(10, 1));
  // Entry 11 moved down to position 10, under the cursor, so stepping to position 11 passes over
  // it.
  EXPECT_EQ(Value(cursor.Next()), 12u);  // now at position 11
  EXPECT_EQ(cursor.Position(), 11u);

  ASSERT_EQ(Value(cursor.Goto(5)), 5u);
  ASSERT_TRUE(n.array.Delete(5, 1));
  EXPECT_EQ(Value(cursor.Prev()), 4u);
}

TEST(ArrayIterator, SurvivesRelayoutOfTheArray) {
  Numbers n(16);  // a full class-5 array: the next insert lays the directory out anew
  cArrayIterator cursor(&n.array);
  ASSERT_EQ(Value(cursor.Goto(8)), 8u);
  const uint32_t v = 100;
  std::memcpy(n.array.Insert(3, 1), &v, 4);
  // The insert pushed entry 8 from position 8 to 9, so the cursor meets it a second time.
  EXPECT_EQ(Value(cursor.Next()), 8u);  // position 9 now holds the old 8th entry
  for (int i = 0; i < 3000; ++i) n.Push(1000 + i);
  EXPECT_EQ(Value(cursor.Next()), 9u);
  cursor.Attach(nullptr);  // keeps the array, resets the cursor
  EXPECT_EQ(cursor.Array(), &n.array);
  EXPECT_EQ(cursor.Position(), 0u);
  // 16 at first, one inserted and 3000 pushed.
  EXPECT_EQ(WalkForward(cursor).size(), 3017u);
}

TEST(ArrayIterator, WithoutArrayOrEntries) {
  pmk_base_startup();
  cArrayIterator none;
  EXPECT_EQ(none.First(), nullptr);
  EXPECT_EQ(none.Last(), nullptr);
  EXPECT_EQ(none.Next(), nullptr);
  EXPECT_EQ(none.Count(), 0u);
  EXPECT_TRUE(none.Identify(id_cArrayIterator));
  EXPECT_FALSE(none.Identify(id_cArray));
  cArray empty(4);
  none.Attach(&empty);
  EXPECT_EQ(none.Next(), nullptr);
  EXPECT_EQ(none.Last(), nullptr);
}

}  // namespace
