/*
 * Sorts arrays of key and tag pairs with each algorithm and checks order, entry identity and
 * links. A sort rearranges the array's references and leaves the entries where they are, so the
 * tests note addresses and tags before and look them up after. The tag is the entry's first
 * position, which also shows stability and, through the first comparison made, which algorithm
 * `Sort` picked. The last tests cover a sort that cannot finish: aborted, out of memory, or with a
 * comparison that throws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "framework/pmk_array.h"

using namespace pmk;

namespace {
// Entries: link prefix, then a 32-bit key and a 32-bit tag (the original position).
struct Key {
  uint32_t key;
  uint32_t tag;
};

// Has to agree with the array's own `LinkBytes`, since the fixture adds it to the size of `Key` to
// get the entry size.
uint32_t link_bytes(uint8_t mode) { return mode == 3 ? 2 * sizeof(void*) : mode != 0 ? sizeof(void*) : 0; }

class SortFixture {
 public:
  explicit SortFixture(uint8_t mode = 0) : mArray(sizeof(Key) + link_bytes(mode), 6, mode) {}
  cArray& array() { return mArray; }

  // Expects an empty array; tags count from 1, like positions, which leaves 0 free to mean "none".
  void fill(const std::vector<uint32_t>& keys) {
    mArray.Append(static_cast<uint32_t>(keys.size()));
    for (uint32_t i = 0; i < keys.size(); ++i) set(mArray.Get(i + 1), Key{keys[i], i + 1});
  }
  Key key(const void* e) const {
    Key k;
    std::memcpy(&k, static_cast<const uint8_t*>(e) + mArray.LinkBytes(), sizeof k);
    return k;
  }
  void set(void* e, Key k) { std::memcpy(static_cast<uint8_t*>(e) + mArray.LinkBytes(), &k, sizeof k); }
  std::vector<Key> keys() const {
    std::vector<Key> out;
    for (uint32_t i = 1; i <= mArray.Count(); ++i) out.push_back(key(mArray.Get(i)));
    return out;
  }
  std::vector<void*> addresses() const {
    std::vector<void*> out;
    for (uint32_t i = 1; i <= mArray.Count(); ++i) out.push_back(mArray.Get(i));
    return out;
  }
  int compare(const void* a, const void* b) const {
    // Compared rather than subtracted: the difference of two unsigned keys would wrap and give the
    // wrong sign.
    const uint32_t x = key(a).key, y = key(b).key;
    return x < y ? -1 : x > y ? 1 : 0;
  }

 private:
  cArray mArray;
};

using SortMethod = bool (cArray::*)(tArrayCompare, uint32_t, uint32_t);
// Pairs a sort method with its name, so that one loop can run them all and a failure tells which
// one it was.
struct Method {
  const char* name;
  SortMethod sort;
};
const Method kMethods[] = {{"Sort", &cArray::Sort},
                           {"SortInsertion", &cArray::SortInsertion},
                           {"SortShell", &cArray::SortShell},
                           {"SortQuick", &cArray::SortQuick},
                           {"SortHeap", &cArray::SortHeap}};

std::vector<uint32_t> input(const std::string& kind, uint32_t n) {
  std::vector<uint32_t> v(n);
  // The seed depends only on n, so a failing input comes out the same on the next run.
  std::mt19937 random(n * 31 + 7);
  for (uint32_t i = 0; i < n; ++i) {
    if (kind == "random") v[i] = random() % 1000;
    else if (kind == "sorted") v[i] = i;
    else if (kind == "reversed") v[i] = n - i;
    else if (kind == "equal") v[i] = 5;
    else if (kind == "organ pipe") v[i] = std::min(i, n - i);
    else v[i] = random() % 3;  // few distinct
  }
  return v;
}

// Every algorithm sorts every kind of input; entries keep their addresses and keys, links follow.
TEST(ArraySort, EveryAlgorithmSortsEveryInput) {
  for (const Method& m : kMethods) {
    for (const char* kind : {"random", "sorted", "reversed", "equal", "organ pipe", "few"}) {
      // 9 and 10, and 99 and 100, are the counts around which `Sort` changes its algorithm.
      for (uint32_t n : {0u, 1u, 2u, 3u, 9u, 10u, 99u, 100u, 257u}) {
        for (uint8_t mode : {0, 3}) {
          SortFixture f(mode);
          f.fill(input(kind, n));
          std::vector<std::pair<void*, Key>> before;
          for (uint32_t i = 1; i <= n; ++i) before.push_back({f.array().Get(i), f.key(f.array().Get(i))});
          const std::string where = std::string(m.name) + " " + kind + " n=" + std::to_string(n);
          // First and last both 0 stand for the whole array.
          ASSERT_TRUE((f.array().*m.sort)([&](const void* a, const void* b) { return f.compare(a, b); }, 0, 0))
              << where;
          const std::vector<Key> after = f.keys();
          for (size_t i = 1; i < after.size(); ++i) ASSERT_LE(after[i - 1].key, after[i].key) << where;
          // The same entries, each with the key it had.
          for (const auto& [address, k] : before) {
            // The address must still be in the array and still carry its tag; a sort that moved
            // bytes between entries would fail here.
            ASSERT_NE(f.array().IndexOf(address), 0u) << where;
            EXPECT_EQ(f.key(address).tag, k.tag) << where;
          }
          if (mode == 3 && n > 0) {
            void* e = f.array().First();
            EXPECT_EQ(f.array().Prev(e), nullptr);
            // The next chain must visit the entries in their new order; the previous links are
            // checked at both ends only.
            for (uint32_t i = 1; i <= n; ++i, e = f.array().Next(e)) ASSERT_EQ(e, f.array().Get(i)) << where;
            EXPECT_EQ(e, nullptr) << where;
            EXPECT_EQ(f.array().Prev(f.array().Get(n)), n > 1 ? f.array().Get(n - 1) : nullptr) << where;
          }
        }
      }
    }
  }
}

TEST(ArraySort, InsertionSortKeepsEqualEntriesInOrder) {
  SortFixture f;
  f.fill({3, 1, 3, 2, 1, 3, 2});
  ASSERT_TRUE(f.array().SortInsertion([&](const void* a, const void* b) { return f.compare(a, b); }));
  std::vector<uint32_t> tags;
  for (const Key& k : f.keys()) tags.push_back(k.tag);
  // The keys 1 stood at positions 2 and 5, the keys 2 at 4 and 7, the keys 3 at 1, 3 and 6. Only
  // insertion sort is held to keeping that order.
  EXPECT_EQ(tags, (std::vector<uint32_t>{2, 5, 4, 7, 1, 3, 6}));
}

TEST(ArraySort, RangeSortTouchesOnlyTheRange) {
  // Positions count from 1 and both ends belong to the range. A 0 leaves that end open and a last
  // position beyond the array is cut to it, so 5..100 sorts 5..8. A range that starts after the
  // end, or runs backwards, is refused and changes nothing.
  struct Row {
    uint32_t first, last;
    bool ok;
    std::vector<uint32_t> keys;
  };
  const Row rows[] = {
      {3, 6, true, {9, 8, 4, 5, 6, 7, 3, 2}},
      {0, 0, true, {2, 3, 4, 5, 6, 7, 8, 9}},
      {0, 3, true, {7, 8, 9, 6, 5, 4, 3, 2}},
      {6, 0, true, {9, 8, 7, 6, 5, 2, 3, 4}},
      {5, 100, true, {9, 8, 7, 6, 2, 3, 4, 5}},
      {4, 4, true, {9, 8, 7, 6, 5, 4, 3, 2}},
      {9, 0, false, {9, 8, 7, 6, 5, 4, 3, 2}},
      {5, 4, false, {9, 8, 7, 6, 5, 4, 3, 2}},
  };
  for (const Row& r : rows) {
    SortFixture f(1);
    f.fill({9, 8, 7, 6, 5, 4, 3, 2});
    EXPECT_EQ(f.array().Sort([&](const void* a, const void* b) { return f.compare(a, b); }, r.first, r.last), r.ok);
    std::vector<uint32_t> keys;
    for (const Key& k : f.keys()) keys.push_back(k.key);
    EXPECT_EQ(keys, r.keys) << r.first << ".." << r.last;
    // The chain has to be right across the borders of the sorted range too, not just inside it.
    void* e = f.array().First();
    for (uint32_t i = 1; i <= 8; ++i, e = f.array().Next(e)) ASSERT_EQ(e, f.array().Get(i));
    EXPECT_EQ(e, nullptr);
  }
}

TEST(ArraySort, NothingToSort) {
  cArray empty(8);
  EXPECT_TRUE(empty.Sort([](const void*, const void*) { return 0; }));
  SortFixture f;
  f.fill({2, 1});
  // A missing comparison is refused, even though an empty array counts as sorted.
  EXPECT_FALSE(f.array().Sort(nullptr));
  EXPECT_FALSE(f.array().SortHeap(tArrayCompare::Function(nullptr)));
  EXPECT_EQ(f.keys()[0].key, 2u);
}

// Reads the key from the start of the entry, so it suits only arrays of mode 0, which have no link
// prefix.
int compare_keys(const void* a, const void* b) {
  Key x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x.key < y.key ? -1 : x.key > y.key ? 1 : 0;
}

TEST(ArraySort, TakesPlainFunctions) {
  SortFixture f;
  f.fill({3, 1, 2});
  ASSERT_TRUE(f.array().Sort(compare_keys));
  EXPECT_EQ(f.keys()[0].key, 1u);
}

// Which algorithm ran shows in its first comparison: insertion compares neighbours, shell sort
// elements three apart, quicksort first and middle (choosing its pivot), heap sort two children.
TEST(ArraySort, AlgorithmFollowsTheArraysCountNotTheRange) {
  // `count` decides the algorithm while `last` shortens the range, which keeps the large rows
  // cheap. In the range 1..5 quicksort's middle is (1 + 5) / 2 = 3, and for heap sort the last
  // parent is 2, with children 4 and 5.
  struct Row {
    uint32_t count;
    uint32_t last;
    std::pair<uint32_t, uint32_t> first_compare;
    const char* algorithm;
  };
  const Row rows[] = {
      {9, 0, {1, 2}, "insertion"},     {10, 0, {1, 4}, "shell"},      {50, 5, {1, 4}, "shell"},
      {99, 0, {1, 4}, "shell"},        {100, 0, {1, 50}, "quick"},    {100, 5, {1, 3}, "quick"},
      {999999, 5, {1, 3}, "quick"},    {1000000, 5, {4, 5}, "heap"},
  };
  for (const Row& r : rows) {
    SortFixture f;
    f.fill(std::vector<uint32_t>(r.count, 1));
    std::pair<uint32_t, uint32_t> first{0, 0};
    f.array().Sort(
        [&](const void* a, const void* b) {
          // Tags start at 1, so a 0 means that no comparison has been noted yet.
          if (first.first == 0) first = {f.key(a).tag, f.key(b).tag};
          return f.compare(a, b);
        },
        1, r.last);
    EXPECT_EQ(first, r.first_compare) << r.algorithm << " for " << r.count;
  }
}

// Sorted, reversed and uniform inputs of 200,000 entries: quicksort must neither recurse that deep
// nor take quadratic time.
TEST(ArraySort, LargePresortedInputs) {
  for (const char* kind : {"sorted", "reversed", "equal", "organ pipe"}) {
    SortFixture f(1);
    f.fill(input(kind, 200000));
    uint64_t compares = 0;
    ASSERT_TRUE(f.array().Sort([&](const void* a, const void* b) {
      ++compares;
      return f.compare(a, b);
    })) << kind;
    const std::vector<Key> keys = f.keys();
    ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end(), [](Key a, Key b) { return a.key < b.key; })) << kind;
    // n log2 n is about 3.5 million here and the limit is 12 million; a quadratic sort would need
    // thousands of millions.
    EXPECT_LT(compares, 200000ull * 60) << kind;
  }
}

TEST(ArraySort, AbortLeavesTheArrayAsItWas) {
  for (const Method& m : kMethods) {
    SortFixture f(3);
    f.fill(input("random", 300));
    const std::vector<void*> before = f.addresses();
    int calls = 0;
    EXPECT_FALSE((f.array().*m.sort)(
        [&](const void* a, const void* b) {
          // 300 random entries take more than 50 comparisons in each algorithm, so the abort
          // arrives in mid-sort.
          if (++calls == 50) f.array().SortAbort();
          return f.compare(a, b);
        },
        0, 0))
        << m.name;
    EXPECT_EQ(f.array().LastError(), errProgressBreak) << m.name;
    // The order must be the old one, not a half-sorted one.
    EXPECT_EQ(f.addresses(), before) << m.name;
    // A new sort starts with the flag cleared.
    EXPECT_TRUE((f.array().*m.sort)([&](const void* a, const void* b) { return f.compare(a, b); }, 0, 0)) << m.name;
  }
}

TEST(ArraySort, FailedBufferIsOutOfMemory) {
  SortFixture f;
  f.fill({3, 2, 1});
  // Fails the very next allocation, so the entries have to exist already; the call with 0, 0
  // switches the fault off again.
  mem_alloc_fault(0, 1);
  EXPECT_FALSE(f.array().Sort([&](const void* a, const void* b) { return f.compare(a, b); }));
  mem_alloc_fault(0, 0);
  EXPECT_EQ(f.array().LastError(), errNEnoughMem);
  EXPECT_EQ(f.keys()[0].key, 3u);
}

TEST(ArraySort, CompareThatThrowsIsRecorded) {
  SortFixture f;
  f.fill({3, 2, 1});
  // The exception must not leave `Sort`; it becomes an error code, here the one for lack of
  // memory.
  EXPECT_FALSE(f.array().Sort([](const void*, const void*) -> int { throw std::bad_alloc(); }));
  EXPECT_EQ(f.array().LastError(), errNEnoughMem);
}
}  // namespace
