// Full strings: the framework's texts of 32-bit code points that the encoding layer produces, and the
// registry gFullStrings through which each one is validated, resized and freed.
#pragma once

#include <cstdint>

#include "framework/pmk_array.h"

namespace pmk {

// A full string is a block of 32-bit words: the length (code points in use), the code points, a 0
// after the last one in use, and room up to the capacity (c + 2 words for capacity c). It is handled
// through a pointer to its first code point; the length sits in the word before it.
using tFullString = int32_t*;

// One registration: the block (its length word) and its capacity in code points.
struct rFullStringEntry {
  int32_t* block;
  int32_t capacity;
};

// The registry of full-string blocks, kept in ascending order of block address so that a lookup can
// bisect. The order compares whole addresses (std::less): a difference of addresses cut to 32 bits
// would misorder blocks that lie more than 2 GiB apart on a 64-bit system. Answers Identify as cArray.
// No stored form: the entries are addresses of blocks.
class cFullStringEntry : public cAddressArray {
 public:
  cFullStringEntry();

  // Adds a block in its place in the address order (appended when the order is already given up).
  rFullStringEntry* Add(int32_t* block, int32_t capacity);
  // Sorts the whole registry by block address.
  bool Sort();
  // The entry of a block and its 1-based index; nil (index 0) when the block is not registered.
  rFullStringEntry* Find(const int32_t* block, uint32_t& index) const;
  // Puts the entry at `index`, whose block just changed, back in its place; sets the needs-sort flag
  // when that fails.
  void Reorder(uint32_t index);

  // 1 when the entries may be out of order: lookups then walk the whole registry.
  uint8_t NeedsSort() const { return mNeedsSort; }
  void SetNeedsSort(uint8_t flag) { mNeedsSort = flag; }

 private:
  uint8_t mNeedsSort = 0;
};

// The process-wide registry, created by the framework's start-up (full_strings_startup).
extern cFullStringEntry* gFullStrings;

// Creates gFullStrings unless it exists; frees it (not the blocks still registered) and sets it to nil.
void full_strings_startup();
void full_strings_shutdown();

// A new full string of the capacity: length 0, terminator in place. Nil without a registry, for a
// negative capacity, or when the block or its registration cannot be made.
tFullString fullstring_create(int32_t capacity);
// Reallocates to the capacity, cutting the length when it was longer, and points s at the new block.
// False (s unchanged) for nil, no registry, a negative capacity, an unregistered block, no memory.
bool fullstring_resize(tFullString& s, int32_t capacity);
// The length; -1 for nil.
int32_t fullstring_length(const int32_t* s);
// The code point at a 1-based index; -1 for nil or an index outside 1..length.
int32_t fullstring_get(const int32_t* s, int32_t index);
// Stores a code point at a 1-based index; false for nil, an index outside 1..length, a negative value.
bool fullstring_set(int32_t* s, int32_t index, int32_t value);
// Sets the length, growing the capacity to step * (length div step + 1) - 1 when it is too small and
// filling new positions with blanks. False for nil, no registry, an unregistered block, a negative
// length, a step below 1 where growth is needed, or a failed resize.
bool fullstring_setlength(tFullString& s, int32_t length, int32_t step);
// Unregisters and frees the block and sets s to nil; false for nil, no registry, an unregistered block.
bool fullstring_free(tFullString& s);

}  // namespace pmk
