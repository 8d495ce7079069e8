// The shapes of the drawing surface: each request (line, polygon, rectangle, rounded rectangle,
// ellipse and its arcs, a caller's path) becomes the current path and goes to the draw core, so every
// shape takes the same fills, pens, shadows, clipping, recording and hit testing.
#include <numbers>
#include <utility>

#include "raster/ras_arc.h"
#include "raster/ras_rounded_rect.h"
#include "render/pmk_angles.h"
#include "render/pmk_renderer_pipeline.h"

namespace rnd {

namespace {

// Draw modes of the draw core.
constexpr int32_t kStroke = 2;
// These two values match dmStroked and dmFilledStroked, the modes recorded with a path in a path
// group.
constexpr int32_t kFillStroke = 3;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The path through count points (x, y pairs) from the first, closed or left open.
void points_path(cPath& path, const double* xy, int32_t count, bool closed) {
  path.Clear();
  // Reads the first pair unconditionally, so count must be at least 1. Polyline and Polygon turn
  // away counts below 2, and the other callers pass 3 or 4.
  path.MoveTo(xy[0], xy[1]);
  // count is in points, not doubles: with count 3, i runs over 1 and 2 and reads xy[2] to xy[5].
  for (int32_t i = 1; i < count; ++i) path.LineTo(xy[2 * i], xy[2 * i + 1]);
  if (closed) path.ClosePolygon();
}

}  // namespace

// An object of another class counts as no hit test, so the shape is still drawn. The Identify
// check is what makes the static_cast valid.
cHitTest* cRendererSurface::CheckHitTest(pmk::cBase* object) {
  if (object == nullptr || !object->Identify(id_cHitTest)) return nullptr;
  return static_cast<cHitTest*>(object);
}

void cRendererSurface::DrawDefaultPath(int32_t mode, pmk::cBase* test) {
  // ArcPath and RoundRectCorners write to the storage directly, past cPath's own methods, so
  // bounds cached from an earlier shape must be dropped here before anything reads them.
  mDefaultPath.Changed();
  SetCurrentPath(mDefaultPath.GetStorage(), 0.0, 0.0);
  // After SetCurrentPath, which forgets the path object: an auto-contour gradient builds its map from it.
  mCurrentPath = &mDefaultPath;
  RenderPath(mode, CheckHitTest(test), true, true, nullptr);
}

// Leaves an open path whose first vertex is at the end angle and last at the start angle; Pie
// depends on that order. With start 270 and end 90 the arc runs from 450 down to 270 degrees, half
// a turn.
void cRendererSurface::ArcPath(double cx, double cy, double rx, double ry, double start, double end) {
  mDefaultPath.Clear();
  // Drawn backwards from end, with decreasing angles, down to start: an end below the start is taken a
  // turn further on.
  ras::arc a(cx, cy, rx, ry, radians(angle_normalize(end)), radians(angle_normalize(start)), false);
  // The arc is cut into segments in user space, before the pipeline transform, so the scale has to
  // allow for later enlargement: a ScaledLength of 3 gives 6. It must be set before add_path pulls
  // the vertices.
  a.approximation_scale(ScaledLength(1.0) * 2.0);
  mDefaultPath.GetStorage()->add_path(a);
}

void cRendererSurface::Line(pmk::cBase* test, double x1, double y1, double x2, double y2) {
  // The one default path serves every shape built here, so the previous shape's vertices have to
  // go first.
  mDefaultPath.Clear();
  mDefaultPath.MoveTo(x1, y1);
  mDefaultPath.LineTo(x2, y2);
  DrawDefaultPath(kStroke, test);
}

// points holds count x, y pairs, 2 * count doubles in all. A null array or fewer than two points
// draws nothing.
void cRendererSurface::Polyline(const double* points, int32_t count, pmk::cBase* test) {
  if (points == nullptr || count < 2) return;
  // A failure while building or drawing ends the call, logged and counted, as every shape does.
  pmk::guarded_dropped(this, [&] {
    points_path(mDefaultPath, points, count, false);
    DrawDefaultPath(kStroke, test);
  });
}

void cRendererSurface::Polygon(const double* points, int32_t count, pmk::cBase* test) {
  if (points == nullptr || count < 2) return;
  pmk::guarded_dropped(this, [&] {
    points_path(mDefaultPath, points, count, true);
    DrawDefaultPath(kFillStroke, test);
  });
}

void cRendererSurface::Triangle(pmk::cBase* test, double x1, double y1, double x2, double y2, double x3,
                                double y3) {
  const double xy[] = {x1, y1, x2, y2, x3, y3};
  points_path(mDefaultPath, xy, 3, true);
  DrawDefaultPath(kFillStroke, test);
}

void cRendererSurface::Rectangle(pmk::cBase* test, double x1, double y1, double x2, double y2) {
  // Corners go around the box: 0, 0, 10, 5 gives (0,0), (10,0), (10,5), (0,5). Swapped coordinates
  // are not sorted, they only reverse the direction of travel.
  const double xy[] = {x1, y1, x2, y1, x2, y2, x1, y2};
  points_path(mDefaultPath, xy, 4, true);
  DrawDefaultPath(kFillStroke, test);
}

void cRendererSurface::RectangleXYWH(pmk::cBase* test, double x, double y, double w, double h) {
  Rectangle(test, x, y, x + w, y + h);
}

void cRendererSurface::RectangleRect(const pmk::rRectD* rect, pmk::cBase* test) {
  if (rect == nullptr) return;
  Rectangle(test, rect->left, rect->top, rect->right, rect->bottom);
}

void cRendererSurface::RoundRectCorners(pmk::cBase* test, double x1, double y1, double x2, double y2, double rx1,
                                        double ry1, double rx2, double ry2, double rx3, double ry3, double rx4,
                                        double ry4) {
  // Sorting the corners lets the XYWH forms take negative sizes: x 10 with w -4 arrives as 10 and
  // 6 and becomes 6 to 10.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  ras::rounded_rect r;
  r.rect(x1, y1, x2, y2);
  r.radius(rx1, ry1, rx2, ry2, rx3, ry3, rx4, ry4);
  r.approximation_scale(ScaledLength(1.0) * 2.0);
  // Works on both the box and the radii, so it comes after both are set and before add_path
  // generates the outline.
  r.normalize_radius();
  mDefaultPath.Clear();
  mDefaultPath.GetStorage()->add_path(r);
  DrawDefaultPath(kFillStroke, test);
}

void cRendererSurface::RoundRectCornersXYWH(pmk::cBase* test, double x, double y, double w, double h, double rx1,
                                            double ry1, double rx2, double ry2, double rx3, double ry3, double rx4,
                                            double ry4) {
  RoundRectCorners(test, x, y, x + w, y + h, rx1, ry1, rx2, ry2, rx3, ry3, rx4, ry4);
}

void cRendererSurface::RoundRectRadius(pmk::cBase* test, double x1, double y1, double x2, double y2, double r) {
  RoundRectCorners(test, x1, y1, x2, y2, r, r, r, r, r, r, r, r);
}

void cRendererSurface::RoundRectRadiusXYWH(pmk::cBase* test, double x, double y, double w, double h, double r) {
  RoundRectCorners(test, x, y, x + w, y + h, r, r, r, r, r, r, r, r);
}

void cRendererSurface::RoundRectRxRy(pmk::cBase* test, double x1, double y1, double x2, double y2, double rx,
                                     double ry) {
  RoundRectCorners(test, x1, y1, x2, y2, rx, ry, rx, ry, rx, ry, rx, ry);
}

void cRendererSurface::RoundRectPairs(pmk::cBase* test, double x1, double y1, double x2, double y2, double rxA,
                                      double ryA, double rxB, double ryB) {
  // The B pair goes to the first two corners and the A pair to the last two, the reverse of the
  // parameter order.
  RoundRectCorners(test, x1, y1, x2, y2, rxB, ryB, rxB, ryB, rxA, ryA, rxA, ryA);
}

void cRendererSurface::Circle(pmk::cBase* test, double cx, double cy, double r) { Ellipse(test, cx, cy, r, r); }

void cRendererSurface::Ellipse(pmk::cBase* test, double cx, double cy, double rx, double ry) {
  // A full turn as a closed chord, so the pen outline has no open ends and the inside is filled.
  Chord(test, cx, cy, rx, ry, 0.0, 360.0);
}

void cRendererSurface::Arc(pmk::cBase* test, double cx, double cy, double rx, double ry, double start,
                           double end) {
  ArcPath(cx, cy, rx, ry, start, end);
  DrawDefaultPath(kStroke, test);
}

void cRendererSurface::Chord(pmk::cBase* test, double cx, double cy, double rx, double ry, double start,
                             double end) {
  ArcPath(cx, cy, rx, ry, start, end);
  // The closing side is the straight line between the two ends of the arc.
  mDefaultPath.ClosePolygon();
  DrawDefaultPath(kFillStroke, test);
}

void cRendererSurface::Pie(pmk::cBase* test, double cx, double cy, double rx, double ry, double start,
                           double end) {
  ArcPath(cx, cy, rx, ry, start, end);
  // The arc finishes at the start angle, so this side runs from there to the centre, and closing
  // the polygon adds the side from the centre to the end angle.
  mDefaultPath.LineTo(cx, cy);
  mDefaultPath.ClosePolygon();
  DrawDefaultPath(kFillStroke, test);
}

// Draws the caller's path instead of rebuilding the default one; null or an object that is not a
// cPath draws nothing. The offset is handed to SetCurrentPath, so the vertices are not rewritten
// here. Changed is not called, so whoever edits the path's storage directly must do that.
void cRendererSurface::PaintPathOffset(pmk::cBase* path, pmk::cBase* test, double x, double y) {
  if (path == nullptr || !path->Identify(id_cPath)) return;
  auto* p = static_cast<cPath*>(path);
  mCurrentPath = p;
  SetCurrentPath(p->GetStorage(), x, y);
  RenderPath(kFillStroke, CheckHitTest(test), true, true, nullptr);
}

}  // namespace rnd
