// Path data and the basic shapes of the SVG reader: outlines go into the picture's one path store,
// each at the path id of its element's attribute record.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/pmk_convert.h"
#include "framework/pmk_errors.h"
#include "raster/ras_basics.h"
#include "raster/ras_bezier_arc.h"
#include "render/pmk_svg_grammar.h"
#include "render/pmk_svg_parser.h"

namespace rnd {

using namespace pmk;

namespace {

bool is_command(char c) {
  switch (c) {
    case 'M': case 'm': case 'L': case 'l': case 'H': case 'h': case 'V': case 'v':
    case 'C': case 'c': case 'S': case 's': case 'Q': case 'q': case 'T': case 't':
    case 'A': case 'a': case 'Z': case 'z':
      return true;
    default:
      return false;
  }
}

// The count of numbers one run of a command takes (H and V one each; Z takes none and ignores them).
unsigned group_size(char c) {
  switch (c) {
    case 'M': case 'm': case 'L': case 'l': case 'T': case 't': return 2;
    case 'C': case 'c': return 6;
    case 'S': case 's': case 'Q': case 'q': return 4;
    case 'A': case 'a': return 7;
    default: return 1;
  }
}

// The SVG elliptic arc from the last vertex to (x, y). Like path_storage.arc_to, except that radii
// too small to reach are enlarged however far it takes, as SVG asks: the path store's own arc gives
// up and draws a straight line once they would grow more than about three times.
void svg_arc_to(ras::path_storage& path, double rx, double ry, double angle, bool large, bool sweep, double x,
                double y) {
  double x0 = 0, y0 = 0;
  if (!ras::is_vertex(path.last_vertex(&x0, &y0))) {
    path.move_to(x, y);
    return;
  }
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx < 1e-30 || ry < 1e-30) {
    path.line_to(x, y);
    return;
  }
  if (std::hypot(x - x0, y - y0) < 1e-30) return;
  ras::bezier_arc_svg arc(x0, y0, rx, ry, angle, large, sweep, x, y);
  if (arc.num_vertices() == 0) {
    path.line_to(x, y);
    return;
  }
  path.add_path(arc, 0, true);
}

}  // namespace

void cSVGParser::relative_base(double& x, double& y) const {
  const ras::path_storage& path = mSVG->mPath;
  x = y = 0;
  const unsigned cmd = path.last_vertex(&x, &y);
  if (ras::is_vertex(cmd)) return;
  if (ras::is_end_poly(cmd)) {
    x = mSubpathX;
    y = mSubpathY;
    return;
  }
  x = y = 0;
}

bool cSVGParser::ParsePath(tSVGAttrList attrs) {
  // A path-data error keeps the segments before it, and an attribute that cannot be read is
  // dropped: each is logged, and the path is read on and drawn.
  svg_each_attribute(attrs, [&](const char* name, const char* value) {
    const std::string key = svg_key(name);
    if (key == "D") {
      TokenizePathData(value);
    } else if (key == "STYLE") {
      ParseStyle(value, &cSVGParser::ParseAttr);
    } else {
      ParseAttr(name, value);
    }
    return true;
  });
  return true;
}

bool cSVGParser::TokenizePathData(std::string_view text) {
  return guarded(mSVG, [&] { path_data_or_raise(text); });
}

