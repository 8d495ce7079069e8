/*
 * Tests reading and writing of JNG pictures, in which JDAT chunks carry a JPEG with the colours
 * and IDAT chunks a zlib stream with the alpha. The reading tests build a stream in memory from
 * jhdr, chunk and stream, open it with open_bytes, and compare the bitmap with the JPEG library's
 * own decode and with known alpha values. The writing tests save a picture to a memory flow, split
 * the bytes with chunks_of, and in part read them back. Failures are checked through the records
 * logged on the image object.
 */
#include "images/pmk_jng.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/pmk_memory_flow.h"
#include "tests/images/img_test_support.h"
#include "tests/images/jpeg_fixtures.h"

using namespace img;
using img_test::last_failure;
using img_test::log_has;

namespace {

using bytes_t = std::vector<uint8_t>;

// Appends the value with the highest byte first, the byte order of PNG-style chunks.
void put32(bytes_t& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// Lays out length, four type letters, data and CRC. The length counts the data alone, while the
// CRC covers type and data.
bytes_t chunk(const char* type, const bytes_t& data) {
  bytes_t out;
  put32(out, uint32_t(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  // An empty vector may have a null data pointer, for which zlib's crc32 returns its start value
  // and would lose the sum over the type. IEND depends on this guard.
  if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));
  put32(out, uint32_t(crc));
  return out;
}

// Builds the 16 data bytes of the header: width at 0, height at 4, colour type at 8, alpha depth
// at 12 and alpha compression at 13. The tests use colour type 10 without alpha and 14 with it.
bytes_t jhdr(uint32_t w, uint32_t h, uint8_t ctype, uint8_t alpha_depth, uint8_t acompr = 0) {
  bytes_t d;
  put32(d, w);
  put32(d, h);
  for (uint8_t b : {ctype, uint8_t(8), uint8_t(8), uint8_t(0), alpha_depth, acompr, uint8_t(0), uint8_t(0)}) d.push_back(b);
  return chunk("JHDR", d);
}

// The zlib stream of filtered rows (each row: filter byte, then the row's bytes).
bytes_t zlib_of(const bytes_t& rows) {
  uLongf size = compressBound(uLong(rows.size()));
  // The buffer starts at the worst-case size and is cut to the length compress reports.
  bytes_t out(size);
  compress(out.data(), &size, rows.data(), uLong(rows.size()));
  out.resize(size);
  return out;
}

bytes_t stream(const std::vector<bytes_t>& chunks) {
  bytes_t out(cnJNG_Signature, cnJNG_Signature + 8);
  for (const bytes_t& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// The flow ends with this call, so whatever a test looks at afterwards must be held by jng itself.
bool open_bytes(cImageJNG& jng, const bytes_t& b) {
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(b.data(), int64_t(b.size()));
  flow.Open();
  return jng.Open(&flow);
}

bytes_t flow_bytes(pmk::cMemoryFlow& flow) {
  bytes_t b(size_t(flow.Size()));
  // After a save the position is not at the start, so it is moved back before reading.
  flow.Seek(0);
  if (!b.empty()) flow.Read(b.data(), int32_t(b.size()));
  return b;
}

// Reads a pixel through the bitmap's own channel offsets, so the same check serves BGR and BGRA
// layouts. x and y must lie inside the picture. The 64-bit products keep the offset from
// overflowing int.
void rgb_at(cBitmap* b, int x, int y, uint8_t out[3]) {
  const uint8_t* p = b->Data() + int64_t(y) * b->RowBytes() + int64_t(x) * b->PixelBytes();
  out[0] = p[b->Order()->r];
  out[1] = p[b->Order()->g];
  out[2] = p[b->Order()->b];
}

// Use only with a format that has an alpha channel.
uint8_t alpha_at(cBitmap* b, int x, int y) {
  return b->Data()[int64_t(y) * b->RowBytes() + int64_t(x) * b->PixelBytes() + b->Order()->a];
}

constexpr int W = 16, H = 8;

// Encoded once on first use and shared by the tests, so it must not be changed.
const bytes_t& colour_jpeg() {
  static const bytes_t b = [] {
    img_test::jpeg_spec spec;
    spec.width = W;
    spec.height = H;
    return img_test::make_jpeg(spec, img_test::smooth_rgb);
  }();
  return b;
}

// 8-bit alpha rows, unfiltered: alpha = x * 16 + y.
bytes_t alpha8_rows() {
  bytes_t rows;
  for (int y = 0; y < H; ++y) {
    rows.push_back(0);
    // The largest value is 15 × 16 + 7 = 247, so nothing wraps and each pixel has its own alpha; a
    // shifted or swapped row is noticed.
    for (int x = 0; x < W; ++x) rows.push_back(uint8_t(x * 16 + y));
  }
  return rows;
}

// Every pixel equals the library's own decode of the JPEG.
void expect_library_colours(cBitmap* b, const bytes_t& jpeg) {
  int w = 0, h = 0, n = 0;
  const bytes_t expected = img_test::decode_jpeg(jpeg, w, h, n);
  // A failed ASSERT leaves just this helper, not the calling test.
  ASSERT_EQ(b->Width(), w);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t got[3];
      rgb_at(b, x, y, got);
      for (int c = 0; c < 3; ++c) ASSERT_EQ(got[c], expected[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)]);
    }
  }
}

TEST(Jng, MessageFunctionNamesItsCodes) {
  EXPECT_EQ(error_message_jng(errJNGJHDRNotFirst)->Text(), "JHDR chunk is not first.");
  EXPECT_EQ(error_message_jng(errJNGInvalidDepth)->Name(), "errJNGInvalidDepth");
  EXPECT_EQ(error_message_jng(errJNGReadingJPEG)->Text(), "Failed reading internal JPEG stream.");
  // Code 203 is a general framework error, so the JNG message function must also answer for codes
  // that are not its own.
  EXPECT_EQ(error_message_jng(203)->Name(), "errNEnoughMem");
}

TEST(Jng, ColourWithoutAlphaGivesTheScreenFormatWithTheJpegsColours) {
  cImageJNG jng;
  ASSERT_TRUE(open_bytes(jng, stream({jhdr(W, H, 10, 0), chunk("JDAT", colour_jpeg()), chunk("IEND", {})})))
      << last_failure(jng);
  cBitmap* b = jng.Bitmap(0);
  EXPECT_EQ(b->PixelGeometry()->pixel_format, px24BGR);
  expect_library_colours(b, colour_jpeg());
  // By default the chunks are dropped once the picture is loaded, so the header pointer is null;
  // the clone test sets mKeepChunks to keep them.
  EXPECT_EQ(jng.JHDR, nullptr);
}

// Ancillary chunks follow the PNG reader's rule: one repeated or damaged after the header is dropped
// with a warning, and the picture is the same as without it.
TEST(Jng, DamagedOrRepeatedAncillaryChunkIsDropped) {
  const bytes_t gama = {0, 0, 0xB1, 0x8F};  // 45455: the identity table
  struct Case {
    const char* name;
    std::vector<bytes_t> extra;
    const char* warning;
  };
  // In a colour picture bKGD needs three 16-bit samples, six bytes, and tEXt needs a zero byte
  // between keyword and text; the damaged chunks break these rules although their CRCs are right.
  const Case cases[] = {
      {"gAMA twice", {chunk("gAMA", gama), chunk("gAMA", gama)}, "[warning] {gAMA again}"},
      {"bKGD too short", {chunk("bKGD", {0, 1})}, "[warning] {bKGD dropped}"},
      {"tEXt without its separator", {chunk("tEXt", {'a', 'b'})}, "[warning] {tEXt dropped}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bytes_t> chunks = {jhdr(W, H, 10, 0)};
    chunks.insert(chunks.end(), c.extra.begin(), c.extra.end());
    chunks.push_back(chunk("JDAT", colour_jpeg()));
    chunks.push_back(chunk("IEND", {}));
    cImageJNG jng;
    ASSERT_TRUE(open_bytes(jng, stream(chunks))) << last_failure(jng);
    EXPECT_TRUE(log_has(jng, c.warning));
    expect_library_colours(jng.Bitmap(0), colour_jpeg());
  }
}

// The alpha chunks may come before, after or between the colour chunks.
TEST(Jng, EightBitAlphaInAnyChunkOrder) {
  const bytes_t z = zlib_of(alpha8_rows());
  const bytes_t j = colour_jpeg();
  // Both streams are cut in the middle, so in the interleaved case the reader has to continue each
  // one where its previous chunk stopped.
  const size_t zh = z.size() / 2, jh = j.size() / 2;
  const bytes_t z1(z.begin(), z.begin() + long(zh)), z2(z.begin() + long(zh), z.end());
  const bytes_t j1(j.begin(), j.begin() + long(jh)), j2(j.begin() + long(jh), j.end());
  struct Case {
    const char* name;
    std::vector<bytes_t> chunks;
  } cases[] = {
      {"alpha first", {jhdr(W, H, 14, 8), chunk("IDAT", z), chunk("JDAT", j), chunk("IEND", {})}},
      {"alpha last", {jhdr(W, H, 14, 8), chunk("JDAT", j), chunk("IDAT", z), chunk("IEND", {})}},
      {"interleaved",
       {jhdr(W, H, 14, 8), chunk("IDAT", z1), chunk("JDAT", j1), chunk("IDAT", z2), chunk("JDAT", j2), chunk("IEND", {})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cImageJNG jng;
    ASSERT_TRUE(open_bytes(jng, stream(c.chunks))) << last_failure(jng);
    cBitmap* b = jng.Bitmap(0);
    EXPECT_EQ(b->PixelGeometry()->pixel_format, px32BGRA);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) ASSERT_EQ(alpha_at(b, x, y), uint8_t(x * 16 + y));
    }
    expect_library_colours(b, j);
  }
}

// Two 1-bit rows, the second with the Sub filter: one byte per pixel distance. Row 0 bits 1010 0000
// 1111 0000; row 1 stored as Sub of 0101 0101 0000 1111 (each byte minus the byte before it).
TEST(Jng, OneBitAlphaWithTheSubFilterGives255And0) {
  // The first byte of a Sub row has no left neighbour and stays 0x55. The second is stored as 0x0F
  // - 0x55 = 0xBA, and decoding adds 0xBA + 0x55 = 0x10F, which keeps 0x0F.
  const bytes_t rows = {0, 0xA0, 0xF0, 1, 0x55, uint8_t(0x0F - 0x55)};
  cImageJNG jng;
  img_test::jpeg_spec spec;
  spec.width = W;
  spec.height = 2;
  const bytes_t j = img_test::make_jpeg(spec, img_test::smooth_rgb);
  ASSERT_TRUE(open_bytes(jng, stream({jhdr(W, 2, 14, 1), chunk("IDAT", zlib_of(rows)), chunk("JDAT", j), chunk("IEND", {})})))
      << last_failure(jng);
  // The leftmost pixel is the highest bit: 0xA0F0 starts 1, 0, 1, 0, so the alphas start 255, 0,
  // 255, 0.
  const uint16_t bits[2] = {0xA0F0, 0x550F};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < W; ++x) {
      EXPECT_EQ(alpha_at(jng.Bitmap(0), x, y), (bits[y] >> (15 - x)) & 1 ? 255 : 0) << x << "," << y;
    }
  }
}

