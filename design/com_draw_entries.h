// Draw lists: the ordered entries a clock design draws (elements, changes of the drawing state, and
// groups holding nested lists), the 47 entry kinds, the group fields (role, hours and minutes covered,
// event phase, link and information texts), the lookups by name, kind and role, and the group writer.
// Each of the design's five layers is one list; the element parser fills them, the interpreter walks
// them and the document writer writes them back through WriteGroup.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "design/com_skins_element.h"
#include "framework/pmk_write_flow.h"
#include "render/pmk_renderer_hit_test.h"

namespace dsn {

class cDrawEntries;
class rAValue;
class rObjRefByName;
class rSkinObject;

// What an entry's value is.
enum : uint8_t {
  vformNone,     // nothing
  vformElement,  // an element object, owned
  vformColor,    // 0xAARRGGBB
  vformRef,      // a reference by name to a gradient entry, owned
  vformNumber,   // a double
  vformCode,     // one keyword code
  vformCodes,    // two keyword codes
  vformList,     // a nested list, owned
};

// The entry kinds: (code name, number, tag of the document, value form). Kind 39 is a named value (a
// property span whose first property is marked "#"); 47 is "shapemerge" of the merge kind MAGNLENS.
// clang-format off
#define DSN_DRAW_KINDS(X)                                                                              \
  X(kindLine, 1, "draw_line", vformElement) X(kindCircle, 2, "draw_circle", vformElement)             \
  X(kindRectangle, 3, "draw_rectangle", vformElement) X(kindPolygon, 4, "draw_polygon", vformElement) \
  X(kindPath, 5, "draw_path", vformElement) X(kindString, 6, "draw_string", vformElement)             \
  X(kindImage, 7, "draw_image", vformElement) X(kindSvg, 8, "draw_svg", vformElement)                 \
  X(kindPenColor, 9, "pencolor", vformColor) X(kindPenOff, 10, "penoff", vformNone)                   \
  X(kindPenGradient, 11, "pengradient", vformRef) X(kindPenWidth, 12, "penwidth", vformNumber)        \
  X(kindPenJoin, 13, "penjoin", vformCode) X(kindPenCap, 14, "pencap", vformCode)                     \
  X(kindPenDash, 15, "pendash", vformElement) X(kindPenDashOff, 16, "pendashoff", vformNone)          \
  X(kindPenArrows, 17, "penarrows", vformElement) X(kindPenArrowOff, 18, "penarrowoff", vformNone)    \
  X(kindFillRule, 19, "fillrule", vformCode) X(kindFillColor, 20, "fillcolor", vformColor)            \
  X(kindFillOff, 21, "filloff", vformNone) X(kindFillGradient, 22, "fillgradient", vformRef)          \
  X(kindShadowOn, 23, "shadowon", vformNone) X(kindShadowOff, 24, "shadowoff", vformNone)             \
  X(kindShadowColor, 25, "shadowcolor", vformColor) X(kindTextColor, 26, "textcolor", vformColor)     \
  X(kindTextAlign, 27, "textalign", vformCodes) X(kindTextSpacing, 28, "textspacing", vformNumber)    \
  X(kindTextMode, 29, "textmode", vformCodes) X(kindSvgColor, 30, "svgcolor", vformColor)             \
  X(kindMasterComposition, 31, "mastercomposition", vformCode)                                        \
  X(kindMasterAlpha, 32, "masteralpha", vformNumber) X(kindDistortionOff, 33, "distortionoff", vformNone) \
  X(kindFont, 34, "font", vformElement) X(kindShadow, 35, "shadow", vformElement)                     \
  X(kindOrigin, 36, "origin", vformElement) X(kindGradient, 37, "gradient", vformElement)             \
  X(kindMatrix, 38, "matrix", vformElement) X(kindNamedValue, 39, "", vformElement)                   \
  X(kindEndpoint, 40, "endpoint", vformElement) X(kindGroup, 41, "foreach", vformList)                \
  X(kindObject, 42, "object", vformElement) X(kindEmbedded, 43, "embedded", vformElement)             \
  X(kindEvent, 44, "event", vformElement) X(kindSvgDigits, 45, "svg_digits", vformElement)            \
  X(kindShapeMerge, 46, "shapemerge", vformElement) X(kindShapeMergeLens, 47, "shapemerge", vformElement)
// clang-format on

#define DSN_DRAW_KIND_ENUM(name, number, tag, form) name = number,
enum : uint8_t { DSN_DRAW_KINDS(DSN_DRAW_KIND_ENUM) };
#undef DSN_DRAW_KIND_ENUM
inline constexpr uint8_t cnDrawKindCount = 47;

// The tag and value form of a kind; "" and vformNone outside 1..47.
std::string_view draw_kind_tag(uint8_t kind);
uint8_t draw_kind_value_form(uint8_t kind);

struct rDrawEntry {
  rDrawEntry* next = nullptr;
  std::string name;
  uint8_t role = 0;
  uint8_t kind = 0;
  int32_t container_link = 0;  // the entry's first picture or data block in the container, 0 none
  uint8_t show = 1;
  uint8_t element_flag = 0;                     // 1 when element holds the value
  uint8_t hidden_flag = 0;                      // the name begins with "hidden_"
  uint8_t condition_flag = 0;                   // the name begins with "iftrue_"
  const rDrawEntry* condition_value = nullptr;  // cached by the interpreter
  std::unique_ptr<rnd::cHitTest> hit_test;      // made by the interpreter on first need

