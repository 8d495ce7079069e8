/*
 * Turns the mask of a digit read-out into groups and finds the drawing element for each digit
 * position. Read takes the mask from the tag and remembers the entry and its list. BuildGroups
 * then splits the mask into names, looks each one up among the design's resources and has
 * ReadDescription fill the group from the text found there. It relies on the list stored by Read:
 * without it the groups are described but get no slots. Write puts back just the mask, because the
 * groups can be built from it again.
 */
#include "design/com_obj_digits.h"

#include <string>

#include "design/com_draw_entries.h"
#include "design/com_obj_images.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_model.h"
#include "design/com_skins_parser.h"
#include "design/com_skins_parser_values.h"
#include "framework/pmk_convert.h"
#include "markup/rnmk_reading.h"

namespace dsn {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

std::string trimmed(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

// Only "-" and the digits count; no number gives 0.
int32_t integer_of(std::string_view text) {
  std::string digits;
  for (char c : text) {
    // Other characters vanish instead of ending the number, so "1a2" is read as 12.
    if (c == '-' || is_digit(c)) digits += c;
  }
  const int64_t n = pmk::text_to_int(digits, 0, 0);
  return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : int32_t(n);
}

void apply_pair(std::string_view key_text, std::string_view value_text, rDigitGroup& group) {
  const std::string value = trimmed(value_text);
  std::string key;
  pmk::string_upper_trim(trimmed(key_text), key);
  if (key == "VALUE") {
    std::string word;
    pmk::string_upper_trim(value, word);
    group.value = TextToDigitValue(word);
    // A word that maps to dvNone switches the group off, even when an earlier pair had switched it
    // on.
    group.used = group.value != dvNone ? 1 : 0;
  } else if (key == "DIGITS") {
    const int32_t n = integer_of(value);
    // slots holds 15 positions, so digits=20 becomes 15 and BuildGroups can index by the count.
    // Zero and negative counts pass here and are turned away there.
    group.digits = n > rDigitGroup::cnMaxDigits ? rDigitGroup::cnMaxDigits : n;
  } else if (key == "TRUNC") {
    group.truncate = integer_of(value) != 0 ? 1 : 0;
  } else if (key == "ABS") {
    group.absolute = integer_of(value) != 0 ? 1 : 0;
  }
}

}  // namespace

// Walks the text once, one state per part. For "#hh[value=THR, digits=2]", states 1 and 2 collect
// "hh", 3 and 4 the key "value", 6 and 7 the value "THR"; the comma applies the pair and returns
// to state 3, and the "]" applies digits=2 and ends. State 5 takes blanks between a key and its
// "=".
void rObjDigits::ReadDescription(std::string_view text, rDigitGroup& group) {
  int state = 1;
  std::string name, key, value;
  for (char c : text) {
    switch (state) {
      case 1:
        if (c == '#') state = 2;
        break;
      case 2:
        if (is_name_char(c)) {
          name += c;
        } else if (c == '[') {
          // The description's own name replaces the one the mask gave, so a mask "#hours" may end
          // up as the group "hh".
          group.name = name;
          state = 3;
        } else {
          return;
        }
        break;
      case 3:
        if (c == ' ') break;
        if (!is_letter(c) && c != '_') return;
        key.assign(1, c);
        state = 4;
        break;
      case 4:
        if (is_name_char(c))
          key += c;
        else if (c == ' ')
          state = 5;
        else if (c == '=')
          state = 6;
        else
          return;
        break;
      case 5:
        if (c == ' ') break;
        if (c != '=') return;
        state = 6;
        break;
      case 6:
        if (c == ' ') break;
        // An empty value ends the reading, so the pairs after it are not applied either.
        if (c == ',' || c == ']') return;
        value.assign(1, c);
        state = 7;
        break;
      case 7:
        if (c == ',' || c == ']') {
          // A pair counts only once its "," or "]" is reached; a last pair without one is dropped.
          apply_pair(key, value, group);
          if (c == ']') return;
          state = 3;
        } else {
          value += c;
        }
        break;
      default:
        return;
    }
  }
}

void rObjDigits::BuildGroups(rSkinClock& design) {
  groups.clear();
  std::string text = mask;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // The added blank ends a name that stands last in the mask, which the loop would otherwise never
  // store.
  text += ' ';
  bool in_name = false;
  std::string name;
  for (char c : text) {
    if (!in_name) {
      if (c == '#') in_name = true;
    } else if (is_name_char(c)) {
      name += c;
    } else {
      // The character that ends a name is not looked at again: "#a#b" is the one group a.
      if (!name.empty()) groups.emplace_back().name = name;
      name.clear();
      in_name = false;
    }
  }
  // A group whose description is missing or is no named text stays in the list with used at 0.
  for (rDigitGroup& g : groups) {
    const rDrawEntry* e = design.FindResource(g.name);
    std::string description;
    if (e == nullptr || e->kind != kindNamedValue || !e->element || !e->element->TextValue(description))
      continue;
    ReadDescription(description, g);
    if (g.used == 0 || g.digits <= 0 || list == nullptr) continue;
    for (int32_t i = 1; i <= g.digits; ++i) {
      // From here g.name is the name in the description: for "hh" with two digits, "hidden_hh_d1"
      // fills slots[0] and "hidden_hh_d2" slots[1]. Positions not found stay null.
      const rDrawEntry* slot = list->FindByNameFlat("hidden_" + g.name + "_d" + std::to_string(i));
      if (slot != nullptr && slot->kind == kindSvg && slot->element)
        g.slots[i - 1] = static_cast<rObjSVG*>(slot->element.get());
    }
  }
}

bool rObjDigits::Read(const mkp::rRMToken*& cursor, rSkinClock& /*design*/, rDrawEntry& entry,
                      cDrawEntries* in_list) {
  mkp::rRMBlockMatch m;
  if (cursor == nullptr ||
      !mkp::rnmk_match_metadata(cursor, mkp::rnmk_md_set(mkp::MD_PROPERTIES), "svg_digits", "", &m))
    return false;
  // Both pointers are borrowed, so the entry and its list must outlive their use here.
  owner = &entry;
  list = in_list;
  for (const mkp::rRMProperty* p = first_property(cursor->payload.metadata->data.properties); p != nullptr;
       p = p->next) {
    if (p->reference == 0 && key_is(p->name, "mask")) read_text(p, mask);
  }
  return true;
}

void rObjDigits::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  const std::string in(indent);
  flow.WriteLine(in + "~{svg_digits <" + EntryPropertiesText(entry) + in + ";mask=" + quoted_text(mask) +
                 ">}");
}

}  // namespace dsn
