/*
 * Tests the array container by running the same operations on it and on a plain vector of ids and
 * addresses, then comparing the two after each step. Entries keep their address for life while
 * their position may change, and the links, the directory of chunks and the counts must agree with
 * the order throughout. Further tests fix the geometry of the growth classes, the limits of
 * arguments and the behaviour when memory runs out. Two small subclasses show how the container
 * hands entries over for release and copying.
 */
#include "framework/pmk_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace pmk;

namespace {
// Entries carry a 32-bit id right after the link prefix, followed by filler, so the entry sizes
// (12, 20, 20, 28 bytes) are not multiples of the pointer size.
constexpr uint32_t kPayload = 12;

// Copied bytewise, as an entry size that is no multiple of the pointer size gives no promise of
// alignment.
uint32_t id_of(const cArray& a, void* e) {
  uint32_t id;
  std::memcpy(&id, a.Data(e), sizeof id);
  return id;
}
void set_id(const cArray& a, void* e, uint32_t id) { std::memcpy(a.Data(e), &id, sizeof id); }
bool payload_zero(const cArray& a, void* e) {
  const auto* p = static_cast<const uint8_t*>(a.Data(e));
  for (uint32_t i = 0; i < a.EntrySize() - a.LinkBytes(); ++i)
    if (p[i] != 0) return false;
  return true;
}

// Entry sizes in these tests are payload plus this prefix, so it has to match the container's own
// `LinkBytes`.
uint32_t link_bytes(uint8_t mode) { return mode == 3 ? 2 * sizeof(void*) : mode != 0 ? sizeof(void*) : 0; }

// The address is noted when the entry is made and must hold through all later inserts, deletes and
// regrowths.
struct Item {
  uint32_t id;
  void* address;
};

// The container against a plain vector: order, addresses, links, directory bookkeeping.
void expect_matches(const cArray& a, const std::vector<Item>& model, const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_EQ(a.Count(), model.size());
  EXPECT_EQ(a.FreeCapacity(), a.Capacity() - a.Count());
  for (uint32_t i = 0; i < model.size(); ++i) {
    void* e = a.Get(i + 1);
    ASSERT_EQ(e, model[i].address) << "position " << i + 1;
    ASSERT_EQ(id_of(a, e), model[i].id) << "position " << i + 1;
  }
  // Jumping about, as a bisection does, reaches each chunk from another one than its neighbour.
  const size_t n = model.size();
  for (size_t k = 0; k < n; ++k) {
    // Odd steps add half the length. For n = 100 the first indexes are 0, 69, 38 and 7. With n = 0
    // the loop body never runs, so there is no division by zero.
    const size_t i = (k * 7919 + (k & 1) * n / 2) % n;
    ASSERT_EQ(a.Get(uint32_t(i + 1)), model[i].address) << "jump to position " << i + 1;
  }
  EXPECT_EQ(a.Get(0), nullptr);
  EXPECT_EQ(a.Get(a.Count() + 1), nullptr);
  EXPECT_EQ(a.First(), model.empty() ? nullptr : model.front().address);
  EXPECT_EQ(a.Last(), model.empty() ? nullptr : model.back().address);
  // Modes 1 and 3 have next links; modes 2 and 3, tested below, have previous links.
  if ((a.LinkMode() & 1) != 0) {
    void* e = a.First();
    for (const Item& it : model) {
      ASSERT_EQ(e, it.address) << "next chain";
      e = a.Next(e);
    }
    EXPECT_EQ(e, nullptr);
  }
  if (a.LinkMode() >= 2) {
    void* e = a.Last();
    for (auto it = model.rbegin(); it != model.rend(); ++it) {
      ASSERT_EQ(e, it->address) << "prev chain";
      e = a.Prev(e);
    }
    EXPECT_EQ(e, nullptr);
  }
  if (a.Directory() != nullptr) {
    uint64_t used = 0;
    // The directory has as many chunks as a chunk has entries, so `ChunkEntries` is the limit for
    // both.
    for (uint32_t k = 0; k < a.ChunkEntries(); ++k) {
      const rArrayChunk& c = a.Directory()[k];
      EXPECT_EQ(c.used + c.spare, a.ChunkEntries()) << "chunk " << k;
      // An unused chunk may have no reference table yet; one in use must.
      if (c.used > 0) {
        EXPECT_NE(c.refs, nullptr) << "chunk " << k;
      }
      used += c.used;
    }
    EXPECT_EQ(used, a.Count());
  }
}

// `position` matters only to insert and remove, and `n` is ignored by remove_all and clear.
struct Op {
  enum Kind { append, insert, remove, remove_last, remove_all, clear } kind;
  uint32_t position;
  uint32_t n;
};

// Applies one operation to the array and the model; new entries get fresh ids.
void apply(cArray& a, std::vector<Item>& model, const Op& op, uint32_t& next_id) {
  // Taken before the operation, because the expected position and the cut of a delete depend on
  // the old count.
  const uint32_t count = a.Count();
  switch (op.kind) {
    case Op::append:
    case Op::insert: {
      void* first = op.kind == Op::append ? a.Append(op.n) : a.Insert(op.position, op.n);
      ASSERT_NE(first, nullptr) << "last error " << a.LastError();
      EXPECT_EQ(a.LastError(), 0);
      // An insert beyond the end appends: with 5 entries, inserting at 99 puts the first new one
      // at position 6.
      const uint32_t at = op.kind == Op::append || op.position > count ? count + 1 : op.position;
      EXPECT_EQ(first, a.Get(at));
      std::vector<Item> added;
      for (uint32_t i = 0; i < op.n; ++i) {
        void* e = a.Get(at + i);
        // Has to come before `set_id`, which would make the payload non-zero.
        ASSERT_TRUE(payload_zero(a, e)) << "new entry " << i << " not zero-filled";
        set_id(a, e, next_id);
        added.push_back({next_id++, e});
      }
      model.insert(model.begin() + (at - 1), added.begin(), added.end());
      break;
    }
    case Op::remove: {
      ASSERT_TRUE(a.Delete(op.position, op.n));
      // A delete is cut at the end: with 20 entries, removing 1000 from position 15 takes 20 - 15
      // + 1 = 6.
      const uint32_t n = std::min(op.n, count - op.position + 1);
      model.erase(model.begin() + (op.position - 1), model.begin() + (op.position - 1 + n));
      break;
    }
    case Op::remove_last: {
      ASSERT_TRUE(a.DeleteLast(op.n));
      // Asking for more than there are empties the array rather than failing.
      model.resize(model.size() - std::min<size_t>(op.n, model.size()));
      break;
    }
    case Op::remove_all:
      ASSERT_TRUE(a.DeleteAll());
      model.clear();
      break;
    case Op::clear:
      a.Clear();
      model.clear();
      break;
  }
}

struct Scenario {
  const char* name;
  std::vector<Op> ops;
};

std::vector<Scenario> layout_scenarios() {
  // Many sizes are chosen around the capacities 16 and 1024. In "insert forcing regrow" 14 + 5 =
  // 19 leaves class 5, and 1100 more make 1119, which leaves class 6.
  std::vector<Scenario> s = {
      {"appends across chunks", {{Op::append, 0, 1}, {Op::append, 0, 40}, {Op::append, 0, 100}}},
      {"inserts at the front", {{Op::append, 0, 10}}},
      {"insert spanning chunks", {{Op::append, 0, 50}, {Op::insert, 20, 70}, {Op::insert, 1, 33}}},
      {"insert past the end appends", {{Op::append, 0, 5}, {Op::insert, 99, 3}}},
      {"insert forcing regrow", {{Op::append, 0, 14}, {Op::insert, 3, 5}, {Op::insert, 19, 1100}}},
      {"middle third deleted then appends",
       {{Op::append, 0, 300}, {Op::remove, 101, 100}, {Op::append, 0, 200}}},
      {"deletes across chunks then inserts",
       {{Op::append, 0, 200}, {Op::remove, 30, 90}, {Op::insert, 25, 10}, {Op::insert, 26, 1}, {Op::remove, 1, 1}}},
      {"delete cut at the end", {{Op::append, 0, 20}, {Op::remove, 15, 1000}, {Op::append, 0, 3}}},
      {"delete last and all, then reuse",
       {{Op::append, 0, 50}, {Op::remove_last, 0, 20}, {Op::remove_all, 0, 0}, {Op::append, 0, 30},
        {Op::remove_last, 0, 99}, {Op::append, 0, 2}}},
      {"clear and start again", {{Op::append, 0, 70}, {Op::clear, 0, 0}, {Op::append, 0, 20}, {Op::insert, 1, 5}}},
  };
  // Goes by index, so "inserts at the front" has to stay second in the list.
  for (int i = 0; i < 40; ++i) s[1].ops.push_back({Op::insert, 1, 1});
  // The fixed seed makes the mix the same for each run, so a reported step can be repeated.
  std::mt19937 random(12345);
  Scenario mixed{"random mix", {}};
  // Follows the count the array will have, which keeps the generated positions valid.
  uint32_t count = 0;
  for (int i = 0; i < 400; ++i) {
    const uint32_t r = random() % 10;
    // An empty array can only be appended to; the other branches would also take a remainder by
    // zero.
    if (count == 0 || r < 3) {
      const uint32_t n = 1 + random() % 40;
      mixed.ops.push_back({Op::append, 0, n});
      count += n;
    } else if (r < 7) {
      // One insert in four, r == 6, may be as large as 300 entries, enough to span several chunks.
      const uint32_t n = 1 + random() % (r == 6 ? 300 : 5);
      mixed.ops.push_back({Op::insert, 1 + static_cast<uint32_t>(random() % count), n});
      count += n;
    } else {
      const uint32_t position = 1 + random() % count;
      const uint32_t n = std::min<uint32_t>(1 + random() % 30, count - position + 1);
      mixed.ops.push_back({Op::remove, position, n});
      count -= n;
    }
  }
  s.push_back(mixed);
  return s;
}

TEST(Array, LayoutsKeepOrderAddressesAndLinks) {
  for (const Scenario& scenario : layout_scenarios()) {
    for (uint8_t mode = 0; mode <= 3; ++mode) {
      for (uint8_t growth : {5, 6}) {
        // Starting in class 5, with room for 16, brings regrowth on early; class 6 works longer in
        // one layout.
        cArray a(kPayload + link_bytes(mode), growth, mode);
        std::vector<Item> model;
        uint32_t next_id = 1;
        for (size_t i = 0; i < scenario.ops.size(); ++i) {
          const std::string where = std::string(scenario.name) + ", mode " + std::to_string(mode) + ", class " +
                                    std::to_string(growth) + ", step " + std::to_string(i);
          ASSERT_NO_FATAL_FAILURE(apply(a, model, scenario.ops[i], next_id)) << where;
          ASSERT_NO_FATAL_FAILURE(expect_matches(a, model, where));
        }
      }
    }
  }
}

TEST(Array, GrowthClassesAndGeometry) {
  struct Row {
    uint8_t asked;
    uint8_t growth;
    uint32_t capacity;
    uint32_t chunk_entries;
  };
  // The capacity is the square of the chunk entries, 32 * 32 = 1024 up to 65535 * 65535 =
  // 4294836225. Classes outside 5 to 11 fall back to 6.
  const Row rows[] = {
      {0, 6, 1024, 32},   {4, 6, 1024, 32},      {5, 5, 16, 4},       {6, 6, 1024, 32},
      {7, 7, 65536, 256}, {8, 8, 4194304, 2048}, {9, 9, 268435456, 16384},
      {10, 10, 1073741824, 32768}, {11, 11, 4294836225u, 65535}, {12, 6, 1024, 32}, {255, 6, 1024, 32},
  };
  for (const Row& r : rows) {
    cArray a(16, r.asked);
    EXPECT_EQ(a.GrowthClass(), r.growth) << int(r.asked);
    EXPECT_EQ(a.InitialGrowthClass(), r.growth) << int(r.asked);
    EXPECT_EQ(a.Capacity(), r.capacity) << int(r.asked);
    EXPECT_EQ(a.ChunkEntries(), r.chunk_entries) << int(r.asked);
    EXPECT_EQ(a.ChunkBytes(), r.chunk_entries * sizeof(void*)) << int(r.asked);
    EXPECT_EQ(a.FreeCapacity(), r.capacity) << int(r.asked);
    EXPECT_EQ(a.Directory(), nullptr) << "nothing allocated before the first entry";
  }
}

TEST(Array, RegrowsByClassAndClearReturnsToTheFirst) {
  struct Row {
    uint8_t growth;
    uint32_t count;
    uint8_t grown;
    uint32_t chunk_entries;
  };
  // Each class is filled exactly and then passed by one. A single large append may skip a class:
  // 1025 entries take class 5 straight to 7.
  const Row rows[] = {
      {5, 16, 5, 4}, {5, 17, 6, 32}, {6, 1024, 6, 32}, {6, 1025, 7, 256}, {5, 1025, 7, 256}, {7, 65537, 8, 2048},
  };
  for (const Row& r : rows) {
    // Growing step by step must end in the same class as growing at once.
    for (bool one_by_one : {false, true}) {
      cArray a(8, r.growth);
      if (one_by_one) {
        for (uint32_t i = 0; i < r.count; ++i) ASSERT_NE(a.Append(1), nullptr);
      } else {
        ASSERT_NE(a.Append(r.count), nullptr);
      }
      EXPECT_EQ(a.GrowthClass(), r.grown) << r.count;
      EXPECT_EQ(a.ChunkEntries(), r.chunk_entries) << r.count;
      a.Clear();
      EXPECT_EQ(a.GrowthClass(), r.growth);
      EXPECT_EQ(a.Count(), 0u);
      EXPECT_EQ(a.Directory(), nullptr);
    }
  }
}

TEST(Array, BlockBytesStayWithin65520) {
  struct Row {
    uint32_t entry_size;
    uint8_t growth;
    uint32_t block_bytes;
  };
  // A block holds a chunk's entries if they fit: 32 * 16 = 512. Otherwise it holds as many whole
  // entries as 65520 bytes take: 65 of 1000 bytes give 65000. An entry larger than that gets a
  // block of its own size.
  const Row rows[] = {
      {16, 6, 512}, {3, 5, 12}, {1000, 7, 65000}, {65520, 6, 65520}, {65521, 6, 65521}, {70000, 6, 70000},
      {8, 11, 65520},
  };
  for (const Row& r : rows) {
    cArray a(r.entry_size, r.growth);
    EXPECT_EQ(a.BlockBytes(), r.block_bytes) << r.entry_size;
    // Three entries make the oversized rows use more than one block.
    void* e = a.Append(3);
    ASSERT_NE(e, nullptr) << r.entry_size;
    EXPECT_TRUE(payload_zero(a, a.Get(3))) << r.entry_size;
  }
}

TEST(Array, EntryHoldsAtLeastItsLinks) {
  struct Row {
    uint32_t asked;
    uint8_t mode;
    uint32_t size;
    uint8_t kept_mode;
  };
  // With 8-byte pointers a size below the links is raised to them, 9 to 16 in mode 3. Size 0
  // becomes 1, and an unknown mode such as 7 becomes 0.
  const Row rows[] = {{0, 0, 1, 0}, {4, 1, 8, 1}, {4, 2, 8, 2}, {4, 3, 16, 3}, {9, 3, 16, 3}, {4, 7, 4, 0}};
  for (const Row& r : rows) {
    cArray a(r.asked, 6, r.mode);
    EXPECT_EQ(a.EntrySize(), r.size);
    EXPECT_EQ(a.LinkMode(), r.kept_mode);
  }
}

TEST(Array, ArgumentsOutsideTheArray) {
  cArray a(8, 6, 1);
  EXPECT_EQ(a.First(), nullptr);
  EXPECT_EQ(a.Last(), nullptr);
  // Deleting from an empty array succeeds, while a count of 0 is refused further down.
  EXPECT_TRUE(a.DeleteAll());
  EXPECT_TRUE(a.DeleteLast(3));
  EXPECT_EQ(a.Append(0), nullptr);
  EXPECT_EQ(a.Insert(1, 0), nullptr);
  a.Append(5);
  EXPECT_EQ(a.Insert(0, 1), nullptr);
  EXPECT_FALSE(a.Delete(0, 1));
  EXPECT_FALSE(a.Delete(6, 1));
  EXPECT_FALSE(a.Delete(1, 0));
  EXPECT_FALSE(a.DeleteLast(0));
  EXPECT_EQ(a.Count(), 5u);
  EXPECT_EQ(a.IndexOf(nullptr), 0u);
  // A pointer that is no entry gives 0, which is no valid position.
  EXPECT_EQ(a.IndexOf(&a), 0u);
  void* third = a.Get(3);
  EXPECT_EQ(a.IndexOf(third), 3u);
  a.Delete(3);
  // The address may still be readable memory, but it no longer belongs to a position.
  EXPECT_EQ(a.IndexOf(third), 0u);
}

TEST(Array, InsertAtTheFrontLinksTheNewEntry) {
  cArray forward(16, 6, 1);
  forward.Append(3);
  void* old_first = forward.First();
  // Nothing precedes the new entry, so its own link, or the old first entry's previous link, is
  // all that ties it in.
  void* added = forward.Insert(1, 1);
  EXPECT_EQ(forward.Next(added), old_first);

  cArray backward(16, 6, 2);
  backward.Append(3);
  old_first = backward.First();
  added = backward.Insert(1, 1);
  EXPECT_EQ(backward.Prev(old_first), added);
  EXPECT_EQ(backward.Prev(added), nullptr);
}

TEST(Array, DeletedEntriesAreReusedZeroFilled) {
  for (uint8_t mode = 0; mode <= 3; ++mode) {
    cArray a(32, 6, mode);
    a.Append(10);
    std::vector<void*> deleted;
    for (uint32_t i = 4; i <= 7; ++i) {
      // Dirties the payload, so that zeros found later must come from the reuse and not from the
      // first allocation.
      std::memset(a.Data(a.Get(i)), 0xFF, 32 - a.LinkBytes());
      deleted.push_back(a.Get(i));
    }
    ASSERT_TRUE(a.Delete(4, 4));
    a.Append(4);
    // Six entries are left after the delete, so the four new ones are 7 to 10; they may take up
    // the old addresses in any order.
    for (uint32_t i = 7; i <= 10; ++i) {
      void* e = a.Get(i);
      EXPECT_NE(std::find(deleted.begin(), deleted.end(), e), deleted.end()) << "mode " << int(mode);
      EXPECT_TRUE(payload_zero(a, e)) << "mode " << int(mode);
    }
  }
}

// A 4-byte entry cannot hold an 8-byte pointer, so its place is not taken up again and the new
// entry lies elsewhere.
TEST(Array, EntriesSmallerThanALinkAreNotReused) {
  cArray a(4, 6, 0);
  a.Append(3);
  void* gone = a.Get(2);
  a.Delete(2);
  a.Append(1);
  EXPECT_NE(a.Last(), gone);
  EXPECT_EQ(a.Count(), 3u);
}

TEST(Array, CountsNoGeometryHoldsFailAtOnce) {
  cArray a(8, 6, 1);
  a.Append(3);
  // Added to the 3 entries this overflows 32 bits. The insert below adds up to exactly UINT32_MAX,
  // which does not overflow but exceeds the largest capacity, 4294836225.
  EXPECT_EQ(a.Append(UINT32_MAX), nullptr);
  EXPECT_EQ(a.LastError(), errArrayNullChunk);
  EXPECT_EQ(a.Insert(2, UINT32_MAX - 3), nullptr);
  EXPECT_EQ(a.LastError(), errArrayNullChunk);
  EXPECT_EQ(a.Count(), 3u);
  EXPECT_NE(a.Append(1), nullptr);
  // A successful call clears the error of the one before.
  EXPECT_EQ(a.LastError(), 0);
}

// Every allocation an operation makes is failed in turn: each failure leaves the array exactly as it
// was, with code 203, and the array works afterwards.
TEST(Array, FailedAllocationsLeaveTheArrayIntact) {
  struct Row {
    const char* name;
    uint8_t growth;
    uint8_t mode;
    uint32_t count;
    Op op;
  };
  const Row rows[] = {
      {"append into new blocks", 6, 0, 5, {Op::append, 0, 100}},
      {"append with regrow", 5, 1, 16, {Op::append, 0, 1}},
      {"append with compaction", 6, 3, 1000, {Op::append, 0, 30}},
      {"insert in place over empty chunks", 6, 1, 40, {Op::insert, 33, 40}},
      {"insert with relayout", 5, 3, 15, {Op::insert, 2, 1}},
      {"insert with regrow", 6, 2, 1020, {Op::insert, 500, 10}},
  };
  for (const Row& r : rows) {
    bool succeeded = false;
    // Each round builds a new array and lets one more allocation through before the failure. It
    // ends when the operation needs no more than `skip` allocations; 50 only stops a test that
    // would never get there.
    for (int64_t skip = 0; skip < 50 && !succeeded; ++skip) {
      const std::string where = std::string(r.name) + ", failing allocation " + std::to_string(skip);
      cArray a(8 + link_bytes(r.mode), r.growth, r.mode);
      std::vector<Item> model;
      uint32_t next_id = 1;
      apply(a, model, {Op::append, 0, r.count}, next_id);
      if (r.name == std::string("append with compaction")) {
        // 1000 entries are 31 full chunks of 32 and 8 more, so the last chunk has 24 places left,
        // too few for 30, until the gap made here is closed up.
        apply(a, model, {Op::remove, 2, 30}, next_id);  // room only after compaction
      }
      // Armed only around the operation under test, so that neither the set-up nor the checks use
      // up the failure.
      mem_alloc_fault(skip, 1);
      void* first = r.op.kind == Op::append ? a.Append(r.op.n) : a.Insert(r.op.position, r.op.n);
      mem_alloc_fault(0, 0);
      if (first == nullptr) {
        EXPECT_EQ(a.LastError(), errNEnoughMem) << where;
        ASSERT_NO_FATAL_FAILURE(expect_matches(a, model, where));
        // The same operation is repeated without a fault to show that the failure left the array
        // usable.
        ASSERT_NO_FATAL_FAILURE(apply(a, model, r.op, next_id)) << where;
      } else {
        succeeded = true;
        // The model knows nothing of these entries, so they are taken out again before the
        // comparison.
        a.Delete(a.IndexOf(first), r.op.n);
      }
      ASSERT_NO_FATAL_FAILURE(expect_matches(a, model, where));
    }
    EXPECT_TRUE(succeeded) << r.name;
  }
}
// A list whose entries own a text, as string lists and resource registries do: link mode 1, entries
// {next, text}. It releases and copies along the chains as the container hands them over.
class cTextList : public cArray {
 public:
  // `next` has to come first: it is the link prefix that the container itself writes in mode 1.
  struct Entry {
    void* next;
    char* text;
  };
  cTextList() : cArray(sizeof(Entry), 6, 1) {}
  // Needed here, because once the base destructor runs the override of `FreeEntries` can no longer
  // be reached and the texts would leak.
  ~cTextList() override { Clear(); }

