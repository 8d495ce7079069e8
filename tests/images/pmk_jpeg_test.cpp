/*
 * Encodes and decodes small synthetic pictures through cImageJPEG and judges them against known
 * samples, the JPEG library's own decoding or exact failure texts. Encoded bytes come from
 * SaveFrom or make_jpeg, open_bytes passes them to Open as a memory flow, and rgb_at and compare
 * read the resulting bitmap through its channel order. Several tests patch or cut the bytes
 * between those steps to reach the error paths. The progress callback talks to its test through
 * g_percents and g_answer, so these are set before an image runs and the answer is put back to
 * true afterwards.
 */
#include "images/pmk_jpeg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h, which configures its numbering

#include "framework/pmk_memory_flow.h"
#include "tests/images/img_test_support.h"
#include "tests/images/jpeg_fixtures.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

using namespace img;
using img_test::last_failure;
using img_test::log_has;

namespace {

// Seeking to 0 makes the result independent of where writing left the position. An empty flow
// skips the read, because data() of an empty vector may be null. The length is passed as int32_t,
// so the flow must stay below 2 GiB.
std::vector<uint8_t> flow_bytes(pmk::cMemoryFlow& flow) {
  std::vector<uint8_t> bytes(size_t(flow.Size()));
  flow.Seek(0);
  if (!bytes.empty()) flow.Read(bytes.data(), int32_t(bytes.size()));
  return bytes;
}

// Opens a JPEG held in memory.
bool open_bytes(cImageJPEG& jpeg, const std::vector<uint8_t>& bytes) {
  // The flow lives only for this call, so the bitmap that tests read afterwards must not depend on
  // it. An empty vector gives a flow of size 0, which the empty-flow test relies on.
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(bytes.data(), int64_t(bytes.size()));
  flow.Open();
  return jpeg.Open(&flow);
}

// Red, green and blue of a picture pixel read through its channel order.
void rgb_at(cBitmap* b, int x, int y, uint8_t out[3]) {
  // The row and pixel sizes come from the bitmap, so row padding and 24 or 32 bit pixels need no
  // special case. In a 24-bit picture, pixel (63, 0) starts at byte 63 * 3 = 189.
  const uint8_t* p = b->Data() + int64_t(y) * b->RowBytes() + int64_t(x) * b->PixelBytes();
  out[0] = p[b->Order()->r];
  out[1] = p[b->Order()->g];
  out[2] = p[b->Order()->b];
}

// Mean and largest absolute difference per channel between a picture and RGB samples.
void compare(cBitmap* b, const std::vector<uint8_t>& rgb, double& mean, int& worst) {
  // The samples in rgb are packed without row padding and must cover the bitmap's full size. At
  // width 64, pixel (2, 1) starts at (64 + 2) * 3 = 198.
  double sum = 0;
  worst = 0;
  for (int y = 0; y < b->Height(); ++y) {
    for (int x = 0; x < b->Width(); ++x) {
      uint8_t got[3];
      rgb_at(b, x, y, got);
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(int(got[c]) - int(rgb[(size_t(y) * size_t(b->Width()) + size_t(x)) * 3 + size_t(c)]));
        sum += d;
        worst = std::max(worst, d);
      }
    }
  }
  // The mean is taken over samples, not pixels: a 64 × 48 picture divides by 9216. A picture
  // without pixels would divide zero by zero.
  mean = sum / (double(b->Width()) * b->Height() * 3);
}

// rgb_at fills the first three bytes of each four-byte pixel, and the fourth is set to 255 so that
// the saved picture is opaque whatever alpha the source held.
void save_png(cBitmap* b, const char* name) {
  std::vector<uint8_t> rgba(size_t(b->Width()) * size_t(b->Height()) * 4);
  for (int y = 0; y < b->Height(); ++y) {
    for (int x = 0; x < b->Width(); ++x) {
      uint8_t* o = &rgba[(size_t(y) * size_t(b->Width()) + size_t(x)) * 4];
      rgb_at(b, x, y, o);
      o[3] = 255;
    }
  }
  test_support::write_png(test_support::test_output_dir() / name, unsigned(b->Width()), unsigned(b->Height()),
                          rgba.data(), b->Width() * 4, test_support::png_layout::rgba32);
}

