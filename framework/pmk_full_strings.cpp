/*
 * Keeps texts of 32-bit code points in heap blocks, with a registry of those blocks sorted by
 * address. Resize, setlength and free step back from the caller's pointer to the block and look it
 * up, so a pointer the registry does not know is refused. The capacity is on record only in the
 * registry entry, the length only in the block itself. The registry must exist before the first
 * create. fullstring_length, fullstring_get and fullstring_set skip the lookup and go by the
 * length word alone, so they need a pointer to a live block.
 */
#include "framework/pmk_full_strings.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <new>

namespace pmk {

cFullStringEntry* gFullStrings = nullptr;

namespace {
constexpr int64_t kWord = sizeof(int32_t);

// The built-in < gives no dependable order for pointers into separate allocations; std::less does,
// and the bisections need one.
bool address_less(const int32_t* a, const int32_t* b) { return std::less<const void*>()(a, b); }

int compare_entries(const void* a, const void* b) {
  const int32_t* x = static_cast<const rFullStringEntry*>(a)->block;
  const int32_t* y = static_cast<const rFullStringEntry*>(b)->block;
  if (address_less(x, y)) return -1;
  return address_less(y, x) ? 1 : 0;
}

rFullStringEntry* entry_at(const cArray& a, uint32_t index) { return static_cast<rFullStringEntry*>(a.Get(index)); }

// The registered entry of a full string, with its index; nil when s is nil, there is no registry or
// the block is unknown.
rFullStringEntry* registered(const int32_t* s, uint32_t& index) {
  index = 0;
  if (s == nullptr || gFullStrings == nullptr) return nullptr;
  return gFullStrings->Find(s - 1, index);
}

// Failures inside these operations are recorded nowhere the caller could read; the code only decides
// the failure value.
template <class R, class Body>
R swallowed(R failure, Body&& body) {
  int32_t code = errNone;
  return guarded(code, failure, body);
}
}  // namespace

cFullStringEntry::cFullStringEntry() : cAddressArray(sizeof(rFullStringEntry), 6, 0) {}

rFullStringEntry* cFullStringEntry::Add(int32_t* block, int32_t capacity) {
  rFullStringEntry* e = nullptr;
  if (mNeedsSort != 0) {
    e = static_cast<rFullStringEntry*>(Append(1));
  } else {
    // Lower bound by bisection: the first entry whose block lies above the new one.
    uint32_t lo = 1, hi = Count() + 1;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (address_less(entry_at(*this, mid)->block, block)) lo = mid + 1; else hi = mid;
    }
    // lo ends between 1 and Count() + 1. With blocks at 100, 200 and 300, a block at 250 is tried
    // against entries 2 and 3 and inserted at 3; one at 400 ends with lo = 4 and is appended.
    e = static_cast<rFullStringEntry*>(lo > Count() ? Append(1) : Insert(lo, 1));
  }
  if (e != nullptr) *e = {block, capacity};
  return e;
}

bool cFullStringEntry::Sort() { return cArray::Sort(compare_entries); }

