/*
 * Runs the in-place pixel filters on small bitmaps and compares single bytes with values worked
 * out by hand. Pixels are written with put and read through pixel, while Order() tells which byte
 * holds a channel. Besides colours, the tests follow ChangeCount, which goes up by one on success
 * unless bfKeepCounts is given, and the failure text left on the bitmap when a filter refuses it
 * or is stopped.
 */
#include "render/pmk_bitmap_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tests/render/render_test_support.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace rnd {
namespace {

using render_test::bitmap;
using render_test::last_failure;
using render_test::pixel;
using render_test::put;

TEST(BitmapFilters, InvertLeavesAlpha) {
  auto b = bitmap(1, 1, img::kind32BGRA);
  uint8_t* p = pixel(*b, 0, 0);
  p[0] = 10, p[1] = 20, p[2] = 30, p[3] = 40;  // memory order B, G, R, A
  // Taken after the bytes are written by hand, so the difference seen later is the filter's alone.
  const int32_t changes = b->ChangeCount();
  ASSERT_TRUE(bf_invert(b.get(), 0, nullptr));
  EXPECT_EQ(p[0], 245);
  EXPECT_EQ(p[1], 235);
  EXPECT_EQ(p[2], 225);
  EXPECT_EQ(p[3], 40);
  EXPECT_EQ(b->ChangeCount(), changes + 1);
  // The second inversion brings 245 back to 255 - 245 = 10, and bfKeepCounts leaves the change
  // count as it was.
  ASSERT_TRUE(bf_invert(b.get(), bfKeepCounts, nullptr));
  EXPECT_EQ(b->ChangeCount(), changes + 1);
  EXPECT_EQ(p[0], 10);
}

TEST(BitmapFilters, PerPixelRules) {
  struct Case {
    const char* name;
    std::function<bool(img::cBitmap*)> run;
    uint8_t in[3];
    uint8_t out[3];
  };
  const Case cases[] = {
      {"darkness 255", [](img::cBitmap* b) { return bf_darkness(b, 255, 0, nullptr); }, {100, 200, 255}, {0, 0, 0}},
      {"darkness 0", [](img::cBitmap* b) { return bf_darkness(b, 0, 0, nullptr); }, {100, 200, 255}, {100, 200, 255}},
      // v - v × 128 div 255: 100 - 50, 200 - 100, 255 - 128
      {"darkness 128", [](img::cBitmap* b) { return bf_darkness(b, 128, 0, nullptr); }, {100, 200, 255}, {50, 100, 127}},
      // i + ((255 - i) × 200) >> 8: 0 -> 199, 255 -> 255, 100 -> 100 + 121
      {"lightness 200", [](img::cBitmap* b) { return bf_lightness(b, 200, 0, nullptr); }, {0, 255, 100}, {199, 255, 221}},
      {"lightness -256", [](img::cBitmap* b) { return bf_lightness(b, -256, 0, nullptr); }, {0, 255, 100}, {0, 0, 0}},
      // i - (100 × i) >> 8: 255 -> 156
      {"lightness -100", [](img::cBitmap* b) { return bf_lightness(b, -100, 0, nullptr); }, {0, 255, 128}, {0, 156, 78}},
      {"keep red", [](img::cBitmap* b) { return bf_keep_red(b, 0, nullptr, 1.0); }, {100, 150, 200}, {100, 0, 0}},
      {"keep green", [](img::cBitmap* b) { return bf_keep_green(b, 0, nullptr, 1.0); }, {100, 150, 200}, {0, 150, 0}},
      {"keep blue", [](img::cBitmap* b) { return bf_keep_blue(b, 0, nullptr, 1.0); }, {100, 150, 200}, {0, 0, 200}},
      // 150 × 0.5 = 75; 201 × 0.5 = 100.5, half to even 100; above 1 the product is held at 255
      {"keep green half", [](img::cBitmap* b) { return bf_keep_green(b, 0, nullptr, 0.5); }, {1, 201, 1}, {0, 100, 0}},
      {"keep blue double", [](img::cBitmap* b) { return bf_keep_blue(b, 0, nullptr, 2.0); }, {1, 1, 200}, {0, 0, 255}},
  };
  for (const Case& c : cases) {
    // The same rule must hold with and without an alpha byte. Expected values stay in R, G, B
    // order and Order() finds their bytes, so the table needs no row per format.
    for (uint8_t kind : {img::kind24RGB, img::kind32ARGB}) {
      auto b = bitmap(2, 2, kind);
      put(*b, 1, 1, c.in[0], c.in[1], c.in[2], 77);
      ASSERT_TRUE(c.run(b.get())) << c.name;
      const img::rChannelOrder& o = *b->Order();
      const uint8_t* p = pixel(*b, 1, 1);
      EXPECT_EQ(p[o.r], c.out[0]) << c.name;
      EXPECT_EQ(p[o.g], c.out[1]) << c.name;
      EXPECT_EQ(p[o.b], c.out[2]) << c.name;
      if (kind == img::kind32ARGB) {
        EXPECT_EQ(p[o.a], 77) << c.name;
      }
    }
  }
}

TEST(BitmapFilters, RefusedBitmaps) {
  EXPECT_FALSE(bf_invert(nullptr, 0, nullptr));
  EXPECT_FALSE(bf_gaussian_blur(nullptr, 2, 0, nullptr));
  img::cBitmap closed(4, 4, img::kind32RGBA);
  EXPECT_FALSE(bf_lightness(&closed, 10, 0, nullptr));
  EXPECT_EQ(last_failure(closed), "279 {not bitmap_has_order}");
  EXPECT_FALSE(bf_gaussian_blur(&closed, 1, 0, nullptr));
  EXPECT_EQ(last_failure(closed), "279 {not bitmap_has_order}");
}

TEST(BitmapFilters, ProgressCanStopAFilter) {
  auto b = bitmap(2, 5, img::kind24BGR);
  std::vector<double> seen;
  const int32_t changes = b->ChangeCount();
  // The callback gets 100 × row / 5 before that row is worked on, so its third call, at 40, comes
  // when two rows are done.
  auto stop_at_third_row = [&](img::cBitmap*, double percent) {
    seen.push_back(percent);
    return seen.size() < 3;
  };
  EXPECT_FALSE(bf_invert(b.get(), 0, stop_at_third_row));
  EXPECT_EQ(last_failure(*b), "297 {bf_invert}");
  EXPECT_EQ(seen, (std::vector<double>{0, 20, 40}));
  EXPECT_EQ(pixel(*b, 0, 0)[0], 255);  // rows 0 and 1 done
  EXPECT_EQ(pixel(*b, 1, 1)[2], 255);
  EXPECT_EQ(pixel(*b, 0, 2)[0], 0);    // the rest untouched
  // A stopped filter keeps the rows it has already changed but does not raise the count.
  EXPECT_EQ(b->ChangeCount(), changes);

  seen.clear();
  auto all = [&](img::cBitmap*, double percent) {
    seen.push_back(percent);
    return true;
  };
  ASSERT_TRUE(bf_gaussian_blur(b.get(), 4, 0, all));
  // Radius 4 gives four steps of 25 and then a closing 100; unlike bf_invert, there is no report
  // at 0.
  EXPECT_EQ(seen, (std::vector<double>{25, 50, 75, 100, 100}));
  seen.clear();
  // With radius 1 the first report is already 100, so refusing 100 is enough to make the filter
  // fail.
  auto refuse_end = [&](img::cBitmap*, double percent) { return percent < 100; };
  EXPECT_FALSE(bf_gaussian_blur(b.get(), 1, 0, refuse_end));
  EXPECT_EQ(last_failure(*b), "297 {bf_gaussian_blur}");
}

TEST(BitmapFilters, BlurOfAUniformImageChangesNothing) {
  // Radius 9 is larger than the 7 × 5 image, so edge handling counts too. Four equal samples give
  // 4 × 90 >> 2 = 90, whereas one outside sample read as 0 would give 270 >> 2 = 67.
  for (int32_t radius : {0, 1, 3, 9}) {
    auto b = bitmap(7, 5, img::kind32RGBA);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) put(*b, x, y, 90, 140, 190, 230);
    const int32_t changes = b->ChangeCount();
    ASSERT_TRUE(bf_gaussian_blur(b.get(), radius, 0, nullptr));
    EXPECT_EQ(b->ChangeCount(), changes + 1);  // even radius 0 marks the bitmap changed
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(pixel(*b, x, y)[0], 90);
        EXPECT_EQ(pixel(*b, x, y)[3], 230);
      }
  }
}

