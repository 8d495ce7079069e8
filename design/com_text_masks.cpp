/*
 * Turns small text templates into a flat list of instructions and renders strings from it. Date
 * and time masks are cut into runs of letters and runs of other characters, and a letter run that
 * equals a keyword becomes a field. A numbering template goes through a state machine that hangs
 * bracket options under the instruction they belong to. Compiling replaces the shared list_, and
 * rendering reads it without changing it. A list must be rendered by the method that matches its
 * compile call, because a date and a time mask use the same codes for month and minute.
 */
#include "design/com_text_masks.h"

#include <algorithm>
#include <array>

#include "framework/pmk_convert.h"
#include "framework/pmk_numeric.h"

namespace dsn {

namespace {

// Sunday comes first because RenderDateMask reads entry weekday - 1 and takes weekday 1 as Sunday.
constexpr std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};

// Separate tables keep a mask to its own fields: "HH" in a date mask matches nothing here and
// stays literal text.
constexpr uint8_t kDateOps[] = {mopYear2,   mopYear,    mopMonth,   mopMonth2,  mopDay,     mopDay2,
                                mopSBigDay, mopSCapDay, mopSLowDay, mopFBigDay, mopFCapDay, mopFLowDay,
                                mopSBigMon, mopSCapMon, mopSLowMon, mopFBigMon, mopFCapMon, mopFLowMon};
constexpr uint8_t kTimeOps[] = {mopHour, mopHour2, mopMinute, mopMinute2, mopSecond, mopSecond2};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A name of the table in one of the three forms: short (3 letters) or full, upper, capitalised or lower.
std::string name_form(const char* name, bool short_form, int letter_case) {
  std::string s = name;
  // The shortest name in the tables, "May", already has 3 letters, so this cuts and never pads
  // with zero bytes.
  if (short_form) s.resize(3);
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (letter_case == 0 || (letter_case == 1 && i == 0))
      s[i] = char(pmk::char_upper(uint8_t(c)));
    else if (c >= 'A' && c <= 'Z')
      s[i] = char(c + 32);
  }
  return s;
}

std::string decimal(int64_t value) {
  std::string out;
  pmk::int_to_text(0, 0, out, value);
  return out;
}

std::string two_digits(int64_t value) {
  std::string out;
  pmk::int_to_text(pmk::cnConvZeroPad, 2, out, value);
  return out;
}

}  // namespace

// The cases come from DSN_MASK_OPS, so a keyword added there is known here too. mopMinute and
// mopMinute2 equal mopMonth and mopMonth2 and are answered by their cases; a second case of the
// same value would not compile.
std::string_view mask_op_keyword(uint8_t op) {
  switch (op) {
#define DSN_MASK_OP_CASE(name, code, keyword) \
  case code:                                  \
    return keyword;
    DSN_MASK_OPS(DSN_MASK_OP_CASE)
#undef DSN_MASK_OP_CASE
    default:
      return "";
  }
}

void cStrMask::AppendLiteral(std::string text) {
  rMaskInstruction& i = list_.emplace_back();
  i.text = std::move(text);
}

// The pointer leads into list_, so it does not survive the next compile.
const rMaskInstruction* cStrMask::Find(uint8_t op) const {
  for (const rMaskInstruction& i : list_)
    if (i.op == op) return &i;
  return nullptr;
}

// A letter run must equal a keyword as a whole, in any case of letters. As a time mask "hh:MM"
// gives mopHour2, the literal ":" and mopMinute2, while "MMM" equals no keyword and stays the
// literal "MMM".
void cStrMask::CompileRuns(std::string_view mask, bool date) {
  list_.clear();
  size_t at = 0;
  while (at < mask.size()) {
    const bool letters = is_letter(mask[at]);
    // The first character always matches its own class, so end moves past at and the outer loop
    // advances.
    size_t end = at;
    while (end < mask.size() && is_letter(mask[end]) == letters) ++end;
    const std::string_view run = mask.substr(at, end - at);
    at = end;
    if (!letters) {
      AppendLiteral(std::string(run));
      continue;
    }
    std::string key;
    pmk::string_upper_trim(run, key);
    uint8_t found = mopLiteral;
    auto match = [&](uint8_t op) {
      if (found == mopLiteral && key == mask_op_keyword(op)) found = op;
    };
    if (date)
      std::for_each(std::begin(kDateOps), std::end(kDateOps), match);
    else
      std::for_each(std::begin(kTimeOps), std::end(kTimeOps), match);
    rMaskInstruction& i = list_.emplace_back();
    i.op = found;
    i.text = std::string(run);
  }
}

