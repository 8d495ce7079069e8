/*
 * Exercises the fullstring functions: handles to arrays of 32-bit code points that end in a zero
 * cell, with each block recorded in the registry gFullStrings together with its capacity. A test
 * obtains a handle, changes it through set, setlength or resize, and compares what get and length
 * return with the capacity held by the registry entry. The last two tests build a registry of
 * their own and check how Add, Find, Get and Sort treat the order of entries.
 */
#include "framework/pmk_full_strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

using namespace pmk;

namespace {

// A registry exists whatever other tests did to the global one.
class FullStrings : public ::testing::Test {
 protected:
  void SetUp() override { full_strings_startup(); }
  // Withdraws a pending allocation fault even when a failed ASSERT has left the test early;
  // otherwise it could hit the next test.
  void TearDown() override { mem_alloc_fault(0, 0); }

  // A handle points one cell past the start of its block, and entries are keyed by the block,
  // hence s - 1. Gives -1 when the block is not registered, a value no created string can have as
  // its capacity.
  static int32_t capacity_of(const int32_t* s) {
    uint32_t index = 0;
    const rFullStringEntry* e = gFullStrings->Find(s - 1, index);
    return e != nullptr ? e->capacity : -1;
  }
};

TEST_F(FullStrings, NewStringIsEmptyAndTerminated) {
  tFullString s = fullstring_create(4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(fullstring_length(s), 0);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(fullstring_get(s, 1), -1);
  EXPECT_EQ(capacity_of(s), 4);
  EXPECT_TRUE(fullstring_free(s));
}

TEST_F(FullStrings, CreateRefusesNegativeCapacityAndMissingRegistry) {
  EXPECT_EQ(fullstring_create(-1), nullptr);
  cFullStringEntry* saved = gFullStrings;
  // The check below must stay an EXPECT: a failing ASSERT would return before the saved pointer is
  // put back.
  gFullStrings = nullptr;
  EXPECT_EQ(fullstring_create(1), nullptr);
  gFullStrings = saved;
}

TEST_F(FullStrings, CreateFailsCleanlyWithoutMemory) {
  const uint32_t before = gFullStrings->Count();
  mem_alloc_fault(0, 1);  // the block itself
  EXPECT_EQ(fullstring_create(8), nullptr);
  EXPECT_EQ(gFullStrings->Count(), before);
}

TEST_F(FullStrings, SetLengthGrowsByStepAndFillsBlanks) {
  tFullString s = fullstring_create(0);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(fullstring_setlength(s, 3, 16));
  EXPECT_EQ(capacity_of(s), 15);  // 16 * (3 div 16 + 1) - 1
  EXPECT_EQ(fullstring_length(s), 3);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(fullstring_get(s, i), 32) << i;
  EXPECT_EQ(s[3], 0);
  EXPECT_TRUE(fullstring_free(s));
}

TEST_F(FullStrings, ShrinkingKeepsLeadingCodePoints) {
  tFullString s = fullstring_create(10);
  ASSERT_TRUE(fullstring_setlength(s, 5, 1));
  for (int32_t i = 1; i <= 5; ++i) ASSERT_TRUE(fullstring_set(s, i, 0x1F600 + i));
  ASSERT_TRUE(fullstring_setlength(s, 2, 1));
  EXPECT_EQ(fullstring_length(s), 2);
  EXPECT_EQ(fullstring_get(s, 1), 0x1F601);
  EXPECT_EQ(fullstring_get(s, 2), 0x1F602);
  EXPECT_EQ(fullstring_get(s, 3), -1);
  EXPECT_EQ(s[2], 0);
  EXPECT_EQ(capacity_of(s), 10);
  EXPECT_TRUE(fullstring_free(s));
}

TEST_F(FullStrings, SetLengthRejectsBadArguments) {
  tFullString s = fullstring_create(2);
  EXPECT_FALSE(fullstring_setlength(s, 5, 0));   // growth needs a step of 1 or more
  EXPECT_TRUE(fullstring_setlength(s, 2, 0));    // no growth: the step is not used
  EXPECT_FALSE(fullstring_setlength(s, -1, 1));  // would write in front of the block
  EXPECT_EQ(fullstring_length(s), 2);
  tFullString none = nullptr;
  EXPECT_FALSE(fullstring_setlength(none, 1, 1));
  EXPECT_TRUE(fullstring_free(s));
}

TEST_F(FullStrings, SetAndGetCheckIndexAndValue) {
  tFullString s = fullstring_create(3);
  ASSERT_TRUE(fullstring_setlength(s, 3, 1));
  struct Case {
    int32_t index;
    int32_t value;
    bool ok;
  };
  // Indexes run from 1 to the length, so 0 and 4 are refused for length 3. The refused -1 at index
  // 2 leaves the blank 32 that setlength put there.
  const Case cases[] = {{0, 65, false}, {1, 65, true}, {3, 0x10FFFF, true}, {4, 65, false}, {2, -1, false}};
  for (const Case& c : cases) EXPECT_EQ(fullstring_set(s, c.index, c.value), c.ok) << c.index << " " << c.value;
  EXPECT_EQ(fullstring_get(s, 1), 65);
  EXPECT_EQ(fullstring_get(s, 2), 32);
  EXPECT_EQ(fullstring_get(s, 3), 0x10FFFF);
  EXPECT_EQ(fullstring_length(nullptr), -1);
  EXPECT_EQ(fullstring_get(nullptr, 1), -1);
  EXPECT_FALSE(fullstring_set(nullptr, 1, 1));
  EXPECT_TRUE(fullstring_free(s));
}

TEST_F(FullStrings, ResizeMovesTheBlockAndKeepsItRegistered) {
  tFullString s = fullstring_create(2);
  ASSERT_TRUE(fullstring_setlength(s, 2, 1));
  ASSERT_TRUE(fullstring_set(s, 1, 'a'));
  ASSERT_TRUE(fullstring_set(s, 2, 'b'));
  ASSERT_TRUE(fullstring_resize(s, 100));
  EXPECT_EQ(capacity_of(s), 100);
  EXPECT_EQ(fullstring_length(s), 2);
  EXPECT_EQ(fullstring_get(s, 2), 'b');
  ASSERT_TRUE(fullstring_resize(s, 1));  // cuts the length, terminator after the last code point
  EXPECT_EQ(fullstring_length(s), 1);
  EXPECT_EQ(s[1], 0);
  EXPECT_TRUE(fullstring_free(s));
}

TEST_F(FullStrings, ResizeFailuresLeaveTheStringAlone) {
  tFullString s = fullstring_create(2);
  tFullString before = s;
  EXPECT_FALSE(fullstring_resize(s, -1));
  mem_alloc_fault(0, 1);
  EXPECT_FALSE(fullstring_resize(s, 50));
  mem_alloc_fault(0, 0);
  EXPECT_EQ(s, before);
  EXPECT_EQ(capacity_of(s), 2);
  // The array gives the handle a real cell in front of it, yet the block is not in the registry,
  // and that has to be reason enough to refuse it.
  int32_t stranger[4] = {0, 0, 0, 0};
  tFullString unregistered = stranger + 1;
  EXPECT_FALSE(fullstring_resize(unregistered, 5));
  EXPECT_FALSE(fullstring_free(unregistered));
  tFullString none = nullptr;
  EXPECT_FALSE(fullstring_resize(none, 5));
  EXPECT_TRUE(fullstring_free(s));
}

TEST_F(FullStrings, FreeTwiceFailsTheSecondTime) {
  // Free clears the caller's handle, so the second call sees null and not a stale address.
  tFullString s = fullstring_create(1);
  EXPECT_TRUE(fullstring_free(s));
  EXPECT_EQ(s, nullptr);
  EXPECT_FALSE(fullstring_free(s));
}

TEST_F(FullStrings, ManyStringsStayFindableThroughResizesAndFrees) {
  std::vector<tFullString> strings;
  for (int i = 0; i < 300; ++i) {
    strings.push_back(fullstring_create(i % 7));
    ASSERT_NE(strings.back(), nullptr);
  }
  // Splits the strings by index modulo 3: remainder 0 is resized to 40 + i (index 3 gets 43),
  // remainder 1 is freed and becomes null, remainder 2 keeps i % 7 (index 5 keeps 5). The final
  // loop relies on this split.
  for (size_t i = 0; i < strings.size(); i += 3) ASSERT_TRUE(fullstring_resize(strings[i], 40 + int32_t(i)));
  for (size_t i = 1; i < strings.size(); i += 3) ASSERT_TRUE(fullstring_free(strings[i]));
  // The registry stays in address order, so bisection finds every live block.
  for (uint32_t i = 2; i <= gFullStrings->Count(); ++i) {
    // Get counts from 1, so the loop starts at 2 and compares each entry with its predecessor.
    // std::less gives a total order for unrelated pointers, which plain < does not promise.
    const auto* a = static_cast<rFullStringEntry*>(gFullStrings->Get(i - 1));
    const auto* b = static_cast<rFullStringEntry*>(gFullStrings->Get(i));
    EXPECT_TRUE(std::less<const void*>()(a->block, b->block)) << i;
  }
  for (size_t i = 0; i < strings.size(); ++i) {
    if (strings[i] == nullptr) continue;
    EXPECT_EQ(capacity_of(strings[i]), i % 3 == 0 ? 40 + int32_t(i) : int32_t(i % 7)) << i;
    EXPECT_TRUE(fullstring_free(strings[i]));
  }
}

// Addresses more than 4 GiB apart, as a 64-bit heap hands out: a difference cut to 32 bits would
// call the first two equal and order the third below the first. Never dereferenced.
TEST_F(FullStrings, RegistryOrdersWholeAddresses) {
  cFullStringEntry registry;
  auto at = [](uintptr_t address) { return reinterpret_cast<int32_t*>(address); };
  // The sequence is not ascending, so Add has to insert by address: 0x550000001000 comes third but
  // ends up first, 0x7f0100001000 comes second but ends up last.
  const uintptr_t addresses[] = {0x7f0000001000, 0x7f0100001000, 0x550000001000, 0x7f0080000000, 0x550080001000};
  for (uintptr_t a : addresses) ASSERT_NE(registry.Add(at(a), 1), nullptr);
  for (uintptr_t a : addresses) {
    uint32_t index = 0;
    const rFullStringEntry* e = registry.Find(at(a), index);
    ASSERT_NE(e, nullptr) << std::hex << a;
    EXPECT_EQ(e->block, at(a));
    EXPECT_EQ(registry.Get(index), e);
  }
  // Starts at 7 to show that a miss writes 0 into the index. The address lies 4 bytes past a
  // registered block, so a match needs the exact start address.
  uint32_t index = 7;
  EXPECT_EQ(registry.Find(at(0x7f0000001004), index), nullptr);
  EXPECT_EQ(index, 0u);
  // A sort over the same entries keeps the order that Add built.
  std::vector<const void*> built;
  for (uint32_t i = 1; i <= registry.Count(); ++i) built.push_back(static_cast<rFullStringEntry*>(registry.Get(i))->block);
  ASSERT_TRUE(registry.Sort());
  for (uint32_t i = 1; i <= registry.Count(); ++i)
    EXPECT_EQ(static_cast<rFullStringEntry*>(registry.Get(i))->block, built[i - 1]);
  EXPECT_TRUE(std::is_sorted(built.begin(), built.end(), std::less<const void*>()));
}

TEST_F(FullStrings, UnorderedRegistryIsWalked) {
  cFullStringEntry registry;
  // With this set, Add appends in call order and Find cannot bisect. The addresses of a, b and c
  // have no fixed order, so the expected indexes 2 and 1 are the positions of the Add calls.
  registry.SetNeedsSort(1);
  int32_t a[2], b[2], c[2];
  ASSERT_NE(registry.Add(c, 0), nullptr);
  ASSERT_NE(registry.Add(a, 0), nullptr);
  ASSERT_NE(registry.Add(b, 0), nullptr);
  uint32_t index = 0;
  EXPECT_NE(registry.Find(a, index), nullptr);
  EXPECT_EQ(index, 2u);
  EXPECT_NE(registry.Find(c, index), nullptr);
  EXPECT_EQ(index, 1u);
}

}  // namespace
