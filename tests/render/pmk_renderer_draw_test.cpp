#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/pmk_renderer.h"
#include "render/pmk_renderer_gradient.h"
#include "render/pmk_svg.h"
#include "tests/render/render_test_support.h"
#include "tests/render/renderer_canvas.h"
#include "tests/render/svg_test_support.h"

namespace rnd {
namespace {

using render_test::Canvas;
using render_test::pixel;
using render_test::rect_path;

const ras::rgba8 kRed = ras::rgba8::construct_rgba(255, 0, 0, 255);
const ras::rgba8 kBlue = ras::rgba8::construct_rgba(0, 0, 255, 255);
const ras::rgba8 kGreen = ras::rgba8::construct_rgba(0, 255, 0, 255);

// A white 64 x 64 target with a square as the current path.
struct DrawCanvas : Canvas {
  DrawCanvas() : Canvas(64, 64) {
    surface.ClearBytes(255, 255, 255, 255);
    Square(20, 20, 30, 30);
  }
  void Square(double x1, double y1, double x2, double y2) {
    rect_path(path, x1, y1, x2, y2);
    surface.SetCurrentPath(&path);
  }
  // Red, green, blue, alpha.
  std::vector<int> At(int x, int y) const {
    const img::rChannelOrder& o = *bmp->Order();
    const uint8_t* p = pixel(*bmp, x, y);
    return {p[o.r], p[o.g], p[o.b], p[o.a]};
  }
};

std::vector<int> rgba(const ras::rgba8& c) { return {c.r, c.g, c.b, c.a}; }
const std::vector<int> kWhite{255, 255, 255, 255};

// Records what the effect callback was handed and optionally wipes the layer.
struct EffectProbe {
  int calls = 0;
  int width = 0, height = 0;
  bool wipe = false;
  std::vector<int> centre;  // the bytes of the layer's middle pixel in memory order
  static void Callback(img::cBitmap* bitmap, bool& keep, void* user) {
    auto* probe = static_cast<EffectProbe*>(user);
    ++probe->calls;
    probe->width = bitmap->Width();
    probe->height = bitmap->Height();
    const uint8_t* c = bitmap->Row(bitmap->Height() / 2) + (bitmap->Width() / 2) * 4;
    probe->centre = {c[0], c[1], c[2], c[3]};
    if (probe->wipe) {
      for (int32_t y = 0; y < bitmap->Height(); ++y)
        std::fill(bitmap->Row(y), bitmap->Row(y) + bitmap->RowBytes(), uint8_t(0));
    }
    keep = false;
  }
};

TEST(RendererDraw, FillAndStrokeLieOnOneShadowInModeThree) {
  DrawCanvas cv;
  cv.surface.SetFillColorBytes(255, 0, 0, 255);
  cv.surface.SetPenColorBytes(0, 0, 255, 255);
  cv.surface.SetPenWidth(2);
  cv.surface.SetShadowDrop(5);
  cv.surface.SetShadowTrack(3);
  cv.surface.SetShadowBlur(0);
  // Half-transparent black: a second shadow would darken the first.
  cv.surface.SetShadowColorBytes(0, 0, 0, 128);
  cv.surface.RenderPath(3, nullptr, true, true, nullptr);
  // White under black at 128/255 once.
  const int once = 255 - (128 * 255 + 127) / 255;
  const std::vector<int> shadow = cv.At(33, 33);
  EXPECT_NEAR(shadow[0], once, 1);
  EXPECT_NEAR(shadow[2], once, 1);
  // The stroke's own shadow (its outer edge reaches 31) is the same single layer.
  EXPECT_EQ(cv.At(33, 35), cv.At(33, 33));
  EXPECT_EQ(cv.At(25, 25), rgba(kRed));   // the fill over its shadow
  EXPECT_EQ(cv.At(29, 25), rgba(kBlue));  // the stroke (29..31) over the fill
  EXPECT_EQ(cv.At(10, 10), kWhite);
}

TEST(RendererDraw, StrokeAlonePaintsTheShadowWhenTheFillIsOff) {
  DrawCanvas cv;
  cv.surface.FillOff();
  cv.surface.SetPenWidth(2);
  cv.surface.SetShadowDrop(5);
  cv.surface.SetShadowTrack(3);
  cv.surface.SetShadowBlur(0);
  cv.surface.SetShadowColorBytes(0, 0, 0, 128);
  cv.surface.RenderPath(3, nullptr, true, true, nullptr);
  const int once = 255 - (128 * 255 + 127) / 255;
  EXPECT_NEAR(cv.At(35, 30)[0], once, 1);  // the stroke's shadow (24..36)
  EXPECT_EQ(cv.At(30, 30), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(cv.At(28, 28), kWhite);  // no fill and no shadow of one
}

TEST(RendererDraw, FillColourReplacesTheFillOnlyInModeOne) {
  struct Case {
    int mode;
    std::vector<int> inside;
  } cases[] = {{1, rgba(kGreen)}, {3, kWhite}};
  for (const Case& c : cases) {
    DrawCanvas cv;
    cv.surface.FillOff();
    cv.surface.RenderPath(c.mode, nullptr, true, false, &kGreen);
    EXPECT_EQ(cv.At(25, 25), c.inside) << c.mode;
  }
  // A transparent fill colour fills nothing, whatever the fill.
  DrawCanvas cv;
  const ras::rgba8 clear = ras::rgba8::construct_rgba(0, 255, 0, 0);
  cv.surface.RenderPath(1, nullptr, true, false, &clear);
  EXPECT_EQ(cv.At(25, 25), kWhite);
}

TEST(RendererDraw, PaintAndShadowArgumentsChooseTheParts) {
  struct Case {
    bool paint, shadow;
    bool shape, shadow_seen;
  } cases[] = {{false, true, false, true}, {true, false, true, false}, {true, true, true, true}};
  for (const Case& c : cases) {
    DrawCanvas cv;
    cv.surface.SetFillColorBytes(255, 0, 0, 255);
    cv.surface.SetShadowDrop(5);
    cv.surface.SetShadowTrack(3);
    cv.surface.SetShadowBlur(0);
    cv.surface.RenderPath(1, nullptr, c.paint, c.shadow, nullptr);
    EXPECT_EQ(cv.At(25, 25) == rgba(kRed), c.shape) << c.paint << c.shadow;
    EXPECT_EQ(cv.At(33, 33) != kWhite, c.shadow_seen) << c.paint << c.shadow;
  }
}

TEST(RendererDraw, RecordOnlyListsTheModeAndLeavesTheSurface) {
  struct Case {
    bool fill;
    uint8_t recorded;
  } cases[] = {{true, dmFilledStroked}, {false, dmStroked}};
  for (const Case& c : cases) {
    DrawCanvas cv;
    cPathGroup group;
    ASSERT_TRUE(cv.surface.AttachPathGroup(&group, true, false));
    if (!c.fill) cv.surface.FillOff();
    const std::vector<uint8_t> before = cv.Bytes();
    cv.surface.RenderPath(3, nullptr, true, true, nullptr);
    EXPECT_EQ(cv.Bytes(), before);
    ASSERT_EQ(group.Count(), 1u);
    EXPECT_EQ(group.Get(1)->draw_mode, c.recorded);
    EXPECT_EQ(group.Get(1)->storage.total_vertices(), cv.path.GetStorage()->total_vertices());
  }
}

TEST(RendererDraw, CullingCountsTheDropShadowMargin) {
  struct Case {
    bool shadow_on;
    bool painted;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    DrawCanvas cv;
    cv.surface.SetClipCulling(1);
    cv.Square(-13, 20, -3.5, 30);  // the pen's outer edge ends 3 pixels left of the target
    cv.surface.SetShadowDrop(5);
    cv.surface.SetShadowBlur(5);
    cv.surface.SetShadowTrack(3);
    if (!c.shadow_on) cv.surface.ShadowOff();
    cv.surface.RenderPath(3, nullptr, true, true, nullptr);
    bool any = false;
    for (int y = 0; y < 64; ++y) any = any || cv.At(0, y) != kWhite || cv.At(1, y) != kWhite;
    EXPECT_EQ(any, c.painted) << c.shadow_on;
  }
}

// The fraction of the pixel inside the circle, by 16 x 16 samples.
double circle_cover(int px, int py, double cx, double cy, double r) {
  int in = 0;
  for (int j = 0; j < 16; ++j) {
    for (int i = 0; i < 16; ++i) {
      const double x = px + (i + 0.5) / 16.0 - cx, y = py + (j + 0.5) / 16.0 - cy;
      if (x * x + y * y <= r * r) ++in;
    }
  }
  return in / 256.0;
}

TEST(RendererDraw, CircleThroughTheEffectLayerMatchesIdealCoverage) {
  for (bool effect : {false, true}) {
    DrawCanvas cv;
    cv.path.Clear();
    const double cx = 32.3, cy = 31.6, r = 20.0;
    for (int i = 0; i < 512; ++i) {
      const double a = i * 2.0 * M_PI / 512.0;
      if (i == 0) {
        cv.path.MoveTo(cx + r * std::cos(a), cy + r * std::sin(a));
      } else {
        cv.path.LineTo(cx + r * std::cos(a), cy + r * std::sin(a));
      }
    }
    cv.path.ClosePolygon();
    cv.surface.SetCurrentPath(&cv.path);
    cv.surface.SetFillColorBytes(0, 0, 0, 255);
    EffectProbe probe;
    if (effect) cv.surface.SetBitmapEffect(&EffectProbe::Callback, 1, &probe);
    cv.surface.RenderPath(1, nullptr, true, false, nullptr);
    EXPECT_EQ(probe.calls, effect ? 1 : 0);
    int worst = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const int want = int(std::lround(255.0 * (1.0 - circle_cover(x, y, cx, cy, r))));
        worst = std::max(worst, std::abs(cv.At(x, y)[0] - want));
      }
    }
    // The polygon differs from the circle by 0.0008 px; 16 samples across an edge pixel measure its
    // area to about 1/32 (8 levels).
    EXPECT_LE(worst, 8) << effect;
    if (effect) cv.Save("draw_circle_effect.png");
  }
}

TEST(RendererDraw, EffectLayerIsSizedFromTheStrokeBoxAndBorder) {
  DrawCanvas cv;
  EffectProbe probe;
  cv.surface.SetBitmapEffect(&EffectProbe::Callback, 2, &probe);
  cv.surface.SetFillColorBytes(255, 0, 0, 255);
  cv.surface.RenderPath(1, nullptr, true, false, nullptr);
  // Stroke box 19.5..30.5 grown by 2: left floor(17.5) = 17, width ceil(32.5 - 17) = 16.
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(probe.width, 16);
  EXPECT_EQ(probe.height, 16);
  EXPECT_EQ(probe.centre, (std::vector<int>{0, 0, 255, 255}));  // the filter sees B, G, R, A
  EXPECT_EQ(cv.At(20, 20), rgba(kRed));
  EXPECT_EQ(cv.At(29, 29), rgba(kRed));
  EXPECT_EQ(cv.At(30, 25), kWhite);
  EXPECT_FALSE(cv.surface.IsEffectLayerOpen());
}

TEST(RendererDraw, EffectLayerOfAHugeShapeIsHeldToTheTarget) {
  struct Case {
    double x1, y1, x2, y2;
    int calls, side;
  } cases[] = {{-1e7, -1e7, 1e7, 1e7, 1, 64 + 2 * 3}, {1e7, 1e7, 1e7 + 10, 1e7 + 10, 0, 0}};
  for (const Case& c : cases) {
    DrawCanvas cv;
    EffectProbe probe;
    cv.surface.SetBitmapEffect(&EffectProbe::Callback, 3, &probe);
    cv.Square(c.x1, c.y1, c.x2, c.y2);
    cv.surface.SetFillColorBytes(255, 0, 0, 255);
    cv.surface.RenderPath(3, nullptr, true, false, nullptr);
    EXPECT_EQ(probe.calls, c.calls);
    // The target grown by the border, give or take the rounding of the border to whole pixels.
    EXPECT_GE(probe.width, c.side);
    EXPECT_LE(probe.width, c.side + 2);
    EXPECT_EQ(probe.height, probe.width);
    if (c.calls != 0) {
      EXPECT_EQ(cv.At(40, 40), rgba(kRed));
    }
  }
}

TEST(RendererDraw, EffectLayerPastTheLeftEdgeMergesInPlace) {
  DrawCanvas cv;
  EffectProbe probe;
  cv.surface.SetBitmapEffect(&EffectProbe::Callback, 0, &probe);
  cv.Square(-5, 20, 10, 30);
  cv.surface.SetFillColorBytes(255, 0, 0, 255);
  cv.surface.RenderPath(1, nullptr, true, false, nullptr);
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(cv.At(0, 25), rgba(kRed));
  EXPECT_EQ(cv.At(9, 25), rgba(kRed));
  EXPECT_EQ(cv.At(10, 25), kWhite);
  EXPECT_EQ(cv.At(5, 19), kWhite);
}

TEST(RendererDraw, ShadowBypassesTheEffectLayer) {
  DrawCanvas cv;
  EffectProbe probe;
  probe.wipe = true;
  cv.surface.SetBitmapEffect(&EffectProbe::Callback, 0, &probe);
  cv.surface.SetFillColorBytes(255, 0, 0, 255);
  cv.surface.SetShadowDrop(5);
  cv.surface.SetShadowTrack(3);
  cv.surface.SetShadowBlur(0);
  cv.surface.RenderPath(1, nullptr, true, true, nullptr);
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(cv.At(22, 22), kWhite);                              // the wiped shape
  EXPECT_EQ(cv.At(33, 33), (std::vector<int>{127, 127, 127, 255}));  // its shadow on the target
}

TEST(RendererDraw, EffectLayerGoesThroughTheClipLayer) {
  DrawCanvas cv;
  EffectProbe probe;
  cv.surface.SetBitmapEffect(&EffectProbe::Callback, 0, &probe);
  cv.surface.AddClipRect(0, 0, 25, 64);
  cv.surface.SetFillColorBytes(255, 0, 0, 255);
  cv.surface.PenOff();
  cv.surface.RenderPath(3, nullptr, true, false, nullptr);
  cv.surface.ClipOff();
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(cv.At(22, 25), rgba(kRed));
  EXPECT_EQ(cv.At(27, 25), kWhite);
}

// A line from (10, 32) to (50, 32), 2 wide (rows 31 and 32): a head (scale 3: 24 long, 18 wide) puts
// ink in the rows 6 above and below the line only where it was switched on: the begin head at the
// path's last point x 50 (a path is drawn toward its begin head), the end head at its first point x 10.
TEST(RendererDraw, BeginHeadAtThePathsEndEndHeadAtItsStart) {
  const struct { bool begin, end; } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.begin) + " " + std::to_string(c.end));
    DrawCanvas cv;
    cv.path.Clear();
    cv.path.MoveTo(10, 32);
    cv.path.LineTo(50, 32);
    cv.surface.SetCurrentPath(&cv.path);
    cv.surface.SetPenWidth(2);
    cv.surface.SetPenArrowScale(3);
    if (c.begin) cv.surface.SetPenArrowBeginDefault();
    if (c.end) cv.surface.SetPenArrowEndDefault();
    cv.surface.RenderPath(2, nullptr, true, false, nullptr);
    auto inked = [&](int x0, int x1) {
      int n = 0;
      for (int y : {25, 26, 37, 38})
        for (int x = x0; x < x1; ++x) n += cv.At(x, y)[0] < 128 ? 1 : 0;
      return n;
    };
    // The left half holds the end head's rows, the right half the begin head's.
    EXPECT_EQ(inked(0, 30) > 0, c.end);
    EXPECT_EQ(inked(30, 64) > 0, c.begin);
  }
}

