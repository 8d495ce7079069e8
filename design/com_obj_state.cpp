/*
 * Reads and writes the tags that set up drawing rather than draw: pen dashes, pen arrows, shadows,
 * gradient boxes, end points and shape merges. Reading walks the tag's linked property list,
 * passes over reference properties and keys it does not know, and stores what it recognises in the
 * element's fields. Shadows and end points also collect a bit for each required key and fail the
 * parse after the walk if the set is wrong. Writing goes the other way and rebuilds the tag's text
 * from the fields, so a key added to a reader needs its counterpart in the writer. Gradients hand
 * most of both jobs to their definition and add a few keys of their own.
 */
#include "design/com_obj_state.h"

#include <charconv>
#include <string>

#include "design/com_draw_entries.h"
#include "design/com_skins_parser_values.h"
#include "framework/pmk_convert.h"
#include "markup/rnmk_reading.h"
#include "render/pmk_renderer_path.h"

namespace dsn {

namespace {

// A quote inside the text is doubled, so say "hi" is written as "say ""hi""".
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string yes_no(uint8_t flag) { return flag != 0 ? "yes" : "no"; }

std::string fixed(double x, int decimals) {
  std::string out;
  pmk::float_to_text(decimals, 0, 0, x, out);
  return out;
}

std::string integer(int32_t x) {
  std::string out;
  pmk::int_to_text(0, 0, out, x);
  return out;
}

// ";key=value" for a value that has a written form.
void add(std::string& line, const rAValue& value, std::string_view key) {
  std::string text = value.PropertyText(key);
  if (!text.empty()) line += ";" + text;
}

// The name a reference was given, whether or not it found its entry.
std::string reference_name(const rObjRefByName& ref) {
  return ref.entry() != nullptr ? ref.entry()->name : ref.name();
}

}  // namespace

// --- pen dash

void rObjPenDash::SetDash(std::string_view text) {
  dash = std::string(text);
  dashes.clear();
  valid = 1;
  std::string number;
  bool have_dash = false;
  double pending = 0;
  // Ends the number collected so far: the first of a pair waits in pending, the second pushes the
  // pair. An empty number is accepted, so "5--3" reads like "5-3". The whole text must be
  // consumed, which makes "1.2.3" fail at its second point.
  auto complete = [&]() -> bool {
    if (number.empty()) return true;
    double x = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), x);
    if (error != std::errc() || end != number.data() + number.size()) return false;
    number.clear();
    if (!have_dash) {
      pending = x;
      have_dash = true;
    } else {
      dashes.push_back({pending, x});
      have_dash = false;
    }
    return true;
  };
  // A '-' always separates, so there are no negative numbers. A point needs a digit before it:
  // "0.5" is taken, ".5" is refused.
  for (char c : text) {
    bool ok = true;
    if (c == ' ' || c == '\t')
      continue;
    else if ((c >= '0' && c <= '9') || (c == '.' && !number.empty()))
      number += c;
    else if (c == '-')
      ok = complete();
    else
      ok = false;
    if (!ok) {
      dashes.clear();
      valid = 0;
      return;
    }
  }
  // No '-' follows the last number, so it is completed here; without this call "5-3" would yield
  // no pair.
  if (!complete()) {
    dashes.clear();
    valid = 0;
  }
}

void rObjPenDash::ReadTag(const rParseContext& c, const mkp::cRMProperties* properties) {
  uint32_t given = 0;
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    std::string text;
    // A dash whose text cannot be read leaves the previous pattern in place, since SetDash is not
    // called.
    if (key_is(p->name, "dash") && read_text(p, text))
      SetDash(text);
    else if (key_is(p->name, "start"))
      set_value(c, p, 1, given, start, pe1c, pe2c);
  }
}

void rObjPenDash::Write(pmk::cWriteFlow& flow, const rDrawEntry& /*entry*/, std::string_view indent) const {
  std::string line = std::string(indent) + "~{pendash <dash=" + quoted(dash);
  add(line, start, "start");
  flow.WriteLine(line + ">}");
}

// --- pen arrows

void rObjPenArrows::ReadTag(const rParseContext& /*c*/, const mkp::cRMProperties* properties) {
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    if (key_is(p->name, "usebeg"))
      read_switch(p, use_begin);
    else if (key_is(p->name, "usefin"))
      read_switch(p, use_final);
    else if (key_is(p->name, "begin"))
      read_int(p, begin_size);
    else if (key_is(p->name, "final"))
      read_int(p, final_size);
  }
}

