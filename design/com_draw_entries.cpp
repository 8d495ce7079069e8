/*
 * Keeps the ordered entries of a design list, finds them by name, kind or role, and writes them
 * back as markup. A list owns its entries in a vector, while the next pointers chain the same
 * entries in the same order for walking. Groups are entries that hold a list of their own, so the
 * deep searches and WriteGroup recurse through them. Name comparisons all go through key_form, and
 * the kind table supplies the tag for the simple lines written out.
 */
#include "design/com_draw_entries.h"

#include <algorithm>

#include "design/com_avalue.h"
#include "design/com_skins_keywords.h"
#include "design/dsn_quoted_text.h"
#include "framework/pmk_convert.h"
#include "images/pmk_colors.h"

namespace dsn {

namespace {

struct rKindInfo {
  std::string_view tag;
  uint8_t form;
};

// Indexed directly by kind, hence the empty entry for 0. The kinds in the macro list must stand in
// numeric order without gaps; the assertion below checks only their count.
constexpr rKindInfo kKinds[] = {{"", vformNone},
#define DSN_DRAW_KIND_INFO(name, number, tag, form) {tag, form},
                                DSN_DRAW_KINDS(DSN_DRAW_KIND_INFO)
#undef DSN_DRAW_KIND_INFO
};
static_assert(std::size(kKinds) == cnDrawKindCount + 1);

// The comparison form of a name: trimmed on the right and upper-cased, so "Dial " matches "DIAL".
// Blanks in front still count.
std::string key_form(std::string_view name) {
  std::string trimmed, key;
  pmk::string_trim_right(name, trimmed);
  pmk::string_upper(trimmed, key);
  return key;
}

std::string quote_doubled(std::string_view text) { return quoted_text(text); }

std::string color_text(uint32_t color) {
  std::string out;
  img::color_to_text(color, out);
  return out;
}

std::string number4(double value) {
  std::string out;
  pmk::float_to_text(4, 0, 0, value, out);
  return out;
}

// Bit i stands for member i and bit 0 is not used, so hours with bits 1, 3 and 12 set (0x100A)
// give "1,3,12". A full set gives an empty text, meaning no restriction needs to be written.
template <typename Set>
std::string set_to_text(Set set, int last, Set full) {
  if ((set & full) == full) return {};
  std::string out;
  for (int i = 1; i <= last; ++i) {
    if (((set >> i) & 1) == 0) continue;
    if (!out.empty()) out += ',';
    out += std::to_string(i);
  }
  return out;
}

// Depth first in list order: an entry is tested before its contents, and a group's contents before
// the entry after the group. With duplicates the first match in that order wins.
template <typename Match>
rDrawEntry* find_deep(const cDrawEntries& list, const Match& match) {
  for (rDrawEntry* e = list.First(); e != nullptr; e = e->next) {
    if (match(*e)) return e;
    if (e->kind == kindGroup && e->list) {
      if (rDrawEntry* found = find_deep(*e->list, match)) return found;
    }
  }
  return nullptr;
}

}  // namespace

std::string_view draw_kind_tag(uint8_t kind) { return kind <= cnDrawKindCount ? kKinds[kind].tag : ""; }
uint8_t draw_kind_value_form(uint8_t kind) {
  return kind <= cnDrawKindCount ? kKinds[kind].form : uint8_t(vformNone);
}

rDrawEntry::rDrawEntry() = default;
rDrawEntry::~rDrawEntry() = default;

std::string HourSetToText(uint16_t set) { return set_to_text<uint16_t>(set, 12, cnAllHours); }
std::string MinuteSetToText(uint64_t set) { return set_to_text<uint64_t>(set, 60, cnAllMinutes); }

// Empty names are never equal, not even to each other, so unnamed entries cannot match by
// accident.
bool draw_names_equal(std::string_view a, std::string_view b) {
  const std::string ka = key_form(a);
  return !ka.empty() && ka == key_form(b);
}

// The link colour a group starts with: light blue (153, 204, 255) at alpha 100.
cDrawEntries::cDrawEntries(cDrawEntries* parent_list, uint8_t list_role, char character)
    : list_char(character), role(list_role), parent(parent_list), link_color(0x6499CCFFu) {}

cDrawEntries::~cDrawEntries() {
  // Long chains are freed in order here rather than by each entry's destructor calling the next.
  entries_.clear();
}

// The list owns the new entry. The returned pointer stays valid as the vector grows, because the
// vector moves only the owning pointers and not the entries.
rDrawEntry* cDrawEntries::AppendEntry() {
  auto entry = std::make_unique<rDrawEntry>();
  rDrawEntry* raw = entry.get();
  if (!entries_.empty()) entries_.back()->next = raw;
  entries_.push_back(std::move(entry));
  return raw;
}

// Destroys the entry, so other pointers to it must be dropped first. Only this list is searched,
// not its groups; false means the entry is not here.
bool cDrawEntries::RemoveEntry(const rDrawEntry* entry) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].get() != entry) continue;
    // The chain is mended before the erase, which frees the entry that next is read from.
    if (i > 0) entries_[i - 1]->next = entry->next;
    entries_.erase(entries_.begin() + std::ptrdiff_t(i));
    return true;
  }
  return false;
}