TEST(RendererDraw, ArrowHeadsAreDrawnAfterTheShadow) {
  std::vector<uint8_t> pictures[2];
  for (bool shadow : {false, true}) {
    DrawCanvas cv;
    cv.path.Clear();
    cv.path.MoveTo(10, 32);
    cv.path.LineTo(50, 32);
    cv.surface.SetCurrentPath(&cv.path);
    cv.surface.SetPenWidth(2);
    cv.surface.SetPenArrowScale(3);
    cv.surface.SetPenArrowEndDefault();
    cv.surface.SetShadowDrop(5);
    cv.surface.SetShadowTrack(0);  // up and left: the rows below the line see no shadow
    cv.surface.SetShadowBlur(0);
    cv.surface.RenderPath(2, nullptr, true, shadow, nullptr);
    for (int y = 34; y < 64; ++y)
      for (int x = 0; x < 64; ++x) pictures[shadow].push_back(cv.At(x, y)[0]);
    if (shadow) cv.Save("draw_arrow_shadow.png");
  }
  EXPECT_EQ(pictures[1], pictures[0]);
  // The head reaches below the line's own edge (33).
  bool head = false;
  for (uint8_t v : pictures[0]) head = head || v != 255;
  EXPECT_TRUE(head);
}

}  // namespace
}  // namespace rnd

