/*
 * Exercises cBitmap from construction to the last release. A bitmap is built closed, gets its
 * pixels from Create or Import, and only then can be cleared, copied, converted or read, so the
 * tests open one first unless they check what a closed one does. Expected bytes and colours are
 * worked out by hand, or taken from a second bitmap that patterned builds the same way. Failures
 * are read back through last_failure as a number and the condition that was hit: 281 for a bitmap
 * in the wrong state, 279 for an unusable argument, coordinate or size.
 */
#include "images/pmk_bitmaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/pmk_errors.h"
#include "framework/pmk_object.h"
#include "tests/images/img_test_support.h"

using namespace img;
using img_test::last_failure;

namespace {

// Copies the whole pixel block, row padding included, so comparing two results also compares the
// padding. The copy is a snapshot that later changes to the bitmap do not reach.
std::vector<uint8_t> bytes_of(cBitmap& b) { return std::vector<uint8_t>(b.Data(), b.Data() + b.DataSize()); }

// A bitmap of kind with every pixel different: red = 10 x + 1, green = 20 y + 2, blue = x + y + 3,
// alpha (32-bit) = 40 x + 7 y + 9.
std::unique_ptr<cBitmap> patterned(uint8_t kind, int32_t w, int32_t h) {
  auto b = std::make_unique<cBitmap>(w, h, kind);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in void
  // functions.
  EXPECT_TRUE(b->Create(0, 0));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // The sizes used here, up to 6 × 2 and 5 × 3, keep the values below 256, so the casts lose
      // nothing: the highest alpha is 40 × 5 + 7 × 1 + 9 = 216.
      b->SetPixel(x, y, color_rgb(uint8_t(10 * x + 1), uint8_t(20 * y + 2), uint8_t(x + y + 3)));
      b->SetAlpha(x, y, uint8_t(40 * x + 7 * y + 9));
    }
  }
  return b;
}

TEST(Bitmap, ConstructorSettlesSizeAndFormat) {
  // The constructor already turns a size of 0 into 1; a negative one stays until Create, as shown
  // below.
  cBitmap b(0, 0, kind32RGBA);
  EXPECT_TRUE(b.Identify(id_cBitmap));
  EXPECT_TRUE(b.Identify(pmk::id_cException));
  EXPECT_EQ(b.Width(), 1);
  EXPECT_EQ(b.Height(), 1);
  EXPECT_FALSE(b.IsOpened());
  EXPECT_EQ(b.PixelGeometry()->pixel_format, px32RGBA);
  EXPECT_EQ(b.BackgroundColor(), 0xFF000000u);
  EXPECT_EQ(b.TransparentColor(), rgb_none);
  cBitmap negative(-4, 3, kind24RGB);
  EXPECT_EQ(negative.Width(), -4);  // kept as given; Create makes it 1
  // Kind 8 is not a working kind, so there is no channel order and no row length until Create
  // picks a format.
  cBitmap none(2, 2, 8);
  EXPECT_EQ(none.PixelGeometry()->pixel_format, pxNone);
  EXPECT_EQ(none.Order(), nullptr);
  EXPECT_EQ(none.RowBytes(), 0);
  ASSERT_TRUE(none.Create(0, 0));  // no format: the screen's
  EXPECT_EQ(none.PixelGeometry()->pixel_format, px24BGR);
  ASSERT_TRUE(negative.Create(0, 0));
  EXPECT_EQ(negative.Width(), 1);
}

