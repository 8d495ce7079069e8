// What a digit read-out ("svg_digits", com_obj_digits) shows at a draw: the number of each group's
// value code, formatted to the group's width, and the glyph of each character: the pictures
// "<read-out>_digit0" .. "_digit9", "_digitd" (.), "_digitc" (:), "_digitx" (anything else), drawn by
// the group's SVG positions. Everything here takes its inputs explicitly (the span to the current
// event, the frame's date and time), so it is tested without a frame.
//   rDigitSources sources;  sources.time = &frame_time;
//   std::string text = DigitGroupText(group, DigitGroupValue(group, sources));   // "07"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "design/com_obj_digits.h"
#include "framework/pmk_datetime.h"
#include "framework/pmk_datetime_span.h"

namespace dsn {

// What a group's number comes from: the span to the current event (codes 1..15) and the frame's date
// and time (codes 16..21; nil for a design that is not a clock, which shows 0).
struct rDigitSources {
  const pmk::rDateTimeSpan* span = nullptr;
  const pmk::rDate* date = nullptr;
  const pmk::rTime* time = nullptr;
};
// The number of the value code, before the group's absolute and truncate flags.
double DigitValue(uint8_t code, const rDigitSources& sources);
// The number the group shows: its code's value, then absolute, then truncated toward zero.
double DigitGroupValue(const rDigitGroup& group, const rDigitSources& sources);

// The characters the group's positions show: the number zero-padded to the digit count with the
// fewest decimals (at most 4), "-" in front of a negative one; a text longer than the count becomes
// that many "." characters.
std::string DigitGroupText(const rDigitGroup& group, double value);

// 0..9 for a digit, rObjDigits::glyphDot, glyphColon, else glyphOther.
uint8_t DigitGlyphIndex(char c);
// The suffix of the glyph's picture name after "_digit": "0".."9", "d", "c", "x".
std::string_view DigitGlyphSuffix(uint8_t index);

}  // namespace dsn