namespace rnd {
namespace {

TEST(RendererHitMask, HitsFollowThePaintedParts) {
  struct Case {
    int mode;
    bool fill_on;
    uint8_t fill_area;
    bool inside, edge;
  } cases[] = {
      {3, true, 0, true, true},    // fill and stroke
      {2, true, 0, false, true},   // the outline only
      {2, true, 1, true, true},    // the fill area asked for
      {3, false, 1, true, true},   // fill off, area asked for
      {3, false, 0, false, true},  // fill off
  };
  for (const Case& c : cases) {
    DrawCanvas cv;
    cHitTest hit;
    hit.SetFillArea(c.fill_area);
    if (!c.fill_on) cv.surface.FillOff();
    cv.surface.RenderPath(c.mode, &hit, true, false, nullptr);
    EXPECT_EQ(hit.Test(25, 25), c.inside) << c.mode << c.fill_on << int(c.fill_area);
    EXPECT_EQ(hit.Test(20, 25), c.edge) << c.mode << c.fill_on << int(c.fill_area);
    EXPECT_FALSE(hit.Test(40, 25));
  }
}

TEST(RendererHitMask, IsRelativeToTheOrigin) {
  DrawCanvas cv;
  cv.surface.Detach();
  cv.surface.PresetOrigin(10, 5);
  ASSERT_TRUE(cv.Attach());
  cv.Square(20, 20, 30, 30);
  cv.surface.SetFillColorBytes(255, 0, 0, 255);
  cHitTest hit;
  cv.surface.RenderPath(1, &hit, true, false, nullptr);
  // The square lands at (30, 25)-(40, 35) on the target; the hit test answers in drawing coordinates.
  EXPECT_EQ(cv.At(32, 28), rgba(kRed));
  EXPECT_TRUE(hit.Test(22, 23));
  EXPECT_TRUE(hit.Test(29, 29));
  EXPECT_FALSE(hit.Test(32, 28));
  EXPECT_FALSE(hit.Test(12, 18));
}

TEST(RendererHitMask, IsCutByTheClipShapes) {
  DrawCanvas cv;
  cv.surface.AddClipRect(0, 0, 25, 64);
  cHitTest hit;
  cv.surface.RenderPath(1, &hit, true, false, nullptr);
  EXPECT_TRUE(hit.Test(22, 25));
  EXPECT_FALSE(hit.Test(27, 25));
}

TEST(RendererHitMask, IsDrawnInTargetPixelsWhileAnEffectLayerIsOpen) {
  DrawCanvas cv;
  EffectProbe probe;
  cv.surface.SetBitmapEffect(&EffectProbe::Callback, 4, &probe);
  cHitTest hit;
  cv.surface.RenderPath(1, &hit, true, false, nullptr);
  EXPECT_EQ(probe.calls, 1);
  EXPECT_TRUE(hit.Test(21, 21));
  EXPECT_TRUE(hit.Test(29, 29));
  EXPECT_FALSE(hit.Test(10, 10));
  EXPECT_EQ(cv.At(25, 25), kWhite);  // the default fill is white: the layer merged in place
}

}  // namespace
}  // namespace rnd