void cSVGParser::path_data_or_raise(std::string_view text) {
  char command = 0;
  mNumbers.clear();
  mGroupsDone = 0;
  mSubpathX = mSubpathY = 0;
  mPrevCurve = 0;
  // Each run of numbers is drawn as soon as it is complete, so a path of millions of numbers never
  // holds more than one run. An error ends the path there: the complete segments before it stay, as
  // SVG has it.
  auto stop = [&](const char* what) {
    svg_error_raise(errSVGPath, std::string("{") + what + ",cmd=", std::string(1, command), "}");
  };
  // The end of a command's numbers: none at all, or a run left incomplete, is an error.
  auto finish = [&] {
    if (command == 0 || char_upper(uint8_t(command)) == 'Z') return;
    const unsigned group = group_size(command);
    if (mGroupsDone == 0 && mNumbers.empty()) {
      svg_error_raise(errSVGPath, "{mArgs.Count=0,cmd=", std::string(1, command), "}");
    }
    if (!mNumbers.empty()) {
      svg_error_raise(errSVGPath,
                      "{mArgs.Count mod " + std::to_string(group) + " <> 0,cmd=", std::string(1, command),
                      "}");
    }
  };
  std::size_t pos = 0;
  unsigned group = 1;
  while (pos < text.size()) {
    const char c = text[pos];
    if (is_command(c)) {
      finish();
      command = c;
      group = group_size(c);
      mNumbers.clear();
      mGroupsDone = 0;
      if (char_upper(uint8_t(c)) == 'Z') path_group(c, nullptr, true);
      ++pos;
      continue;
    }
    if (command == 0 || !svg_number_starts(text, pos)) {
      ++pos;  // blanks, commas, and characters that belong to nothing, before and between numbers
      continue;
    }
    if (char_upper(uint8_t(command)) == 'Z') {
      // Numbers after Z are passed over.
      pos += std::max<std::size_t>(1, svg_number_at(text, pos).length);
      continue;
    }
    // Arc flags are single digits 0 or 1 and need no separator: "a5 5 0 0110 10" has the flags 0
    // and 1. Any other number there is an error.
    const std::size_t at = mNumbers.size();
    if ((command == 'A' || command == 'a') && (at == 3 || at == 4)) {
      if (c != '0' && c != '1') stop("arc flag not 0 or 1");
      mNumbers.push_back(c - '0');
      ++pos;
    } else {
      const rSVGNumber n = svg_number_at(text, pos);
      if (!n.in_range) stop("number out of range");
      mNumbers.push_back(n.value);
      pos += n.length;
    }
    if (mNumbers.size() == group) {
      path_group(command, mNumbers.data(), mGroupsDone == 0);
      ++mGroupsDone;
      mNumbers.clear();
    }
  }
  finish();
}

bool cSVGParser::PathCommand(char letter) {
  return guarded(mSVG, [&] { path_command_or_raise(letter); });
}

void cSVGParser::path_command_or_raise(char letter) {
  const char upper = char(char_upper(uint8_t(letter)));
  if (upper == 'Z') return path_group(letter, nullptr, true);
  const std::string cmd(1, letter);
  const std::size_t count = mNumbers.size();
  if (count == 0) svg_error_raise(errSVGPath, "{mArgs.Count=0,cmd=", cmd, "}");
  const unsigned group = group_size(letter);
  // The complete runs are drawn first: a count that does not fit ends the path after them.
  const std::size_t n = count - count % group;
  for (std::size_t i = 0; i < n; i += group) path_group(letter, &mNumbers[i], i == 0);
  if (n != count)
    svg_error_raise(errSVGPath, "{mArgs.Count mod " + std::to_string(group) + " <> 0,cmd=", cmd, "}");
}

void cSVGParser::path_group(char letter, const double* p, bool first) {
  ras::path_storage& path = mSVG->mPath;
  const char upper = char(char_upper(uint8_t(letter)));
  if (upper == 'Z') {
    path.close_polygon();
    mPrevCurve = 0;
    return;
  }
  // After a closed sub-path the next command other than a move starts from that sub-path's first
  // point, so it gets a move there.
  if (upper != 'M' && ras::is_end_poly(path.last_command())) path.move_to(mSubpathX, mSubpathY);
  // Relative coordinates count from the current point, once per run of the command.
  double bx = 0, by = 0;
  if (letter != upper) relative_base(bx, by);
  // The smooth forms reflect the previous segment's last control point about the current point
  // only when that segment was a curve of their own kind; otherwise the current point is the
  // control point.
  double cx = 0, cy = 0;
  relative_base(cx, cy);
  const char previous = mPrevCurve;
  mPrevCurve = 0;
  switch (upper) {
    case 'M':
      if (first) {
        path.move_to(bx + p[0], by + p[1]);
        mSubpathX = bx + p[0];
        mSubpathY = by + p[1];
      } else {
        path.line_to(bx + p[0], by + p[1]);
      }
      break;
    case 'L':
      path.line_to(bx + p[0], by + p[1]);
      break;
    case 'H':
      path.line_to(bx + p[0], cy);
      break;
    case 'V':
      path.line_to(cx, by + p[0]);
      break;
    case 'C':
      path.curve4(bx + p[0], by + p[1], bx + p[2], by + p[3], bx + p[4], by + p[5]);
      mPrevCurve = 'C', mCtrlX = bx + p[2], mCtrlY = by + p[3];
      break;
    case 'S': {
      const double x1 = previous == 'C' ? 2 * cx - mCtrlX : cx, y1 = previous == 'C' ? 2 * cy - mCtrlY : cy;
      path.curve4(x1, y1, bx + p[0], by + p[1], bx + p[2], by + p[3]);
      mPrevCurve = 'C', mCtrlX = bx + p[0], mCtrlY = by + p[1];
      break;
    }
    case 'Q':
      path.curve3(bx + p[0], by + p[1], bx + p[2], by + p[3]);
      mPrevCurve = 'Q', mCtrlX = bx + p[0], mCtrlY = by + p[1];
      break;
    case 'T': {
      const double x1 = previous == 'Q' ? 2 * cx - mCtrlX : cx, y1 = previous == 'Q' ? 2 * cy - mCtrlY : cy;
      path.curve3(x1, y1, bx + p[0], by + p[1]);
      mPrevCurve = 'Q', mCtrlX = x1, mCtrlY = y1;
      break;
    }
    case 'A':
      svg_arc_to(path, p[0], p[1], ras::deg2rad(p[2]), p[3] != 0, p[4] != 0, bx + p[5], by + p[6]);
      break;
    default:
      break;
  }
}

