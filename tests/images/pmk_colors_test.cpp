/*
 * Checks the colour helpers and the palette class. A tColor is one 32-bit value with alpha in the
 * top byte, then red, green and blue; the tests pack and split it, print it, premultiply it and
 * convert between RGB and HSL. The palette tests check that cPalette holds its own copy of the
 * entries, and what remains of it after a refused argument or a failed allocation. Allocation
 * failures are switched on by mem_alloc_fault and must be switched off again before the test goes
 * on.
 */
#include "images/pmk_colors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/pmk_errors.h"
#include "framework/pmk_object.h"

using namespace img;

namespace {

TEST(Colors, BuildersPlaceTheChannels) {
  EXPECT_EQ(color_rgb(0x12, 0x34, 0x56), 0xFF123456u);
  EXPECT_EQ(color_rgba(0x12, 0x34, 0x56, 0x78), 0x78123456u);
  EXPECT_EQ(color_set_alpha(0x11223344u, 0xAB), 0xAB223344u);
  EXPECT_EQ(color_swap_rb(0xAA112233u), 0xAA332211u);
  EXPECT_EQ(color_swap_rb(color_swap_rb(0x80FF0001u)), 0x80FF0001u);
  // The pixel order puts red in the first byte in memory.
  const tPixelColor p = color_to_pixel_order(color_rgba(1, 2, 3, 4));
  uint8_t bytes[4];
  // Copying the bytes out shows their order in memory, which shifting the value would hide.
  std::memcpy(bytes, &p, 4);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 2);
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(bytes[3], 4);
}

TEST(Colors, SplitReadsTheChannels) {
  uint8_t r, g, b, a;
  color_split_rgba(0x78123456u, r, g, b, a);
  EXPECT_EQ(r, 0x12);
  EXPECT_EQ(g, 0x34);
  EXPECT_EQ(b, 0x56);
  EXPECT_EQ(a, 0x78);
}

TEST(Colors, TextFormIsBracketedDecimalOrNone) {
  struct Case {
    tColor color;
    const char* text;
  };
  // Only the value with all 32 bits zero means "none"; opaque black has alpha 255 and prints as a
  // colour.
  const Case cases[] = {
      {0, "none"},
      {0xFF000000u, "[0,0,0,255]"},
      {0x00000001u, "[0,0,1,0]"},  // alpha 0 is still a colour
      {0x80FF0A64u, "[255,10,100,128]"},
  };
  for (const Case& c : cases) {
    // Starting with "old" catches a conversion that appends to the string or leaves it unchanged.
    std::string text = "old";
    color_to_text(c.color, text);
    EXPECT_EQ(text, c.text) << std::hex << c.color;
  }
}

TEST(Colors, PremultiplyRoundsUpAndKeepsAlpha) {
  struct Case {
    uint8_t r, g, b, a;
    tColor expected;
    const char* why;
  };
  // With alpha 255 a channel c gives (c × 255 + 255) >> 8 = c: for 200 that is 51255 >> 8 = 200.
  // With alpha 0 it is 255 >> 8 = 0.
  const Case cases[] = {
      {255, 255, 255, 128, 0x80808080u, "(255*128+255)>>8 = 128"},
      {1, 1, 1, 128, 0x80010101u, "(128+255)>>8 = 1"},
      {0, 0, 0, 128, 0x80000000u, "(0+255)>>8 = 0"},
      {200, 100, 50, 255, 0xFFC86432u, "opaque keeps the channels"},
      {200, 100, 50, 0, 0x00000000u, "transparent zeroes them"},
  };
  for (const Case& c : cases) EXPECT_EQ(color_premultiply(c.r, c.g, c.b, c.a), c.expected) << c.why;
}