namespace rnd {
namespace {

// A black-to-white gradient, tied to the shape and fitted, spread over 0..100 in its own units.
template <class G>
std::unique_ptr<G> grey_ramp() {
  auto g = std::make_unique<G>();
  g->AddStopBytes(0, 0, 0.0, 0, 255);
  g->AddStopBytes(255, 255, 1.0, 255, 255);
  g->SetD1(0);
  g->SetD2(100);
  g->SetTieTo(1);
  g->SetFitTo(1);
  return g;
}

// Fills the rectangle (0, 0)-(w, h) with the gradient, pen off.
void fill_with(Canvas& cv, cGradient& g, double w, double h) {
  cv.surface.SetFillGradient(&g);
  cv.surface.PenOff();
  rect_path(cv.path, 0, 0, w, h);
  cv.surface.SetCurrentPath(&cv.path);
  cv.surface.RenderPath(1, nullptr, true, false, nullptr);
}

TEST(RendererGradient, TiedFittedLinearSpreadsOverTheShape) {
  Canvas cv(220, 20);
  auto g = grey_ramp<cGradientLinearX>();
  fill_with(cv, *g, 200, 20);
  const img::rChannelOrder& o = *cv.bmp->Order();
  int worst = 0;
  for (int x = 0; x < 200; ++x) {
    // The pixel centre's share of 0..200 picks one of 256 colours.
    const int want = int(std::min(255.0, std::floor((x + 0.5) / 200.0 * 256.0)));
    worst = std::max(worst, std::abs(int(pixel(*cv.bmp, x, 10)[o.r]) - want));
  }
  EXPECT_LE(worst, 2);
  EXPECT_EQ(pixel(*cv.bmp, 210, 10)[o.a], 0);  // nothing past the shape
  cv.Save("gradient_linear_x.png");
}

TEST(RendererGradient, UntiedGradientSpansTheTarget) {
  Canvas cv(100, 10);
  auto g = grey_ramp<cGradientLinearX>();
  g->SetTieTo(0);
  cv.surface.SetFillGradient(g.get());
  cv.surface.PenOff();
  rect_path(cv.path, 50, 0, 100, 10);
  cv.surface.SetCurrentPath(&cv.path);
  cv.surface.RenderPath(1, nullptr, true, false, nullptr);
  const img::rChannelOrder& o = *cv.bmp->Order();
  // The colours stay where the target puts them: pixel x takes (x + 0.5) / 100 of the ramp.
  for (int x : {50, 75, 99}) {
    const int want = int(std::min(255.0, std::floor((x + 0.5) / 100.0 * 256.0)));
    EXPECT_NEAR(pixel(*cv.bmp, x, 5)[o.r], want, 2) << x;
  }
  EXPECT_EQ(pixel(*cv.bmp, 40, 5)[o.a], 0);
}

TEST(RendererGradient, FittedRadialOnAWideBoxIsAnEllipse) {
  Canvas cv(100, 50);
  auto g = grey_ramp<cGradientRadial>();
  fill_with(cv, *g, 100, 50);
  const img::rChannelOrder& o = *cv.bmp->Order();
  // Reference radii 50 across and 25 down: the value is the elliptic distance from the centre.
  int worst = 0;
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 100; ++x) {
      const double dx = (x + 0.5 - 50.0) / 50.0, dy = (y + 0.5 - 25.0) / 25.0;
      const int want = int(std::min(255.0, std::floor(std::sqrt(dx * dx + dy * dy) * 256.0)));
      worst = std::max(worst, std::abs(int(pixel(*cv.bmp, x, y)[o.r]) - want));
    }
  }
  // The gradient measures distances in 1/16 pixel of its own space (1/8 of a pixel down here).
  EXPECT_LE(worst, 8);
  cv.Save("gradient_radial_fit.png");
}

