/*
 * Holds the values a design gives a name to, and writes them, fonts, origins, matrices, paths and
 * simple shapes back as tag text. A named value is a number or expression, a text, a reference to
 * another named value, or a captured flag; its kind tells which, and each setter clears what the
 * previous state held. Reading first follows references to the final value and then takes its
 * number or text. An expression may read further named values and so come back into the same
 * method, which per-thread counters keep bounded. The writers build their lines from the fields
 * and leave the element unchanged.
 */
#include "design/com_obj_shapes.h"

#include <cmath>
#include <string>

#include "design/com_draw_entries.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_parser.h"
#include "design/com_skins_parser_values.h"
#include "framework/pmk_convert.h"
#include "render/pmk_renderer_path.h"

namespace dsn {

namespace {

// A list element: the number as written, or the expression quoted with inner quotes doubled.
std::string element_text(const rAValue& value) {
  // An empty number form is written as 0 instead of being left out, because points are told apart
  // only by their place in the list: one missing number would shift all that follow.
  std::string text;
  if (value.TextForm(text)) return text.empty() ? "0" : text;
  return quoted_text(text);
}

}  // namespace

// --- named values

namespace {

// Named values whose expressions name other named values are evaluated through each other. The bounds
// keep one evaluation within the stack and within a fixed amount of work, whatever a design's names
// do (a chain deeper than 32, or expressions that name the same values over and over, evaluate to
// nothing).
constexpr int cnMaxNamedDepth = 32;
constexpr int cnMaxNamedCalls = 4096;
// Kept per thread, so evaluations running on different threads do not use up each other's bounds.
thread_local int named_depth = 0;
thread_local int named_calls = 0;

// Counts one NumberValue call for as long as it runs. The depth falls again on leaving, but the
// calls add up until the next outermost evaluation resets them. Both bounds are needed: 20 values
// that each name the one before twice never go deeper than about 20, yet would take some 2^20,
// over a million, calls.
struct rDepthGuard {
  rDepthGuard() {
    if (named_depth == 0) named_calls = 0;
    ++named_depth;
    ++named_calls;
  }
  ~rDepthGuard() { --named_depth; }
  bool Deep() const { return named_depth > cnMaxNamedDepth || named_calls > cnMaxNamedCalls; }
};

}  // namespace

rObjNamedValue::rObjNamedValue() = default;

// SetNumber's result is not passed on: a number that is not finite leaves the new object with kind
// nvNone.
rObjNamedValue::rObjNamedValue(bool is_number, double number, std::string text) {
  if (is_number)
    SetNumber(number);
  else
    SetText(text);
}

rObjNamedValue::~rObjNamedValue() = default;

// A refused number does not keep the earlier value: the object ends up as nvNone, which AsNumber
// reads as 0.
bool rObjNamedValue::SetNumber(double x) {
  reference.reset();
  value = std::make_unique<rAValue>();
  // No design: the number is kept as written, not in face units.
  if (!value->SetNumber(nullptr, x) || !std::isfinite(x)) {
    value.reset();
    kind = nvNone;
    return false;
  }
  kind = nvNumber;
  return true;
}

bool rObjNamedValue::SetExpression(std::string_view text, rSkinObject* design, cDrawEntries* names) {
  reference.reset();
  value = std::make_unique<rAValue>();
  // The kind is set whether or not the expression is accepted; only the result tells the caller.
  // NumberValue checks for itself that there is an expression to evaluate.
  kind = nvNumber;
  return value->SetExpression(text, design, names);
}

void rObjNamedValue::SetText(std::string_view text) {
  reference.reset();
  value = std::make_unique<rAValue>();
  value->SetText(text);
  kind = nvText;
}

// Only the entry named directly is checked, so it may be a reference itself, even one leading back
// here; Target deals with such chains. On failure the kind is nvNone, and the reference object
// that stays behind is not followed.
bool rObjNamedValue::SetReference(std::string_view name, cDrawEntries* list) {
  value.reset();
  reference = std::make_unique<rObjRefByName>();
  const bool found = reference->Resolve(name, list) && reference->entry()->kind == kindNamedValue &&
                     reference->entry()->element != nullptr;
  kind = found ? nvReference : nvNone;
  return found;
}

// A captured flag is neither number nor text: NumberValue and TextValue both refuse it, and
// ValueKind answers 3.
void rObjNamedValue::SetCapturedFlag() {
  value.reset();
  reference.reset();
  kind = nvCapturedFlag;
  captured = 0;
}

// Gives the object itself when it is no reference, else the end of the chain, or null when a link
// leads nowhere. At most 16 links are followed, so two values that refer to each other end in null
// instead of looping forever. The entry's kind is checked before the static cast, which relies on
// it.
const rObjNamedValue* rObjNamedValue::Target() const {
  const rObjNamedValue* v = this;
  for (int hops = 0; v != nullptr && v->kind == nvReference; ++hops) {
    if (hops == 16 || !v->reference) return nullptr;
    const rDrawEntry* e = v->reference->entry();
    v = e != nullptr && e->kind == kindNamedValue ? static_cast<const rObjNamedValue*>(e->element.get())
                                                  : nullptr;
  }
  return v;
}

uint8_t rObjNamedValue::ValueKind() const {
  const rObjNamedValue* v = Target();
  if (v == nullptr) return 0;
  switch (v->kind) {
    case nvNumber:
      return 1;
    case nvText:
      return 2;
    case nvCapturedFlag:
      return 3;
    default:
      return 0;
  }
}

// Gives 0 when there is no number to read, which looks the same as a real 0; NumberValue tells the
// two apart.
double rObjNamedValue::AsNumber() const {
  double x = 0;
  NumberValue(x);
  return x;
}

std::string rObjNamedValue::AsText() const {
  std::string text;
  TextValue(text);
  return text;
}

bool rObjNamedValue::NumberValue(double& out) const {
  // Stands ahead of the first return so that every nested call is counted, including those
  // Evaluate makes for the names in an expression.
  const rDepthGuard guard;
  const rObjNamedValue* v = Target();
  if (guard.Deep() || v == nullptr || v->kind != nvNumber || !v->value) return false;
  if (v->value->kind == avNumber) {
    out = v->value->number;
    return true;
  }
  cMathsOps* expression = v->value->expression.get();
  if (v->value->kind != avExpression || expression == nullptr) return false;
  // Evaluated each time: the named values it names may have changed (an end point sets them).
  const double x = expression->Evaluate();
  // Asked after Evaluate, since it reports on that run. On failure out keeps the caller's value,
  // which AsNumber relies on for its 0.
  if (!expression->Evaluated()) return false;
  out = x;
  return true;
}

bool rObjNamedValue::TextValue(std::string& out) const {
  const rObjNamedValue* v = Target();
  if (v == nullptr || v->kind != nvText || !v->value) return false;
  out = v->value->text;
  return true;
}

void rObjNamedValue::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string line = std::string(indent) + "~<#" + entry.name;
  std::string form;
  // Switches on the object's own kind, not on Target's, so that a reference is written as a
  // reference and not as the value it leads to.
  switch (kind) {
    case nvNumber:
      line += "=" + (value->TextForm(form) ? (form.empty() ? std::string("0") : form) : quoted_text(form));
      break;
    case nvText:
      line += ":text=" + quoted_text(value->text);
      break;
    case nvReference:
      // The entry's present name is preferred; the name stored in the reference serves when no
      // entry is attached.
      line += "=#" + (reference->entry() != nullptr ? reference->entry()->name : reference->name());
      break;
    case nvCapturedFlag:
      line += "=\"fillrule\"";
      break;
    default:
      // A value of no kind is still written, so its name stays defined; the text gives it the
      // number 0.
      line += "=0";
      break;
  }
  flow.WriteLine(line + ">");
}

