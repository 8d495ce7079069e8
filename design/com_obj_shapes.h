// The simple elements the parser fills property by property: line, circle (also ellipse, arc, pie,
// chord), rectangle (box or corner form, one corner radius or four free corners), polygon, font,
// origin, matrix and path. Each writes its tag back in the form it was read; lines, polygons, circles,
// rectangles and paths draw themselves (com_obj_shapes_draw.cpp), fonts and origins are carried out
// by the interpreter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "design/com_avalue.h"
#include "design/com_skins_element.h"
#include "render/pmk_renderer_transformations.h"

namespace rnd {
class cPath;
}

namespace dsn {

class rObjLine : public rObjElement {
 public:
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  // Stroked from the second point to the first; with arrow heads on, each end is drawn back by its
  // head's length, or on a line too short for that the head moves in instead.
  void HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) override;

  rAValue x1, y1, x2, y2;
};

class rObjCircle : public rObjElement {
 public:
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  void HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) override;

  rAValue x, y, r, rh, angle;
  uint8_t ellipse = 0;
  uint8_t partial = 0;
  uint8_t partial_kind = 0;  // arcArc / arcPie / arcChord
  std::unique_ptr<rAValue> start, sweep;
};

class rObjRectangle : public rObjElement {
 public:
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  void HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) override;

  uint8_t box_form = 0;  // 1: x, y, dx, dy; 0: x1, y1, x2, y2
  uint8_t individual_corners = 0;
  rAValue box[4];  // x or x1, y or y1, dx or x2, dy or y2
  rAValue cr, angle;
  std::unique_ptr<rAValue> corners[8];  // xtl, ytl, xtr, ytr, xbl, ybl, xbr, ybr
};

class rObjPolygon : public rObjElement {
 public:
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  // The points are evaluated at the first drawing and kept; closed a polygon, else a polyline.
  void HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) override;

  struct rPoint {
    rAValue x, y;
  };
  uint8_t closed = 0;
  std::vector<std::unique_ptr<rPoint>> points;
  std::vector<double> evaluated;  // x, y pairs, made by the first drawing
};

// The font of the texts that follow: face, size in points, style bits (cnFontBold, cnFontItalic).
class rObjFont : public rObjElement {
 public:
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;

  std::string face;
  double size = 0;
  uint8_t style = 0;
};

// Where the elements that follow have their origin: the scene's, the hands' spot or (sx, sy).
class rObjOrigin : public rObjElement {
 public:
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;

  uint8_t kind = 0;  // originDefault / originSpot / originCustom
  std::unique_ptr<rAValue> sx, sy;
};

// A named sequence of affine operations that paths, SVG drawings and objects name as their transform.
class rObjMatrix : public rObjElement {
 public:
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;

  // The operations in order: translations add to the matrix's offset, rotations (degrees), scales and
  // skews (radians) follow it.
  void Compute(rnd::rAffineMatrix& matrix);

  enum : uint8_t { opTranslate = 1, opRotate, opScale, opSkew };
  struct rOperation {
    uint8_t op = 0;
    rAValue x, y, angle;
  };
  std::vector<std::unique_ptr<rOperation>> operations;
};

// A free-form shape: moves, lines, elliptic arcs, quadratic and cubic curves and closes, optionally
// transformed by a named matrix; an internal path is not painted (texts and objects follow it).
class rObjPath : public rObjElement {
 public:
  rObjPath();
  ~rObjPath() override;
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  void HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) override;
  bool PathPoints(std::vector<rPathPoint>& points) override;
  // Builds the outline once from the commands' values at that moment (and the named matrix); later
  // calls keep it, so expressions and animations fix the shape at its first use.
  rnd::cPath* Build();
  // The commands with their current values, without the matrix.
  void AppendTo(rnd::cPath& path);

  enum : uint8_t { segMove, segLine, segArc, segQuad, segCubic, segClose };
  struct rSegment {
    uint8_t type = 0;
    rAValue values[6];  // in the order of the command's keys (path_segment_keys)
    uint8_t large = 0, sweep = 0;
  };
  // The value keys of a command ("rx", "ry", "x", "y" for an arc); the flags are apart.
  static const std::string_view* SegmentKeys(uint8_t type, int& count);
  static std::string_view SegmentTag(uint8_t type);

  uint8_t internal = 0;
  std::unique_ptr<rObjRefByName> transform;
  rAValue angle;
  std::vector<std::unique_ptr<rSegment>> segments;
  std::unique_ptr<rnd::cPath> built;
};

}  // namespace dsn
