// cArray, the framework's one container: fixed-size entries numbered from 1 that never move once
// created, optionally threaded as a singly or doubly linked list. Lists, stacks, registries, the chunk
// list of memory streams and exception logs are built on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "framework/pmk_errors.h"
#include "framework/pmk_object.h"

namespace pmk {

class cFlow;

// One record of the directory: the references of consecutive entries sit in refs[0 .. used-1].
struct rArrayChunk {
  void** refs;     // nil until the chunk is first used
  uint32_t bytes;  // byte size of refs
  uint32_t used;
  uint32_t spare;  // free slots, entries per chunk minus used
};

// One block that entries are cut from; blocks are returned only by Clear.
struct rArrayBlock {
  rArrayBlock* next;
  uint8_t* data;
  uint32_t bytes;
  uint32_t handed;  // bytes handed out
};

// A compare for sorting: a negative number, 0 or a positive number for (a, b). Takes a plain function
// or refers, without owning it, to any callable `int(const void*, const void*)`; it lives as long as
// the call it is passed to.
class tArrayCompare {
 public:
  using Function = int (*)(const void*, const void*);
  tArrayCompare(std::nullptr_t) {}
  tArrayCompare(Function fn) : mFunction(fn) {}
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, tArrayCompare> &&
                                              !std::is_function_v<std::remove_reference_t<F>> &&
                                              std::is_invocable_r_v<int, F&, const void*, const void*>>>
  tArrayCompare(F&& f)
      : mContext(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        mCall([](void* c, const void* a, const void* b) {
          return static_cast<int>((*static_cast<std::remove_reference_t<F>*>(c))(a, b));
        }) {}
  explicit operator bool() const { return mFunction != nullptr || mContext != nullptr; }
  int operator()(const void* a, const void* b) const {
    return mFunction != nullptr ? mFunction(a, b) : mCall(mContext, a, b);
  }

 private:
  Function mFunction = nullptr;
  void* mContext = nullptr;
  int (*mCall)(void*, const void*, const void*) = nullptr;
};

// Entries are plain bytes, zero-filled when created: never store C++ objects that need constructors
// or destructors in them. A subclass whose entries own memory overrides FreeEntries, CopyEntries
// (deep copy, so that Clone never shares what an entry owns) and NewInstance (so that Clone without a
// target makes an owner of its own kind), and calls Clear() in its destructor: by the time ~cArray runs,
// the subclass's FreeEntries is no longer reachable.
//
// Link modes: 0 plain; 1 every entry starts with a pointer to the next entry in index order; 2 with a
// pointer to the previous one; 3 with next, then previous. The links are pointer sized.
class cArray : public cBase {
 public:
  cArray(uint32_t entry_size, uint8_t growth_class = 6, uint8_t link_mode = 0);
  ~cArray() override;
  bool Identify(int32_t id) const override;

  // Reading; positions are 1-based, 0 means none.
  uint32_t Count() const { return mCount; }
  // O(1) for an index in the chunk of the last lookup, O(log chunks) elsewhere, from a table of chunk
  // starts that a change of the layout invalidates from the first chunk it touched on; refilling it
  // costs one pass over the chunks after that one. A lookup updates that table: like every other
  // member, Get must not run while another thread changes or reads the array.
  void* Get(uint32_t index) const;
  void* First() const { return Get(1); }
  void* Last() const;
  uint32_t IndexOf(const void* entry) const;

  // Changing; each sets LastError to 0 first and records the code of a failure there.
  void* Append(uint32_t n = 1);
  void* Insert(uint32_t position, uint32_t n = 1);
  bool Delete(uint32_t position, uint32_t n = 1);
  bool DeleteLast(uint32_t n = 1);
  bool DeleteAll();
  void Clear();

  // Copies this array into target (cleared first), or into a new array from NewInstance when target
  // is nil. Nil on failure: 274 no new instance, 275 the entries could not be appended, 276 the copy
  // failed, 279 the target is the array itself or its entry size or link mode differs. A copy made here is freed on failure.
  virtual cArray* Clone(cArray* target = nullptr);

  // The flow form: Count as 32-bit little-endian, then each entry's bytes after the link prefix.
  virtual bool LoadFromFlow(cFlow* flow);
  virtual bool SaveToFlow(cFlow* flow);

  // Releases what entries own just before they are dropped. In link modes 1 and 3 it gets the first
  // entry of a run and the run's length and follows `next`; in modes 0 and 2 one entry at a time.
  virtual void FreeEntries(void* entry, uint32_t n);
  // Copies the bytes after the link prefix; for n above 1 it follows `next` (modes 1 and 3 only).
  virtual bool CopyEntries(const void* source, void* target, uint32_t n);
  virtual bool ReadEntries(void* entry, uint32_t n, cFlow* flow);
  virtual bool WriteEntries(const void* entry, uint32_t n, cFlow* flow);
  // The fewest bytes one entry takes in the flow form: the bytes after the link prefix, unless a
  // subclass stores its entries otherwise. LoadFromFlow refuses (278) a count that the bytes left in
  // the flow cannot hold at this rate, and any count above 0 when an entry takes no bytes, so a few
  // damaged bytes cannot ask for billions of entries.
  virtual uint32_t StoredEntryMinimum() const { return mEntrySize - LinkBytes(); }

