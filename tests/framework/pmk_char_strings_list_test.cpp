/*
 * Builds small text lists to check lookup, sorting, deep copying and the byte form in a memory
 * flow, then checks a stack of byte values. List positions are one-based, and a lookup that finds
 * nothing gives null. Sort and FindSorted get the same flags, because the order searched must be
 * the order sorted by.
 */
#include "framework/pmk_char_strings_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/pmk_memory_flow.h"
#include "framework/pmk_phase_stack.h"

using namespace pmk;

namespace {

constexpr mem_flags kCase = mem_flags::none;
constexpr mem_flags kNoCase = mem_flags::ignore_case;

// Copies the texts into strings of their own, so the result stays valid after the list changes or
// is destroyed.
std::vector<std::string> Texts(const cCharStringsList& list) {
  std::vector<std::string> out;
  for (void* e = list.First(); e != nullptr; e = list.Next(e)) out.emplace_back(cCharStringsList::Text(e));
  return out;
}

TEST(CharStringsList, FindPlainAndInKeyForm) {
  cCharStringsList list;
  EXPECT_EQ(list.GrowthClass(), 6);
  for (const char* t : {"Alpha", "beta", "Gamma  ", "beta"}) ASSERT_NE(list.Add(t), nullptr);
  struct Case {
    const char* text;
    mem_flags flags;
    int position;  // 0: not found
  };
  // "beta" is stored at 2 and 4; position 2 shows that the first match wins. With kNoCase, "gamma"
  // matches "Gamma  " because case and trailing blanks are ignored; with kCase those blanks count,
  // so "Gamma" is not found.
  const Case cases[] = {
      {"beta", kCase, 2},   {"BETA", kCase, 0},  {"BETA ", kNoCase, 2}, {"gamma", kNoCase, 3},
      {"Gamma", kCase, 0},  {"alpha", kNoCase, 1}, {"delta", kNoCase, 0}, {"", kNoCase, 0},
  };
  for (const auto& c : cases) {
    auto* e = list.Find(c.text, c.flags);
    EXPECT_EQ(e == nullptr ? 0 : int(list.IndexOf(e)), c.position) << c.text;
  }
}

TEST(CharStringsList, FindSortedFindsEveryTextAfterSort) {
  const std::vector<std::string> words = {"pear", "Apple", "fig", "apple ", "Kiwi", "banana", "date", "cherry",
                                          "Elder", "grape", "lime", "mango", "olive", "nut", "hazel", "jack"};
  for (mem_flags flags : {kCase, kNoCase}) {
    cCharStringsList list;
    for (const auto& w : words) list.Add(w);
    ASSERT_TRUE(list.Sort(flags));
    const auto sorted = Texts(list);
    for (size_t i = 1; i < sorted.size(); ++i) {
      EXPECT_LE(mem_compare(sorted[i - 1].data(), int32_t(sorted[i - 1].size()), sorted[i].data(),
                            int32_t(sorted[i].size()), flags),
                0);
    }
    for (const auto& w : words) {
      auto* e = list.FindSorted(w, flags);
      ASSERT_NE(e, nullptr) << w;
      // Under kNoCase "Apple" and "apple " are equal, so a search for one may return the other;
      // the exact text is checked only with kCase.
      if (flags == kCase) { EXPECT_EQ(cCharStringsList::Text(e), w); }
    }
    // "zzz" sorts behind all the words and "AAA" ahead of them, so the search misses at both ends.
    EXPECT_EQ(list.FindSorted("zzz", flags), nullptr);
    EXPECT_EQ(list.FindSorted("AAA", flags), nullptr);
  }
  cCharStringsList empty;
  EXPECT_EQ(empty.FindSorted("x", kCase), nullptr);
}

TEST(CharStringsList, CloneCopiesTextsDeeply) {
  auto list = std::make_unique<cCharStringsList>();
  for (const char* t : {"one", "two", "three"}) list->Add(t);
  std::unique_ptr<cArray> copy(list->Clone(nullptr));
  ASSERT_NE(copy, nullptr);
  auto* copied = dynamic_cast<cCharStringsList*>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied->Entry(1)->text, list->Entry(1)->text);
  list.reset();  // the copy's texts must survive the original (the sanitizer sees any sharing)
  EXPECT_EQ(Texts(*copied), (std::vector<std::string>{"one", "two", "three"}));
  ASSERT_TRUE(copied->Delete(2, 1));
  EXPECT_EQ(Texts(*copied), (std::vector<std::string>{"one", "three"}));
}

TEST(CharStringsList, FlowFormHoldsTheTexts) {
  cCharStringsList list;
  for (const char* t : {"first", "", "third line"}) list.Add(t);
  cMemoryFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  ASSERT_TRUE(list.SaveToFlow(&flow));
  // 4 bytes for the count, 4 for the length of each text, then the characters without a
  // terminator: 31 bytes here.
  EXPECT_EQ(flow.Size(), 4 + 3 * 4 + 5 + 0 + 10);
  cCharStringsList loaded;
  loaded.Add("old");
  ASSERT_TRUE(flow.Seek(0));
  ASSERT_TRUE(loaded.LoadFromFlow(&flow));
  EXPECT_EQ(Texts(loaded), Texts(list));

  // A text length beyond the flow's end is refused before anything is allocated.
  cMemoryFlow damaged;
  ASSERT_TRUE(damaged.CreateNew());
  // Count 1, then the little-endian length 0x7FFFFFFF, with a single character behind it.
  const uint8_t bytes[] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'x'};
  ASSERT_TRUE(damaged.Write(bytes, sizeof bytes));
  ASSERT_TRUE(damaged.Seek(0));
  EXPECT_FALSE(loaded.LoadFromFlow(&damaged));
  EXPECT_EQ(loaded.LastError(), errArrayRead);
}

TEST(CharStringsList, AddCutsAtZeroCharacter) {
  cCharStringsList list;
  // The length is passed explicitly because a view made from the bare literal would itself stop at
  // the zero.
  auto* e = list.Add(std::string_view("ab\0cd", 5));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(cCharStringsList::Text(e), "ab");
}

TEST(PhaseStack, PopsInReverseAndDollarWhenEmpty) {
  cPhaseStack stack;
  // Popping an empty stack gives 36, so a caller cannot tell that result from a pushed 36 without
  // Count.
  EXPECT_EQ(stack.Pop(), 36);
  for (uint8_t b : {1, 2, 3}) stack.Push(b);
  EXPECT_EQ(stack.Pop(), 3);
  EXPECT_EQ(stack.Pop(), 2);
  stack.Push(9);
  EXPECT_EQ(stack.Pop(), 9);
  EXPECT_EQ(stack.Pop(), 1);
  EXPECT_EQ(stack.Pop(), cPhaseStack::cnEmptyPhase);
  EXPECT_EQ(stack.Count(), 0u);
}

}  // namespace
