/*
 * Compares, searches, masks and checksums raw byte ranges. The public functions check pointers and
 * lengths first and turn the ignore_case flag into a template argument, so the inner loops neither
 * repeat the checks nor test the flag for each byte; the helpers therefore need valid input.
 * Searching reuses the equality helper, and both XOR functions share one loop. No state is kept
 * between calls, and the CRC table is a constant that crc32_update, which goes through zlib, does
 * not read.
 */
#include "framework/pmk_memory.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "framework/pmk_convert.h"

namespace pmk {

namespace {

const std::uint8_t* bytes(const void* p) { return static_cast<const std::uint8_t*>(p); }

// A range that can be read: a non-negative length, and memory behind it when it is not empty.
bool readable(const void* p, std::int32_t length) { return length == 0 || (length > 0 && p != nullptr); }

template <bool Fold>
std::uint8_t fold(std::uint8_t c) {
  if constexpr (Fold) {
    return char_upper(c);
  } else {
    return c;
  }
}

template <bool Fold>
bool equal_bytes(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  if constexpr (!Fold) {
    // A nil pointer can arrive with n = 0, and memcmp must not be given one, hence the test before
    // the call.
    return n == 0 || std::memcmp(a, b, static_cast<std::size_t>(n)) == 0;
  } else {
    for (std::int32_t i = 0; i < n; ++i) {
      if (fold<true>(a[i]) != fold<true>(b[i])) return false;
    }
    return true;
  }
}

template <bool Fold>
std::int32_t compare_bytes(const std::uint8_t* a, std::int32_t la, const std::uint8_t* b, std::int32_t lb) {
  const std::int32_t n = std::min(la, lb);
  // Bytes count as unsigned values, so without folding 0x80 sorts above 0x7F. The first difference
  // decides; "AB" against "ABC" has none in the 2 common bytes, and the lengths then give -1.
  for (std::int32_t i = 0; i < n; ++i) {
    const int d = int(fold<Fold>(a[i])) - int(fold<Fold>(b[i]));
    if (d != 0) return d;
  }
  // Both lengths are non-negative 32-bit values, so the difference cannot overflow 64 bits; it is
  // cut to the sign-preserving 32-bit range.
  const std::int64_t d = std::int64_t(la) - std::int64_t(lb);
  return d < 0 ? (d < INT32_MIN ? INT32_MIN : std::int32_t(d)) : (d > INT32_MAX ? INT32_MAX : std::int32_t(d));
}

template <bool Fold>
bool find_bytes(const std::uint8_t* data, std::int32_t size, const std::uint8_t* text, std::int32_t n,
                std::int32_t& position) {
  // Needs n >= 1, which mem_find ensures. For size 5 and n = 2 the starts tried are 0 to 3. The
  // position is set on a hit and left alone otherwise.
  const std::uint8_t first = fold<Fold>(text[0]);
  for (std::int32_t i = 0; i + n <= size; ++i) {
    if (fold<Fold>(data[i]) == first && equal_bytes<Fold>(data + i + 1, text + 1, n - 1)) {
      position = i;
      return true;
    }
  }
  return false;
}

constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    // Eight steps push the whole index out of the register. For i = 128 seven plain shifts leave
    // 1, and the eighth step gives the polynomial itself.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> crc_table = make_crc_table();

void xor_bytes(std::uint8_t* p, std::size_t n, std::string_view key) {
  if (key.empty()) return;
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    p[i] ^= std::uint8_t(key[k]);
    if (++k == key.size()) k = 0;
  }
}

}  // namespace

std::uint32_t swap32(std::uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

std::uint32_t swap16(std::uint32_t value) { return ((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu); }

bool mem_equal(const void* a, std::int32_t length_a, const void* b, std::int32_t length_b, mem_flags flags) {
  // Two empty ranges are equal even when both pointers are nil, while two unreadable ranges of the
  // same length are not.
  if (length_a != length_b || !readable(a, length_a) || !readable(b, length_b)) return false;
  return mem_flags_has(flags, mem_flags::ignore_case) ? equal_bytes<true>(bytes(a), bytes(b), length_a)
                                                      : equal_bytes<false>(bytes(a), bytes(b), length_a);
}

bool mem_equal_pchar(const void* data, std::int32_t count, const char* text, mem_flags flags) {
  // Unlike mem_equal, a count of 0 answers false here, even for an empty text.
  if (data == nullptr || text == nullptr || count <= 0) return false;
  // The text must end exactly after count characters; strnlen never reads beyond that.
  if (strnlen(text, std::size_t(count) + 1) != std::size_t(count)) return false;
  return mem_equal(data, count, text, count, flags);
}

std::int32_t mem_compare(const void* a, std::int32_t length_a, const void* b, std::int32_t length_b,
                         mem_flags flags) {
  // A nil pointer with length 0 is an empty range (an empty text may come without storage); a
  // range that cannot be read compares as 0.
  if (!readable(a, length_a) || !readable(b, length_b)) return 0;
  return mem_flags_has(flags, mem_flags::ignore_case)
             ? compare_bytes<true>(bytes(a), length_a, bytes(b), length_b)
             : compare_bytes<false>(bytes(a), length_a, bytes(b), length_b);
}

bool mem_find(const void* data, std::int32_t size, std::string_view text, std::int32_t& position,
              mem_flags flags) {
  // The readable test also rules out a negative size, which the cast to size_t would turn into a
  // huge one. After the last test the text length fits 32 bits.
  if (text.empty() || !readable(data, size) || text.size() > std::size_t(size)) return false;
  const auto n = std::int32_t(text.size());
  const auto* t = bytes(text.data());
  return mem_flags_has(flags, mem_flags::ignore_case) ? find_bytes<true>(bytes(data), size, t, n, position)
                                                      : find_bytes<false>(bytes(data), size, t, n, position);
}

void mem_xor(void* buffer, std::int32_t count, std::string_view key) {
  if (buffer == nullptr || count <= 0) return;
  xor_bytes(static_cast<std::uint8_t*>(buffer), std::size_t(count), key);
}

void string_xor(std::string_view text, std::string_view key, std::string& out) {
  // Built in a local string, so out may be the very string that text or key views.
  std::string result(text);
  xor_bytes(reinterpret_cast<std::uint8_t*>(result.data()), result.size(), key);
  out = std::move(result);
}

const std::array<std::uint32_t, 256>& crc32_make_table() { return crc_table; }

std::uint32_t crc32_update(std::uint32_t reg, const void* data, std::int64_t length) {
  if (length <= 0 || data == nullptr) return reg;
  // zlib inverts on entry and exit; inverting around its call leaves the bare register update.
  uLong c = ~reg & 0xFFFFFFFFu;
  const auto* p = static_cast<const Bytef*>(data);
  while (length > 0) {
    // zlib takes the length as uInt, which may have only 32 bits, so 3 GiB go in three calls of 1
    // GiB. Each call starts from the previous result, which gives the same value as a single pass.
    const uInt piece = uInt(std::min<std::int64_t>(length, 1 << 30));
    c = crc32(c, p, piece);
    p += piece;
    length -= piece;
  }
  return ~std::uint32_t(c);
}

}  // namespace pmk
