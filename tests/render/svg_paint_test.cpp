// The SVG painter: where a picture lands (placement, fitting into a box, bounds), what it paints with
// (element colours, gradients, the override colour, the fill rule, strokes), that it leaves the
// picture as it was, and pictures compared with librsvg, an independent renderer of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "raster/ras_conv_curve.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_gradient.h"
#include "render/pmk_svg.h"
#include "render/pmk_svg_cull.h"
#include "tests/render/renderer_canvas.h"
#include "tests/render/svg_peers.h"
#include "tests/render/svg_test_support.h"

namespace {

using render_test::Canvas;
using rnd::cImageSVG;

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

Rgba at(Canvas& c, int x, int y) {
  const uint8_t* p = render_test::pixel(*c.bmp, x, y);
  const img::rChannelOrder& o = *c.bmp->Order();
  return {p[o.r], p[o.g], p[o.b], p[o.a]};
}

// The box of the pixels whose alpha is not 0: left, top, right, bottom (exclusive), or all 0.
pmk::rRectD painted_box(Canvas& c) {
  int l = c.bmp->Width(), t = c.bmp->Height(), r = 0, b = 0;
  for (int y = 0; y < c.bmp->Height(); ++y)
    for (int x = 0; x < c.bmp->Width(); ++x)
      if (at(c, x, y).a != 0) l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
  pmk::rRectD box;
  box.Init();
  if (r > 0) box.left = l, box.top = t, box.right = r, box.bottom = b;
  return box;
}

void expect_box(const pmk::rRectD& box, double l, double t, double r, double b, const char* what) {
  EXPECT_NEAR(box.left, l, 1e-9) << what;
  EXPECT_NEAR(box.top, t, 1e-9) << what;
  EXPECT_NEAR(box.right, r, 1e-9) << what;
  EXPECT_NEAR(box.bottom, b, 1e-9) << what;
}

std::string svg_doc(const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'>" + body + "</svg>";
}

// A picture read from body and painted at (x, y) on a w x h canvas of its own.
struct Painted {
  Painted(const std::string& body, int w, int h, double x = 0, double y = 0, rnd::cHitTest* hit = nullptr)
      : cv(w, h) {
    opened = svg_test::open_text(svg, svg_doc(body));
    cv.surface.DrawSVG(&svg, nullptr, x, y, hit);
  }
  cImageSVG svg;
  Canvas cv;
  bool opened;
};

// A red rectangle whose box is (10, 20)-(110, 70): 100 x 50, so 2:1.
const char* kRect = "<rect x='10' y='20' width='100' height='50' fill='#ff0000'/>";

TEST(SvgPaint, PictureBoxTopLeftLandsOnThePoint) {
  cImageSVG svg;
  ASSERT_TRUE(svg_test::open_text(svg, svg_doc(kRect)));
  const struct {
    double x, y;
  } cases[] = {{0, 0}, {5, 7}, {-20, 3}};
  for (const auto& c : cases) {
    Canvas cv(130, 90);
    cv.surface.DrawSVG(&svg, nullptr, c.x, c.y, nullptr);
    // The edges fall on pixel edges, so coverage is exact.
    const pmk::rRectD painted = painted_box(cv);
    expect_box(painted, std::max(0.0, c.x), c.y, c.x + 100, c.y + 50, "painted");
    EXPECT_EQ(at(cv, int(std::max(0.0, c.x)), int(c.y)), (Rgba{255, 0, 0, 255}));
    pmk::rRectD bounds;
    cv.surface.GetSVGBounds(&svg, nullptr, c.x, c.y, true, bounds);
    expect_box(bounds, c.x, c.y, c.x + 100, c.y + 50, "bounds");
  }
}

TEST(SvgPaint, BoxSizesKeepTheAspectWhenOneSideIsZero) {
  cImageSVG svg;
  ASSERT_TRUE(svg_test::open_text(svg, svg_doc(kRect)));
  const struct {
    double w, h;
    double painted_w, painted_h;  // natural size when both are 0
    bool box_zero;
  } cases[] = {
      {200, 0, 200, 100, false}, {0, 30, 60, 30, false}, {40, 40, 40, 40, false}, {0, 0, 100, 50, true},
      {-5, 0, 100, 50, true},
  };
  for (const auto& c : cases) {
    Canvas cv(220, 120);
    cv.surface.DrawSVGBox(&svg, nullptr, 3, 4, c.w, c.h);
    expect_box(painted_box(cv), 3, 4, 3 + c.painted_w, 4 + c.painted_h, "painted");
    pmk::rRectD box;
    cv.surface.GetSVGBoxBounds(&svg, false, 3, 4, c.w, c.h, box);
    if (c.box_zero) {
      expect_box(box, 0, 0, 0, 0, "box");
    } else {
      expect_box(box, 3, 4, 3 + c.painted_w, 4 + c.painted_h, "box");
    }
  }
}

TEST(SvgPaint, FullBoundsFollowTheStackAndBaseMatrixLikeThePixels) {
  cImageSVG svg;
  ASSERT_TRUE(svg_test::open_text(svg, svg_doc(kRect)));
  Canvas cv(200, 200);
  cv.surface.Translate(10, 6);
  cv.surface.Scale(1.5, 2);
  rnd::rAffineMatrix base;
  rnd::affine_translate(base, 4, 2);
  cv.surface.SetMatrix(base, true);
  cv.surface.DrawSVG(&svg, nullptr, 0, 0, nullptr);
  pmk::rRectD full, plain;
  cv.surface.GetSVGBounds(&svg, nullptr, 0, 0, true, full);
  cv.surface.GetSVGBounds(&svg, nullptr, 0, 0, false, plain);
  // The scale acts first, then the translation, then the base matrix: (0, 0) lands on (10 * 1.5 + 4,
  // 6 * 2 + 2), and the 100 x 50 box becomes 150 x 100.
  expect_box(full, 19, 14, 19 + 150, 14 + 100, "full");
  expect_box(plain, 0, 0, 100, 50, "plain");
  expect_box(painted_box(cv), 19, 14, 169, 114, "painted");
}

TEST(SvgPaint, MatrixActsBeforeThePlacementOfTheUnscaledBox) {
  cImageSVG svg;
  ASSERT_TRUE(svg_test::open_text(svg, svg_doc(kRect)));
  Canvas cv(240, 150);
  rnd::rAffineMatrix m;
  rnd::affine_scale(m, 2, 2);
  cv.surface.DrawSVG(&svg, &m, 0, 0, nullptr);
  // The box (10, 20)-(110, 70) doubles to (20, 40)-(220, 140), then moves by (0 - 10, 0 - 20).
  pmk::rRectD bounds;
  cv.surface.GetSVGBounds(&svg, &m, 0, 0, true, bounds);
  expect_box(bounds, 10, 20, 210, 120, "bounds");
  expect_box(painted_box(cv), 10, 20, 210, 120, "painted");
}

TEST(SvgPaint, PerspectiveEntriesMapThePictureAndItsGradients) {
  cImageSVG svg;
  ASSERT_TRUE(svg_test::open_text(
      svg, svg_doc("<defs><linearGradient id='h' gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='100' y2='0'>"
                   "<stop offset='0' stop-color='#000000'/><stop offset='1' stop-color='#ffffff'/>"
                   "</linearGradient></defs><rect x='0' y='0' width='100' height='50' fill='url(#h)'/>")));
  Canvas cv(130, 80);
  const double quad[8] = {10, 10, 110, 10, 90, 60, 30, 60};
  cv.surface.AddPerspective(quad, 0, 0, 100, 50);
  cv.surface.DrawSVG(&svg, nullptr, 0, 0, nullptr);
  cv.Save("svg_paint_perspective.png");
  pmk::rRectD bounds;
  cv.surface.GetSVGBounds(&svg, nullptr, 0, 0, true, bounds);
  expect_box(bounds, 10, 10, 110, 60, "bounds");
  expect_box(painted_box(cv), 10, 10, 110, 60, "painted");
  // Along the top edge the ramp still runs from black to white, left to right.
  int last = -1;
  for (int x = 12; x < 108; x += 4) {
    const int r = at(cv, x, 11).r;
    EXPECT_GE(r, last) << x;
    last = r;
  }
  EXPECT_LT(at(cv, 12, 11).r, 16);
  EXPECT_GT(at(cv, 107, 11).r, 239);
}

TEST(SvgPaint, GradientsSpanTheElementsBoxUnlessInUserSpace) {
  // x2='1' in the default objectBoundingBox units: the ramp runs across the whole 160 px rectangle,
  // not over its first pixel. The same ramp in user space with percentages of the 200-wide view runs
  // from x 20 to 180.
  struct Case {
    const char* gradient;
    double from, to;  // where the ramp begins and ends
  };
  const Case cases[] = {
      {"<linearGradient id='d' x2='1'>", 20, 180},
      {"<linearGradient id='d'>", 20, 180},
      {"<linearGradient id='d' x1='25%' x2='75%'>", 60, 140},
      {"<linearGradient id='d' gradientUnits='userSpaceOnUse' x1='10%' x2='90%'>", 20, 180},
      {"<linearGradient id='d' gradientUnits='userSpaceOnUse' x1='60' x2='140'>", 60, 140},
  };
  for (const Case& c : cases) {
    Painted p(
        std::string("<defs>") + c.gradient +
            "<stop offset='0' stop-color='#000000'/><stop offset='1' stop-color='#ffffff'/></linearGradient>"
            "</defs><rect x='20' y='0' width='160' height='10' fill='url(#d)'/>",
        200, 10, 20, 0);
    ASSERT_TRUE(p.opened) << c.gradient;
    for (int x = 20; x < 180; x += 7) {
      const double t = std::clamp((x + 0.5 - c.from) / (c.to - c.from), 0.0, 1.0);
      // The 256-colour table read by truncation lags by up to two levels.
      EXPECT_NEAR(at(p.cv, x, 5).r, 255 * t, 3.0) << c.gradient << " at " << x;
    }
  }
}

TEST(SvgPaint, ObjectBoundingBoxGradientOnALineWithoutHeightPaintsNothing) {
  Painted p(
      "<defs><linearGradient id='d'><stop offset='0' stop-color='#f00'/></linearGradient></defs>"
      "<line x1='0' y1='5' x2='20' y2='5' stroke='url(#d)' stroke-width='4'/>"
      "<line x1='0' y1='5' x2='20' y2='5' stroke='#00f' stroke-width='2'/>",
      20, 10, 0, 5);
  ASSERT_TRUE(p.opened);
  EXPECT_EQ(at(p.cv, 10, 3).a, 0) << "the gradient stroke, 3..7, is not painted";
  EXPECT_EQ(at(p.cv, 10, 4), (Rgba{0, 0, 255, 255})) << "the blue one, 4..6, is";
}

TEST(SvgPaint, NilAndUnloadedPicturesPaintNothingAndHaveNoBox) {
  cImageSVG unloaded;
  Canvas cv(20, 20);
  cv.Pattern();
  const auto before = cv.Bytes();
  cv.surface.DrawSVG(nullptr, nullptr, 0, 0, nullptr);
  cv.surface.DrawSVG(&unloaded, nullptr, 0, 0, nullptr);
  cv.surface.DrawSVGBox(&unloaded, nullptr, 0, 0, 10, 10);
  EXPECT_EQ(cv.Bytes(), before);
  pmk::rRectD box;
  box.left = box.top = box.right = box.bottom = 9;
  cv.surface.GetSVGBounds(&unloaded, nullptr, 3, 3, true, box);
  expect_box(box, 0, 0, 0, 0, "unloaded");
  box.left = 9;
  cv.surface.GetSVGBoxBounds(nullptr, false, 3, 3, 10, 10, box);
  expect_box(box, 0, 0, 0, 0, "nil");
}

const char* kGradients =
    "<defs>"
    "<linearGradient id='v' gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='0' y2='100'>"
    "<stop offset='0' stop-color='#000000'/><stop offset='1' stop-color='#ffffff'/></linearGradient>"
    "<radialGradient id='c' gradientUnits='userSpaceOnUse' cx='50' cy='50' r='50'>"
    "<stop offset='0' stop-color='#ffffff'/><stop offset='1' stop-color='#0000ff'/></radialGradient>"
    "</defs>";

TEST(SvgPaint, VerticalLinearGradientPaintsHorizontalBands) {
  Painted p(std::string(kGradients) + "<rect x='0' y='0' width='100' height='100' fill='url(#v)'/>", 100, 100);
  ASSERT_TRUE(p.opened);
  Canvas& cv = p.cv;
  for (int y = 0; y < 100; y += 9) {
    const Rgba left = at(cv, 0, y);
    EXPECT_EQ(at(cv, 57, y), left) << y;
    EXPECT_EQ(at(cv, 99, y), left) << y;
    // A grey ramp from black at y = 0 to white at y = 100, sampled at pixel centres; the 256-colour
    // table is read by truncation, so a row may lag its exact value by up to two levels.
    const double expected = (y + 0.5) / 100.0 * 255.0;
    EXPECT_NEAR(left.r, expected, 3.0) << y;
    EXPECT_EQ(left.r, left.g);
    EXPECT_EQ(left.a, 255);
  }
}

TEST(SvgPaint, RadialGradientPaintsCirclesAroundItsCentre) {
  Painted p(std::string(kGradients) + "<rect x='0' y='0' width='100' height='100' fill='url(#c)'/>", 100, 100);
  ASSERT_TRUE(p.opened);
  Canvas& cv = p.cv;
  // Pixel centres at the same distance from (50, 50) in the four directions and on a diagonal.
  for (int d = 3; d < 50; d += 7) {
    const Rgba east = at(cv, 50 + d, 50);
    for (const Rgba& p : {at(cv, 49 - d, 50), at(cv, 50, 50 + d), at(cv, 50, 49 - d)}) {
      EXPECT_NEAR(p.r, east.r, 1) << d;
      EXPECT_NEAR(p.b, east.b, 1) << d;
    }
    // White fading to blue with the distance from the centre: red falls from 255 to 0.
    const double dist = (d + 0.5) / 50.0;
    EXPECT_NEAR(east.r, 255.0 * (1 - dist), 4.0) << d;
  }
  // Beyond the radius: padded with the table's last colour, the last stop within the table's rounding.
  const Rgba corner = at(cv, 1, 1);
  EXPECT_LE(corner.r, 1);
  EXPECT_EQ(corner.b, 255);
}

TEST(SvgPaint, OverrideColourPaintsEveryElementAndBeatsGradients) {
  cImageSVG svg;
  ASSERT_TRUE(svg_test::open_text(
      svg, svg_doc(std::string(kGradients) + "<rect x='0' y='0' width='40' height='40' fill='url(#c)'/>" +
                   "<rect x='50' y='0' width='40' height='40' fill='#00ff00' stroke='#000000' stroke-width='4'/>")));
  Canvas cv(100, 50);
  cv.surface.SetSVGColorARGB(0xFF123456);
  cv.surface.DrawSVG(&svg, nullptr, 0, 0, nullptr);
  const Rgba blue{0x12, 0x34, 0x56, 255};
  for (const auto& [x, y] : {std::pair{20, 20}, {1, 38}, {70, 20}, {50, 20}, {89, 39}}) EXPECT_EQ(at(cv, x, y), blue);
  // Alpha 0 means no override: the element's own colour again.
  Canvas plain(100, 50);
  plain.surface.SetSVGColorARGB(0x00123456);
  plain.surface.DrawSVG(&svg, nullptr, 0, 0, nullptr);
  EXPECT_EQ(at(plain, 70, 20), (Rgba{0, 255, 0, 255}));
}

// Bytes of every record of the picture, the gradients without their ramps, and the outlines.
std::string picture_state(cImageSVG& svg) {
  std::string s;
  rnd::cSVGAttributes* attrs = svg.GetAttributes();
  for (void* e = attrs->First(); e != nullptr; e = attrs->Next(e)) {
    s.append(static_cast<const char*>(e), sizeof(rnd::rSVGAttr));
    s += svg_test::outline(*svg.GetPath(), static_cast<rnd::rSVGAttr*>(e)->mIndex);
  }
  for (rnd::rSVGGradient* g : svg_test::gradients(svg)) {
    rnd::rSVGGradient copy;
    std::memcpy(static_cast<void*>(&copy), g, sizeof copy);
    copy.mRamp = nullptr;
    s.append(reinterpret_cast<const char*>(&copy), sizeof copy);
    s += svg_test::stops(*g);
  }
  pmk::rRectD b;
  svg.GetBounds(b);
  s.append(reinterpret_cast<const char*>(&b), sizeof b);
  return s;
}

TEST(SvgPaint, PaintingLeavesThePictureAsItWasButForTheCachedRamps) {
  cImageSVG svg;
  ASSERT_TRUE(svg_test::open_text(
      svg, svg_doc(std::string(kGradients) +
                   "<g transform='rotate(10)'><circle cx='50' cy='50' r='30' fill='url(#c)' stroke='url(#v)'/></g>")));
  const std::string before = picture_state(svg);
  const auto gs = svg_test::gradients(svg);
  ASSERT_EQ(gs.size(), 2u);
  EXPECT_EQ(gs[0]->mRamp, nullptr);
  EXPECT_EQ(gs[1]->mRamp, nullptr);
  Canvas cv(120, 120);
  cv.surface.DrawSVG(&svg, nullptr, 3, 3, nullptr);
  EXPECT_EQ(picture_state(svg), before);
  ASSERT_NE(gs[0]->mRamp, nullptr);
  ASSERT_NE(gs[1]->mRamp, nullptr);
  rnd::cGradientColorRamp* ramp = gs[1]->mRamp;
  const auto first = cv.Bytes();
  Canvas again(120, 120);
  again.surface.DrawSVG(&svg, nullptr, 3, 3, nullptr);
  EXPECT_EQ(gs[1]->mRamp, ramp);  // made once, kept for later paintings
  EXPECT_EQ(again.Bytes(), first);
}

TEST(SvgPaint, GradientWithoutStopsPaintsNothingButStillHits) {
  rnd::cHitTest hit;
  Painted p("<defs><linearGradient id='e' gradientUnits='userSpaceOnUse' x1='0' x2='10'/></defs>"
            "<rect x='10' y='10' width='20' height='20' fill='url(#e)'/>",
            40, 40, 10, 10, &hit);
  ASSERT_TRUE(p.opened);
  EXPECT_EQ(painted_box(p.cv).right, 0.0);
  EXPECT_TRUE(hit.Test(20, 20));
  EXPECT_FALSE(hit.Test(35, 20));
}

TEST(SvgPaint, HitTestFollowsFillsAndStrokes) {
  rnd::cHitTest hit;
  Painted p("<rect x='0' y='0' width='20' height='20' fill='#ff0000'/>"
            "<line x1='40' y1='10' x2='80' y2='10' stroke='#000000' stroke-width='6'/>",
            100, 40, 0, 7, &hit);
  ASSERT_TRUE(p.opened);
  EXPECT_TRUE(hit.Test(10, 17));
  EXPECT_TRUE(hit.Test(60, 15));  // the line lies at y 17, its stroke 14..20
  EXPECT_FALSE(hit.Test(30, 17));
  EXPECT_FALSE(hit.Test(60, 30));
}

TEST(SvgPaint, RoundCapsAreFlattenedForTheirSizeOnTheTarget) {
  // A line 1 long and 2 wide with round caps is a stadium of area 2 + pi; under a surface scale of 20
  // it covers 400 times that in pixels. Exact area coverage leaves only the flattening of the two
  // half circles, which at a quarter of a target pixel costs well under 1 %.
  cImageSVG svg;
  ASSERT_TRUE(svg_test::open_text(
      svg, svg_doc("<line x1='5' y1='5' x2='6' y2='5' stroke='#000000' stroke-width='2' stroke-linecap='round'/>")));
  Canvas cv(80, 60);
  cv.surface.Scale(20, 20);
  cv.surface.DrawSVG(&svg, nullptr, 1.5, 1.5, nullptr);
  double area = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) area += at(cv, x, y).a / 255.0;
  EXPECT_NEAR(area, 400 * (2 + M_PI), 400 * (2 + M_PI) * 0.01);
}