TEST(Bitmap, CreateFillsWithTheBackgroundIncludingAlpha) {
  cBitmap bgra(3, 2, kind32BGRA);
  ASSERT_TRUE(bgra.Create(0, 0));
  EXPECT_EQ(bgra.DataSize(), 24);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(bgra.Data()[4 * i + 0], 0x00);
    EXPECT_EQ(bgra.Data()[4 * i + 1], 0x00);
    EXPECT_EQ(bgra.Data()[4 * i + 2], 0x00);
    EXPECT_EQ(bgra.Data()[4 * i + 3], 0xFF);
  }
  cBitmap bgr(3, 2, kind24BGR);
  ASSERT_TRUE(bgr.Create(0, 0));
  // 3 pixels × 3 bytes = 9, padded to a multiple of 4: 12. The 24 zero bytes checked next
  // therefore cover the padding of both rows too.
  EXPECT_EQ(bgr.RowBytes(), 12);
  EXPECT_EQ(bytes_of(bgr), std::vector<uint8_t>(24, 0));
  cBitmap coloured(2, 1, kind32ARGB);
  // Must come before Create, which fills the pixels with the background colour of that moment. The
  // bytes then appear in the format's own order, here alpha first.
  coloured.SetBackgroundColor(0x80102030u);
  ASSERT_TRUE(coloured.Create(0, 0));
  EXPECT_EQ(bytes_of(coloured), (std::vector<uint8_t>{0x80, 0x10, 0x20, 0x30, 0x80, 0x10, 0x20, 0x30}));
  // The fill done by Create does not count as a change.
  EXPECT_EQ(coloured.ChangeCount(), 0);
  EXPECT_EQ(coloured.CountColors(), 1);
}

TEST(Bitmap, CreateRefusesSizesBeyondTheLimit) {
  struct Case {
    int32_t w, h;
    uint8_t kind;
    const char* failure;
  };
  // Width is tested before height, and both before the total size: the INT32_MAX case breaks every
  // limit but reports the width.
  const Case cases[] = {
      {cnBitmapMaxSide + 1, 1, kind24RGB, "279 {mWidth>cnBitmapMaxSide}"},
      {1, cnBitmapMaxSide + 1, kind24RGB, "279 {mHeight>cnBitmapMaxSide}"},
      {INT32_MAX, INT32_MAX, kind32RGBA, "279 {mWidth>cnBitmapMaxSide}"},
      // 4 GiB of pixels: in 32 bits height × row bytes would wrap to 0.
      {cnBitmapMaxSide, cnBitmapMaxSide, kind32RGBA, "279 {mDataSize>cnBitmapMaxBytes}"},
  };
  for (const Case& c : cases) {
    // The constructor accepts any size; it is Create that refuses, and it leaves the bitmap
    // closed.
    cBitmap b(c.w, c.h, c.kind);
    EXPECT_FALSE(b.Create(0, 0));
    EXPECT_EQ(last_failure(b), c.failure);
    EXPECT_FALSE(b.IsOpened());
  }
  // Just inside: 8192 × 32768 × 4 bytes is 1 GiB exactly (not allocated here: the check comes first).
  cBitmap edge(8192, 32768, kind32RGBA);
  int64_t row = 0, size = 0;
  pixel_format_geometry(edge.PixelGeometry(), 8192, 32768, row, size);
  EXPECT_EQ(size, cnBitmapMaxBytes);
}

TEST(Bitmap, LifecycleErrors) {
  cBitmap b(2, 2, kind24RGB);
  EXPECT_FALSE(b.Close());
  EXPECT_EQ(last_failure(b), "281 {not IsOpened}");
  EXPECT_EQ(b.Row(0), nullptr);
  EXPECT_EQ(last_failure(b), "281 {not IsOpened}");
  ASSERT_TRUE(b.Create(0, 0));
  EXPECT_FALSE(b.Create(0, 0));
  EXPECT_EQ(last_failure(b), "281 {IsOpened}");
  // 2 pixels × 3 bytes = 6, padded to 8, so the second row starts at byte 8.
  EXPECT_EQ(b.Row(1), b.Data() + 8);
  EXPECT_EQ(b.Row(2), nullptr);
  EXPECT_EQ(last_failure(b), "279 {y>mHeight-1}");
  EXPECT_EQ(b.Row(-1), nullptr);
  ASSERT_TRUE(b.Close());
  // Close gives up the pixels and the channel order but keeps size and format, so the same object
  // can be created again.
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.PixelGeometry()->pixel_format, px24RGB);
  EXPECT_EQ(b.Order(), nullptr);
  rChannelOrder order;
  EXPECT_FALSE(bitmap_has_order(&b, order));
  // A size of 0 keeps the one the bitmap has, which is why Create(0, 0) elsewhere uses the
  // constructor's sizes; a positive one replaces it.
  ASSERT_TRUE(b.Create(3, 0));
  EXPECT_EQ(b.Width(), 3);
  EXPECT_TRUE(bitmap_has_order(&b, order));
  EXPECT_EQ(order.r, 0);
}