  Entry* Add(const char* text) {
    auto* e = static_cast<Entry*>(Append(1));
    // If the text cannot be allocated, the entry stays in the list all the same and is returned.
    if (e != nullptr && mem_alloc(e->text, static_cast<int64_t>(std::strlen(text) + 1)))
      std::memcpy(e->text, text, std::strlen(text) + 1);
    return e;
  }
  const char* Text(uint32_t index) const { return static_cast<Entry*>(Get(index))->text; }

  void FreeEntries(void* entry, uint32_t n) override {
    calls.push_back(n);
    // One call may cover a whole run, so it follows the next links; it relies on the chain still
    // being intact while entries are released.
    for (uint32_t i = 0; i < n && entry != nullptr; ++i, entry = Next(entry)) mem_free(static_cast<Entry*>(entry)->text);
  }
  bool CopyEntries(const void* source, void* target, uint32_t n) override {
    for (uint32_t i = 0; i < n; ++i) {
      // Checked at the start of each step, because after the last entry `Next` rightly gives null.
      if (source == nullptr || target == nullptr) return false;
      const char* from = static_cast<const Entry*>(source)->text;
      char*& to = static_cast<Entry*>(target)->text;
      if (from != nullptr) {
        // On failure the texts copied so far stay with the target entries, which own them and
        // release them later.
        if (!mem_alloc(to, static_cast<int64_t>(std::strlen(from) + 1))) return false;
        std::memcpy(to, from, std::strlen(from) + 1);
      }
      source = Next(source);
      target = Next(target);
    }
    return true;
  }
  std::vector<uint32_t> calls;

