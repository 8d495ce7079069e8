// cArrayIterator, the cursor with which every module walks a cArray by position. It remembers where
// the current entry sits in the array's directory, so stepping is cheap and survives changes of the
// array made under it.
#pragma once

#include <cstdint>

#include "framework/pmk_array.h"

namespace pmk {

// Refers to its array without owning it. Positions are 1-based; 0 means no current entry. Every
// movement that finds no entry resets the cursor and returns nil.
class cArrayIterator : public cBase {
 public:
  explicit cArrayIterator(cArray* array = nullptr) : mArray(array) {}
  bool Identify(int32_t id) const override;

  // Takes the array (nil keeps the present one) and resets the cursor.
  virtual void Attach(cArray* array);
  virtual void* First();
  virtual void* Last();
  virtual void* Goto(uint32_t position);
  // On a cursor without a current entry Next starts at the first entry. When the array was changed
  // under the cursor, Next and Prev continue from the remembered position instead.
  virtual void* Next();
  virtual void* Prev();
  virtual uint32_t Position() const { return mPosition; }
  virtual uint32_t Count() const { return mArray != nullptr ? mArray->Count() : 0; }

  cArray* Array() const { return mArray; }

 private:
  void reset();
  void* take(uint32_t chunk, uint32_t slot, uint32_t position);
  bool still_valid() const;

  cArray* mArray;
  const rArrayChunk* mChunk = nullptr;
  int64_t mChunkIndex = -1;
  int64_t mSlot = -1;
  void* const* mSlotRef = nullptr;
  void* mEntry = nullptr;
  uint32_t mPosition = 0;
};

}  // namespace pmk
