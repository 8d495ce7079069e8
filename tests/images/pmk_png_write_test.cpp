/*
 * Saves small in-memory pictures as PNG and checks the stream chunk by chunk, through libpng and
 * through the codec's own reader. A test typically builds a cSource, fills it with set_rgba or
 * paint, and hands it to save, which returns the stream as a string. When SaveFrom refuses, that
 * string is empty and the writer's exception log holds the reason. Pixels are compared as rPixels,
 * plain RGBA bytes, so pictures of different channel orders can be held against each other.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "images/pmk_png.h"
#include "tests/images/img_test_support.h"
#include "tests/support/png_peer.h"
#include "tests/support/test_output.h"

using namespace img;
using namespace png_test;
using img_test::last_failure;

namespace {

// An opened image holding a picture that the test fills.
class cSource : public cImage {
 public:
  // NewPicture is told only the kind, so mWidth and mHeight must be set before it runs.
  cSource(int32_t w, int32_t h, uint8_t kind) : cImage(0, 0, 0) {
    mWidth = w;
    mHeight = h;
    pmk::guarded(this, [&] { NewPicture(kind); });
  }
  cBitmap* Picture() const { return mCommonImageSpace; }
};

// Places each channel at the offset the bitmap's order gives, so callers need not know the layout;
// alpha is dropped where the format has none. x and y must lie inside the picture.
void set_rgba(cBitmap* b, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t bl, uint8_t a) {
  uint8_t* px = b->Data() + y * b->RowBytes() + x * b->PixelBytes();
  const rChannelOrder& o = *b->Order();
  px[o.r] = r;
  px[o.g] = g;
  px[o.b] = bl;
  if (pixel_format_has_alpha(b->PixelGeometry()->pixel_format)) px[o.a] = a;
}

// A picture with smooth gradients, a hard edge and noise, alpha varying where the format has it.
void paint(cBitmap* b, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < b->Height(); ++y) {
    for (int32_t x = 0; x < b->Width(); ++x) {
      uint8_t n = uint8_t(rng() % 7);
      // At 37 by 23, the largest picture painted here, red peaks at 36 * 3 + 6 = 114 and alpha
      // falls to 255 - 36 - 22 = 197, so no channel wraps.
      set_rgba(b, x, y, uint8_t(x * 3 + n), uint8_t(y * 5), x > y ? 200 : uint8_t(40 + n), uint8_t(255 - x - y));
    }
  }
}

std::string save(cImagePNG& writer, cImage* from) {
  pmk::cMemoryFlow flow;
  if (!flow.CreateNew()) return "flow";
  if (!writer.SaveFrom(&flow, from)) return {};
  std::string out(size_t(flow.Size()), '\0');
  flow.Seek(0);
  flow.Read(out.data(), int32_t(out.size()));
  return out;
}

std::vector<std::string> types_of(const std::string& png) {
  std::vector<std::string> out;
  for (const rChunk& c : chunks_of(png)) out.push_back(c.type);
  return out;
}

TEST(PngWrite, ChunkSequenceAndHeader) {
  struct Case {
    uint8_t kind;
    tColor transparent;
    std::vector<std::string> types;
    int color_type;
  };
  // The transparent colour turns into a tRNS chunk only for the 24-bit kinds. kind32BGRA is given
  // one too and must drop it, because PNG forbids tRNS beside colour type 6, which carries alpha
  // itself.
  const Case cases[] = {
      {kind24BGR, rgb_none, {"IHDR", "tIME", "IDAT", "IEND"}, 2},
      {kind24BGR, 0xFF102030u, {"IHDR", "tRNS", "tIME", "IDAT", "IEND"}, 2},
      {kind24RGB, 0xFF102030u, {"IHDR", "tRNS", "tIME", "IDAT", "IEND"}, 2},
      {kind32BGRA, 0xFF102030u, {"IHDR", "tIME", "IDAT", "IEND"}, 6},
      {kind32ABGR, rgb_none, {"IHDR", "tIME", "IDAT", "IEND"}, 6},
  };
  for (const Case& c : cases) {
    cSource source(1, 1, c.kind);
    source.Picture()->SetTransparentColor(c.transparent);
    cImagePNG writer;
    std::string png = save(writer, &source);
    ASSERT_FALSE(png.empty()) << last_failure(writer);
    EXPECT_EQ(png.substr(0, 8), signature());
    EXPECT_EQ(types_of(png), c.types);
    std::vector<rChunk> chunks = chunks_of(png);
    EXPECT_EQ(chunks[0].data, bytes({0, 0, 0, 1, 0, 0, 0, 1, 8, c.color_type, 0, 0, 0}));
    if (chunks[1].type == "tRNS") {
      // PNG stores the key as two bytes per sample even at depth 8, in red, green, blue order
      // whatever the bitmap's order: 0x10 becomes 00 10.
      EXPECT_EQ(chunks[1].data, bytes({0, 0x10, 0, 0x20, 0, 0x30}));
    }
    EXPECT_EQ(chunks.back().offset + 12, png.size());
    EXPECT_EQ(writer.mChunks, nullptr);
  }
}

TEST(PngWrite, SignatureCanBeLeftOut) {
  cSource source(2, 2, kind24BGR);
  cImagePNG writer;
  writer.mSkipSignatureWrite = 1;
  std::string png = save(writer, &source);
  // Length 13 and the type of IHDR. The explicit count 8 is needed since the text starts with zero
  // bytes. chunks_of would not do here, as it skips the first eight bytes.
  EXPECT_EQ(png.substr(0, 8), std::string("\0\0\0\x0DIHDR", 8));
}

TEST(PngWrite, Preconditions) {
  cImagePNG writer;
  cImage closed;
  pmk::cMemoryFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  EXPECT_FALSE(writer.SaveFrom(&flow, &closed));
  EXPECT_EQ(last_failure(writer), "279 {not from.IsOpened}");
  // The refusal comes before any byte, the signature included, is written.
  EXPECT_EQ(flow.Size(), 0);
  EXPECT_FALSE(writer.SaveFrom(&flow, nullptr));
  EXPECT_EQ(last_failure(writer), "279 {from=NIL}");
  cSource source(1, 1, kind24BGR);
  EXPECT_FALSE(writer.SaveFrom(nullptr, &source));
  EXPECT_EQ(last_failure(writer), "279 {flow=NIL}");
  pmk::cMemoryFlow unopened;
  EXPECT_FALSE(writer.SaveFrom(&unopened, &source));
  EXPECT_EQ(last_failure(writer), "279 {not flow.IsOpened}");
}

// Every working format, written here, read back by libpng and by us to the same pixels.
TEST(PngWrite, RoundTripThroughLibpngAndBack) {
  for (uint8_t kind : {kind24RGB, kind24BGR, kind32RGBA, kind32BGRA, kind32ARGB, kind32ABGR}) {
    // 37 pixels of 3 bytes make 111, not a multiple of 4, so row padding taken for pixels would
    // shift the picture.
    cSource source(37, 23, kind);
    paint(source.Picture(), kind);
    rPixels expected = pixels_of(source.Picture());
    cImagePNG writer;
    std::string png = save(writer, &source);
    ASSERT_FALSE(png.empty()) << last_failure(writer);
    rPixels theirs;
    ASSERT_TRUE(libpng_read(png, theirs)) << int(kind);
    EXPECT_EQ(theirs, expected) << int(kind);
    cImagePNG reader;
    ASSERT_TRUE(open_png(reader, png)) << last_failure(reader);
    EXPECT_EQ(pixels_of(reader.Bitmap(0)), expected) << int(kind);
    if (kind == kind32BGRA) {
      std::ofstream(test_support::test_output_dir() / "png_write_roundtrip.png", std::ios::binary) << png;
    }
  }
}

TEST(PngWrite, TransparentColourComesBackAsAlpha) {
  cSource source(4, 1, kind24BGR);
  paint(source.Picture(), 3);
  // Only x = 2 can match the key: the red painted in this row is at most 3 * 3 + 6 = 15, below
  // 0x10.
  set_rgba(source.Picture(), 2, 0, 0x10, 0x20, 0x30, 255);
  source.Picture()->SetTransparentColor(0xFF102030u);
  cImagePNG writer;
  std::string png = save(writer, &source);
  cImagePNG reader;
  ASSERT_TRUE(open_png(reader, png)) << last_failure(reader);
  rPixels p = pixels_of(reader.Bitmap(0));
  EXPECT_EQ(reader.Bitmap(0)->PixelGeometry()->pixel_format, px32BGRA);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(p.rgba[x * 4 + 3], x == 2 ? 0 : 255) << x;
}

// The filter bytes of the written rows.
std::vector<int> filters_of(const std::string& png, int row_bytes, int rows) {
  std::string raw = image_data(png);
  std::vector<int> out;
  // A row is one filter byte and then row_bytes of data: with 24, the filter bytes stand at 0 and
  // 25. Too little data ends the list early.
  for (int y = 0; y < rows && size_t(y * (row_bytes + 1)) < raw.size(); ++y) out.push_back(raw[size_t(y) * (row_bytes + 1)]);
  return out;
}

TEST(PngWrite, FilterChoice) {
  // One colour (10, 20, 30) over 8 pixels: None and Up find nothing, Sub and Paeth find 20 repeats and
  // Sub wins the tie. The second row repeats the first: Up makes it all zeros.
  cSource source(8, 2, kind24RGB);
  for (int x = 0; x < 8; ++x) {
    set_rgba(source.Picture(), x, 0, 10, 20, 30, 255);
    set_rgba(source.Picture(), x, 1, uint8_t(10 + x * 9), uint8_t(20 + x * x), uint8_t(30 + x * 7), 255);
  }
  // Here both rows are equal, so Up leaves row 1 all zeros; entry 1 of the result is that row's
  // filter.
  cSource second(8, 2, kind24RGB);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 8; ++x) set_rgba(second.Picture(), x, y, uint8_t(x * 37), uint8_t(x * x * 5), uint8_t(x * 91), 255);
  }
  cImagePNG writer;
  // The bytes are PNG's filter types: 0 None, 1 Sub, 2 Up. A row is 8 pixels of 3 bytes, hence 24.
  EXPECT_EQ(filters_of(save(writer, &source), 24, 2)[0], 1);
  EXPECT_EQ(filters_of(save(writer, &second), 24, 2)[1], 2);
  cImagePNG plain;
  plain.mNoFilter = 1;
  EXPECT_EQ(filters_of(save(plain, &source), 24, 2), (std::vector<int>{0, 0}));
  EXPECT_EQ(filters_of(save(plain, &second), 24, 2), (std::vector<int>{0, 0}));
}

TEST(PngWrite, LongImageDataIsCutInto65520ByteChunks) {
  cSource source(300, 300, kind32RGBA);
  // Noise hardly compresses: 300 rows of 1 + 1200 bytes are 360300, about five and a half chunks
  // of 65520, hence at least five below.
  std::mt19937 rng(5);
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 300; ++x) set_rgba(source.Picture(), x, y, uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
  }
  cImagePNG writer;
  std::string png = save(writer, &source);
  std::vector<size_t> sizes;
  for (const rChunk& c : chunks_of(png)) {
    if (c.type == "IDAT") sizes.push_back(c.data.size());
  }
  ASSERT_GE(sizes.size(), 5u);
  for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 65520u);
  EXPECT_LE(sizes.back(), 65520u);
  rPixels theirs;
  ASSERT_TRUE(libpng_read(png, theirs));
  EXPECT_EQ(theirs, pixels_of(source.Picture()));
}

TEST(PngWrite, ProgressCanStopWriting) {
  cSource source(1, 4, kind24RGB);
  // Returning false makes the save fail, so it stops at the first report of 50 percent or more.
  cImagePNG writer([](pmk::cBase*, double percent) { return percent < 50; });
  EXPECT_TRUE(save(writer, &source).empty());
  EXPECT_EQ(last_failure(writer), "309 {entry.cobj.SaveChunk}");
  EXPECT_EQ(writer.ExceptionLog()->Record(1)->code, 297);
}

TEST(PngWrite, CloneKeepsOptionsAndChunks) {
  cImagePNG image;
  image.mKeepChunks = 1;
  image.mLevel = 9;
  image.mBlendBackground = 0;
  // A 2 by 1 grey picture: filter byte 0, then samples 128 and 0. The gAMA value 0x000186A0 is
  // 100000, which PNG reads as gamma 1.0.
  std::string png = signature() + ihdr(2, 1, 8, 0) + chunk("gAMA", bytes({0, 1, 0x86, 0xA0})) +
                    chunk("IDAT", deflated(bytes({0, 128, 0}))) + iend();
  ASSERT_TRUE(open_png(image, png)) << last_failure(image);
  std::unique_ptr<cImage> copy(image.Clone(true));
  auto* png_copy = dynamic_cast<cImagePNG*>(copy.get());
  ASSERT_NE(png_copy, nullptr);
  EXPECT_EQ(png_copy->mLevel, 9);
  EXPECT_EQ(png_copy->mBlendBackground, 0);
  EXPECT_EQ(png_copy->mKeepChunks, 1);
  ASSERT_NE(png_copy->mChunks, nullptr);
  ASSERT_NE(png_copy->mChunks->gAMA(), nullptr);
  EXPECT_EQ(png_copy->mChunks->gAMA()->table, png_copy->mChunks->IHDR()->gamma);
  // The copied chunk must point to the copy; a pointer to the source image would dangle if the
  // copy outlived it.
  EXPECT_EQ(png_copy->mChunks->gAMA()->mPng, png_copy);
  EXPECT_EQ(pixels_of(png_copy->Bitmap(0)), pixels_of(image.Bitmap(0)));
}

}  // namespace