TEST(Jng, JpegCodedAlphaIsNotReadAndTheColoursLoad) {
  cImageJNG jng;
  // JDAA holds a complete JPEG of the right size, yet the load succeeds and alpha stays 255
  // instead of being taken from it.
  ASSERT_TRUE(open_bytes(jng, stream({jhdr(W, H, 14, 8, 8), chunk("JDAT", colour_jpeg()), chunk("JSEP", {}),
                                      chunk("JDAA", colour_jpeg()), chunk("IEND", {})})))
      << last_failure(jng);
  expect_library_colours(jng.Bitmap(0), colour_jpeg());
  EXPECT_EQ(alpha_at(jng.Bitmap(0), 3, 3), 255);  // the picture's own opaque start
}

TEST(Jng, GreyJpegInAColourStreamGoesThroughTheGreyPalette) {
  img_test::jpeg_spec spec;
  spec.width = W;
  spec.height = H;
  spec.components = 1;
  spec.input = JCS_GRAYSCALE;
  // A ramp from 0 to 15 × 15 + 7 = 232, so many different palette entries are used.
  const bytes_t j = img_test::make_jpeg(spec, [](int x, int y, uint8_t* o) { *o = uint8_t(x * 15 + y); });
  cImageJNG jng;
  ASSERT_TRUE(open_bytes(jng, stream({jhdr(W, H, 10, 0), chunk("JDAT", j), chunk("IEND", {})}))) << last_failure(jng);
  int w = 0, h = 0, n = 0;
  const bytes_t expected = img_test::decode_jpeg(j, w, h, n);
  cBitmap* b = jng.Bitmap(0);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      uint8_t got[3];
      rgb_at(b, x, y, got);
      const uint8_t g = expected[size_t(y) * W + size_t(x)];
      ASSERT_TRUE(got[0] == g && got[1] == g && got[2] == g);
    }
  }
  ASSERT_NE(b->Palette(), nullptr);
  // Palette entries count from 1, so grey level 100 (0x64) is entry 101.
  EXPECT_EQ(*b->Palette()->Entry(101), 0x646464u);
}

