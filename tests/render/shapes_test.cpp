#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "render/pmk_renderer.h"
#include "tests/render/render_test_support.h"
#include "tests/render/renderer_canvas.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace rnd {
namespace {

using render_test::Canvas;
using render_test::pixel;

constexpr double kPi = std::numbers::pi;
using Inside = std::function<bool(double, double)>;

// The alpha byte of pixel (x, y): on a cleared target painted with opaque colours, the coverage.
int alpha_at(Canvas& cv, int x, int y) { return pixel(*cv.bmp, x, y)[cv.bmp->Order()->a]; }

// Fraction of n x n sample points of the pixel (x, y) that lie inside.
double sampled(const Inside& inside, int x, int y, int n) {
  int in = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) in += inside(x + (i + 0.5) / n, y + (j + 0.5) / n);
  return double(in) / (n * n);
}

struct IdealCheck {
  int mismatches = 0;  // pixels whose alpha is off the ideal coverage by more than the tolerance
  int worst = 0;
  double area = 0.0;  // the painted area: the sum of the alphas over 255
};

IdealCheck compare_to_ideal(Canvas& cv, const Inside& inside, int tolerance) {
  IdealCheck r;
  for (int y = 0; y < cv.bmp->Height(); ++y) {
    for (int x = 0; x < cv.bmp->Width(); ++x) {
      const int got = alpha_at(cv, x, y);
      const int want = int(std::lround(sampled(inside, x, y, 32) * 255));
      const int off = std::abs(got - want);
      r.worst = std::max(r.worst, off);
      r.mismatches += off > tolerance;
      r.area += got / 255.0;
    }
  }
  return r;
}

// A 120 x 80 target cleared to transparent: painted in opaque colours, its alpha is the coverage.
struct ShapeCanvas : Canvas {
  ShapeCanvas() : Canvas(120, 80) {
    surface.SetFillColorBytes(40, 90, 200, 255);
    surface.SetPenColorBytes(200, 40, 40, 255);
  }
  // Fill only.
  void FillOnly() { surface.PenOff(); }
  // Stroke only, butt caps.
  void StrokeOnly(double width) {
    surface.FillOff();
    surface.SetPenWidth(width);
  }
};

