/*
 * Turns the text forms of a string element into fields and the fields back into text. Both readers
 * share one pass over the properties: the tag form runs it strictly, so a refused value can raise
 * a parser phase, while the block form runs it leniently, passes such values over and then reads
 * the animation tags. Writing gives the block form with the same animation labels, so the block
 * reader can take its output.
 */
#include "design/com_obj_text.h"

#include <string>

#include "design/com_draw_entries.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_model.h"
#include "design/com_skins_parser.h"
#include "design/com_skins_parser_values.h"
#include "markup/rnmk_reading.h"

namespace dsn {

rObjString::rObjString() = default;
rObjString::~rObjString() = default;

void rObjString::ReadProperties(const rParseContext& c, const mkp::cRMProperties* properties, bool strict) {
  const auto fail = [strict](ePhase phase) {
    if (strict) parse_fail(phase);
  };
  // Only the text phase is passed in; the other phase is the next enumerator, so x uses pe65 and
  // the value after it. The two phases of a coordinate must stay neighbours in ePhase.
  const auto n = [&](const mkp::rRMProperty* p, rAValue& value, ePhase text_phase) {
    uint32_t given = 0;
    if (strict)
      set_value(c, p, 1, given, value, text_phase, ePhase(text_phase + 1));
    else
      set_quietly(c, p, 1, given, value);
  };
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    std::string word;
    double number = 0;
    if (key_is(p->name, "text")) {
      read_text(p, text);
    } else if (key_is(p->name, "x")) {
      n(p, x, pe65);
    } else if (key_is(p->name, "y")) {
      n(p, y, pe67);
    } else if (key_is(p->name, "angle")) {
      n(p, angle, pe67b);
    } else if (key_is(p->name, "scx")) {
      if (read_real(p, number)) scx = number;
    } else if (key_is(p->name, "scy")) {
      if (read_real(p, number)) scy = number;
    } else if (key_is(p->name, "lang")) {
      read_text(p, lang);
    } else if (key_is(p->name, "cntr")) {
      read_text(p, cntr);
    } else if (key_is(p->name, "vrnt")) {
      read_text(p, vrnt);
    } else if (key_is(p->name, "align")) {
      if (read_text(p, word)) align = TextToAlign(word);
    } else if (key_is(p->name, "onpath")) {
      read_switch(p, on_path);
    } else if (key_is(p->name, "path1") || key_is(p->name, "path2")) {
      auto& path = key_is(p->name, "path1") ? path1 : path2;
      // Strict reading raises here; lenient reading moves on and keeps a path set by an earlier
      // property.
      if (!read_text(p, word)) {
        fail(pe70);
        continue;
      }
      // A name that resolves to nothing clears the reference. In the block form a string left
      // without path1 is then drawn at its point.
      path = resolve_reference(c, word, kindPath);
      if (!path) fail(pe69);
    } else if (key_is(p->name, "fixed")) {
      if (!read_switch(p, fixed)) fail(pe71);
    } else if (key_is(p->name, "lcut")) {
      if (!read_switch(p, lcut)) fail(pe72);
    } else if (key_is(p->name, "xscale")) {
      if (!read_switch(p, xscale)) fail(pe73);
    } else if (key_is(p->name, "length")) {
      // The value exists as soon as the key is seen, even if its content is then refused. Drawing
      // takes 0 when it is absent.
      if (!length) length = std::make_unique<rAValue>();
      uint32_t given = 0;
      if (strict)
        set_size(c, p, 1, given, *length, pe74, pe75);
      else
        set_quietly(c, p, 1, given, *length);
    } else if (!strict && key_is(p->name, "UseHRef")) {
      read_switch(p, use_href);
    } else if (!strict && key_is(p->name, "href")) {
      read_text(p, href);
    }
  }
}

void rObjString::ReadTag(const rParseContext& c, const mkp::cRMProperties* properties) {
  ReadProperties(c, properties, true);
}

bool rObjString::Read(const mkp::rRMToken*& cursor, rSkinClock& design, rDrawEntry& /*entry*/,
                      cDrawEntries* list) {
  mkp::rRMBlockMatch block;
  if (cursor == nullptr || !mkp::rnmk_match_structure(cursor, "draw_string", "", &block)) return false;
  const rParseContext c{design, list, 0};
  ReadProperties(c, cursor->payload.structure->properties, false);
  // The slots follow the order anX to anScaleY. The two scales have null because scx and scy are
  // plain doubles with no rAValue to hand over.
  rAValue* values[cnAnimations] = {&x, &y, &angle, nullptr, nullptr};
  cursor = read_animations(cursor, block, list, kAnimationLabels, animations, values);
  return true;
}

void rObjString::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  const std::string in(indent);
  std::string line = in + "~[draw_string <" + EntryPropertiesText(entry);
  add_value(line, x, "x");
  add_value(line, y, "y");
  add_value(line, angle, "angle");
  line += ";scx=" + fixed_text(scx, 3) + ";scy=" + fixed_text(scy, 3) + ";text=" + quoted_text(text) +
          ";lang=" + quoted_text(lang) + ";cntr=" + quoted_text(cntr) + ";vrnt=" + quoted_text(vrnt);
  if (align != 0) line += ";align=" + std::string(AlignToText(align));
  line += ";onpath=" + yes_no(on_path);
  // Drawing looks at the paths and their switches only with onpath on, so they are written only
  // then.
  if (on_path != 0) {
    if (path1) line += ";path1=" + path1->QuotedName('"');
    if (path2) line += ";path2=" + path2->QuotedName('"');
    line += ";fixed=" + yes_no(fixed) + ";lcut=" + yes_no(lcut) + ";xscale=" + yes_no(xscale);
    if (length) add_value(line, *length, "length");
  }
  line += ";UseHRef=" + yes_no(use_href) + ";href=" + quoted_text(href);
  flow.WriteLine(line + ">]");
  write_animations_and_close(flow, in, kAnimationLabels, animations);
}

}  // namespace dsn
