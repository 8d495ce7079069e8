// Helpers of the SVG reader tests: a picture with its reader, what the picture logged, and the
// vertices of an outline.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "framework/pmk_exception.h"
#include "framework/pmk_memory_flow.h"
#include "raster/ras_basics.h"
#include "render/pmk_svg.h"
#include "render/pmk_svg_parser.h"
#include "tests/images/img_test_support.h"

namespace svg_test {

struct Reader {
  rnd::cImageSVG svg;
  rnd::cSVGParser parser{&svg, nullptr};
};

using img_test::last_failure;
using img_test::log_count;

// The first error an object logged, as "code phase".
inline std::string first_failure(const pmk::cException& object) {
  const pmk::cExceptionLog* log = object.ExceptionLog();
  const pmk::rExceptionLog* r = log != nullptr ? log->Record(1) : nullptr;
  if (r == nullptr) return "none";
  return std::to_string(r->code) + " " + (r->message != nullptr ? r->message : "");
}

struct Vertex {
  unsigned cmd;
  double x, y;
};

// The vertices of a path store from path_id up to the stop.
inline std::vector<Vertex> vertices(ras::path_storage& path, unsigned path_id = 0) {
  std::vector<Vertex> out;
  path.rewind(path_id);
  for (;;) {
    Vertex v{};
    v.cmd = path.vertex(&v.x, &v.y);
    if (ras::is_stop(v.cmd)) break;
    out.push_back(v);
  }
  return out;
}

// The vertices as text, one "cmd x y" per vertex, numbers with up to 4 decimals, e.g.
// "M 10 -5 | L 20 5 | Z".
inline std::string outline(ras::path_storage& path, unsigned path_id = 0) {
  std::string s;
  auto num = [](double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4g", std::fabs(v) < 5e-5 ? 0.0 : v);
    return std::string(b);
  };
  for (const Vertex& v : vertices(path, path_id)) {
    if (!s.empty()) s += " | ";
    const unsigned c = v.cmd & ras::path_cmd_mask;
    if (c == ras::path_cmd_end_poly) {
      s += (v.cmd & ras::path_flags_close) != 0 ? "Z" : "E";
      continue;
    }
    s += c == ras::path_cmd_move_to ? "M" : c == ras::path_cmd_line_to ? "L" : c == ras::path_cmd_curve3 ? "Q" : "C";
    s += " " + num(v.x) + " " + num(v.y);
  }
  return s;
}

// Opens a picture from document text held in memory; the answer of Open.
inline bool open_text(rnd::cImageSVG& svg, std::string_view text, rnd::tSVGProgress progress = nullptr) {
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(text.data(), int64_t(text.size()));
  return flow.Open() && svg.Open(&flow, progress);
}

// The gradient records of a picture in document order.
inline std::vector<rnd::rSVGGradient*> gradients(const rnd::cImageSVG& svg) {
  std::vector<rnd::rSVGGradient*> out;
  if (svg.Gradients() == nullptr) return out;
  for (void* e = svg.Gradients()->First(); e != nullptr; e = svg.Gradients()->Next(e)) {
    out.push_back(static_cast<rnd::rSVGGradient*>(e));
  }
  return out;
}

// The stops of a gradient as "offset:r,g,b,a" texts joined by blanks.
inline std::string stops(const rnd::rSVGGradient& g) {
  std::string s;
  if (g.mStops == nullptr) return "nil";
  for (void* e = g.mStops->First(); e != nullptr; e = g.mStops->Next(e)) {
    const auto* st = static_cast<const rnd::rSVGColorStop*>(e);
    char b[64];
    std::snprintf(b, sizeof b, "%g:%d,%d,%d,%d", st->mOffset, st->mColor.r, st->mColor.g, st->mColor.b, st->mColor.a);
    if (!s.empty()) s += ' ';
    s += b;
  }
  return s;
}

}  // namespace svg_test