bool in_disc(double x, double y, double cx, double cy, double r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Inside a rectangle whose corners are elliptic quarters: (rx, ry) per corner, top-left first, clockwise.
Inside rounded_box(double x1, double y1, double x2, double y2, std::vector<double> r) {
  return [=](double x, double y) {
    if (x < x1 || x > x2 || y < y1 || y > y2) return false;
    const double cx[4] = {x1 + r[0], x2 - r[2], x2 - r[4], x1 + r[6]};
    const double cy[4] = {y1 + r[1], y1 + r[3], y2 - r[5], y2 - r[7]};
    const bool left[4] = {true, false, false, true}, top[4] = {true, true, false, false};
    for (int k = 0; k < 4; ++k) {
      const bool in_corner = (left[k] ? x < cx[k] : x > cx[k]) && (top[k] ? y < cy[k] : y > cy[k]);
      if (!in_corner) continue;
      const double dx = (x - cx[k]) / r[2 * k], dy = (y - cy[k]) / r[2 * k + 1];
      return dx * dx + dy * dy <= 1.0;
    }
    return true;
  };
}

// Which side of the directed edge a->b the point is on (positive: left turn in y-down pixels).
double side(double ax, double ay, double bx, double by, double x, double y) {
  return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
}

struct ShapeCase {
  std::string name;
  std::function<void(ShapeCanvas&)> draw;
  Inside inside;
  double area;    // the exact area of the ideal shape
  int tolerance;  // per pixel, in alpha levels
};

// The ideal's sampling (32 x 32 per pixel) may misplace up to 1/32 of a pixel's area along an edge: 8 levels;
// straight edges get 8 + 1 for rounding. Curves are drawn as chords that stay within 1/16 of a pixel of the
// curve at the surface's approximation scale (2 at scale 1): another 16 levels.
constexpr int kStraight = 9;
constexpr int kCurved = 24;
// A stroked arc's butt ends stand square to its first and last chord, turned by half a step (0.065 rad at
// radius 30) from the radius: up to 0.13 px of displacement across a pen of 4.
constexpr int kArcEnds = kCurved + 12;

std::vector<ShapeCase> shape_cases() {
  const double r = 30.3;
  return {
      {"Rectangle", [](ShapeCanvas& c) { c.surface.Rectangle(nullptr, 10.5, 20.25, 70.75, 50.0); },
       [](double x, double y) { return x >= 10.5 && x <= 70.75 && y >= 20.25 && y <= 50.0; }, 60.25 * 29.75,
       kStraight},
      {"Triangle", [](ShapeCanvas& c) { c.surface.Triangle(nullptr, 10, 10, 90, 20, 30, 70); },
       [](double x, double y) {
         return side(10, 10, 90, 20, x, y) >= 0 && side(90, 20, 30, 70, x, y) >= 0 &&
                side(30, 70, 10, 10, x, y) >= 0;
       },
       0.5 * std::abs((90 - 10) * (70 - 10) - (20 - 10) * (30 - 10)), kStraight},
      {"PolygonConcave",
       [](ShapeCanvas& c) {
         const double l[] = {10, 10, 60, 10, 60, 30, 30, 30, 30, 70, 10, 70};
         c.surface.Polygon(l, 6, nullptr);
       },
       [](double x, double y) { return (x >= 10 && x <= 60 && y >= 10 && y <= 30) || (x >= 10 && x <= 30 && y >= 10 && y <= 70); },
       50.0 * 20 + 20.0 * 40, kStraight},
      {"Circle", [r](ShapeCanvas& c) { c.surface.Circle(nullptr, 60, 40, r); },
       [r](double x, double y) { return in_disc(x, y, 60, 40, r); }, kPi * r * r, kCurved},
      {"Ellipse", [](ShapeCanvas& c) { c.surface.Ellipse(nullptr, 60, 40, 50, 20); },
       [](double x, double y) { return (x - 60) * (x - 60) / 2500 + (y - 40) * (y - 40) / 400 <= 1; },
       kPi * 50 * 20, kCurved},
      // 0 along +x, 90 along +y (down): the quarter below and right of the centre.
      {"PieQuarter", [r](ShapeCanvas& c) { c.surface.Pie(nullptr, 40, 20, r, r, 0, 90); },
       [r](double x, double y) { return x >= 40 && y >= 20 && in_disc(x, y, 40, 20, r); }, kPi * r * r / 4,
       kCurved},
      // 180 up through 270 to 360: the upper half, closed by its chord.
      {"ChordUpperHalf", [r](ShapeCanvas& c) { c.surface.Chord(nullptr, 60, 60, r, r, 180, 360); },
       [r](double x, double y) { return y <= 60 && in_disc(x, y, 60, 60, r); }, kPi * r * r / 2, kCurved},
      {"RoundRectPairs", [](ShapeCanvas& c) { c.surface.RoundRectPairs(nullptr, 10, 10, 110, 60, 5, 5, 20, 20); },
       rounded_box(10, 10, 110, 60, {20, 20, 20, 20, 5, 5, 5, 5}), 100.0 * 50 - 2 * (400 - kPi * 100) - 2 * (25 - kPi * 25 / 4),
       kCurved},
      // Radii too large for the width shrink together: 60 + 60 > 80 scales every radius by 2/3.
      {"RoundRectShrunk", [](ShapeCanvas& c) { c.surface.RoundRectRxRy(nullptr, 90, 70, 10, 10, 60, 10); },
       rounded_box(10, 10, 90, 70, {40, 20.0 / 3, 40, 20.0 / 3, 40, 20.0 / 3, 40, 20.0 / 3}),
       80.0 * 60 - (1 - kPi / 4) * 4 * 40 * 20.0 / 3, kCurved},
      // Stroked arcs: the ring of the pen's width between the angles, butt ends.
      {"ArcRightHalf",
       [](ShapeCanvas& c) {
         c.StrokeOnly(4);
         c.surface.Arc(nullptr, 60, 40, 30, 30, 270, 90);
       },
       [](double x, double y) { return x >= 60 && in_disc(x, y, 60, 40, 32) && !in_disc(x, y, 60, 40, 28); },
       kPi * (32 * 32 - 28 * 28) / 2, kArcEnds},
      {"ArcWhole",
       [](ShapeCanvas& c) {
         c.StrokeOnly(4);
         c.surface.Arc(nullptr, 60, 40, 30, 30, 0, 360);
       },
       [](double x, double y) { return in_disc(x, y, 60, 40, 32) && !in_disc(x, y, 60, 40, 28); },
       kPi * (32 * 32 - 28 * 28), kArcEnds},
      {"Line",
       [](ShapeCanvas& c) {
         c.StrokeOnly(6);
         c.surface.Line(nullptr, 10, 40, 110, 40);
       },
       [](double x, double y) { return x >= 10 && x <= 110 && y >= 37 && y <= 43; }, 600.0, kStraight},
  };
}

TEST(RendererShapes, MatchTheIdealCoverage) {
  const std::vector<ShapeCase> cases = shape_cases();
  // Every case side by side, four to a row, for a person to look at.
  const int cols = 4, rows = int(cases.size() + cols - 1) / cols;
  std::vector<uint8_t> sheet(size_t(120 * cols) * 80 * rows * 4, 255);
  for (size_t i = 0; i < cases.size(); ++i) {
    const ShapeCase& c = cases[i];
    SCOPED_TRACE(c.name);
    ShapeCanvas cv;
    if (c.name.rfind("Arc", 0) != 0 && c.name != "Line") cv.FillOnly();
    c.draw(cv);
    const IdealCheck r = compare_to_ideal(cv, c.inside, c.tolerance);
    EXPECT_EQ(r.mismatches, 0) << "worst " << r.worst;
    // The whole area: within half a percent (the chords cut at most 1/16 px off each unit of curve).
    EXPECT_NEAR(r.area, c.area, c.area * 0.005);
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 120; ++x) {
        const uint8_t* p = pixel(*cv.bmp, x, y);
        const int a = p[3];
        uint8_t* q = &sheet[((size_t(i / cols) * 80 + y) * 120 * cols + (i % cols) * 120 + x) * 4];
        for (int k = 0; k < 3; ++k) q[k] = uint8_t((p[k] * a + 255 * (255 - a)) / 255);
      }
    }
  }
  test_support::write_png(test_support::test_output_dir() / "renderer_shapes_ideal.png", 120 * cols, 80 * rows,
                          sheet.data(), 120 * cols * 4, test_support::png_layout::rgba32);
}