// Shapes ---------------------------------------------------------------------------------------

void cSVGParser::shape_attr_or_raise(std::string_view name, std::string_view value) {
  // Logged and dropped on failure; the shape is read on.
  if (svg_key(name) == "STYLE") {
    ParseStyle(value, &cSVGParser::ParseAttr);
  } else {
    ParseAttr(name, value);
  }
}

template <class Geometry>
void cSVGParser::shape_attrs_or_raise(tSVGAttrList attrs, Geometry&& geometry) {
  svg_each_attribute(attrs, [&](const char* name, const char* value) {
    if (!geometry(svg_key(name), value)) shape_attr_or_raise(name, value);
    return true;
  });
}

bool cSVGParser::shape_length(std::string_view name, std::string_view value, eSVGAxis axis, double& target) {
  double v = 0;
  if (svg_length_in(value, mMeasure, axis, v)) {
    target = v;
    return true;
  }
  log_warning(mSVG, [&] {
    svg_error_raise(errSVG, "{cSVGParser.length," + std::string(name) + "=\"", value, "\"}");
  });
  return false;
}

namespace {

constexpr eSVGAxis kX = eSVGAxis::x, kY = eSVGAxis::y, kOther = eSVGAxis::other;

// A size that must not be negative: a negative one makes the element an error, and it is not drawn.
void not_negative(double v, const char* phase) {
  if (v < 0) svg_error_raise(errSVG, phase);
}

void add_ellipse(ras::path_storage& path, double cx, double cy, double rx, double ry) {
  ras::bezier_arc arc(cx, cy, rx, ry, 0, 2 * ras::pi);
  path.add_path(arc, 0, false);
  path.close_polygon();
}

}  // namespace

bool cSVGParser::ParseRect(tSVGAttrList attrs) {
  return guarded(mSVG, [&] {
    double x = 0, y = 0, w = 0, h = 0, rx = -1, ry = -1;  // a radius below 0 is not given (auto)
    shape_attrs_or_raise(attrs, [&](const std::string& key, const char* v) {
      if (key == "X") {
        shape_length("x", v, kX, x);
      } else if (key == "Y") {
        shape_length("y", v, kY, y);
      } else if (key == "WIDTH") {
        shape_length("width", v, kX, w);
        not_negative(w, "{cSVGParser.ParseRect,Rect.width<0}");
      } else if (key == "HEIGHT") {
        shape_length("height", v, kY, h);
        not_negative(h, "{cSVGParser.ParseRect,Rect.height<0}");
      } else if (key == "RX" || key == "RY") {
        // A negative radius is an error read as not given, as SVG 2 has it.
        double r = -1;
        if (shape_length(key == "RX" ? "rx" : "ry", v, key == "RX" ? kX : kY, r) && r < 0) {
          log_warning(mSVG, [&] {
            svg_error_raise(errSVG,
                            "{cSVGParser.ParseRect,Rect." + std::string(key == "RX" ? "rx" : "ry") + "<0}");
          });
        }
        (key == "RX" ? rx : ry) = r < 0 ? -1 : r;
      } else {
        return false;
      }
      return true;
    });
    if (!(w > 0 && h > 0)) return;
    // One radius given stands for both; each is held to half its side.
    if (rx < 0) rx = ry;
    if (ry < 0) ry = rx;
    rx = std::clamp(rx, 0.0, w / 2);
    ry = std::clamp(ry, 0.0, h / 2);
    if (rx < 1e-14 || ry < 1e-14) rx = ry = 0;
    ras::path_storage& path = mSVG->mPath;
    path.move_to(x + rx, y);
    path.hline_to(x + w - rx);
    if (rx > 0) svg_arc_to(path, rx, ry, 0, false, true, x + w, y + ry);
    path.vline_to(y + h - ry);
    if (ry > 0) svg_arc_to(path, rx, ry, 0, false, true, x + w - rx, y + h);
    path.hline_to(x + rx);
    if (rx > 0) svg_arc_to(path, rx, ry, 0, false, true, x, y + h - ry);
    path.vline_to(y + ry);
    if (ry > 0) svg_arc_to(path, rx, ry, 0, false, true, x + rx, y);
    path.close_polygon();
  });
}

