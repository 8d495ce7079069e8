// The value forms of the element parser, shared by the parser and the element modules that read their
// own properties: key comparison, the text, switch, list and number forms of a property, and the N
// form that routes a quoted text to an expression setter and a number to a number setter.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "design/com_avalue.h"
#include "design/com_skins_parser.h"
#include "design/dsn_quoted_text.h"
#include "framework/pmk_datetime.h"
#include "markup/rnmk_reading.h"
#include "markup/rnmk_token_list.h"

namespace dsn {

class rAValue;
class rObjRefByName;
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
// A size (a length, a radius): a number in face units without the design's value offset.
void set_size(const rParseContext& c, const mkp::rRMProperty* p, uint32_t bit, uint32_t& found,
              rAValue& value, ePhase text_phase, ePhase number_phase);
// The reference of a "transform" or "path" property: the entry of that name standing before it in the
// list, of that kind, with an element; a path must have commands. Nil when there is none.
std::unique_ptr<rObjRefByName> resolve_reference(const rParseContext& c, std::string_view name, uint8_t kind);

// A time "hh:mm:ss" or date "dd.mm.yyyy" whose missing fields read as 0 ("7:5" is 07:05:00, "1.2"
// day 1 of month 2 of year 0); a text that is no such record gives zeros.
void time_from_text(std::string_view text, pmk::rTime& time);
void date_from_text(std::string_view text, pmk::rDate& date);

// The written forms of the writers besides quoted_text: "yes"/"no"; a fixed-point number; a decimal integer;
// ";key=value" of a value that has a written form.
std::string yes_no(uint8_t flag);
std::string fixed_text(double x, int decimals);
std::string int_text(int32_t x);
void add_value(std::string& line, const rAValue& value, std::string_view key);

// An object's animation blocks, from the token after t up to the end of its block: each goes to the
// first label its tag names, with its path prepared, and drives values[i] (nil: that label has no value
// of its own). Answers the last token read, the block's end when there is one.
const mkp::rRMToken* read_animations(const mkp::rRMToken* t, const mkp::rRMBlockMatch& block,
                                     cDrawEntries* list, std::span<const std::string_view> labels,
                                     std::span<std::unique_ptr<cAnimation>> animations,
                                     std::span<rAValue* const> values);

// The animations there are, one level in, each under its label; then the object's closing line.
void write_animations_and_close(pmk::cWriteFlow& flow, const std::string& indent,
                                std::span<const std::string_view> labels,
                                std::span<const std::unique_ptr<cAnimation>> animations);

}  // namespace dsn
