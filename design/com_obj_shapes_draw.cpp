// How the circle, rectangle and path elements paint themselves, and the matrix a path names. Each
// reads its values at the time it is drawn (the path once, when it is built) and paints with the
// surface's current pen, fill and shadow, in the coordinates the interpreter left.
#include <cmath>

#include "design/com_draw_entries.h"
#include "design/com_obj_shapes.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_model.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_path.h"

namespace dsn {

namespace {

// A value the tag did not give has no object behind it and counts as 0, so a missing corner comes
// out square and a missing start or sweep angle is 0.
double current(const std::unique_ptr<rAValue>& value) { return value ? value->Current() : 0.0; }

// Angles this close to 0 need no transform. The circle and the rectangle ask it twice with the
// same stored angle, before and after painting, so a transform that was set is also restored.
bool turns(double angle) { return std::fabs(angle) >= 1e-14; }

// The point at distance d from a towards b; a itself when the two coincide.
void toward(double& ax, double& ay, double bx, double by, double d) {
  // From (0, 0) towards (30, 40) with d 10 the length is 50 and the point moves to (6, 8). Nothing
  // stops d from overshooting b, so callers compare it with the length first. Without the test for
  // 0, coinciding points would divide by zero.
  const double length = std::hypot(bx - ax, by - ay);
  if (length == 0) return;
  ax += (bx - ax) * d / length;
  ay += (by - ay) * d / length;
}

// An arrow head of size s whose tip stands o x s ahead of the line's end (o 0: the pen arrows' dart).
template <typename Add>
void arrow_shape(double o, double s, Add add) {
  // With s 2 and o 0 the points are (-12, 0), (4, -6), (0, 0) and (4, 6). With o 6, 12 is added to
  // each x, which brings the first point from -12 to 0. That offset of 6 x s equals the length r
  // by which HitDraw otherwise shortens the line.
  add(rnd::cpMoveTo, (o - 6) * s, 0.0);
  add(rnd::cpLineTo, (o + 2) * s, -3 * s);
  add(rnd::cpLineTo, o * s, 0.0);
  add(rnd::cpLineTo, (o + 2) * s, 3 * s);
  add(rnd::cpClose, 0.0, 0.0);
}

}  // namespace

// Works on local copies of the end points, so pulling them back for the heads never changes the
// element's own values.
void rObjLine::HitDraw(rnd::cRendererSurface& surface, rSkinObject& /*design*/, rnd::cHitTest* hit) {
  double ax = x1.Current(), ay = y1.Current(), bx = x2.Current(), by = y2.Current();
  if (!surface.HasPenArrows()) {
    surface.Line(hit, ax, ay, bx, by);
    return;
  }
  const auto add_begin = [&](uint8_t kind, double x, double y) {
    surface.AddPenArrowBeginSegment(kind, x, y, 0, 0, 0, 0);
  };
  const auto add_end = [&](uint8_t kind, double x, double y) {
    surface.AddPenArrowEndSegment(kind, x, y, 0, 0, 0, 0);
  };
  // A line shorter than a head keeps its length; its head is moved in for this line and put back after.
  bool begin_moved = false, end_moved = false;
  if (surface.IsPenArrowBeginOn()) {
    const double s = surface.GetPenArrowBeginSize(), r = 6 * s;
    if (std::hypot(bx - ax, by - ay) >= r) {
      toward(ax, ay, bx, by, r);
    } else {
      surface.ClearPenArrowBegin();
      arrow_shape(6, s, add_begin);
      begin_moved = true;
    }
  }
  if (surface.IsPenArrowEndOn()) {
    const double s = surface.GetPenArrowEndSize(), r = 6 * s;
    if (std::hypot(bx - ax, by - ay) >= r) {
      toward(bx, by, ax, ay, r);
    } else {
      surface.ClearPenArrowEnd();
      arrow_shape(6, s, add_end);
      end_moved = true;
    }
  }
  surface.Line(hit, bx, by, ax, ay);
  // The heads belong to the surface and would stay moved for whatever is stroked next. What comes
  // back is the shape with o 0, not a saved copy, so the pen is expected to hold that shape before
  // the call.
  if (begin_moved) {
    surface.ClearPenArrowBegin();
    arrow_shape(0, surface.GetPenArrowBeginSize(), add_begin);
  }
  if (end_moved) {
    surface.ClearPenArrowEnd();
    arrow_shape(0, surface.GetPenArrowEndSize(), add_end);
  }
}

void rObjPolygon::HitDraw(rnd::cRendererSurface& surface, rSkinObject& /*design*/, rnd::cHitTest* hit) {
  if (points.empty()) return;
  // An empty vector means not evaluated yet. Code that changes a point after the first drawing has
  // to clear it, or the old outline stays.
  if (evaluated.empty()) {
    for (const auto& p : points) {
      evaluated.push_back(p->x.Current());
      evaluated.push_back(p->y.Current());
    }
  }
  // Two doubles per point: three points fill six entries and give a count of 3.
  const int32_t count = int32_t(evaluated.size() / 2);
  if (closed != 0)
    surface.Polygon(evaluated.data(), count, hit);
  else
    surface.Polyline(evaluated.data(), count, hit);
}

void rObjCircle::HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) {
  const double cx = x.Current(), cy = y.Current(), rx = r.Current();
  // A plain circle ignores rh and passes its radius twice, which lets arcs, pies and chords of
  // circles and ellipses share the same calls.
  const double ry = ellipse != 0 ? rh.Current() : rx;
  const double turn = angle.Current();
  // The turn is about the shape's own centre and goes onto the design's transform, so it must be
  // set before painting and taken off again at the end.
  if (turns(turn)) design.TransformRotateScale(turn, cx, cy, 1, 1);
  if (partial != 0) {
    const double from = current(start), to = current(sweep);
    switch (partial_kind) {
      case arcPie:
        surface.Pie(hit, cx, cy, rx, ry, from, to);
        break;
      case arcChord:
        surface.Chord(hit, cx, cy, rx, ry, from, to);
        break;
      // Takes arcArc and also any kind value not listed above.
      default:
        surface.Arc(hit, cx, cy, rx, ry, from, to);
        break;
    }
  } else if (ellipse != 0) {
    surface.Ellipse(hit, cx, cy, rx, ry);
  } else {
    surface.Circle(hit, cx, cy, rx);
  }
  if (turns(turn)) design.TransformRestore();
}