  // Sorts positions first..last (0 for first means 1, 0 for last means Count). The algorithm follows
  // the array's Count, not the range: below 10 insertion, below 100 shell, from 1,000,000 heap, else
  // quicksort. False for a nil compare, a bad range, a failed buffer (203) or a sort stopped by
  // SortAbort (297, the array left as it was).
  bool Sort(tArrayCompare compare, uint32_t first = 0, uint32_t last = 0);
  bool SortInsertion(tArrayCompare compare, uint32_t first = 0, uint32_t last = 0);
  bool SortShell(tArrayCompare compare, uint32_t first = 0, uint32_t last = 0);
  bool SortQuick(tArrayCompare compare, uint32_t first = 0, uint32_t last = 0);
  bool SortHeap(tArrayCompare compare, uint32_t first = 0, uint32_t last = 0);
  // Asks a running sort to stop; a compare function may call it.
  void SortAbort() { mAbort = 1; }

  // The links of an entry (nil when the mode has no such link) and its bytes after the link prefix.
  void* Next(const void* entry) const { return (mLinkMode & 1) != 0 ? link_get(entry, 0) : nullptr; }
  void* Prev(const void* entry) const;
  void* Data(void* entry) const { return static_cast<uint8_t*>(entry) + LinkBytes(); }
  uint32_t LinkBytes() const;

  int32_t LastError() const { return mLastError; }
  uint32_t EntrySize() const { return mEntrySize; }
  uint8_t LinkMode() const { return mLinkMode; }
  uint8_t GrowthClass() const { return mClass; }
  uint8_t InitialGrowthClass() const { return mInitialClass; }
  uint32_t Capacity() const { return mCapacity; }
  uint32_t FreeCapacity() const { return mFreeCapacity; }
  uint32_t ChunkEntries() const { return mChunkEntries; }
  uint32_t ChunkBytes() const { return mChunkBytes; }
  uint32_t BlockBytes() const { return mBlockBytes; }
  // The directory has ChunkEntries() records; nil before the first entry.
  const rArrayChunk* Directory() const { return mDirectory; }

 protected:
  // A new empty array of this kind with the same entry size, initial growth class and link mode.
  virtual cArray* NewInstance() const;

  static void* link_get(const void* entry, uint32_t offset) {
    void* p;
    std::memcpy(&p, static_cast<const uint8_t*>(entry) + offset, sizeof p);
    return p;
  }
  static void link_set(void* entry, uint32_t offset, const void* p) {
    std::memcpy(static_cast<uint8_t*>(entry) + offset, &p, sizeof p);
  }

  int32_t mLastError = 0;

 private:
  enum class SortKind : uint8_t { insertion, shell, quick, heap };
  struct Geometry {
    uint8_t growth_class;
    uint32_t chunk_entries;
    uint32_t capacity;
    uint32_t chunk_bytes;
    uint32_t block_bytes;
  };
  enum class Fill : uint8_t { dense, spread };

  Geometry geometry_for(uint64_t wanted, uint8_t start_class) const;
  void geometry_set(const Geometry& g);
  bool locate(uint32_t index, uint32_t& chunk, uint32_t& slot) const;
  bool starts_ready() const;
  // The chunks from `chunk` on changed how many entries they hold; a new directory passes 0.
  void layout_changed(uint32_t chunk) { mStartsValid = std::min(mStartsValid, chunk); }
  uint32_t last_used_chunk() const;
  void relayout(const Geometry& g, uint32_t at, uint32_t gap, Fill fill);
  void chunk_refs_ensure(uint32_t chunk);
  void directory_ensure();
  void entries_reserve(uint64_t n);
  void* entry_take();
  void place_new(uint32_t chunk, uint32_t slot, uint32_t n, void* before, void* after, void*& first);
  void link_pair(void* before, void* after);
  void directory_free();
  void entries_release_all();
  bool sort_run(tArrayCompare compare, uint32_t first, uint32_t last, SortKind kind);

  uint8_t mInitialClass;
  uint8_t mClass;
  uint8_t mLinkMode;
  uint32_t mChunkBytes = 0;
  uint32_t mBlockBytes = 0;
  uint32_t mEntrySize;
  uint32_t mChunkEntries = 0;
  uint32_t mCapacity = 0;
  rArrayBlock* mBlocks = nullptr;
  rArrayChunk* mDirectory = nullptr;
  uint64_t mDirectoryBytes = 0;
  rArrayBlock* mCurrentBlock = nullptr;
  uint32_t mCurrentChunk = 0;  // at or after the last chunk with used slots
  void* mFreeList = nullptr;
  uint32_t mCount = 0;
  uint32_t mFreeCapacity = 0;
  uint8_t mAbort = 0;
  uint64_t mFreeListLength = 0;
  // The lookup cache of Get: mStarts[k] is the number of entries in the chunks before chunk k, known
  // for k below mStartsValid; mLastChunk is the chunk of the last lookup. Not part of the array's
  // state, so const reads may fill it.
  mutable std::unique_ptr<uint32_t[]> mStarts;
  mutable uint32_t mStartsSize = 0;
  mutable uint32_t mStartsValid = 0;
  mutable uint32_t mLastChunk = 0;
};

// An array whose entries hold addresses (owned texts, functions, other entries) that mean nothing
// outside this process, so it has no stored form: loading fails with 278 and saving with 277 before a
// byte moves, and stored bytes can never become pointers that are later followed or freed.
class cAddressArray : public cArray {
 public:
  using cArray::cArray;
  bool LoadFromFlow(cFlow* flow) override;
  bool SaveToFlow(cFlow* flow) override;
  bool ReadEntries(void* entry, uint32_t n, cFlow* flow) override;
  bool WriteEntries(const void* entry, uint32_t n, cFlow* flow) override;
};

}  // namespace pmk
