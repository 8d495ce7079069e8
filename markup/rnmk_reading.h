// The reading operations every Runemark document reader uses on a token list: recognise a block's
// begin and end, find a span's property by name and take typed values out of properties. None of
// them raises for a value of the wrong kind: they answer false and the caller keeps its default.
//
//   rRMBlockMatch block;
//   for (rRMToken* t = parser.FirstToken(); t != nullptr; t = t->next) {
//     if (rnmk_match_section(t, "config", "app_commons", &block)) ...
//     else if (rnmk_is_block_end(t, &block)) ...
//     else if (rnmk_find_property(t, "clockpos", property)) rnmk_property_int(&property, x);
//   }
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "markup/rnmk_token_list.h"

namespace mkp {

// What a match operation found: the begin token's kind (5 section, 7 span, 9 metadata, 11
// structure), its partner token, and the payload partner of a named end (kind 7: the partner of one
// of the span's properties).
struct rRMBlockMatch {
  uint8_t kind = 0;
  rRMToken* end_token = nullptr;
  const void* end_id = nullptr;
};

// Metadata kind sets of rnmk_match_metadata: one bit per kind.
constexpr uint8_t rnmk_md_set(uint8_t kind) { return uint8_t(1u << kind); }

// Names and labels are compared in key form (trailing blanks off, a..z upper-cased); a section's
// label "~" matches any label.
bool rnmk_match_section(const rRMToken* token, std::string_view name, std::string_view label, rRMBlockMatch* match);
bool rnmk_match_structure(const rRMToken* token, std::string_view name, std::string_view label, rRMBlockMatch* match);
bool rnmk_match_metadata(const rRMToken* token, uint8_t kinds, std::string_view name, std::string_view label,
                         rRMBlockMatch* match);
// The first property of a span whose name has the key form of name; out is left alone otherwise.
bool rnmk_find_property(const rRMToken* token, std::string_view name, rRMProperty& out);
bool rnmk_is_block_end(const rRMToken* token, const rRMBlockMatch* match);

// Text of ET_DATA (when every code point fits a byte), ET_ID, ET_LABEL, ET_IDLABEL, or "#" and the
// name of ET_DEREF. Other kinds clear out and answer false; data holding a code point above 255
// answers false and leaves out as it was.
bool rnmk_property_text(const rRMProperty* property, std::string& out);
bool rnmk_value_text(const rRMValue* value, std::string& out);
bool rnmk_property_deref(const rRMProperty* property, std::string& out);
bool rnmk_property_int(const rRMProperty* property, int32_t& out);
bool rnmk_value_int(const rRMValue* value, int32_t& out);
bool rnmk_property_real(const rRMProperty* property, double& out);
bool rnmk_value_real(const rRMValue* value, double& out);
bool rnmk_property_flag(const rRMProperty* property, uint8_t& out);
bool rnmk_property_bool(const rRMProperty* property, uint8_t& out);
// A colour 0xAARRGGBB: an "html" colour name, "none" (0), or a list [r,g,b] / [r,g,b,a] of 0..255.
bool rnmk_value_color(const rRMValue* value, uint32_t& out);
bool rnmk_property_color(const rRMProperty* property, uint32_t& out);

}  // namespace mkp
