/*
 * Turns a layer block of a markup token list into draw entries: shapes, pen and fill state, named
 * values and nested groups. ParseLayer starts parse_layer, which walks the tokens to the block's
 * end and hands spans, tags and blocks to their readers; read_group calls parse_layer again for a
 * group's content. The readers share an rParseContext with the design, the list being filled and
 * the nesting depth. Entries are appended in document order, and gradients, matrices and named
 * values are looked up among those already there, so a definition must stand before its use.
 * Errors leave through parse_fail, and entries appended by then are not taken back.
 */
#include "design/com_skins_parser.h"

#include <string>

#include "design/com_avalue.h"
#include "design/com_obj_shapes.h"
#include "design/com_obj_state.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_model.h"
#include "design/com_skins_parser_values.h"
#include "framework/pmk_convert.h"
#include "framework/pmk_errors.h"
#include "markup/rnmk_reading.h"

namespace dsn {

namespace {

// Takes the text out of each (name, text) pair of the phase list. parse_phase_text indexes the
// resulting array by phase, so the list's order has to agree with the ePhase values.
#define DSN_PARSE_PHASE_TEXT(name, text) text,
constexpr std::string_view kPhaseTexts[] = {DSN_PARSE_PHASES(DSN_PARSE_PHASE_TEXT)};
#undef DSN_PARSE_PHASE_TEXT

// Gives the kind table one plain function pointer per element type. The object comes back as a raw
// owning pointer, which the caller must put into entry->element at once.
template <class T>
rObjElement* make() {
  return new T();
}

// The kinds this parser makes element objects for; the others are recognised by the table but their
// objects come with their own modules.
constexpr rKindInfo kKinds[] = {
    {0, "", formNone, 0, nullptr},
    {kindLine, "draw_line", formTag, 1, &make<rObjLine>},
    {kindCircle, "draw_circle", formTag, 1, &make<rObjCircle>},
    {kindRectangle, "draw_rectangle", formTag, 1, &make<rObjRectangle>},
    {kindPolygon, "draw_polygon", formTag, 1, &make<rObjPolygon>},
    {kindPath, "draw_path", formBlock, 1, &make<rObjPath>},
    {kindString, "draw_string", formTag, 1, nullptr},
    {kindImage, "draw_image", formTag, 1, nullptr},
    {kindSvg, "draw_svg", formTag, 1, nullptr},
    {kindPenColor, "pencolor", formSpan, 0, nullptr},
    {kindPenOff, "penoff", formSpan, 0, nullptr},
    {kindPenGradient, "pengradient", formSpan, 0, nullptr},
    {kindPenWidth, "penwidth", formSpan, 0, nullptr},
    {kindPenJoin, "penjoin", formSpan, 0, nullptr},
    {kindPenCap, "pencap", formSpan, 0, nullptr},
    {kindPenDash, "pendash", formTag, 1, &make<rObjPenDash>},
    {kindPenDashOff, "pendashoff", formSpan, 0, nullptr},
    {kindPenArrows, "penarrows", formTag, 1, &make<rObjPenArrows>},
    {kindPenArrowOff, "penarrowoff", formSpan, 0, nullptr},
    {kindFillRule, "fillrule", formSpan, 0, nullptr},
    {kindFillColor, "fillcolor", formSpan, 0, nullptr},
    {kindFillOff, "filloff", formSpan, 0, nullptr},
    {kindFillGradient, "fillgradient", formSpan, 0, nullptr},
    {kindShadowOn, "shadowon", formSpan, 0, nullptr},
    {kindShadowOff, "shadowoff", formSpan, 0, nullptr},
    {kindShadowColor, "shadowcolor", formSpan, 0, nullptr},
    {kindTextColor, "textcolor", formSpan, 0, nullptr},
    {kindTextAlign, "textalign", formSpan, 0, nullptr},
    {kindTextSpacing, "textspacing", formSpan, 0, nullptr},
    {kindTextMode, "textmode", formSpan, 0, nullptr},
    {kindSvgColor, "svgcolor", formSpan, 0, nullptr},
    {kindMasterComposition, "mastercomposition", formSpan, 0, nullptr},
    {kindMasterAlpha, "masteralpha", formSpan, 0, nullptr},
    {kindDistortionOff, "distortionoff", formSpan, 0, nullptr},
    {kindFont, "font", formTag, 1, &make<rObjFont>},
    {kindShadow, "shadow", formTag, 1, &make<rObjShadow>},
    {kindOrigin, "origin", formTag, 1, &make<rObjOrigin>},
    {kindGradient, "gradient", formBlock, 1, &make<rObjGradient>},
    {kindMatrix, "matrix", formBlock, 1, &make<rObjMatrix>},
    {kindNamedValue, "", formSpan, 0, nullptr},
    {kindEndpoint, "endpoint", formTag, 1, &make<rObjEndpoint>},
    {kindGroup, "foreach", formBlock, 0, nullptr},
    {kindObject, "object", formTag, 1, nullptr},
    {kindEmbedded, "embedded", formTag, 1, nullptr},
    {kindEvent, "event", formTag, 1, nullptr},
    {kindSvgDigits, "svg_digits", formTag, 1, nullptr},
    {kindShapeMerge, "shapemerge", formTag, 1, &make<rObjShapeMerge>},
    {kindShapeMergeLens, "shapemerge", formTag, 1, &make<rObjShapeMerge>},
};
// kind_info uses the kind as an index, so row n must describe kind n. This check catches a missing
// or surplus row but not two rows that changed places; a new kind needs its row at the matching
// position.
static_assert(std::size(kKinds) == cnDrawKindCount + 1);

// The order in which a token is recognised: (kind, form). A check only matches a token of its own
// form, so the order counts among the spans only.
constexpr struct {
  // kindNamedValue and kindShapeMergeLens have no row here: the first is what remains when no span
  // row fits, and the second is set by read_tag after a shapemerge tag has been read.
  uint8_t kind, form;
} kRecognition[] = {
    {kindLine, formTag},
    {kindCircle, formTag},
    {kindRectangle, formTag},
    {kindPolygon, formTag},
    {kindPath, formBlock},
    {kindString, formBlock},
    {kindString, formTag},
    {kindImage, formTag},
    {kindEvent, formTag},
    {kindSvgDigits, formTag},
    {kindEmbedded, formTag},
    {kindSvg, formBlock},
    {kindSvg, formTag},
    {kindPenColor, formSpan},
    {kindShadowColor, formSpan},
    {kindPenOff, formSpan},
    {kindPenDashOff, formSpan},
    {kindPenArrowOff, formSpan},
    {kindDistortionOff, formSpan},
    {kindPenWidth, formSpan},
    {kindPenDash, formTag},
    {kindPenArrows, formTag},
    {kindPenJoin, formSpan},
    {kindPenCap, formSpan},
    {kindTextSpacing, formSpan},
    {kindFillRule, formSpan},
    {kindFillColor, formSpan},
    {kindFillOff, formSpan},
    {kindFillGradient, formSpan},
    {kindPenGradient, formSpan},
    {kindShadowOn, formSpan},
    {kindShadowOff, formSpan},
    {kindTextColor, formSpan},
    {kindTextAlign, formSpan},
    {kindTextMode, formSpan},
    {kindSvgColor, formSpan},
    {kindMasterComposition, formSpan},
    {kindMasterAlpha, formSpan},
    {kindFont, formTag},
    {kindShadow, formTag},
    {kindGradient, formBlock},
    {kindMatrix, formBlock},
    {kindObject, formTag},
    {kindGroup, formBlock},
    {kindShapeMerge, formTag},
    {kindOrigin, formTag},
    {kindEndpoint, formTag},
};

// The span's first property of that name that is no declaration.
const mkp::rRMProperty* span_property(const mkp::cRMProperties* properties, std::string_view key) {
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    // A non-zero reference marks a declaration. Skipping it keeps a variable that happens to be
    // called "name" from becoming the entry's name.
    if (p->reference == 0 && key_is(p->name, key)) return p;
  }
  return nullptr;
}

// The span's first property of that name, a declaration too: spans are recognised by any of them.
const mkp::rRMProperty* any_property(const mkp::cRMProperties* properties, std::string_view key) {
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (key_is(p->name, key)) return p;
  }
  return nullptr;
}

