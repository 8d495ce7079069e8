#include "design/com_digit_groups.h"

#include <cmath>

#include "design/com_draw_entries.h"
#include "design/com_skins_element.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_model.h"
#include "framework/pmk_convert.h"

namespace dsn {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// The integer of a value: only "-" and the digits count ("1.5" reads 15, "4 0" 40); what is left must
// be an optional "-" and digits, else 0. Saturates far above any digit count instead of overflowing.
int64_t digit_integer(std::string_view text) {
  std::string kept;
  for (char c : text)
    if (c == '-' || is_digit(c)) kept += c;
  size_t i = 0;
  const bool negative = !kept.empty() && kept[0] == '-';
  if (negative) i = 1;
  if (i >= kept.size()) return 0;
  int64_t n = 0;
  for (; i < kept.size(); ++i) {
    if (!is_digit(kept[i])) return 0;
    n = std::min<int64_t>(n * 10 + (kept[i] - '0'), int64_t(1) << 40);
  }
  return negative ? -n : n;
}

void complete_pair(std::string_view key_text, std::string_view value_text, rDigitGroup& group) {
  std::string key, value;
  pmk::string_trim(key_text, key);
  pmk::string_trim(value_text, value);
  pmk::string_upper(key, key);
  if (key == "VALUE") {
    std::string upper;
    pmk::string_upper(value, upper);
    group.value_code = TextToDigitValue(upper);
    group.used = group.value_code != dvNone ? 1 : 0;
  } else if (key == "DIGITS") {
    group.digit_count = int32_t(std::min<int64_t>(digit_integer(value), cnDigitSlots));
  } else if (key == "TRUNC") {
    group.truncate = digit_integer(value) != 0 ? 1 : 0;
  } else if (key == "ABS") {
    group.absolute = digit_integer(value) != 0 ? 1 : 0;
  }
}

}  // namespace

std::vector<std::string> DigitMaskNames(std::string_view mask) {
  std::string text;
  pmk::string_trim_right(mask, text);
  text += ' ';
  std::vector<std::string> names;
  std::string name;
  bool in_name = false;
  for (char c : text) {
    if (!in_name) {
      if (c == '#') in_name = true;
      continue;
    }
    if (is_name_char(c)) {
      name += c;
      continue;
    }
    // Back to looking for "#", without taking this character as one.
    if (!name.empty()) names.push_back(name);
    name.clear();
    in_name = false;
  }
  return names;
}

void ReadDigitGroupText(std::string_view text, rDigitGroup& group) {
  enum { seekHash, name, seekKey, key, seekEquals, seekValue, value } state = seekHash;
  std::string word, key_text, value_text;
  for (char c : text) {
    switch (state) {
      case seekHash:
        if (c == '#') state = name;
        break;
      case name:
        if (is_name_char(c)) {
          word += c;
        } else if (c == '[') {
          group.name = word;
          state = seekKey;
        } else {
          return;
        }
        break;
      case seekKey:
        if (c == ' ') break;
        if (!is_letter(c) && c != '_') return;
        key_text.assign(1, c);
        state = key;
        break;
      case key:
        if (is_name_char(c)) {
          key_text += c;
        } else if (c == ' ') {
          state = seekEquals;
        } else if (c == '=') {
          state = seekValue;
        } else {
          return;
        }
        break;
      case seekEquals:
        if (c == ' ') break;
        if (c != '=') return;
        state = seekValue;
        break;
      case seekValue:
        if (c == ' ') break;
        if (c == ',' || c == ']') return;  // a key without a value ends the reading
        value_text.assign(1, c);
        state = value;
        break;
      case value:
        if (c != ',' && c != ']') {
          value_text += c;
          break;
        }
        complete_pair(key_text, value_text, group);
        if (c == ']') return;
        state = seekKey;
        break;
    }
  }
}

cDigitGroups BuildDigitGroups(const rSkinObject& design, const cDrawEntries* list, std::string_view mask) {
  cDigitGroups groups;
  for (const std::string& name : DigitMaskNames(mask)) {
    rDigitGroup& group = groups.emplace_back();
    group.name = name;
    const rDrawEntry* description = design.FindResource(name);
    std::string text;
    if (description == nullptr || description->kind != kindNamedValue || !description->element ||
        !description->element->TextValue(text))
      continue;
    ReadDigitGroupText(text, group);
  }
  if (list == nullptr) return groups;
  for (rDigitGroup& group : groups) {
    if (group.used == 0) continue;
    for (int32_t i = 1; i <= group.digit_count; ++i) {
      const rDrawEntry* position = list->FindByNameFlat("hidden_" + group.name + "_d" + std::to_string(i));
      if (position != nullptr && position->kind == kindSvg && position->element)
        group.slots[i - 1] = position->element.get();
    }
  }
  return groups;
}

double DigitValue(uint8_t code, const rDigitSources& s) {
  if (code >= dvCTY && code <= dvCDS) {
    if (s.span == nullptr) return 0;
    const pmk::rDateTimeSpan& p = *s.span;
    switch (code) {
      case dvCTY:
        return p.years;
      case dvCTN:
        return p.months;
      case dvCTW:
        return p.weeks;
      case dvCTD:
        return p.days;
      case dvCTH:
        return p.hours;
      case dvCTM:
        return p.minutes;
      case dvCTS:
        return p.seconds;
      case dvCDY:
        return p.calendar_years;
      case dvCDN:
        return p.calendar_months;
      case dvCDW:
        return p.calendar_weeks;
      case dvCDD:
        return p.days_after_months;
      case dvCDA:
        return p.calendar_days;
      case dvCDH:
        return p.hour;
      case dvCDM:
        return p.minute;
      case dvCDS:
        return p.second;
      default:
        return 0;
    }
  }
  switch (code) {
    case dvDYY:
      return s.date != nullptr ? s.date->year : 0;
    case dvDMM:
      return s.date != nullptr ? s.date->month : 0;
    case dvDDD:
      return s.date != nullptr ? s.date->day : 0;
    case dvTHR:
      return s.time != nullptr ? s.time->hour : 0;
    case dvTMN:
      return s.time != nullptr ? s.time->minute : 0;
    case dvTSC:
      return s.time != nullptr ? s.time->second : 0;
    default:
      return 0;
  }
}

double DigitGroupValue(const rDigitGroup& group, const rDigitSources& sources) {
  double v = DigitValue(group.value_code, sources);
  if (group.absolute != 0) v = std::fabs(v);
  if (group.truncate != 0) v = std::trunc(v);
  return v;
}

std::string DigitGroupText(const rDigitGroup& group, double value) {
  std::string text;
  pmk::float_to_text(0, pmk::cnConvZeroPad | pmk::cnConvAutoDecimals, group.digit_count, value, text);
  if (group.digit_count >= 0 && text.size() > size_t(group.digit_count))
    text.assign(size_t(group.digit_count), '.');
  return text;
}

uint8_t DigitGlyphIndex(char c) {
  if (is_digit(c)) return uint8_t(c - '0');
  if (c == '.') return dgDot;
  if (c == ':') return dgColon;
  return dgOther;
}

std::string_view DigitGlyphSuffix(uint8_t index) {
  static constexpr std::string_view kSuffixes[cnDigitGlyphs] = {"0", "1", "2", "3", "4", "5", "6",
                                                                "7", "8", "9", "x", "d", "c"};
  return index < cnDigitGlyphs ? kSuffixes[index] : kSuffixes[dgOther];
}

}  // namespace dsn
