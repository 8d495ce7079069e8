#include "design/com_obj_shapes.h"

#include <string>

#include "design/com_draw_entries.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_parser.h"
#include "framework/pmk_convert.h"
#include "render/pmk_renderer_path.h"

namespace dsn {

namespace {

// ";key=value" for a value that has a written form.
void add(std::string& line, const rAValue& value, std::string_view key) {
  std::string text = value.PropertyText(key);
  if (!text.empty()) line += ";" + text;
}

std::string yes_no(uint8_t flag) { return flag != 0 ? "yes" : "no"; }

std::string element_quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// A list element: the number as written, or the expression quoted with inner quotes doubled.
std::string element_text(const rAValue& value) {
  std::string text;
  if (value.TextForm(text)) return text.empty() ? "0" : text;
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace

void rObjNamedValue::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string line = std::string(indent) + "~<#" + entry.name;
  if (is_number_) {
    std::string number;
    pmk::float_to_text(0, pmk::cnConvAutoDecimals, 0, number_, number);
    line += "=" + number;
  } else {
    line += std::string(typed_text != 0 ? ":text=" : "=") + "\"";
    for (char c : text_) {
      line += c;
      if (c == '"') line += '"';
    }
    line += "\"";
  }
  flow.WriteLine(line + ">");
}

void rObjFont::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string number;
  pmk::float_to_text(2, 0, 0, size, number);
  std::string line = std::string(indent) + "~{font <face=" + element_quoted(face) + ";size=" + number;
  if (style != 0) {
    const std::string attributes = WriteFontAttributes(style);
    line += ";attr=" + attributes;
  }
  if (!entry.name.empty()) line += ";name=" + element_quoted(entry.name);
  flow.WriteLine(line + ">}");
}

void rObjOrigin::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string line = std::string(indent) + "~{origin <kind=" + std::string(OriginKindToText(kind));
  if (kind == originCustom) {
    if (sx) add(line, *sx, "sx");
    if (sy) add(line, *sy, "sy");
  }
  flow.WriteLine(line + ">}");
}

void rObjMatrix::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  static constexpr std::string_view kTags[] = {"", "translate", "rotate", "scale", "skew"};
  const std::string in(indent);
  flow.WriteLine(in + "~[matrix <" + EntryPropertiesText(entry) + ">]");
  for (const auto& o : operations) {
    std::string line = in + "  ~{" + std::string(kTags[o->op < 5 ? o->op : 0]) + " <";
    line += o->op == opRotate ? o->angle.PropertyText("angle")
                              : o->x.PropertyText("x") + ";" + o->y.PropertyText("y");
    flow.WriteLine(line + ">}");
  }
  flow.WriteLine(in + "~]");
}

rObjPath::rObjPath() = default;
rObjPath::~rObjPath() = default;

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
  static constexpr std::string_view kTags[] = {"moveto", "lineto", "arcto", "quadto", "cubicto", "close"};
  return type <= segClose ? kTags[type] : std::string_view();
}

void rObjPath::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  const std::string in(indent);
  std::string head = in + "~[draw_path <" + EntryPropertiesText(entry) + ";internal=" + yes_no(internal);
  if (transform) head += ";transform=" + transform->QuotedName('"');
  add(head, angle, "angle");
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
      if (s->type == segArc && i == 2) parts += ";large=" + yes_no(s->large) + ";sweep=" + yes_no(s->sweep);
      const std::string text = s->values[i].PropertyText(keys[i]);
      if (!text.empty()) parts += ";" + text;
    }
    if (!parts.empty()) parts.erase(0, 1);
    flow.WriteLine(in + "  ~{" + std::string(SegmentTag(s->type)) + " <" + parts + ">}");
  }
  flow.WriteLine(in + "~]");
}

void rObjLine::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string line = std::string(indent) + "~{draw_line <" + EntryPropertiesText(entry);
  add(line, x1, "x1");
  add(line, y1, "y1");
  add(line, x2, "x2");
  add(line, y2, "y2");
  flow.WriteLine(line + ">}");
}

void rObjCircle::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string line = std::string(indent) + "~{draw_circle <" + EntryPropertiesText(entry);
  add(line, x, "x");
  add(line, y, "y");
  add(line, r, "r");
  line += ";ellipse=" + yes_no(ellipse);
  if (ellipse != 0) add(line, rh, "rh");
  add(line, angle, "angle");
  if (partial != 0) {
    line += ";partial=" + std::string(ArcKindToText(partial_kind));
    if (start) add(line, *start, "start");
    if (sweep) add(line, *sweep, "sweep");
  }
  flow.WriteLine(line + ">}");
}

void rObjRectangle::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  static constexpr std::string_view kBoxKeys[2][4] = {{"x1", "y1", "x2", "y2"}, {"x", "y", "dx", "dy"}};
  static constexpr std::string_view kCornerKeys[8] = {"xtl", "ytl", "xtr", "ytr", "xbl", "ybl", "xbr", "ybr"};
  std::string line = std::string(indent) + "~{draw_rectangle <" + EntryPropertiesText(entry);
  for (int i = 0; i < 4; ++i) add(line, box[i], kBoxKeys[box_form != 0 ? 1 : 0][i]);
  add(line, cr, "cr");
  add(line, angle, "angle");
  line += ";indc=" + yes_no(individual_corners);
  if (individual_corners != 0) {
    for (int i = 0; i < 8; ++i) {
      if (corners[i]) add(line, *corners[i], kCornerKeys[i]);
    }
  }
  flow.WriteLine(line + ">}");
}

// Written although the element had no written form before: a design written back kept no polygons.
void rObjPolygon::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string line = std::string(indent) + "~{draw_polygon <" + EntryPropertiesText(entry);
  line += ";closed=" + yes_no(closed) + ";points=[";
  for (size_t i = 0; i < points.size(); ++i) {
    if (i != 0) line += ",";
    line += element_text(points[i]->x) + "," + element_text(points[i]->y);
  }
  flow.WriteLine(line + "]>}");
}

}  // namespace dsn
