#include "framework/pmk_convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/pmk_datetime.h"
#include "framework/pmk_memory.h"
#include "framework/pmk_numeric.h"
#include "framework/pmk_object.h"

namespace pmk {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// No caller pads to more than a few dozen digits; a wild width must not allocate gigabytes.
constexpr std::int32_t kMaxWidth = 4096;
// Beyond this the fixed-point form of a double has no further meaningful digits.
constexpr std::int32_t kMaxDecimals = 18;

template <typename Unit>
std::size_t units_before_terminator(const Unit* text) {
  if (text == nullptr) return 0;
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Zero padding (flag 4) and grouping (flag 2, "." with flag 8) of the digits of a whole part.
std::string format_whole(std::string digits, std::uint16_t flags, std::int32_t width) {
  if (flags & cnConvZeroPad) {
    const std::int32_t w = std::min(width, kMaxWidth);
    if (w > 0 && digits.size() < std::size_t(w)) digits.insert(0, std::size_t(w) - digits.size(), '0');
  }
  if (flags & cnConvGroup) string_thousands(digits, (flags & cnConvDotGroup) != 0, digits);
  return digits;
}

// The decimal digits of a whole, non-negative double (exact: "%.0f" prints the integer itself).
std::string whole_digits(double whole) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", whole);
  return buf;
}

// Round half away from zero to `decimals` places, in fixed point. printf rounds the exact binary
// value correctly but breaks exact ties to even; a tie at d places is a double m * 2^e with odd m
// and e == -(d + 1), and only then is the printed value moved one step away from zero first.
std::string fixed_half_away(double magnitude, std::int32_t decimals) {
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);
  if (fraction != 0) {
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int e = exponent - 53;
    while ((mantissa & 1) == 0) {
      mantissa >>= 1;
      ++e;
    }
    if (e == -(decimals + 1)) magnitude = std::nextafter(magnitude, INFINITY);
  }
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", int(decimals), magnitude);
  return buf;
}

// Reads "digits sep digits sep digits" to the end of the text into three parts, each empty part
// counting as 0. False for any other character, a missing separator, or a part above its limit.
bool read_three_parts(std::string_view text, char sep, const std::uint32_t (&limit)[3], std::uint32_t (&part)[3]) {
  int index = 0;
  part[0] = part[1] = part[2] = 0;
  for (char c : text) {
    if (c == sep && index < 2) {
      ++index;
    } else if (is_digit(c)) {
      part[index] = part[index] * 10 + std::uint32_t(c - '0');
      // Checked per digit, so the part can never wrap (a day of 300 does not become 44).
      if (part[index] > limit[index]) return false;
    } else {
      return false;
    }
  }
  return index == 2;
}

bool equals_folded(std::string_view text, const char* word) {
  return mem_equal_pchar(text.data(), std::int32_t(std::min<std::size_t>(text.size(), INT32_MAX)), word,
                         mem_flags::ignore_case);
}

}  // namespace

std::size_t pchar_length(const char* text) { return units_before_terminator(text); }
std::size_t pwidechar_length(const char16_t* text) { return units_before_terminator(text); }
std::size_t pucs4_length(const char32_t* text) { return units_before_terminator(text); }

char* pchar_duplicate(const char* text) {
  if (text == nullptr) return nullptr;
  const std::size_t n = std::strlen(text) + 1;
  char* copy = nullptr;
  if (!mem_alloc(copy, std::int64_t(n))) return nullptr;
  std::memcpy(copy, text, n);
  return copy;
}

bool pchar_duplicate_to(const char* text, char*& out) {
  out = pchar_duplicate(text);
  return text == nullptr || out != nullptr;
}

void pchar_to_string(const char* text, std::string& out) { out = text == nullptr ? std::string() : std::string(text); }

bool pchar_is_empty(const char* text) { return text == nullptr || text[0] == 0; }

void pchar_upper_trim(const char* text, std::string& out) {
  std::string result = text == nullptr ? std::string() : std::string(text);
  while (!result.empty() && result.back() == ' ') result.pop_back();
  for (char& c : result) c = char(char_upper(std::uint8_t(c)));
  out = std::move(result);
}

void string_fill(char character, std::int32_t count, std::string& out) {
  out.assign(count > 0 ? std::size_t(count) : 0, character);
}

void string_trim_right(std::string_view text, std::string& out) {
  std::size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == 0)) --n;
  out = std::string(text.substr(0, n));
}

void string_trim(std::string_view text, std::string& out) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  out = std::string(text.substr(first, last - first));
}

void string_remove_char(std::string_view text, char character, std::string& out) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c != character) result += c;
  }
  out = std::move(result);
}

void string_upper(std::string_view text, std::string& out) {
  std::string result(text);
  for (char& c : result) c = char(char_upper(std::uint8_t(c)));
  out = std::move(result);
}