  // The value, by the kind's value form; the others stay empty.
  std::unique_ptr<rObjElement> element;
  uint32_t color = 0;
  std::unique_ptr<rObjRefByName> reference;
  double number = 0;
  uint8_t codes[2] = {};
  std::unique_ptr<cDrawEntries> list;

  rDrawEntry();
  ~rDrawEntry();
  rDrawEntry(const rDrawEntry&) = delete;
  rDrawEntry& operator=(const rDrawEntry&) = delete;
};

// Hours 1..12 and minutes 1..60 as bit sets.
inline constexpr uint16_t cnAllHours = 0x1FFE;
inline constexpr uint64_t cnAllMinutes = 0x1FFFFFFFFFFFFFFEull;

// "" for the full set, else the hours (minutes) whose bits are set, ascending, joined by ",".
std::string HourSetToText(uint16_t set);
std::string MinuteSetToText(uint64_t set);

// Compares names as every lookup does: trailing blanks off, letter case ignored; an empty name
// matches nothing.
bool draw_names_equal(std::string_view a, std::string_view b);

class cDrawEntries {
 public:
  // Layers: no parent, role 0 and their character '0'..'4'; groups: the parent, the group entry's role
  // and ')'.
  cDrawEntries(cDrawEntries* parent, uint8_t role, char list_char);
  ~cDrawEntries();
  cDrawEntries(const cDrawEntries&) = delete;
  cDrawEntries& operator=(const cDrawEntries&) = delete;

  // An entry with show 1 and nothing else, at the end.
  rDrawEntry* AppendEntry();
  rDrawEntry* First() const { return entries_.empty() ? nullptr : entries_.front().get(); }
  uint32_t Count() const { return uint32_t(entries_.size()); }
  // Removes and frees the entry; false when it is not in this list.
  bool RemoveEntry(const rDrawEntry* entry);

  // This list only.
  rDrawEntry* FindByNameFlat(std::string_view name) const;
  // Depth first: a group entry is compared before its list is searched.
  rDrawEntry* FindByName(std::string_view name) const;
  // This list only; roleAny (45) stands for any role.
  rDrawEntry* FindByKind(uint8_t kind, uint8_t role) const;
  // Depth first, the role compared exactly (45 too).
  rDrawEntry* FindByKindDeep(uint8_t kind, uint8_t role) const;
  rDrawEntry* FindObjectByRole(uint8_t role) const;

  // The event phase, the all and rest flags and the event name from a group's name.
  void SetPhaseFromName(std::string_view name);
  // Makes the radius on first use and sets it; a number is in face units, without the value offset.
  bool SetRadiusExpression(std::string_view text, rSkinObject* design, cDrawEntries* names);
  bool SetRadiusNumber(rSkinObject* design, double x);

  // The group structure: its head line, the lines of the entries shown (all with write_all), and the
  // closing line, each after indent and ended by CR LF.
  void WriteGroup(pmk::cWriteFlow& flow, std::string_view entry_name, std::string_view tag,
                  std::string_view indent, uint8_t role, bool write_all) const;

  char list_char;
  uint8_t role;
  uint8_t write_flag = 1;
  uint16_t hour_set = 0;    // bit h for hour h
  uint64_t minute_set = 0;  // bit m for minute m
  std::string include_text, exclude_text;
  cDrawEntries* parent;
  std::unique_ptr<rAValue> radius;
  uint8_t event_phase = 0;
  uint8_t all_flag = 0;
  uint8_t rest_flag = 0;
  std::string event_name;
  uint8_t link_flag = 0;                   // "xref"
  std::string link;                        // "href"
  uint32_t link_color;                     // "lclr"
  uint8_t info_flag = 0;                   // "xnfo"
  std::string info;                        // "info"
  std::unique_ptr<pmk::cBase> hit_object;  // made by the interpreter for a linked group

 private:
  std::vector<std::unique_ptr<rDrawEntry>> entries_;
};

}  // namespace dsn