TEST(SvgPaint, ClipShapesCutThePicture) {
  cImageSVG svg;
  ASSERT_TRUE(svg_test::open_text(svg, svg_doc(kRect)));
  Canvas cv(120, 60);
  cv.surface.ClearBytes(255, 255, 255, 255);
  cv.surface.AddClipRect(0, 0, 50, 60);
  cv.surface.DrawSVG(&svg, nullptr, 0, 0, nullptr);
  cv.surface.ClipOff();
  const Rgba red{255, 0, 0, 255}, white{255, 255, 255, 255};
  EXPECT_EQ(at(cv, 0, 0), red);
  EXPECT_EQ(at(cv, 49, 49), red);
  EXPECT_EQ(at(cv, 50, 10), white);
  EXPECT_EQ(at(cv, 99, 49), white);
}

// Counts its calls and keeps the layer's size.
struct EffectProbe {
  int calls = 0;
  int w = 0, h = 0;
  static void Run(img::cBitmap* bitmap, bool&, void* user) {
    auto* p = static_cast<EffectProbe*>(user);
    ++p->calls;
    p->w = bitmap->Width();
    p->h = bitmap->Height();
  }
};

TEST(SvgPaint, EffectLayerCollectsTheWholePictureOnce) {
  cImageSVG svg;
  ASSERT_TRUE(svg_test::open_text(
      svg, svg_doc(std::string(kGradients) + kRect + "<rect x='60' y='40' width='20' height='20' fill='#0000ff'/>" +
                   "<circle cx='30' cy='45' r='15' fill='url(#c)'/>")));
  Canvas plain(140, 100), layered(140, 100);
  plain.surface.DrawSVG(&svg, nullptr, 5, 5, nullptr);
  EffectProbe probe;
  layered.surface.SetBitmapEffect(&EffectProbe::Run, 3, &probe);
  layered.surface.DrawSVG(&svg, nullptr, 5, 5, nullptr);
  EXPECT_EQ(probe.calls, 1);
  // The picture's box (100 x 50) grown by the border of 3 on each side; the border goes through the
  // surface's length scaling, whose rounding may add a pixel on either side.
  EXPECT_GE(probe.w, 106);
  EXPECT_LE(probe.w, 108);
  EXPECT_GE(probe.h, 56);
  EXPECT_LE(probe.h, 58);
  // The gradient is mapped into the layer's own coordinates: the same colours land on the same pixels.
  const auto a = layered.Bytes(), b = plain.Bytes();
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  EXPECT_LE(worst, 1);
}