TEST(BitmapFilters, OneBlurPassReadsRowsAboveAlreadyBlurred) {
  auto b = bitmap(11, 11, img::kind32BGRA);
  put(*b, 5, 5, 255, 255, 255, 255);
  // A pixel becomes the sum of its four diagonal neighbours shifted right by 2, written into the
  // same bitmap from the top row down. Row y therefore reads row y - 1 already blurred and row y +
  // 1 still unblurred, which makes the result lopsided.
  ASSERT_TRUE(bf_gaussian_blur(b.get(), 1, 0, nullptr));
  auto red = [&](int x, int y) { return int(pixel(*b, x, y)[b->Order()->r]); };
  auto alpha = [&](int x, int y) { return int(pixel(*b, x, y)[b->Order()->a]); };
  // (4, 4) and (6, 4) see the white pixel among their four: 255 >> 2. (5, 5) then sees two of those.
  EXPECT_EQ(red(4, 4), 63);
  EXPECT_EQ(red(6, 4), 63);
  EXPECT_EQ(red(5, 5), 31);  // (63 + 63) >> 2
  // (3, 5) has one lit neighbour, (4, 4): 63 >> 2 = 15.
  EXPECT_EQ(red(3, 5), 15);
  EXPECT_EQ(red(7, 5), 15);
  EXPECT_EQ(red(4, 6), 11);  // (31 + 15) >> 2
  EXPECT_EQ(red(6, 6), 11);
  EXPECT_EQ(alpha(4, 4), 63);  // alpha blurs too in 32-bit formats
  // Row 3 is computed while row 4 is still black, so one pass carries light a single row upwards.
  for (int x = 0; x < 11; ++x)
    for (int y = 0; y < 4; ++y) EXPECT_EQ(red(x, y), 0) << x << "," << y;
  EXPECT_EQ(red(5, 7), (11 + 11) >> 2);  // from (4, 6) and (6, 6): rows below get ever smaller values
  EXPECT_EQ(red(5, 4), 0);  // its samples are rows 3 and 5 at columns 4 and 6: all still black
}