TEST(Jng, StreamsThatBreakTheChunkRulesFail) {
  const bytes_t z = zlib_of(alpha8_rows());
  const bytes_t j = colour_jpeg();
  // A failure usually leaves several records: the inner one names the cause and the last one the
  // step that gave up. In the final case the chunk header claims 0x00100000 = 1048576 data bytes
  // and nothing follows it.
  struct Case {
    const char* name;
    std::vector<bytes_t> chunks;
    std::string last;    // the last record
    std::string inner;   // a record logged before it ("" none expected)
  } cases[] = {
      {"second JHDR", {jhdr(W, H, 10, 0), jhdr(W, H, 10, 0)}, "299 {mChunks.Count>0}", ""},
      {"JHDR after tEXt", {chunk("tEXt", {'a', 0, 'b'}), jhdr(W, H, 10, 0)}, "299 {mChunks.Count>0}", ""},
      {"IDAT before JHDR", {chunk("IDAT", z), jhdr(W, H, 14, 8)}, "301 {BuildBitmap}", "303 {JHDR=NIL}"},
      {"alpha depth 4", {jhdr(W, H, 14, 4), chunk("IDAT", z), chunk("JDAT", j), chunk("IEND", {})},
       "302 {IDAT.LoadChunk}", "305 {decode=NIL}"},
      {"acompr 8 with IDAT", {jhdr(W, H, 14, 8, 8), chunk("IDAT", z), chunk("IEND", {})}, "302 {IDAT.LoadChunk}",
       "281 {cImageJNG(mPng).JHDR.mData.acompr<>0}"},
      {"JPEG of another size", {jhdr(W + 1, H, 10, 0), chunk("JDAT", j), chunk("IEND", {})}, "302 {JDAT.LoadChunk}",
       "302 {cinfo:dims<>mPng.Bitmap:dims}"},
      {"colour type 9", {jhdr(W, H, 9, 0)}, "308 {entry.cobj.LoadChunk}", "304 {mData.ctype}"},
      {"IEND without image data", {jhdr(W, H, 10, 0), chunk("IEND", {})}, "281 {mCommonImageSpace=NIL}", ""},
      {"alpha stream runs into IEND", {jhdr(W, H, 14, 8), chunk("IDAT", bytes_t(z.begin(), z.begin() + 10)), chunk("IEND", {})},
       "302 {IDAT.LoadChunk}", "301 {\"IEND\"}"},
      {"a chunk larger than the stream", {jhdr(W, H, 10, 0), bytes_t{0x00, 0x10, 0x00, 0x00, 't', 'E', 'X', 't'}},
       "307 {aloc>flow.Size}", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cImageJNG jng;
    EXPECT_FALSE(open_bytes(jng, stream(c.chunks)));
    EXPECT_EQ(last_failure(jng), c.last);
    if (!c.inner.empty()) {
      // The leading number is cut off, so "303 {JHDR=NIL}" is searched for as "{JHDR=NIL}"; the
      // number serves as information in the failure message.
      EXPECT_TRUE(log_has(jng, c.inner.substr(c.inner.find(' ') + 1))) << c.inner;
    }
  }
}

// The alpha feeder grows its buffer with the same limits as the PNG reader.
TEST(Jng, AlphaChunkBeyondTheSafeLimitIsRefused) {
  // One byte over the limit, so the test stands exactly on its edge.
  bytes_t big(cnSafeBlock * cnPNG_MAXSAFE + 1, 0);
  // The first IDAT brings a single byte, 0x78, a usual start of a zlib stream, so the decoder
  // needs more data and the oversized second chunk has to go through the feeder.
  const bytes_t s = stream({jhdr(W, H, 14, 8), chunk("JDAT", colour_jpeg()), chunk("IDAT", {0x78}), chunk("IDAT", big),
                            chunk("IEND", {})});
  cImageJNG jng;
  EXPECT_FALSE(open_bytes(jng, s));
  EXPECT_TRUE(log_has(jng, "{aloc>cnSafeBlock*cnPNG_MAXSAFE}"));
}

TEST(Jng, CutShortJpegDataDecodesWithThePrematureEndWarning) {
  img_test::jpeg_spec spec;
  spec.width = 64;
  spec.height = 64;
  const bytes_t whole = img_test::make_jpeg(spec, img_test::smooth_rgb);
  // Makes sure that cutting 300 bytes still leaves a good part of the scan data to decode.
  ASSERT_GT(whole.size(), 900u);
  const bytes_t j(whole.begin(), whole.end() - 300);  // the end of the scan data is missing
  cImageJNG jng;
  // The chunk's length and CRC are computed for the shortened data, so the chunk itself is sound
  // and only the JPEG decoder can notice the loss.
  EXPECT_TRUE(open_bytes(jng, stream({jhdr(64, 64, 10, 0), chunk("JDAT", j), chunk("IEND", {})}))) << last_failure(jng);
  EXPECT_TRUE(log_has(jng, "{Warning:Premature end of JPEG file(MsgLevel:-1)}"));
}

struct rChunkInfo {
  std::string type;
  uint32_t length;
  bytes_t data;
};

// Splits a stream into its chunks, skipping the 8-byte signature. The CRCs are not compared, and
// each length is taken as written, so pass complete streams such as a successful save produces.
std::vector<rChunkInfo> chunks_of(const bytes_t& s) {
  std::vector<rChunkInfo> out;
  for (size_t at = 8; at + 12 <= s.size();) {
    const uint32_t n = uint32_t(s[at]) << 24 | uint32_t(s[at + 1]) << 16 | uint32_t(s[at + 2]) << 8 | s[at + 3];
    out.push_back({std::string(s.begin() + long(at) + 4, s.begin() + long(at) + 8), n,
                   bytes_t(s.begin() + long(at) + 8, s.begin() + long(at) + 8 + n)});
    // The 12 bytes are length, type and CRC. A 16-byte JHDR at offset 8 is therefore followed by a
    // chunk at 8 + 12 + 16 = 36.
    at += 12 + n;
  }
  return out;
}

TEST(Jng, WrittenWithAlphaReadsBackTheSameAlphaAndCloseColours) {
  img_test::cPictureImage source(40, 30, kind32BGRA);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      uint8_t rgb[3];
      img_test::smooth_rgb(x, y, rgb);
      source.Picture()->SetPixel(uint32_t(x), uint32_t(y), color_rgb(rgb[0], rgb[1], rgb[2]));
      // The sum reaches 39 × 6 + 29 = 263 and wraps to 7; the comparison below uses the same cast,
      // so both sides agree.
      source.Picture()->SetAlpha(uint32_t(x), uint32_t(y), uint8_t(x * 6 + y));
    }
  }
  pmk::cMemoryFlow out;
  out.CreateNew();
  cImageJNG writer;
  ASSERT_TRUE(writer.SaveFrom(&out, &source)) << last_failure(writer);
  const bytes_t s = flow_bytes(out);
  ASSERT_EQ(bytes_t(s.begin(), s.begin() + 8), bytes_t(cnJNG_Signature, cnJNG_Signature + 8));
  const auto chunks = chunks_of(s);
  ASSERT_GE(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].type, "JHDR");
  EXPECT_EQ(chunks[0].data[8], 14);   // colour with alpha
  EXPECT_EQ(chunks[0].data[12], 8);   // alpha depth
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "JDAT");
  EXPECT_EQ(chunks.back().type, "IEND");

  cImageJNG reader;
  ASSERT_TRUE(open_bytes(reader, s)) << last_failure(reader);
  cBitmap* b = reader.Bitmap(0);
  EXPECT_EQ(b->PixelGeometry()->pixel_format, px32BGRA);
  int worst = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      // Alpha goes through zlib, which loses nothing, so it must match exactly. The colours go
      // through JPEG, so only their largest difference is limited.
      ASSERT_EQ(alpha_at(b, x, y), uint8_t(x * 6 + y));
      uint8_t got[3], want[3];
      rgb_at(b, x, y, got);
      img_test::smooth_rgb(x, y, want);
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(got[c]) - int(want[c])));
    }
  }
  EXPECT_LE(worst, 12);  // quality 85 on a smooth picture
}

