/*
 * Builds PNG streams in memory, opens them with cImagePNG and compares the decoded pixels and the
 * exception log with expected values. Well-formed pictures are written by libpng, whose own
 * reading serves as the reference, while odd and damaged streams are put together chunk by chunk
 * from the signature, ihdr, chunk, deflated and iend helpers. Options such as mKeepChunks are set
 * on the image before open_png. Afterwards a test looks at Bitmap(0), at mChunks or at the log,
 * where the innermost error comes first and its callers' entries follow. The last group cuts,
 * flips and replaces bytes of one sample stream.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "images/pmk_png.h"
#include "tests/images/img_test_support.h"
#include "tests/support/png_peer.h"

using namespace img;
using namespace png_test;
using img_test::last_failure;

namespace {

// The generator is seeded by the caller, so a given seed and length yield the same bytes on each
// run and a failing offset can be reproduced.
std::string random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng() & 0xFF);
  return s;
}

// A grey 8-bit w × h stream whose image data are the given (already filtered) rows.
std::string gray8(uint32_t w, uint32_t h, const std::string& filtered, const std::string& before_idat = "") {
  // Nothing here checks the length: the rows should come to h × (w + 1) bytes, a filter byte
  // before each row's samples. For 3 × 2 that is 8 bytes. The before_idat argument takes complete
  // chunks, which land between IHDR and IDAT.
  return signature() + ihdr(w, h, 8, 0) + before_idat + chunk("IDAT", deflated(filtered)) + iend();
}

// Flattens the log to "code message" strings so that a test can compare it whole. An image without
// a log gives an empty vector, and a record without a message leaves just the code and a space.
std::vector<std::string> log_lines(const cImagePNG& image) {
  std::vector<std::string> out;
  const pmk::cExceptionLog* log = image.ExceptionLog();
  // Records are numbered from 1, so the loop runs up to and including Count().
  for (uint32_t i = 1; log != nullptr && i <= log->Count(); ++i) {
    const pmk::rExceptionLog* r = log->Record(i);
    out.push_back(std::to_string(r->code) + " " + (r->message != nullptr ? r->message : ""));
  }
  return out;
}

// ---- libpng as the oracle ----

struct rOracleCase {
  int color_type;
  int depth;
};

// The tuple holds a colour type with its depth, the interlace method and the filter mask. Type and
// depth travel as one value because PNG allows only some pairs, which two independent lists would
// not respect.
class PngOracle : public ::testing::TestWithParam<std::tuple<rOracleCase, int, int>> {};

// Every colour type and depth, both interlace methods and each filter alone and the adaptive choice:
// libpng writes the file, and our pixels must equal libpng's reading of it.
TEST_P(PngOracle, DecodesLikeLibpng) {
  auto [c, interlace, filters] = GetParam();
  // 1 × 1 leaves all Adam7 passes but the first empty. Widths 3 and 13 end a row in the middle of
  // a byte at depths 1, 2 and 4 (13 samples of 4 bits are 6.5 bytes), while 40 fills whole bytes
  // at each of them.
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{1, 1}, {3, 3}, {13, 11}, {40, 9}}) {
    rPngSpec s;
    s.w = w;
    s.h = h;
    s.color_type = c.color_type;
    s.depth = c.depth;
    s.interlace = interlace;
    s.filters = filters;
    // The seed leaves out the interlace method and the filters, so the same samples are written
    // under each of those settings and a difference between two runs points at the setting.
    std::mt19937 rng(w * 131 + h * 7 + c.color_type * 17 + c.depth);
    // Smooth rows with some noise, so that every filter finds something to predict.
    s.raw.resize(spec_row_bytes(s) * h);
    for (size_t i = 0; i < s.raw.size(); ++i) s.raw[i] = char((i * 3 + (rng() % 5)) & 0xFF);
    if (c.color_type == 3) {
      // The palette gets all 2^depth entries, 16 at depth 4 for example, because the raw bytes are
      // arbitrary and each sample must be a valid index.
      for (int i = 0; i < (1 << c.depth); ++i) {
        s.palette.push_back(png_color{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
      }
      // Widths 1, 3 and 13 ask for transparency; width 40 keeps covering a palette without it.
      if (w % 2 == 1) s.alphas = {0, 128, 77};
    }
    if ((c.color_type == 0 || c.color_type == 2) && c.depth <= 8 && w == 13) {
      s.key = true;
      // The key is the first pixel's own colour, so at least one pixel has to turn transparent.
      // Below 8 bits the first sample sits in the top bits of the byte: a byte of 0x04 gives key 0
      // at depth 4 and key 4 at depth 8.
      uint16_t v = uint16_t(uint8_t(s.raw[0]) >> (8 - c.depth));
      s.key_color = png_color_16{0, uint16_t(uint8_t(s.raw[0])), uint16_t(uint8_t(s.raw[1])), uint16_t(uint8_t(s.raw[2])), v};
    }
    std::string png = libpng_write(s);
    ASSERT_FALSE(png.empty());
    rPixels expected;
    // The expected pixels come from libpng reading the file back, not from s.raw, so both readers
    // start from the same bytes and expand palette, key and depth on their own.
    ASSERT_TRUE(libpng_read(png, expected));
    cImagePNG image;
    ASSERT_TRUE(open_png(image, png)) << last_failure(image) << " at " << w << "x" << h;
    EXPECT_EQ(pixels_of(image.Bitmap(0)), expected) << w << "x" << h;
    // The 304 warning of trailing IDAT chunks is the only log entry a good file may leave.
    for (const std::string& line : log_lines(image)) EXPECT_EQ(line.substr(0, 3), "304");
  }
}

// 15 type and depth pairs × 2 interlace methods × 6 filter choices make 180 tests, and each of
// them decodes four sizes.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, PngOracle,
    ::testing::Combine(::testing::Values(rOracleCase{0, 1}, rOracleCase{0, 2}, rOracleCase{0, 4}, rOracleCase{0, 8},
                                         rOracleCase{0, 16}, rOracleCase{2, 8}, rOracleCase{2, 16}, rOracleCase{3, 1},
                                         rOracleCase{3, 2}, rOracleCase{3, 4}, rOracleCase{3, 8}, rOracleCase{4, 8},
                                         rOracleCase{4, 16}, rOracleCase{6, 8}, rOracleCase{6, 16}),
                       ::testing::Values(0, 1),
                       ::testing::Values(PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                                         PNG_FILTER_PAETH, PNG_ALL_FILTERS)));

// ---- chunk probes ----

TEST(PngChunks, GreyRampFollowsTheDepth) {
  struct Case {
    int depth;
    int count;
    std::vector<int> ramp;
  };
  // Steps between grey levels are 255 / (2^depth - 1): 255, 85, 17 and 1. The lists start at entry
  // 0, but the last value is not compared by position, since for depth 8 the 255 belongs to entry
  // 255 and not to entry 3; the end of the ramp has its own check.
  for (const Case& c : {Case{1, 2, {0, 255}}, Case{2, 4, {0, 85, 170, 255}}, Case{4, 16, {0, 17, 34}},
                        Case{8, 256, {0, 1, 2, 255}}}) {
    cImagePNG image;
    // Without this flag mChunks is null once open_png has returned, and the IHDR lookup below
    // would go through a null pointer.
    image.mKeepChunks = 1;
    // One filter byte plus the single pixel rounded up to whole bytes: (1 + 7) / 8 and (8 + 7) / 8
    // are both 1, so the row is two bytes at each depth tested.
    std::string raw(1 + (c.depth + 7) / 8, '\0');
    ASSERT_TRUE(open_png(image, signature() + ihdr(1, 1, c.depth, 0) + chunk("IDAT", deflated(raw)) + iend()));
    const cPNG_IHDR* h = image.mChunks->IHDR();
    EXPECT_EQ(h->ramp_count, c.count);
    for (size_t i = 0; i + 1 < c.ramp.size(); ++i) EXPECT_EQ(h->ramp[i].g, c.ramp[i]) << c.depth;
    EXPECT_EQ(h->ramp[h->ramp_count - 1].r, 255);
  }
}

TEST(PngChunks, TwoBitGreyDecodesToTheRamp) {
  // Samples 0, 1, 2, 3 in one byte.
  cImagePNG image;
  // 0x1B is 00 01 10 11 in binary, and PNG packs the leftmost pixel into the highest bits, so the
  // row reads 0, 1, 2, 3 and maps to 0, 85, 170, 255.
  ASSERT_TRUE(open_png(image, signature() + ihdr(4, 1, 2, 0) + chunk("IDAT", deflated(bytes({0, 0x1B}))) + iend()));
  rPixels p = pixels_of(image.Bitmap(0));
  EXPECT_EQ(p.rgba, (std::vector<uint8_t>{0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}));
}

// The chunk stores gamma times 100000, so 45455 stands for about 1 / 2.2 and 100000 for 1.0.
std::string gama(uint32_t v) {
  std::string d;
  put32(d, v);
  return chunk("gAMA", d);
}

TEST(PngChunks, GammaTable) {
  struct Case {
    uint32_t gamma;
    bool identity;
    int at128;
  };
  // The expected values fit 255 × (v / 255)^(45455 / gamma). With gamma 45455 the exponent is 1
  // and the table changes nothing; with 100000 it is about 0.4545, and 128 becomes 186.4, stored
  // as 186.
  for (const Case& c : {Case{45455, true, 128}, Case{100000, false, 186}}) {
    cImagePNG image;
    image.mKeepChunks = 1;
    ASSERT_TRUE(open_png(image, gray8(1, 1, bytes({0, 128}), gama(c.gamma))));
    const cPNG_IHDR* h = image.mChunks->IHDR();
    bool identity = true;
    for (int i = 0; i < 256; ++i) identity = identity && h->gamma[i] == i;
    EXPECT_EQ(identity, c.identity);
    EXPECT_EQ(h->gamma[128], c.at128);
    // Grey samples pass through the mapped ramp.
    EXPECT_EQ(pixels_of(image.Bitmap(0)).rgba[0], c.at128);
  }
  // A gamma of 0 cannot be applied: the chunk goes with a warning and the samples stay as stored.
  cImagePNG zero;
  ASSERT_TRUE(open_png(zero, gray8(1, 1, bytes({0, 128}), gama(0))));
  EXPECT_EQ(log_lines(zero), (std::vector<std::string>{"279 {gamma=0}", "308 [warning] {gAMA dropped}"}));
  EXPECT_EQ(pixels_of(zero.Bitmap(0)).rgba[0], 128);
}

TEST(PngChunks, PaletteLength) {
  struct Case {
    size_t length;
    const char* result;
  };
  // 9 bytes make three entries, and the pixel uses index 2, the last of them. 10 is not a multiple
  // of 3 and 771 would make 257 entries; both end in the same log text. A length of 0 already
  // fails in the read.
  for (const Case& c : {Case{9, "none"}, Case{10, "281 {mHdr.dt_size div 3 > 256}"},
                        Case{771, "281 {mHdr.dt_size div 3 > 256}"}, Case{0, "299 {inherited.Read}"}}) {
    cImagePNG image;
    image.mKeepChunks = 1;
    std::string png = signature() + ihdr(1, 1, 8, 3) + chunk("PLTE", std::string(c.length, '\x40')) +
                      chunk("IDAT", deflated(bytes({0, 2}))) + iend();
    bool ok = open_png(image, png);
    // The result is a char pointer, so it is turned into a string to compare the text rather than
    // the address.
    if (std::string(c.result) == "none") {
      ASSERT_TRUE(ok) << last_failure(image);
      EXPECT_EQ(image.mChunks->PLTE()->count, 3);
      EXPECT_EQ(pixels_of(image.Bitmap(0)).rgba, (std::vector<uint8_t>{0x40, 0x40, 0x40, 255}));
    } else {
      ASSERT_FALSE(ok);
      // The first entry names the cause; what the callers add after it is not part of this check.
      EXPECT_EQ(log_lines(image).front(), c.result) << c.length;
    }
  }
}

TEST(PngChunks, PaletteTransparencyLongerThan256IsDropped) {
  cImagePNG image;
  std::string png = signature() + ihdr(1, 1, 8, 3) + chunk("PLTE", std::string(9, '\x10')) +
                    chunk("tRNS", std::string(257, '\x10')) + chunk("IDAT", deflated(bytes({0, 0}))) + iend();
  ASSERT_TRUE(open_png(image, png)) << last_failure(image);
  EXPECT_EQ(log_lines(image),
            (std::vector<std::string>{"321 {mHdr.dt_size>256}", "308 [warning] {tRNS dropped}"}));
  // Had the long tRNS been kept, index 0 would have alpha 0x10. The 255 shows that the whole chunk
  // was discarded, not merely cut to 256 entries.
  EXPECT_EQ(pixels_of(image.Bitmap(0)).rgba, (std::vector<uint8_t>{0x10, 0x10, 0x10, 255}));
}

TEST(PngChunks, ColourKeyOfAnRgbImage) {
  cImagePNG image;
  image.mKeepChunks = 1;
  // The key is three 16-bit values even for 8-bit samples, hence the zero before each. The second
  // pixel differs from the key by one in blue, so a comparison that ignored a channel or allowed a
  // tolerance would show.
  std::string png = signature() + ihdr(2, 1, 8, 2) + chunk("tRNS", bytes({0, 0x12, 0, 0x34, 0, 0x56})) +
                    chunk("IDAT", deflated(bytes({0, 0x12, 0x34, 0x56, 0x12, 0x34, 0x57}))) + iend();
  ASSERT_TRUE(open_png(image, png)) << last_failure(image);
  // Color() returns the key as an opaque ARGB value: 0xFF, then 0x12, 0x34 and 0x56.
  EXPECT_EQ(image.mChunks->tRNS()->Color(), 0xFF123456u);
  // The keyed pixel gets alpha 0, the other keeps 255; the picture became 32-bit.
  EXPECT_EQ(pixels_of(image.Bitmap(0)).rgba, (std::vector<uint8_t>{0x12, 0x34, 0x56, 0, 0x12, 0x34, 0x57, 255}));
  EXPECT_EQ(image.Bitmap(0)->PixelGeometry()->pixel_format, px32BGRA);
}

TEST(PngChunks, TextKeywordsAndTexts) {
  cImagePNG image;
  image.mKeepChunks = 1;
  // 80 characters are one more than a PNG keyword may have. The reader keeps the first 78 and must
  // still find the separator further on, or the text would not come out as "after".
  std::string long_key(80, 'k');
  // The zero bytes are appended one by one because a string literal converted to std::string ends
  // at its first zero. After the keyword come its terminator and compression method 0, then the
  // zlib data.
  std::string ztext = std::string("Note") + '\0' + '\0' + deflated("squeezed words");
  // After the keyword's terminator come compression flag 1 and method 0, then the language and the
  // translated keyword, each closed by a zero, and last the compressed text.
  std::string itext = std::string("Title") + '\0' + '\1' + '\0' + "en" + '\0' + "Titel" + '\0' + deflated("inflated");
  std::string png = signature() + ihdr(1, 1, 8, 0) + chunk("tEXt", long_key + '\0' + "after") +
                    chunk("tEXt", std::string("b") + '\0' + "second") + chunk("zTXt", ztext) + chunk("iTXt", itext) +
                    chunk("IDAT", deflated(bytes({0, 0}))) + iend();
  ASSERT_TRUE(open_png(image, png)) << last_failure(image);
  std::vector<const cPNG_tEXt*> texts;
  for (uint32_t i = 1; i <= image.mChunks->Count(); ++i) {
    // The compressed and international texts derive from cPNG_tEXt, so one cast collects all three
    // kinds in stream order. An entry may have a null cobj, for which dynamic_cast simply gives
    // null.
    if (auto* t = dynamic_cast<const cPNG_tEXt*>(image.mChunks->Entry(i)->cobj)) texts.push_back(t);
  }
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0]->keyword, std::string(78, 'k'));
  EXPECT_EQ(texts[0]->text, "after");
  EXPECT_EQ(texts[1]->text, "second");
  EXPECT_EQ(texts[2]->text, "squeezed words");
  EXPECT_EQ(texts[3]->text, "inflated");
  // The static_cast relies on the order of the chunks in the stream: the fourth text is the iTXt.
  // Reordering the chunks above would make this cast invalid.
  EXPECT_EQ(static_cast<const cPNG_iTXt*>(texts[3])->language, "en");
  EXPECT_EQ(static_cast<const cPNG_iTXt*>(texts[3])->translated, "Titel");
}

TEST(PngChunks, HugeCompressedTextStaysCompressed) {
  // 64 MiB of blanks deflate to about 64 KB: the text is not inflated whole, and the image still reads.
  std::string bomb = deflated(std::string(64 << 20, ' '), 9);
  cImagePNG image;
  image.mKeepChunks = 1;
  std::string png = signature() + ihdr(1, 1, 8, 0) + chunk("zTXt", std::string("Bomb") + '\0' + '\0' + bomb) +
                    chunk("IDAT", deflated(bytes({0, 0}))) + iend();
  ASSERT_TRUE(open_png(image, png)) << last_failure(image);
  const cPNG_tEXt* t = nullptr;
  for (uint32_t i = 1; i <= image.mChunks->Count(); ++i) {
    if (auto* z = dynamic_cast<const cPNG_zTXt*>(image.mChunks->Entry(i)->cobj)) t = z;
  }
  ASSERT_NE(t, nullptr);
  // The flag tells a caller that text holds the zlib bytes exactly as they stood in the chunk and
  // has to be inflated before it can be shown.
  EXPECT_EQ(t->kept_compressed, 1);
  EXPECT_EQ(t->text, bomb);
  // A damaged text stream is an error.
  cImagePNG broken;
  // This stream has no IDAT, so it could not open in any case; what counts is that the first log
  // entry comes from the text chunk. With image data present, such a chunk costs only a warning,
  // as DamagedOrRepeatedAncillaryChunkIsDroppedWithAWarning shows.
  EXPECT_FALSE(open_png(broken, signature() + ihdr(1, 1, 8, 0) +
                                    chunk("zTXt", std::string("Bad") + '\0' + '\0' + "not zlib at all") + iend()));
  EXPECT_EQ(log_lines(broken).front(), "286 {zlib_decompress}");
}

TEST(PngChunks, SingleChunksOnceAndRepeatableChunksMany) {
  // A second ancillary chunk of a kind held once is dropped with a warning; a second critical one
  // (PLTE) refuses the stream.
  std::string time = chunk("tIME", bytes({7, 0xE0, 1, 2, 3, 4, 5}));
  cImagePNG twice;
  twice.mKeepChunks = 1;
  ASSERT_TRUE(open_png(twice, signature() + ihdr(1, 1, 8, 0) + time +
                                  chunk("tIME", bytes({7, 0xE1, 6, 7, 8, 9, 10})) +
                                  chunk("IDAT", deflated(bytes({0, 0}))) + iend()));
  EXPECT_EQ(log_lines(twice), (std::vector<std::string>{"301 [warning] {tIME again}"}));
  // The year is a 16-bit value, high byte first: 0x07E0 is 2016 and the second chunk's 0x07E1
  // would be 2017. So the first tIME is the one that stays.
  EXPECT_EQ(twice.mChunks->tIME()->year, 2016);
  cImagePNG palettes;
  std::string plte = chunk("PLTE", std::string(3, '\0'));
  EXPECT_FALSE(open_png(palettes, signature() + ihdr(1, 1, 8, 3) + plte + plte + iend()));
  // The stream lacks image data as well, so a failed open alone would prove little; the log text
  // ties the refusal to the second PLTE.
  EXPECT_EQ(last_failure(palettes), "301 {entry=NIL}");
}

TEST(PngChunks, DamagedOrRepeatedAncillaryChunkIsDroppedWithAWarning) {
  // A 1 × 1 grey picture of sample 128 with one odd chunk before its data: each loads as viewers show
  // it, the chunk that could not be read leaves a warning after its own error, and the list keeps
  // nothing of it.
  struct Case {
    const char* name;
    std::string chunks;
    int grey;
    std::vector<std::string> log;
  };
  // In the gAMA case the first chunk turns sample 128 into 186 and the second would leave it at
  // 128, so the grey value tells which of the two is in force.
  const Case cases[] = {
      {"gAMA twice", gama(100000) + gama(45455), 186, {"301 [warning] {gAMA again}"}},
      {"tEXt without its separator",
       chunk("tEXt", "Comment without end"),
       128,
       {"299 {inherited.Read}", "308 [warning] {tEXt dropped}"}},
      {"zTXt that is not zlib",
       chunk("zTXt", std::string("Note") + '\0' + '\0' + "plain words"),
       128,
       {"286 {zlib_decompress}", "308 [warning] {zTXt dropped}"}},
      {"bKGD too short",
       chunk("bKGD", bytes({0})),
       128,
       {"299 {inherited.Read}", "308 [warning] {bKGD dropped}"}},
      {"pHYs too short",
       chunk("pHYs", bytes({0, 0, 0, 1})),
       128,
       {"299 {inherited.Read}", "308 [warning] {pHYs dropped}"}},
  };
  for (const Case& c : cases) {
    cImagePNG image;
    image.mKeepChunks = 1;
    const std::string png = gray8(1, 1, bytes({0, 128}), c.chunks);
    ASSERT_TRUE(open_png(image, png)) << c.name << ": " << last_failure(image);
    EXPECT_EQ(pixels_of(image.Bitmap(0)).rgba,
              (std::vector<uint8_t>{uint8_t(c.grey), uint8_t(c.grey), uint8_t(c.grey), 255}))
        << c.name;
    EXPECT_EQ(log_lines(image), c.log) << c.name;
    // IDAT does not appear in the list, so a plain picture counts two entries. The grey value 186
    // serves to recognise the gAMA case, the only one whose first odd chunk is kept.
    EXPECT_EQ(image.mChunks->Count(), c.grey == 186 ? 3u : 2u) << c.name;  // IHDR, (the first gAMA), IEND
    EXPECT_EQ(image.mChunks->bKGD(), nullptr);
    EXPECT_EQ(image.mChunks->pHYs(), nullptr);
    rPixels theirs;
    // libpng only has to accept the file as well; its pixels are not compared, since it applies no
    // gamma and would show 128 in the first case.
    EXPECT_TRUE(libpng_read(png, theirs)) << c.name;
  }
}

// ---- stream structure ----

TEST(PngRead, SignatureIsRequiredUnlessSkipped) {
  std::string body = ihdr(1, 1, 8, 0) + chunk("IDAT", deflated(bytes({0, 9}))) + iend();
  cImagePNG plain;
  EXPECT_FALSE(open_png(plain, body));
  EXPECT_EQ(last_failure(plain), "281 {pngh<>cnPNG_Signature}");
  cImagePNG skipping;
  // With this set before the open, the reader expects the first chunk at byte 0, which is where
  // body begins.
  skipping.mSkipSignatureRead = 1;
  ASSERT_TRUE(open_png(skipping, body));
  EXPECT_EQ(pixels_of(skipping.Bitmap(0)).rgba[0], 9);
}

TEST(PngRead, StructureFaults) {
  std::string data = chunk("IDAT", deflated(bytes({0, 9})));
  std::string text = chunk("tEXt", std::string("k") + '\0' + "v");
  std::string bad_crc = ihdr(1, 1, 8, 0);
  // The last four bytes of a chunk are its CRC, so this flips one bit of the checksum and leaves
  // the header values intact.
  bad_crc[bad_crc.size() - 1] ^= 1;
  struct Case {
    const char* name;
    std::string png;
    const char* failure;
  };
  // Each case breaks one rule. 30000 × 30000 RGBA passes the limit on each side but needs 3.6
  // billion bytes, so the bitmap limit stops it. The 2^31 length is spelled as bytes 80 00 00 00
  // with an explicit count of 8, because the literal would otherwise end at its first zero.
  const Case cases[] = {
      {"text before IHDR", signature() + text + ihdr(1, 1, 8, 0) + data + iend(), "303 {mChunks.Count>0}"},
      {"no IHDR", signature() + text + data + iend(), "306 {mChunks.IHDR=NIL}"},
      {"unknown critical", signature() + ihdr(1, 1, 8, 0) + chunk("ABCD", "x") + data + iend(),
       "310 {not flags.ancillary}"},
      {"bad type", signature() + ihdr(1, 1, 8, 0) + chunk("AB1D", "x") + data + iend(), "301 {CheckType}"},
      {"bad CRC", signature() + bad_crc + data + iend(), "311 {lcrc<>ccrc}"},
      {"height 0", signature() + ihdr(1, 0, 8, 0) + data + iend(), "302 {dx or dy = 0}"},
      {"height 2^32-1", signature() + ihdr(1, 0xFFFFFFFF, 8, 0) + data + iend(), "302 {dx or dy > 2^31-1}"},
      {"width 2^31", signature() + ihdr(0x80000000u, 1, 8, 0) + data + iend(), "302 {dx or dy > 2^31-1}"},
      {"beyond the bitmap limit", signature() + ihdr(30000, 30000, 8, 6) + data + iend(),
       "279 {mDataSize>cnBitmapMaxBytes}"},
      {"tRNS without bitmap", signature() + ihdr(1, 1, 8, 0) + chunk("tRNS", bytes({0, 1})) + iend(),
       "281 {mCommonImageSpace=NIL}"},
      {"header and end without image data", signature() + ihdr(1, 1, 8, 0) + iend(),
       "281 {mCommonImageSpace=NIL}"},
      {"tRNS before IHDR", signature() + chunk("tRNS", bytes({0, 1})) + ihdr(1, 1, 8, 0) + data + iend(),
       "308 {entry.cobj.LoadChunk}"},
      {"bKGD before IHDR", signature() + chunk("bKGD", bytes({0, 1})) + ihdr(1, 1, 8, 0) + data + iend(),
       "308 {entry.cobj.LoadChunk}"},
      {"palette image without PLTE", signature() + ihdr(1, 1, 8, 3) + data + iend(), "308 {IDAT.LoadChunk}"},
      {"chunk length of 2^31", signature() + ihdr(1, 1, 8, 0) + std::string("\x80\0\0\0tEXt", 8) + iend(),
       "307 {dt_size>2^31-1}"},
  };
  for (const Case& c : cases) {
    cImagePNG image;
    EXPECT_FALSE(open_png(image, c.png)) << c.name;
    EXPECT_EQ(last_failure(image), c.failure) << c.name;
  }
}

TEST(PngRead, ChunkLengthsAreBoundedByTheFlowBeforeAnyAllocation) {
  // 300 bytes of flow: the first buffer is 300 bytes; a chunk that claims 400 is refused at once.
  std::string claim;
  put32(claim, 400);
  claim += "tEXt";
  std::string png = signature() + ihdr(1, 1, 8, 0) + claim;
  // The padding brings the flow to exactly 300 bytes, less than the 400 claimed, so the length can
  // be refused without looking at the chunk's contents.
  png.resize(300, 'x');
  cImagePNG image;
  EXPECT_FALSE(open_png(image, png));
  EXPECT_EQ(last_failure(image), "307 {aloc>flow.Size}");
  std::string big;
  put32(big, 700000);
  big += "tEXt";
  std::string huge = signature() + ihdr(1, 1, 8, 0) + big;
  // Here 700000 bytes do fit in a flow of 800000, so the first bound is passed and the fixed upper
  // limit for a chunk has to refuse the claim.
  huge.resize(800000, 'x');
  cImagePNG image2;
  EXPECT_FALSE(open_png(image2, huge));
  EXPECT_EQ(last_failure(image2), "317 {aloc>cnSafeBlock*cnPNG_MAXSAFE}");
}

TEST(PngRead, UnknownAncillaryChunkIsSkippedAndListed) {
  cImagePNG image;
  image.mKeepChunks = 1;
  ASSERT_TRUE(open_png(image, gray8(1, 1, bytes({0, 7}), chunk("vpAg", "whatever"))));
  ASSERT_EQ(image.mChunks->Count(), 3u);  // IHDR, vpAg, IEND
  // The lower-case first letter marks the chunk as ancillary, so it may be skipped. Its entry
  // stays in the list without an object, which means code walking the entries must expect a null
  // cobj.
  EXPECT_EQ(image.mChunks->Entry(2)->cobj, nullptr);
  EXPECT_NE(image.mChunks->Entry(2)->flags.ancillary, 0);
}

TEST(PngRead, ChunksAreDroppedAfterOpenUnlessKept) {
  cImagePNG image;
  ASSERT_TRUE(open_png(image, gray8(1, 1, bytes({0, 7}))));
  EXPECT_EQ(image.mChunks, nullptr);
  // A second open on an image that is already open is refused, even with a perfectly good stream.
  EXPECT_FALSE(open_png(image, gray8(1, 1, bytes({0, 7}))));
  EXPECT_EQ(last_failure(image), "281 {IsOpened}");
}

TEST(PngRead, ImageDataSplitIntoOneByteChunks) {
  std::string raw = bytes({0, 1, 2, 3, 2, 10, 10, 10});
  std::string z = deflated(raw);
  std::string split;
  // Each zlib byte gets its own chunk, so chunk borders fall inside the zlib header, the codes and
  // the checksum, and inflating has to resume across each of them.
  for (char c : z) split += chunk("IDAT", std::string(1, c));
  cImagePNG image;
  ASSERT_TRUE(open_png(image, signature() + ihdr(3, 2, 8, 0) + split + iend())) << last_failure(image);
  rPixels p = pixels_of(image.Bitmap(0));
  EXPECT_EQ(p.rgba[0], 1);
  EXPECT_EQ(p.rgba[4 * 3], 11);  // Up: 10 + 1
  EXPECT_EQ(p.rgba[4 * 5], 13);
}

TEST(PngRead, ImageDataFaults) {
  std::string raw = bytes({0, 1, 2, 3, 0, 4, 5, 6});
  std::string z = deflated(raw);
  std::string head = signature() + ihdr(3, 2, 8, 0);
  // Both halves together are the intact zlib stream, so in the case with the empty IDAT the empty
  // chunk between them is the only fault.
  std::string half = z.substr(0, z.size() / 2), rest = z.substr(z.size() / 2);
  // A stream that ends after the first row: zlib reports its end before the last row.
  std::string one_row = deflated(bytes({0, 1, 2, 3}));
  struct Case {
    const char* name;
    std::string png;
    std::vector<std::string> log;
  };
  // The whole log is compared, from the cause outwards through LoadRow, LoadNI and LoadChunk. Its
  // length shows how far reading got: a missing decoder is noticed before a row is read and leaves
  // no LoadRow entry, and a bad interlace method is noticed before LoadNI.
  const Case cases[] = {
      {"IEND before the rows are complete", head + chunk("IDAT", half) + iend(),
       {"305 {chnk.ch_type<>cnCT_IDAT}", "314 {LoadRow}", "312 {LoadNI}", "308 {IDAT.LoadChunk}"}},
      {"empty IDAT in the middle", head + chunk("IDAT", half) + chunk("IDAT", "") + chunk("IDAT", rest) + iend(),
       {"299 {z.avail_in<=0}", "314 {LoadRow}", "312 {LoadNI}", "308 {IDAT.LoadChunk}"}},
      {"compressed data end before the last row", head + chunk("IDAT", one_row) + iend(),
       {"299 {Z_STREAM_END}", "314 {LoadRow}", "312 {LoadNI}", "308 {IDAT.LoadChunk}"}},
      {"no decoder for 16-bit palette", signature() + ihdr(1, 1, 16, 3) + chunk("PLTE", "abc") + chunk("IDAT", z) + iend(),
       {"318 {decode=NIL}", "312 {LoadNI}", "308 {IDAT.LoadChunk}"}},
      {"no decoder for 1-bit truecolour", signature() + ihdr(1, 1, 1, 2) + chunk("IDAT", z) + iend(),
       {"318 {decode=NIL}", "312 {LoadNI}", "308 {IDAT.LoadChunk}"}},
      {"no decoder for colour type 5", signature() + ihdr(1, 1, 8, 5) + chunk("IDAT", z) + iend(),
       {"318 {decode=NIL}", "312 {LoadNI}", "308 {IDAT.LoadChunk}"}},
      {"interlace method 2", signature() + ihdr(3, 2, 8, 0, 2) + chunk("IDAT", z) + iend(),
       {"318 {interlace>1}", "308 {IDAT.LoadChunk}"}},
      {"not zlib", head + chunk("IDAT", "garbage, not a zlib stream") + iend(),
       {"286 {inflate:incorrect header check}", "314 {LoadRow}", "312 {LoadNI}", "308 {IDAT.LoadChunk}"}},
  };
  for (const Case& c : cases) {
    cImagePNG image;
    EXPECT_FALSE(open_png(image, c.png)) << c.name;
    EXPECT_EQ(log_lines(image), c.log) << c.name;
  }
}

// The raw bytes as a flushed, unfinished zlib stream: they decode, and then the data simply stop.
std::string unfinished(std::string raw) {
  // The 64 spare bytes hold the zlib header and the flush marker for the short inputs used here,
  // an empty one included. The string is trimmed afterwards to what deflate wrote.
  std::string out(raw.size() + 64, '\0');
  z_stream z{};
  deflateInit(&z, 6);
  z.next_in = reinterpret_cast<Bytef*>(raw.data());
  z.avail_in = uInt(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  // Z_SYNC_FLUSH writes out everything given so far but no final block. The reader therefore gets
  // all the raw bytes and then runs out of input, and never sees Z_STREAM_END, which would lead to
  // a different error.
  deflate(&z, Z_SYNC_FLUSH);
  out.resize(out.size() - z.avail_out);
  // Called for the memory it frees; zlib reports an error when a stream is ended unfinished, which
  // is intended here, so the result is ignored.
  deflateEnd(&z);
  return out;
}

TEST(PngRead, RowsADamagedStreamNeverReachedGetTheBackground) {
  // Grey pictures with a bKGD of grey 200 whose data stop early.
  std::string bkgd = chunk("bKGD", bytes({0, 200}));
  {
    // 2 × 3, the first row only.
    cImagePNG image;
    // The open reports failure, yet the bitmap can be used afterwards because one row was decoded.
    EXPECT_FALSE(open_png(image, signature() + ihdr(2, 3, 8, 0) + bkgd +
                                     chunk("IDAT", unfinished(bytes({0, 10, 20}))) + iend()));
    EXPECT_EQ(log_lines(image).front(), "305 {chnk.ch_type<>cnCT_IDAT}");
    EXPECT_EQ(pixels_of(image.Bitmap(0)).rgba,
              (std::vector<uint8_t>{10,  10,  10,  255, 20,  20,  20,  255, 200, 200, 200, 255,
                                    200, 200, 200, 255, 200, 200, 200, 255, 200, 200, 200, 255}));
  }
  {
    // Interlaced 3 × 3, passes 1 and 4 (pixels (0,0) and (2,0)) complete: every other pixel is background.
    cImagePNG image;
    EXPECT_FALSE(open_png(image, signature() + ihdr(3, 3, 8, 0, 1) + bkgd +
                                     chunk("IDAT", unfinished(bytes({0, 11, 0, 12}))) + iend()));
    std::vector<int> grey;
    rPixels p = pixels_of(image.Bitmap(0));
    for (size_t i = 0; i < p.rgba.size(); i += 4) grey.push_back(p.rgba[i]);
    EXPECT_EQ(grey, (std::vector<int>{11, 200, 12, 200, 200, 200, 200, 200, 200}));
  }
  {
    // Not one row decoded: there is no picture at all, and the image is not opened.
    cImagePNG image;
    EXPECT_FALSE(
        open_png(image, signature() + ihdr(2, 3, 8, 0) + bkgd + chunk("IDAT", unfinished("")) + iend()));
    EXPECT_FALSE(image.IsOpened());
  }
  {
    // A few dozen bytes claiming 16384 × 16384 RGBA (1 GiB of picture): refused without a picture, and
    // (as nothing is filled up front) without writing the gigabyte.
    cImagePNG image;
    // A single row needs 1 + 16384 × 4 = 65537 bytes and the data supply four, so not even the
    // first row is completed.
    const std::string bomb =
        signature() + ihdr(16384, 16384, 8, 6) + chunk("IDAT", unfinished(bytes({0, 1, 2, 3}))) + iend();
    EXPECT_LT(bomb.size(), 90u);
    EXPECT_FALSE(open_png(image, bomb));
    EXPECT_EQ(log_lines(image).front(), "305 {chnk.ch_type<>cnCT_IDAT}");
    EXPECT_FALSE(image.IsOpened());
  }
}

TEST(PngRead, OnlyDecodedRowsTouchThePicturesMemory) {
  // A 4096 × 4096 RGBA picture is 64 MiB. While its first row is reported, the resident memory must not
  // have grown by anything near that: the picture is not filled before its rows come.
  static long resident_at_first_row = -1;
  // Linux gives the resident size as the second number of statm, counted in pages. A file that
  // cannot be opened or parsed gives a negative result, which the check for a value above 0 later
  // catches.
  auto resident = [] {
    long pages = 0, rss = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1L;
    if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = -1;
    std::fclose(f);
    return rss * long(sysconf(_SC_PAGESIZE));
  };
  // The unary plus turns the lambda into a plain function pointer. Being static, it can be used by
  // the progress callback without a capture.
  static long (*measure)() = +resident;
  // A static is initialised only once per process, so a repeated run of the test would otherwise
  // keep the figure of the first.
  resident_at_first_row = -1;
  cImagePNG image([](pmk::cBase*, double percent) {
    // The call with 0 percent comes before the first row and is passed over; the negative start
    // value makes sure that only the first later call is recorded.
    if (percent > 0 && resident_at_first_row < 0) resident_at_first_row = measure();
    return true;
  });
  std::string raw;
  raw.reserve(size_t(4096) * (4096 * 4 + 1));
  for (int y = 0; y < 4096; ++y) raw += std::string(1, '\0') + std::string(4096 * 4, char(y));
  std::string png = signature() + ihdr(4096, 4096, 8, 6) + chunk("IDAT", deflated(raw, 9)) + iend();
  // Swapping with an empty temporary gives the 64 MiB buffer back before the baseline is taken;
  // clear() would keep the capacity.
  std::string().swap(raw);
  const long before = resident();
  ASSERT_TRUE(open_png(image, png)) << last_failure(image);
  ASSERT_GT(resident_at_first_row, 0);
  // 24 MiB leaves room for the reader's own buffers and is still far below the 64 MiB a picture
  // filled in advance would add.
  EXPECT_LT(resident_at_first_row - before, 24L << 20);
  // Row y was filled with the byte y & 0xFF, so the last row has to hold 255. This confirms that
  // the rows did reach the picture in the end.
  EXPECT_EQ(image.Bitmap(0)->Data()[int64_t(4095) * 4096 * 4], 4095 & 0xFF);
}

TEST(PngRead, ImageDataAfterOtherChunksIsAWarning) {
  std::string text = chunk("tEXt", std::string("k") + '\0' + "v");
  cImagePNG image;
  ASSERT_TRUE(open_png(image, signature() + ihdr(1, 1, 8, 0) + chunk("IDAT", deflated(bytes({0, 7}))) + text +
                                  chunk("IDAT", deflated(bytes({0, 8}))) + iend()))
      << last_failure(image);
  // The second IDAT is a complete picture of its own with sample 8. The result stays 7, so data
  // after another chunk are reported and not decoded.
  EXPECT_EQ(log_lines(image), (std::vector<std::string>{"304 [warning]"}));
  EXPECT_EQ(pixels_of(image.Bitmap(0)).rgba[0], 7);
}

TEST(PngRead, FilterTypesAndUnknownFilterByte) {
  // Row 1 raw 10 20 30; rows 2.. filtered with each type against it. Expected values worked out by hand.
  struct Case {
    int type;
    std::vector<int> row;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {0, {5, 6, 7}, {5, 6, 7}},
      {1, {5, 6, 7}, {5, 11, 18}},
      {2, {5, 6, 7}, {15, 26, 37}},
      {3, {5, 6, 7}, {10, 21, 32}},      // 5+10/2, 6+(10+20)/2, 7+(21+30)/2
      {4, {5, 6, 7}, {15, 26, 37}},      // Paeth picks the row above here
      {4, {250, 1, 2}, {4, 11, 22}},     // 250+10 wraps to 4; then Paeth(4, 20, 10) and (11, 30, 20) pick c
      {7, {5, 6, 7}, {5, 6, 7}},         // unknown filter type: unchanged
  };
  for (const Case& c : cases) {
    std::string raw = bytes({0, 10, 20, 30, c.type, c.row[0], c.row[1], c.row[2]});
    cImagePNG image;
    ASSERT_TRUE(open_png(image, gray8(3, 2, raw))) << last_failure(image);
    rPixels p = pixels_of(image.Bitmap(0));
    // At width 3 the second row begins at pixel 3, so its red bytes are at 12, 16 and 20.
    EXPECT_EQ((std::vector<int>{p.rgba[12], p.rgba[16], p.rgba[20]}), c.expected) << "filter " << c.type;
  }
}

TEST(PngRead, SixteenBitKeepsTheHighByte) {
  cImagePNG image;
  // The samples are 12FF, 3401, 5680 and 9A7F. Scaling 12FF with rounding would give 0x13, so the
  // expected 0x12 shows that the low byte is simply cut off.
  std::string png = signature() + ihdr(1, 1, 16, 6) +
                    chunk("IDAT", deflated(bytes({0, 0x12, 0xFF, 0x34, 0x01, 0x56, 0x80, 0x9A, 0x7F}))) + iend();
  ASSERT_TRUE(open_png(image, png)) << last_failure(image);
  EXPECT_EQ(pixels_of(image.Bitmap(0)).rgba, (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x9A}));
}

TEST(PngRead, Adam7ThreeByThreeReadsSixRows) {
  // Passes 1, 4, 5, 6, 7 carry 1, 1, 1, 2, 1 rows; each row is a filter byte and its grey samples.
  std::string raw = bytes({0, 11,           // pass 1: (0,0)
                           0, 12,           // pass 4: (2,0)
                           0, 13, 14,       // pass 5: (0,2), (2,2)
                           0, 15, 0, 16,    // pass 6: (1,0), (1,2)
                           0, 17, 18, 19}); // pass 7: row 1
  int progress_calls = 0;
  // The callback captures nothing and reaches the counter through this static pointer, which is
  // set anew on each run because the counter itself is a local variable.
  static int* calls = nullptr;
  calls = &progress_calls;
  cImagePNG image([](pmk::cBase*, double) {
    ++*calls;
    return true;
  });
  ASSERT_TRUE(open_png(image, signature() + ihdr(3, 3, 8, 0, 1) + chunk("IDAT", deflated(raw)) + iend()))
      << last_failure(image);
  rPixels p = pixels_of(image.Bitmap(0));
  std::vector<int> grey;
  for (size_t i = 0; i < p.rgba.size(); i += 4) grey.push_back(p.rgba[i]);
  EXPECT_EQ(grey, (std::vector<int>{11, 15, 12, 17, 18, 19, 13, 16, 14}));
  EXPECT_EQ(progress_calls, 2 + 6);  // 0 and 100, and one per row (each moves the percentage)
}

TEST(PngRead, ProgressCanStopReading) {
  // Returning false asks the reader to stop. With four rows the limit is reached partway through,
  // and the cancelled read counts as a failed open.
  cImagePNG image([](pmk::cBase*, double percent) { return percent < 50; });
  std::string raw;
  for (int y = 0; y < 4; ++y) raw += bytes({0, y});
  EXPECT_FALSE(open_png(image, gray8(1, 4, raw)));
  EXPECT_EQ(log_lines(image).front(), "297 {cPNG_IDAT.LoadNI}");
}

TEST(PngRead, PaletteTransparency) {
  // Index 3 repeats the colour of index 0 on purpose: a reader that matched transparency by colour
  // instead of by index would make both pixels transparent.
  std::string plte = chunk("PLTE", bytes({10, 20, 30, 40, 50, 60, 70, 80, 90, 10, 20, 30}));
  std::string data = chunk("IDAT", deflated(bytes({0, 0, 1, 2, 3})));
  {
    // Two alphas: per index, 255 beyond them.
    cImagePNG image;
    ASSERT_TRUE(open_png(image, signature() + ihdr(4, 1, 8, 3) + plte + chunk("tRNS", bytes({0, 128})) + data + iend()));
    EXPECT_EQ(pixels_of(image.Bitmap(0)).rgba,
              (std::vector<uint8_t>{10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 10, 20, 30, 255}));
  }
  for (int alpha : {0, 128}) {
    // One alpha belongs to index 0 alone: index 3, of the same colour, stays opaque (libpng agrees).
    cImagePNG image;
    std::string png = signature() + ihdr(4, 1, 8, 3) + plte + chunk("tRNS", bytes({alpha})) + data + iend();
    ASSERT_TRUE(open_png(image, png));
    EXPECT_EQ(pixels_of(image.Bitmap(0)).rgba, (std::vector<uint8_t>{10, 20, 30, uint8_t(alpha), 40, 50, 60,
                                                                     255, 70, 80, 90, 255, 10, 20, 30, 255}));
    rPixels theirs;
    ASSERT_TRUE(libpng_read(png, theirs));
    EXPECT_EQ(pixels_of(image.Bitmap(0)), theirs) << alpha;
  }
}

TEST(PngRead, TransparentKeyMatchesTheStoredSamples) {
  // 16-bit truecolour keyed 1234 5678 9ABC: the second pixel shares the key's high bytes, which is all
  // the picture keeps, but it is not the key and stays opaque.
  std::string rgb16 =
      signature() + ihdr(2, 1, 16, 2) + chunk("tRNS", bytes({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC})) +
      chunk("IDAT",
            deflated(bytes({0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0xFF, 0x56, 0xFF, 0x9A, 0xFF}))) +
      iend();
  // Grey keyed 0 under a dark gamma (gAMA 10000 maps every sample up to 70 to 0): sample 10 ends as 0
  // after gamma, yet only the stored 0 is the key.
  std::string dark = signature() + ihdr(2, 1, 8, 0) + gama(10000) + chunk("tRNS", bytes({0, 0})) +
                     chunk("IDAT", deflated(bytes({0, 0, 10}))) + iend();
  struct Case {
    const char* name;
    std::string png;
    std::vector<uint8_t> rgba;
  };
  for (const Case& c : {Case{"16-bit colour", rgb16, {0x12, 0x56, 0x9A, 0, 0x12, 0x56, 0x9A, 255}},
                        Case{"grey under gamma", dark, {0, 0, 0, 0, 0, 0, 0, 255}}}) {
    cImagePNG image;
    ASSERT_TRUE(open_png(image, c.png)) << c.name << ": " << last_failure(image);
    rPixels ours = pixels_of(image.Bitmap(0));
    EXPECT_EQ(ours.rgba, c.rgba) << c.name;
    // libpng (which applies no gamma here) makes the same pixels transparent.
    rPixels theirs;
    ASSERT_TRUE(libpng_read(c.png, theirs));
    // Starting at 3 and stepping by 4 visits the alpha bytes alone; the colours may differ because
    // of the gamma.
    for (size_t i = 3; i < ours.rgba.size(); i += 4)
      EXPECT_EQ(ours.rgba[i], theirs.rgba[i]) << c.name << " " << i;
  }
}

TEST(PngRead, PresetPaletteServesAStreamWithoutOne) {
  cImagePNG donor;
  donor.mKeepChunks = 1;
  ASSERT_TRUE(open_png(donor, signature() + ihdr(1, 1, 8, 3) + chunk("PLTE", bytes({1, 2, 3, 4, 5, 6})) +
                                  chunk("IDAT", deflated(bytes({0, 0}))) + iend()));
  cImagePNG image;
  // The palette belongs to the donor's chunk list, which exists only because mKeepChunks was set.
  // The donor is declared first and so outlives the image that refers to it. Without a preset, an
  // indexed stream that has no PLTE is refused.
  image.mPresetPalette = donor.mChunks->PLTE();
  ASSERT_TRUE(open_png(image, signature() + ihdr(2, 1, 8, 3) + chunk("IDAT", deflated(bytes({0, 1, 0}))) + iend()))
      << last_failure(image);
  EXPECT_EQ(pixels_of(image.Bitmap(0)).rgba, (std::vector<uint8_t>{4, 5, 6, 255, 1, 2, 3, 255}));
}

TEST(PngRead, BackgroundBlending) {
  std::string png = signature() + ihdr(2, 1, 8, 6) + chunk("bKGD", bytes({0, 255, 0, 255, 0, 255})) +
                    chunk("IDAT", deflated(bytes({0, 10, 20, 30, 0, 255, 0, 0, 255}))) + iend();
  cImagePNG blended;
  ASSERT_TRUE(open_png(blended, png)) << last_failure(blended);
  // Alpha 0 becomes the background, alpha kept.
  EXPECT_EQ(pixels_of(blended.Bitmap(0)).rgba, (std::vector<uint8_t>{255, 255, 255, 0, 255, 0, 0, 255}));
  // The weight is alpha / 256: opaque 255 over black becomes 254.
  std::string black = signature() + ihdr(1, 1, 8, 6) + chunk("bKGD", bytes({0, 0, 0, 0, 0, 0})) +
                      chunk("IDAT", deflated(bytes({0, 255, 128, 0, 255}))) + iend();
  cImagePNG dark;
  ASSERT_TRUE(open_png(dark, black)) << last_failure(dark);
  // 255 × 255 / 256 is just above 254 and 128 × 255 / 256 is 127.5; both lose their fraction and
  // give 254 and 127. The alpha byte is left at 255.
  EXPECT_EQ(pixels_of(dark.Bitmap(0)).rgba, (std::vector<uint8_t>{254, 127, 0, 255}));
  cImagePNG plain;
  // Blending is on unless it is switched off before the open. Switched off, the first pixel keeps
  // its stored 10, 20, 30 behind alpha 0.
  plain.mBlendBackground = 0;
  ASSERT_TRUE(open_png(plain, png));
  EXPECT_EQ(pixels_of(plain.Bitmap(0)).rgba, (std::vector<uint8_t>{10, 20, 30, 0, 255, 0, 0, 255}));
}

// ---- bad input ----

std::string sample_stream() {
  // Palette, transparency, interlacing and 4-bit samples in one small picture take the damage
  // tests through many readers at little cost. With 16 palette entries, each random 4-bit sample
  // is a valid index.
  rPngSpec s;
  s.w = 9;
  s.h = 7;
  s.color_type = 3;
  s.depth = 4;
  s.interlace = 1;
  for (int i = 0; i < 16; ++i) s.palette.push_back(png_color{uint8_t(i * 9), uint8_t(i * 5), uint8_t(255 - i)});
  s.alphas = {0, 50, 100};
  s.raw = random_bytes(spec_row_bytes(s) * s.h, 7);
  std::string png = libpng_write(s);
  // A text and a time chunk, so that their readers are cut too.
  size_t idat = chunks_of(png)[2].offset;
  return png.substr(0, idat) + chunk("tEXt", std::string("Comment") + '\0' + "cut me") +
         chunk("tIME", bytes({7, 0xE0, 1, 2, 3, 4, 5})) + png.substr(idat);
}

TEST(PngBadInput, EveryTruncationFails) {
  std::string png = sample_stream();
  cImagePNG whole;
  // The intact stream has to open first, or the failures below would say nothing about the
  // truncation.
  ASSERT_TRUE(open_png(whole, png)) << last_failure(whole);
  for (size_t n = 0; n < png.size(); ++n) {
    cImagePNG image;
    EXPECT_FALSE(open_png(image, png.substr(0, n))) << n;
    // An image without a log counts as code 0, which lies outside the accepted range, so a failure
    // that leaves no reason behind is caught as well.
    int code = image.ExceptionLog() != nullptr ? image.ExceptionLog()->LastRecord()->code : 0;
    EXPECT_TRUE(code >= 299 && code <= 321) << n << ": " << last_failure(image);
  }
}

TEST(PngBadInput, EveryFlippedCrcFails) {
  std::string png = sample_stream();
  for (const rChunk& c : chunks_of(png)) {
    std::string bad = png;
    // A chunk is 4 bytes of length, 4 of type, the data and the CRC, so offset + 8 + data size is
    // the first CRC byte.
    bad[c.offset + 8 + c.data.size()] ^= 0x40;
    cImagePNG image;
    EXPECT_FALSE(open_png(image, bad)) << c.type;
    std::vector<std::string> log = log_lines(image);
    // The entry is searched for in the whole log because other entries may stand around it.
    // Ancillary chunks are held to this too: contents that cannot be read may cost only the chunk,
    // but a wrong CRC refuses the stream.
    EXPECT_NE(std::find(log.begin(), log.end(), "311 {lcrc<>ccrc}"), log.end()) << c.type;
  }
}

TEST(PngBadInput, DamagedBytesNeverCrash) {
  // Every byte of the stream in turn replaced: the reader answers, with an error or a picture.
  std::string png = sample_stream();
  for (size_t i = 0; i < png.size(); ++i) {
    for (int v : {0x00, 0xFF, 0x7F}) {
      std::string bad = png;
      bad[i] = char(v);
      cImagePNG image;
      // Either outcome is accepted, since a replacement may equal the byte already there and
      // change nothing. A refusal, though, must leave a log.
      if (!open_png(image, bad)) {
        EXPECT_NE(image.ExceptionLog(), nullptr);
      }
    }
  }
}

TEST(PngBadInput, ZlibBombInImageDataStopsAtTheLastRow) {
  // A 1 × 1 picture whose data inflate to 64 MiB: reading stops after its one row.
  std::string raw = bytes({0, 42}) + std::string(64 << 20, '\0');
  cImagePNG image;
  ASSERT_TRUE(open_png(image, gray8(1, 1, raw)));
  EXPECT_EQ(pixels_of(image.Bitmap(0)).rgba[0], 42);
}

}  // namespace