using rContext = rParseContext;

// Groups nest at most this deep, so that reading stays within the stack whatever a document holds.
constexpr int cnMaxGroupDepth = 64;

// Each coordinate owns one bit of found, so 1 + 2 + 4 + 8 = 15 means that all four were given. A
// line without y2 ends with 7 and fails with pe9. The order of the properties does not matter.
void read_line(const rContext& c, const mkp::cRMProperties* properties, rObjLine& e) {
  uint32_t found = 0;
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    if (key_is(p->name, "x1"))
      set_value(c, p, 1, found, e.x1, pe1, pe2);
    else if (key_is(p->name, "y1"))
      set_value(c, p, 2, found, e.y1, pe3, pe4);
    else if (key_is(p->name, "x2"))
      set_value(c, p, 4, found, e.x2, pe5, pe6);
    else if (key_is(p->name, "y2"))
      set_value(c, p, 8, found, e.y2, pe7, pe8);
  }
  if (found != 15) parse_fail(pe9);
}

// Face and size are required (bits 1 and 2, together 3), while attr is optional but must be
// readable when given.
void read_font(const mkp::cRMProperties* properties, rObjFont& e) {
  uint32_t found = 0;
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    if (key_is(p->name, "face")) {
      if (!is_text(p->value) || !mkp::rnmk_value_text(&p->value, e.face)) parse_fail(pe103);
      found |= 1;
    } else if (key_is(p->name, "size")) {
      // The size has to be a literal number; unlike the coordinates of the shapes, it cannot be an
      // expression.
      if (p->value.kind != mkp::ET_INT && p->value.kind != mkp::ET_REAL) parse_fail(pe104);
      mkp::rnmk_property_real(p, e.size);
      found |= 2;
    } else if (key_is(p->name, "attr")) {
      if (!ReadFontAttributes(p, e.style)) parse_fail(pe105);
    }
  }
  if (found != 3) parse_fail(pe106);
}

// Only kind is required. sx and sy are created on first sight, so a null pointer in the element
// means that the property was not given.
void read_origin(const rContext& c, const mkp::cRMProperties* properties, rObjOrigin& e) {
  uint32_t found = 0, other = 0;
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    if (key_is(p->name, "kind")) {
      std::string word;
      if (!is_text(p->value) || !mkp::rnmk_value_text(&p->value, word)) parse_fail(pe139);
      e.kind = TextToOriginKind(word);
      found |= 1;
    } else if (key_is(p->name, "sx") || key_is(p->name, "sy")) {
      const bool x = key_is(p->name, "sx");
      auto& value = x ? e.sx : e.sy;
      if (!value) value = std::make_unique<rAValue>();
      // The bits gathered in other are never tested, since sx and sy may both be missing; found
      // stays reserved for kind.
      set_value(c, p, 1, other, *value, x ? pe140 : pe142, x ? pe141 : pe143);
    }
  }
  if (found == 0) parse_fail(pe144);
}