bool cStrMask::CompileDateMask(std::string_view mask) {
  CompileRuns(mask, true);
  return true;
}

bool cStrMask::CompileTimeMask(std::string_view mask) {
  CompileRuns(mask, false);
  return true;
}

std::string cStrMask::RenderDateMask(int32_t day, int32_t month, int32_t year, int32_t weekday) const {
  std::string out;
  const bool day_named = weekday >= 1 && weekday <= 7;
  const bool month_named = month >= 1 && month <= 12;
  for (const rMaskInstruction& i : list_) {
    switch (i.op) {
      case mopLiteral:
        out += i.text;
        break;
      case mopYear2:
        out += decimal(year % 100);
        break;
      case mopYear:
        out += decimal(year);
        break;
      case mopMonth:
        out += decimal(month);
        break;
      case mopMonth2:
        out += two_digits(month);
        break;
      case mopDay:
        out += decimal(day);
        break;
      case mopDay2:
        out += two_digits(day);
        break;
      default:
        if (i.op >= mopSBigDay && i.op <= mopFLowDay && day_named) {
          // The codes of a group lie in a row, which this arithmetic needs. mopFCapDay is 15 and
          // mopSBigDay 11, so form is 4: not below 3 means the full name, and 4 % 3 = 1 means
          // capitalised.
          const int form = i.op - mopSBigDay;  // short big, cap, low, then full big, cap, low
          out += name_form(kDayNames[size_t(weekday - 1)], form < 3, form % 3);
        } else if (i.op >= mopSBigMon && i.op <= mopFLowMon && month_named) {
          const int form = i.op - mopSBigMon;
          out += name_form(kMonthNames[size_t(month - 1)], form < 3, form % 3);
        }
        break;
    }
  }
  return out;
}

std::string cStrMask::RenderTimeMask(int32_t hour, int32_t minute, int32_t second, bool with_seconds,
                                     bool digits_only) const {
  std::string out;
  for (const rMaskInstruction& i : list_) {
    switch (i.op) {
      case mopLiteral:
        if (!digits_only) {
          out += i.text;
        } else {
          // With digits_only the literal ":" stays, while " h" disappears.
          for (char c : i.text)
            if ((c >= '0' && c <= '9') || c == ':') out += c;
        }
        break;
      case mopHour:
        out += decimal(hour);
        break;
      case mopHour2:
        out += two_digits(hour);
        break;
      case mopMinute:
        out += decimal(minute);
        break;
      case mopMinute2:
        out += two_digits(minute);
        break;
      case mopSecond:
        if (with_seconds) out += decimal(second);
        break;
      case mopSecond2:
        if (with_seconds) out += two_digits(second);
        break;
      default:
        break;
    }
  }
  return out;
}