TEST(BitmapFilters, GlowPicture) {
  // A white ring blurred with radius 4 then lightened: the picture should show a soft halo, brightest
  // on the ring, with no seams at the edges.
  auto b = bitmap(128, 128, img::kind32BGRA);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const double d = std::hypot(x - 63.5, y - 63.5);
      if (d > 28 && d < 36) put(*b, x, y, 255, 255, 255, 255);
      else put(*b, x, y, 0, 0, 60, 255);
    }
  ASSERT_TRUE(bf_gaussian_blur(b.get(), 4, 0, nullptr));
  // Lightening lifts a red of 0 to 255 × 60 >> 8 = 59, so the checks below compare pixels with
  // each other and not with 0.
  ASSERT_TRUE(bf_lightness(b.get(), 60, 0, nullptr));
  ASSERT_TRUE(test_support::write_png(test_support::test_output_dir() / "render_bitmap_filters_glow.png", 128, 128,
                                      b->Data(), int(b->RowBytes()), test_support::png_layout::bgra32_pre));
  const img::rChannelOrder& o = *b->Order();
  // Column 95 is 31.5 from the centre, inside the ring's 28 to 36, and column 110 is 46.5 away.
  EXPECT_GT(pixel(*b, 95, 63)[o.r], pixel(*b, 110, 63)[o.r]);  // on the ring brighter than outside
  EXPECT_GT(pixel(*b, 63, 95)[o.r], pixel(*b, 63, 63)[o.r]);   // and than the centre
}

}  // namespace
}  // namespace rnd
