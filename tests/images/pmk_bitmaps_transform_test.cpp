#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "images/pmk_bitmaps.h"
#include "tests/images/img_test_support.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

using namespace img;
using img_test::last_failure;

namespace {

// A one-row (or more) bitmap whose pixel (x, y) has red = x and green = y, so that a result names the
// source pixel each destination pixel came from.
std::unique_ptr<cBitmap> indexed(int32_t w, int32_t h, uint8_t kind = kind24RGB) {
  auto b = std::make_unique<cBitmap>(w, h, kind);
  EXPECT_TRUE(b->Create(0, 0));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) b->SetPixel(x, y, color_rgb(uint8_t(x), uint8_t(y), 200));
  }
  return b;
}

std::string columns(cBitmap& b, int32_t y = 0) {
  std::string s;
  for (int32_t x = 0; x < b.Width(); ++x) {
    const tColor c = b.GetPixel(x, y);
    s += (x ? " " : "") + std::to_string(c >> 16 & 0xFF);
  }
  return s;
}

std::string rows(cBitmap& b, int32_t x = 0) {
  std::string s;
  for (int32_t y = 0; y < b.Height(); ++y) s += (y ? " " : "") + std::to_string(b.GetPixel(x, y) >> 8 & 0xFF);
  return s;
}

TEST(BitmapTransform, PlainCloneCopiesPixelsPaletteColoursAndCounts) {
  auto b = indexed(3, 2);
  b->SetBackgroundColor(0xFF010203u);
  b->SetTransparentColor(0xFF040506u);
  ASSERT_TRUE(b->BuildPalette());
  b->MarkChanged();
  ASSERT_TRUE(b->Resize(4, 2, bmNearest));
  std::unique_ptr<cBitmap> c(b->Clone(0, 0, bmNearest));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Width(), 4);
  EXPECT_EQ(std::memcmp(c->Data(), b->Data(), size_t(b->DataSize())), 0);
  EXPECT_EQ(c->BackgroundColor(), 0xFF010203u);
  EXPECT_EQ(c->TransparentColor(), 0xFF040506u);
  EXPECT_EQ(c->ChangeCount(), b->ChangeCount());
  EXPECT_EQ(c->ResizeCount(), 1);
  EXPECT_EQ(c->PixelGeometry()->pixel_format, px24RGB);
  EXPECT_EQ(c->Order(), b->Order());
  EXPECT_EQ(c->Palette(), nullptr);  // Resize does not carry the palette

  auto p = indexed(2, 2);
  ASSERT_TRUE(p->BuildPalette());
  std::unique_ptr<cBitmap> q(p->Clone(2, 2, bmResize));  // same size: plain copy, palette included
  ASSERT_NE(q, nullptr);
  ASSERT_NE(q->Palette(), nullptr);
  EXPECT_NE(q->Palette(), p->Palette());
  EXPECT_EQ(q->Palette()->Count(), 4);
}

TEST(BitmapTransform, OperationChoiceAndArgumentErrors) {
  auto b = indexed(4, 4);
  EXPECT_EQ(b->Clone(2, 2, 0), nullptr);
  EXPECT_EQ(last_failure(*b), "279 {wrong_resize_operation}");
  EXPECT_EQ(b->Clone(0, 3, bmBilinear), nullptr);
  EXPECT_EQ(last_failure(*b), "279 {width<1}");
  EXPECT_EQ(b->Clone(3, -1, bmNearest), nullptr);
  EXPECT_EQ(last_failure(*b), "279 {height<1}");
  EXPECT_EQ(b->Clone(0, 0, bmBlank), nullptr);
  EXPECT_EQ(last_failure(*b), "279 {width<1}");
  EXPECT_EQ(b->Clone(cnBitmapMaxSide + 1, 1, bmBlank), nullptr);
  EXPECT_EQ(last_failure(*b), "279 {mWidth>cnBitmapMaxSide}");
  EXPECT_FALSE(b->Resize(cnBitmapMaxSide, cnBitmapMaxSide, bmNearest));
  EXPECT_EQ(last_failure(*b), "279 {mDataSize>cnBitmapMaxBytes}");
  EXPECT_EQ(b->Width(), 4);
  std::unique_ptr<cBitmap> tiny(b->Clone(0, 0, bmTile));  // crop and tile count 0 as 1
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(tiny->Width(), 1);

  EXPECT_FALSE(b->Resize(0, 3, bmNearest));
  EXPECT_EQ(last_failure(*b), "279 {width<1}");
  ASSERT_TRUE(b->Resize(2, 2, 0));  // no operation bit: bilinear
  EXPECT_EQ(b->Width(), 2);
  EXPECT_EQ(b->ResizeCount(), 1);
  EXPECT_EQ(b->ChangeCount(), 0);
  const std::vector<uint8_t> before(b->Data(), b->Data() + b->DataSize());
  for (uint16_t flags : {0, 1, 2, 4, 8, 16, 32}) {
    ASSERT_TRUE(b->Resize(2, 2, flags));  // the same size: nothing at all happens
    EXPECT_EQ(b->ResizeCount(), 1);
  }
  EXPECT_EQ(std::vector<uint8_t>(b->Data(), b->Data() + b->DataSize()), before);
  ASSERT_TRUE(b->Resize(3, 3, bmNearest | bmKeepCounts));
  EXPECT_EQ(b->ResizeCount(), 1);
  cBitmap closed(2, 2, kind24RGB);
  EXPECT_EQ(closed.Clone(0, 0, bmResize), nullptr);
  EXPECT_EQ(last_failure(closed), "281 {not IsOpened}");
}