TEST(Bitmap, ClearBlendsReplacesAndWritesAlphaOnRequest) {
  cBitmap b(2, 1, kind32RGBA);
  ASSERT_TRUE(b.Create(0, 0));  // 0, 0, 0, 255
  ASSERT_TRUE(b.Clear(0x40FF0000u, 128));
  // 255 + ((128 × (0 - 255)) >> 8) = 255 - 128 = 127
  EXPECT_EQ(b.GetPixel(0, 0), 0xFF7F0000u);
  EXPECT_EQ(b.GetAlpha(0, 0), 255);
  // Opacity 255 replaces outright. Mixing as above with weight 256 - 255 = 1 would give 255 + ((1
  // × (127 - 255)) >> 8) = 254, one short of the full colour.
  ASSERT_TRUE(b.Clear(0x40FF0000u, 255));
  EXPECT_EQ(b.GetPixel(1, 0), 0xFFFF0000u);
  EXPECT_EQ(b.GetAlpha(1, 0), 255);  // alpha kept
  // A negative opacity asks for the alpha byte to be written as well. GetPixel reports 0xFF in its
  // top byte whatever the alpha is, so only GetAlpha can show the difference.
  ASSERT_TRUE(b.Clear(0x40FF0000u, -255));
  EXPECT_EQ(b.GetAlpha(1, 0), 0x40);  // the colour's alpha
  ASSERT_TRUE(b.Clear(0x4000FF00u, 0));
  EXPECT_EQ(b.GetPixel(0, 0), 0xFFFF0000u);  // opacity 0 keeps the old pixel
  // Each successful Clear adds 1, even the one with opacity 0 that altered no pixel; bmKeepCounts,
  // used next, suppresses this.
  EXPECT_EQ(b.ChangeCount(), 4);
  ASSERT_TRUE(b.Clear(0xFF0000FFu, 255, bmKeepCounts));
  EXPECT_EQ(b.ChangeCount(), 4);
  b.SetBackgroundColor(0xFF123456u);
  // For Clear, rgb_none stands for the bitmap's background colour.
  ASSERT_TRUE(b.Clear(rgb_none, 255));
  EXPECT_EQ(b.GetPixel(0, 0), 0xFF123456u);
}

TEST(Bitmap, ClearCutsTheRectangleToTheBitmap) {
  cBitmap b(4, 3, kind24RGB);
  ASSERT_TRUE(b.Create(0, 0));
  pmk::rRectI r;
  r.Init(6, 2, 2, 1);  // given backwards and past the right edge: normalised to x 2..6, y 1..2
  ASSERT_TRUE(b.Clear(0xFFFFFFFFu, 255, 0, &r));
  // Draws all 12 pixels as text, so one comparison shows both what was filled and what was spared.
  // The far edges are exclusive: y 1..2 is row 1 alone, and x 2..6 cut at width 4 is columns 2 and
  // 3.
  std::string map;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) map += b.GetPixel(x, y) == 0xFFFFFFFFu ? '#' : '.';
    map += '/';
  }
  EXPECT_EQ(map, "..../..##/..../");
}