rFullStringEntry* cFullStringEntry::Find(const int32_t* block, uint32_t& index) const {
  index = 0;
  if (block == nullptr) return nullptr;
  // Bisection on an unsorted array could miss an entry that is there, so a raised flag switches to
  // comparing the entries one by one.
  if (mNeedsSort != 0) {
    for (uint32_t i = 1; i <= Count(); ++i) {
      if (rFullStringEntry* e = entry_at(*this, i); e->block == block) {
        index = i;
        return e;
      }
    }
    return nullptr;
  }
  uint32_t lo = 1, hi = Count();
  while (lo <= hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    rFullStringEntry* e = entry_at(*this, mid);
    if (e->block == block) {
      index = mid;
      return e;
    }
    if (address_less(block, e->block)) {
      if (mid == 1) break;
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

void cFullStringEntry::Reorder(uint32_t index) {
  if (mNeedsSort != 0) return;
  const rFullStringEntry* e = entry_at(*this, index);
  if (e == nullptr) return;
  const rFullStringEntry* before = index > 1 ? entry_at(*this, index - 1) : nullptr;
  const rFullStringEntry* after = entry_at(*this, index + 1);
  if ((before == nullptr || address_less(before->block, e->block)) &&
      (after == nullptr || address_less(e->block, after->block)))
    return;
  // One entry out of place: insertion sort moves it in linear time, where the quicksort that Sort
  // picks for larger registries degrades on nearly sorted input.
  if (!SortInsertion(compare_entries)) mNeedsSort = 1;
}

void full_strings_startup() {
  if (gFullStrings == nullptr) gFullStrings = new (std::nothrow) cFullStringEntry();
}

void full_strings_shutdown() {
  delete gFullStrings;
  gFullStrings = nullptr;
}

tFullString fullstring_create(int32_t capacity) {
  if (gFullStrings == nullptr || capacity < 0) return nullptr;
  int32_t* block = nullptr;
  tFullString s = swallowed(static_cast<tFullString>(nullptr), [&]() -> tFullString {
    // The capacity is widened before 2 is added, so the largest 32-bit value does not overflow.
    // Capacity 10 asks for 12 words, 48 bytes.
    if (!mem_alloc(block, (int64_t{capacity} + 2) * kWord)) error_raise(errNEnoughMem, "{mem_alloc}");
    block[0] = 0;
    block[1] = 0;
    if (gFullStrings->Add(block, capacity) == nullptr) error_raise(errNEnoughMem, "{gFullStrings.Append}");
    return block + 1;
  });
  // Registration can fail after the allocation; nothing else knows the block then, so it is freed
  // here.
  if (s == nullptr) mem_free(block);
  return s;
}

bool fullstring_resize(tFullString& s, int32_t capacity) {
  if (capacity < 0) return false;
  uint32_t index = 0;
  rFullStringEntry* e = registered(s, index);
  if (e == nullptr) return false;
  int32_t* old_block = e->block;
  int32_t* block = nullptr;
  // Allocated before anything is touched, so a failure leaves the text, its entry and s as they
  // were.
  if (!mem_alloc(block, (int64_t{capacity} + 2) * kWord)) return false;
  // The length word is the caller's to write; never trust it beyond the capacity on record.
  const int32_t length = std::clamp(old_block[0], 0, std::min(e->capacity, capacity));
  std::copy(old_block + 1, old_block + 1 + length, block + 1);
  block[0] = length;
  block[length + 1] = 0;
  e->block = block;
  e->capacity = capacity;
  // The entry may move to another index here, so e is not used afterwards.
  gFullStrings->Reorder(index);
  mem_free(old_block);
  s = block + 1;
  return true;
}

int32_t fullstring_length(const int32_t* s) { return s == nullptr ? -1 : s[-1]; }

int32_t fullstring_get(const int32_t* s, int32_t index) {
  if (s == nullptr || index < 1 || index > s[-1]) return -1;
  return s[index - 1];
}

bool fullstring_set(int32_t* s, int32_t index, int32_t value) {
  if (s == nullptr || index < 1 || index > s[-1] || value < 0) return false;
  s[index - 1] = value;
  return true;
}

bool fullstring_setlength(tFullString& s, int32_t length, int32_t step) {
  // A negative length would put the terminator in front of the block.
  if (length < 0) return false;
  uint32_t index = 0;
  const rFullStringEntry* e = registered(s, index);
  if (e == nullptr) return false;
  return swallowed(false, [&] {
    if (e->capacity < length) {
      if (step < 1) error_raise(errRunTime, "{inc_by<1}");
      // Gives one below a multiple of step, and no less than length: step 8 yields 15 for length
      // 10 and 23 for length 16.
      const int64_t capacity = int64_t{step} * (length / step + 1) - 1;
      if (capacity > std::numeric_limits<int32_t>::max() || !fullstring_resize(s, static_cast<int32_t>(capacity)))
        error_raise(errPMKCall, "{fullstring_resize}");
    }
    // After a resize s points at a new block and the entry may have moved, so the rest works
    // through s and not e. A negative length word counts as 0.
    const int32_t old_length = std::max(s[-1], 0);
    for (int32_t i = old_length; i < length; ++i) s[i] = 32;
    s[length] = 0;
    s[-1] = length;
    return true;
  });
}

bool fullstring_free(tFullString& s) {
  uint32_t index = 0;
  rFullStringEntry* e = registered(s, index);
  if (e == nullptr) return false;
  int32_t* block = e->block;
  // If the entry cannot be removed it is blanked, so that the freed address is not found again. A
  // nil block in the middle breaks the address order, hence the flag that makes Find walk the
  // whole array.
  if (!gFullStrings->Delete(index, 1)) {
    *e = {nullptr, 0};
    gFullStrings->SetNeedsSort(1);
  }
  mem_free(block);
  s = nullptr;
  return true;
}

}  // namespace pmk
