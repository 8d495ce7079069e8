/*
 * Fills an element's fields from the properties of its tag and writes those fields back as one
 * line of tag text. Reading walks the property list once in the order given, so a repeated key is
 * applied again, and a key that matches no branch is passed over. Writing has an order of its own,
 * so a tag may come back with its properties rearranged. Reading also records the entry, whose
 * role the alarm test here and the painters ask for later.
 */
#include "design/com_obj_object.h"

#include <string>

#include "design/com_draw_entries.h"
#include "design/com_skins_model.h"
#include "design/com_skins_parser.h"
#include "design/com_skins_parser_values.h"
#include "markup/rnmk_reading.h"

namespace dsn {

rObject::rObject() = default;
rObject::~rObject() = default;

bool rObject::AnimatesInAlarm() const { return owner != nullptr && owner->role == roleALARM; }

void rObject::ReadTag(const rParseContext& c, const mkp::cRMProperties* properties, rDrawEntry& entry) {
  // The entry is kept by address and not owned, so it has to stay in place for as long as this
  // element may ask for its role. Until this is set, AnimatesInAlarm answers false.
  owner = &entry;
  uint32_t given = 0;
  // A size made on first use.
  const auto size = [&](const mkp::rRMProperty* p, std::unique_ptr<rAValue>& value, ePhase text_phase,
                        ePhase number_phase) {
    // The value exists from the moment its key is met, so a non-null pointer means "given" to
    // Write and to the painters.
    if (!value) value = std::make_unique<rAValue>();
    set_size(c, p, 1, given, *value, text_phase, number_phase);
  };
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    std::string word;
    double number = 0;
    if (key_is(p->name, "x")) {
      set_value(c, p, 1, given, x, pe116, pe117);
    } else if (key_is(p->name, "y")) {
      set_value(c, p, 1, given, y, pe118, pe119);
    } else if (key_is(p->name, "angle")) {
      set_size(c, p, 1, given, angle, pe118b, pe119b);
    } else if (key_is(p->name, "scx")) {
      // A number that cannot be read leaves the scale as it was, 1.0 at first, and parse_fail is
      // not called here.
      if (read_real(p, number)) scx = number;
    } else if (key_is(p->name, "scy")) {
      if (read_real(p, number)) scy = number;
    } else if (key_is(p->name, "transform") || key_is(p->name, "path")) {
      // One branch serves both references: is_transform picks the phases, the member and the kind
      // the named entry must have. The member is assigned before the test, so a name that does not
      // resolve also drops a reference read earlier.
      const bool is_transform = key_is(p->name, "transform");
      if (!read_text(p, word)) parse_fail(is_transform ? pe121 : pe123);
      auto& ref = is_transform ? transform : path;
      ref = resolve_reference(c, word, is_transform ? kindMatrix : kindPath);
      if (!ref) parse_fail(is_transform ? pe120 : pe122);
    } else if (key_is(p->name, "mask")) {
      // Every text makes a date or time mask (runs that are no keyword stay literal), so PE124 and
      // PE125 do not arise from the text itself.
      if (!read_text(p, text)) parse_fail(pe126);
    } else if (key_is(p->name, "lang")) {
      read_text(p, lang);
    } else if (key_is(p->name, "cntr")) {
      read_text(p, cntr);
    } else if (key_is(p->name, "vrnt")) {
      read_text(p, vrnt);
    } else if (key_is(p->name, "style")) {
      if (!read_text(p, word)) parse_fail(pe127);
      style = TextToFontStyle(word);
    } else if (key_is(p->name, "solid")) {
      read_switch(p, solid);
    } else if (key_is(p->name, "noth")) {
      read_switch(p, noth);
    } else if (key_is(p->name, "onpath")) {
      read_switch(p, onpath);
    } else if (key_is(p->name, "fixed")) {
      if (!read_switch(p, fixed)) parse_fail(pe128);
    } else if (key_is(p->name, "lcut")) {
      if (!read_switch(p, lcut)) parse_fail(pe129);
    } else if (key_is(p->name, "xscale")) {
      if (!read_switch(p, xscale)) parse_fail(pe130);
    } else if (key_is(p->name, "length")) {
      size(p, length, pe131, pe132);
    } else if (key_is(p->name, "space") || key_is(p->name, "radius")) {
      // Both keys fill the same field, so the later one in the tag wins and Write gives it back as
      // "space". The alarm text uses it as its circle's radius, the digits as their gap.
      size(p, space, pe133, pe134);
    } else if (key_is(p->name, "dx")) {
      size(p, dx, pe133b, pe134b);
    } else if (key_is(p->name, "dy")) {
      size(p, dy, pe133c, pe134c);
    } else if (key_is(p->name, "align")) {
      if (read_text(p, word)) align = TextToAlign(word);
    }
  }
}

void rObject::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string line = std::string(indent) + "~{object <" + EntryPropertiesText(entry);
  add_value(line, x, "x");
  add_value(line, y, "y");
  add_value(line, angle, "angle");
  line += ";scx=" + fixed_text(scx, 3) + ";scy=" + fixed_text(scy, 3);
  if (transform) line += ";transform=" + transform->QuotedName('"');
  if (path) line += ";path=" + path->QuotedName('"');
  if (!text.empty()) line += ";mask=" + quoted_text(text);
  line += ";lang=" + quoted_text(lang) + ";cntr=" + quoted_text(cntr) + ";vrnt=" + quoted_text(vrnt) +
          ";style=" + std::string(FontStyleToText(style));
  if (solid != 0) line += ";solid=yes";
  if (noth != 0) line += ";noth=yes";
  line += ";onpath=" + yes_no(onpath);
  if (onpath != 0) line += ";fixed=" + yes_no(fixed) + ";lcut=" + yes_no(lcut) + ";xscale=" + yes_no(xscale);
  // Null means the key was not given, which differs from a size of 0 for some painters, so an
  // absent size stays absent in the written tag.
  if (length) add_value(line, *length, "length");
  if (space) add_value(line, *space, "space");
  if (dx) add_value(line, *dx, "dx");
  if (dy) add_value(line, *dy, "dy");
  if (align != 0) line += ";align=" + std::string(AlignToText(align));
  flow.WriteLine(line + ">}");
}

}  // namespace dsn
