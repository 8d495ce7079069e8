/*
 * Converts between the design language's words and their small integer codes, and between lists of
 * such words and bit sets. One macro builds a word array, a table and a reader/writer pair from
 * each keyword list, and the pairs forward to the two shared lookups. These do not fail: an
 * unknown word or code falls back to the table's own default. The list readers and writers below
 * add brackets, commas and bits on top.
 */
#include "design/com_skins_keywords.h"

#include "framework/pmk_convert.h"
#include "markup/rnmk_reading.h"

namespace dsn {

uint8_t keyword_read(const rKeywordTable& table, std::string_view text) {
  for (uint8_t code = 0; code < table.count; ++code) {
    if (table.words[code] == text) return code;
  }
  // In the Loop table "LOOP" gives 0, while "loop" or other text gives 1, the same code as
  // "BOUNCE".
  return table.read_other;
}

std::string_view keyword_write(const rKeywordTable& table, uint8_t code) {
  // Join has three words, so code 7 is written as word 2, "BEVEL"; the static_assert in the macro
  // keeps that fallback index inside the array.
  return table.words[code < table.count ? code : table.write_other];
}

#define DSN_KEYWORD_WORD(name, word) std::string_view(word),
#define DSN_KEYWORD_DEFINE(Name, LIST, read_other, write_other)                                             \
  namespace {                                                                                               \
  constexpr std::string_view kWords##Name[] = {LIST(DSN_KEYWORD_WORD)};                                     \
  static_assert(read_other < std::size(kWords##Name) && write_other < std::size(kWords##Name));             \
  }                                                                                                         \
  const rKeywordTable kw##Name = {kWords##Name, uint8_t(std::size(kWords##Name)), read_other, write_other}; \
  std::string_view Name##ToText(uint8_t code) { return keyword_write(kw##Name, code); }                     \
  uint8_t TextTo##Name(std::string_view text) { return keyword_read(kw##Name, text); }
DSN_KEYWORD_TABLES(DSN_KEYWORD_DEFINE)
#undef DSN_KEYWORD_DEFINE
#undef DSN_KEYWORD_WORD

bool rRoleSet::Empty() const {
  for (uint8_t b : bits)
    if (b != 0) return false;
  return true;
}

bool ReadRoleSet(const mkp::rRMProperty* property, rRoleSet& set) {
  if (property == nullptr || property->value.kind != mkp::ET_ARRAY || property->value.data.list == nullptr) {
    return false;
  }
  // Built from empty, so roles the caller's set held before are replaced, not merged, even by an
  // empty list.
  rRoleSet read;
  std::string text;
  for (const mkp::rRMValue* e = property->value.data.list->FirstValue(); e != nullptr; e = e->next) {
    if (mkp::rnmk_value_text(e, text)) read.Add(TextToRole(text));
  }
  // Unknown words land on role 0, which is no role.
  read.Remove(roleNone);
  set = read;
  return true;
}

std::string WriteRoleSet(const rRoleSet& set) {
  std::string out = "[";
  bool any = false;
  // Roles 46 and 47 fit the set's six bytes but are not written, so a set holding just those comes
  // out like an empty one.
  for (uint8_t role = 0; role <= roleAny; ++role) {
    if (!set.Has(role)) continue;
    if (any) out += ',';
    out += RoleToText(role);
    any = true;
  }
  if (!any) out += RoleToText(roleNone);
  out += ']';
  return out;
}

bool ReadFontAttributes(const mkp::rRMProperty* property, uint8_t& attributes) {
  if (property == nullptr || property->value.kind != mkp::ET_ARRAY || property->value.data.list == nullptr) {
    return false;
  }
  uint8_t read = 0;
  std::string text;
  std::string key;
  for (const mkp::rRMValue* e = property->value.data.list->FirstValue(); e != nullptr; e = e->next) {
    if (!mkp::rnmk_value_text(e, text)) continue;
    // Folding the case lets "bold" match, unlike role words, which are compared as written.
    pmk::string_upper_trim(text, key);
    if (key == "BOLD") read |= cnFontBold;
    if (key == "ITALIC") read |= cnFontItalic;
  }
  attributes = read;
  return true;
}

std::string WriteFontAttributes(uint8_t attributes) {
  if (attributes == 0) return "[none]";
  std::string out = "[";
  if ((attributes & cnFontBold) != 0) out += "BOLD";
  if ((attributes & (cnFontBold | cnFontItalic)) == (cnFontBold | cnFontItalic)) out += ',';
  if ((attributes & cnFontItalic) != 0) out += "ITALIC";
  out += ']';
  return out;
}

}  // namespace dsn