rDrawEntry* cDrawEntries::FindByNameFlat(std::string_view name) const {
  const std::string key = key_form(name);
  if (key.empty()) return nullptr;
  for (rDrawEntry* e = First(); e != nullptr; e = e->next)
    if (key_form(e->name) == key) return e;
  return nullptr;
}

rDrawEntry* cDrawEntries::FindByName(std::string_view name) const {
  const std::string key = key_form(name);
  if (key.empty()) return nullptr;
  return find_deep(*this, [&](const rDrawEntry& e) { return key_form(e.name) == key; });
}

// Here roleAny accepts whatever role an entry has. FindByKindDeep has no such wildcard and
// compares the role exactly.
rDrawEntry* cDrawEntries::FindByKind(uint8_t kind, uint8_t wanted_role) const {
  for (rDrawEntry* e = First(); e != nullptr; e = e->next)
    if (e->kind == kind && (wanted_role == roleAny || e->role == wanted_role)) return e;
  return nullptr;
}

rDrawEntry* cDrawEntries::FindByKindDeep(uint8_t kind, uint8_t wanted_role) const {
  return find_deep(*this, [&](const rDrawEntry& e) { return e.kind == kind && e.role == wanted_role; });
}

rDrawEntry* cDrawEntries::FindObjectByRole(uint8_t wanted_role) const {
  return FindByKindDeep(kindObject, wanted_role);
}

// Every field is reset first, so a name that matches nothing leaves no phase and no flags from an
// earlier name.
void cDrawEntries::SetPhaseFromName(std::string_view name) {
  event_phase = phaseNone;
  all_flag = 0;
  rest_flag = 0;
  event_name.clear();
  const std::string key = key_form(name);
  struct rFixed {
    std::string_view name;
    uint8_t phase;
  };
  static constexpr rFixed kFixed[] = {
      {"CLOCK_ALARM", phaseAlarm},
      {"EVENT_ALARM", phaseEvent},
      {"EVENT_BEFORE", phaseBefore},
      {"EVENT_HOURS_BEFORE", phaseHoursBefore},
      {"EVENT_HOURS_AFTER", phaseHoursAfter},
      {"EVENT_AFTER", phaseAfter},
  };
  // The fixed names must be tried before the suffixes: otherwise "EVENT_BEFORE" would be split
  // into an event named "EVENT" and the suffix "BEFORE".
  for (const rFixed& f : kFixed) {
    if (key == f.name) {
      event_phase = f.phase;
      return;
    }
  }
  if (key == "EVENT_ALL") {
    all_flag = 1;
    return;
  }
  if (key == "EVENT_REST") {
    rest_flag = 1;
    return;
  }
  // The cut is at the first underscore because suffixes may contain one themselves:
  // "Launch_Hours_Before" gives the event name "LAUNCH" and the suffix "HOURS_BEFORE". An event
  // name with an underscore of its own therefore does not match. The stored event name is in upper
  // case.
  const size_t cut = key.find('_');
  if (cut == std::string::npos) return;
  const std::string_view suffix = std::string_view(key).substr(cut + 1);
  static constexpr rFixed kSuffixes[] = {{"BEFORE", phaseBefore},
                                         {"HOURS_BEFORE", phaseHoursBefore},
                                         {"HOURS_AFTER", phaseHoursAfter},
                                         {"AFTER", phaseAfter}};
  for (const rFixed& f : kSuffixes) {
    if (suffix == f.name) {
      event_phase = f.phase;
      event_name = key.substr(0, cut);
      return;
    }
  }
  if (suffix == "ALL") all_flag = 1;
  if (suffix == "REST") rest_flag = 1;
}

// The value object is made on first use and reused afterwards. The result is true even for a text
// that does not parse; the ok field of radius tells that.
bool cDrawEntries::SetRadiusExpression(std::string_view text, rSkinObject* design, cDrawEntries* names) {
  if (!radius) radius = std::make_unique<rAValue>();
  return radius->SetExpression(text, design, names);
}

// The radius is scaled without the design's value offset, as it is a length and not a position.
// False means the scaled value is not a finite number.
bool cDrawEntries::SetRadiusNumber(rSkinObject* design, double x) {
  if (!radius) radius = std::make_unique<rAValue>();
  return radius->SetNumberNoOffset(design, x);
}