void rObjPenArrows::Write(pmk::cWriteFlow& flow, const rDrawEntry& /*entry*/, std::string_view indent) const {
  flow.WriteLine(std::string(indent) + "~{penarrows <usebeg=" + yes_no(use_begin) +
                 ";usefin=" + yes_no(use_final) + ";begin=" + integer(begin_size) +
                 ";final=" + integer(final_size) + ">}");
}

// --- shadow

void rObjShadow::ReadTag(const rParseContext& /*c*/, const mkp::cRMProperties* properties) {
  // One bit per key that counts towards the final check; track and fromfill are optional and have
  // none.
  enum : uint32_t { bDrop = 1, bZoom = 2, bEffect = 4, bBlur = 8 };
  uint32_t given = 0;
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    std::string word;
    if (key_is(p->name, "drop") || key_is(p->name, "zoom")) {
      // Both keys fill the same amount, and mode records which of them it was, so the field means
      // nothing without mode.
      const bool drop = key_is(p->name, "drop");
      if (!read_real(p, amount)) parse_fail(drop ? pe107 : pe108);
      mode = drop ? modeDrop : modeZoom;
      given |= drop ? bDrop : bZoom;
    } else if (key_is(p->name, "effect")) {
      if (!read_text(p, word)) parse_fail(pe109);
      effect = TextToShadowEffect(word);
      given |= bEffect;
    } else if (key_is(p->name, "blur")) {
      if (!read_real(p, blur)) parse_fail(pe110);
      given |= bBlur;
    } else if (key_is(p->name, "track")) {
      if (!read_text(p, word)) parse_fail(pe111);
      track = TextToCompass(word);
    } else if (key_is(p->name, "fromfill")) {
      if (!read_switch(p, from_fill)) parse_fail(pe112);
    }
  }
  // Demands effect, blur and exactly one of drop and zoom. With drop the mask is 1 + 4 + 8 = 13,
  // with zoom 14; giving both makes 15 and fails just like giving neither.
  if (given != (bDrop | bEffect | bBlur) && given != (bZoom | bEffect | bBlur)) parse_fail(pe113);
}

void rObjShadow::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string line = std::string(indent) + "~{shadow <" + (mode == modeDrop ? "drop=" : "zoom=") +
                     fixed(amount, 4) + ";effect=" + std::string(ShadowEffectToText(effect)) +
                     ";blur=" + fixed(blur, 4) + ";track=" + std::string(CompassToText(track)) +
                     ";fromfill=" + yes_no(from_fill);
  if (!entry.name.empty()) line += ";name=" + quoted(entry.name);
  flow.WriteLine(line + ">}");
}

// --- gradient box

rObjGradient::rObjGradient() : definition(std::make_unique<rGradient>()) { animator.Init(); }
rObjGradient::~rObjGradient() = default;

// Two passes over one tag: the definition reads the block first, then the properties are walked
// again for the keys that belong to the box itself.
void rObjGradient::ReadBlock(const rParseContext& c, const mkp::rRMToken*& cursor, rDrawEntry& entry) {
  // Fetched before the definition reads, because the cursor is passed on by reference and may
  // stand elsewhere afterwards.
  const mkp::cRMProperties* properties = cursor->payload.structure->properties;
  if (!definition->Read(cursor, "")) parse_fail(pe114);
  // The picture number is copied to the entry, where Write picks it up again; a gradient without a
  // picture leaves the link alone.
  if (definition->picture_number > 0) entry.container_link = definition->picture_number;
  // Has to follow the read, as the animator is set up from the definition just loaded.
  animator.Reset(*definition);
  uint32_t given = 0;
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    if (key_is(p->name, "gbox"))
      read_switch(p, gbox);
    else if (key_is(p->name, "animate"))
      read_switch(p, animate);
    else if (key_is(p->name, "x"))
      set_value(c, p, 1, given, x, pe1b, pe2b);
    else if (key_is(p->name, "y"))
      set_value(c, p, 1, given, y, pe3b, pe4b);
    else if (key_is(p->name, "dx"))
      set_value(c, p, 1, given, dx, pe5b, pe6b);
    else if (key_is(p->name, "dy"))
      set_value(c, p, 1, given, dy, pe7b, pe8b);
  }
}

bool rObjGradient::IsAlarmAnimated(const cDrawEntries& list) const {
  return list.role == roleALARM && animate != 0;
}

