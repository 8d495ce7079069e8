// The value forms of the element parser, shared by the parser and the element modules that read their
// own properties: key comparison, the text, switch, list and number forms of a property, and the N
// form that routes a quoted text to an expression setter and a number to a number setter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "design/com_skins_parser.h"
#include "markup/rnmk_token_list.h"

namespace dsn {

class rAValue;
class rSkinClock;

// What a reader needs besides the tokens: the design (face size, names), the list being filled and
// how many groups stand around it.
struct rParseContext {
  rSkinClock& design;
  cDrawEntries* list;
  int depth;
};

// Trailing blanks off, letter case ignored; a nil name matches nothing.
bool key_is(const std::string* name, std::string_view key);
const mkp::rRMProperty* first_property(const mkp::cRMProperties* properties);
// Quoted text, identifier, label or "#" reference.
bool is_text(const mkp::rRMValue& v);
bool is_number(const mkp::rRMValue& v);
bool is_list(const mkp::rRMProperty* p);
// The first element of a list property and the count; nil and 0 for no list.
const mkp::rRMValue* list_first(const mkp::rRMProperty* p);
uint32_t list_count(const mkp::rRMProperty* p);
// The value's text when it has a text form; false otherwise, out left alone.
bool read_text(const mkp::rRMProperty* p, std::string& out);
// A switch: 1 for "true", "on" or "yes" in any case, else 0; false (out left) when the value is no text.
bool read_switch(const mkp::rRMProperty* p, uint8_t& out);
// An integer value; a real or text leaves out as it was.
bool read_int(const mkp::rRMProperty* p, int32_t& out);
// An integer or real value.
bool read_real(const mkp::rRMProperty* p, double& out);

// An N property: a text goes to the expression setter, a number to the number setter (the bit is then
// set in found); anything else is passed over without counting as given. A refused value raises the
// phase of its form.
void set_value(const rParseContext& c, const mkp::rRMProperty* p, uint32_t bit, uint32_t& found,
               rAValue& value, ePhase text_phase, ePhase number_phase);
// The same inside a block's own grammar, where a refusal is answered false instead of raised.
bool set_quietly(const rParseContext& c, const mkp::rRMProperty* p, uint32_t bit, uint32_t& found,
                 rAValue& value);

}  // namespace dsn
