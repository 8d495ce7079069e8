/*
 * Property values pass through here on their way from markup tokens into parsed elements, and back
 * out as text. The plain readers check the value's kind before converting it, and report a
 * mismatch by returning false. Values that may be an expression or a number share one routine,
 * whose outcome the callers turn into a raised phase or a false answer. The rest resolves
 * references to earlier entries, completes partial times and dates, and reads and writes an
 * object's animation blocks, where labels, animations and values are parallel lists matched by
 * index.
 */
#include "design/com_skins_parser_values.h"

#include "design/com_avalue.h"
#include "design/com_obj_shapes.h"
#include "design/com_skins_model.h"
#include "framework/pmk_convert.h"
#include "markup/rnmk_reading.h"

namespace dsn {

bool key_is(const std::string* name, std::string_view key) {
  if (name == nullptr) return false;
  std::string a, b;
  pmk::string_upper_trim(*name, a);
  pmk::string_upper_trim(key, b);
  return a == b;
}

const mkp::rRMProperty* first_property(const mkp::cRMProperties* properties) {
  return properties != nullptr ? properties->FirstProperty() : nullptr;
}

bool is_text(const mkp::rRMValue& v) {
  return v.kind == mkp::ET_DATA || v.kind == mkp::ET_ID || v.kind == mkp::ET_LABEL ||
         v.kind == mkp::ET_IDLABEL || v.kind == mkp::ET_DEREF;
}

bool is_number(const mkp::rRMValue& v) { return v.kind == mkp::ET_INT || v.kind == mkp::ET_REAL; }

bool is_list(const mkp::rRMProperty* p) { return p != nullptr && p->value.kind == mkp::ET_ARRAY; }

const mkp::rRMValue* list_first(const mkp::rRMProperty* p) {
  if (!is_list(p) || p->value.data.list == nullptr) return nullptr;
  return p->value.data.list->FirstValue();
}

uint32_t list_count(const mkp::rRMProperty* p) {
  if (!is_list(p) || p->value.data.list == nullptr) return 0;
  return p->value.data.list->Count();
}

// Unlike the list helpers above, this and the three readers below dereference p at once, so the
// caller must have a property in hand. Reading into a local string first is what keeps out
// unchanged when the conversion fails.
bool read_text(const mkp::rRMProperty* p, std::string& out) {
  std::string text;
  if (!is_text(p->value) || !mkp::rnmk_value_text(&p->value, text)) return false;
  out = std::move(text);
  return true;
}

bool read_switch(const mkp::rRMProperty* p, uint8_t& out) {
  std::string text;
  if (!read_text(p, text)) return false;
  std::string key;
  pmk::string_upper_trim(text, key);
  // A text that is none of the three words still succeeds and gives 0, so a misspelt switch reads
  // as off rather than as an error.
  out = key == "TRUE" || key == "ON" || key == "YES" ? 1 : 0;
  return true;
}

// The kind is tested before the conversion, so a real such as 2.5 is refused instead of being
// rounded or cut.
bool read_int(const mkp::rRMProperty* p, int32_t& out) {
  return p->value.kind == mkp::ET_INT && mkp::rnmk_property_int(p, out);
}

bool read_real(const mkp::rRMProperty* p, double& out) {
  return is_number(p->value) && mkp::rnmk_property_real(p, out);
}

namespace {

// A refusal keeps the form that was refused, because callers raise a different phase for an
// expression than for a number; absent is not a failure.
enum class eValueSet { absent, set, expression_refused, number_refused };

// A value given as an expression or as a number, into `value`; a size's number is taken as it stands,
// without the design's offset.
eValueSet set_either(const rParseContext& c, const mkp::rRMProperty* p, uint32_t bit, uint32_t& found,
                     rAValue& value, bool size) {
  switch (ReadValueForm(p, bit, found)) {
    case 1: {
      std::string text;
      mkp::rnmk_property_text(p, text);
      return value.SetExpression(text, &c.design, c.list) ? eValueSet::set : eValueSet::expression_refused;
    }
    case 2: {
      double x = 0;
      mkp::rnmk_property_real(p, x);
      // Only the number form depends on size; an expression takes the same setter either way.
      const bool ok = size ? value.SetNumberNoOffset(&c.design, x) : value.SetNumber(&c.design, x);
      return ok ? eValueSet::set : eValueSet::number_refused;
    }
    default:
      return eValueSet::absent;
  }
}

void fail_on_refusal(eValueSet outcome, ePhase text_phase, ePhase number_phase) {
  // parse_fail does not return, so whatever follows a call of this function runs only for absent
  // or set.
  if (outcome == eValueSet::expression_refused) parse_fail(text_phase);
  if (outcome == eValueSet::number_refused) parse_fail(number_phase);
}

}  // namespace

void set_value(const rParseContext& c, const mkp::rRMProperty* p, uint32_t bit, uint32_t& found,
               rAValue& value, ePhase text_phase, ePhase number_phase) {
  fail_on_refusal(set_either(c, p, bit, found, value, false), text_phase, number_phase);
}

bool set_quietly(const rParseContext& c, const mkp::rRMProperty* p, uint32_t bit, uint32_t& found,
                 rAValue& value) {
  const eValueSet outcome = set_either(c, p, bit, found, value, false);
  // An absent value counts as success here, so false means that a given value was refused.
  return outcome == eValueSet::absent || outcome == eValueSet::set;
}

void set_size(const rParseContext& c, const mkp::rRMProperty* p, uint32_t bit, uint32_t& found,
              rAValue& value, ePhase text_phase, ePhase number_phase) {
  fail_on_refusal(set_either(c, p, bit, found, value, true), text_phase, number_phase);
}

std::unique_ptr<rObjRefByName> resolve_reference(const rParseContext& c, std::string_view name,
                                                 uint8_t kind) {
  auto ref = std::make_unique<rObjRefByName>();
  if (!ref->Resolve(name, c.list)) return nullptr;
  const rDrawEntry* target = ref->entry();
  if (target->kind != kind || !target->element) return nullptr;
  // The cast relies on the kind and element checks in the line above, so this test must stay after
  // them. Each early return also frees the half-made reference.
  if (kind == kindPath && static_cast<const rObjPath&>(*target->element).segments.empty()) return nullptr;
  return ref;
}

namespace {

// The text with as many more separators as it lacks of two, so that every field is there.
std::string three_fields(std::string_view text, char separator) {
  std::string out(text);
  size_t count = 0;
  for (char c : text) count += c == separator ? 1 : 0;
  // "7:5" holds one separator and becomes "7:5:0", while "7" becomes "7:0:0". A text that already
  // has two or more separators is left as it is.
  for (; count < 2; ++count) out += std::string(1, separator) + "0";
  return out;
}

}  // namespace

void time_from_text(std::string_view text, pmk::rTime& time) {
  pmk::text_to_time(three_fields(text, ':'), time);
}

void date_from_text(std::string_view text, pmk::rDate& date) {
  pmk::text_to_date(three_fields(text, '.'), date);
}

std::string yes_no(uint8_t flag) { return flag != 0 ? "yes" : "no"; }

std::string fixed_text(double x, int decimals) {
  std::string out;
  pmk::float_to_text(decimals, 0, 0, x, out);
  return out;
}

std::string int_text(int32_t x) {
  std::string out;
  pmk::int_to_text(0, 0, out, x);
  return out;
}

void add_value(std::string& line, const rAValue& value, std::string_view key) {
  std::string text = value.PropertyText(key);
  // The semicolon is added only together with a text, so a value without a written form leaves no
  // empty field in the line.
  if (!text.empty()) line += ";" + text;
}

const mkp::rRMToken* read_animations(const mkp::rRMToken* t, const mkp::rRMBlockMatch& block,
                                     cDrawEntries* list, std::span<const std::string_view> labels,
                                     std::span<std::unique_ptr<cAnimation>> animations,
                                     std::span<rAValue* const> values) {
  // The loop looks at the token after t, so it stops with t still before the block's end. The
  // animations and values spans must be at least as long as labels, since all three are indexed by
  // i. A token that no label accepts is passed over.
  while (t->next != nullptr && !mkp::rnmk_is_block_end(t->next, &block)) {
    t = t->next;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      auto animation = std::make_unique<cAnimation>();
      if (!animation->Read(t, labels[i])) continue;
      animation->PreparePath(list);
      animations[i] = std::move(animation);
      // The value gets a plain pointer while the animations slot keeps ownership, so the slot must
      // outlive the value's use of it. When a label occurs twice, the move above destroys the
      // earlier animation and this line redirects the value to the new one.
      if (values[i] != nullptr) values[i]->animation = animations[i].get();
      break;
    }
  }
  // Steps onto the block's end; if the tokens ran out first, t stays on the last one.
  if (t->next != nullptr) t = t->next;
  return t;
}

void write_animations_and_close(pmk::cWriteFlow& flow, const std::string& indent,
                                std::span<const std::string_view> labels,
                                std::span<const std::unique_ptr<cAnimation>> animations) {
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (animations[i]) animations[i]->Write(flow, indent + "  ", labels[i]);
  }
  // Written even when there are no animations, since it closes a block that the caller opened.
  flow.WriteLine(indent + "~]");
}

}  // namespace dsn