void rObjRectangle::HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) {
  const double a = box[0].Current(), b = box[1].Current(), c = box[2].Current(), d = box[3].Current();
  // The size serves just to find the centre for the turn. Corners 10, 20, 110, 70 give w 100 and h
  // 50, hence the centre (60, 45); the box form 10, 20, 100, 50 gives the same one.
  const double w = box_form != 0 ? c : c - a, h = box_form != 0 ? d : d - b;
  const double turn = angle.Current();
  if (turns(turn)) design.TransformRotateScale(turn, a + w / 2, b + h / 2, 1, 1);
  const double radius = cr.Current();
  double k[8];
  for (int i = 0; i < 8; ++i) k[i] = current(corners[i]);
  // The corners go to the surface clockwise from the top-left; the element keeps the bottom-left pair
  // before the bottom-right one.
  if (box_form != 0) {
    // Free corners win over cr, which is then ignored; a radius of 0 or less draws a plain
    // rectangle.
    if (individual_corners != 0)
      surface.RoundRectCornersXYWH(hit, a, b, c, d, k[0], k[1], k[2], k[3], k[6], k[7], k[4], k[5]);
    else if (radius > 0)
      surface.RoundRectRadiusXYWH(hit, a, b, c, d, radius);
    else
      surface.RectangleXYWH(hit, a, b, c, d);
  } else {
    if (individual_corners != 0)
      surface.RoundRectCorners(hit, a, b, c, d, k[0], k[1], k[2], k[3], k[6], k[7], k[4], k[5]);
    else if (radius > 0)
      surface.RoundRectRadius(hit, a, b, c, d, radius);
    else
      surface.Rectangle(hit, a, b, c, d);
  }
  if (turns(turn)) design.TransformRestore();
}