 protected:
  // `Clone` without a target takes its new list from here. A plain `cArray` would copy the text
  // pointers as bytes, and both lists would then own the same texts.
  cArray* NewInstance() const override { return new cTextList(); }
};

// Records how the container hands entries to FreeEntries.
class cReleaseLog : public cArray {
 public:
  cReleaseLog(uint8_t mode) : cArray(8 + link_bytes(mode), 6, mode) {}
  // As in `cTextList`, the release has to happen while this class's `FreeEntries` can still be
  // called.
  ~cReleaseLog() override { Clear(); }
  // Looks up the position during the call, so the log also shows that entries still have their old
  // positions while they are released.
  void FreeEntries(void* entry, uint32_t n) override { calls.push_back({IndexOf(entry), n}); }
  std::vector<std::pair<uint32_t, uint32_t>> calls;
};

TEST(Array, FreeEntriesGetsRunsInLinkedModesAndSingleEntriesOtherwise) {
  using Calls = std::vector<std::pair<uint32_t, uint32_t>>;
  struct Row {
    uint8_t mode;
    Calls on_delete;
    Calls on_clear;
  };
  // Only next links, in modes 1 and 3, let one call cover a run. Deleting 3 from position 3 is
  // then the single call {3, 3}; otherwise it is three calls at 3, 4 and 5. Three entries remain
  // for `Clear`.
  const Row rows[] = {
      {0, {{3, 1}, {4, 1}, {5, 1}}, {{1, 1}, {2, 1}, {3, 1}}},
      {1, {{3, 3}}, {{1, 3}}},
      {2, {{3, 1}, {4, 1}, {5, 1}}, {{1, 1}, {2, 1}, {3, 1}}},
      {3, {{3, 3}}, {{1, 3}}},
  };
  for (const Row& r : rows) {
    cReleaseLog a(r.mode);
    a.Append(6);
    a.Delete(3, 3);
    EXPECT_EQ(a.calls, r.on_delete) << int(r.mode);
    a.calls.clear();
    a.Clear();
    EXPECT_EQ(a.calls, r.on_clear) << int(r.mode);
  }
}

TEST(Array, CopyEntriesCopiesBytesAfterTheLinks) {
  for (uint8_t mode = 0; mode <= 3; ++mode) {
    cArray from(kPayload + link_bytes(mode), 6, mode);
    cArray to(kPayload + link_bytes(mode), 6, mode);
    from.Append(3);
    to.Append(3);
    for (uint32_t i = 1; i <= 3; ++i) set_id(from, from.Get(i), 100 + i);
    const bool chained = (mode & 1) != 0;
    EXPECT_TRUE(from.CopyEntries(from.First(), to.First(), 0));
    EXPECT_FALSE(from.CopyEntries(nullptr, to.First(), 1));
    EXPECT_FALSE(from.CopyEntries(from.First(), nullptr, 1));
    // Three entries need next links to walk along. In modes 0 and 2 the call is refused and copies
    // nothing, so the first id stays 0.
    EXPECT_EQ(from.CopyEntries(from.First(), to.First(), 3), chained) << int(mode);
    EXPECT_TRUE(from.CopyEntries(from.Get(3), to.Get(3), 1));
    EXPECT_EQ(id_of(to, to.Get(1)), chained ? 101u : 0u) << int(mode);
    EXPECT_EQ(id_of(to, to.Get(3)), 103u);
    // The target keeps its own links.
    if (chained) {
      EXPECT_EQ(to.Next(to.First()), to.Get(2));
    }
    if (mode >= 2) {
      EXPECT_EQ(to.Prev(to.Get(3)), to.Get(2));
    }
  }
}

TEST(Array, CloneCopiesEntriesIntoANewOrGivenArray) {
  for (uint8_t mode = 0; mode <= 3; ++mode) {
    cArray a(kPayload + link_bytes(mode), 5, mode);
    a.Append(40);
    // Leaves 30 of the 40 entries with a gap in the layout, so the clone has to go by order and
    // not by chunk.
    a.Delete(5, 10);
    for (uint32_t i = 1; i <= a.Count(); ++i) set_id(a, a.Get(i), i * 7);

    std::unique_ptr<cArray> copy(a.Clone());
    ASSERT_NE(copy, nullptr) << int(mode);
    EXPECT_EQ(a.LastError(), 0);
    EXPECT_EQ(copy->EntrySize(), a.EntrySize());
    EXPECT_EQ(copy->LinkMode(), mode);
    // The source has grown to class 6 with 40 entries; the clone still remembers the class it
    // would return to.
    EXPECT_EQ(copy->InitialGrowthClass(), 5);
    std::vector<Item> expected;
    for (uint32_t i = 1; i <= a.Count(); ++i) {
      expected.push_back({i * 7, copy->Get(i)});
      EXPECT_NE(copy->Get(i), a.Get(i));
    }
    expect_matches(*copy, expected, "clone mode " + std::to_string(mode));

    cArray target(a.EntrySize(), 6, mode);
    target.Append(100);
    // A given target is returned itself, so it must not be handed to a second owner. Its 100
    // entries are replaced by the 30 of the source.
    ASSERT_EQ(a.Clone(&target), &target);
    EXPECT_EQ(target.Count(), a.Count());
    EXPECT_EQ(id_of(target, target.Last()), a.Count() * 7);
  }
}

TEST(Array, CloneRefusesTargetsOfAnotherLayout) {
  cArray a(16, 6, 1);
  a.Append(2);
  struct Row {
    uint32_t size;
    uint8_t mode;
  };
  // Size, number of links and presence of links each differ once; a refused target keeps its
  // entry.
  for (const Row& r : {Row{8, 1}, Row{16, 3}, Row{16, 0}}) {
    cArray other(r.size, 6, r.mode);
    other.Append(1);
    EXPECT_EQ(a.Clone(&other), nullptr);
    EXPECT_EQ(a.LastError(), errPreCondition);
    EXPECT_EQ(other.Count(), 1u);
  }
  // An array is no target for itself, as replacing its content would destroy the source.
  EXPECT_EQ(a.Clone(&a), nullptr);
  EXPECT_EQ(a.LastError(), errPreCondition);
  EXPECT_EQ(a.Count(), 2u);
}

TEST(Array, CloneOfAnEmptyArrayIsEmpty) {
  cArray a(8);
  std::unique_ptr<cArray> copy(a.Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Count(), 0u);
}

TEST(Array, FailedCloneReportsTheStepAndFreesItsCopy) {
  cArray a(8, 6, 1);
  a.Append(50);
  mem_alloc_fault(0, 1);
  EXPECT_EQ(a.Clone(), nullptr);
  mem_alloc_fault(0, 0);
  EXPECT_EQ(a.LastError(), errArrayCloneAppend);

  cTextList texts;
  texts.Add("alpha");
  texts.Add("beta");
  cTextList target;
  // The target is given, so the copy itself takes no allocation before those three.
  mem_alloc_fault(3, 1);  // the entries are appended (block, directory, chunk), a text copy fails
  EXPECT_EQ(texts.Clone(&target), nullptr);
  mem_alloc_fault(0, 0);
  EXPECT_EQ(texts.LastError(), errArrayCloneCopy);
}

TEST(Array, CloneDeepCopiesWhatEntriesOwn) {
  cTextList texts;
  for (const char* t : {"one", "two", "three", "four"}) texts.Add(t);
  std::unique_ptr<cArray> copy(texts.Clone());
  ASSERT_NE(copy, nullptr);
  auto* list = dynamic_cast<cTextList*>(copy.get());
  ASSERT_NE(list, nullptr) << "a clone without target is of the source's kind";
  ASSERT_EQ(list->Count(), 4u);
  for (uint32_t i = 1; i <= 4; ++i) {
    EXPECT_STREQ(list->Text(i), texts.Text(i));
    // Equal texts at different addresses show a deep copy and not shared pointers.
    EXPECT_NE(list->Text(i), texts.Text(i));
  }
  // Both lists free their own texts; shared ones would be freed twice.
  list->Delete(2, 2);
  // One call for two entries: the copy is linked like its source, so the delete hands over a
  // single run.
  EXPECT_EQ(list->calls, (std::vector<uint32_t>{2}));
  EXPECT_STREQ(texts.Text(3), "three");
}
}  // namespace