TEST(SvgPaint, LineJoinsAreDrawnAsSvgDrawsThem) {
  // A right-angled corner 10 wide turning at (30, 25): its outer corner square is (30, 20)-(35, 25),
  // seen at two pixels: (34, 20), which only a miter reaches, and (33, 22), inside a round join but
  // cut off by a bevel. A miter longer than the limit (sqrt 2 here) is a bevel.
  struct Case {
    const char* join;
    bool tip, inside;
  };
  const Case cases[] = {{"stroke-linejoin='miter'", true, true},
                        {"", true, true},
                        {"stroke-linejoin='round'", false, true},
                        {"stroke-linejoin='bevel'", false, false},
                        {"stroke-linejoin='miter' stroke-miterlimit='1.2'", false, false},
                        {"stroke-linejoin='miter-clip' stroke-miterlimit='1.2'", false, false},  // as miter
                        {"stroke-linejoin='arcs'", true, true}};
  for (const Case& c : cases) {
    cImageSVG svg;
    ASSERT_TRUE(svg_test::open_text(
        svg,
        svg_doc(std::string("<path d='M10 25 L30 25 L30 45' fill='none' stroke='#000' stroke-width='10' ") +
                c.join + "/>")));
    Canvas cv(50, 50);
    pmk::rRectD b;
    svg.GetBounds(b);
    cv.surface.DrawSVG(&svg, nullptr, b.left, b.top, nullptr);
    EXPECT_EQ(at(cv, 34, 20).a != 0, c.tip) << c.join;
    EXPECT_EQ(at(cv, 33, 22).a != 0, c.inside) << c.join;
    EXPECT_EQ(at(cv, 20, 25).a, 255) << c.join;
  }
}