// Tests pass constants from jerror.h, so the expected text follows the numbering of the library
// they are built with.
std::string code_text(int code) { return "(Code:" + std::to_string(code) + ")"; }

// The function also names a code outside the JPEG set, 203, and for 300 it still returns an
// object, one that is not set, so the caller can use the result without a null check.
TEST(Jpeg, MessageFunctionNamesItsCodeAndFallsBack) {
  auto s = error_message_jpeg(errJPEGError);
  EXPECT_EQ(s->Name(), "errJPEGError");
  EXPECT_EQ(s->Text(), "JPEGLib processing failure.");
  EXPECT_EQ(error_message_jpeg(203)->Name(), "errNEnoughMem");
  EXPECT_FALSE(error_message_jpeg(300)->IsSet());
}

// Every working format of the source is read through its channel order; alpha is dropped.
TEST(Jpeg, SaveThenOpenStaysWithinTheQualitysError) {
  // The limits widen as quality falls, from 1.0 and 6 at quality 95 to 3.0 and 24 at quality 50,
  // because coarser quantisation discards more detail.
  struct Case {
    uint8_t kind;
    int quality;
    double mean_limit;  // mean absolute error per channel on the smooth picture
    int worst_limit;
  } cases[] = {
      {kind24BGR, 95, 1.0, 6},  {kind24RGB, 90, 1.2, 8},  {kind32BGRA, 90, 1.2, 8},
      {kind32ARGB, 90, 1.2, 8}, {kind32ABGR, 75, 2.0, 14}, {kind32RGBA, 50, 3.0, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " quality " + std::to_string(c.quality));
    // Both sides are multiples of 16, so no partly filled block at an edge adds an error of its
    // own.
    img_test::cPictureImage source(64, 48, c.kind);
    cBitmap* picture = source.Picture();
    ASSERT_NE(picture, nullptr);
    std::vector<uint8_t> rgb(64 * 48 * 3);
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        uint8_t* s = &rgb[(size_t(y) * 64 + size_t(x)) * 3];
        img_test::smooth_rgb(x, y, s);
        picture->SetPixel(uint32_t(x), uint32_t(y), color_rgb(s[0], s[1], s[2]));
        // An alpha of 7 is nearly transparent, so blending with it, or taking it for a colour,
        // would push the error far past the limits.
        picture->SetAlpha(uint32_t(x), uint32_t(y), 7);
      }
    }
    pmk::cMemoryFlow out;
    out.CreateNew();
    cImageJPEG writer(0, c.quality);
    ASSERT_TRUE(writer.SaveFrom(&out, &source)) << last_failure(writer);
    std::vector<uint8_t> bytes = flow_bytes(out);
    ASSERT_GT(bytes.size(), 100u);
    // FF D8 is the start-of-image marker that opens a JPEG stream.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);

    cImageJPEG reader;
    ASSERT_TRUE(open_bytes(reader, bytes)) << last_failure(reader);
    cBitmap* back = reader.Bitmap(0);
    ASSERT_NE(back, nullptr);
    // The decoded format does not follow the source: each of the six kinds comes back as 24-bit
    // BGR.
    EXPECT_EQ(back->PixelGeometry()->pixel_format, px24BGR);
    EXPECT_EQ(back->Width(), 64);
    EXPECT_EQ(back->Height(), 48);
    double mean = 0;
    int worst = 0;
    compare(back, rgb, mean, worst);
    EXPECT_LE(mean, c.mean_limit);
    EXPECT_LE(worst, c.worst_limit);
    if (c.kind == kind32BGRA) save_png(back, "jpeg_round_trip_q90.png");
  }
}

