/*
 * Tests the helpers that work on raw byte ranges: byte swapping, comparing, searching, XOR with a
 * repeating key and CRC-32. Ranges are passed as pointer and count, so the tables include empty
 * ranges, null pointers and negative counts, as well as matches at the last byte. Case folding is
 * chosen by a flag type that does not convert to or from integers, and compile-time checks hold
 * that property. The CRC results are compared with the standard check value and with zlib's table.
 */
#include "framework/pmk_memory.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <type_traits>

using namespace pmk;

namespace {

constexpr mem_flags kCase = mem_flags::none;
constexpr mem_flags kNoCase = mem_flags::ignore_case;

// Flags in the place of a length or of the out position must not compile.
static_assert(!std::is_convertible_v<mem_flags, std::int32_t>);
static_assert(!std::is_convertible_v<int, mem_flags>);
// Passes the flags where the second length belongs. With a plain integer type for the flags this
// swapped call would compile.
static_assert(!std::is_invocable_v<decltype(&mem_equal), const void*, std::int32_t, const void*, mem_flags,
                                   std::int32_t>);
static_assert(!std::is_invocable_v<decltype(&mem_compare), const void*, std::int32_t, const void*, mem_flags,
                                   std::int32_t>);
static_assert(!std::is_invocable_v<decltype(&mem_find), const void*, std::int32_t, std::string_view, mem_flags,
                                   std::int32_t&>);

TEST(Swap, ReversesBytes) {
  EXPECT_EQ(swap32(0x11223344u), 0x44332211u);
  // The upper half of the argument is ignored: from 0xAABB1122 only 0x1122 is swapped.
  EXPECT_EQ(swap16(0xAABB1122u), 0x2211u);
  EXPECT_EQ(swap16(0x00FFu), 0xFF00u);
}

// compare_sign holds the sign alone, because mem_compare returns a difference and not just -1, 0
// or 1.
struct RangeCase {
  std::string a;
  std::string b;
  mem_flags flags;
  bool equal;
  int compare_sign;
};

TEST(MemRanges, EqualAndCompareAgreeOnTable) {
  const RangeCase cases[] = {
      {"", "", kCase, true, 0},
      {"abc", "abc", kCase, true, 0},
      {"abc", "ABC", kCase, false, 1},
      {"abc", "ABC", kNoCase, true, 0},
      {"ab", "abc", kCase, false, -1},   // a prefix orders first
      {"abc", "ab", kNoCase, false, 1},
      {"abd", "abc", kCase, false, 1},
      {std::string("\xE9", 1), std::string("\xC9", 1), kNoCase, false, 1},  // only a..z fold
      {"a\0b", "A\0B", kNoCase, true, 0},
      {"[", "a", kNoCase, false, 1},  // '[' (0x5B) above 'A' (0x41) once folded
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    const auto la = std::int32_t(c.a.size());
    const auto lb = std::int32_t(c.b.size());
    EXPECT_EQ(mem_equal(c.a.data(), la, c.b.data(), lb, c.flags), c.equal);
    const int r = mem_compare(c.a.data(), la, c.b.data(), lb, c.flags);
    EXPECT_EQ((r > 0) - (r < 0), c.compare_sign);
  }
}

TEST(MemRanges, CompareReturnsByteDifferenceOrLengthDifference) {
  EXPECT_EQ(mem_compare("abc", 3, "abe", 3, kCase), 'c' - 'e');
  // The common part is equal, so the result is the difference of the lengths: 2 - 5 = -3.
  EXPECT_EQ(mem_compare("ab", 2, "abcde", 5, kCase), -3);
  EXPECT_EQ(mem_compare("\xFF", 1, "\x01", 1, kCase), 254);  // unsigned byte values
}

TEST(MemRanges, MissingOrNegativeRangesNeverRead) {
  EXPECT_FALSE(mem_equal(nullptr, 3, "abc", 3, kCase));
  EXPECT_FALSE(mem_equal("abc", -1, "abc", -1, kCase));
  EXPECT_TRUE(mem_equal(nullptr, 0, nullptr, 0, kCase));
  // A null pointer with a non-zero count gives 0 here although mem_equal says false, so 0 from
  // mem_compare proves equality only for valid ranges.
  EXPECT_EQ(mem_compare(nullptr, 3, "abc", 3, kCase), 0);
  // An empty range without storage is still an empty range.
  EXPECT_LT(mem_compare(nullptr, 0, "abc", 3, kCase), 0);
}

TEST(MemRanges, EqualPcharNeedsTheWholeText) {
  const char data[] = "TRUEx";
  EXPECT_TRUE(mem_equal_pchar(data, 4, "true", kNoCase));
  EXPECT_FALSE(mem_equal_pchar(data, 4, "true", kCase));
  EXPECT_FALSE(mem_equal_pchar(data, 4, "truex", kNoCase));  // text longer than count
  EXPECT_FALSE(mem_equal_pchar(data, 5, "true", kNoCase));   // text shorter than count
  EXPECT_FALSE(mem_equal_pchar(data, 0, "", kNoCase));
  EXPECT_FALSE(mem_equal_pchar(nullptr, 4, "true", kNoCase));
  EXPECT_FALSE(mem_equal_pchar(data, 4, nullptr, kNoCase));
}

TEST(MemFind, FindsFirstOccurrenceAtEdges) {
  struct Case {
    std::string data;
    std::string text;
    mem_flags flags;
    bool found;
    std::int32_t position;
  };
  const Case cases[] = {
      {"hello world", "hello", kCase, true, 0},
      {"hello world", "world", kCase, true, 6},  // ends at the last byte
      {"hello world", "d", kCase, true, 10},
      {"hello world", "WORLD", kCase, false, -1},
      {"hello world", "WORLD", kNoCase, true, 6},
      {"abababc", "abc", kCase, true, 4},
      {"abc", "abcd", kCase, false, -1},
      {"abc", "", kCase, false, -1},
      {"", "a", kCase, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data + " / " + c.text);
    // The position must stay at -1 on a miss, which shows that mem_find writes it only when it
    // finds the text.
    std::int32_t pos = -1;
    EXPECT_EQ(mem_find(c.data.data(), std::int32_t(c.data.size()), c.text, pos, c.flags), c.found);
    EXPECT_EQ(pos, c.position);
  }
  std::int32_t pos = -1;
  // The size 2 ends the search before the c, even though the byte is there in memory.
  EXPECT_FALSE(mem_find("abc", 2, "c", pos, kCase));  // only the first size bytes count
  EXPECT_FALSE(mem_find(nullptr, 5, "c", pos, kCase));
}

TEST(MemXor, CyclesTheKeyAndRestoresOnSecondPass) {
  std::string data = "plain text to hide";
  const std::string original = data;
  mem_xor(data.data(), std::int32_t(data.size()), "key");
  EXPECT_NE(data, original);
  // Undoes the XOR by hand, with the key starting again at every third byte.
  for (std::size_t i = 0; i < data.size(); ++i) EXPECT_EQ(char(data[i] ^ "key"[i % 3]), original[i]);
  mem_xor(data.data(), std::int32_t(data.size()), "key");
  EXPECT_EQ(data, original);

  std::string out;
  string_xor(original, "", out);
  EXPECT_EQ(out, original);
  string_xor(original, "K", out);
  string_xor(out, "K", out);  // out may alias the text
  EXPECT_EQ(out, original);
}

TEST(Crc32, StandardCheckValueAndZlibTable) {
  const char* check = "123456789";
  // crc32_update works on the bare register: the caller supplies the initial ones and inverts the
  // result. That is what lets data be fed in pieces below.
  EXPECT_EQ(~crc32_update(0xFFFFFFFFu, check, 9), 0xCBF43926u);
  // Feeding in pieces continues the register.
  std::uint32_t reg = crc32_update(0xFFFFFFFFu, check, 4);
  reg = crc32_update(reg, check + 4, 5);
  EXPECT_EQ(~reg, 0xCBF43926u);
  // A count of zero or less returns the register unchanged.
  EXPECT_EQ(crc32_update(0x12345678u, check, 0), 0x12345678u);
  EXPECT_EQ(crc32_update(0x12345678u, check, -3), 0x12345678u);

  const auto& table = crc32_make_table();
  const z_crc_t* zt = get_crc_table();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], zt[i]) << i;
  // The bare register update from the table, as the checksum is defined.
  std::uint32_t r = 0x5A5A5A5Au;
  for (int i = 0; i < 9; ++i) r = table[(r ^ std::uint8_t(check[i])) & 0xFF] ^ (r >> 8);
  EXPECT_EQ(crc32_update(0x5A5A5A5Au, check, 9), r);
}

}  // namespace
