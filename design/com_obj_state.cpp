#include "design/com_obj_state.h"

#include <charconv>
#include <string>
#include <system_error>

#include "design/com_draw_entries.h"
#include "design/com_skins_parser_values.h"
#include "design/com_xfile.h"
#include "framework/pmk_convert.h"
#include "markup/rnmk_reading.h"
#include "render/pmk_renderer_path.h"

namespace dsn {

namespace {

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
    if (key_is(p->name, "dash") && read_text(p, text))
      SetDash(text);
    else if (key_is(p->name, "start"))
      set_value(c, p, 1, given, start, pe1c, pe2c);
  }
}

void rObjPenDash::Write(pmk::cWriteFlow& flow, const rDrawEntry& /*entry*/, std::string_view indent) const {
  std::string line = std::string(indent) + "~{pendash <dash=" + quoted_text(dash);
  add_value(line, start, "start");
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
                 ";usefin=" + yes_no(use_final) + ";begin=" + int_text(begin_size) +
                 ";final=" + int_text(final_size) + ">}");
}

// --- shadow

void rObjShadow::ReadTag(const rParseContext& /*c*/, const mkp::cRMProperties* properties) {
  enum : uint32_t { bDrop = 1, bZoom = 2, bEffect = 4, bBlur = 8 };
  uint32_t given = 0;
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    std::string word;
    if (key_is(p->name, "drop") || key_is(p->name, "zoom")) {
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
  if (given != (bDrop | bEffect | bBlur) && given != (bZoom | bEffect | bBlur)) parse_fail(pe113);
}

void rObjShadow::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string line = std::string(indent) + "~{shadow <" + (mode == modeDrop ? "drop=" : "zoom=") +
                     fixed_text(amount, 4) + ";effect=" + std::string(ShadowEffectToText(effect)) +
                     ";blur=" + fixed_text(blur, 4) + ";track=" + std::string(CompassToText(track)) +
                     ";fromfill=" + yes_no(from_fill);
  if (!entry.name.empty()) line += ";name=" + quoted_text(entry.name);
  flow.WriteLine(line + ">}");
}

// --- gradient box

rObjGradient::rObjGradient() : definition(std::make_unique<rGradient>()) { animator.Init(); }
rObjGradient::~rObjGradient() = default;

void rObjGradient::ReadBlock(const rParseContext& c, const mkp::rRMToken*& cursor, rDrawEntry& entry) {
  const mkp::cRMProperties* properties = cursor->payload.structure->properties;
  if (!definition->Read(cursor, "")) parse_fail(pe114);
  if (definition->picture_number > 0) entry.container_link = definition->picture_number;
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

int32_t rObjGradient::ImageCount() const {
  return definition->picture && definition->picture->IsOpened() ? 1 : 0;
}

img::cBitmap* rObjGradient::Image(int32_t index) const {
  return index == 1 && ImageCount() == 1 ? definition->picture.get() : nullptr;
}

bool rObjGradient::LoadImages(cXFile* container) {
  const int32_t number = definition->picture_number;
  if (container == nullptr || !container->IsOpened() || number <= 0) return true;
  img::cBitmap* picture = container->GetImage(uint32_t(number), true);
  if (picture == nullptr) return false;
  definition->picture.reset(picture);
  return true;
}

bool rObjGradient::TakeImages(cImageList* list) {
  const int32_t number = definition->picture_number;
  if (list == nullptr || number <= 0) return true;
  rImageListEntry* e = list->Find(number);
  if (e == nullptr || e->picture == nullptr) return false;
  definition->picture.reset(e->picture);
  e->picture = nullptr;
  return true;
}

void rObjGradient::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  // The written picture number is the entry's link: a copied design renumbers its pictures there. The
  // definition keeps its own number.
  const int32_t own_number = definition->picture_number;
  if (entry.container_link != 0)
    definition->picture_number = entry.container_link > 0 ? entry.container_link : 0;
  std::string extra = "gbox=" + yes_no(gbox);
  add_value(extra, x, "x");
  add_value(extra, y, "y");
  add_value(extra, dx, "dx");
  add_value(extra, dy, "dy");
  extra += ";animate=" + yes_no(animate);
  if (!entry.name.empty()) extra += ";name=" + quoted_text(entry.name);
  struct rRestore {
    rGradient& g;
    int32_t number;
    ~rRestore() { g.picture_number = number; }
  } restore{*definition, own_number};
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
      if (p->value.kind != mkp::ET_DEREF || !mkp::rnmk_value_text(&p->value, text) || text.size() < 2)
        parse_fail(is_x ? pe154 : pe156);
      auto ref = std::make_unique<rObjRefByName>();
      // The named number must stand before the end point, in the same list.
      if (!ref->Resolve(std::string_view(text).substr(1), c.list)) parse_fail(is_x ? pe153 : pe155);
      (is_x ? ex : ey) = std::move(ref);
    }
  }
  computed = 0;
  if (given != 15) parse_fail(pe157);
}

void rObjEndpoint::Write(pmk::cWriteFlow& flow, const rDrawEntry& /*entry*/, std::string_view indent) const {
  std::string line = std::string(indent) + "~{endpoint <" + x.PropertyText("x");
  add_value(line, y, "y");
  add_value(line, angle, "angle");
  add_value(line, dist, "dist");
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
      roles = rRoleSet();
      if (kind == mergeTextTool) {
        roles.Add(roleTEXTSHAPE);
        roles.Add(roleNUMBERING);
        roles.Add(roleROUTER);
      }
    } else if (key_is(p->name, "parts")) {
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
  if (kind == mergeMagnLens)
    line += ";dzoom=" + int_text(dzoom) + ";onlyp=" + yes_no(onlyp) + ";fzoom=" + yes_no(fzoom);
  flow.WriteLine(line + ";parts=" + WriteRoleSet(parts) + ">}");
}

}  // namespace dsn
