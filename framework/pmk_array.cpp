#include "framework/pmk_array.h"

#include <algorithm>
#include <new>

namespace pmk {

namespace {
// Blocks of entries stay at or below 65520 bytes, the largest block the allocator of the original
// design handed out cheaply; many small arrays then cost little memory.
constexpr uint64_t kMaxBlockBytes = 65520;

// Entries per chunk of the growth classes 5..11; capacity is its square (65535 squared still fits
// the 32-bit count).
constexpr uint32_t kChunkEntries[] = {4, 32, 256, 2048, 16384, 32768, 65535};

// Block records sit in front of their entry bytes; 32 keeps the entries 16-byte aligned.
constexpr uint64_t kBlockHeader = 32;
static_assert(sizeof(rArrayBlock) <= kBlockHeader);

// Walks the entries of an array in index order from a directory position.
struct EntryWalk {
  const rArrayChunk* dir;
  uint32_t chunks;
  uint32_t chunk = 0;
  uint32_t slot = 0;
  void* next() {
    while (chunk < chunks) {
      if (slot < dir[chunk].used) return dir[chunk].refs[slot++];
      ++chunk;
      slot = 0;
    }
    return nullptr;
  }
};
}  // namespace

cArray::cArray(uint32_t entry_size, uint8_t growth_class, uint8_t link_mode)
    : mInitialClass(growth_class < 5 || growth_class > 11 ? 6 : growth_class),
      mClass(mInitialClass),
      // An unknown link mode would leave the prefix undefined; such an array is plain.
      mLinkMode(link_mode > 3 ? 0 : link_mode),
      mEntrySize(entry_size) {
  // An entry holds at least its link prefix, and at least one byte.
  mEntrySize = std::max<uint32_t>({mEntrySize, LinkBytes(), 1});
  geometry_set(geometry_for(0, mInitialClass));
}

cArray::~cArray() { Clear(); }

bool cArray::Identify(int32_t id) const { return id == id_cArray || cBase::Identify(id); }

uint32_t cArray::LinkBytes() const {
  switch (mLinkMode) {
    case 1:
    case 2:
      return sizeof(void*);
    case 3:
      return 2 * sizeof(void*);
    default:
      return 0;
  }
}

void* cArray::Prev(const void* entry) const {
  if (mLinkMode == 2) return link_get(entry, 0);
  if (mLinkMode == 3) return link_get(entry, sizeof(void*));
  return nullptr;
}

cArray::Geometry cArray::geometry_for(uint64_t wanted, uint8_t start_class) const {
  uint8_t c = start_class >= 6 && start_class <= 12 ? start_class : 5;
  while (c <= 11) {
    const uint64_t epc = kChunkEntries[c - 5];
    if (epc * epc >= wanted) break;
    ++c;
  }
  Geometry g{};
  g.growth_class = c;
  if (c > 11) return g;  // capacity 0: no geometry holds that many entries
  const uint32_t epc = kChunkEntries[c - 5];
  g.chunk_entries = epc;
  g.capacity = epc * epc;
  g.chunk_bytes = static_cast<uint32_t>(epc * sizeof(void*));
  uint64_t block = uint64_t(epc) * mEntrySize;
  if (block > kMaxBlockBytes) block = mEntrySize > kMaxBlockBytes ? mEntrySize : kMaxBlockBytes / mEntrySize * mEntrySize;
  g.block_bytes = static_cast<uint32_t>(block);
  return g;
}

void cArray::geometry_set(const Geometry& g) {
  mClass = g.growth_class;
  mChunkEntries = g.chunk_entries;
  mCapacity = g.capacity;
  mChunkBytes = g.chunk_bytes;
  mBlockBytes = g.block_bytes;
  mFreeCapacity = mCapacity - mCount;
}

// The chunk-start table has one slot per directory record; it is made anew when the geometry changes.
// When it cannot be had, locate counts through the directory as it would without it.
bool cArray::starts_ready() const {
  if (mStarts != nullptr && mStartsSize == mChunkEntries) return true;
  mStarts.reset(new (std::nothrow) uint32_t[mChunkEntries]);
  mStartsSize = mStarts != nullptr ? mChunkEntries : 0;
  mStartsValid = 0;
  return mStarts != nullptr;
}

bool cArray::locate(uint32_t index, uint32_t& chunk, uint32_t& slot) const {
  if (index == 0 || index > mCount || mDirectory == nullptr) return false;
  auto holds = [&](uint32_t k) {
    return k < mStartsValid && index > mStarts[k] && index - mStarts[k] <= mDirectory[k].used;
  };
  uint32_t k = mLastChunk;
  if (!holds(k)) {
    if (!starts_ready()) {
      uint32_t base = 0;
      for (k = 0; k < mChunkEntries && index - base > mDirectory[k].used; ++k) base += mDirectory[k].used;
      chunk = k;
      slot = index - base - 1;
      return true;
    }
    const uint32_t known = mStartsValid;
    if (known > 0 && index <= mStarts[known - 1] + mDirectory[known - 1].used) {
      // The last chunk whose start lies below index holds it: empty chunks share their start with the
      // chunk after them, so the last of equal starts is the one with entries.
      // The halving is written without a branch on the comparison: lookups of a bisection land
      // anywhere, and mispredicted branches would cost more than the walk this replaces.
      const uint32_t* first = mStarts.get();
      for (uint32_t n = known; n > 1;) {
        const uint32_t half = n / 2;
        first = first[half] < index ? first + half : first;
        n -= half;
      }
      k = static_cast<uint32_t>(first - mStarts.get());
    } else {
      // Extend the known starts until the chunk that holds index.
      k = known;
      uint32_t base = known > 0 ? mStarts[known - 1] + mDirectory[known - 1].used : 0;
      for (;; ++k) {
        mStarts[k] = base;
        mStartsValid = k + 1;
        if (index - base <= mDirectory[k].used) break;
        base += mDirectory[k].used;
      }
    }
    mLastChunk = k;
  }
  chunk = k;
  slot = index - mStarts[k] - 1;
  return true;
}

uint32_t cArray::last_used_chunk() const {
  if (mDirectory == nullptr) return 0;
  uint32_t k = std::min(mCurrentChunk, mChunkEntries - 1);
  while (k > 0 && mDirectory[k].used == 0) --k;
  return k;
}

void* cArray::Get(uint32_t index) const {
  uint32_t k, s;
  return locate(index, k, s) ? mDirectory[k].refs[s] : nullptr;
}

void* cArray::Last() const {
  if (mCount == 0) return nullptr;
  const rArrayChunk& c = mDirectory[last_used_chunk()];
  return c.refs[c.used - 1];
}

uint32_t cArray::IndexOf(const void* entry) const {
  if (entry == nullptr || mDirectory == nullptr) return 0;
  EntryWalk walk{mDirectory, mChunkEntries};
  uint32_t index = 0;
  while (void* e = walk.next()) {
    ++index;
    if (e == entry) return index;
  }
  return 0;
}

void cArray::directory_ensure() {
  if (mDirectory != nullptr) return;
  const uint64_t bytes = uint64_t(mChunkEntries) * sizeof(rArrayChunk);
  if (!mem_alloc(mDirectory, static_cast<int64_t>(bytes))) error_raise(errNEnoughMem, "{mem_alloc}");
  mDirectoryBytes = bytes;
  for (uint32_t k = 0; k < mChunkEntries; ++k) mDirectory[k] = rArrayChunk{nullptr, 0, 0, mChunkEntries};
  mCurrentChunk = 0;
  layout_changed(0);
}

void cArray::chunk_refs_ensure(uint32_t chunk) {
  rArrayChunk& c = mDirectory[chunk];
  if (c.refs != nullptr) return;
  if (!mem_alloc(c.refs, mChunkBytes)) error_raise(errNEnoughMem, "{mem_alloc}");
  std::memset(c.refs, 0, mChunkBytes);
  c.bytes = mChunkBytes;
}

// Makes sure n entries can be had without allocating, so that Append and Insert fail before they
// change anything. Blocks allocated here stay for later entries when the operation fails afterwards.
void cArray::entries_reserve(uint64_t n) {
  const uint64_t need = n > mFreeListLength ? n - mFreeListLength : 0;
  if (need == 0) return;
  uint64_t room = 0;
  rArrayBlock* tail = nullptr;
  for (rArrayBlock* b = mCurrentBlock; b != nullptr; b = b->next) {
    room += (b->bytes - b->handed) / mEntrySize;
    tail = b;
  }
  while (room < need) {
    rArrayBlock* b = nullptr;
    if (!mem_alloc(b, static_cast<int64_t>(kBlockHeader + mBlockBytes))) error_raise(errNEnoughMem, "{mem_alloc}");
    *b = rArrayBlock{nullptr, reinterpret_cast<uint8_t*>(b) + kBlockHeader, mBlockBytes, 0};
    if (tail != nullptr) {
      tail->next = b;
    } else {
      mBlocks = b;
      mCurrentBlock = b;
    }
    tail = b;
    room += mBlockBytes / mEntrySize;
  }
}

void* cArray::entry_take() {
  void* e;
  if (mFreeList != nullptr) {
    e = mFreeList;
    mFreeList = link_get(e, 0);
    --mFreeListLength;
  } else {
    rArrayBlock* b = mCurrentBlock;
    while (b != nullptr && b->bytes - b->handed < mEntrySize && b->next != nullptr) b = b->next;
    if (b == nullptr || b->bytes - b->handed < mEntrySize) error_raise(errArrayNoDataSpace, "{entry_take}");
    mCurrentBlock = b;
    e = b->data + b->handed;
    b->handed += mEntrySize;
  }
  std::memset(e, 0, mEntrySize);
  return e;
}

void cArray::link_pair(void* before, void* after) {
  if (before != nullptr && (mLinkMode & 1) != 0) link_set(before, 0, after);
  if (after != nullptr && mLinkMode >= 2) link_set(after, mLinkMode == 3 ? sizeof(void*) : 0, before);
}

// Fills n reserved slots from (chunk, slot) on with new entries and threads them between before and
// after. Cannot fail: the entries were reserved and the slots laid out beforehand.
void cArray::place_new(uint32_t chunk, uint32_t slot, uint32_t n, void* before, void* after, void*& first) {
  void* prev = before;
  for (uint32_t i = 0; i < n; ++i) {
    while (slot >= mDirectory[chunk].used) {
      ++chunk;
      slot = 0;
    }
    void* e = entry_take();
    mDirectory[chunk].refs[slot++] = e;
    if (i == 0) first = e;
    link_pair(prev, e);
    prev = e;
  }
  link_pair(prev, after);
  mCurrentChunk = std::max(mCurrentChunk, chunk);
}

// Builds a directory of geometry g holding the present references in index order, with `gap` empty
// slots (nil) in front of position `at`; the caller fills them at once. Dense packs every chunk full;
// spread fills chunks only about half, so that inserts that follow find room in their chunk instead of
// laying the directory out again. On failure the old directory stays as it was.
void cArray::relayout(const Geometry& g, uint32_t at, uint32_t gap, Fill fill) {
  const uint64_t total = uint64_t(mCount) + gap;
  if (g.capacity == 0 || total > g.capacity) error_raise(errArrayNullChunk, "{capacity}");
  const uint64_t epc = g.chunk_entries;
  uint64_t per = epc;
  if (fill == Fill::spread) per = std::min(epc, std::max((total + epc - 1) / epc, (epc + 1) / 2));
  const uint64_t chunks = (total + per - 1) / per;

  rArrayChunk* dir = nullptr;
  const uint64_t dir_bytes = epc * sizeof(rArrayChunk);
  if (!mem_alloc(dir, static_cast<int64_t>(dir_bytes))) error_raise(errNEnoughMem, "{mem_alloc}");
  for (uint64_t k = 0; k < epc; ++k) dir[k] = rArrayChunk{nullptr, 0, 0, g.chunk_entries};
  for (uint64_t k = 0; k < chunks; ++k) {
    if (!mem_alloc(dir[k].refs, g.chunk_bytes)) {
      for (uint64_t j = 0; j < k; ++j) mem_free(dir[j].refs);
      mem_free(dir);
      error_raise(errNEnoughMem, "{mem_alloc}");
    }
    std::memset(dir[k].refs, 0, g.chunk_bytes);
    dir[k].bytes = g.chunk_bytes;
  }

  uint64_t k = 0;
  auto put = [&](void* ref) {
    if (dir[k].used == per) ++k;
    dir[k].refs[dir[k].used++] = ref;
    --dir[k].spare;
  };
  auto put_gap = [&] {
    for (uint32_t i = 0; i < gap; ++i) put(nullptr);
  };
  if (mDirectory != nullptr) {
    EntryWalk walk{mDirectory, mChunkEntries};
    uint32_t index = 0;
    while (void* e = walk.next()) {
      if (++index == at) put_gap();
      put(e);
    }
  }
  if (at > mCount) put_gap();

  directory_free();
  mDirectory = dir;
  mDirectoryBytes = dir_bytes;
  geometry_set(g);
  layout_changed(0);
  mCurrentChunk = chunks > 0 ? static_cast<uint32_t>(chunks - 1) : 0;
}

void cArray::directory_free() {
  layout_changed(0);
  if (mDirectory == nullptr) return;
  for (uint32_t k = 0; k < mChunkEntries; ++k) mem_free(mDirectory[k].refs);
  mem_free(mDirectory);
  mDirectoryBytes = 0;
}

void* cArray::Append(uint32_t n) {
  return guarded(mLastError, static_cast<void*>(nullptr), [&]() -> void* {
    if (n == 0) return nullptr;
    const uint64_t total = uint64_t(mCount) + n;
    // The geometry is checked before anything is reserved: a count no class can hold fails at once.
    const bool regrow = total > mCapacity;
    const Geometry grown = regrow ? geometry_for(total, mInitialClass) : Geometry{};
    if (regrow && grown.capacity == 0) error_raise(errArrayNullChunk, "{capacity}");
    entries_reserve(n);
    if (regrow) relayout(grown, mCount + 1, 0, Fill::dense);
    directory_ensure();

    // New references go into the free slots after the last used one; the chunks after the last used
    // chunk are empty.
    const uint64_t epc = mChunkEntries;
    uint32_t k = last_used_chunk();
    uint64_t room = (epc - mDirectory[k].used) + (epc - 1 - k) * epc;
    if (room < n) {
      relayout(geometry_for(0, mClass), mCount + 1, 0, Fill::dense);
      k = last_used_chunk();
    }
    const uint32_t slot = mDirectory[k].used;
    void* before = Last();
    const uint64_t end = uint64_t(slot) + n;  // counted from the start of chunk k
    const uint64_t last_chunk = k + (end - 1) / epc;
    for (uint64_t j = k; j <= last_chunk; ++j) chunk_refs_ensure(static_cast<uint32_t>(j));
    for (uint64_t j = k; j <= last_chunk; ++j) {
      rArrayChunk& c = mDirectory[j];
      c.used = static_cast<uint32_t>(std::min(epc, end - (j - k) * epc));
      c.spare = static_cast<uint32_t>(epc - c.used);
    }
    layout_changed(k);
    void* first = nullptr;
    place_new(k, slot, n, before, nullptr, first);
    mCount += n;
    mFreeCapacity -= n;
    return first;
  });
}

void* cArray::Insert(uint32_t position, uint32_t n) {
  if (position > mCount) return Append(n);
  return guarded(mLastError, static_cast<void*>(nullptr), [&]() -> void* {
    if (position == 0 || n == 0) return nullptr;
    const uint64_t total = uint64_t(mCount) + n;
    const bool regrow = total > mCapacity;
    Geometry grown{};
    if (regrow) {
      // Regrow with two chunks of room beyond the need.
      const Geometry need = geometry_for(total, mInitialClass);
      if (need.capacity == 0) error_raise(errArrayNullChunk, "{capacity}");
      grown = geometry_for(total + 2 * uint64_t(need.chunk_entries), mInitialClass);
      if (grown.capacity == 0) grown = need;
    }
    entries_reserve(n);
    // Plain arrays have no neighbours to link.
    const bool linked = mLinkMode != 0;
    void* before = linked && position > 1 ? Get(position - 1) : nullptr;
    void* after = linked ? Get(position) : nullptr;
    uint32_t k = 0, s = 0;
    if (regrow) {
      relayout(grown, position, n, Fill::spread);
      locate(position, k, s);
    } else {
      locate(position, k, s);
      const uint64_t epc = mChunkEntries;
      uint64_t room = epc - mDirectory[k].used;
      for (uint64_t j = k + 1; j < epc && room < n && mDirectory[j].used == 0; ++j) room += epc;
      if (room < n) {
        relayout(geometry_for(0, mClass), position, n, Fill::spread);
        locate(position, k, s);
      } else {
        // Open the gap in place: the tail of chunk k moves up by n, into the empty chunks after it
        // when the gap spans them.
        const uint64_t tail = mDirectory[k].used - s;
        const uint64_t end = s + n + tail;  // counted from the start of chunk k
        const uint64_t last_chunk = k + (end - 1) / epc;
        for (uint64_t j = k + 1; j <= last_chunk; ++j) chunk_refs_ensure(static_cast<uint32_t>(j));
        for (uint64_t i = tail; i-- > 0;) {
          const uint64_t to = s + n + i;
          mDirectory[k + to / epc].refs[to % epc] = mDirectory[k].refs[s + i];
        }
        for (uint64_t j = k; j <= last_chunk; ++j) {
          rArrayChunk& c = mDirectory[j];
          c.used = static_cast<uint32_t>(std::min(epc, end - (j - k) * epc));
          c.spare = static_cast<uint32_t>(epc - c.used);
        }
        layout_changed(k);
        mCurrentChunk = std::max(mCurrentChunk, static_cast<uint32_t>(last_chunk));
      }
    }
    void* first = nullptr;
    place_new(k, s, n, before, after, first);
    mCount += n;
    mFreeCapacity -= n;
    return first;
  });
}

bool cArray::Delete(uint32_t position, uint32_t n) {
  return guarded(mLastError, false, [&] {
    if (position == 0 || position > mCount || n == 0) return false;
    n = std::min(n, mCount - position + 1);
    const bool linked = mLinkMode != 0;
    void* before = linked && position > 1 ? Get(position - 1) : nullptr;
    void* after = linked && uint64_t(position) + n <= mCount ? Get(position + n) : nullptr;
    uint32_t k = 0, s = 0;
    locate(position, k, s);

    // Release what the entries own first: a subclass that raises here leaves the array whole.
    void* run_first = mDirectory[k].refs[s];
    if ((mLinkMode & 1) != 0) {
      FreeEntries(run_first, n);
    } else {
      EntryWalk walk{mDirectory, mChunkEntries, k, s};
      for (uint32_t i = 0; i < n; ++i) FreeEntries(walk.next(), 1);
    }

    layout_changed(k);
    // Entries smaller than a pointer cannot carry the free-list link and are not reused.
    const bool reuse_each = (mLinkMode & 1) == 0 && mEntrySize >= sizeof(void*);
    void* run_last = nullptr;
    uint32_t left = n;
    for (uint32_t j = k, slot = s; left > 0; ++j, slot = 0) {
      rArrayChunk& c = mDirectory[j];
      if (slot >= c.used) continue;
      const uint32_t take = std::min(left, c.used - slot);
      for (uint32_t i = slot; i < slot + take; ++i) {
        run_last = c.refs[i];
        if (reuse_each) {
          link_set(run_last, 0, mFreeList);
          mFreeList = run_last;
          ++mFreeListLength;
        }
      }
      std::memmove(&c.refs[slot], &c.refs[slot + take], sizeof(void*) * (c.used - slot - take));
      std::memset(&c.refs[c.used - take], 0, sizeof(void*) * take);
      c.used -= take;
      c.spare += take;
      left -= take;
    }
    if ((mLinkMode & 1) != 0) {
      // The run is still chained by `next`; it goes in front of the free list as it is.
      link_set(run_last, 0, mFreeList);
      mFreeList = run_first;
      mFreeListLength += n;
    }
    link_pair(before, after);
    mCount -= n;
    mFreeCapacity += n;
    return true;
  });
}

bool cArray::DeleteLast(uint32_t n) {
  mLastError = errNone;
  if (mCount == 0) return true;
  if (n == 0) return false;
  n = std::min(n, mCount);
  return Delete(mCount - n + 1, n);
}

bool cArray::DeleteAll() {
  mLastError = errNone;
  if (mCount == 0) return true;
  return Delete(1, mCount);
}

void cArray::entries_release_all() {
  if (mCount == 0) return;
  if ((mLinkMode & 1) != 0) {
    FreeEntries(First(), mCount);
    return;
  }
  EntryWalk walk{mDirectory, mChunkEntries};
  while (void* e = walk.next()) FreeEntries(e, 1);
}

void cArray::Clear() {
  // The storage goes in any case; a subclass that fails to release an entry leaves its code behind.
  const bool released = guarded(mLastError, [&] { entries_release_all(); });
  const int32_t code = mLastError;
  directory_free();
  mDirectory = nullptr;
  for (rArrayBlock* b = mBlocks; b != nullptr;) {
    rArrayBlock* next = b->next;
    mem_free(b);
    b = next;
  }
  mBlocks = nullptr;
  mCurrentBlock = nullptr;
  mCurrentChunk = 0;
  mFreeList = nullptr;
  mFreeListLength = 0;
  mCount = 0;
  mAbort = 0;
  geometry_set(geometry_for(0, mInitialClass));
  mLastError = released ? errNone : code;
}

void cArray::FreeEntries(void* entry, uint32_t n) {}

bool cArray::CopyEntries(const void* source, void* target, uint32_t n) {
  if (n == 0) return true;
  if (source == nullptr || target == nullptr) return false;
  if (n > 1 && (mLinkMode & 1) == 0) return false;
  const uint32_t offset = LinkBytes();
  const uint32_t bytes = mEntrySize - offset;
  for (uint32_t i = 0; i < n; ++i) {
    if (source == nullptr || target == nullptr) return false;
    std::memcpy(static_cast<uint8_t*>(target) + offset, static_cast<const uint8_t*>(source) + offset, bytes);
    if (i + 1 < n) {
      source = Next(source);
      target = Next(target);
    }
  }
  return true;
}

cArray* cArray::NewInstance() const { return new cArray(mEntrySize, mInitialClass, mLinkMode); }

cArray* cArray::Clone(cArray* target) {
  cArray* made = nullptr;
  cArray* copy = guarded(mLastError, static_cast<cArray*>(nullptr), [&]() -> cArray* {
    if (target != nullptr) {
      // Copying into itself would clear the source; another layout would overrun the target's entries.
      if (target == this) error_raise_check(errPreCondition, "{target=Self}");
      if (target->mEntrySize != mEntrySize || target->mLinkMode != mLinkMode)
        error_raise_check(errPreCondition, "{target.EntrySize<>EntrySize or target.LinkMode<>LinkMode}");
      target->Clear();
    } else {
      made = guarded_answer(static_cast<cArray*>(nullptr), [&] { return NewInstance(); });
      if (made == nullptr) error_raise(errArrayCloneNew, "{NewInstance=NIL}");
      target = made;
    }
    if (mCount == 0) return target;
    if (target->Append(mCount) == nullptr) error_raise(errArrayCloneAppend, "{target.Append=NIL}");
    bool copied = true;
    if ((mLinkMode & 1) != 0) {
      copied = CopyEntries(First(), target->First(), mCount);
    } else {
      EntryWalk from{mDirectory, mChunkEntries};
      EntryWalk to{target->mDirectory, target->mChunkEntries};
      for (uint32_t i = 0; i < mCount && copied; ++i) copied = CopyEntries(from.next(), to.next(), 1);
    }
    if (!copied) error_raise(errArrayCloneCopy, "{CopyEntries}");
    return target;
  });
  if (copy == nullptr) delete made;
  return copy;
}

}  // namespace pmk
