/*
 * Fetches one text unit by 0-based index from strings, zero-terminated texts, memory blocks,
 * streams or another encoding, so a caller can walk them all through one call. The kind picks the
 * branch and says what the untyped source pointer really is, so the two must match. Values and
 * failures share the one int32_t result, which is why units are widened without sign and 32-bit
 * memory and stream units go through the header's helpers. The string branches keep no state
 * between calls, while the stream branch moves the position of the flow it reads.
 */
#include "framework/pmk_encoding_source.h"

#include <string>

#include "framework/pmk_encoding.h"
#include "framework/pmk_flow.h"
#include "framework/pmk_full_strings.h"

namespace pmk {

int32_t source_unit_at(uint8_t kind, const void* source, int32_t unit, int64_t index, int64_t stream_offset) {
  switch (kind) {
    // The cast to uint8_t keeps bytes from 0x80 up positive: where char is signed, 0xE9 would
    // otherwise come back as -23 and look like a result code instead of 233.
    case cnSourceCharString: {
      // A string variable is read afresh; it may have shrunk since it was associated.
      const auto& s = *static_cast<const std::string*>(source);
      return index < static_cast<int64_t>(s.size()) ? static_cast<uint8_t>(s[index]) : errEncoding_DataReadFailure;
    }
    case cnSourceWideString: {
      // Like the 8-bit string, the length is taken on this call, so an index at or past the
      // present end answers a read failure instead of touching released storage.
      const auto& s = *static_cast<const std::u16string*>(source);
      return index < static_cast<int64_t>(s.size()) ? static_cast<int32_t>(s[index]) : errEncoding_DataReadFailure;
    }
    case cnSourceFullString: {
      const auto* s = static_cast<const int32_t*>(source);
      // The length comes from fullstring_length on each call, and the element is handed back as
      // stored, without the 0x7FFFFFFF check of the raw 32-bit kinds, since it is already an
      // int32_t.
      return index < fullstring_length(s) ? s[index] : errEncoding_DataReadFailure;
    }
    // The three zero-terminated kinds carry no length here and the terminator is not looked for,
    // so the caller's index alone keeps the read inside the text.
    case cnSourcePChar:
      return static_cast<const uint8_t*>(source)[index];
    case cnSourcePWideChar:
      return static_cast<const char16_t*>(source)[index];
    case cnSourcePUCS4:
      // Going through the helper matters for 32-bit text: 0xFFFFFFFF read directly as int32_t
      // would be -1, the same as a wrong-parameter answer, whereas the helper turns it into -4.
      return encoding_unit_from_memory(static_cast<const char32_t*>(source) + index, 4);
    case cnSourceBuffer:
      // The unit must be checked first because the helper treats anything other than 1 or 2 as
      // four bytes; a unit of 3 would step by 3 and read 4.
      if (!encoding_unit_valid(unit)) return errEncoding_WrongInputParameters;
      // The address is computed in bytes, so index 5 with unit 2 reads bytes 10 and 11. The helper
      // copies multi-byte units with memcpy, so the block needs no alignment.
      return encoding_unit_from_memory(static_cast<const uint8_t*>(source) + index * unit, unit);
    case cnSourceFlow: {
      // Besides rejecting odd sizes, this check keeps the read below within the four-byte buffer.
      if (!encoding_unit_valid(unit)) return errEncoding_WrongInputParameters;
      // Offsets count bytes, the index units: a region of 16-bit units has unit i at offset + 2i.
      auto* flow = static_cast<cFlow*>(const_cast<void*>(source));
      // With stream_offset 10, unit 2 and index 3 the unit starts at byte 16.
      const int64_t at = stream_offset + index * unit;
      uint8_t bytes[4];
      // Seek is skipped when the flow already stands at the wanted byte, which spares a call when
      // units are read in order. Comparing with Curr each time also lets other users of the same
      // flow move it between calls. A failed seek and a failed read give the same answer.
      if ((flow->Curr() != at && !flow->Seek(at)) || !flow->Read(bytes, unit)) return errEncoding_DataReadFailure;
      // Stream units are assembled low byte first whatever the machine's byte order: bytes 34 12
      // (hex) give 0x1234.
      return encoding_unit_from_bytes(bytes, unit);
    }
    case cnSourceEncoding:
      // Get counts characters from 1, so index 0 asks for character 1. Its result, error codes
      // included, is passed on unchanged.
      return static_cast<cEncoding*>(const_cast<void*>(source))->Get(static_cast<int32_t>(index + 1));
    default:
      return errEncoding_WrongInputParameters;
  }
}

}  // namespace pmk