// ---- hostile outlines ----

// 20 arcs of radius 1e15 in a few hundred bytes: each large arc sweeps a circle far larger than any
// target.
std::string huge_arcs() {
  std::string d = "M1 1";
  for (int i = 0; i < 20; ++i)
    d += " A1e15 1e15 0 1 1 " + std::to_string(2 + i) + " " + std::to_string(1 + i % 3);
  return svg_doc("<path d='" + d + "' fill='#345' stroke='#000' stroke-width='2'/>");
}

TEST(SvgPaint, HugeCurvesAreFlattenedOnlyWhereTheyReachTheTarget) {
  cImageSVG svg;
  ASSERT_TRUE(svg_test::open_text(svg, huge_arcs()));
  pmk::rRectD b;
  svg.GetBounds(b);
  EXPECT_TRUE(std::isfinite(b.left) && std::isfinite(b.right) && std::isfinite(b.top) &&
              std::isfinite(b.bottom));
  // The points the flattener gives for the path with a 64-pixel target, and with no target at all:
  // the budget alone.
  auto points = [&](bool culled) {
    rnd::tSVGCurveCull cull(*svg.GetPath());
    if (culled) {
      cull.cull_box(-1, -1, 65, 65, 1.0);
    } else {
      cull.no_cull_box(1.0);
    }
    ras::conv_curve<rnd::tSVGCurveCull> curve(cull);
    curve.rewind(static_cast<rnd::rSVGAttr*>(svg.GetAttributes()->First())->mIndex);
    unsigned n = 0;
    double x, y;
    while (!ras::is_stop(curve.vertex(&x, &y))) ++n;
    return n;
  };
  EXPECT_LT(points(true), 20000u);
  EXPECT_LT(points(false), unsigned(rnd::tSVGCurveCull::kPathPoints) + 200u)
      << "one budget for the whole path";
  Canvas cv(64, 64);
  cv.surface.DrawSVG(&svg, nullptr, b.left, b.top, nullptr);
}