void rObjFont::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string number;
  pmk::float_to_text(2, 0, 0, size, number);
  std::string line = std::string(indent) + "~{font <face=" + quoted_text(face) + ";size=" + number;
  if (style != 0) {
    const std::string attributes = WriteFontAttributes(style);
    line += ";attr=" + attributes;
  }
  if (!entry.name.empty()) line += ";name=" + quoted_text(entry.name);
  flow.WriteLine(line + ">}");
}

void rObjOrigin::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string line = std::string(indent) + "~{origin <kind=" + std::string(OriginKindToText(kind));
  // The offsets are written for a custom origin only, and each one only if it is present.
  if (kind == originCustom) {
    if (sx) add_value(line, *sx, "sx");
    if (sy) add_value(line, *sy, "sy");
  }
  flow.WriteLine(line + ">}");
}

void rObjMatrix::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  static constexpr std::string_view kTags[] = {"", "translate", "rotate", "scale", "skew"};
  const std::string in(indent);
  flow.WriteLine(in + "~[matrix <" + EntryPropertiesText(entry) + ">]");
  // The order is kept as held, since matrix operations do not commute: a translation before a
  // rotation lands elsewhere than one after it.
  for (const auto& o : operations) {
    // An op beyond the table takes the empty name at index 0, so the table is not read past its
    // end.
    std::string line = in + "  ~{" + std::string(kTags[o->op < 5 ? o->op : 0]) + " <";
    line += o->op == opRotate ? o->angle.PropertyText("angle")
                              : o->x.PropertyText("x") + ";" + o->y.PropertyText("y");
    flow.WriteLine(line + ">}");
  }
  flow.WriteLine(in + "~]");
}

rObjPath::rObjPath() = default;
rObjPath::~rObjPath() = default;