bool cSVGParser::ParseEllipse(tSVGAttrList attrs) {
  return guarded(mSVG, [&] {
    double cx = 0, cy = 0, rx = 0, ry = 0;
    shape_attrs_or_raise(attrs, [&](const std::string& key, const char* v) {
      if (key == "CX") {
        shape_length("cx", v, kX, cx);
      } else if (key == "CY") {
        shape_length("cy", v, kY, cy);
      } else if (key == "RX") {
        shape_length("rx", v, kX, rx);
        not_negative(rx, "{cSVGParser.ParseEllipse,Ellipse.rx<0}");
      } else if (key == "RY") {
        shape_length("ry", v, kY, ry);
        not_negative(ry, "{cSVGParser.ParseEllipse,Ellipse.ry<0}");
      } else {
        return false;
      }
      return true;
    });
    if (rx > 0 && ry > 0) add_ellipse(mSVG->mPath, cx, cy, rx, ry);
  });
}

bool cSVGParser::ParseCircle(tSVGAttrList attrs) {
  return guarded(mSVG, [&] {
    double cx = 0, cy = 0, r = 0;
    shape_attrs_or_raise(attrs, [&](const std::string& key, const char* v) {
      if (key == "CX") {
        shape_length("cx", v, kX, cx);
      } else if (key == "CY") {
        shape_length("cy", v, kY, cy);
      } else if (key == "R") {
        shape_length("r", v, kOther, r);
        not_negative(r, "{cSVGParser.ParseCircle,Circle.r<0}");
      } else {
        return false;
      }
      return true;
    });
    if (r > 0) add_ellipse(mSVG->mPath, cx, cy, r, r);
  });
}

bool cSVGParser::ParseLine(tSVGAttrList attrs) {
  return guarded(mSVG, [&] {
    double p[4] = {};
    static constexpr std::string_view kNames[4] = {"X1", "Y1", "X2", "Y2"};
    static constexpr const char* kWritten[4] = {"x1", "y1", "x2", "y2"};
    shape_attrs_or_raise(attrs, [&](const std::string& key, const char* v) {
      for (int i = 0; i < 4; ++i) {
        if (key == kNames[i]) {
          shape_length(kWritten[i], v, i % 2 == 0 ? kX : kY, p[i]);
          return true;
        }
      }
      return false;
    });
    mSVG->mPath.move_to(p[0], p[1]);
    mSVG->mPath.line_to(p[2], p[3]);
  });
}

bool cSVGParser::ParsePoly(tSVGAttrList attrs, bool close) {
  return guarded(mSVG, [&] {
    mArgs->DeleteAll();
    bool points_read = true;
    shape_attrs_or_raise(attrs, [&](const std::string& key, const char* v) {
      if (key != "POINTS") return false;
      points_read = ParsePoints(v);
      return true;
    });
    // A list with an odd count, or one cut short by a number out of range, is drawn up to its last
    // complete point, as SVG draws it; the error is logged.
    const unsigned n = mArgs->Count() - mArgs->Count() % 2;
    if (n != mArgs->Count()) {
      log_warning(mSVG, [] { svg_error_raise(errSVG, "{cSVGParser.ParsePoly,mArgs.Count mod 2 <> 0}"); });
    }
    (void)points_read;
    if (n < 2) return;
    ras::path_storage& path = mSVG->mPath;
    unsigned i = 0;
    double x = 0;
    for (void* e = mArgs->First(); e != nullptr && i < n; e = mArgs->Next(e), ++i) {
      const double v = cDouble::ValueOf(e);
      if (i % 2 == 0) {
        x = v;
      } else if (i == 1) {
        path.move_to(x, v);
      } else {
        path.line_to(x, v);
      }
    }
    if (close) path.close_polygon();
  });
}

bool cSVGParser::ParsePoints(std::string_view text) {
  return guarded(mSVG, [&] { points_or_raise(text); });
}

void cSVGParser::points_or_raise(std::string_view text) {
  svg_each_number(text, [&](const rSVGNumber& n) {
    if (!n.in_range) svg_error_raise(errSVG, "{cSVGParser.ParsePoints,number out of range}");
    if (!mArgs->Add(n.value)) error_raise(errNEnoughMem, "{mArgs.Add}");
  });
}

}  // namespace rnd