// Collects the properties first and judges them after the loop, because ellipse decides whether rh
// is needed and may stand anywhere among them. Angle, start and sweep are optional, so their bits
// go to other and do not disturb the exact comparisons on found.
void read_circle(const rContext& c, const mkp::cRMProperties* properties, rObjCircle& e) {
  enum : uint32_t { bX = 1, bY = 2, bR = 4, bRh = 8 };
  uint32_t found = 0, other = 0;
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    if (key_is(p->name, "x"))
      set_value(c, p, bX, found, e.x, pe11, pe12);
    else if (key_is(p->name, "y"))
      set_value(c, p, bY, found, e.y, pe13, pe14);
    else if (key_is(p->name, "r"))
      set_value(c, p, bR, found, e.r, pe15, pe16);
    else if (key_is(p->name, "rh"))
      set_value(c, p, bRh, found, e.rh, pe17, pe18);
    else if (key_is(p->name, "angle"))
      set_value(c, p, 1, other, e.angle, pe17b, pe18b);
    else if (key_is(p->name, "ellipse")) {
      if (!read_switch(p, e.ellipse)) parse_fail(pe10);
    } else if (key_is(p->name, "partial")) {
      std::string word;
      // Any readable text switches the partial form on; the word itself only selects the arc kind.
      if (mkp::rnmk_property_text(p, word)) {
        e.partial = 1;
        e.partial_kind = TextToArcKind(word);
      }
    } else if (key_is(p->name, "start")) {
      if (!e.start) e.start = std::make_unique<rAValue>();
      set_value(c, p, 1, other, *e.start, pe19, pe20);
    } else if (key_is(p->name, "sweep")) {
      if (!e.sweep) e.sweep = std::make_unique<rAValue>();
      set_value(c, p, 1, other, *e.sweep, pe21, pe22);
    }
  }
  // A missing centre coordinate becomes the expression "0", and its bit is set as if it had been
  // given. A tag with r alone thus goes from 4 to 4 + 1 + 2 = 7 and passes the check for a circle.
  if ((found & bX) == 0) {
    if (!e.x.SetExpression("0", &c.design, c.list)) parse_fail(pe11_2);
    found |= bX;
  }
  if ((found & bY) == 0) {
    if (!e.y.SetExpression("0", &c.design, c.list)) parse_fail(pe13_2);
    found |= bY;
  }
  // The comparison is exact in both directions: an ellipse needs rh (15), and a plain circle must
  // not have it. With r and rh but ellipse off, found is 15 instead of 7 and the tag fails with
  // pe24.
  if (e.ellipse != 0) {
    if (found != (bX | bY | bR | bRh)) parse_fail(pe23);
  } else if (found != (bX | bY | bR)) {
    parse_fail(pe24);
  }
}

// Table-driven, as a rectangle has many keys that differ only in their target and error text. The
// box can be given as two corners (x1, y1, x2, y2) or as origin and size (x, y, dx, dy); both
// forms share the four box slots, and box_form tells which meaning they have.
void read_rectangle(const rContext& c, const mkp::cRMProperties* properties, rObjRectangle& e) {
  // (key, slot: 0..3 box, 4 cr, 5 angle, 6.. corners, bit, text phase)
  struct rKey {
    std::string_view key;
    int slot;
    // The corner form uses the low four bits and the size form the high four. A zero bit marks an
    // optional key, which is counted in other instead of found.
    uint32_t bit;
    // The first of two neighbouring phases: the loop passes this one and the one after it, so each
    // pair must stay adjacent in the phase list.
    ePhase text;
  };
  static constexpr rKey kKeys[] = {
      {"x1", 0, 1, pe25},   {"x", 0, 16, pe27},    {"y1", 1, 2, pe29},   {"y", 1, 32, pe31},
      {"x2", 2, 4, pe33},   {"dx", 2, 64, pe35},   {"y2", 3, 8, pe37},   {"dy", 3, 128, pe39},
      {"cr", 4, 0, pe41},   {"angle", 5, 0, pe41}, {"xtl", 6, 0, pe43},  {"ytl", 7, 0, pe45},
      {"xtr", 8, 0, pe47},  {"ytr", 9, 0, pe49},   {"xbl", 10, 0, pe51}, {"ybl", 11, 0, pe53},
      {"xbr", 12, 0, pe55}, {"ybr", 13, 0, pe57},
  };
  uint32_t found = 0, other = 0;
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    if (key_is(p->name, "indc")) {
      // An unreadable switch is not an error here, in contrast to ellipse on a circle or closed on
      // a polygon.
      read_switch(p, e.individual_corners);
      continue;
    }
    for (const rKey& k : kKeys) {
      if (!key_is(p->name, k.key)) continue;
      rAValue* value = nullptr;
      if (k.slot < 4)
        value = &e.box[k.slot];
      else if (k.slot == 4)
        value = &e.cr;
      else if (k.slot == 5)
        value = &e.angle;
      else {
        // Slots 6 to 13 map to corners 0 to 7, an x and a y for each corner. A corner that is not
        // mentioned keeps a null pointer.
        auto& corner = e.corners[k.slot - 6];
        if (!corner) corner = std::make_unique<rAValue>();
        value = corner.get();
      }
      set_value(c, p, k.bit, k.bit != 0 ? found : other, *value, k.text, ePhase(k.text + 1));
      break;
    }
  }
  // The two forms cannot be mixed. x, y, dx and dy give 16 + 32 + 64 + 128 = 0xF0; x and y with x2
  // and y2 give 16 + 32 + 4 + 8 = 0x3C, which matches neither form and fails.
  if (found == 0xF0)
    e.box_form = 1;
  else if (found == 0x0F)
    e.box_form = 0;
  else
    parse_fail(pe59);
}