// Pure colours keep their channel: a swapped order would turn red into blue, far beyond any error.
TEST(Jpeg, PrimaryColoursKeepTheirChannels) {
  img_test::cPictureImage source(32, 8, kind32ARGB);
  const tColor colours[4] = {color_rgb(255, 0, 0), color_rgb(0, 255, 0), color_rgb(0, 0, 255), color_rgb(255, 255, 255)};
  for (int x = 0; x < 32; ++x) {
    // Each colour fills eight columns over all eight rows, so x / 8 selects it: x = 17 gives 2,
    // which is blue.
    for (int y = 0; y < 8; ++y) source.Picture()->SetPixel(uint32_t(x), uint32_t(y), colours[x / 8]);
  }
  pmk::cMemoryFlow out;
  out.CreateNew();
  cImageJPEG writer(0, 95);
  ASSERT_TRUE(writer.SaveFrom(&out, &source));
  cImageJPEG reader;
  ASSERT_TRUE(open_bytes(reader, flow_bytes(out)));
  const uint8_t expected[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  // Colour may be stored at a lower resolution than brightness, so columns beside a colour change
  // can mix. The sampled columns 4, 12, 20 and 28 keep clear of those edges.
  for (int i = 0; i < 4; ++i) {
    uint8_t got[3];
    rgb_at(reader.Bitmap(0), i * 8 + 4, 4, got);  // the middle of each 8-pixel block
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], expected[i][c], 12) << "block " << i << " channel " << c;
  }
}

// The library is the reference: decoding through the image gives exactly its pixels.
TEST(Jpeg, BaselineAndProgressiveDecodeToTheLibrarysPixels) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    img_test::jpeg_spec spec;
    spec.width = 64;
    spec.height = 48;
    spec.progressive = progressive;
    const std::vector<uint8_t> bytes = img_test::make_jpeg(spec, img_test::smooth_rgb);
    int w = 0, h = 0, n = 0;
    const std::vector<uint8_t> expected = img_test::decode_jpeg(bytes, w, h, n);
    // compare reads three samples for each pixel, so any other component count would index wrongly
    // or run past the end.
    ASSERT_EQ(n, 3);
    cImageJPEG jpeg;
    ASSERT_TRUE(open_bytes(jpeg, bytes)) << last_failure(jpeg);
    double mean = 0;
    int worst = 0;
    // Both sides decode the same bytes, so no tolerance is given, unlike in the round trip. This
    // holds while both use the same DCT and upsampling settings.
    compare(jpeg.Bitmap(0), expected, mean, worst);
    EXPECT_EQ(worst, 0);
    EXPECT_EQ(img_test::log_count(jpeg), 0);  // no trace messages are recorded
  }
}

TEST(Jpeg, GreyscaleGivesEqualChannelsAndAGreyPalette) {
  img_test::jpeg_spec spec;
  spec.width = 40;
  spec.height = 9;
  spec.components = 1;
  spec.input = JCS_GRAYSCALE;
  // The largest value is 39 * 6 + 8 = 242, so the gradient never wraps in a byte. Nine rows also
  // leave a partly filled block row at the bottom.
  const std::vector<uint8_t> bytes = img_test::make_jpeg(spec, [](int x, int y, uint8_t* out) { *out = uint8_t(x * 6 + y); });
  int w = 0, h = 0, n = 0;
  const std::vector<uint8_t> expected = img_test::decode_jpeg(bytes, w, h, n);
  ASSERT_EQ(n, 1);
  cImageJPEG jpeg;
  ASSERT_TRUE(open_bytes(jpeg, bytes)) << last_failure(jpeg);
  cBitmap* b = jpeg.Bitmap(0);
  EXPECT_EQ(b->PixelGeometry()->pixel_format, px24BGR);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t got[3];
      rgb_at(b, x, y, got);
      const uint8_t g = expected[size_t(y) * size_t(w) + size_t(x)];
      ASSERT_EQ(got[0], g);
      ASSERT_EQ(got[1], g);
      ASSERT_EQ(got[2], g);
    }
  }
  ASSERT_NE(b->Palette(), nullptr);
  EXPECT_EQ(b->Palette()->Count(), 256);
  // Entries count from 1, so entry n holds grey level n - 1: entry 129 is level 128, or 0x80 in
  // each channel, and entry 256 is white.
  EXPECT_EQ(*b->Palette()->Entry(1), 0x000000u);
  EXPECT_EQ(*b->Palette()->Entry(129), 0x808080u);
  EXPECT_EQ(*b->Palette()->Entry(256), 0xFFFFFFu);
}

