// Small number helpers of the framework: floating-point equality with fixed tolerances, integer
// clamps and the range checks of the integer kinds that the text conversions and readers use.
#pragma once

#include <cstdint>

namespace pmk {

// Integer kinds of int_type_convert: 1 and 7 signed 32-bit, 2 and 8 unsigned 32-bit, 3 signed 8-bit,
// 4 unsigned 8-bit, 5 signed 16-bit, 6 unsigned 16-bit; 11 and 12 are the signed 32-bit and 64-bit
// ranges of int_type_max, int_type_min and text_to_float.
constexpr int cnIntKindInt32Range = 11;
constexpr int cnIntKindInt64Range = 12;
// The mode of int_type_convert that clamps to the nearest limit instead of answering 0.
constexpr int cnIntModeClamp = 10;

// True when |a - b| is below 1e-14 (float_equal) or 1e-10 (float_equal_loose), computed in
// extended precision.
bool float_equal(double a, double b);
bool float_equal_loose(double a, double b);

// The maximum is tested first, so with min > max a value above max gives max and one below min
// gives min.
std::int32_t int_clamp(std::int32_t value, std::int32_t min, std::int32_t max);

// Limits of kinds 11 and 12 (64-bit as +-2^63 in extended precision); 0 for any other kind.
long double int_type_max(int kind);
long double int_type_min(int kind);

// The value checked against the range of the kind: outside it gives the nearest limit in mode 10,
// otherwise 0. Unknown kinds return the value unchanged.
std::int64_t int_type_convert(int kind, int mode, std::int64_t value);

}  // namespace pmk
