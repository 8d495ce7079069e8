// Byte-level helpers shared by the codecs, the design container reader, the renderer and the
// application: byte-order swaps, comparison and search of byte ranges, cyclic XOR and CRC-32.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pmk {

// Comparison flags of mem_equal, mem_compare, mem_find and the string list. A type of its own,
// not a plain word: a call that puts the flags where a length or the out position belongs does
// not compile.
enum class mem_flags : std::uint16_t {
  none = 0,
  ignore_case = 0x800,  // bytes compared through the framework's upper-case table
};

constexpr bool mem_flags_has(mem_flags flags, mem_flags bit) {
  return (static_cast<std::uint16_t>(flags) & static_cast<std::uint16_t>(bit)) != 0;
}

// 32-bit little-endian fields of the framework's own stored forms (array and chunk counts).
inline std::uint32_t le32_get(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}
inline void le32_put(void* p, std::uint32_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  b[0] = std::uint8_t(v);
  b[1] = std::uint8_t(v >> 8);
  b[2] = std::uint8_t(v >> 16);
  b[3] = std::uint8_t(v >> 24);
}

// Big-endian fields of PNG and JNG data.
std::uint32_t swap32(std::uint32_t value);
// The two low bytes swapped; the upper 16 bits of the result are 0.
std::uint32_t swap16(std::uint32_t value);

// Lengths are signed 32-bit as everywhere in the framework. A nil range with a length above 0, or
// a negative length, never matches (the comparisons answer false or 0 instead of reading).
bool mem_equal(const void* a, std::int32_t length_a, const void* b, std::int32_t length_b, mem_flags flags);
bool mem_equal_pchar(const void* data, std::int32_t count, const char* text, mem_flags flags);
std::int32_t mem_compare(const void* a, std::int32_t length_a, const void* b, std::int32_t length_b,
                         mem_flags flags);
// The first occurrence of the whole text in the first size bytes of data; position is 0-based.
bool mem_find(const void* data, std::int32_t size, std::string_view text, std::int32_t& position,
              mem_flags flags);

// Byte i is xor-ed with key byte (i mod key length); applying it twice restores the bytes. An empty
// key leaves the bytes unchanged.
void mem_xor(void* buffer, std::int32_t count, std::string_view key);
void string_xor(std::string_view text, std::string_view key, std::string& out);

// The table of the reflected polynomial 0xEDB88320 (built at compile time).
const std::array<std::uint32_t, 256>& crc32_make_table();
// Register update without inversion on entry or exit: start with 0xFFFFFFFF and invert the final
// register to get the standard CRC-32 (that of zlib and PNG).
std::uint32_t crc32_update(std::uint32_t reg, const void* data, std::int64_t length);

}  // namespace pmk