TEST(RendererDraw, AMagnifiedEffectLayerStaysTheTargetGrownByTheBorder) {
  // A 20-unit square magnified to cover the 64-pixel target many times over, drawn as a shape and as an
  // SVG picture, with a border of 3: the layer is the target grown by 3 pixels on each side, however
  // large the magnification (a border magnified with it asked for layers of gigabytes, and near 1e9 a
  // width beyond int was cast before any check). Every target pixel comes out red.
  const std::string picture =
      "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
      "<rect x='0' y='0' width='20' height='20' fill='#ff0000'/></svg>";
  for (double scale : {1e2, 1e4, 1e9}) {
    for (bool svg_road : {false, true}) {
      SCOPED_TRACE(testing::Message() << scale << (svg_road ? " svg" : " shape"));
      DrawCanvas cv;
      cImageSVG svg;
      ASSERT_TRUE(svg_test::open_text(svg, picture));
      EffectProbe probe;
      cv.surface.SetBitmapEffect(&EffectProbe::Callback, 3, &probe);
      cv.surface.SetFillColorBytes(255, 0, 0, 255);
      cv.surface.PenOff();
      cv.surface.Scale(scale, scale);
      if (svg_road) {
        cv.surface.DrawSVG(&svg, nullptr, 0, 0, nullptr);
      } else {
        cv.surface.Rectangle(nullptr, 0, 0, 20, 20);
      }
      EXPECT_EQ(probe.calls, 1);
      EXPECT_EQ(probe.width, 64 + 2 * 3);
      EXPECT_EQ(probe.height, 64 + 2 * 3);
      EXPECT_EQ(cv.At(0, 0), rgba(kRed));
      EXPECT_EQ(cv.At(63, 63), rgba(kRed));
    }
  }
}

}  // namespace
}  // namespace rnd