TEST(Jpeg, CmykIsRefusedWithTheColourSpaceMessage) {
  img_test::jpeg_spec spec;
  spec.components = 4;
  spec.input = JCS_CMYK;
  const std::vector<uint8_t> bytes = img_test::make_jpeg(spec, [](int x, int, uint8_t* out) {
    out[0] = uint8_t(x * 10);
    out[1] = out[2] = out[3] = 40;
  });
  cImageJPEG jpeg;
  EXPECT_FALSE(open_bytes(jpeg, bytes));
  // The match stops at the opening of the code, so the library's number for this message is not
  // fixed here.
  EXPECT_NE(last_failure(jpeg).find("299 {BMP output must be grayscale or RGB(Code:"), std::string::npos)
      << last_failure(jpeg);
}

TEST(Jpeg, EmptyFlowFailsWithTheLibrarysEmptyInputError) {
  cImageJPEG jpeg;
  EXPECT_FALSE(open_bytes(jpeg, {}));
  // Having no bytes at all is fatal, whereas running out of data later gives a warning and a
  // picture, as the next test shows.
  EXPECT_EQ(last_failure(jpeg), "299 {Empty input file" + code_text(JERR_INPUT_EMPTY) + "}");
  EXPECT_FALSE(jpeg.IsOpened());
}

TEST(Jpeg, CutShortDecodesWithThePrematureEndWarning) {
  img_test::jpeg_spec spec;
  spec.width = 64;
  spec.height = 64;
  std::vector<uint8_t> bytes = img_test::make_jpeg(spec, img_test::smooth_rgb);
  // The search for the start-of-scan marker FF DA begins at 2, behind the start-of-image marker,
  // so 0 can stand for "not found" and also keeps the loop going.
  size_t sos = 0;
  for (size_t i = 2; i + 1 < bytes.size() && sos == 0; ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) sos = i;
  }
  ASSERT_NE(sos, 0u);
  // All headers stay whole and just the second half of what follows them is lost. With the marker
  // at 600 in 1000 bytes, 600 + 200 = 800 remain.
  bytes.resize(sos + (bytes.size() - sos) / 2);  // half of the scan data
  cImageJPEG jpeg;
  EXPECT_TRUE(open_bytes(jpeg, bytes)) << last_failure(jpeg);
  EXPECT_TRUE(log_has(jpeg, "{Warning:Premature end of JPEG file(MsgLevel:-1)}"));
  ASSERT_NE(jpeg.Bitmap(0), nullptr);
  // The top rows came before the cut and are decoded.
  uint8_t got[3];
  rgb_at(jpeg.Bitmap(0), 63, 0, got);
  EXPECT_NEAR(got[0], 255, 8);
}

TEST(Jpeg, GarbageFailsWithALibraryError) {
  const std::vector<uint8_t> bytes = {0x00, 0x01, 0x02, 0x03, 0x04};
  cImageJPEG jpeg;
  EXPECT_FALSE(open_bytes(jpeg, bytes));
  // The library adds the offending first bytes to this message, so the test matches its beginning
  // instead of the whole text.
  EXPECT_NE(last_failure(jpeg).find("299 {Not a JPEG file"), std::string::npos) << last_failure(jpeg);
}

