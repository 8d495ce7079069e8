// The logic of the digit read-outs ("svg_digits"): which numbers a read-out shows and how each becomes
// a row of digit pictures. A read-out's mask names groups ("#hours #minutes"); each name refers to a
// named text of the resources layer that describes the group ("#hh[value=THR, digits=2]"): the value,
// the number of digit positions, truncation and absolute value. At each draw a group's number is
// formatted to its width, and every character picks a glyph: the pictures "<read-out>_digit0" ..
// "_digit9", "_digitd" (.), "_digitc" (:), "_digitx" (anything else), drawn by the SVG elements
// "hidden_<group>_d1" .. "_d<count>" of the read-out's own list. Everything here takes its inputs
// explicitly (the design, the list, the span, the date and the time), so it is tested without a frame.
//   cDigitGroups groups = BuildDigitGroups(design, list, "#hours #minutes");
//   std::string text = DigitGroupText(groups[0], DigitGroupValue(groups[0], sources));   // "07"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/pmk_datetime.h"
#include "framework/pmk_datetime_span.h"

namespace dsn {

class rObjElement;
class rSkinObject;
class cDrawEntries;

// A read-out has at most this many positions per group; a larger "digits" is cut to it.
inline constexpr int32_t cnDigitSlots = 15;

struct rDigitGroup {
  rObjElement* slots[cnDigitSlots] = {};  // the SVG elements drawing positions 1..15, or nil
  uint8_t used = 0;                       // a value code was given
  uint8_t value_code = 0;                 // dvNone .. dvTSC (DSN_DIGIT_VALUES)
  std::string name;
  int32_t digit_count = 0;
  uint8_t truncate = 0;
  uint8_t absolute = 0;
};
using cDigitGroups = std::vector<rDigitGroup>;

// The group names of a mask: "#" starts a name of letters, digits and "_"; any other character ends
// it and is not looked at again, so "#a#b" names only "a".
std::vector<std::string> DigitMaskNames(std::string_view mask);

// Reads a group description ("#name[key=value, ...]") into the group: the name after "#" renames the
// group; keys "value", "digits", "trunc", "abs" (any case). Reading stops at the first character the
// description's grammar does not expect, keeping what was read.
void ReadDigitGroupText(std::string_view text, rDigitGroup& group);

// The groups of a mask: each named text value of the resources layer read as its description (a
// name without one stays an unused group), then, for used groups, positions 1..count looked up in
// `list` only (SVG entries with an element named "hidden_<group>_d<i>").
cDigitGroups BuildDigitGroups(const rSkinObject& design, const cDrawEntries* list, std::string_view mask);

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

// Glyph indices of the read-out's picture cache.
enum : uint8_t { dgOther = 10, dgDot = 11, dgColon = 12, cnDigitGlyphs = 13 };
// 0..9 for a digit, dgDot, dgColon, else dgOther.
uint8_t DigitGlyphIndex(char c);
// The suffix of the glyph's picture name after "_digit": "0".."9", "d", "c", "x".
std::string_view DigitGlyphSuffix(uint8_t index);

}  // namespace dsn