void string_upper_trim(std::string_view text, std::string& out) {
  string_trim_right(text, out);
  string_upper(out, out);
}

void string_double_quotes(std::string_view text, std::string& out) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    result += c;
    if (c == '"') result += '"';
  }
  out = std::move(result);
}

void path_add_backslash(std::string_view path, std::string& out) {
  std::string result(path);
  if (!result.empty() && result.back() != '\\') result += '\\';
  out = std::move(result);
}

void string_extension(std::string_view text, std::string& out) {
  const std::size_t dot = text.rfind('.');
  out = dot == std::string_view::npos ? std::string() : std::string(text.substr(dot));
}

void markup_from_bars(std::string_view text, std::string& out) {
  std::string result;
  result.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '|') {
      result += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '|') {
      result += "~(p)";
      ++i;
    } else {
      // A single bar before a character, or at the very end: the line-break mark; the following
      // character is copied by the next turn.
      result += "~)";
    }
  }
  out = std::move(result);
}

void string_thousands(std::string_view digits, bool dot, std::string& out) {
  std::string result;
  result.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) result += dot ? '.' : ',';
    result += digits[i];
  }
  out = std::move(result);
}

void int_to_text(std::uint16_t flags, std::int32_t width, std::string& out, std::int64_t value) {
  // The magnitude as unsigned: -2^63 has no signed counterpart.
  const std::uint64_t magnitude = value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value);
  std::string text = format_whole(std::to_string(magnitude), flags, width);
  if (value < 0) text.insert(0, 1, '-');
  out = std::move(text);
}

void float_to_text(std::int32_t decimals, std::uint16_t flags, std::int32_t width, double value,
                   std::string& out) {
  if (!std::isfinite(value)) {
    out.clear();
    return;
  }
  const double magnitude = std::fabs(value);
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  if (flags & cnConvAutoDecimals) {
    // The fewest decimals (at most 4) that show the value to 1/10000 exactly.
    const double units = std::round(magnitude * 10000);
    decimals = 4;
    for (std::int32_t d = 0; d < 4; ++d) {
      if (std::fmod(units, std::pow(10.0, 4 - d)) == 0) {
        decimals = d;
        break;
      }
    }
  }

  std::string text;
  if (flags & (cnConvZeroPad | cnConvGroup)) {
    double whole = std::trunc(magnitude);
    std::string fraction;
    if (decimals > 0) {
      // The fraction to 1/10000, then to the wanted places (half away from zero); when that
      // reaches a whole unit it carries into the whole part, so 1.996 with two decimals is 2.00.
      const double frac4 = std::round((magnitude - whole) * 10000);
      const std::int32_t shown = std::min(decimals, 4);
      const double scale = std::pow(10.0, 4 - shown);
      double digits = std::round(frac4 / scale);
      if (digits >= std::pow(10.0, shown)) {
        digits = 0;
        whole += 1;
      }
      char buf[32];
      std::snprintf(buf, sizeof buf, "%0*.0f", int(shown), digits);
      fraction = buf;
      fraction.append(std::size_t(decimals - shown), '0');
    }
    text = format_whole(whole_digits(whole), flags, width);
    if (decimals > 0) text += ((flags & cnConvDotGroup) ? ',' : '.') + fraction;
  } else {
    text = fixed_half_away(magnitude, decimals);
  }
  if ((flags & cnConvAutoDecimals) && decimals > 0) {
    while (text.size() >= 2 && text.back() == '0') text.pop_back();
  }
  if (value < 0) text.insert(0, 1, '-');
  out = std::move(text);
}

void bool_to_text(std::uint8_t value, int style, std::string& out) {
  const bool yes = value == 1;
  if (style == cnBoolYesNo) {
    out = yes ? "yes" : "no";
  } else if (style == cnBoolOnOff) {
    out = yes ? "on" : "off";
  } else {
    out = yes ? "true" : "false";
  }
}

std::uint8_t bool_normalize(std::uint8_t value) { return value != 0 ? 1 : 0; }

void date_to_text(const rDate& date, std::string& out) {
  std::string day, month, year;
  int_to_text(cnConvZeroPad, 2, day, date.day);
  int_to_text(cnConvZeroPad, 2, month, date.month);
  int_to_text(cnConvZeroPad, 4, year, date.year);
  out = day + "." + month + "." + year;
}

void time_to_text(const rTime& time, std::string& out) {
  std::string hour, minute, second;
  int_to_text(cnConvZeroPad, 2, hour, time.hour);
  int_to_text(cnConvZeroPad, 2, minute, time.minute);
  int_to_text(cnConvZeroPad, 2, second, time.second);
  out = hour + ":" + minute + ":" + second;
}