TEST(BitmapTransform, NearestEnlargesInBlocksAndShrinksInSteps) {
  auto two = indexed(2, 1);
  std::unique_ptr<cBitmap> five(two->Clone(5, 1, bmNearest));
  ASSERT_NE(five, nullptr);
  // Ratio 2.5: blocks of round(3.0) = 3 from column 0 and from column trunc(2.5) = 2; B wins the overlap.
  EXPECT_EQ(columns(*five), "0 0 1 1 1");
  EXPECT_EQ(five->RowBytes(), 16);
  EXPECT_EQ(five->Data()[15], 0);  // row padding is defined even though the block is not cleared

  auto ten = indexed(10, 10);
  std::unique_ptr<cBitmap> four(ten->Clone(4, 4, bmNearest));
  ASSERT_NE(four, nullptr);
  // Step 10 × 65536 div 4 = 163840: columns 0, 2.5, 5, 7.5 truncated.
  EXPECT_EQ(columns(*four), "0 2 5 7");
  EXPECT_EQ(rows(*four), "0 2 5 7");

  std::unique_ptr<cBitmap> wide(indexed(3, 4)->Clone(6, 2, bmNearest));  // one axis up, one down: steps
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(columns(*wide), "0 0 1 1 2 2");
  EXPECT_EQ(rows(*wide), "0 2");
}

TEST(BitmapTransform, BilinearWeightsSumToOneInFixedPoint) {
  // Each source corner carries 128 in its own channel, so a destination channel reads weight × 128 >> 15.
  cBitmap s(2, 2, kind32RGBA);
  s.SetBackgroundColor(0x00000000u);
  ASSERT_TRUE(s.Create(0, 0));
  s.SetPixel(0, 0, 0xFF800000u);  // upper left: red
  s.SetPixel(1, 0, 0xFF008000u);  // upper right: green
  s.SetPixel(0, 1, 0xFF000080u);  // lower left: blue
  s.SetPixel(1, 1, 0xFF000001u);
  s.SetAlpha(1, 1, 128);          // lower right: alpha
  std::unique_ptr<cBitmap> d(s.Clone(4, 4, bmBilinear));
  ASSERT_NE(d, nullptr);
  // Steps (1 << 15) div 4 = 8192; at (1, 1) fx = fy = 8192: weights 18432, 6144, 6144, 2048.
  EXPECT_EQ(d->GetPixel(1, 1), color_rgb(18432 * 128 >> 15, 6144 * 128 >> 15, (6144 * 128 + 2048 * 1) >> 15));
  EXPECT_EQ(d->GetAlpha(1, 1), 2048 * 128 >> 15);
  EXPECT_EQ(d->GetPixel(0, 0), 0xFF800000u);  // X = Y = 0: the upper left pixel alone

  // One pixel wide or high: the neighbour is the pixel itself.
  auto line = indexed(1, 3);
  std::unique_ptr<cBitmap> stretched(line->Clone(4, 3, bmBilinear));
  ASSERT_NE(stretched, nullptr);
  EXPECT_EQ(columns(*stretched), "0 0 0 0");
}

// 32-bit pictures are mixed four channels at a time, 24-bit ones byte by byte: both must give the
// same colours for the same picture, at every fraction.
TEST(BitmapTransform, BilinearGivesTheSameColoursInEveryFormat) {
  cBitmap wide(7, 5, kind32ABGR);
  ASSERT_TRUE(wide.Create(0, 0));
  uint32_t x = 2463534242u;
  for (int64_t i = 0; i < wide.DataSize(); ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    wide.Data()[i] = uint8_t(x);
  }
  std::unique_ptr<cBitmap> narrow(wide.Clone(0, 0, bmResize));
  ASSERT_TRUE(narrow->Convert(kind24BGR));
  for (auto size : {std::pair{13, 11}, std::pair{3, 2}, std::pair{29, 5}}) {
    std::unique_ptr<cBitmap> a(wide.Clone(size.first, size.second, bmBilinear));
    std::unique_ptr<cBitmap> b(narrow->Clone(size.first, size.second, bmBilinear));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int32_t y = 0; y < size.second; ++y) {
      for (int32_t i = 0; i < size.first; ++i) ASSERT_EQ(a->GetPixel(i, y), b->GetPixel(i, y)) << i << "," << y;
    }
  }
}

