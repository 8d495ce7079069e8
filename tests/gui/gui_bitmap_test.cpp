#include "gui/gui_bitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

namespace {

using gui::TBitmap;

std::array<int, 4> px(const TBitmap& b, int x, int y) {
  const std::uint8_t* p = b.ScanLine(y) + x * b.BytesPerPixel();
  return {p[0], p[1], p[2], b.BytesPerPixel() == 4 ? p[3] : -1};
}

void set_px(TBitmap& b, int x, int y, std::array<int, 4> v) {
  std::uint8_t* p = b.ScanLine(y) + x * b.BytesPerPixel();
  for (int i = 0; i < b.BytesPerPixel(); ++i) p[i] = std::uint8_t(v[std::size_t(i)]);
}

TEST(KitBitmap, SizesPadRowsAndRefuseGiantSides) {
  TBitmap b(gui::pf24bit);
  EXPECT_TRUE(b.Empty());
  ASSERT_TRUE(b.SetSize(5, 3));
  EXPECT_EQ(b.RowBytes(), 16);                    // 15 bytes padded to four
  EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), -16);  // bottom-up by default
  EXPECT_EQ(b.ScanLine(3), nullptr);
  EXPECT_FALSE(b.SetSize(gui::cnBitmapMaxSide + 1, 2));
  EXPECT_EQ(b.Width(), 5);
  ASSERT_TRUE(b.SetSize(-4, 2));
  EXPECT_TRUE(b.Empty());
}

// Each row worked out by hand from d := ((256 − a) × d >> 8) + s and
// alpha := 255 − ((255 − da) × (256 − a) >> 8). Every row fills a row of fifteen identical pixels, so
// that the eight-pixel and four-pixel blocks and the single-pixel tail all compute it.
TEST(BlendOver, HandWorkedPixels) {
  struct row {
    std::array<int, 4> source, destination, expected;
    const char* why;
  };
  const row rows[] = {
      {{64, 64, 64, 128},
       {200, 200, 200, 255},
       {164, 164, 164, 255},
       "(128 × 200 >> 8) + 64; opaque stays opaque"},
      {{64, 64, 64, 128},
       {0, 0, 0, 0},
       {64, 64, 64, 128},
       "over transparent keeps its own alpha: 255 − (255 × 128 >> 8)"},
      {{10, 20, 30, 255}, {200, 100, 50, 0}, {10, 20, 30, 255}, "opaque source copies, alpha 255"},
      {{0, 0, 0, 0}, {200, 100, 50, 77}, {200, 100, 50, 77}, "transparent source leaves the destination"},
      {{1, 2, 3, 3}, {255, 255, 255, 255}, {253, 254, 255, 255}, "(253 × 255 >> 8) = 252, + s"},
      {{100, 0, 0, 64}, {0, 0, 0, 128}, {100, 0, 0, 160}, "255 − (127 × 192 >> 8) = 255 − 95"},
      {{255, 255, 255, 1},
       {255, 255, 255, 255},
       {255, 255, 255, 255},
       "a source colour above its alpha saturates"},
  };
  for (const row& r : rows) {
    TBitmap d(gui::pf32bit), s(gui::pf32bit, false);
    ASSERT_TRUE(d.SetSize(15, 1));
    ASSERT_TRUE(s.SetSize(15, 1));
    for (int x = 0; x < 15; ++x) {
      set_px(d, x, 0, r.destination);
      set_px(s, x, 0, r.source);
    }
    gui::bitmap_blend_over(&d, 0, 0, &s, 0, 0);
    for (int x = 0; x < 15; ++x) EXPECT_EQ(px(d, x, 0), r.expected) << r.why << " at " << x;
  }
}