// A header larger than the bitmap limits is refused before the picture (or the library's buffers) exist.
TEST(Jpeg, HeaderBeyondTheBitmapLimitIsRefused) {
  img_test::jpeg_spec spec;
  // A small valid file is built and then just its declared size is changed, so the refusal must
  // come from the header and not from the amount of data.
  std::vector<uint8_t> bytes = img_test::make_jpeg(spec, img_test::smooth_rgb);
  size_t sof = 0;
  // FF C0 is the baseline frame header. The bound i + 9 guarantees that the size bytes up to sof +
  // 8 exist.
  for (size_t i = 2; i + 9 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      sof = i;
      break;
    }
  }
  ASSERT_NE(sof, 0u);
  // The first two cases break the limit of one side each. The third passes both side checks but
  // needs about 30000 * 30000 * 3 = 2.7 billion bytes, so the size check has to catch it.
  struct Case {
    uint16_t width, height;
    const char* phase;
  } cases[] = {{40000, 16, "279 {mWidth>cnBitmapMaxSide}"},
               {16, 40000, "279 {mHeight>cnBitmapMaxSide}"},
               {30000, 30000, "279 {mDataSize>cnBitmapMaxBytes}"}};
  for (const Case& c : cases) {
    // Behind the marker come two length bytes and one precision byte, then height before width,
    // high byte first: 40000 is written as 9C 40. All four bytes are rewritten for each case, so
    // nothing carries over.
    bytes[sof + 5] = uint8_t(c.height >> 8);
    bytes[sof + 6] = uint8_t(c.height);
    bytes[sof + 7] = uint8_t(c.width >> 8);
    bytes[sof + 8] = uint8_t(c.width);
    cImageJPEG jpeg;
    EXPECT_FALSE(open_bytes(jpeg, bytes));
    EXPECT_EQ(last_failure(jpeg), c.phase);
    EXPECT_FALSE(jpeg.IsOpened());
  }
}

TEST(Jpeg, OpenTwiceFailsWithoutTouchingTheFlow) {
  const std::vector<uint8_t> bytes = img_test::make_jpeg({}, img_test::smooth_rgb);
  cImageJPEG jpeg;
  ASSERT_TRUE(open_bytes(jpeg, bytes));
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(bytes.data(), int64_t(bytes.size()));
  flow.Open();
  EXPECT_FALSE(jpeg.Open(&flow));
  EXPECT_EQ(last_failure(jpeg), "281 {IsOpened}");
  // A position still at 0 shows that the refusal came before any byte was read.
  EXPECT_EQ(flow.Curr(), 0);
}

TEST(Jpeg, PreconditionsOfOpenAndSaveFrom) {
  cImageJPEG jpeg;
  EXPECT_FALSE(jpeg.Open(nullptr));
  EXPECT_EQ(last_failure(jpeg), "279 {flow=NIL}");
  pmk::cMemoryFlow closed;
  EXPECT_FALSE(jpeg.Open(&closed));
  EXPECT_EQ(last_failure(jpeg), "279 {not flow.IsOpened}");
  pmk::cMemoryFlow out;
  out.CreateNew();
  // Each call leaves its later arguments bad as well, which fixes the order of the checks: flow
  // missing, flow closed, source missing, source closed. The same object is reused, so one refusal
  // must not block the next call.
  EXPECT_FALSE(jpeg.SaveFrom(nullptr, nullptr));
  EXPECT_EQ(last_failure(jpeg), "279 {flow=NIL}");
  EXPECT_FALSE(jpeg.SaveFrom(&closed, nullptr));
  EXPECT_EQ(last_failure(jpeg), "279 {not flow.IsOpened}");
  EXPECT_FALSE(jpeg.SaveFrom(&out, nullptr));
  EXPECT_EQ(last_failure(jpeg), "279 {from=NIL}");
  cImageJPEG empty;
  EXPECT_FALSE(jpeg.SaveFrom(&out, &empty));
  EXPECT_EQ(last_failure(jpeg), "279 {not from.IsOpened}");
  // None of the refused saves may have written to the flow that was open.
  EXPECT_EQ(out.Size(), 0);
}

