// The flow form of cArray: Count as 32-bit little-endian, then each entry's bytes after the link
// prefix in index order.
#include <algorithm>

#include "framework/pmk_array.h"
#include "framework/pmk_array_iterator.h"
#include "framework/pmk_flow.h"
#include "framework/pmk_memory.h"

namespace pmk {

namespace {

// Entries are appended and read in batches, so that a count read from damaged data fails at the end
// of the flow instead of first allocating billions of entries.
constexpr uint32_t kLoadBatch = 4096;

}  // namespace

// Follows the next link from entry to entry in modes 1 and 3; modes 0 and 2 have no such link, so
// there n may not exceed 1. Filling just the bytes after the link prefix keeps the chain intact
// while it is being walked. A failure part way leaves the earlier entries already overwritten.
bool cArray::ReadEntries(void* entry, uint32_t n, cFlow* flow) {
  return guarded(mLastError, [&] {
    if (flow == nullptr) error_raise(errInvariant, "{flow=NIL}");
    if (n > 1 && (mLinkMode & 1) == 0) error_raise_check(errPreCondition, "{n>1 and not linked}");
    const uint32_t bytes = mEntrySize - LinkBytes();
    // The flow takes a signed 32-bit length, so a larger size would turn negative in the cast
    // below.
    if (bytes > uint32_t(INT32_MAX)) error_raise(errArrayRead, "{EntrySize}");
    for (uint32_t i = 0; i < n; ++i, entry = Next(entry)) {
      if (entry == nullptr) error_raise_check(errPreCondition, "{entry=NIL}");
      if (bytes > 0 && !flow->Read(Data(entry), int32_t(bytes))) error_raise(errArrayRead, "{flow.Read}");
    }
  });
}

// Writes the same byte ranges that ReadEntries fills, so the two must change together.
bool cArray::WriteEntries(const void* entry, uint32_t n, cFlow* flow) {
  return guarded(mLastError, [&] {
    if (flow == nullptr) error_raise(errInvariant, "{flow=NIL}");
    if (n > 1 && (mLinkMode & 1) == 0) error_raise_check(errPreCondition, "{n>1 and not linked}");
    const uint32_t bytes = mEntrySize - LinkBytes();
    if (bytes > uint32_t(INT32_MAX)) error_raise(errArrayWrite, "{EntrySize}");
    for (uint32_t i = 0; i < n; ++i, entry = Next(entry)) {
      if (entry == nullptr) error_raise_check(errPreCondition, "{entry=NIL}");
      const auto* data = static_cast<const uint8_t*>(entry) + LinkBytes();
      if (bytes > 0 && !flow->Write(data, int32_t(bytes))) error_raise(errArrayWrite, "{flow.Write}");
    }
  });
}

// Entries position..position+n-1 through ReadEntries (one call along the chain in linked modes).
static bool read_run(cArray& array, uint32_t position, uint32_t n, cFlow* flow) {
  // An empty array arrives here with n 0 and has no entry to pass on.
  if (n == 0) return true;
  if ((array.LinkMode() & 1) != 0) return array.ReadEntries(array.Get(position), n, flow);
  // Without a next link each entry needs its own call; the cursor searches the directory once and
  // then steps.
  cArrayIterator cursor(&array);
  void* entry = cursor.Goto(position);
  for (uint32_t i = 0; i < n; ++i, entry = cursor.Next()) {
    if (!array.ReadEntries(entry, 1, flow)) return false;
  }
  return true;
}

// Entry size and link mode are not stored, so the array must already have the layout the bytes
// were saved with. Nothing is rolled back here on failure: entries read or appended so far stay.
bool cArray::LoadFromFlow(cFlow* flow) {
  return guarded(mLastError, [&] {
    if (flow == nullptr) error_raise(errInvariant, "{flow=NIL}");
    uint8_t head[4];
    if (!flow->Read(head, 4)) error_raise(errArrayRead, "{flow.Read}");
    const uint32_t count = le32_get(head);
    const uint64_t minimum = StoredEntryMinimum();
    if (count > 0 && minimum == 0) error_raise(errArrayRead, "{Count>0 with nothing stored}");
    const int64_t size = flow->Size();
    // With 8 bytes per entry and 20 bytes left, a count of 3 needs 24 and is refused. The product
    // is formed in 64 bits because it can exceed 32. A negative size skips this test, leaving the
    // batches below as the limit.
    if (size >= 0 && uint64_t(count) * minimum > uint64_t(std::max<int64_t>(0, size - flow->Curr()))) {
      error_raise(errArrayRead, "{Count>Size-Curr}");
    }
    if (count < mCount && !DeleteLast(mCount - count)) error_raise(errArrayRead, "{DeleteLast}");
    // Existing entries are overwritten in place, then new ones follow.
    if (!read_run(*this, 1, mCount, flow)) error_raise(errArrayRead, "{ReadEntries}");
    // Growing from 6 entries to 10000 appends 4096, 4096 and 1802, starting at positions 7, 4103
    // and 8199.
    while (mCount < count) {
      const uint32_t first = mCount + 1;
      const uint32_t n = std::min(count - mCount, kLoadBatch);
      if (Append(n) == nullptr) error_raise(errArrayRead, "{Append}");
      if (!read_run(*this, first, n, flow)) error_raise(errArrayRead, "{ReadEntries}");
    }
  });
}

// Three entries with 8 bytes after the prefix give 4 + 24 = 28 bytes; an empty array gives just
// the 4 count bytes.
bool cArray::SaveToFlow(cFlow* flow) {
  return guarded(mLastError, [&] {
    if (flow == nullptr) error_raise(errInvariant, "{flow=NIL}");
    uint8_t head[4];
    le32_put(head, mCount);
    if (!flow->Write(head, 4)) error_raise(errArrayWrite, "{flow.Write}");
    if (mCount == 0) return;
    if ((mLinkMode & 1) != 0) {
      if (!WriteEntries(First(), mCount, flow)) error_raise(errArrayWrite, "{WriteEntries}");
      return;
    }
    cArrayIterator cursor(this);
    for (void* entry = cursor.First(); entry != nullptr; entry = cursor.Next()) {
      if (!WriteEntries(entry, 1, flow)) error_raise(errArrayWrite, "{WriteEntries}");
    }
  });
}

bool cAddressArray::LoadFromFlow(cFlow*) {
  return guarded(mLastError, [] { error_raise(errArrayRead, "{no stored form}"); });
}

bool cAddressArray::SaveToFlow(cFlow*) {
  return guarded(mLastError, [] { error_raise(errArrayWrite, "{no stored form}"); });
}

// Passing nil is fine because LoadFromFlow ignores its argument and fails at once.
bool cAddressArray::ReadEntries(void*, uint32_t, cFlow*) { return LoadFromFlow(nullptr); }

bool cAddressArray::WriteEntries(const void*, uint32_t, cFlow*) { return SaveToFlow(nullptr); }

}  // namespace pmk