// Every vector kernel against the scalar one on random premultiplied pixels, in rows whose widths
// leave each kernel's blocks and tails something to do.
TEST(BlendOver, VectorKernelsAgreeWithTheScalarOneOnRandomPixels) {
  std::mt19937 rng(7);
  const int w = 79, h = 5;  // 9 blocks of 8, one of 4, 3 single pixels
  TBitmap d(gui::pf32bit), s(gui::pf32bit);
  ASSERT_TRUE(d.SetSize(w, h));
  ASSERT_TRUE(s.SetSize(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A third of the pixels transparent or opaque, so that whole blocks of either occur.
      const int kind = int(rng() % 3);
      const int a = kind == 0 ? 0 : kind == 1 ? 255 : int(rng() % 256);
      set_px(s, x, y,
             {int(rng() % unsigned(a + 1)), int(rng() % unsigned(a + 1)), int(rng() % unsigned(a + 1)), a});
      const int da = int(rng() % 256);
      set_px(
          d, x, y,
          {int(rng() % unsigned(da + 1)), int(rng() % unsigned(da + 1)), int(rng() % unsigned(da + 1)), da});
    }
  // Whole blocks of transparent and of opaque pixels, which the kernels skip or copy.
  for (int x = 0; x < 16; ++x) {
    set_px(s, x, 0, {0, 0, 0, 0});
    set_px(s, x, 2, {0, 0, 0, 0});
    set_px(s, x + 8, 1, {int(rng() % 256), int(rng() % 256), int(rng() % 256), 255});
    if (x < 8) set_px(s, x, 3, {int(rng() % 256), int(rng() % 256), int(rng() % 256), 255});
  }
  const TBitmap original = d;
  ASSERT_EQ(gui::bitmap_blend_kernel(0), 0);
  TBitmap expected = original;
  gui::bitmap_blend_over(&expected, 0, 0, &s, 0, 0);
  const int best = gui::bitmap_blend_kernel(-1);
  for (int level = 1; level <= best; ++level) {
    ASSERT_EQ(gui::bitmap_blend_kernel(level), level);
    TBitmap out = original;
    gui::bitmap_blend_over(&out, 0, 0, &s, 0, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(px(out, x, y), px(expected, x, y)) << level << ": " << x << "," << y;
  }
  gui::bitmap_blend_kernel(-1);
}

TEST(BlendOver, A24BitSourceCoversWhatLiesUnder) {
  TBitmap d(gui::pf32bit), s(gui::pf24bit);
  ASSERT_TRUE(d.SetSize(6, 1));
  ASSERT_TRUE(s.SetSize(6, 1));
  for (int x = 0; x < 6; ++x) {
    set_px(d, x, 0, {9, 9, 9, 40});
    set_px(s, x, 0, {1, 2, 3, -1});
  }
  gui::bitmap_blend_over(&d, 0, 0, &s, 0, 0);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(px(d, x, 0), (std::array<int, 4>{1, 2, 3, 255}));
}

// Destination pixel (i, j) shows content (view + i, view + j); the source's pixel (0, 0) lies at its
// content position. Only the overlap changes.
TEST(BlendOver, PlacesTheSourceThroughTheView) {
  TBitmap d(gui::pf32bit), s(gui::pf32bit);
  ASSERT_TRUE(d.SetSize(4, 4));
  ASSERT_TRUE(s.SetSize(3, 3));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) set_px(s, x, y, {x * 10, y * 10, 1, 255});
  // Source at content (12, 7), view at (11, 8): source pixel (0, 1) lands on destination (1, 0).
  gui::bitmap_blend_over(&d, 11, 8, &s, 12, 7);
  EXPECT_EQ(px(d, 0, 0), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(px(d, 1, 0), (std::array<int, 4>{0, 10, 1, 255}));
  EXPECT_EQ(px(d, 3, 1), (std::array<int, 4>{20, 20, 1, 255}));
  EXPECT_EQ(px(d, 1, 2), (std::array<int, 4>{0, 0, 0, 0}));  // below the source
  // Far away positions whose difference does not fit 32 bits touch nothing.
  gui::bitmap_blend_over(&d, INT32_MIN, 0, &s, INT32_MAX, 0);
  EXPECT_EQ(px(d, 0, 0), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(FillColor, WritesBgraAndLeavesOtherFormats) {
  TBitmap b(gui::pf32bit), c(gui::pf24bit), g(gui::pf8bit);
  ASSERT_TRUE(b.SetSize(3, 2));
  ASSERT_TRUE(c.SetSize(3, 2));
  ASSERT_TRUE(g.SetSize(3, 2));
  gui::bitmap_fill_color(&b, 0x80112233u);
  gui::bitmap_fill_color(&c, 0x80112233u);
  gui::bitmap_fill_color(&g, 0x80112233u);
  EXPECT_EQ(px(b, 2, 1), (std::array<int, 4>{0x33, 0x22, 0x11, 0x80}));
  EXPECT_EQ(px(c, 2, 1), (std::array<int, 4>{0x33, 0x22, 0x11, -1}));
  EXPECT_EQ(g.ScanLine(1)[2], 0);
}

}  // namespace
