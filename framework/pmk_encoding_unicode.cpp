/*
 * Answers questions about code points from a table of inclusive first..last ranges: which block
 * holds a point, which point follows or precedes it, and how many there are. Lookup and stepping
 * share one binary search, so the table must be in ascending order without overlaps, and the end
 * points and the search's callers count on it having at least one row. Starting at the minimum and
 * calling next until it answers the out-of-range code visits each point in the table once, jumping
 * over gaps between blocks. Belonging to a block is the only test made; whether a character is
 * assigned there is not considered.
 */
#include "framework/pmk_encoding_unicode.h"

#include <algorithm>

#include "framework/pmk_encoding_errors.h"

namespace pmk {

std::span<const rUnicodeBlock> unicode_blocks() {
  return {unicode_block_table, static_cast<size_t>(unicode_block_table_size)};
}

namespace {
// The index of the block holding cp, or -1.
int32_t block_index(int32_t cp) {
  // upper_bound finds the first block starting after cp, so the block before it is the only one
  // that can hold cp. With blocks 0..127 and 200..299, cp 250 gives the end and steps back to the
  // second block; cp 150 gives the second block, steps back to the first, and fails the test
  // against last.
  const auto blocks = unicode_blocks();
  const auto it = std::upper_bound(blocks.begin(), blocks.end(), cp,
                                   [](int32_t v, const rUnicodeBlock& b) { return v < b.first; });
  // A cp below the first block has no predecessor to step back to; without this exit the next line
  // would read before the table.
  if (it == blocks.begin()) return -1;
  const auto& b = *(it - 1);
  return cp <= b.last ? static_cast<int32_t>(it - 1 - blocks.begin()) : -1;
}
}  // namespace

// The pointer goes into the static table, so the caller must not free it. A point in a gap or
// outside the table gives nullptr.
const rUnicodeBlock* unicode_block_of(int32_t cp) {
  const int32_t i = block_index(cp);
  return i < 0 ? nullptr : &unicode_block_table[i];
}

int32_t unicode_point_min() { return unicode_block_table[0].first; }

int32_t unicode_point_max() { return unicode_block_table[unicode_block_table_size - 1].last; }

// A cp that lies in no block is refused, not moved to the nearest one. With blocks 0..127 and
// 200..299, 126 gives 127, 127 gives 200, and both 150 and 299 give the out-of-range code.
int32_t unicode_point_next(int32_t cp) {
  const int32_t i = block_index(cp);
  if (i < 0) return errEncoding_TextPointOutOfRange;
  if (cp < unicode_block_table[i].last) return cp + 1;
  if (i + 1 >= unicode_block_table_size) return errEncoding_TextPointOutOfRange;
  return unicode_block_table[i + 1].first;
}

// Mirror image of unicode_point_next: in the same two blocks 200 goes back to 127, and 0 has
// nothing before it.
int32_t unicode_point_prev(int32_t cp) {
  const int32_t i = block_index(cp);
  if (i < 0) return errEncoding_TextPointOutOfRange;
  if (cp > unicode_block_table[i].first) return cp - 1;
  if (i == 0) return errEncoding_TextPointOutOfRange;
  return unicode_block_table[i - 1].last;
}

int32_t unicode_point_count() {
  int32_t n = 0;
  // Both ends belong to a block, hence the + 1: blocks 0..127 and 200..299 add 128 and 100 to make
  // 228.
  for (const auto& b : unicode_blocks()) n += b.last - b.first + 1;
  return n;
}

}  // namespace pmk