TEST(Jng, WrittenWithoutAlphaHasNoAlphaChunks) {
  img_test::cPictureImage source(8, 8, kind24BGR);
  pmk::cMemoryFlow out;
  out.CreateNew();
  cImageJNG writer;
  ASSERT_TRUE(writer.SaveFrom(&out, &source));
  const auto chunks = chunks_of(flow_bytes(out));
  // Nothing but header, colours and end may be written, with no empty IDAT in place of the missing
  // alpha.
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "JHDR");
  EXPECT_EQ(chunks[0].data[8], 10);
  EXPECT_EQ(chunks[0].data[12], 0);
  EXPECT_EQ(chunks[1].type, "JDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
}

// Rows of one repeated byte score highest unfiltered, and filter 0 is the lowest number on a tie.
TEST(Jng, EqualAlphaRowsAreWrittenUnfiltered) {
  img_test::cPictureImage source(20, 6, kind32RGBA);
  source.Picture()->Clear(color_rgba(10, 20, 30, 77), -255);
  pmk::cMemoryFlow out;
  out.CreateNew();
  cImageJNG writer;
  ASSERT_TRUE(writer.SaveFrom(&out, &source));
  bytes_t z;
  for (const auto& c : chunks_of(flow_bytes(out))) {
    // The alpha stream may be spread over several IDAT chunks, so they are joined before
    // inflating.
    if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
  }
  // Each of the 6 rows is a filter byte plus 20 alpha bytes, 21 in all; uncompress would fail if
  // the stream held more than these 126 bytes.
  bytes_t rows(6 * 21);
  uLongf size = uLongf(rows.size());
  ASSERT_EQ(uncompress(rows.data(), &size, z.data(), uLong(z.size())), Z_OK);
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(rows[size_t(y) * 21], 0) << y;
    EXPECT_EQ(rows[size_t(y) * 21 + 1], 77);
  }
}

