/*
 * Reads a parsed token list for document readers without changing it. The match functions
 * recognise a begin token and record both ways its end can be identified; rnmk_is_block_end then
 * tests later tokens against that record. rnmk_find_property hands out a span's property, and the
 * typed getters convert its value. Most rnmk_property_ getters are null-checked fronts of the
 * rnmk_value_ function of the same type. A result of false means the value is absent or of another
 * kind, so a caller can preset its default, except where a text getter clears its output.
 */
#include "markup/rnmk_reading.h"

#include <utility>

#include "framework/pmk_convert.h"
#include "framework/pmk_encoding.h"
#include "framework/pmk_errors.h"
#include "images/pmk_colors.h"
#include "images/pmk_colors_names.h"

namespace mkp {

namespace {

// Both sides are normalised into fresh copies, so "Config " equals "CONFIG" and the arguments stay
// as they were.
bool same_key(std::string_view a, std::string_view b) {
  std::string ka;
  std::string kb;
  pmk::string_upper_trim(a, ka);
  pmk::string_upper_trim(b, kb);
  return ka == kb;
}

// Comparing names allocates; a failure there is a mismatch, never an exception to the reader.
template <class F>
bool quietly(F&& f) {
  return pmk::guarded_answer(false, std::forward<F>(f));
}

// match may be null when the caller only wants the yes or no. end_token serves unnamed ends,
// paired token to token, and end_id serves named ends, paired payload to payload.
void fill(rRMBlockMatch* match, uint8_t kind, const rRMToken* token, const void* end_id) {
  if (match == nullptr) return;
  match->kind = kind;
  match->end_token = token->partner;
  match->end_id = end_id;
}

// The one place where a colour word becomes a colour: the "html" family of the colour-name list.
bool color_by_name(const std::string& name, uint32_t& out) {
  img::rColorFind found{};
  if (!img::color_find_by_name(&found, name, "html")) return false;
  out = found.color;
  return true;
}

}  // namespace

// The "~" wildcard is tested on the label as passed, before any trimming, so "~ " is compared as
// an ordinary label. match is written only after both comparisons succeed, so a failed attempt
// keeps the block recorded earlier.
bool rnmk_match_section(const rRMToken* token, std::string_view name, std::string_view label, rRMBlockMatch* match) {
  if (token == nullptr || token->kind != RMT_SECTION || token->payload.section == nullptr) return false;
  const rRMT_SECTION* s = token->payload.section;
  return quietly([&] {
    if (!same_key(s->name, name) || !(label == "~" || same_key(s->label, label))) return false;
    fill(match, RMT_SECTION, token, s->partner);
    return true;
  });
}

// There is no wildcard here: a label "~" is compared like any other text.
bool rnmk_match_structure(const rRMToken* token, std::string_view name, std::string_view label, rRMBlockMatch* match) {
  if (token == nullptr || token->kind != RMT_STRUCTURE || token->payload.structure == nullptr) return false;
  const rRMT_STRUCTURE* s = token->payload.structure;
  return quietly([&] {
    if (!same_key(s->name, name) || !same_key(s->label, label)) return false;
    fill(match, RMT_STRUCTURE, token, s->partner);
    return true;
  });
}

bool rnmk_match_metadata(const rRMToken* token, uint8_t kinds, std::string_view name, std::string_view label,
                         rRMBlockMatch* match) {
  if (token == nullptr || token->kind != RMT_METADATA || token->payload.metadata == nullptr) return false;
  const rRMT_METADATA* m = token->payload.metadata;
  // The bound keeps the shift inside the 8-bit set. With kinds = rnmk_md_set(MD_ARRAY) |
  // rnmk_md_set(MD_VALUE), that is 4 | 8 = 12, an MD_VALUE token gives 12 & 8 = 8 and passes,
  // while MD_RECORD gives 12 & 32 = 0 and is refused.
  if (m->kind > 7 || (kinds & rnmk_md_set(m->kind)) == 0) return false;
  return quietly([&] {
    if (!same_key(m->name, name) || !same_key(m->label, label)) return false;
    fill(match, RMT_METADATA, token, m->partner);
    return true;
  });
}

bool rnmk_find_property(const rRMToken* token, std::string_view name, rRMProperty& out) {
  if (token == nullptr || token->kind != RMT_SPAN || token->payload.properties == nullptr) return false;
  return quietly([&] {
    std::string key;
    pmk::string_upper_trim(name, key);
    for (rRMProperty* p = token->payload.properties->FirstProperty(); p != nullptr; p = p->next) {
      if (p->name != nullptr && same_key(*p->name, key)) {
        // This is a shallow copy: name, type and value pointers still belong to the token list.
        // The copy must not be freed through rnmk_value_free and is valid only as long as the list
        // keeps the entry.
        out = *p;
        return true;
      }
    }
    return false;
  });
}

bool rnmk_is_block_end(const rRMToken* token, const rRMBlockMatch* match) {
  if (token == nullptr || match == nullptr) return false;
  const auto by_token_or_payload = [&](uint8_t end_kind) {
    if (token->kind != end_kind) return false;
    // The null test on end_id matters: an unnamed end has a nil payload, so without it a block
    // with no named partner would match any unnamed end of its kind.
    return token == match->end_token || (match->end_id != nullptr && match->end_id == token->payload.pointer);
  };
  switch (match->kind) {
    case RMT_SECTION: return by_token_or_payload(RMT_SECTION_END);
    case RMT_STRUCTURE: return by_token_or_payload(RMT_STRUCTURE_END);
    case RMT_METADATA:
      // Metadata has no unnamed end form, so only the payload partner is compared.
      return token->kind == RMT_METADATA_END && match->end_id != nullptr && match->end_id == token->payload.pointer;
    case RMT_SPAN:
      if (token->kind != RMT_SPAN_END) return false;
      if (token == match->end_token) return true;
      if (match->end_id == nullptr || token->payload.properties == nullptr) return false;
      // A span's end_id points at one property inside the end tag's list, so the whole list is
      // searched for that address. The match functions above do not produce kind RMT_SPAN; a
      // caller tracking a span has to set the record itself.
      for (rRMProperty* p = token->payload.properties->FirstProperty(); p != nullptr; p = p->next)
        if (p == match->end_id) return true;
      return false;
    // A default-constructed match has kind 0 and ends here, so it can be tested before any block
    // was found.
    default: return false;
  }
}

bool rnmk_value_text(const rRMValue* value, std::string& out) {
  if (value == nullptr) {
    out.clear();
    return false;
  }
  if (value->kind == ET_DATA) {
    // A code point that no byte can carry is a failed conversion, not an empty text.
    std::string text;
    pmk::cEncoding* data = value->data.text;
    // Missing or unassociated data counts as empty text and still answers true.
    const int32_t length = data != nullptr && data->IsAssociated() ? data->Length() : 0;
    // Characters of an encoding are numbered from 1. The text is collected in a local string so
    // that a refusal halfway leaves out untouched.
    for (int32_t i = 1; i <= length; ++i) {
      const int32_t cp = data->Get(i);
      if (cp < 0 || cp > 0xFF) return false;
      text += char(cp);
    }
    out = std::move(text);
    return true;
  }
  out.clear();
  switch (value->kind) {
    case ET_ID:
    case ET_LABEL:
    case ET_IDLABEL:
      if (value->data.string != nullptr) out = *value->data.string;
      return true;
    // The "#" keeps a reference distinguishable from a plain name: a reference to size yields
    // "#size". rnmk_property_deref gives the name without it.
    case ET_DEREF:
      out = "#";
      if (value->data.string != nullptr) out += *value->data.string;
      return true;
    default: return false;
  }
}

bool rnmk_property_text(const rRMProperty* property, std::string& out) {
  if (property == nullptr) {
    out.clear();
    return false;
  }
  return rnmk_value_text(&property->value, out);
}

bool rnmk_property_deref(const rRMProperty* property, std::string& out) {
  out.clear();
  if (property == nullptr || property->value.kind != ET_DEREF) return false;
  if (property->value.data.string != nullptr) out = *property->value.data.string;
  return true;
}

bool rnmk_value_int(const rRMValue* value, int32_t& out) {
  if (value == nullptr || value->kind != ET_INT) return false;
  // Only the low 32 bits are kept, with no range check: 0xFFFFFFFF becomes -1 and 4294967297
  // becomes 1.
  out = int32_t(uint32_t(uint64_t(value->data.integer)));
  return true;
}

bool rnmk_property_int(const rRMProperty* property, int32_t& out) {
  return property != nullptr && rnmk_value_int(&property->value, out);
}

bool rnmk_value_real(const rRMValue* value, double& out) {
  if (value == nullptr) return false;
  // Integers are accepted as reals, so a reader need not care whether 2 or 2.0 was written; beyond
  // 2^53 the double may round.
  if (value->kind == ET_INT) {
    out = double(value->data.integer);
    return true;
  }
  if (value->kind == ET_REAL) {
    out = value->data.real;
    return true;
  }
  return false;
}

bool rnmk_property_real(const rRMProperty* property, double& out) {
  return property != nullptr && rnmk_value_real(&property->value, out);
}

bool rnmk_property_flag(const rRMProperty* property, uint8_t& out) {
  if (property == nullptr) return false;
  // A property written without "=" has kind ET_FLAG, and its mere presence means 1. Only a real
  // ET_BOOL can yield 0 here; words held as text go through rnmk_property_bool.
  if (property->value.kind == ET_FLAG) {
    out = 1;
    return true;
  }
  if (property->value.kind == ET_BOOL) {
    out = property->value.data.boolean;
    return true;
  }
  return false;
}

// Works on the text kinds of rnmk_value_text only, so ET_FLAG, ET_BOOL and numbers answer false
// and leave out alone.
bool rnmk_property_bool(const rRMProperty* property, uint8_t& out) {
  std::string text;
  if (!rnmk_property_text(property, text)) return false;
  out = pmk::text_to_bool(text) ? 1 : 0;
  return true;
}

bool rnmk_value_color(const rRMValue* value, uint32_t& out) {
  if (value == nullptr) return false;
  if (value->kind == ET_ID) {
    if (value->data.string == nullptr) return false;
    const std::string& name = *value->data.string;
    // The colour list is asked first; "none" is tried only when the lookup finds nothing or fails.
    // out is written only on success.
    if (quietly([&] { return color_by_name(name, out); })) return true;
    if (!quietly([&] { return same_key(name, "NONE"); })) return false;
    out = img::rgb_none;
    return true;
  }
  if (value->kind != ET_ARRAY || value->data.list == nullptr) return false;
  // Alpha starts opaque, so a three-element list needs no special case: [255,128,0] gives
  // 0xFFFF8000.
  uint8_t channels[4] = {0, 0, 0, 255};
  int read = 0;
  // Reading stops at the first element that is not an integer in 0..255, or after four. At least
  // three must have been read, so [10,300,30] stops with one channel and is refused.
  for (const rRMValue* e = value->data.list->FirstValue(); e != nullptr && read < 4; e = e->next) {
    if (e->kind != ET_INT || e->data.integer < 0 || e->data.integer > 255) break;
    channels[read++] = uint8_t(e->data.integer);
  }
  if (read < 3) return false;
  out = img::color_rgba(channels[0], channels[1], channels[2], channels[3]);
  return true;
}

bool rnmk_property_color(const rRMProperty* property, uint32_t& out) {
  return property != nullptr && rnmk_value_color(&property->value, out);
}

}  // namespace mkp
