/*
 * Walks a cArray by position through its chunk directory, passing over chunks with no used slots.
 * First, Last and Goto scan the chunks for a place and hand it to take, which stores chunk, slot,
 * entry and position together. Next and Prev step from that place while still_valid confirms it,
 * and otherwise look up the neighbouring position with Goto. Running off either end resets the
 * cursor to position 0 and returns nil.
 */
#include "framework/pmk_array_iterator.h"

namespace pmk {

bool cArrayIterator::Identify(int32_t id) const { return id == id_cArrayIterator || cBase::Identify(id); }

void cArrayIterator::reset() {
  mChunk = nullptr;
  mChunkIndex = -1;
  mSlot = -1;
  mSlotRef = nullptr;
  mEntry = nullptr;
  mPosition = 0;
}

// Does no checking: callers pass a chunk of the present directory and a slot below its used count.
void* cArrayIterator::take(uint32_t chunk, uint32_t slot, uint32_t position) {
  const rArrayChunk* dir = mArray->Directory();
  mChunk = dir + chunk;
  mChunkIndex = chunk;
  mSlot = slot;
  mSlotRef = mChunk->refs + slot;
  mEntry = *mSlotRef;
  mPosition = position;
  return mEntry;
}

void cArrayIterator::Attach(cArray* array) {
  // Nil keeps the current array, so the call merely rewinds the cursor.
  if (array != nullptr) mArray = array;
  reset();
}

void* cArrayIterator::First() {
  reset();
  if (mArray == nullptr || mArray->Count() == 0 || mArray->Directory() == nullptr) return nullptr;
  const rArrayChunk* dir = mArray->Directory();
  for (uint32_t c = 0; c < mArray->ChunkEntries(); ++c) {
    if (dir[c].used > 0) return take(c, 0, 1);
  }
  return nullptr;
}

void* cArrayIterator::Last() {
  reset();
  if (mArray == nullptr || mArray->Count() == 0 || mArray->Directory() == nullptr) return nullptr;
  const rArrayChunk* dir = mArray->Directory();
  const uint32_t count = mArray->Count();
  uint32_t sum = 0;
  int64_t last = -1;
  for (uint32_t c = 0; c < mArray->ChunkEntries() && sum < count; ++c) {
    if (dir[c].used == 0) continue;
    // With used counts 3, 0, 4 the sum reaches 7 at chunk 2, giving slot 3 and position 7.
    sum += dir[c].used;
    last = c;
  }
  if (last < 0) return nullptr;
  return take(uint32_t(last), dir[last].used - 1, count);
}

void* cArrayIterator::Goto(uint32_t position) {
  reset();
  if (mArray == nullptr || position == 0 || position > mArray->Count() || mArray->Directory() == nullptr) {
    return nullptr;
  }
  const rArrayChunk* dir = mArray->Directory();
  uint32_t start = 0;  // entries before chunk c
  for (uint32_t c = 0; c < mArray->ChunkEntries(); ++c) {
    // With used counts 3, 0, 4, position 5 fails at 3 twice, then lands in chunk 2 at slot 5 - 3 -
    // 1 = 1.
    if (position <= start + dir[c].used) return take(c, position - start - 1, position);
    start += dir[c].used;
  }
  return nullptr;
}

// The remembered place is read through the array's present directory only, so a cursor whose array
// was laid out anew never reads freed memory: a record, slot or entry that no longer matches makes
// it invalid.
bool cArrayIterator::still_valid() const {
  if (mArray == nullptr || mPosition == 0 || mChunkIndex < 0) return false;
  const rArrayChunk* dir = mArray->Directory();
  if (dir == nullptr || mChunkIndex >= int64_t(mArray->ChunkEntries()) || dir + mChunkIndex != mChunk) {
    return false;
  }
  const rArrayChunk& record = dir[mChunkIndex];
  if (record.refs == nullptr || mSlot >= int64_t(record.used) || record.refs + mSlot != mSlotRef) return false;
  return record.refs[mSlot] == mEntry;
}

void* cArrayIterator::Next() {
  // After a reset the position is 0, so this returns the first entry again; loops must stop at the
  // first nil.
  if (!still_valid()) return Goto(mPosition == UINT32_MAX ? 0 : mPosition + 1);
  const rArrayChunk* dir = mArray->Directory();
  if (mSlot + 1 < int64_t(dir[mChunkIndex].used)) {
    return take(uint32_t(mChunkIndex), uint32_t(mSlot + 1), mPosition + 1);
  }
  for (uint32_t c = uint32_t(mChunkIndex) + 1; c < mArray->ChunkEntries(); ++c) {
    if (dir[c].used > 0) return take(c, 0, mPosition + 1);
  }
  reset();
  return nullptr;
}

void* cArrayIterator::Prev() {
  if (!still_valid()) return Goto(mPosition == 0 ? 0 : mPosition - 1);
  const rArrayChunk* dir = mArray->Directory();
  if (mSlot > 0) return take(uint32_t(mChunkIndex), uint32_t(mSlot - 1), mPosition - 1);
  // The index is signed so that the countdown can pass 0 and end.
  for (int64_t c = mChunkIndex - 1; c >= 0; --c) {
    if (dir[c].used > 0) return take(uint32_t(c), dir[c].used - 1, mPosition - 1);
  }
  reset();
  return nullptr;
}

}  // namespace pmk