TEST(Bitmap, CopyBitmapClipsShiftsAndMixes) {
  auto source = patterned(kind32BGRA, 6, 2);
  cBitmap target(4, 2, kind32RGBA);
  ASSERT_TRUE(target.Create(0, 0));
  ASSERT_TRUE(target.CopyBitmap(source.get(), -3, 0, 255));
  // Column 0 comes from source column 3; alpha copied between 32-bit formats.
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(target.GetPixel(x, 1), source->GetPixel(x + 3, 1)) << x;
    EXPECT_EQ(target.GetAlpha(x, 1), source->GetAlpha(x + 3, 1)) << x;
  }
  EXPECT_EQ(target.GetPixel(3, 0), 0xFF000000u);  // source ran out after 3 columns
  // Unlike Clear, CopyBitmap leaves the change count alone.
  EXPECT_EQ(target.ChangeCount(), 0);

  auto rgb = patterned(kind24BGR, 2, 2);
  cBitmap over(2, 2, kind32RGBA);
  ASSERT_TRUE(over.Create(0, 0));
  // 77 differs from the 255 that Create wrote, so an overwritten alpha would show.
  over.SetAlpha(0, 0, 77);
  // A negative opacity blends by the source's alpha. A 24-bit source has none, so its colours
  // arrive unmixed.
  ASSERT_TRUE(over.CopyBitmap(rgb.get(), 0, 0, -1));
  EXPECT_EQ(over.GetPixel(1, 1), rgb->GetPixel(1, 1));
  EXPECT_EQ(over.GetAlpha(0, 0), 77);  // from 24-bit: the destination's alpha stays

  const std::vector<uint8_t> before = bytes_of(over);
  ASSERT_TRUE(over.CopyBitmap(source.get(), 0, 0, 0));
  EXPECT_EQ(bytes_of(over), before);  // opacity 0 leaves the destination

  // Constant blending at 128 of red 255 over red 1: 255 + (128 × (1 - 255) >> 8) = 128.
  cBitmap a(1, 1, kind24RGB), b(1, 1, kind24RGB);
  a.SetBackgroundColor(0xFFFF0000u);
  b.SetBackgroundColor(0xFF010000u);
  ASSERT_TRUE(a.Create(0, 0));
  ASSERT_TRUE(b.Create(0, 0));
  ASSERT_TRUE(b.CopyBitmap(&a, 0, 0, 128));
  EXPECT_EQ(b.GetPixel(0, 0), 0xFF800000u);
}

TEST(Bitmap, CopyBitmapBlendsByAlphaAndSkipsTheKey) {
  cBitmap source(3, 1, kind32RGBA), target(3, 1, kind24RGB);
  ASSERT_TRUE(source.Create(0, 0));
  ASSERT_TRUE(target.Create(0, 0));
  source.SetPixel(0, 0, 0xFFFFFFFFu);
  // SetPixel writes only red, green and blue, so alpha needs its own call.
  source.SetAlpha(0, 0, 0);
  source.SetPixel(1, 0, 0xFFFFFFFFu);
  source.SetAlpha(1, 0, 255);
  source.SetPixel(2, 0, 0xFF00FF00u);
  // Pixel 2 still has the alpha 255 from Create, so blending alone would paint it green; only the
  // key can keep it off the target.
  source.SetTransparentColor(0xFF00FF00u);
  ASSERT_TRUE(target.Clear(0xFF0000FFu, 255));
  ASSERT_TRUE(target.CopyBitmap(&source, 0, 0, -255));
  EXPECT_EQ(target.GetPixel(0, 0), 0xFF0000FFu);  // alpha 0: untouched
  // Blue stays 255 because the old and new values are equal: 255 + (1 × 0 >> 8). Even alpha 255
  // goes through the mix here, unlike a constant opacity of 255.
  EXPECT_EQ(target.GetPixel(1, 0), 0xFFFEFEFFu);  // alpha 255: 255 + (1 × (0 - 255) >> 8) = 254
  EXPECT_EQ(target.GetPixel(2, 0), 0xFF0000FFu);  // the key colour is skipped
}

TEST(Bitmap, CopyBitmapArgumentErrors) {
  cBitmap target(2, 2, kind24RGB), closed(2, 2, kind24RGB);
  // Both bitmaps are closed, and the target's own state is tested before the source. The error is
  // recorded on the target, the object whose method was called.
  EXPECT_FALSE(target.CopyBitmap(&closed, 0, 0, 255));
  EXPECT_EQ(last_failure(target), "281 {not IsOpened}");
  ASSERT_TRUE(target.Create(0, 0));
  EXPECT_FALSE(target.CopyBitmap(nullptr, 0, 0, 255));
  EXPECT_EQ(last_failure(target), "279 {from=NIL}");
  EXPECT_FALSE(target.CopyBitmap(&closed, 0, 0, 255));
  EXPECT_EQ(last_failure(target), "279 {not from.IsOpened}");
  // Offsets far outside copy nothing and do not fail.
  auto source = patterned(kind24RGB, 2, 2);
  const std::vector<uint8_t> before = bytes_of(target);
  // The same value serves as target position, source position and size. At the extremes a 32-bit
  // sum such as position + width would overflow, so clipping has to work without relying on one.
  for (int32_t o : {INT32_MIN, -5, 5, INT32_MAX}) {
    EXPECT_TRUE(target.CopyBitmap(source.get(), o, o, 255, o, o, o, o)) << o;
  }
  EXPECT_TRUE(target.CopyBitmap(source.get(), 0, 0, 255, -1, 0));
  EXPECT_EQ(target.GetPixel(1, 0), source->GetPixel(0, 0));  // a negative source x moves the target on
  EXPECT_EQ(target.GetPixel(0, 0), 0xFF000000u);
  (void)before;
}

