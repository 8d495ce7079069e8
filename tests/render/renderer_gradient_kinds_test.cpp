#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "render/pmk_renderer_gradient.h"
#include "render/pmk_renderer_pipeline.h"
#include "tests/render/render_test_support.h"
#include "tests/render/renderer_canvas.h"

namespace rnd {
namespace {

using render_test::Canvas;
using render_test::pixel;
using render_test::rect_path;

// Black to white over 256 colours, spread over d1 = 0 .. d2 = 100, tied to the shape and fitted.
template <class G>
void grey_stops(G& g) {
  g.AddStopBytes(0, 0, 0.0, 0, 255);
  g.AddStopBytes(255, 255, 1.0, 255, 255);
  g.SetTieTo(1);
  g.SetFitTo(1);
}

// The red level the gradient's 256-colour table gives a value over 0..d2.
int level(cGradient& g, double value, double d2 = 100.0) {
  return g.GetColorLUT()->at(unsigned(std::clamp(std::floor(value / d2 * 256.0), 0.0, 255.0))).r;
}

// Fills (x1, y1)-(x2, y2) with the fill gradient, pen off.
void fill_rect(Canvas& cv, cGradient& g, double x1, double y1, double x2, double y2) {
  cv.surface.SetFillGradient(&g);
  cv.surface.PenOff();
  rect_path(cv.path, x1, y1, x2, y2);
  cv.surface.SetCurrentPath(&cv.path);
  cv.surface.RenderPath(1, nullptr, true, false, nullptr);
}

int red(Canvas& cv, int x, int y) { return pixel(*cv.bmp, x, y)[cv.bmp->Order()->r]; }
int alpha(Canvas& cv, int x, int y) { return pixel(*cv.bmp, x, y)[cv.bmp->Order()->a]; }

// The largest difference between the red channel and want(x + 0.5, y + 0.5) over the pixels that
// skip() lets through.
int worst_error(Canvas& cv, const std::function<int(double, double)>& want,
                const std::function<bool(double, double)>& skip = nullptr) {
  int worst = 0;
  for (int y = 0; y < cv.bmp->Height(); ++y) {
    for (int x = 0; x < cv.bmp->Width(); ++x) {
      const double px = x + 0.5, py = y + 0.5;
      if (skip && skip(px, py)) continue;
      worst = std::max(worst, std::abs(red(cv, x, y) - want(px, py)));
    }
  }
  return worst;
}

// On a 64 x 64 square the centred kinds put their origin at (32, 32) and scale their extent of 100
// onto the half side: one pixel is 100 / 32 gradient units. Positions and values are held in 1/16
// unit, so a value next to a colour boundary may land on the neighbouring colour: one level.
constexpr double kUnit = 100.0 / 32.0;

TEST(RendererGradientKinds, ConicAngleRunsOnceAroundFromPlusX) {
  Canvas cv(64, 64);
  cGradientConicAngle g;
  grey_stops(g);
  fill_rect(cv, g, 0, 0, 64, 64);
  const int worst = worst_error(
      cv,
      [&](double x, double y) {
        double a = std::atan2(y - 32.0, x - 32.0);  // y down: positive towards +y
        if (a < 0) a += 2 * std::numbers::pi;
        return level(g, a / (2 * std::numbers::pi) * 100.0);
      },
      // The seam along +x jumps from the last colour to the first.
      [](double x, double y) { return x > 32.0 && std::fabs(y - 32.0) < 1.0; });
  EXPECT_LE(worst, 1);
}

// The focal radial at pixel p: with the ray from the focus f through p meeting the circle of radius
// r at f + t (p - f), the value is r / t (0 at the focus, r on the circle).
double focal_value(double px, double py, double r, double fx, double fy) {
  const double ux = px - fx, uy = py - fy;
  const double uu = ux * ux + uy * uy;
  if (uu == 0.0) return 0.0;
  const double fu = fx * ux + fy * uy;
  const double t = (-fu + std::sqrt(fu * fu - uu * (fx * fx + fy * fy - r * r))) / uu;
  return r / t;
}

TEST(RendererGradientKinds, RadialFocusMeasuresFromTheFocusToTheCircle) {
  struct Case {
    bool extended;
    double fx, fy;
  };
  for (const Case& c : {Case{true, 40.0, -25.0}, Case{false, 40.0, -25.0}, Case{true, -60.0, 10.0}}) {
    Canvas cv(64, 64);
    cGradientRadialFocus g(c.extended, 100.0, c.fx, c.fy);
    grey_stops(g);
    fill_rect(cv, g, 0, 0, 64, 64);
    const int worst = worst_error(cv, [&](double x, double y) {
      return level(g, focal_value((x - 32.0) * kUnit, (y - 32.0) * kUnit, 100.0, c.fx, c.fy));
    });
    EXPECT_LE(worst, 1) << c.extended << " " << c.fx << " " << c.fy;
  }
}

TEST(RendererGradientKinds, BitmapGradientTilesTheImageOverTheBox) {
  auto b = render_test::bitmap(8, 8, img::kind32RGBA);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) render_test::put(*b, x, y, uint8_t(30 * x), uint8_t(30 * y), 7, 255);
  cGradientBitmap g;
  ASSERT_TRUE(g.SetBitmap(b.get(), 1));
  g.SetTieTo(1);
  g.SetFitTo(1);
  Canvas cv(64, 64);
  fill_rect(cv, g, 0, 0, 64, 64);
  // Fitted, each image pixel covers 8 x 8 target pixels; the centres land well inside them.
  const img::rChannelOrder& o = *cv.bmp->Order();
  int wrong = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint8_t* p = pixel(*cv.bmp, x, y);
      wrong += p[o.r] != 30 * (x / 8) || p[o.g] != 30 * (y / 8) || p[o.b] != 7 || p[o.a] != 255;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(RendererGradientKinds, AutoContourFollowsTheDistanceToTheOutline) {
  Canvas cv(64, 64);
  cGradientAutoContour g;
  grey_stops(g);
  fill_rect(cv, g, 0, 0, 64, 64);
  // The map holds the distance to the square's outline, 0 on it and 255 at the centre 32 pixels
  // in. One map pixel is 8 grey levels and the outline is drawn on whole pixels, so a pixel may be
  // off by a map step and its rounding.
  const int worst = worst_error(cv, [](double x, double y) {
    const double d = std::min({x, 64.0 - x, y, 64.0 - y});
    return int(std::min(255.0, d / 32.0 * 255.0));
  });
  EXPECT_LE(worst, 10);
}

TEST(RendererGradientKinds, AutoContourWithoutAMapFromTheCurrentPathPaintsNothing) {
  Canvas cv(64, 64);
  cGradientAutoContour g;
  grey_stops(g);
  fill_rect(cv, g, 0, 0, 64, 64);  // builds a map from the square
  ASSERT_EQ(alpha(cv, 40, 40), 255);
  cv.surface.Clear(0);
  // The current path has no vertices: the square's map must not be used for another shape.
  cPath empty;
  cv.surface.SetCurrentPath(&empty);
  cPath square;
  rect_path(square, 0, 0, 64, 64);
  tVertexSourceRef<ras::path_storage> src(*square.GetStorage());
  cv.surface.RenderGradient(src, true, 0);
  EXPECT_EQ(alpha(cv, 40, 40), 0);
  // A current path set as a bare storage has no cPath to build from either.
  cv.surface.SetCurrentPath(square.GetStorage(), 0, 0);
  cv.surface.RenderGradient(src, true, 0);
  EXPECT_EQ(alpha(cv, 40, 40), 0);
}

TEST(RendererGradientKinds, AutoContourPaintsTheSurfacesOwnShapes) {
  Canvas cv(64, 64);
  cGradientAutoContour g;
  grey_stops(g);
  cv.surface.SetFillGradient(&g);
  cv.surface.PenOff();
  cv.surface.Rectangle(nullptr, 0, 0, 64, 64);
  EXPECT_EQ(alpha(cv, 40, 40), 255);
  EXPECT_GT(red(cv, 32, 32), red(cv, 4, 32)) << "lighter towards the centre, as the map of the square";
}

// A linear gradient whose extent is 0 in x.
struct FlatLinearX : cGradientLinearX {
  double GetExtentX() const override { return 0.0; }
};

TEST(RendererGradientKinds, DegenerateExtentsAndBoxesStillPlaceTheColours) {
  {
    // The fit factor of an empty extent is 0.0001: the ramp shrinks to 1/10000 of the box and every
    // pixel centre lies past its end.
    Canvas cv(64, 64);
    FlatLinearX g;
    grey_stops(g);
    fill_rect(cv, g, 0, 0, 64, 64);
    EXPECT_EQ(worst_error(cv, [&](double, double) { return level(g, 100.0); }), 0);
    EXPECT_EQ(alpha(cv, 0, 0), 255);
  }
  {
    // An explicit box without width: the vertical ramp is still spread over its height.
    Canvas cv(64, 64);
    cGradientLinearY g;
    grey_stops(g);
    g.SetBox(true, 10, 0, 0, 64);
    fill_rect(cv, g, 0, 0, 64, 64);
    EXPECT_LE(worst_error(cv, [&](double, double y) { return level(g, y / 64.0 * 100.0); }), 1);
  }
}

TEST(RendererGradientKinds, GradientPenIsRasterisedNonZeroUnderAnEvenOddFill) {
  Canvas cv(64, 64);
  cv.surface.SetFillRule(1);
  cGradientLinearX g;
  grey_stops(g);
  g.SetTieTo(0);  // spread over the target: x 0..64
  cv.surface.SetPenGradient(&g);
  cv.surface.SetPenWidth(8);
  cv.surface.FillOff();
  // The pen's outline crosses itself in the middle; even-odd would leave the crossing as a hole.
  cv.path.Clear();
  cv.path.MoveTo(8, 8);
  cv.path.LineTo(56, 56);
  cv.path.LineTo(56, 8);
  cv.path.LineTo(8, 56);
  cv.surface.SetCurrentPath(&cv.path);
  cv.surface.RenderPath(2, nullptr, true, false, nullptr);
  cv.Save("gradient_pen_even_odd.png");
  EXPECT_EQ(alpha(cv, 32, 32), 255);
  EXPECT_NEAR(red(cv, 32, 32), level(g, 32.5 / 64.0 * 100.0), 1);
  EXPECT_EQ(cv.surface.Pipeline().mRasMain.filling_rule(), ras::fill_even_odd);
}

TEST(RendererGradientKinds, PerspectiveStageBendsTheColourBands) {
  Canvas cv(64, 64);
  // The square onto a trapezoid narrower at the top. Its top and bottom stay parallel, so every
  // target row is the image of one row of the square, mapped onto it proportionally.
  const double quad[8] = {16, 0, 48, 0, 64, 64, 0, 64};
  cv.surface.AddPerspective(quad, 0, 0, 64, 64);
  cGradientLinearX g;
  grey_stops(g);
  fill_rect(cv, g, 0, 0, 64, 64);
  const auto left = [](double y) { return 16.0 - y / 4.0; };
  const int worst = worst_error(
      cv, [&](double x, double y) { return level(g, (x - left(y)) / (64.0 - 2 * left(y)) * 100.0); },
      [&](double x, double y) { return x < left(y) + 1.0 || x > 64.0 - left(y) - 1.0; });
  EXPECT_LE(worst, 1);
  cv.Save("gradient_perspective.png");
}

TEST(RendererGradientKinds, SwirlTurnsTheColoursAboutItsCentre) {
  Canvas cv(64, 64);
  // Untied and not fitted: gradient space is the target's pixels, the ramp spread over x = 0..64.
  cGradientLinearX g;
  grey_stops(g);
  g.SetTieTo(0);
  g.SetFitTo(0);
  g.SetD2(64);
  cv.surface.EnableSwirl();
  cv.surface.SetDistortionCenter(32, 32);
  cv.surface.SetDistortionAmplitude(8);
  fill_rect(cv, g, 0, 0, 64, 64);
  // A point d pixels from the centre is turned by (100 - d) / 100 x (-0.1 x amplitude) radians.
  const int worst = worst_error(cv, [&](double x, double y) {
    const double dx = x - 32.0, dy = y - 32.0;
    const double a = (100.0 - std::hypot(dx, dy)) / 100.0 * -0.8;
    return level(g, 32.0 + dx * std::cos(a) - dy * std::sin(a), 64.0);
  });
  EXPECT_LE(worst, 1);
  cv.Save("gradient_swirl.png");
}

TEST(RendererGradientKinds, EveryKindPaintsItsTile) {
  // Twelve 64 x 64 tiles, one per kind, in a 4 x 3 grid.
  Canvas cv(256, 192);
  cv.surface.ClearBytes(255, 255, 255, 255);
  cPath triangle;
  triangle.MoveTo(0, 0);
  triangle.LineTo(60, 10);
  triangle.LineTo(20, 60);
  triangle.ClosePolygon();
  auto checker = render_test::bitmap(4, 4, img::kind32RGBA);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) render_test::put(*checker, x, y, (x + y) % 2 ? 255 : 0, uint8_t(60 * x), 120, 255);

