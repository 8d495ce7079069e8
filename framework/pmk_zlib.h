// One-shot inflate of a complete zlib stream held in memory. The colour-name list and PNG readers and
// the design-container reader use it.
#pragma once

#include <cstdint>

namespace pmk {

// Inflates the zlib stream of `source_size` bytes at `source`. On success `data` is a new block from
// mem_alloc holding exactly `size` bytes (the caller frees it with mem_free; nil when size is 0) and the
// result is true. A stream that would inflate to more than `limit` bytes fails; callers that know the
// size to expect pass it, so a small hostile stream cannot make them allocate more. There is no default:
// a few kilobytes of stream can ask for gigabytes, so every caller states what it is ready to hold.
// The memory used stays within about the limit: the work buffer itself becomes the result. False for a nil
// source, a size of 0 or less, a negative limit, and a stream that is corrupt, truncated or asks for a
// preset dictionary; then data is nil and size 0. Bytes after the end of the stream are ignored.
// Failures are not reported beyond the result.
bool zlib_decompress(const void* source, int32_t source_size, void*& data, int32_t& size, int32_t limit);

}  // namespace pmk