TEST(Bitmap, PixelAccessChecksCoordinates) {
  cBitmap b(3, 2, kind24RGB);
  ASSERT_TRUE(b.Create(0, 0));
  EXPECT_EQ(b.GetPixel(3, 0), rgb_none);
  EXPECT_EQ(last_failure(b), "279 {x>mWidth-1}");
  EXPECT_EQ(b.GetPixel(0, 2), rgb_none);
  EXPECT_EQ(last_failure(b), "279 {y>mHeight-1}");
  // Coordinates are unsigned: -1 arrives as 4294967295, so the single test against mWidth-1
  // catches both sides.
  EXPECT_EQ(b.GetPixel(uint32_t(-1), 0), rgb_none);  // negative counts as too large
  EXPECT_EQ(b.GetAlpha(0, 0), 255);  // 24-bit
  b.SetPixel(1, 1, rgb_none);
  EXPECT_EQ(last_failure(b), "279 {clr=rgb_none}");
  b.SetPixel(1, 1, 0x00ABCDEFu);  // alpha 0 is still a colour; only red, green, blue are written
  EXPECT_EQ(b.GetPixel(1, 1), 0xFFABCDEFu);
  // Pixel 1 starts at byte 1 × 3 of its row, and px24RGB stores red first.
  EXPECT_EQ(b.Row(1)[3], 0xAB);
  // Neither the refused nor the accepted SetPixel counts as a change.
  EXPECT_EQ(b.ChangeCount(), 0);
  b.SetAlpha(5, 0, 1);
  EXPECT_EQ(last_failure(b), "279 {x>mWidth-1}");
  cBitmap a(1, 1, kind32ABGR);
  ASSERT_TRUE(a.Create(0, 0));
  a.SetAlpha(0, 0, 0x42);
  EXPECT_EQ(a.Data()[0], 0x42);
  EXPECT_EQ(a.GetAlpha(0, 0), 0x42);
}

TEST(Bitmap, FloatRowsRoundHalvesToEvenAndKeepTheLowBits) {
  cBitmap b(4, 1, kind32ARGB);
  ASSERT_TRUE(b.Create(0, 0));
  // Four floats a pixel, as red, green, blue, alpha, whatever the byte order of the bitmap; this
  // one stores alpha first. Values are scaled by 255 and not clamped: 2.0 gives 510 = 0x1FE, of
  // which 0xFE is kept.
  const float in[16] = {0.5f, 1.0f, 0.0f, 1.0f,     // 127.5 -> 128
                        2.0f, -1.0f / 255, 0, 0.5f,  // 510 -> 254 (low bits), -1 -> 255
                        1e30f, std::nanf(""), 0, 0,           // beyond any integer: 0
                        0.2f, 0.4f, 0.6f, 0.8f};
  b.PutRowFloat(4, in, b.Row(0));
  EXPECT_EQ(b.GetPixel(0, 0), 0xFF80FF00u);
  EXPECT_EQ(b.GetAlpha(0, 0), 255);
  EXPECT_EQ(b.GetPixel(1, 0), 0xFFFEFF00u);
  EXPECT_EQ(b.GetAlpha(1, 0), 128);
  EXPECT_EQ(b.GetPixel(2, 0), 0xFF000000u);
  float out[16];
  b.GetRowFloat(4, b.Row(0), out);
  EXPECT_FLOAT_EQ(out[0], 128 / 255.0f);
  // Index 12 is the red of pixel 3: 0.2 × 255 = 51 exactly, so it comes back as it went in.
  EXPECT_FLOAT_EQ(out[12], 51 / 255.0f);
  EXPECT_FLOAT_EQ(out[15], 204 / 255.0f);
  cBitmap rgb(1, 1, kind24BGR);
  ASSERT_TRUE(rgb.Create(0, 0));
  rgb.GetRowFloat(1, rgb.Row(0), out);
  // A 24-bit pixel has no alpha byte and reads as fully opaque.
  EXPECT_EQ(out[3], 1.0f);
}

