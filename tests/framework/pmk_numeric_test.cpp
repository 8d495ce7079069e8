/*
 * Checks float comparison with a strict and a looser tolerance, clamping, and the conversion of
 * 64-bit values to numbered integer kinds with their limits.
 */
#include "framework/pmk_numeric.h"

#include <gtest/gtest.h>

using namespace pmk;

namespace {

TEST(FloatEqual, TolerancesAreStrict) {
  // The sum differs from 0.3 by about 5.6e-17, far inside the strict tolerance, which the last two
  // checks place between 0.9e-14 and 1.1e-14.
  EXPECT_TRUE(float_equal(0.1 + 0.2, 0.3));
  EXPECT_FALSE(float_equal(1, 1.000000001));
  EXPECT_TRUE(float_equal_loose(1, 1.00000000001));
  EXPECT_FALSE(float_equal_loose(1, 1.000000001));
  EXPECT_FALSE(float_equal(0, 1.1e-14));
  EXPECT_TRUE(float_equal(0, 0.9e-14));
}

TEST(IntClamp, TestsMaximumFirst) {
  struct Case {
    std::int32_t value, min, max, expected;
  };
  const Case cases[] = {
      {5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10},
      {20, 10, 0, 0},  // min above max: above max gives max
      {-5, 10, 0, 10},  // ... and below min gives min
      {5, 10, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(int_clamp(c.value, c.min, c.max), c.expected) << c.value;
  EXPECT_EQ(int_clamp(7, 10, 20), 10);
}

TEST(IntType, ConvertChecksRangeOfKind) {
  struct Case {
    int kind;
    int mode;
    std::int64_t value;
    std::int64_t expected;
  };
  // Mode 10 moves a value to the nearest limit and mode 0 turns it into 0: 300 in kind 4 gives 255
  // or 0. Kinds 11 and 99 pass the value through.
  const Case cases[] = {
      {4, 10, 300, 255},  {4, 0, 300, 0},       {6, 10, -1, 0},        {6, 0, -1, 0},
      {3, 10, -200, -128}, {3, 10, 127, 127},   {5, 10, 40000, 32767}, {5, 0, -40000, 0},
      {1, 10, 1LL << 40, INT32_MAX}, {7, 10, -(1LL << 40), INT32_MIN}, {2, 10, 1LL << 40, UINT32_MAX},
      {8, 0, 4294967295LL, 4294967295LL}, {99, 0, 1LL << 40, 1LL << 40}, {11, 0, 1LL << 40, 1LL << 40},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(int_type_convert(c.kind, c.mode, c.value), c.expected) << c.kind << " " << c.value;
  }
}

TEST(IntType, LimitsOfRangeKinds) {
  EXPECT_EQ(int_type_max(11), 2147483647.0L);
  EXPECT_EQ(int_type_min(11), -2147483648.0L);
  // This is 2^63, one more than the largest int64_t, so the limit has to be a long double.
  EXPECT_EQ(int_type_max(12), 9223372036854775808.0L);
  EXPECT_EQ(int_type_min(12), -9223372036854775808.0L);
  EXPECT_EQ(int_type_max(1), 0.0L);
  EXPECT_EQ(int_type_min(4), 0.0L);
}

}  // namespace
