/*
 * Checks the pixel format catalogue and the arithmetic built on it. A format code is expanded into
 * a descriptor by pixel_format_info, and pixel_format_geometry takes that descriptor to size rows
 * and whole pictures. Selected rows are compared figure by figure, then rules are checked over the
 * full range of codes. The last test ties the small kind numbers to their formats and to the place
 * of each colour in a pixel.
 */
#include "images/pmk_bitmaps_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace img;

namespace {

TEST(PixelFormat, TellingRowsHoldTheirFigures) {
  struct Row {
    uint8_t code;
    const char* name;
    uint8_t channels, channel_bits, pixel_bits, spare_bits, shared_bits, block_bytes, block_pixels, row_align;
  };
  // A block of block_bytes holds block_pixels pixels: px12YUV_4_2_0 stores 4 pixels in 6 bytes, 12
  // bits each, which are 8 channel bits and 4 shared ones. Spare bits fill up a pixel: px36RGB has
  // 36 + 4 = 40 bits, its 5 bytes.
  const Row rows[] = {
      {1, "px1BW", 1, 1, 1, 0, 0, 1, 8, 0},
      {11, "px4LUT", 1, 4, 4, 0, 0, 1, 2, 0},
      {16, "px8T", 1, 8, 8, 7, 0, 1, 1, 0},
      {19, "px9RGB", 3, 3, 9, 0, 0, 2, 1, 0},
      {20, "px9BGR", 3, 3, 9, 0, 0, 2, 1, 0},
      {23, "px12YUV_4_2_0", 3, 8, 12, 0, 4, 6, 4, 4},
      {34, "px16RGB_5_5_5", 3, 5, 15, 1, 0, 2, 1, 0},
      {38, "px16YUV_4_2_2", 3, 8, 16, 0, 8, 8, 4, 0},
      {53, "px24RGB", 3, 8, 24, 0, 0, 3, 1, 4},
      {54, "px24BGR", 3, 8, 24, 0, 0, 3, 1, 4},
      {62, "px32RGBW", 3, 8, 24, 8, 0, 4, 1, 0},
      {66, "px32RGBE_Half", 3, 16, 48, 0, 8, 4, 1, 0},
      {78, "px32RGBA", 4, 8, 32, 0, 0, 4, 1, 0},
      {79, "px32BGRA", 4, 8, 32, 0, 0, 4, 1, 0},
      {80, "px32ARGB", 4, 8, 32, 0, 0, 4, 1, 0},
      {81, "px32ABGR", 4, 8, 32, 0, 0, 4, 1, 0},
      {87, "px32AYUV_4_4_4", 4, 8, 32, 0, 16, 12, 4, 0},
      {89, "px36RGB", 3, 12, 36, 4, 0, 5, 1, 4},
      {113, "px64RGBT", 4, 16, 49, 15, 0, 8, 1, 0},
      {150, "px96PixelHLSA", 4, 32, 104, 0, 0, 13, 1, 0},
      {187, "px136PixelCMYKA", 5, 32, 136, 0, 0, 17, 1, 0},
  };
  for (const Row& r : rows) {
    rPixelFormat f;
    pixel_format_info(r.code, f);
    EXPECT_EQ(f.pixel_format, r.code);
    EXPECT_STREQ(f.name, r.name);
    EXPECT_EQ(f.channels, r.channels) << r.name;
    EXPECT_EQ(f.channel_bits, r.channel_bits) << r.name;
    EXPECT_EQ(f.pixel_bits, r.pixel_bits) << r.name;
    EXPECT_EQ(f.spare_bits, r.spare_bits) << r.name;
    EXPECT_EQ(f.shared_bits, r.shared_bits) << r.name;
    EXPECT_EQ(f.block_bytes, r.block_bytes) << r.name;
    EXPECT_EQ(f.block_pixels, r.block_pixels) << r.name;
    EXPECT_EQ(f.row_align, r.row_align) << r.name;
  }
}

TEST(PixelFormat, CatalogueFollowsItsRules) {
  // A set drops duplicates, so its final size equals the number of formats only if every name is
  // unique.
  std::set<std::string> names;
  for (int code = 1; code <= cnPixelFormatCount; ++code) {
    rPixelFormat f;
    pixel_format_info(uint8_t(code), f);
    names.insert(f.name);
    // At most 23 characters, so a name and its terminator fit in 24 bytes.
    EXPECT_LT(std::strlen(f.name), 24u);
    EXPECT_EQ(std::string(f.name, 2), "px") << code;
    EXPECT_GE(f.channels, 1) << f.name;
    EXPECT_GE(f.block_bytes, 1) << f.name;
    // The codes whose blocks hold several pixels; every other code must have one pixel a block. A
    // new format of this sort has to be added here.
    const bool packed = code <= 11 || code == 17 || code == 23 || code == 38 || code == 55 || code == 87 || code == 88;
    EXPECT_EQ(f.block_pixels > 1, packed) << f.name;
    // The codes whose rows are padded to 4 bytes; the others must report 0, meaning no padding.
    const bool aligned = code == 23 || code == 53 || code == 54 || (code >= 89 && code <= 108);
    EXPECT_EQ(f.row_align, aligned ? 4 : 0) << f.name;
  }
  EXPECT_EQ(names.size(), size_t(cnPixelFormatCount));
  rPixelFormat none;
  // Filled with a non-zero pattern so that a field left unwritten cannot pass for a zero.
  std::memset(&none, 0xAB, sizeof none);
  pixel_format_info(0, none);
  EXPECT_EQ(none.pixel_format, 0);
  EXPECT_EQ(none.block_bytes, 0);
  // A code outside the catalogue is kept in the descriptor, but its name is empty.
  pixel_format_info(200, none);
  EXPECT_EQ(none.pixel_format, 200);
  EXPECT_STREQ(none.name, "");
}

TEST(PixelFormat, RowGeometryRoundsUpAndAligns) {
  struct Case {
    uint8_t code;
    int64_t width, height, row_bytes, data_size;
  };
  // A row is width * block_bytes / block_pixels rounded up to whole bytes, then to the row
  // alignment; the size is that times the height. For px1BW, 9 pixels need 9 / 8 bytes, so 2. A
  // width of zero or less gives 0 for both.
  const Case cases[] = {
      {px24RGB, 5, 2, 16, 32},  // 15 rounded up to 4
      {px24BGR, 5, 1, 16, 16},
      {px24RGB, 4, 3, 12, 36},
      {px32RGBA, 5, 2, 20, 40},  // no alignment
      {px1BW, 9, 1, 2, 2},
      {px1BW, 8, 1, 1, 1},
      {px4LUT, 3, 1, 2, 2},
      {px12YUV_4_2_0, 1, 1, 4, 4},  // 6/4 = 1.5 -> 2, aligned to 4
      {px32BGRA, 32768, 32768, 131072, int64_t(1) << 32},  // needs 64 bits
      {px24RGB, 0, 5, 0, 0},
      {px24RGB, -3, 5, 0, 0},
  };
  for (const Case& c : cases) {
    rPixelFormat f;
    pixel_format_info(c.code, f);
    // Starting at -1 shows that the zeros expected in some cases were really written.
    int64_t row = -1, size = -1;
    pixel_format_geometry(&f, c.width, c.height, row, size);
    EXPECT_EQ(row, c.row_bytes) << int(c.code) << " w" << c.width;
    EXPECT_EQ(size, c.data_size) << int(c.code) << " w" << c.width;
  }
  int64_t row = -1, size = -1;
  // Without a format both results are set to 0 as well.
  pixel_format_geometry(nullptr, 5, 5, row, size);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(size, 0);
}

TEST(PixelFormat, KindsSelectTheWorkingFormatsAndTheirOrders) {
  struct Case {
    uint8_t kind, code;
    rChannelOrder order;
  };
  // An order lists the byte offsets of red, green, blue and alpha: px32ARGB is {1, 2, 3, 0}
  // because alpha comes first and red is at byte 1. The 24-bit formats have no alpha and leave 0
  // in the last place. Kinds 1 and 3 share one format.
  const Case cases[] = {
      {1, px24BGR, {2, 1, 0, 0}}, {2, px24RGB, {0, 1, 2, 0}},  {3, px24BGR, {2, 1, 0, 0}},
      {4, px32RGBA, {0, 1, 2, 3}}, {5, px32BGRA, {2, 1, 0, 3}}, {6, px32ARGB, {1, 2, 3, 0}},
      {7, px32ABGR, {3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pixel_format_of_kind(c.kind), c.code);
    const rChannelOrder* o = pixel_format_order(c.code);
    // Stops the test before a null order is read below.
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(std::memcmp(o, &c.order, 4), 0) << int(c.kind);
  }
  // 0 and 8 lie just outside the valid kinds 1..7.
  EXPECT_EQ(pixel_format_of_kind(0), pxNone);
  EXPECT_EQ(pixel_format_of_kind(8), pxNone);
  // A format without red, green and blue channels has no such order.
  EXPECT_EQ(pixel_format_order(px32CMYK), nullptr);
  // 54 is the code of px24BGR in the catalogue.
  EXPECT_EQ(screen_pixel_format(), 54);
}

}  // namespace