// Reads the points from one flat list of alternating x and y values. Success is judged by
// expected, which has to come down to exactly zero: it stays at -1 when no points list was found
// and above zero when too few usable values were in it.
void read_polygon(const rContext& c, const mkp::cRMProperties* properties, rObjPolygon& e) {
  int32_t expected = -1;  // points still to complete; -1 while "points" was not given
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    if (key_is(p->name, "closed")) {
      if (!read_switch(p, e.closed)) parse_fail(pe60);
    } else if (key_is(p->name, "points")) {
      if (!is_list(p)) continue;
      const uint32_t n = list_count(p);
      if (n < 2) parse_fail(pe61);
      // A repeated points property starts afresh, so the last list counts.
      e.points.clear();
      // All points are created before the values are read, since x and y of one point arrive in
      // separate rounds. Five values make 5 / 2 = 2 points; the fifth finds index 2 outside the
      // vector and is not stored, while expected has already reached zero.
      for (uint32_t i = 0; i < n / 2; ++i) e.points.push_back(std::make_unique<rObjPolygon::rPoint>());
      expected = int32_t(n / 2);
      size_t index = 0;
      bool on_y = false;
      for (const mkp::rRMValue* v = list_first(p); v != nullptr; v = v->next) {
        std::string text;
        double x = 0;
        const bool text_form = is_text(*v) && mkp::rnmk_value_text(v, text);
        const bool number_form =
            !text_form && (v->kind == mkp::ET_INT || v->kind == mkp::ET_REAL) && mkp::rnmk_value_real(v, x);
        // A value of another kind is skipped without turning on_y, so the next usable value takes
        // its place. The list then runs short: four values with one unusable complete a single
        // point, expected stays at 1 and pe63 is raised.
        if (!text_form && !number_form) continue;
        // An odd last x has no point: it is refused without failing.
        if (index < e.points.size()) {
          rAValue& value = on_y ? e.points[index]->y : e.points[index]->x;
          if (text_form)
            value.SetExpression(text, &c.design, c.list);
          else
            value.SetNumber(&c.design, x);
        }
        // A point counts as complete once its y has been passed, so the index moves on after every
        // second usable value.
        if (on_y) {
          ++index;
          --expected;
        }
        on_y = !on_y;
      }
    }
  }
  if (expected != 0) parse_fail(pe63);
}

// State entries: a colour, a keyword code, a number or nothing; the reference spans resolve a
// gradient entry that stands before them.
void read_span(const rContext& c, uint8_t kind, const mkp::cRMProperties* properties) {
  // Not null here, because span_kind chose this kind by finding the very same property.
  const mkp::rRMProperty* p = any_property(properties, kind_info(kind).tag);
  // Decides at the end whether the span's "name" property is taken over. Switch-like kinds,
  // gradients, textalign and mastercomposition turn it off.
  bool named = true;
  rDrawEntry entry_value;  // filled first, so that a failure appends nothing
  std::string text;
  switch (kind) {
    case kindPenColor:
    case kindShadowColor:
    case kindFillColor:
    case kindTextColor:
    case kindSvgColor: {
      const ePhase phase = kind == kindPenColor      ? pe87
                           : kind == kindShadowColor ? pe88
                           : kind == kindFillColor   ? pe90
                           : kind == kindTextColor   ? pe97
                                                     : pe100;
      if (!mkp::rnmk_property_color(p, entry_value.color)) parse_fail(phase);
      break;
    }
    case kindPenOff:
    case kindPenDashOff:
    case kindPenArrowOff:
    case kindDistortionOff:
    case kindFillOff:
    case kindShadowOn:
    case kindShadowOff:
      named = false;
      break;
    case kindPenWidth:
    case kindTextSpacing:
    case kindMasterAlpha:
      // These three take literal numbers only; an expression is an error and not a fallback to
      // some default.
      if (p->value.kind != mkp::ET_INT && p->value.kind != mkp::ET_REAL) {
        parse_fail(kind == kindPenWidth ? pe89 : kind == kindTextSpacing ? pe89b : pe102);
      }
      mkp::rnmk_property_real(p, entry_value.number);
      break;
    case kindPenJoin:
    case kindPenCap:
    case kindFillRule:
      // For join, cap and fill rule an unreadable value drops the span without an entry, so the
      // state set before it stays in force. The other kinds with a value fail instead.
      if (!is_text(p->value) || !mkp::rnmk_value_text(&p->value, text)) return;  // the span is skipped
      entry_value.codes[0] = kind == kindPenJoin  ? TextToJoin(text)
                             : kind == kindPenCap ? TextToCap(text)
                                                  : TextToFillRule(text);
      break;
    case kindMasterComposition:
      if (!is_text(p->value) || !mkp::rnmk_value_text(&p->value, text)) parse_fail(pe101);
      entry_value.codes[0] = TextToBlend(text);
      named = false;
      break;
    case kindTextAlign:
    case kindTextMode: {
      const bool align = kind == kindTextAlign;
      if (!is_list(p)) parse_fail(align ? pe99 : pe99b);
      int got = 0;
      // Takes the first two texts of the list and passes over anything else. Both codes are
      // required. For textmode the position matters: the first text goes through TextToTextFull
      // and the second through TextToTextLetter.
      for (const mkp::rRMValue* v = list_first(p); v != nullptr && got < 2; v = v->next) {
        if (!is_text(*v) || !mkp::rnmk_value_text(v, text)) continue;
        entry_value.codes[got] =
            align ? TextToAlign(text) : (got == 0 ? TextToTextFull(text) : TextToTextLetter(text));
        ++got;
      }
      if (got < 2) parse_fail(align ? pe98 : pe98b);
      named = !align;
      break;
    }
    case kindFillGradient:
    case kindPenGradient: {
      const bool fill = kind == kindFillGradient;
      if (!is_text(p->value) || !mkp::rnmk_value_text(&p->value, text)) parse_fail(fill ? pe93 : pe96);
      // The gradient may be written with a leading '#', which is no part of the name it is looked
      // up by: "#sky" finds the entry "sky". A lone "#" is left as it is.
      if (text.size() > 1 && text[0] == '#') text.erase(0, 1);
      const rDrawEntry* target = c.list->FindByNameFlat(text);
      // This relies on parse_fail not returning, as target is dereferenced right after the null
      // check.
      if (target == nullptr) parse_fail(fill ? pe92 : pe95);
      if (target->kind != kindGradient) parse_fail(fill ? pe91 : pe94);
      named = false;
      break;
    }
    default:
      return;
  }
  // From here on nothing calls parse_fail any more, so the list gets either a filled entry or
  // none.
  rDrawEntry* e = c.list->AppendEntry();
  e->kind = kind;
  e->color = entry_value.color;
  e->number = entry_value.number;
  e->codes[0] = entry_value.codes[0];
  e->codes[1] = entry_value.codes[1];
  if (kind == kindFillGradient || kind == kindPenGradient) {
    e->reference = std::make_unique<rObjRefByName>();
    // Uses the text without its '#', the same name that was checked above, and the same list.
    e->reference->Resolve(text, c.list);
  }
  if (named) {
    const mkp::rRMProperty* n = span_property(properties, "name");
    std::string name;
    if (n != nullptr && mkp::rnmk_property_text(n, name)) e->name = name;
  }
}