std::int64_t text_to_int(std::string_view text, int kind, int mode) {
  std::string kept;
  for (char c : text) {
    if (c == '-' || is_digit(c)) kept += c;
  }
  std::int64_t value = 0;
  const char* end = kept.data() + kept.size();
  const auto [ptr, ec] = std::from_chars(kept.data(), end, value);
  // An empty text, a lone "-", a "-" inside the digits or a number beyond 64 bits reads as 0.
  if (ec != std::errc() || ptr != end) return 0;
  return int_type_convert(kind, mode, value);
}

std::int64_t hex_to_int(std::string_view text, int kind, int mode) {
  std::string t;
  for (char c : text) {
    if (c != ' ') t += char(char_upper(std::uint8_t(c)));
  }
  auto hex_value = [](char c) { return is_digit(c) ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1); };
  if (t.empty() || hex_value(t.back()) < 0) return 0;
  const bool negative = t[0] == '-';
  std::uint64_t magnitude = 0;
  int significant = 0;
  for (std::size_t i = negative ? 1 : 0; i < t.size(); ++i) {
    const int v = hex_value(t[i]);
    if (v < 0) return 0;
    if (significant > 0 || v > 0) ++significant;
    // Sixteen digits are the whole 64-bit pattern; more cannot be held and read as 0.
    if (significant > 16) return 0;
    magnitude = (magnitude << 4) | std::uint64_t(v);
  }
  const auto value = std::int64_t(negative ? 0 - magnitude : magnitude);
  if (mode == 4) return int_type_convert(kind, mode, std::int32_t(std::uint32_t(std::uint64_t(value))));
  return int_type_convert(kind, mode, value);
}

double text_to_float(std::string_view text, int kind, std::uint16_t flags) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  if (start == text.size() || !(text[start] == '-' || is_digit(text[start]))) return 0;
  int commas = 0;
  bool dot_after_comma = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (!(c == ' ' || c == '+' || c == '-' || is_digit(c) || c == 'E' || c == 'e' || c == ',' || c == '.')) {
      return 0;
    }
    if (c == ',') ++commas;
    if (c == '.' && commas > 0) dot_after_comma = true;
  }
  const bool comma_decimal = (flags & cnConvDotGroup) || (commas == 1 && !dot_after_comma);
  std::string clean;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') continue;
    if (comma_decimal) {
      if (c == '.') continue;
      clean += c == ',' ? '.' : c;
    } else if (c != ',') {
      clean += c;
    }
  }
  double value = 0;
  const char* end = clean.data() + clean.size();
  const auto [ptr, ec] = std::from_chars(clean.data(), end, value);
  if (ec != std::errc() || ptr != end) return 0;
  if (kind == cnIntKindInt32Range || kind == cnIntKindInt64Range) {
    const long double hi = int_type_max(kind);
    const long double lo = int_type_min(kind);
    if (value > hi) return (flags & cnConvClampRange) ? double(hi) : 0;
    if (value < lo) return (flags & cnConvClampRange) ? double(lo) : 0;
  }
  return value;
}

bool text_to_bool(std::string_view text) {
  return equals_folded(text, "true") || equals_folded(text, "on") || equals_folded(text, "yes");
}

void text_to_date(std::string_view text, rDate& date) {
  date = rDate{};
  std::uint32_t part[3];
  if (!read_three_parts(text, '.', {UINT8_MAX, UINT8_MAX, UINT16_MAX}, part)) return;
  date.day = std::uint8_t(part[0]);
  date.month = std::uint8_t(part[1]);
  date.year = std::uint16_t(part[2]);
}

void text_to_time(std::string_view text, rTime& time) {
  time = rTime{};
  std::uint32_t part[3];
  if (!read_three_parts(text, ':', {UINT16_MAX, UINT16_MAX, UINT16_MAX}, part)) return;
  time.hour = std::uint16_t(part[0]);
  time.minute = std::uint16_t(part[1]);
  time.second = std::uint16_t(part[2]);
}

double power(double base, double exponent) {
  if (exponent == 0) return 1;
  if (base == 0) return 0;
  if (base < 0) {
    // The logarithm has no value here; a whole exponent still has one answer, anything else
    // reads as 0 like other input the conversions cannot handle.
    if (std::trunc(exponent) != exponent) return 0;
    const double m = power(-base, exponent);
    return std::fmod(exponent, 2.0) == 0 ? m : -m;
  }
  const double p = exponent * std::log2(base);
  if (std::isnan(p)) return p;
  if (std::isinf(p)) return p > 0 ? INFINITY : 0.0;
  // 2^p = 2^whole x 2^fraction; the whole part is bounded before it becomes an int, far beyond
  // where ldexp saturates to 0 or infinity anyway.
  const double whole = std::clamp(std::trunc(p), -1e5, 1e5);
  return std::ldexp(std::exp2(p - std::trunc(p)), int(whole));
}

void localize_caption(std::string_view text, std::int32_t identifier, std::string& out) { out = std::string(text); }

void localize_message(std::string_view text, std::int32_t identifier, std::string& out) { out = std::string(text); }

}  // namespace pmk