TEST(SvgPaint, CullingLeavesTheVisiblePixelsAsTheyWere) {
  // A circle of radius 1000, filled and stroked, seen through a 100 x 100 target and through one
  // that holds it whole: the common corner must agree. Both flatten to a quarter pixel of the
  // outline, in pieces that differ, so an edge may move by up to that: 64 levels at most, a few on
  // average.
  const std::string text = svg_doc(
      "<circle cx='1040' cy='50' r='1000' fill='#2a6' stroke='#024' stroke-width='12'/>"
      "<path d='M0 60 C 900 -800 -800 900 60 0' fill='none' stroke='#a20' stroke-width='3'/>");
  cImageSVG svg;
  ASSERT_TRUE(svg_test::open_text(svg, text));
  pmk::rRectD b;
  svg.GetBounds(b);
  Canvas small(100, 100), whole(2100, 2100);
  small.surface.DrawSVG(&svg, nullptr, b.left, b.top, nullptr);
  whole.surface.DrawSVG(&svg, nullptr, b.left, b.top, nullptr);
  int worst = 0, painted = 0;
  double sum = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const Rgba p = at(small, x, y), q = at(whole, x, y);
      const int d =
          std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
      worst = std::max(worst, d);
      sum += d;
      painted += p.a != 0;
    }
  }
  EXPECT_LE(worst, 64);
  EXPECT_LT(sum / 10000, 0.5);
  EXPECT_GT(painted, 5000) << "the corner holds the circle's rim and inside and the curve";
  small.Save("svg_paint_culled_corner.png");
}