// Every shape operation filled and outlined in a cell of its own, for a person to look at: each leaves
// ink inside its cell and none outside it.
TEST(RendererShapes, EveryShapeStaysInItsCell) {
  using Draw = std::function<void(cRendererSurface&, double, double)>;  // the cell's top-left corner
  cPath wave;
  wave.MoveTo(0, 20);
  wave.Curve4To(20, -10, 40, 50, 60, 20);
  wave.LineTo(60, 50);
  wave.LineTo(0, 50);
  wave.ClosePolygon();
  const std::vector<Draw> shapes = {
      [](cRendererSurface& s, double x, double y) { s.Line(nullptr, x + 10, y + 10, x + 70, y + 50); },
      [](cRendererSurface& s, double x, double y) {
        const double p[] = {x + 10, y + 50, x + 25, y + 10, x + 40, y + 50, x + 55, y + 10, x + 70, y + 50};
        s.Polyline(p, 5, nullptr);
      },
      [](cRendererSurface& s, double x, double y) {
        const double p[] = {x + 40, y + 5, x + 50, y + 25, x + 72, y + 28, x + 55, y + 42, x + 58, y + 55,
                            x + 40, y + 45, x + 22, y + 55, x + 25, y + 42, x + 8, y + 28, x + 30, y + 25};
        s.Polygon(p, 10, nullptr);
      },
      [](cRendererSurface& s, double x, double y) { s.Triangle(nullptr, x + 10, y + 50, x + 40, y + 8, x + 70, y + 50); },
      [](cRendererSurface& s, double x, double y) { s.RectangleXYWH(nullptr, x + 10, y + 10, 60, 40); },
      [](cRendererSurface& s, double x, double y) {
        s.RoundRectCorners(nullptr, x + 10, y + 10, x + 70, y + 50, 0, 0, 20, 20, 5, 5, 20, 10);
      },
      [](cRendererSurface& s, double x, double y) { s.RoundRectPairs(nullptr, x + 10, y + 10, x + 70, y + 50, 4, 4, 16, 16); },
      [](cRendererSurface& s, double x, double y) { s.Circle(nullptr, x + 40, y + 30, 22); },
      [](cRendererSurface& s, double x, double y) { s.Ellipse(nullptr, x + 40, y + 30, 32, 18); },
      [](cRendererSurface& s, double x, double y) { s.Arc(nullptr, x + 40, y + 30, 28, 20, 200, 70); },
      [](cRendererSurface& s, double x, double y) { s.Chord(nullptr, x + 40, y + 30, 28, 22, 200, 70); },
      [](cRendererSurface& s, double x, double y) { s.Pie(nullptr, x + 40, y + 30, 28, 22, 200, 70); },
      [&](cRendererSurface& s, double x, double y) { s.PaintPathOffset(&wave, nullptr, x + 10, y + 8); },
  };
  const int cols = 5, rows = int(shapes.size() + cols - 1) / cols;
  Canvas cv(80 * cols, 60 * rows);
  cRendererSurface& s = cv.surface;
  s.SetFillColorBytes(250, 190, 60, 255);
  s.SetPenColorBytes(30, 30, 90, 255);
  s.SetPenWidth(2.5);
  s.SetPenJoin(1);
  for (size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(i);
    const int cx = int(i % cols) * 80, cy = int(i / cols) * 60;
    const std::vector<uint8_t> before = cv.Bytes();
    shapes[i](s, cx, cy);
    const std::vector<uint8_t> after = cv.Bytes();
    bool inside = false, outside = false;
    for (int y = 0; y < cv.bmp->Height(); ++y) {
      for (int x = 0; x < cv.bmp->Width(); ++x) {
        const size_t at = size_t(y) * cv.bmp->RowBytes() + size_t(x) * 4;
        if (std::equal(before.begin() + at, before.begin() + at + 4, after.begin() + at)) continue;
        (x >= cx && x < cx + 80 && y >= cy && y < cy + 60 ? inside : outside) = true;
      }
    }
    EXPECT_TRUE(inside);
    EXPECT_FALSE(outside);
  }
  cv.Save("renderer_shapes.png");
}

