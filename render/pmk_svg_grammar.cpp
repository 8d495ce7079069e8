/*
 * Reads numbers, lengths and percentages out of attribute text. svg_number_at scans from a
 * position and reports how many characters it took; the value readers then accept only the tail
 * they know, a unit, a percent sign or blanks. A failed length or percentage read leaves 0 in the
 * caller's value. Nothing here keeps state between calls.
 */
#include "render/pmk_svg_grammar.h"

#include <charconv>
#include <cmath>
#include <string>

#include "framework/pmk_convert.h"

namespace rnd {

bool svg_number_starts(std::string_view text, std::size_t pos) {
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  if (pos >= text.size()) return false;
  if (svg_is_digit(text[pos])) return true;
  return text[pos] == '.' && pos + 1 < text.size() && svg_is_digit(text[pos + 1]);
}

rSVGNumber svg_number_at(std::string_view text, std::size_t pos) {
  rSVGNumber r;
  if (!svg_number_starts(text, pos)) return r;
  const std::size_t start = pos;
  const bool negative = text[pos] == '-';
  if (text[pos] == '+' || text[pos] == '-') ++pos;
  const std::size_t mantissa = pos;
  while (pos < text.size() && svg_is_digit(text[pos])) ++pos;
  // One dot at most is taken, so "5.5.5" stops after "5.5" and the next read starts at ".5".
  if (pos < text.size() && text[pos] == '.' && pos + 1 < text.size() && svg_is_digit(text[pos + 1])) {
    ++pos;
    while (pos < text.size() && svg_is_digit(text[pos])) ++pos;
  } else if (pos < text.size() && text[pos] == '.' && pos > mantissa) {
    ++pos;  // "5." is a number; the dot belongs to it
  }
  const std::size_t mantissa_end = pos;
  // Decimal exponent written after the letter, saturated so that a long run of digits cannot
  // overflow the counter.
  long written_exponent = 0;
  // The exponent is scanned with its own index, and pos follows only once a digit is found: "2em"
  // has length 1 and leaves "em" for the unit check.
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t e = pos + 1;
    bool e_negative = false;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) e_negative = text[e++] == '-';
    if (e < text.size() && svg_is_digit(text[e])) {
      while (e < text.size() && svg_is_digit(text[e])) {
        // Digits past the cap still move e, so the number's length stays right while the counter
        // ends at 999999 at most.
        if (written_exponent < 100000) written_exponent = written_exponent * 10 + (text[e] - '0');
        ++e;
      }
      if (e_negative) written_exponent = -written_exponent;
      pos = e;
    }
  }
  r.length = pos - start;

  // from_chars takes no leading "+".
  std::string_view digits = text.substr(mantissa, pos - mantissa);
  double value = 0;
  // from_chars reports the same error for a number too large and one too small and leaves value
  // untouched, so the code below has to tell them apart.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc()) {
    r.value = negative ? -value : value;
    return r;
  }
  // Out of range: the magnitude decides between a zero (underflow) and a refusal (overflow). The
  // decimal exponent of the first significant digit is its place in the mantissa plus the written
  // exponent.
  long place = 0;
  bool seen_dot = false, significant = false;
  // "0.001e-400" reaches place -3, and -3 - 400 is below 0: a zero. "123e400" reaches place 2, and
  // 402 is an overflow.
  for (std::size_t i = mantissa; i < mantissa_end; ++i) {
    const char c = text[i];
    if (c == '.') {
      seen_dot = true;
      continue;
    }
    if (!significant && c == '0') {
      if (seen_dot) --place;
      continue;
    }
    if (!significant) {
      significant = true;
      if (seen_dot) --place;
      continue;
    }
    if (!seen_dot) ++place;
  }
  if (place + written_exponent < 0) {
    r.value = negative ? -0.0 : 0.0;
  } else {
    r.in_range = false;
    r.value = 0;
  }
  return r;
}

std::size_t svg_skip_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && svg_is_space(text[pos])) ++pos;
  return pos;
}

std::size_t svg_skip_comma_space(std::string_view text, std::size_t pos) {
  pos = svg_skip_space(text, pos);
  // A second comma stays where it is, for the caller to refuse or pass over.
  if (pos < text.size() && text[pos] == ',') pos = svg_skip_space(text, pos + 1);
  return pos;
}