// ---- against librsvg ----

using svg_peers::compare;
using svg_peers::Difference;
using svg_peers::render_rsvg;
using svg_peers::Rendered;

Rendered render_ours(cImageSVG& svg, int w, int h) {
  Canvas cv(w, h);
  cv.surface.ClearBytes(255, 255, 255, 255);
  pmk::rRectD b;
  svg.GetBounds(b);
  // At the box's own top-left corner the placement moves nothing: user units are pixels, as for librsvg.
  cv.surface.DrawSVG(&svg, nullptr, b.left, b.top, nullptr);
  Rendered out{w, h, {}};
  out.rgba.resize(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgba p = at(cv, x, y);
      uint8_t* q = &out.rgba[(size_t(y) * w + x) * 4];
      q[0] = uint8_t(p.r), q[1] = uint8_t(p.g), q[2] = uint8_t(p.b), q[3] = uint8_t(p.a);
    }
  return out;
}

void save_side_by_side(const Rendered& ours, const Rendered& theirs, const std::string& name) {
  svg_peers::save_side_by_side({&ours, &theirs}, "svg_paint_" + name);
}

struct Picture {
  const char* name;
  std::string body;
  bool even_odd;  // paint with the record's even-odd flag set, whatever the attribute said
};

// Hand-written pictures in user units (no unit letters, gradients in user space) so that both
// renderers read the same geometry.
const Picture kPictures[] = {
    {"gradients",
     "<defs>"
     "<linearGradient id='l' gradientUnits='userSpaceOnUse' x1='20' y1='20' x2='60' y2='50' spreadMethod='reflect'>"
     "<stop offset='0' stop-color='#ff0000'/><stop offset='0.5' stop-color='#ffff00'/>"
     "<stop offset='1' stop-color='#0000ff'/></linearGradient>"
     "<radialGradient id='r' gradientUnits='userSpaceOnUse' cx='150' cy='60' r='20' fx='150' fy='60' "
     "spreadMethod='repeat'><stop offset='0' stop-color='#ffffff'/><stop offset='1' stop-color='#008000'/>"
     "</radialGradient>"
     "<radialGradient id='f' gradientUnits='userSpaceOnUse' cx='60' cy='150' r='45' fx='40' fy='130'>"
     "<stop offset='0' stop-color='#ffffff'/><stop offset='0.6' stop-color='#ff8000'/>"
     "<stop offset='1' stop-color='#800000'/></radialGradient>"
     "<linearGradient id='t' gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='30' y2='0' "
     "gradientTransform='rotate(45 150 150)' spreadMethod='repeat'>"
     "<stop offset='0' stop-color='#000080'/><stop offset='1' stop-color='#80ffff'/></linearGradient>"
     "</defs>"
     "<rect x='5' y='5' width='90' height='90' fill='url(#l)'/>"
     "<circle cx='150' cy='50' r='45' fill='url(#r)'/>"
     "<ellipse cx='55' cy='150' rx='50' ry='45' fill='url(#f)'/>"
     "<rect x='110' y='110' width='85' height='85' rx='10' ry='10' fill='url(#t)'/>",
     false},
    {"strokes",
     "<polyline points='15,60 45,15 75,60' fill='none' stroke='#000080' stroke-width='12'/>"
     "<polyline points='95,60 125,15 155,60' fill='none' stroke='#008000' stroke-width='12' "
     "stroke-linejoin='round' stroke-linecap='round'/>"
     "<polyline points='15,130 45,85 75,130' fill='none' stroke='#800000' stroke-width='12' "
     "stroke-linejoin='bevel' stroke-linecap='square'/>"
     "<path d='M95 130 C110 70 150 150 185 90' fill='none' stroke='#ff8000' stroke-width='8' "
     "stroke-linecap='round'/>"
     "<path d='M20 190 L60 150 L100 190' fill='#ffff80' stroke='#000000' stroke-width='3' "
     "stroke-miterlimit='1'/>"
     "<line x1='120' y1='190' x2='190' y2='150' stroke='#0000ff' stroke-width='5' stroke-opacity='0.5'/>",
     false},
    {"groups",
     "<g transform='translate(100,100)'>"
     "<g transform='rotate(30)'><rect x='-60' y='-20' width='120' height='40' fill='#4080ff' "
     "fill-opacity='0.7' stroke='#002060' stroke-width='2'/>"
     "<g transform='scale(0.5)' style='fill:#ff4040; stroke:#400000; stroke-width:4'>"
     "<ellipse cx='0' cy='-120' rx='60' ry='30'/><circle cx='0' cy='120' r='40' fill='#40c040'/></g></g>"
     "<g transform='skewX(20)'><rect x='-90' y='60' width='50' height='30' fill='#c000c0'/></g></g>"
     "<path d='M10 10 h40 v40 h-40 z M20 20 v20 h20 v-20 z' fill='#202020'/>",
     false},
    {"evenodd",
     "<path d='M100 10 L153 175 L13 73 L187 73 L47 175 Z' fill='#ff0080' fill-rule='evenodd'/>"
     "<path d='M20 20 h60 v60 h-60 z M40 40 h20 v20 h-20 z' fill='#0080ff' fill-rule='evenodd'/>",
     true},
};