TEST(Jng, LargeJpegDataIsSplitIntoFullJdatChunks) {
  img_test::cPictureImage source(400, 300, kind24BGR);
  uint32_t noise = 1;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      // Pseudo-random pixels compress badly, which pushes the JPEG data beyond one chunk. The
      // unsigned multiplication wraps by definition, so each run gets the same picture.
      noise = noise * 1103515245u + 12345u;
      source.Picture()->SetPixel(uint32_t(x), uint32_t(y), 0xFF000000u | (noise >> 8));
    }
  }
  pmk::cMemoryFlow out;
  out.CreateNew();
  cImageJNG writer;
  ASSERT_TRUE(writer.SaveFrom(&out, &source));
  std::vector<uint32_t> sizes;
  for (const auto& c : chunks_of(flow_bytes(out))) {
    if (c.type == "JDAT") sizes.push_back(c.length);
  }
  // With fewer than two chunks the loop below would check nothing.
  ASSERT_GE(sizes.size(), 2u);
  // Every chunk but the last must be exactly full, and the last must not be empty.
  for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], uint32_t(cnSafeBlock));
  EXPECT_GT(sizes.back(), 0u);
  cImageJNG reader;
  EXPECT_TRUE(open_bytes(reader, flow_bytes(out))) << last_failure(reader);
}