// A span no state property recognised: a named value when its first property is a declaration.
void read_named_value(const rContext& c, const mkp::cRMProperties* properties) {
  const mkp::rRMProperty* p = first_property(properties);
  // An empty span is ignored and leaves no entry.
  if (p == nullptr) return;
  // A span that starts with an ordinary property unknown to the recognition table is an error, so
  // a misspelt state property is reported and not silently dropped.
  if (p->reference == 0 || p->name == nullptr) parse_fail(pe162);
  std::unique_ptr<rObjNamedValue> value;
  std::string text;
  // The order of these tests matters: literal numbers first, then data typed as text, then other
  // text, and last a reference to another value. ET_DEREF is excluded from the text branch so that
  // a reference is resolved and not stored as its own spelling.
  if (p->value.kind == mkp::ET_INT || p->value.kind == mkp::ET_REAL) {
    double x = 0;
    mkp::rnmk_property_real(p, x);
    value = std::make_unique<rObjNamedValue>(true, x, std::string());
  } else if (p->value.kind == mkp::ET_DATA && p->type != nullptr && key_is(&p->type->name, "text")) {
    if (!mkp::rnmk_value_text(&p->value, text)) parse_fail(pe160b);
    value = std::make_unique<rObjNamedValue>(false, 0, text);
    value->typed_text = 1;
  } else if (is_text(p->value) && p->value.kind != mkp::ET_DEREF && mkp::rnmk_value_text(&p->value, text)) {
    // An expression or the captured fill rule: kept as its text until named values evaluate.
    value = std::make_unique<rObjNamedValue>(false, 0, text);
  } else if (p->value.kind == mkp::ET_DEREF && mkp::rnmk_value_text(&p->value, text)) {
    // The text of a reference starts with a sign that is not part of the name, so the first
    // character is cut off. The value found is copied as a number or a text, and the new entry
    // keeps no link to the one it came from.
    const rDrawEntry* target = c.list->FindByNameFlat(text.substr(1));
    if (target == nullptr || target->kind != kindNamedValue || !target->element) parse_fail(pe161);
    double x = 0;
    std::string t;
    if (target->element->NumberValue(x))
      value = std::make_unique<rObjNamedValue>(true, x, std::string());
    else if (target->element->TextValue(t))
      value = std::make_unique<rObjNamedValue>(false, 0, t);
    else
      parse_fail(pe161);
  } else {
    parse_fail(pe162);
  }
  rDrawEntry* e = c.list->AppendEntry();
  e->kind = kindNamedValue;
  e->name = *p->name;
  e->element = std::move(value);
}

// The kind a span stands for, by the first state property found in recognition order; 0 for none.
uint8_t span_kind(const mkp::cRMProperties* properties) {
  // A span yields one kind even when it holds several state properties. One with both fillcolor
  // and penwidth becomes a pen width, as that row comes first, and read_span then does not look at
  // fillcolor.
  for (const auto& r : kRecognition) {
    if (r.form == formSpan && any_property(properties, kind_info(r.kind).tag) != nullptr) return r.kind;
  }
  return 0;
}

// Appends the entry with its common properties, creates the element and lets the reader of that
// kind fill it. The casts depend on the create function in kKinds making exactly the type named in
// the case. The caller must have checked that info.create is not null.
void read_tag(const rContext& c, const rKindInfo& info, const mkp::cRMProperties* properties) {
  rDrawEntry* entry = ReadEntryProperties(properties, c.list);
  entry->kind = info.kind;
  entry->element_flag = info.object_flag;
  entry->element.reset(info.create());
  switch (info.kind) {
    case kindFont:
      read_font(properties, static_cast<rObjFont&>(*entry->element));
      break;
    case kindOrigin:
      read_origin(c, properties, static_cast<rObjOrigin&>(*entry->element));
      break;
    case kindLine:
      read_line(c, properties, static_cast<rObjLine&>(*entry->element));
      break;
    case kindCircle:
      read_circle(c, properties, static_cast<rObjCircle&>(*entry->element));
      break;
    case kindRectangle:
      read_rectangle(c, properties, static_cast<rObjRectangle&>(*entry->element));
      break;
    case kindPolygon:
      read_polygon(c, properties, static_cast<rObjPolygon&>(*entry->element));
      break;
    case kindPenDash:
      static_cast<rObjPenDash&>(*entry->element).ReadTag(c, properties);
      break;
    case kindPenArrows:
      static_cast<rObjPenArrows&>(*entry->element).ReadTag(c, properties);
      break;
    case kindShadow:
      static_cast<rObjShadow&>(*entry->element).ReadTag(c, properties);
      break;
    case kindEndpoint:
      static_cast<rObjEndpoint&>(*entry->element).ReadTag(c, properties);
      break;
    case kindShapeMerge: {
      auto& merge = static_cast<rObjShapeMerge&>(*entry->element);
      merge.ReadTag(c, properties);
      // Both kinds share the tag "shapemerge", so the difference shows only after the tag has been
      // read; the entry's kind is corrected then.
      if (merge.kind == mergeMagnLens) entry->kind = kindShapeMergeLens;
      break;
    }
    default:
      break;
  }
}