TEST(SvgPaint, PicturesMatchLibrsvg) {
  for (const Picture& p : kPictures) {
    const std::string text = svg_doc(p.body);
    cImageSVG svg;
    ASSERT_TRUE(svg_test::open_text(svg, text)) << p.name << " " << svg_test::first_failure(svg);
    if (p.even_odd) {
      rnd::cSVGAttributes* attrs = svg.GetAttributes();
      for (void* e = attrs->First(); e != nullptr; e = attrs->Next(e)) static_cast<rnd::rSVGAttr*>(e)->mEvenOdd = 1;
    }
    const Rendered ours = render_ours(svg, 200, 200);
    const Rendered theirs = render_rsvg(text, 200, 200);
    save_side_by_side(ours, theirs, p.name);
    const Difference d = compare(ours, theirs);
    // Both renderers compute exact area coverage; what remains is curve flattening (a quarter pixel
    // here, a tenth in cairo), the 256-colour gradient table and 8-bit rounding. They move edge pixels
    // and gradient steps by a few levels: under 1.5 levels on average, and fewer than 1 pixel in 200
    // (200 of 40000) more than 32 levels apart.
    EXPECT_LT(d.mean, 1.5) << p.name;
    EXPECT_LT(d.mismatched, 200) << p.name;
    std::printf("%s: mean %.3f mismatched %d\n", p.name, d.mean, d.mismatched);
  }
}

TEST(SvgPaint, FillRuleChoosesWhetherDoublyWoundAreasAreFilled) {
  // The star's centre is wound twice: even-odd leaves it empty, non-zero fills it.
  for (const char* rule : {"evenodd", "nonzero", ""}) {
    cImageSVG svg;
    const std::string attr = *rule != 0 ? std::string(" fill-rule='") + rule + "'" : "";
    ASSERT_TRUE(svg_test::open_text(
        svg, svg_doc("<path d='M100 10 L153 175 L13 73 L187 73 L47 175 Z' fill='#ff0080'" + attr + "/>")));
    Canvas cv(200, 200);
    cv.surface.DrawSVG(&svg, nullptr, 13, 10, nullptr);
    const bool even_odd = std::string(rule) == "evenodd";
    EXPECT_EQ(at(cv, 100, 110), even_odd ? (Rgba{0, 0, 0, 0}) : (Rgba{255, 0, 128, 255})) << rule;
    EXPECT_EQ(at(cv, 100, 30), (Rgba{255, 0, 128, 255})) << rule;
  }
}

}  // namespace