  std::vector<std::unique_ptr<cGradient>> all;
  all.push_back(std::make_unique<cGradientLinearX>());
  all.push_back(std::make_unique<cGradientLinearY>());
  all.push_back(std::make_unique<cGradientRadial>());
  all.push_back(std::make_unique<cGradientConic>());
  all.push_back(std::make_unique<cGradientConicAngle>());
  all.push_back(std::make_unique<cGradientDiamond>());
  all.push_back(std::make_unique<cGradientXY>());
  all.push_back(std::make_unique<cGradientSqrtXY>());
  all.push_back(std::make_unique<cGradientRadialFocus>(true, 100.0, 50.0, -30.0));
  auto contour = std::make_unique<cGradientContour>();
  ASSERT_TRUE(contour->SetContourPath(&triangle));
  all.push_back(std::move(contour));
  all.push_back(std::make_unique<cGradientAutoContour>());
  auto bitmap = std::make_unique<cGradientBitmap>();
  ASSERT_TRUE(bitmap->SetBitmap(checker.get(), 2));
  bitmap->SetTieTo(1);
  bitmap->SetFitTo(1);
  all.push_back(std::move(bitmap));

  for (size_t i = 0; i < all.size(); ++i) {
    cGradient& g = *all[i];
    if (g.Kind() != gkBitmap) {
      auto& ramp_g = static_cast<cGradientColorRamp&>(g);
      ramp_g.AddStopBytes(20, 40, 0.0, 160, 255);
      ramp_g.AddStopBytes(250, 220, 0.5, 40, 255);
      ramp_g.AddStopBytes(120, 0, 1.0, 30, 255);
      g.SetTieTo(1);
      g.SetFitTo(1);
    }
    ASSERT_EQ(g.Kind(), i + 1);
    const int tx = int(i % 4) * 64, ty = int(i / 4) * 64;
    fill_rect(cv, g, tx + 2, ty + 2, tx + 62, ty + 62);
    // Painted all over the tile, and not in one colour.
    int changes = 0, unpainted = 0;
    for (int y = ty + 3; y < ty + 61; ++y) {
      for (int x = tx + 3; x < tx + 61; ++x) {
        const uint8_t* p = pixel(*cv.bmp, x, y);
        const uint8_t* left = pixel(*cv.bmp, x - 1, y);
        const uint8_t* up = pixel(*cv.bmp, x, y - 1);
        unpainted += p[0] == 255 && p[1] == 255 && p[2] == 255;
        changes += !std::equal(p, p + 3, left) || !std::equal(p, p + 3, up);
      }
    }
    EXPECT_EQ(unpainted, 0) << "kind " << i + 1;
    EXPECT_GT(changes, 50) << "kind " << i + 1;
  }
  cv.Save("gradient_kinds.png");
}

}  // namespace
}  // namespace rnd

namespace rnd {
namespace {

TEST(RendererDistortion, OrdersChooseTheDistortionTurnedOnFirst) {
  struct Case {
    const char* steps;  // w: EnableWave, s: EnableSwirl, o: DistortionOff
    int chosen;         // 0 none, 1 wave, 2 swirl, 3 wave then swirl, 4 swirl then wave
  };
  for (const Case& c : {Case{"", 0}, Case{"w", 1}, Case{"s", 2}, Case{"ws", 3}, Case{"sw", 4}, Case{"wso", 0}}) {
    render_test::Canvas cv(4, 4);
    for (const char* p = c.steps; *p != 0; ++p) {
      if (*p == 'w') cv.surface.EnableWave();
      if (*p == 's') cv.surface.EnableSwirl();
      if (*p == 'o') cv.surface.DistortionOff();
    }
    rDistortionSet set;
    const periodic_distortion* d = set.Choose(cv.surface.State().mDistortion);
    const periodic_distortion* want[] = {nullptr, &set.wave, &set.swirl, &set.wave_swirl, &set.swirl_wave};
    EXPECT_EQ(d, want[c.chosen]) << c.steps;
  }
}

}  // namespace
}  // namespace rnd