// Writes a head line, one step deeper the entries, and a closing line, calling itself for nested
// groups. A group named hands with no role, link or info and the tag "foreach" starts with
// "~[foreach<group;name=hands>]".
void cDrawEntries::WriteGroup(pmk::cWriteFlow& flow, std::string_view entry_name, std::string_view tag,
                              std::string_view indent, uint8_t group_role, bool write_all) const {
  const std::string in(indent);
  std::string head = in + "~[" + std::string(tag) + "<group";
  if (group_role != 0) head += ";type=" + std::string(RoleToText(group_role));
  if (!entry_name.empty()) {
    // A group's name is written as a bare word; one that is no plain word (a blank, a ";" or a ">"
    // in it) would end the head line early and lose the group when read back, so it is quoted.
    const bool plain = std::all_of(entry_name.begin(), entry_name.end(), [](char c) {
      return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    head += ";name=" + (plain ? std::string(entry_name) : quote_doubled(entry_name));
  }
  if (link_flag != 0) {
    head += ";xref=yes;href=" + quote_doubled(link) + ";lclr=" + color_text(link_color);
  }
  if (info_flag != 0) head += ";xnfo=yes;info=" + quote_doubled(info);
  // The include and exclude lists belong to the three 360 roles only, and the radius to roleN360
  // alone. A radius with an empty text form is left out, so no stray ";" appears.
  if (group_role == roleH360 || group_role == roleN360 || group_role == roleM360) {
    if (!include_text.empty()) head += ";include=[" + include_text + "]";
    if (!exclude_text.empty()) head += ";exclude=[" + exclude_text + "]";
  }
  if (group_role == roleN360 && radius) {
    const std::string r = radius->PropertyText("radius");
    if (!r.empty()) head += ";" + r;
  }
  head += ">]";
  flow.WriteLine(head);

  const std::string deeper = in + "  ";
  for (const rDrawEntry* e = First(); e != nullptr; e = e->next) {
    // Skipping a hidden group drops everything inside it as well; write_all is passed down so that
    // nested hidden entries are kept too.
    if (e->show == 0 && !write_all) continue;
    const std::string name_part = e->name.empty() ? std::string() : ";name=" + quote_doubled(e->name);
    switch (e->kind) {
      case kindPenColor:
      case kindFillColor:
      case kindShadowColor:
      case kindTextColor:
      case kindSvgColor:
        flow.WriteLine(deeper + "~<" + std::string(draw_kind_tag(e->kind)) + "=" + color_text(e->color) +
                       name_part + ">");
        break;
      case kindPenWidth:
      case kindTextSpacing:
      case kindMasterAlpha:
        flow.WriteLine(deeper + "~<" + std::string(draw_kind_tag(e->kind)) + "=" + number4(e->number) +
                       name_part + ">");
        break;
      case kindPenJoin:
      case kindPenCap:
      case kindFillRule: {
        const std::string_view word = e->kind == kindPenJoin  ? JoinToText(e->codes[0])
                                      : e->kind == kindPenCap ? CapToText(e->codes[0])
                                                              : FillRuleToText(e->codes[0]);
        flow.WriteLine(deeper + "~<" + std::string(draw_kind_tag(e->kind)) + "=" + std::string(word) +
                       name_part + ">");
        break;
      }
      case kindTextAlign:
        flow.WriteLine(deeper + "~<textalign=[" + std::string(AlignToText(e->codes[0])) + "," +
                       std::string(AlignToText(e->codes[1])) + "]>");
        break;
      case kindTextMode:
        flow.WriteLine(deeper + "~<textmode=[" + std::string(TextFullToText(e->codes[0])) + "," +
                       std::string(TextLetterToText(e->codes[1])) + "]" + name_part + ">");
        break;
      case kindMasterComposition:
        flow.WriteLine(deeper + "~<mastercomposition=" + std::string(BlendToText(e->codes[0])) + ">");
        break;
      case kindPenOff:
      case kindPenDashOff:
      case kindPenArrowOff:
      case kindFillOff:
      case kindShadowOn:
      case kindShadowOff:
      case kindDistortionOff:
        flow.WriteLine(deeper + "~<" + std::string(draw_kind_tag(e->kind)) + ">");
        break;
      case kindPenGradient:
      case kindFillGradient:
        // The reference writes the complete line itself, using the target's name or, if it was not
        // resolved, the name it kept.
        if (e->reference) e->reference->WriteLine(flow, draw_kind_tag(e->kind), deeper);
        break;
      case kindGroup:
        if (e->list) e->list->WriteGroup(flow, e->name, "foreach", deeper, e->role, write_all);
        break;
      default:
        // The remaining kinds are written by their own element; an entry without one adds no line.
        if (e->kind >= 1 && e->kind <= cnDrawKindCount && e->element) e->element->Write(flow, *e, deeper);
        break;
    }
  }
  // Written for an empty group too, since each head line needs its closing line.
  flow.WriteLine(in + "~]");
}

}  // namespace dsn