// Declared ahead because read_group and parse_layer call each other.
bool parse_layer(rSkinClock& design, const mkp::rRMToken*& cursor, std::string_view name, cDrawEntries* list,
                 int depth);

// Reads the group's own properties from its opening token and then its content into a list of its
// own. The cursor must still be on that opening token when parse_layer is called, which matches it
// again to find the block's end.
void read_group(const rContext& c, const mkp::rRMToken*& cursor) {
  const mkp::cRMProperties* properties = cursor->payload.structure->properties;
  rDrawEntry* entry = ReadEntryProperties(properties, c.list);
  entry->kind = kindGroup;
  // The role comes from the "type" property that ReadEntryProperties has just read, so this cannot
  // be moved before that call. The new list gets the enclosing one as its first argument.
  entry->list = std::make_unique<cDrawEntries>(c.list, entry->role, ')');
  cDrawEntries& g = *entry->list;
  g.SetPhaseFromName(entry->name);
  const bool hours = entry->role == roleH360 || entry->role == roleN360;
  const bool minutes = entry->role == roleM360;
  // Hour and minute groups start with the full set, so a group without include or exclude covers
  // all positions. Other roles have no such set, and the two properties are ignored for them.
  if (hours) g.hour_set = cnAllHours;
  if (minutes) g.minute_set = cnAllMinutes;
  const int top = hours ? 12 : 60;
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    const bool include = key_is(p->name, "include");
    if (include || key_is(p->name, "exclude")) {
      if ((!hours && !minutes) || !is_list(p)) continue;
      uint64_t listed = 0;
      for (const mkp::rRMValue* v = list_first(p); v != nullptr; v = v->next) {
        int32_t n = 0;
        // Position n is kept as bit n, from 1 to 12 for hours or 1 to 60 for minutes, and values
        // outside are dropped. Bit 60 is the reason for the 64-bit shift.
        if (v->kind == mkp::ET_INT && mkp::rnmk_value_int(v, n) && n >= 1 && n <= top)
          listed |= uint64_t(1) << n;
      }
      const uint64_t all = hours ? cnAllHours : cnAllMinutes;
      // A list that names every position is stored as an empty text.
      const std::string text = listed == all ? std::string()
                               : hours       ? HourSetToText(uint16_t(listed))
                                             : MinuteSetToText(listed);
      // Include replaces the set and exclude takes away from it, in document order. Include 1, 2,
      // 3 gives 2 + 4 + 8 = 14, and exclude 2 then leaves 10, positions 1 and 3. Written the other
      // way round, the include overwrites the exclusion and the set is 14.
      if (hours)
        g.hour_set = uint16_t(include ? listed : g.hour_set & ~listed);
      else
        g.minute_set = include ? listed : g.minute_set & ~listed;
      (include ? g.include_text : g.exclude_text) = text;
    } else if (key_is(p->name, "radius")) {
      uint32_t given = 0;
      // Form 1 is an expression and form 2 a number; with any other result the radius property is
      // ignored.
      switch (ReadValueForm(p, 1, given)) {
        case 1: {
          std::string text;
          mkp::rnmk_property_text(p, text);
          if (!g.SetRadiusExpression(text, &c.design, c.list)) parse_fail(pe136);
          break;
        }
        case 2: {
          double x = 0;
          mkp::rnmk_property_real(p, x);
          if (!g.SetRadiusNumber(&c.design, x)) parse_fail(pe137);
          break;
        }
        default:
          break;
      }
    } else if (key_is(p->name, "xref")) {
      read_switch(p, g.link_flag);
    } else if (key_is(p->name, "href")) {
      mkp::rnmk_property_text(p, g.link);
    } else if (key_is(p->name, "lclr")) {
      mkp::rnmk_property_color(p, g.link_color);
    } else if (key_is(p->name, "xnfo")) {
      read_switch(p, g.info_flag);
    } else if (key_is(p->name, "info")) {
      mkp::rnmk_property_text(p, g.info);
    }
  }
  // The depth is tested first, so a group that is too deep fails before any further recursion. The
  // outermost layer has depth 0 and its groups are read at depth 1, which allows 64 groups inside
  // one another; the next one is refused.
  if (c.depth >= cnMaxGroupDepth || !parse_layer(c.design, cursor, "foreach", &g, c.depth + 1)) {
    parse_fail(pe138Role, RoleToText(entry->role));
  }
}