// A progress callback that answers false asks the operation to stop.
bool refuse(pmk::cBase*, double) { return false; }

TEST(Jng, ProgressRefusedAtTheStartWritesNothing) {
  img_test::cPictureImage source(8, 8, kind24BGR);
  pmk::cMemoryFlow out;
  out.CreateNew();
  cImageJNG writer(refuse);
  EXPECT_FALSE(writer.SaveFrom(&out, &source));
  EXPECT_EQ(last_failure(writer), "297 {cImageJNG.SaveFrom}");
  // The refusal comes before the signature is written, so the target stays empty.
  EXPECT_EQ(out.Size(), 0);
}

TEST(Jng, CloneKeepsTheChunksAndTheJhdr) {
  cImageJNG jng;
  // Must be set before opening, or the header would be gone and there would be nothing to clone.
  jng.mKeepChunks = 1;
  jng.mQuality = 60;
  ASSERT_TRUE(open_bytes(jng, stream({jhdr(W, H, 10, 0), chunk("JDAT", colour_jpeg()), chunk("IEND", {})})));
  ASSERT_NE(jng.JHDR, nullptr);
  // Clone hands over a new object, owned here by the unique_ptr; false asks for a copy that is not
  // deep.
  std::unique_ptr<cImage> copy(jng.Clone(false));
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->Identify(id_cImageJNG));
  // The cast relies on the Identify check just before it.
  auto* c = static_cast<cImageJNG*>(copy.get());
  ASSERT_NE(c->JHDR, nullptr);
  // The header is duplicated even in a shallow copy, so each image has its own, while the bitmap
  // is the same object in both.
  EXPECT_NE(c->JHDR, jng.JHDR);
  EXPECT_EQ(c->JHDR->mData.width, uint32_t(W));
  EXPECT_EQ(c->mQuality, 60);
  EXPECT_EQ(c->Bitmap(0), jng.Bitmap(0));  // shared when not deep
}

}  // namespace
