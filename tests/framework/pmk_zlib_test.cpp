/*
 * Feeds zlib_decompress streams built with zlib itself and checks the bytes, the size and the
 * pointer it hands back. Most tests go through two helpers: one builds a stream, the other
 * inflates it, checks that a failure leaves null and 0, and frees the block. The tests that call
 * the decompressor directly need bad arguments, an armed allocation fault or a small limit on a
 * huge output. The allocation fault is shared state, so a test that arms it disarms it again
 * before looking at the outputs.
 */
#include "framework/pmk_zlib.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "framework/pmk_object.h"

using namespace pmk;

namespace {

// compressBound gives the worst-case size, so compress2 cannot run out of room, even for input
// that does not shrink.
std::string compressed(const std::string& plain, int level = Z_DEFAULT_COMPRESSION) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                      static_cast<uLong>(plain.size()), level),
            Z_OK);
  // compress2 has replaced size with the length it really wrote; without the cut the stream would
  // carry trailing zero bytes.
  out.resize(size);
  return out;
}

// Far above every output of these tests.
constexpr int32_t kRoomy = 16 << 20;

// Inflates and hands back the bytes; the block is freed here.
bool inflated(const std::string& stream, std::string& out, int32_t limit = kRoomy) {
  // Deliberately wrong starting values: the checks below pass only if the function sets both
  // outputs itself, on failure as well as for an empty result.
  void* data = reinterpret_cast<void*>(1);
  int32_t size = -1;
  const bool ok = zlib_decompress(stream.data(), static_cast<int32_t>(stream.size()), data, size, limit);
  if (!ok) {
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    return false;
  }
  out.assign(static_cast<const char*>(data), static_cast<size_t>(size));
  // An empty result is a success with a null block, so callers must tell failure by the return
  // value and not by the pointer.
  if (size == 0) {
    EXPECT_EQ(data, nullptr);
  }
  mem_free(data);
  return true;
}