// The operations of a matrix block, each of which must set exactly its own values.
bool read_matrix_block(const rContext& c, const mkp::rRMToken*& cursor, const mkp::rRMBlockMatch& block,
                       rObjMatrix& e) {
  // The index is the operation code, so the order must agree with the codes in rObjMatrix; slot 0
  // is unused because the codes start at 1.
  static constexpr std::string_view kTags[] = {"", "translate", "rotate", "scale", "skew"};
  const mkp::rRMToken* t = cursor;
  bool ok = true;
  while (t->next != nullptr && !mkp::rnmk_is_block_end(t->next, &block)) {
    t = t->next;
    // After an error the walk goes on without reading, so that the cursor still reaches the end of
    // the block. The caller raises the error from the returned false.
    if (!ok) continue;
    for (uint8_t op = 1; op <= 4; ++op) {
      mkp::rRMBlockMatch m;
      if (!mkp::rnmk_match_metadata(t, mkp::rnmk_md_set(mkp::MD_PROPERTIES), kTags[op], "", &m)) continue;
      auto o = std::make_unique<rObjMatrix::rOperation>();
      o->op = op;
      uint32_t found = 0;
      for (const mkp::rRMProperty* p = first_property(t->payload.metadata->data.properties);
           p != nullptr && ok; p = p->next) {
        if (p->reference != 0) continue;
        if (op == rObjMatrix::opRotate) {
          if (key_is(p->name, "angle")) ok = set_quietly(c, p, 4, found, o->angle);
        } else if (key_is(p->name, "x")) {
          ok = set_quietly(c, p, 1, found, o->x);
        } else if (key_is(p->name, "y")) {
          ok = set_quietly(c, p, 2, found, o->y);
        }
      }
      // Rotate has to set the angle (4), the others both x and y (1 + 2 = 3). A scale with x alone
      // ends with 1 and makes the whole block fail.
      ok = ok && found == (op == rObjMatrix::opRotate ? 4u : 3u);
      // Operations are kept in the order in which they are written.
      e.operations.push_back(std::move(o));
      break;
    }
  }
  // Steps onto the end token, from which the caller's loop goes on. If the tokens run out before
  // the end is found, the cursor stays on the last one.
  if (t->next != nullptr) t = t->next;
  cursor = t;
  return ok;
}

// The path block: its own properties, then the commands up to its end.
bool read_path_block(const rContext& c, const mkp::rRMToken*& cursor, const mkp::rRMBlockMatch& block,
                     rObjPath& e) {
  bool ok = true;
  uint32_t other = 0;
  for (const mkp::rRMProperty* p = first_property(cursor->payload.structure->properties); p != nullptr && ok;
       p = p->next) {
    if (p->reference != 0) continue;
    if (key_is(p->name, "transform")) {
      std::string name;
      if (!is_text(p->value) || !mkp::rnmk_value_text(&p->value, name)) {
        ok = false;
      } else if (name.empty()) {
        // An empty name is valid and removes a transform set by an earlier property of the same
        // block.
        e.transform.reset();
      } else {
        const rDrawEntry* target = c.list->FindByNameFlat(name);
        // The matrix must already be in the list and be a matrix entry with its element; a matrix
        // defined further down is not found.
        ok = target != nullptr && target->kind == kindMatrix && target->element != nullptr;
        if (ok) {
          e.transform = std::make_unique<rObjRefByName>();
          e.transform->Resolve(name, c.list);
        }
      }
    } else if (key_is(p->name, "internal")) {
      read_switch(p, e.internal);
    } else if (key_is(p->name, "angle")) {
      ok = set_quietly(c, p, 1, other, e.angle);
    }
  }
  const mkp::rRMToken* t = cursor;
  while (t->next != nullptr && !mkp::rnmk_is_block_end(t->next, &block)) {
    t = t->next;
    if (!ok) continue;
    mkp::rRMBlockMatch m;
    // The close command is matched apart from the others because it is plain metadata without
    // properties. That is also why the loop below stops before segClose.
    if (mkp::rnmk_match_metadata(t, mkp::rnmk_md_set(mkp::MD_PLAIN), "close", "", &m)) {
      auto s = std::make_unique<rObjPath::rSegment>();
      s->type = rObjPath::segClose;
      e.segments.push_back(std::move(s));
      continue;
    }
    for (uint8_t type = rObjPath::segMove; type < rObjPath::segClose; ++type) {
      if (!mkp::rnmk_match_metadata(t, mkp::rnmk_md_set(mkp::MD_PROPERTIES), rObjPath::SegmentTag(type), "",
                                    &m))
        continue;
      auto s = std::make_unique<rObjPath::rSegment>();
      s->type = type;
      int count = 0;
      const std::string_view* keys = rObjPath::SegmentKeys(type, count);
      for (const mkp::rRMProperty* p = first_property(t->payload.metadata->data.properties);
           p != nullptr && ok; p = p->next) {
        if (p->reference != 0) continue;
        // large and sweep are switches and belong to arcs alone, so they are tested before the
        // numeric keys of the segment type.
        if (type == rObjPath::segArc && key_is(p->name, "large")) {
          ok = read_switch(p, s->large);
        } else if (type == rObjPath::segArc && key_is(p->name, "sweep")) {
          ok = read_switch(p, s->sweep);
        } else {
          for (int i = 0; i < count; ++i) {
            if (key_is(p->name, keys[i])) {
              // keys[i] and values[i] go together by position. The bits in other are not examined
              // afterwards, so a segment is not refused for a key that is missing.
              ok = set_quietly(c, p, 1, other, s->values[i]);
              break;
            }
          }
        }
      }
      e.segments.push_back(std::move(s));
      break;
    }
  }
  if (t->next != nullptr) t = t->next;
  cursor = t;
  return ok;
}