TEST(Jpeg, ShortWritingFlowFailsWithTheLibrarysWriteError) {
  img_test::cPictureImage source(64, 64, kind24BGR);
  for (int y = 0; y < 64; ++y) {
    // The casts wrap the products, for example 7 * 37 = 259 becomes 3, which gives a busy picture
    // that compresses poorly.
    for (int x = 0; x < 64; ++x) source.Picture()->SetPixel(uint32_t(x), uint32_t(y), color_rgb(uint8_t(x * 37), uint8_t(y * 91), uint8_t(x * y)));
  }
  std::vector<uint8_t> room(100);
  // The flow takes 100 bytes, less than a JPEG's tables alone need, so the write fails part way
  // and must surface as the library's own error.
  pmk::cMemoryFlow small = pmk::cMemoryFlow::CreateFixed(1, int64_t(room.size()), room.data());
  ASSERT_TRUE(small.Open());
  cImageJPEG writer(0, 100);
  EXPECT_FALSE(writer.SaveFrom(&small, &source));
  EXPECT_EQ(last_failure(writer),
            "299 {Output file write error --- out of disk space?" + code_text(JERR_FILE_WRITE) + "}");
}

std::vector<double> g_percents;
bool g_answer = true;
// The percentage is stored before the answer is given, so a call that stops the work is recorded
// too. Returning false asks the image to stop.
bool record_progress(pmk::cBase*, double percent) {
  g_percents.push_back(percent);
  return g_answer;
}

TEST(Jpeg, ProgressRisesToHundredAndCanStopTheWork) {
  img_test::jpeg_spec spec;
  spec.width = 64;
  spec.height = 256;
  // A progressive file is decoded in several passes, so the percentage has to keep rising across
  // them instead of starting again with each one.
  spec.progressive = true;
  const std::vector<uint8_t> bytes = img_test::make_jpeg(spec, img_test::smooth_rgb);
  g_percents.clear();
  g_answer = true;
  {
    cImageJPEG jpeg(0, 85, record_progress);
    ASSERT_TRUE(open_bytes(jpeg, bytes)) << last_failure(jpeg);
    // Two entries are the least that give the loop a pair to compare, and they make back() valid.
    // The comparison is strict, so a repeated percentage fails as well.
    ASSERT_GE(g_percents.size(), 2u);
    for (size_t i = 1; i < g_percents.size(); ++i) EXPECT_LT(g_percents[i - 1], g_percents[i]);
    EXPECT_EQ(g_percents.back(), 100.0);
  }
  g_percents.clear();
  g_answer = false;
  {
    cImageJPEG jpeg(0, 85, record_progress);
    EXPECT_FALSE(open_bytes(jpeg, bytes));
    EXPECT_EQ(last_failure(jpeg), "297 {cImageJPEG.Open}");
    img_test::cPictureImage source(64, 64, kind24BGR);
    pmk::cMemoryFlow out;
    out.CreateNew();
    // The same object is used after its stopped Open. The picture to save comes from source, so
    // the writer needs none of its own.
    EXPECT_FALSE(jpeg.SaveFrom(&out, &source));
    EXPECT_EQ(last_failure(jpeg), "297 {cImageJPEG.SaveFrom}");
  }
  // The clone test opens a picture with this same callback, and an answer left at false would stop
  // it.
  g_answer = true;
}

TEST(Jpeg, CloneKeepsTheSettingsAndThePicture) {
  cImageJPEG jpeg(1, 70, record_progress);
  ASSERT_TRUE(open_bytes(jpeg, img_test::make_jpeg({}, img_test::smooth_rgb)));
  std::unique_ptr<cImage> copy(jpeg.Clone(true));
  ASSERT_NE(copy, nullptr);
  // The type is confirmed before the static_cast, which checks nothing itself.
  ASSERT_TRUE(copy->Identify(id_cImageJPEG));
  auto* c = static_cast<cImageJPEG*>(copy.get());
  EXPECT_EQ(c->mDctMethod, 1);
  EXPECT_EQ(c->mQuality, 70);
  EXPECT_EQ(c->mProgress, &record_progress);
  ASSERT_NE(c->Bitmap(0), nullptr);
  // Different addresses with equal bytes show a deep copy. The comparison spans the whole data
  // size, including any row padding.
  EXPECT_NE(c->Bitmap(0), jpeg.Bitmap(0));
  EXPECT_EQ(std::memcmp(c->Bitmap(0)->Data(), jpeg.Bitmap(0)->Data(), size_t(jpeg.Bitmap(0)->DataSize())), 0);
}

}  // namespace
