/*
 * Compares doubles within a fixed tolerance and holds integers to the limits of their kind; the
 * functions depend on their arguments alone and share no state.
 */
#include "framework/pmk_numeric.h"

#include <cmath>

namespace pmk {

// A not-a-number makes this false, and so do two equal infinities, because their difference is not
// a number.
bool float_equal(double a, double b) { return std::fabs((long double)b - (long double)a) < 1e-14L; }

bool float_equal_loose(double a, double b) { return std::fabs((long double)b - (long double)a) < 1e-10L; }

std::int32_t int_clamp(std::int32_t value, std::int32_t min, std::int32_t max) {
  if (value > max) return max;
  if (value < min) return min;
  return value;
}

long double int_type_max(int kind) {
  if (kind == cnIntKindInt32Range) return 2147483647.0L;
  // This is one more than INT64_MAX, so a value equal to it does not fit an int64_t.
  if (kind == cnIntKindInt64Range) return 9223372036854775808.0L;
  return 0;
}

long double int_type_min(int kind) {
  if (kind == cnIntKindInt32Range) return -2147483648.0L;
  if (kind == cnIntKindInt64Range) return -9223372036854775808.0L;
  return 0;
}

std::int64_t int_type_convert(int kind, int mode, std::int64_t value) {
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  switch (kind) {
    case 1:
    case 7: lo = INT32_MIN; hi = INT32_MAX; break;
    case 2:
    case 8: lo = 0; hi = UINT32_MAX; break;
    case 3: lo = INT8_MIN; hi = INT8_MAX; break;
    case 4: lo = 0; hi = UINT8_MAX; break;
    case 5: lo = INT16_MIN; hi = INT16_MAX; break;
    case 6: lo = 0; hi = UINT16_MAX; break;
    default: return value;
  }
  // Unsigned kinds answer 0 for a negative value in every mode: 0 is also their nearest limit.
  if (value < lo) return mode == cnIntModeClamp ? lo : 0;
  // For kind 4, 300 gives 255 in mode 10 and 0 in any other mode.
  if (value > hi) return mode == cnIntModeClamp ? hi : 0;
  return value;
}

}  // namespace pmk