bool svg_length(std::string_view text, double& value) {
  value = 0;
  std::size_t pos = svg_skip_space(text, 0);
  const rSVGNumber n = svg_number_at(text, pos);
  if (n.length == 0 || !n.in_range) return false;
  pos += n.length;
  // The unit must touch the number: "5 px" stops at the blank here and fails the end test below.
  if (pos + 1 < text.size() && (text[pos] == 'p' || text[pos] == 'P') && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    pos += 2;
  }
  if (svg_skip_space(text, pos) != text.size()) return false;
  value = n.value;
  return true;
}

namespace {

// The number at the start of text after blanks, and where it ends; false when none starts there.
bool leading_number(std::string_view text, double& value, std::size_t& end) {
  const std::size_t pos = svg_skip_space(text, 0);
  const rSVGNumber n = svg_number_at(text, pos);
  if (n.length == 0 || !n.in_range) return false;
  value = n.value;
  end = pos + n.length;
  return true;
}

// Setting bit 0x20 folds ASCII capitals to small letters, so name must be given as two small
// letters.
bool unit_is(std::string_view unit, const char* name) {
  if (unit.size() != 2) return false;
  return (unit[0] | 0x20) == name[0] && (unit[1] | 0x20) == name[1];
}

}  // namespace

bool svg_length_in(std::string_view text, const rSVGMeasure& measure, eSVGAxis axis, double& value) {
  value = 0;
  double v = 0;
  std::size_t pos = 0;
  if (!leading_number(text, v, pos)) return false;
  const std::string_view rest = svg_trim(text.substr(pos));
  if (pos < text.size() && svg_is_space(text[pos]) && !rest.empty()) return false;  // "2 px"
  double factor = 1;
  if (rest.empty() || unit_is(rest, "px")) {
    factor = 1;
  } else if (rest == "%") {
    const double w = measure.width, h = measure.height;
    // In a box 200 wide and 100 high, 50% is 100 along x and 50 along y.
    factor = (axis == eSVGAxis::x ? w : axis == eSVGAxis::y ? h : std::sqrt((w * w + h * h) / 2)) / 100;
  } else if (unit_is(rest, "in")) {
    factor = 96;
  } else if (unit_is(rest, "cm")) {
    factor = 96 / 2.54;
  } else if (unit_is(rest, "mm")) {
    factor = 96 / 25.4;
  } else if (unit_is(rest, "pt")) {
    // 12pt comes to 16, the same as 1pc.
    factor = 96.0 / 72;
  } else if (unit_is(rest, "pc")) {
    factor = 16;
  } else if (unit_is(rest, "em")) {
    factor = measure.font_size;
  } else if (unit_is(rest, "ex")) {
    factor = measure.font_size / 2;
  } else {
    return false;
  }
  v *= factor;
  // A number within range can still overflow once scaled: 1e308in is infinite.
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

bool svg_number_or_percent(std::string_view text, double& value, bool* percent) {
  value = 0;
  if (percent != nullptr) *percent = false;
  double v = 0;
  std::size_t pos = 0;
  if (!leading_number(text, v, pos)) return false;
  // The sign must follow the number directly, and nothing is clamped: "150%" answers 1.5.
  const bool is_percent = pos < text.size() && text[pos] == '%';
  if (is_percent) ++pos;
  if (svg_skip_space(text, pos) != text.size()) return false;
  value = is_percent ? v / 100 : v;
  if (percent != nullptr) *percent = is_percent;
  return true;
}

double svg_length_or_zero(std::string_view text) {
  double v = 0;
  // A failed read has set v to 0, so the result needs no test.
  svg_length(text, v);
  return v;
}

std::string svg_key(std::string_view text) {
  std::string key;
  pmk::string_upper_trim(text, key);
  return key;
}

std::string_view svg_trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && svg_is_space(text[b])) ++b;
  while (e > b && svg_is_space(text[e - 1])) --e;
  // The result points into text and lives no longer than it does; text of blanks alone gives an
  // empty view.
  return text.substr(b, e - b);
}

}  // namespace rnd