// A xorshift generator with a fixed seed: the bytes are the same on every run, and a nonzero state
// never turns into 0.
std::string pseudo_random(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

TEST(ZlibDecompress, RoundTripsRestoreEveryByte) {
  const std::string cases[] = {
      "",
      "a",
      "hello, hello, hello, hello",
      std::string(1 << 20, '\0'),  // over a thousand times its stream: many growth steps
      pseudo_random(100'000),      // does not compress: the stream is larger than its output
      std::string(70'000, 'x') + pseudo_random(5'000) + std::string(70'000, 'y'),
  };
  for (const std::string& plain : cases) {
    SCOPED_TRACE(plain.size());
    std::string out;
    ASSERT_TRUE(inflated(compressed(plain), out));
    EXPECT_EQ(out.size(), plain.size());
    // Compared as a bool, so a mismatch does not print up to a megabyte of bytes.
    EXPECT_TRUE(out == plain);
  }
}

// The limit is inclusive: 10,000 bytes pass at 10,000 and fail at 9,999. An empty output still
// fits a limit of 0.
TEST(ZlibDecompress, LimitAllowsTheExpectedSizeAndNoMore) {
  const std::string plain(10'000, 'q');
  const std::string stream = compressed(plain);
  std::string out;
  EXPECT_TRUE(inflated(stream, out, 10'000));
  EXPECT_EQ(out, plain);
  EXPECT_FALSE(inflated(stream, out, 9'999));
  EXPECT_FALSE(inflated(stream, out, 0));
  EXPECT_FALSE(inflated(stream, out, -1));
  EXPECT_TRUE(inflated(compressed(""), out, 0));
  EXPECT_EQ(out, "");
}

// The longest cut lacks just the last checksum byte: all the data is there by then, yet the stream
// must still be refused as unfinished.
TEST(ZlibDecompress, EveryTruncationFails) {
  const std::string stream = compressed(std::string(5'000, 'z') + "tail");
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    std::string out;
    EXPECT_FALSE(inflated(stream.substr(0, cut), out)) << cut;
  }
}

TEST(ZlibDecompress, MalformedInputFails) {
  std::string out;
  std::string corrupt = compressed("some text that is long enough to damage");
  corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x55);
  corrupt[corrupt.size() - 1] = static_cast<char>(corrupt[corrupt.size() - 1] ^ 0x01);  // checksum
  EXPECT_FALSE(inflated(corrupt, out));
  EXPECT_FALSE(inflated("not a zlib stream", out));
  EXPECT_FALSE(inflated(std::string(), out));  // empty stream

  void* data = nullptr;
  int32_t size = 0;
  EXPECT_FALSE(zlib_decompress(nullptr, 10, data, size, kRoomy));
  // The stream itself is valid, so the negative size alone has to cause the refusal.
  const std::string stream = compressed("abc");
  EXPECT_FALSE(zlib_decompress(stream.data(), -1, data, size, kRoomy));
  EXPECT_EQ(data, nullptr);
}

// The dictionary has to be set after deflateInit and before the first deflate. The stream header
// then asks for it, and inflate stops with Z_NEED_DICT without making progress, which a loop
// waiting for the end must treat as an error.
TEST(ZlibDecompress, StreamNeedingADictionaryFailsInsteadOfSpinning) {
  const std::string dictionary = "dictionary words";
  const std::string plain = "words from the dictionary";
  z_stream zs{};
  ASSERT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);
  ASSERT_EQ(deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dictionary.data()),
                                 static_cast<uInt>(dictionary.size())),
            Z_OK);
  std::string stream(256, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  zs.avail_in = static_cast<uInt>(plain.size());
  zs.next_out = reinterpret_cast<Bytef*>(stream.data());
  zs.avail_out = static_cast<uInt>(stream.size());
  // The 256 bytes are ample for 25 bytes of input, so a single call finishes the stream.
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  stream.resize(zs.total_out);
  deflateEnd(&zs);
  std::string out;
  EXPECT_FALSE(inflated(stream, out));
}

TEST(ZlibDecompress, BytesAfterTheStreamAreIgnored) {
  std::string out;
  ASSERT_TRUE(inflated(compressed("payload") + "trailing", out));
  EXPECT_EQ(out, "payload");
}

TEST(ZlibDecompress, FailedWorkBlockLeavesNothingBehind) {
  const std::string stream = compressed("some bytes to keep");
  void* data = nullptr;
  int32_t size = 0;
  mem_alloc_fault(0, 1);  // the work block, which becomes the result
  EXPECT_FALSE(zlib_decompress(stream.data(), static_cast<int32_t>(stream.size()), data, size, kRoomy));
  mem_alloc_fault(0, 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);
}

TEST(ZlibDecompress, TheWorkBufferIsHandedOverNotCopied) {
  // A megabyte needs many growth steps; a copy into a result block would be a second mem_alloc.
  const std::string plain(1 << 20, 'w');
  const std::string stream = compressed(plain);
  void* data = nullptr;
  int32_t size = 0;
  // Lets the first mem_alloc through and fails the second, so success proves that one was enough.
  mem_alloc_fault(1, 1);
  const bool ok = zlib_decompress(stream.data(), static_cast<int32_t>(stream.size()), data, size, kRoomy);
  // Disarmed before the ASSERTs, which return from the test on failure and would leave the fault
  // armed for later tests.
  mem_alloc_fault(0, 0);
  ASSERT_TRUE(ok);
  ASSERT_EQ(size, 1 << 20);
  EXPECT_EQ(std::memcmp(data, plain.data(), plain.size()), 0);
  mem_free(data);
}

// 64 MiB of zeros in a stream of about 64 KB, deflated piece by piece so the test never holds them.
std::string zero_bomb() {
  z_stream zs{};
  EXPECT_EQ(deflateInit(&zs, 9), Z_OK);
  const std::string zeros(1 << 20, '\0');
  std::string stream;
  char out[1 << 16];
  for (int piece = 0; piece < 64; ++piece) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    zs.avail_in = static_cast<uInt>(zeros.size());
    // Just the last piece finishes the stream; ending an earlier one would cut the output short.
    const int flush = piece == 63 ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled buffer means deflate may hold more output, so it is called again until
    // some room is left.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(out);
      zs.avail_out = sizeof out;
      deflate(&zs, flush);
      stream.append(out, sizeof out - zs.avail_out);
    } while (zs.avail_out == 0);
  }
  deflateEnd(&zs);
  return stream;
}

TEST(ZlibDecompress, BombStopsAtTheStatedLimit) {
  const std::string stream = zero_bomb();
  EXPECT_LT(stream.size(), 100'000u);
  void* data = nullptr;
  int32_t size = 0;
  // The work buffer never grows past limit + 1 bytes, so the refusal costs about a megabyte.
  EXPECT_FALSE(zlib_decompress(stream.data(), static_cast<int32_t>(stream.size()), data, size, 1 << 20));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);
}

}  // namespace