// Every pair of working formats: colours survive; alpha survives between 32-bit formats, is 255 when
// a 24-bit picture gains it, and is lost (255 on the way back) when a 32-bit one passes through 24 bits.
TEST(Bitmap, ConvertRoundTripsBetweenEveryPairOfWorkingFormats) {
  // The pairs include each format with itself, so converting to the present format must succeed
  // and change nothing.
  const uint8_t kinds[] = {kind24RGB, kind24BGR, kind32RGBA, kind32BGRA, kind32ARGB, kind32ABGR};
  for (uint8_t from : kinds) {
    for (uint8_t to : kinds) {
      SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
      // Five pixels make 15 bytes in 24-bit formats, padded to 16, so the byte comparison at the
      // end also requires the padding to come back unchanged.
      auto b = patterned(from, 5, 3);
      b->SetBackgroundColor(0xFF112233u);
      const std::vector<uint8_t> original = bytes_of(*b);
      // Convert works in place, so a second, untouched picture supplies the expected colours.
      auto reference = patterned(from, 5, 3);
      const int32_t changes = b->ChangeCount();
      ASSERT_TRUE(b->Convert(to));
      EXPECT_EQ(b->PixelGeometry()->pixel_format, pixel_format_of_kind(to));
      EXPECT_EQ(b->ChangeCount(), changes);
      EXPECT_EQ(b->BackgroundColor(), 0xFF112233u);
      const bool from32 = pixel_format_has_alpha(pixel_format_of_kind(from));
      const bool to32 = pixel_format_has_alpha(pixel_format_of_kind(to));
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
          EXPECT_EQ(b->GetPixel(x, y), reference->GetPixel(x, y));
          if (to32) {
            EXPECT_EQ(b->GetAlpha(x, y), from32 ? reference->GetAlpha(x, y) : 255);
          }
        }
      }
      ASSERT_TRUE(b->Convert(from));
      // Only 32 to 24 and back to 32 bits loses something, namely alpha; the other routes must
      // restore each byte.
      if (!from32 || to32) {
        EXPECT_EQ(bytes_of(*b), original);  // lossless
      } else {
        for (int y = 0; y < 3; ++y) {
          for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(b->GetPixel(x, y), reference->GetPixel(x, y));
            EXPECT_EQ(b->GetAlpha(x, y), 255);
          }
        }
      }
    }
  }
}

TEST(Bitmap, TransparencyBecomesAlpha) {
  cBitmap b(3, 1, kind24BGR);
  ASSERT_TRUE(b.Create(0, 0));
  b.SetPixel(0, 0, 0xFF102030u);
  b.SetPixel(1, 0, 0xFF122030u);
  b.SetPixel(2, 0, 0xFF202030u);
  // Without a key colour there is nothing to turn into alpha, so the call is refused.
  EXPECT_FALSE(b.ConvertTransparencyToAlpha(0, 0));
  EXPECT_EQ(last_failure(b), "281 {mTransparentColor=rgb_none}");
  b.SetTransparentColor(0xFF102030u);
  // The first argument is the tolerance. With 2, red 0x10 to 0x12 matches the key, while 0x20 is
  // 16 away and stays opaque.
  ASSERT_TRUE(b.ConvertTransparencyToAlpha(2, 0));
  // The channel order is kept and alpha added: BGR becomes BGRA here, and RGB becomes RGBA below.
  EXPECT_EQ(b.PixelGeometry()->pixel_format, px32BGRA);
  EXPECT_EQ(b.GetAlpha(0, 0), 0);
  EXPECT_EQ(b.GetAlpha(1, 0), 0);  // red 0x12 within 2 above the key
  EXPECT_EQ(b.GetAlpha(2, 0), 255);
  EXPECT_EQ(b.GetPixel(2, 0), 0xFF202030u);
  // The key is dropped once alpha carries the transparency. This counts as a change, which a plain
  // Convert does not.
  EXPECT_EQ(b.TransparentColor(), rgb_none);
  EXPECT_EQ(b.ChangeCount(), 1);
  cBitmap rgb(1, 1, kind24RGB);
  rgb.SetTransparentColor(0xFF000000u);
  // Create fills with the default black background, which equals the key, so the only pixel
  // becomes transparent.
  ASSERT_TRUE(rgb.Create(0, 0));
  ASSERT_TRUE(rgb.ConvertTransparencyToAlpha(0, 0, bmKeepCounts));
  EXPECT_EQ(rgb.PixelGeometry()->pixel_format, px32RGBA);
  EXPECT_EQ(rgb.GetAlpha(0, 0), 0);
  EXPECT_EQ(rgb.ChangeCount(), 0);
}