void rObjMatrix::Compute(rnd::rAffineMatrix& matrix) {
  // The caller may pass an uninitialised matrix, as Build does. The operations are then applied in
  // list order, and changing that order generally changes the result.
  rnd::affine_identity(matrix);
  for (const auto& o : operations) {
    switch (o->op) {
      case opTranslate:
        rnd::affine_translate(matrix, o->x.Current(), o->y.Current());
        break;
      case opRotate:
        rnd::affine_rotate(matrix, o->angle.Current());
        break;
      case opScale:
        rnd::affine_scale(matrix, o->x.Current(), o->y.Current());
        break;
      case opSkew:
        rnd::affine_skew(matrix, o->x.Current(), o->y.Current());
        break;
      default:
        break;
    }
  }
}

// Adds to whatever the path already holds and does not clear it first. Values are read at the
// moment of the call.
void rObjPath::AppendTo(rnd::cPath& path) {
  for (const auto& s : segments) {
    rAValue* v = s->values;
    switch (s->type) {
      case segMove:
        path.MoveTo(v[0].Current(), v[1].Current());
        break;
      case segLine:
        path.LineTo(v[0].Current(), v[1].Current());
        break;
      // The values are the two radii followed by the end point, so v[2] and v[3] are where the arc
      // ends.
      case segArc:
        path.ArcTo(s->large != 0, s->sweep != 0, v[0].Current(), v[1].Current(), 0, v[2].Current(),
                   v[3].Current());
        break;
      case segQuad:
        path.Curve3To(v[0].Current(), v[1].Current(), v[2].Current(), v[3].Current());
        break;
      case segCubic:
        path.Curve4To(v[0].Current(), v[1].Current(), v[2].Current(), v[3].Current(), v[4].Current(),
                      v[5].Current());
        break;
      case segClose:
        path.ClosePolygon();
        break;
      default:
        break;
    }
  }
}

rnd::cPath* rObjPath::Build() {
  if (built) return built.get();
  built = std::make_unique<rnd::cPath>();
  // The outline has to be complete before the matrix is applied, since the transform works on the
  // points already in the path.
  AppendTo(*built);
  // A reference without an entry, or one that names something other than a matrix, raises no error
  // here: the path simply stays untransformed.
  const rDrawEntry* target = transform ? transform->entry() : nullptr;
  if (target != nullptr && target->kind == kindMatrix) {
    if (auto* m = dynamic_cast<rObjMatrix*>(target->element.get())) {
      rnd::rAffineMatrix matrix;
      m->Compute(matrix);
      built->Transform(matrix);
    }
  }
  // The element keeps ownership; callers get a pointer that lives no longer than built does.
  return built.get();
}

void rObjPath::HitDraw(rnd::cRendererSurface& surface, rSkinObject& /*design*/, rnd::cHitTest* hit) {
  // Built even when internal, so drawing fixes the shape of an unpainted path too, unless an
  // earlier use already did.
  rnd::cPath* path = Build();
  if (internal == 0) surface.PaintPath(path, hit);
}

bool rObjPath::PathPoints(std::vector<rPathPoint>& points) {
  // The caller's old points are discarded. The new ones come from the built outline, so they
  // include the named matrix, and an outline without points returns false.
  points.clear();
  rnd::cPath* path = Build();
  double px = 0, py = 0;
  for (bool more = path->FirstPoint(px, py, nullptr); more; more = path->NextPoint(px, py))
    points.push_back({px, py});
  return !points.empty();
}

}  // namespace dsn