// The place of a key is the index of its value in the segment's values, which Write relies on;
// changing an order here would put values under the wrong names. A close segment or an unknown
// type gives null and a count of 0.
const std::string_view* rObjPath::SegmentKeys(uint8_t type, int& count) {
  static constexpr std::string_view kPoint[] = {"x", "y"};
  static constexpr std::string_view kArc[] = {"rx", "ry", "x", "y"};
  static constexpr std::string_view kQuad[] = {"cx", "cy", "x", "y"};
  static constexpr std::string_view kCubic[] = {"cx1", "cy1", "cx2", "cy2", "x", "y"};
  switch (type) {
    case segMove:
    case segLine:
      count = 2;
      return kPoint;
    case segArc:
      count = 4;
      return kArc;
    case segQuad:
      count = 4;
      return kQuad;
    case segCubic:
      count = 6;
      return kCubic;
    default:
      count = 0;
      return nullptr;
  }
}

std::string_view rObjPath::SegmentTag(uint8_t type) {
  // Indexed by segment type, so the names must stand in the order of the type constants, with
  // close last.
  static constexpr std::string_view kTags[] = {"moveto", "lineto", "arcto", "quadto", "cubicto", "close"};
  return type <= segClose ? kTags[type] : std::string_view();
}

void rObjPath::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  const std::string in(indent);
  std::string head = in + "~[draw_path <" + EntryPropertiesText(entry) + ";internal=" + yes_no(internal);
  if (transform) head += ";transform=" + transform->QuotedName('"');
  add_value(head, angle, "angle");
  flow.WriteLine(head + ">]");
  for (const auto& s : segments) {
    if (s->type == segClose) {
      flow.WriteLine(in + "  ~{close}");
      continue;
    }
    int count = 0;
    const std::string_view* keys = SegmentKeys(s->type, count);
    std::string parts;
    for (int i = 0; i < count; ++i) {
      // The two arc flags have no place in values, so they are slipped in between the radii and
      // the end point: rx, ry, large, sweep, x, y.
      if (s->type == segArc && i == 2) parts += ";large=" + yes_no(s->large) + ";sweep=" + yes_no(s->sweep);
      const std::string text = s->values[i].PropertyText(keys[i]);
      if (!text.empty()) parts += ";" + text;
    }
    // Each part was added with a leading semicolon, so the first is cut off: ";x=1;y=2" becomes
    // "x=1;y=2". Values with an empty text add nothing, so parts may be empty here.
    if (!parts.empty()) parts.erase(0, 1);
    flow.WriteLine(in + "  ~{" + std::string(SegmentTag(s->type)) + " <" + parts + ">}");
  }
  flow.WriteLine(in + "~]");
}

void rObjLine::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string line = std::string(indent) + "~{draw_line <" + EntryPropertiesText(entry);
  add_value(line, x1, "x1");
  add_value(line, y1, "y1");
  add_value(line, x2, "x2");
  add_value(line, y2, "y2");
  flow.WriteLine(line + ">}");
}

void rObjCircle::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string line = std::string(indent) + "~{draw_circle <" + EntryPropertiesText(entry);
  add_value(line, x, "x");
  add_value(line, y, "y");
  add_value(line, r, "r");
  line += ";ellipse=" + yes_no(ellipse);
  if (ellipse != 0) add_value(line, rh, "rh");
  add_value(line, angle, "angle");
  if (partial != 0) {
    line += ";partial=" + std::string(ArcKindToText(partial_kind));
    if (start) add_value(line, *start, "start");
    if (sweep) add_value(line, *sweep, "sweep");
  }
  flow.WriteLine(line + ">}");
}

void rObjRectangle::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  static constexpr std::string_view kBoxKeys[2][4] = {{"x1", "y1", "x2", "y2"}, {"x", "y", "dx", "dy"}};
  static constexpr std::string_view kCornerKeys[8] = {"xtl", "ytl", "xtr", "ytr", "xbl", "ybl", "xbr", "ybr"};
  std::string line = std::string(indent) + "~{draw_rectangle <" + EntryPropertiesText(entry);
  // The same four values go under either set of names: as two corners x1, y1, x2, y2, or as a
  // position with sizes x, y, dx, dy. The form has to match how they were given, as the last two
  // differ in meaning.
  for (int i = 0; i < 4; ++i) add_value(line, box[i], kBoxKeys[box_form != 0 ? 1 : 0][i]);
  add_value(line, cr, "cr");
  add_value(line, angle, "angle");
  line += ";indc=" + yes_no(individual_corners);
  if (individual_corners != 0) {
    for (int i = 0; i < 8; ++i) {
      // A corner value that is absent is left out rather than written as 0.
      if (corners[i]) add_value(line, *corners[i], kCornerKeys[i]);
    }
  }
  flow.WriteLine(line + ">}");
}

// Written although the element had no written form before: a design written back kept no polygons.
void rObjPolygon::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string line = std::string(indent) + "~{draw_polygon <" + EntryPropertiesText(entry);
  line += ";closed=" + yes_no(closed) + ";points=[";
  // The points form one flat list, x before y: (1, 2) and (3, 4) come out as [1,2,3,4].
  for (size_t i = 0; i < points.size(); ++i) {
    if (i != 0) line += ",";
    line += element_text(points[i]->x) + "," + element_text(points[i]->y);
  }
  flow.WriteLine(line + "]>}");
}

}  // namespace dsn
