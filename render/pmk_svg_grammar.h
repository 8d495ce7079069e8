// The lexical grammar of SVG attribute values as editors write them: white space, numbers (optional
// sign, leading-dot fractions, exponents, no separator needed where the next number cannot continue
// the last, so "10-5.5.5" is 10, -5.5, 0.5) and comma-or-blank separated lists. The SVG reader's
// path data, point lists, transform lists and single-number attributes are read with it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rnd {

// SVG white space: space, tab, line feed, carriage return.
constexpr bool svg_is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool svg_is_digit(char c) { return c >= '0' && c <= '9'; }

// One number read at a position of a text.
struct rSVGNumber {
  std::size_t length = 0;  // characters taken; 0 when no number starts there
  double value = 0;
  // False when the number is too large for a double (its value is then 0). A number too small is
  // read as a zero of its sign.
  bool in_range = true;
};

// Whether a number starts at pos: a digit, a "." before a digit, or a sign before either.
bool svg_number_starts(std::string_view text, std::size_t pos);

// Reads the longest number at pos:  sign? (digits ("." digits?)? | "." digits) (("e"|"E") sign? digits)?
// An "e" that no digit follows is not part of the number.
rSVGNumber svg_number_at(std::string_view text, std::size_t pos);

// Skips white space from pos; answers the first position after it.
std::size_t svg_skip_space(std::string_view text, std::size_t pos);
// Skips white space with at most one comma in it (the separator of SVG lists).
std::size_t svg_skip_comma_space(std::string_view text, std::size_t pos);

// A single-number attribute value (a width, a radius, a coordinate, an opacity): white space, a
// number, optionally the unit "px" (which is the user unit), white space. Any other text (another
// unit, a percentage, a second number, a number out of range) answers false and value 0.
bool svg_length(std::string_view text, double& value);
// The same, 0 for text that is no such number: a unit the reader does not know reads as 0.
double svg_length_or_zero(std::string_view text);

// What a length with a unit or a percentage is measured against: the picture's view box, whose width
// takes horizontal percentages, its height vertical ones and the rest (radii, stroke widths) its
// normalised diagonal, sqrt((w^2 + h^2) / 2); and the font size of em (ex is half of it).
enum class eSVGAxis : unsigned char { x, y, other };
struct rSVGMeasure {
  double width = 100, height = 100;
  double font_size = 16;
};

// A length attribute as SVG writes it: a number with an optional unit (px, in, cm, mm, pt, pc, em,
// ex; letters in any case, 96 per inch) or a percentage, blanks around it. False, and value 0, for
// any other text.
bool svg_length_in(std::string_view text, const rSVGMeasure& measure, eSVGAxis axis, double& value);

// A number, or a percentage when it ends in "%" (answered as a fraction: "50%" is 0.5); blanks
// around it. False, and value 0, for any other text. percent, when given, tells which it was.
bool svg_number_or_percent(std::string_view text, double& value, bool* percent = nullptr);

// Every number of a text in order, to take(const rSVGNumber&); characters that start no number
// (separators, and stray characters, which the reader passes over) are skipped.
template <class Take>
void svg_each_number(std::string_view text, Take&& take) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!svg_number_starts(text, pos)) {
      ++pos;
      continue;
    }
    const rSVGNumber n = svg_number_at(text, pos);
    take(n);
    pos += n.length;
  }
}

// Names, keywords and ids are compared in key form: trailing blanks off, letters upper-cased.
std::string svg_key(std::string_view text);
// Without leading and trailing white space.
std::string_view svg_trim(std::string_view text);

}  // namespace rnd
