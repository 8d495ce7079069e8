// The kinds of text sources that encodings and decoding feeds read, and the decoding of one storage
// unit. Shared by cEncoding (pmk_encoding) and the feeds (pmk_encoding_feed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/pmk_encoding_errors.h"

namespace pmk {

// Source kinds.
enum : uint8_t {
  cnSourceNone = 0,
  cnSourceCharString = 1,  // an 8-bit string variable (std::string), read afresh on every access
  cnSourceWideString = 2,  // a 16-bit string variable (std::u16string), the same
  cnSourceFullString = 3,  // a full string (pmk_full_strings)
  cnSourcePChar = 4,       // a zero-terminated 8-bit text
  cnSourcePWideChar = 5,   // a zero-terminated 16-bit text
  cnSourcePUCS4 = 6,       // a zero-terminated 32-bit text
  cnSourceFlow = 7,        // a region of a cFlow
  cnSourceBuffer = 8,      // a memory block
  cnSourceEncoding = 9,    // another cEncoding
};

inline bool encoding_unit_valid(int32_t unit) { return unit == 1 || unit == 2 || unit == 4; }

// Lengths of strings and texts are 32-bit: a longer one answers -1 and cannot be associated.
inline int32_t encoding_length32(size_t n) { return n > static_cast<size_t>(INT32_MAX) ? -1 : static_cast<int32_t>(n); }

// The value of a unit held in memory (native order). A 32-bit unit above 0x7FFFFFFF is no code point
// and would read as a negative result code: it answers -4 (errEncoding_IllegalSourceData) instead.
inline int32_t encoding_unit_from_memory(const void* p, int32_t unit) {
  switch (unit) {
    case 1:
      return *static_cast<const uint8_t*>(p);
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v > 0x7FFFFFFFu ? errEncoding_IllegalSourceData : static_cast<int32_t>(v);
    }
  }
}

// The value of a unit read from a stream, whose multi-byte units are little-endian.
inline int32_t encoding_unit_from_bytes(const uint8_t* b, int32_t unit) {
  uint32_t v = 0;
  for (int32_t i = unit - 1; i >= 0; --i) v = (v << 8) | b[i];
  return v > 0x7FFFFFFFu ? errEncoding_IllegalSourceData : static_cast<int32_t>(v);
}

// The unit at a 0-based index of a source: for strings and texts the index counts units from their
// start; for a memory block units from `source`; for a stream units of `unit` bytes from the byte
// offset `stream_offset`; for an encoding characters (its Get). Answers the unit's value, -5 when a
// string variable no longer holds the index or the stream cannot give the unit, -4 for a 32-bit unit
// that is no code point, -1 for an unknown kind or unit. The index must lie inside what the source
// held when it was associated.
int32_t source_unit_at(uint8_t kind, const void* source, int32_t unit, int64_t index, int64_t stream_offset);

}  // namespace pmk