TEST(Colors, RgbToHslOfPrimariesAndGrey) {
  struct Case {
    rRGB rgb;
    // The order is hue, lightness, saturation, as in rHSL's initialisers.
    float h, l, s;
  };
  const Case cases[] = {
      {{255, 0, 0}, 0, 0.5f, 1},
      {{0, 255, 0}, 120, 0.5f, 1},
      {{0, 0, 255}, 240, 0.5f, 1},
      {{128, 128, 128}, 0, 256 * 0.0019607844f, 0},
      {{255, 0, 255}, 300, 0.5f, 1},  // the tie goes to red: (g - b) × 60/255 = -60, + 360
      {{0, 0, 0}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // No expected value is -1, so a field the conversion leaves unset fails.
    rHSL hsl{-1, -1, -1};
    color_rgb_to_hsl(&c.rgb, hsl);
    EXPECT_NEAR(hsl.h, c.h, 1e-4) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
    EXPECT_NEAR(hsl.l, c.l, 1e-6);
    EXPECT_NEAR(hsl.s, c.s, 1e-6);
  }
}

rRGB hsl_to_rgb(float h, float l, float s) {
  const rHSL hsl{h, l, s};
  rRGB rgb{1, 2, 3};
  color_hsl_to_rgb(&hsl, rgb);
  return rgb;
}

bool same(rRGB a, rRGB b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(Colors, HslToRgbBringsHueIntoRangeAndClamps) {
  EXPECT_TRUE(same(hsl_to_rgb(0, 0.5f, 1), rRGB{255, 0, 0}));
  EXPECT_TRUE(same(hsl_to_rgb(120, 0.5f, 1), rRGB{0, 255, 0}));
  EXPECT_TRUE(same(hsl_to_rgb(240, 0.5f, 1), rRGB{0, 0, 255}));
  // -30 is brought into range by one full turn: -30 + 360 = 330.
  EXPECT_TRUE(same(hsl_to_rgb(-30, 0.5f, 1), hsl_to_rgb(330, 0.5f, 1)));
  EXPECT_TRUE(same(hsl_to_rgb(330, 0.5f, 1), rRGB{255, 0, 128}));  // 127.5 rounds to even 128
  EXPECT_TRUE(same(hsl_to_rgb(720, 0.5f, 1), hsl_to_rgb(360, 0.5f, 1)));
  EXPECT_TRUE(same(hsl_to_rgb(360, 0.5f, 1), hsl_to_rgb(0, 0.5f, 1)));
  // Saturation 1.5 must act as 1, and in the next check lightness 1.7 acts as 1, which is white
  // whatever the hue.
  EXPECT_TRUE(same(hsl_to_rgb(200, 0.4f, 1.5f), hsl_to_rgb(200, 0.4f, 1)));
  EXPECT_TRUE(same(hsl_to_rgb(200, 1.7f, 0.3f), rRGB{255, 255, 255}));
}

TEST(Colors, HslToRgbFinishesForHugeAndNonFiniteHues) {
  // Repeated subtraction would never end for these; each must come back with some colour.
  hsl_to_rgb(1e30f, 0.5f, 1);
  // Near 1e30 neighbouring floats are about 7.6e22 apart, so adding or subtracting 360 does not
  // change the value. For these calls, returning at all is the test.
  hsl_to_rgb(-1e30f, 0.5f, 1);
  hsl_to_rgb(std::numeric_limits<float>::infinity(), 0.5f, 1);
  hsl_to_rgb(std::numeric_limits<float>::quiet_NaN(), 0.5f, 1);
  // Ten full turns plus 120 degrees must still come out as pure green.
  EXPECT_TRUE(same(hsl_to_rgb(3600 + 120, 0.5f, 1), rRGB{0, 255, 0}));
}

TEST(Colors, HslRoundTripsEveryHueStepOfSaturatedColours) {
  for (int i = 0; i < 256; ++i) {
    // With red at 255 and blue at 0, green moves the hue from 0 (red) to 60 (yellow) in steps of
    // 60/255 degrees. The bytes must come back exactly.
    const rRGB rgb{255, uint8_t(i), 0};
    rHSL hsl;
    color_rgb_to_hsl(&rgb, hsl);
    EXPECT_TRUE(same(hsl_to_rgb(hsl.h, hsl.l, hsl.s), rgb)) << i;
  }
}

TEST(Palette, OpenCopiesAndEntryIsOneBased) {
  cPalette palette;
  EXPECT_TRUE(palette.Identify(id_cPalette));
  const uint32_t entries[] = {0x000000FF, 0x0000FF00, 0x00FF0000};
  uint32_t* block = palette.Open(entries, 3);
  ASSERT_NE(block, nullptr);
  // The palette must hold a copy, so the caller's array may go away after Open.
  EXPECT_NE(block, entries);
  EXPECT_EQ(palette.Count(), 3);
  // Entries count from 1, so 0 and Count() + 1 are both outside and give null.
  EXPECT_EQ(palette.Entry(0), nullptr);
  EXPECT_EQ(palette.Entry(4), nullptr);
  ASSERT_NE(palette.Entry(3), nullptr);
  EXPECT_EQ(*palette.Entry(3), 0x00FF0000u);
  EXPECT_EQ(palette.Entry(1), block);
}

TEST(Palette, ArgumentErrorsLeaveThePaletteAsItWas) {
  struct Case {
    bool open;
    const uint32_t* entries;
    int32_t count;
    int32_t code;
  };
  const uint32_t one = 7;
  const Case cases[] = {
      {true, nullptr, 1, pmk::errPreCondition},  // {map_palette=NIL}
      {true, &one, 0, pmk::errPreCondition},     // {map_entries<1}
      {true, &one, -3, pmk::errPreCondition},
      {false, nullptr, 0, pmk::errPreCondition},  // {entries<1}
  };
  for (const Case& c : cases) {
    cPalette palette;
    // The palette is filled first, so the checks below can show that a refused call keeps the old
    // block and count.
    uint32_t* block = palette.Create(2);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(c.open ? palette.Open(c.entries, c.count) : palette.Create(c.count), nullptr);
    EXPECT_EQ(palette.LastError(), c.code);
    EXPECT_EQ(palette.Entries(), block);
    EXPECT_EQ(palette.Count(), 2);
  }
}

TEST(Palette, FailedAllocationLeavesAnEmptyPalette) {
  // A count without a block would let Entry hand out addresses in freed memory.
  cPalette palette;
  ASSERT_NE(palette.Create(4), nullptr);
  // Unlike Create(0), a count of -1 is reported as a failed allocation, and by then the four old
  // entries are gone.
  EXPECT_EQ(palette.Create(-1), nullptr);
  EXPECT_EQ(palette.LastError(), pmk::errNEnoughMem);
  EXPECT_EQ(palette.Count(), 0);
  EXPECT_EQ(palette.Entries(), nullptr);
  EXPECT_EQ(palette.Entry(1), nullptr);

  const uint32_t entries[] = {1, 2};
  ASSERT_NE(palette.Open(entries, 2), nullptr);
  pmk::mem_alloc_fault(0, 1);
  EXPECT_EQ(palette.Open(entries, 2), nullptr);
  // Switched off at once, so that later allocations work again.
  pmk::mem_alloc_fault(0, 0);
  EXPECT_EQ(palette.LastError(), pmk::errNEnoughMem);
  EXPECT_EQ(palette.Count(), 0);
  EXPECT_EQ(palette.Entries(), nullptr);
}

TEST(Palette, CreateZeroesAndCloneCopies) {
  cPalette palette;
  uint32_t* block = palette.Create(3);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0] | block[1] | block[2], 0u);
  block[1] = 0x00123456;
  // Clone returns a new object that the caller must delete. It copies the current entries,
  // including the value written just above.
  cPalette* copy = palette.Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Count(), 3);
  EXPECT_NE(copy->Entries(), block);
  EXPECT_EQ(*copy->Entry(2), 0x00123456u);
  delete copy;

  pmk::mem_alloc_fault(0, 1);
  EXPECT_EQ(palette.Clone(), nullptr);
  pmk::mem_alloc_fault(0, 0);
  // The error is logged on the palette being cloned, as there is no copy to ask.
  EXPECT_EQ(palette.LastError(), pmk::errNEnoughMem);
  EXPECT_EQ(palette.Count(), 3);  // the original is untouched
}

}  // namespace