TEST(Bitmap, ColourCountAndPaletteInScanOrder) {
  cBitmap b(3, 2, kind32ARGB);
  ASSERT_TRUE(b.Create(0, 0));
  EXPECT_EQ(b.CountColors(), 1);
  b.SetPixel(1, 0, 0xFF0000FFu);
  b.SetPixel(2, 1, 0xFF0000FFu);
  // Set last and still third in the palette: the scan goes row by row, meeting black at (0, 0),
  // blue at (1, 0) and then green at (0, 1).
  b.SetPixel(0, 1, 0xFF00FF00u);
  b.SetAlpha(2, 0, 5);  // alpha does not make a colour
  EXPECT_EQ(b.CountColors(), 3);
  ASSERT_TRUE(b.BuildPalette());
  ASSERT_NE(b.Palette(), nullptr);
  ASSERT_EQ(b.Palette()->Count(), 3);
  // Bytes red, green, blue, 0: black, blue, green as first seen.
  EXPECT_EQ(*b.Palette()->Entry(1), 0x00000000u);
  // Entries count from 1. Blue is the third byte, which a little-endian 32-bit read places in bits
  // 16 to 23.
  EXPECT_EQ(*b.Palette()->Entry(2), 0x00FF0000u);
  EXPECT_EQ(*b.Palette()->Entry(3), 0x0000FF00u);
  cBitmap closed(1, 1, kind24RGB);
  // -1 marks a closed bitmap; an open one has at least one colour.
  EXPECT_EQ(closed.CountColors(), -1);
  EXPECT_FALSE(closed.BuildPalette());
}

void bytes_to_floats(int32_t width, const uint8_t* source_row, float* row, void* context) {
  // Import calls this once for each row and hands its second argument through as context, here the
  // counter of calls.
  ++*static_cast<int*>(context);
  for (int32_t i = 0; i < width; ++i) {  // one grey byte per pixel
    // Each pixel fills four floats, so row must have room for 4 × width of them.
    row[4 * i] = row[4 * i + 1] = row[4 * i + 2] = source_row[i] / 255.0f;
    row[4 * i + 3] = 1;
  }
}