// Although const, this changes the definition behind the pointer: a link above 0 replaces its
// picture number before writing.
void rObjGradient::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  // The written picture number is the entry's link: a copied design renumbers its pictures there.
  if (entry.container_link > 0) definition->picture_number = entry.container_link;
  // The first key stands without a semicolon because add puts one in front of each key that
  // follows.
  std::string extra = "gbox=" + yes_no(gbox);
  add(extra, x, "x");
  add(extra, y, "y");
  add(extra, dx, "dx");
  add(extra, dy, "dy");
  extra += ";animate=" + yes_no(animate);
  if (!entry.name.empty()) extra += ";name=" + quoted(entry.name);
  definition->Write(flow, indent, extra + ";", "");
}

// --- end point

void rObjEndpoint::ReadTag(const rParseContext& c, const mkp::cRMProperties* properties) {
  uint32_t given = 0;
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    if (key_is(p->name, "x")) {
      set_value(c, p, 1, given, x, pe145, pe146);
    } else if (key_is(p->name, "y")) {
      set_value(c, p, 2, given, y, pe147, pe148);
    } else if (key_is(p->name, "angle")) {
      set_value(c, p, 4, given, angle, pe149, pe150);
    } else if (key_is(p->name, "dist")) {
      set_value(c, p, 8, given, dist, pe151, pe152);
    } else if (key_is(p->name, "ex") || key_is(p->name, "ey")) {
      const bool is_x = key_is(p->name, "ex");
      std::string text;
      // The value must be a dereference of at least two characters, the leading sign and a name.
      // The sign is cut off for the lookup, so "#total" searches for "total".
      if (p->value.kind != mkp::ET_DEREF || !mkp::rnmk_value_text(&p->value, text) || text.size() < 2)
        parse_fail(is_x ? pe154 : pe156);
      auto ref = std::make_unique<rObjRefByName>();
      // The named number must stand before the end point, in the same list.
      if (!ref->Resolve(std::string_view(text).substr(1), c.list)) parse_fail(is_x ? pe153 : pe155);
      (is_x ? ex : ey) = std::move(ref);
    }
  }
  // Marks the end point as not computed, so a result from earlier values is not taken for the new
  // ones.
  computed = 0;
  // The bits 1, 2, 4 and 8 of x, y, angle and dist must all be there, which makes 15; ex and ey
  // are optional.
  if (given != 15) parse_fail(pe157);
}

void rObjEndpoint::Write(pmk::cWriteFlow& flow, const rDrawEntry& /*entry*/, std::string_view indent) const {
  // x opens the list, so it is written directly rather than through add, which would start it with
  // a semicolon.
  std::string line = std::string(indent) + "~{endpoint <" + x.PropertyText("x");
  add(line, y, "y");
  add(line, angle, "angle");
  add(line, dist, "dist");
  // Puts back the sign that reading cut off.
  if (ex) line += ";ex=#" + reference_name(*ex);
  if (ey) line += ";ey=#" + reference_name(*ey);
  flow.WriteLine(line + ">}");
}

// --- shape merge

rObjShapeMerge::rObjShapeMerge() = default;
rObjShapeMerge::~rObjShapeMerge() = default;

void rObjShapeMerge::ReadTag(const rParseContext& c, const mkp::cRMProperties* properties) {
  owner = c.list;
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    std::string word;
    if (key_is(p->name, "kind") && read_text(p, word)) {
      kind = TextToMergeKind(word);
      // The roles follow from the kind alone: they start empty again whenever a kind is read, and
      // just mergeTextTool fills them. That is why Write does not output them.
      roles = rRoleSet();
      if (kind == mergeTextTool) {
        roles.Add(roleTEXTSHAPE);
        roles.Add(roleNUMBERING);
        roles.Add(roleROUTER);
      }
    } else if (key_is(p->name, "parts")) {
      // roleNone is taken out after a successful read, so parts never keeps it as if it were a
      // real role.
      if (ReadRoleSet(p, parts)) parts.Remove(roleNone);
    } else if (key_is(p->name, "dzoom")) {
      read_int(p, dzoom);
    } else if (key_is(p->name, "onlyp")) {
      read_switch(p, onlyp);
    } else if (key_is(p->name, "fzoom")) {
      read_switch(p, fzoom);
    }
  }
}

void rObjShapeMerge::Write(pmk::cWriteFlow& flow, const rDrawEntry& /*entry*/,
                           std::string_view indent) const {
  std::string line = std::string(indent) + "~{shapemerge <kind=" + std::string(MergeKindToText(kind));
  // These three are written for this kind alone; given with another kind they are read but do not
  // reappear in the output.
  if (kind == mergeMagnLens)
    line += ";dzoom=" + integer(dzoom) + ";onlyp=" + yes_no(onlyp) + ";fzoom=" + yes_no(fzoom);
  flow.WriteLine(line + ";parts=" + WriteRoleSet(parts) + ">}");
}

}  // namespace dsn