TEST(RendererShapes, ShortcutFormsBuildTheSameShape) {
  struct Case {
    const char* name;
    std::function<void(cRendererSurface&)> a, b;
  } cases[] = {
      {"XYWH", [](cRendererSurface& s) { s.RectangleXYWH(nullptr, 10, 20, 30, 40); },
       [](cRendererSurface& s) { s.Rectangle(nullptr, 10, 20, 40, 60); }},
      {"Rect",
       [](cRendererSurface& s) {
         pmk::rRectD r;
         r.left = 10, r.top = 20, r.right = 40, r.bottom = 60;
         s.RectangleRect(&r, nullptr);
       },
       [](cRendererSurface& s) { s.Rectangle(nullptr, 10, 20, 40, 60); }},
      {"ArcNegativeStart", [](cRendererSurface& s) { s.Arc(nullptr, 60, 40, 30, 20, -90, 90); },
       [](cRendererSurface& s) { s.Arc(nullptr, 60, 40, 30, 20, 270, 90); }},
      {"RadiusXYWH", [](cRendererSurface& s) { s.RoundRectRadiusXYWH(nullptr, 10, 20, 50, 40, 8); },
       [](cRendererSurface& s) { s.RoundRectRadius(nullptr, 60, 60, 10, 20, 8); }},
      {"CornersXYWH",
       [](cRendererSurface& s) { s.RoundRectCornersXYWH(nullptr, 10, 20, 50, 40, 1, 2, 3, 4, 5, 6, 7, 8); },
       [](cRendererSurface& s) { s.RoundRectCorners(nullptr, 10, 20, 60, 60, 1, 2, 3, 4, 5, 6, 7, 8); }},
      {"Circle", [](cRendererSurface& s) { s.Circle(nullptr, 60, 40, 25); },
       [](cRendererSurface& s) { s.Ellipse(nullptr, 60, 40, 25, 25); }},
      {"PaintPath",
       [](cRendererSurface& s) {
         cPath p;
         render_test::rect_path(p, 10, 20, 40, 60);
         s.PaintPath(&p, nullptr);
       },
       [](cRendererSurface& s) { s.Rectangle(nullptr, 10, 20, 40, 60); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeCanvas a, b;
    a.surface.SetPenWidth(3);
    b.surface.SetPenWidth(3);
    c.a(a.surface);
    c.b(b.surface);
    EXPECT_NE(a.Bytes(), ShapeCanvas().Bytes());
    EXPECT_EQ(a.Bytes(), b.Bytes());
  }
}

TEST(RendererShapes, DegenerateRequestsDrawNothing) {
  const double one[] = {10, 10};
  const double three[] = {10, 10, 60, 70, 110, 10};
  cPath not_a_hit_test;
  struct Case {
    const char* name;
    std::function<void(cRendererSurface&)> draw;
  } cases[] = {
      {"PolylineOnePoint", [&](cRendererSurface& s) { s.Polyline(one, 1, nullptr); }},
      {"PolylineNil", [&](cRendererSurface& s) { s.Polyline(nullptr, 3, nullptr); }},
      {"PolygonOnePoint", [&](cRendererSurface& s) { s.Polygon(one, 1, nullptr); }},
      {"ArcZeroLength", [&](cRendererSurface& s) { s.Arc(nullptr, 60, 40, 30, 30, 45, 45); }},
      {"RectangleRectNil", [&](cRendererSurface& s) { s.RectangleRect(nullptr, nullptr); }},
      {"PaintPathNil", [&](cRendererSurface& s) { s.PaintPath(nullptr, nullptr); }},
      {"PaintPathOfAHitTest",
       [&](cRendererSurface& s) {
         cHitTest h;
         s.PaintPath(&h, nullptr);
       }},
      // A polyline never fills, even where its points enclose an area.
      {"PolylineInterior",
       [&](cRendererSurface& s) {
         s.PenOff();
         s.Polyline(three, 3, &not_a_hit_test);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeCanvas cv;
    const std::vector<uint8_t> before = cv.Bytes();
    c.draw(cv.surface);
    EXPECT_EQ(cv.Bytes(), before);
  }
}

TEST(RendererShapes, APolylineOfTwoPointsStrokesOneSegment) {
  ShapeCanvas cv;
  cv.surface.SetPenWidth(4);
  const double two[] = {10, 40, 110, 40};
  cv.surface.Polyline(two, 2, nullptr);
  EXPECT_EQ(alpha_at(cv, 50, 39), 255);
  EXPECT_EQ(alpha_at(cv, 50, 40), 255);
  EXPECT_EQ(alpha_at(cv, 50, 42), 0);
  EXPECT_EQ(alpha_at(cv, 5, 40), 0);
}

TEST(RendererShapes, CheckHitTestPassesOnlyHitTests) {
  cHitTest hit;
  cPath path;
  EXPECT_EQ(cRendererSurface::CheckHitTest(&hit), &hit);
  EXPECT_EQ(cRendererSurface::CheckHitTest(&path), nullptr);
  EXPECT_EQ(cRendererSurface::CheckHitTest(nullptr), nullptr);
}

TEST(RendererShapes, AHitTestRecordsTheShape) {
  ShapeCanvas cv;
  cHitTest hit;
  cv.surface.Pie(&hit, 40, 20, 30, 30, 0, 90);
  EXPECT_TRUE(hit.Test(50, 30));
  EXPECT_FALSE(hit.Test(30, 30));  // left of the centre: outside the quarter
  EXPECT_FALSE(hit.Test(50, 10));  // above it
}

TEST(RendererShapes, PaintPathOffsetPutsTheBoxCornerAtThePoint) {
  cPath p;
  render_test::rect_path(p, 5, 7, 15, 17);
  struct Case {
    double x, y;
    int left, top;  // the first painted pixel
  } cases[] = {{0, 0, 5, 7}, {20, 30, 20, 30}, {0.001, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    ShapeCanvas cv;
    cv.FillOnly();
    cv.surface.PaintPathOffset(&p, nullptr, c.x, c.y);
    EXPECT_GE(alpha_at(cv, c.left, c.top), 254);
    EXPECT_GE(alpha_at(cv, c.left + 9, c.top + 9), 254);
    EXPECT_EQ(alpha_at(cv, c.left + 10, c.top + 10), 0);
    EXPECT_LE(alpha_at(cv, c.left + 10, c.top + 5), 1);  // at most 0.001 of the next column
    if (c.left > 0) {
      EXPECT_EQ(alpha_at(cv, c.left - 1, c.top), 0);
    }
    if (c.top > 0) {
      EXPECT_EQ(alpha_at(cv, c.left, c.top - 1), 0);
    }
  }
  // The caller's path itself is left as it was.
  EXPECT_EQ(p.GetBounds().left, 5.0);
}

TEST(RendererShapes, RecordOnlyGroupsKeepTheShapesAndTheirPlacement) {
  ShapeCanvas cv;
  cPathGroup group;
  ASSERT_TRUE(cv.surface.AttachPathGroup(&group, true, false));
  cPath p;
  render_test::rect_path(p, 5, 7, 15, 17);
  const std::vector<uint8_t> before = cv.Bytes();
  cv.surface.Circle(nullptr, 60, 40, 20);
  cv.surface.Line(nullptr, 0, 0, 10, 10);
  cv.surface.PaintPathOffset(&p, nullptr, 20, 30);
  EXPECT_EQ(cv.Bytes(), before);
  ASSERT_EQ(group.Count(), 3u);
  EXPECT_EQ(group.Get(1)->draw_mode, dmFilledStroked);
  EXPECT_EQ(group.Get(2)->draw_mode, dmStroked);
  EXPECT_EQ(group.Get(3)->offset_x, 20.0);
  EXPECT_EQ(group.Get(3)->offset_y, 30.0);
}

}  // namespace
}  // namespace rnd