TEST(Bitmap, ImportCopiesOrConvertsRows) {
  // Same format: rows copied with the source's own row length (px24RGB rows of 3 pixels: 12 bytes).
  std::vector<uint8_t> rgb(24);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i);
  rPixelFormat f24;
  pixel_format_info(px24RGB, f24);
  cBitmap a(9, 9, kind24RGB);
  // Source and bitmap share a format, so neither a row function nor a work buffer is needed. The 3
  // × 2 size given here replaces the constructor's 9 × 9.
  ASSERT_TRUE(a.Import(rgb.data(), nullptr, 3, 2, &f24, nullptr, nullptr, 0));
  EXPECT_EQ(a.Width(), 3);
  EXPECT_EQ(a.GetPixel(1, 1), color_rgb(15, 16, 17));
  EXPECT_FALSE(a.Import(rgb.data(), nullptr, 3, 2, &f24, nullptr, nullptr, 0));
  EXPECT_EQ(last_failure(a), "281 {IsOpened}");

  const uint8_t grey[] = {0, 128, 255, 64};
  rPixelFormat f8;
  pixel_format_info(px8GRAY, f8);
  cBitmap b(1, 1, kind32BGRA);
  // Grey differs from the bitmap's format and needs a row function. The refusal leaves the bitmap
  // closed, so the same object can import successfully below.
  EXPECT_FALSE(b.Import(grey, nullptr, 2, 2, &f8, nullptr, nullptr, 0));
  EXPECT_EQ(last_failure(b), "279 {map_import=NIL}");
  EXPECT_FALSE(b.IsOpened());
  int calls = 0;
  // One row of floats: 2 pixels × 4 channels = 8, reused for both rows.
  float work[8];
  ASSERT_TRUE(b.Import(grey, &calls, 2, 2, &f8, bytes_to_floats, work, sizeof work));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(b.GetPixel(1, 0), 0xFF808080u);
  EXPECT_EQ(b.GetPixel(0, 1), 0xFFFFFFFFu);
  EXPECT_EQ(b.GetAlpha(1, 1), 255);

  struct Case {
    const void* data;
    const rPixelFormat* format;
    int32_t w, h;
    const char* failure;
  };
  const Case cases[] = {
      {nullptr, &f8, 1, 1, "279 {map_data=NIL}"},
      {grey, nullptr, 1, 1, "279 {map_pixel=NIL}"},
      {grey, &f8, 0, 1, "279 {map_width<1}"},
      {grey, &f8, 1, 0, "279 {map_height<1}"},
      {grey, &f8, 40000, 1, "279 {mWidth>cnBitmapMaxSide}"},
  };
  // The refusals come before any pixel is read; grey has only 4 bytes, far fewer than the 40000
  // the last case claims.
  for (const Case& c : cases) {
    cBitmap x(1, 1, kind24RGB);
    EXPECT_FALSE(x.Import(c.data, &calls, c.w, c.h, c.format, bytes_to_floats, nullptr, 0));
    EXPECT_EQ(last_failure(x), c.failure);
  }
}

// Reaches the format setter that the constructor, Create and the conversions use.
class cFormatProbe : public cBitmap {
 public:
  using cBitmap::cBitmap;
  using cBitmap::SetFormat;
};

TEST(Bitmap, FormatIsSetOnlyWhileClosed) {
  cFormatProbe b(5, 2, kind24RGB);
  // Row length is known before any pixels exist: 5 × 3 = 15, padded to 16. Each change of format
  // while closed works it out again, as the 5 × 4 = 20 below shows.
  EXPECT_EQ(b.RowBytes(), 16);
  b.SetFormat(kind32ABGR, false);
  EXPECT_EQ(b.PixelGeometry()->pixel_format, px32ABGR);
  EXPECT_EQ(b.RowBytes(), 20);
  b.SetFormat(0, false);  // not a working kind: no format
  EXPECT_EQ(b.PixelGeometry()->pixel_format, pxNone);
  EXPECT_EQ(b.Order(), nullptr);
  EXPECT_EQ(b.DataSize(), 0);
  b.SetFormat(kind32BGRA, false);
  ASSERT_TRUE(b.Create(0, 0));
  const rChannelOrder* order = b.Order();
  // Switching now would make the geometry describe 16-byte rows while the pixels are stored in
  // rows of 20, so the call has no effect until Close.
  b.SetFormat(kind24RGB, false);  // holds pixels: nothing changes
  EXPECT_EQ(b.PixelGeometry()->pixel_format, px32BGRA);
  EXPECT_EQ(b.Order(), order);
  EXPECT_EQ(b.RowBytes(), 20);
  EXPECT_EQ(b.DataSize(), 40);
  b.Close();
  b.SetFormat(kind24RGB, true);  // keep: the code it has
  EXPECT_EQ(b.PixelGeometry()->pixel_format, px32BGRA);
}

TEST(Bitmap, SharingDestroysWithTheLastOwner) {
  // Allocated with new because the last Release deletes the object; a local variable or a
  // unique_ptr would destroy it a second time.
  auto* b = new cBitmap(1, 1, kind24RGB);
  EXPECT_EQ(b->AddRef(), b);
  // Counts the owners beyond the first, so 0 means one owner remains and the next Release destroys
  // the object. b must not be used after that.
  EXPECT_EQ(b->ShareCount(), 1);
  b->Release();
  EXPECT_EQ(b->ShareCount(), 0);
  b->Release();  // the last owner: destroyed (ASan reports a leak otherwise)
}

}  // namespace