TEST(BitmapTransform, CropAndPlaceCentresAndFillsMargins) {
  auto s = indexed(10, 10, kind32BGRA);
  s->SetBackgroundColor(0x80FFFFFFu);
  std::unique_ptr<cBitmap> d(s->Clone(20, 6, bmCrop));
  ASSERT_NE(d, nullptr);
  // dx = (20 - 10) / 2 = 5; dy = (6 - 10) / 2 = -2: source rows 2..7.
  EXPECT_EQ(rows(*d, 5), "2 3 4 5 6 7");
  EXPECT_EQ(d->GetPixel(4, 0), 0xFFFFFFFFu);
  EXPECT_EQ(d->GetAlpha(4, 0), 0x80);
  EXPECT_EQ(d->GetPixel(15, 3), 0xFFFFFFFFu);
  EXPECT_EQ(d->GetPixel(14, 3), color_rgb(9, 5, 200));

  std::unique_ptr<cBitmap> cleared(s->Clone(20, 6, bmCrop | bmClearMargins | bmRight | bmBottom, 2, 3, 4, 2));
  ASSERT_NE(cleared, nullptr);
  // The 4 × 2 rectangle at (2, 3) sits in the lower right corner; margins get alpha 0.
  EXPECT_EQ(cleared->GetPixel(16, 4), color_rgb(2, 3, 200));
  EXPECT_EQ(cleared->GetPixel(19, 5), color_rgb(5, 4, 200));
  EXPECT_EQ(cleared->GetAlpha(15, 5), 0);
  EXPECT_EQ(cleared->GetAlpha(16, 3), 0);

  std::unique_ptr<cBitmap> left_top(s->Clone(3, 3, bmCrop | bmLeft | bmTop, 8, 8));
  ASSERT_NE(left_top, nullptr);
  EXPECT_EQ(left_top->GetPixel(1, 1), color_rgb(9, 9, 200));
  EXPECT_EQ(left_top->GetPixel(2, 2), 0xFFFFFFFFu);  // only 2 × 2 left in the source
}

TEST(BitmapTransform, TilingWrapsWithNonNegativeRemainders) {
  auto s = indexed(3, 2);
  std::unique_ptr<cBitmap> d(s->Clone(7, 3, bmTile, 1, 0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(columns(*d), "1 2 0 1 2 0 1");
  EXPECT_EQ(rows(*d), "0 1 0");
  std::unique_ptr<cBitmap> back(s->Clone(4, 2, bmTile, -1, -7));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(columns(*back), "2 0 1 2");
  EXPECT_EQ(rows(*back), "1 0");
}

TEST(BitmapTransform, BlankCanvasHasTheBackground) {
  auto s = indexed(2, 2, kind32ARGB);
  s->SetBackgroundColor(0x20304050u);
  std::unique_ptr<cBitmap> d(s->Clone(3, 1, bmBlank));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetPixel(2, 0), 0xFF304050u);
  EXPECT_EQ(d->GetAlpha(2, 0), 0x20);
}

// A picture to look at: a 4 × 4 checker scaled up by both filters and tiled.
TEST(BitmapTransform, ScaledCheckerLooksRight) {
  cBitmap s(4, 4, kind32RGBA);
  ASSERT_TRUE(s.Create(0, 0));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) s.SetPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : color_rgb(uint8_t(60 * x), 40, uint8_t(60 * y)));
  }
  const auto dir = test_support::test_output_dir();
  struct Out {
    const char* name;
    uint16_t flags;
  };
  for (const Out& o : {Out{"bitmap_nearest_64.png", bmNearest}, Out{"bitmap_bilinear_64.png", bmBilinear},
                       Out{"bitmap_tile_64.png", bmTile}}) {
    std::unique_ptr<cBitmap> d(s.Clone(64, 64, o.flags, 1, 1));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(test_support::write_png(dir / o.name, 64, 64, d->Data(), int(d->RowBytes()),
                                        test_support::png_layout::rgba32));
  }
  std::unique_ptr<cBitmap> nearest(s.Clone(64, 64, bmNearest));
  // Ratio 16: each source pixel fills a 16 × 16 block (16.5 rounds to even 16).
  EXPECT_EQ(nearest->GetPixel(15, 15), s.GetPixel(0, 0));
  EXPECT_EQ(nearest->GetPixel(16, 15), s.GetPixel(1, 0));
}

}  // namespace