// Returns false only when the cursor is not on a block of that name, and leaves the cursor
// untouched then; errors in the content are raised instead. On success the cursor is on the
// block's end token, or on the last token if there is no end.
bool parse_layer(rSkinClock& design, const mkp::rRMToken*& cursor, std::string_view name, cDrawEntries* list,
                 int depth) {
  mkp::rRMBlockMatch block;
  if (!mkp::rnmk_match_structure(cursor, name, "", &block)) return false;
  rContext c{design, list, depth};
  const mkp::rRMToken* t = cursor;
  while (t->next != nullptr && !mkp::rnmk_is_block_end(t->next, &block)) {
    t = t->next;
    if (t->kind == mkp::RMT_SPAN) {
      const mkp::cRMProperties* properties = t->payload.properties;
      if (const uint8_t kind = span_kind(properties); kind != 0)
        read_span(c, kind, properties);
      else
        read_named_value(c, properties);
      continue;
    }
    // The first row that fits ends the search. A token that fits no row is passed over without an
    // entry or an error.
    for (const auto& r : kRecognition) {
      const rKindInfo& info = kind_info(r.kind);
      mkp::rRMBlockMatch m;
      if (r.form == formTag &&
          mkp::rnmk_match_metadata(t, mkp::rnmk_md_set(mkp::MD_PROPERTIES), info.tag, "", &m)) {
        // A tag whose kind has no create function is recognised and dropped here, which keeps
        // read_tag from calling a null pointer.
        if (info.create != nullptr) read_tag(c, info, t->payload.metadata->data.properties);
        break;
      }
      if (r.form == formBlock && mkp::rnmk_match_structure(t, info.tag, "", &m)) {
        if (r.kind == kindGroup) {
          // Passes t itself, so the group's reader moves this loop past the group. Otherwise the
          // group's content would be read a second time as part of this layer.
          read_group(c, t);
        } else if (info.create != nullptr && r.kind == kindPath) {
          rDrawEntry* entry = ReadEntryProperties(t->payload.structure->properties, list);
          entry->kind = kindPath;
          entry->element_flag = 1;
          entry->element.reset(info.create());
          if (!read_path_block(c, t, m, static_cast<rObjPath&>(*entry->element))) parse_fail(pe64);
        } else if (r.kind == kindGradient) {
          rDrawEntry* entry = ReadEntryProperties(t->payload.structure->properties, list);
          entry->kind = kindGradient;
          entry->element_flag = 1;
          auto* gradient = new rObjGradient();
          // The entry takes ownership before ReadBlock runs, so the gradient is not lost if
          // reading it raises an error.
          entry->element.reset(gradient);
          gradient->ReadBlock(c, t, *entry);
        } else if (info.create != nullptr && r.kind == kindMatrix) {
          rDrawEntry* entry = ReadEntryProperties(t->payload.structure->properties, list);
          entry->kind = kindMatrix;
          entry->element_flag = 1;
          entry->element.reset(info.create());
          if (!read_matrix_block(c, t, m, static_cast<rObjMatrix&>(*entry->element))) parse_fail(pe115);
        } else if (m.end_token != nullptr) {
          // Without this jump the tokens inside such a block would be taken for entries of this
          // layer. The loop goes on after the end token.
          t = m.end_token;  // a block whose kind is not made here is passed over whole
        }
        break;
      }
    }
  }
  if (t->next != nullptr) t = t->next;
  cursor = t;
  return true;
}

}  // namespace

std::string_view parse_phase_text(ePhase phase) {
  // A phase outside the table gives an empty text, so reporting an error never reads past the
  // array.
  return phase < cnPhaseCount ? kPhaseTexts[phase] : std::string_view();
}

// Raises a runtime error made of the phase's text and an optional suffix, such as the role of the
// group that failed. The readers count on it not coming back.
void parse_fail(ePhase phase, std::string_view suffix) {
  pmk::error_raise(pmk::errRunTime, std::string(parse_phase_text(phase)) + std::string(suffix));
}

// An unknown kind gets row 0, with an empty tag and no create function, so callers always receive
// a valid reference.
const rKindInfo& kind_info(uint8_t kind) { return kind <= cnDrawKindCount ? kKinds[kind] : kKinds[0]; }

// Handles the properties that tags, blocks and groups have in common. The entry is in the list
// from the start and the returned pointer does not own it; the caller has yet to set its kind and
// element.
rDrawEntry* ReadEntryProperties(const mkp::cRMProperties* properties, cDrawEntries* list) {
  rDrawEntry* e = list->AppendEntry();
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    if (key_is(p->name, "name")) {
      if (!mkp::rnmk_property_text(p, e->name)) continue;
      std::string head;
      // Compares the first seven characters in upper case, so "hidden_hand" and "Hidden_hand" both
      // set hidden_flag. The prefix stays part of the stored name, and a lookup has to include it.
      pmk::string_upper_trim(std::string_view(e->name).substr(0, 7), head);
      e->hidden_flag = head == "HIDDEN_" ? 1 : 0;
      e->condition_flag = head == "IFTRUE_" ? 1 : 0;
    } else if (key_is(p->name, "type")) {
      std::string word;
      if (mkp::rnmk_property_text(p, word)) e->role = TextToRole(word);
    } else if (key_is(p->name, "show")) {
      read_switch(p, e->show);
    }
  }
  return e;
}

// Writes the common properties back as markup text, leaving out an empty name and role 0. An entry
// named "tick" without a role gives entry;name="tick". The show switch is not written.
std::string EntryPropertiesText(const rDrawEntry& entry) {
  std::string out = "entry";
  if (!entry.name.empty()) out += ";name=\"" + entry.name + "\"";
  if (entry.role != 0) out += ";type=" + std::string(RoleToText(entry.role));
  return out;
}

bool ParseLayer(rSkinClock& design, const mkp::rRMToken*& cursor, std::string_view name, cDrawEntries* list) {
  return parse_layer(design, cursor, name, list, 0);
}

}  // namespace dsn