// In "#[number,align=2]h" the "," ends the item "number", which goes into list_. The "]" ends
// "align" with value "2", which goes into the options of "number". The "h" is collected as a
// literal and added after the loop.
void cStrMask::CompileNumbering(std::string_view text) {
  list_.clear();
  enum { sText, sHash, sName, sValue } state = sText;
  std::string literal, name, value;
  bool first_item = true;  // the next item opens the bracket
  bool first_dropped = false;
  auto end_item = [&] {
    std::string key;
    pmk::string_upper(name, key);
    static constexpr uint8_t kItems[] = {mopNumber, mopLetter, mopLow, mopBig, mopAlign, mopTest, mopX1Ofs};
    uint8_t op = mopLiteral;
    for (uint8_t candidate : kItems) {
      std::string keyword;
      pmk::string_upper(mask_op_keyword(candidate), keyword);
      if (key == keyword) op = candidate;
    }
    const bool was_first = first_item;
    first_item = false;
    name.clear();
    // When the first item of a bracket is no keyword, the later ones are dropped with it.
    // Otherwise list_.back() below would be an instruction from before the bracket, or the list
    // would be empty.
    if (op == mopLiteral || (!was_first && first_dropped)) {
      if (was_first) first_dropped = true;
      value.clear();
      return;
    }
    rMaskInstruction item;
    item.op = op;
    item.text = mask_op_keyword(op);
    if (op == mopAlign || op == mopTest)
      item.integer = int32_t(pmk::text_to_int(value, 1, pmk::cnIntModeClamp));
    else if (op == mopX1Ofs)
      item.number = pmk::text_to_float(value, pmk::cnIntKindInt64Range, 0);
    value.clear();
    if (was_first) {
      list_.push_back(std::move(item));
    } else {
      rMaskInstruction& owner = list_.back();
      // Created at the first option, so a plain "#[number]" keeps a null pointer, which
      // RenderNumbering allows for.
      if (!owner.options) owner.options = std::make_unique<cStrMask>();
      owner.options->list_.push_back(std::move(item));
    }
  };
  for (char c : text) {
    switch (state) {
      case sText:
        if (c == '#')
          state = sHash;
        else
          literal += c;
        break;
      case sHash:
        if (c == '[') {
          if (!literal.empty()) AppendLiteral(std::move(literal));
          // A moved-from string has no promised content, so it is emptied before text after the
          // bracket is collected.
          literal.clear();
          first_item = true;
          first_dropped = false;
          state = sName;
        } else {
          // The "#" was held back until the next character showed that no bracket opens.
          literal += '#';
          literal += c;
          state = sText;
        }
        break;
      case sName:
      case sValue:
        // Spaces inside a bracket do not count: "align = 2" reads as "align=2".
        if (c == ' ') break;
        if (c == ',' || c == ']') {
          end_item();
          state = c == ']' ? sText : sName;
        } else if (c == '=' && state == sName) {
          state = sValue;
        } else {
          (state == sName ? name : value) += c;
        }
        break;
    }
  }
  // A template ending in "#" keeps its text and the "#" as written, as "#x" does; an unfinished
  // bracket is dropped.
  if (state == sHash) literal += '#';
  if ((state == sText || state == sHash) && !literal.empty()) AppendLiteral(std::move(literal));
}

// "#[number,align=2]h" gives "05h" for n = 5. With "test=7" added, n = -1 gives "07h".
std::string cStrMask::RenderNumbering(int32_t n, double& x_offset) const {
  x_offset = 0;
  std::string out;
  for (const rMaskInstruction& i : list_) {
    if (i.op == mopLiteral) {
      out += i.text;
      continue;
    }
    if (i.op != mopLetter && i.op != mopNumber) continue;
    const cStrMask* options = i.options.get();
    auto option = [options](uint8_t op) { return options != nullptr ? options->Find(op) : nullptr; };
    int32_t value = n;
    if (value == -1) {
      const rMaskInstruction* test = option(mopTest);
      value = test != nullptr ? test->integer : 1;
    }
    if (i.op == mopLetter) {
      // Numbers below 1 have no letter: 'a' + n - 1 would step off the alphabet into other bytes.
      if (value < 1) continue;
      // Numbers above 26 stay at the last letter: 30 gives "z", and 3 gives 'a' + 3 - 1, "c".
      value = std::min(value, 26);
      out += char((option(mopBig) != nullptr ? 'A' : 'a') + value - 1);
      continue;
    }
    // The test is on value, not n, so a -1 replaced by 1 also sets the offset.
    if (const rMaskInstruction* x1 = option(mopX1Ofs); x1 != nullptr && value == 1) x_offset = x1->number;
    std::string digits;
    if (const rMaskInstruction* align = option(mopAlign); align != nullptr)
      pmk::int_to_text(pmk::cnConvZeroPad, std::clamp(align->integer, 0, cnMaxAlign), digits, value);
    else
      pmk::int_to_text(0, 0, digits, value);
    out += digits;
  }
  return out;
}

}  // namespace dsn
