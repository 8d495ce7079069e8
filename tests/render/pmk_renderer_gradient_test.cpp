/*
 * Tests for the gradient fills: colour stops and the lookup table made from them, shape settings
 * and matrices, and gradients taken from paths and bitmaps. Stops go into a ramp, which hands them
 * back in offset order through a FirstStop and NextStop walk, and the table used for painting is
 * derived from them. The ramp itself holds the walk's position, so a new walk begins with
 * FirstStop. The last test joins the parts: table, inverted matrix and shape feed a scanline
 * renderer, and chosen pixels are compared with the colours expected at their angles.
 */
#include "render/pmk_renderer_gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_renderer_base.h"
#include "raster/ras_renderer_scanline.h"
#include "raster/ras_scanline_u.h"
#include "raster/ras_span_allocator.h"
#include "raster/ras_span_gradient.h"
#include "raster/ras_span_interpolator_linear.h"
#include "render/pmk_ras_extensions.h"
#include "render/pmk_renderer_surface.h"
#include "tests/render/render_test_support.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace rnd {
namespace {

std::vector<double> offsets(cGradientColorRamp& g) {
  std::vector<double> out;
  for (const rColorStop* s = g.FirstStop(); s != nullptr; s = g.NextStop()) out.push_back(s->offset);
  return out;
}

TEST(ColorRamp, OffsetsOutsideZeroToOneAreDropped) {
  cGradientLinearX g;
  g.AddStopARGB(0xFF000000, 1.0);
  // There is no tolerance above 1.0: even an excess of 1e-7 drops the stop.
  g.AddStopARGB(0xFF000000, 1.0000001);
  g.AddStopARGB(0xFF000000, -0.1);
  // NaN compares false with everything, so a check that only rejects values below 0 or above 1
  // would let it in.
  g.AddStopARGB(0xFF000000, NAN);
  g.AddStopARGB(0xFF000000, 0.0);
  // 1.0 was added first but comes out last, as the walk is sorted by offset.
  EXPECT_EQ(offsets(g), (std::vector<double>{0.0, 1.0}));
}

TEST(ColorRamp, NearEqualOffsetsKeepTheirOrder) {
  cGradientRadial g;
  // The red byte serves as a label that tells the stops apart. In this form the offset sits
  // between green and blue.
  g.AddStopBytes(1, 0, 0.5006, 0, 255);
  g.AddStopBytes(2, 0, 0.5004, 0, 255);
  g.AddStopBytes(3, 0, 0.2, 0, 255);
  g.AddStopBytes(4, 0, 0.9, 0, 255);
  std::vector<int> reds;
  for (const rColorStop* s = g.FirstStop(); s != nullptr; s = g.NextStop()) reds.push_back(int(s->color & 0xFF));
  EXPECT_EQ(reds, (std::vector<int>{3, 1, 2, 4}));  // 0.5006 and 0.5004 compare equal: added order
}

TEST(ColorRamp, ColourWordsMeanTheSameStop) {
  // Red 10, green 20, blue 30, alpha 40 in each of the four ways of giving it.
  cGradientLinearY g;
  // This form already has the stored layout, with red in the lowest byte: 10, 20, 30 and 40 give
  // 0x281E140A. The two hexadecimal forms below hold blue in the lowest byte instead, so red and
  // blue must change places.
  g.AddStop(10 | 20 << 8 | 30 << 16 | 40u << 24, 0.1);
  g.AddStopARGB(0x280A141E, 0.2);
  g.AddStopRGB(0x0A141E, 40, 0.3);
  g.AddStopBytes(10, 20, 0.4, 30, 40);
  for (const rColorStop* s = g.FirstStop(); s != nullptr; s = g.NextStop()) {
    EXPECT_EQ(s->color, 0x281E140Au) << s->offset;
  }
  EXPECT_EQ(g.GetRamp()->Count(), 4u);
}

TEST(ColorRamp, OpacityScalesStopsAddedAfterIt) {
  cGradientDiamond g;
  g.AddStopARGB(0xFF102030, 0.0);
  g.SetOpacity(128);
  // Opacity is multiplied into the alpha as the stop is added: 255 × 128 / 255 = 128. This stop is
  // read last below because its offset is the largest.
  g.AddStopARGB(0xFF102030, 1.0);
  g.AddStopARGB(0x80102030, 0.5);
  const rColorStop* first = g.FirstStop();
  EXPECT_EQ(first->color >> 24, 255u);  // added before: kept
  EXPECT_EQ(g.NextStop()->color >> 24, 64u);  // 128 / 255 × 128 / 255 × 255 + 0.5 = 64.75
  EXPECT_EQ(g.NextStop()->color >> 24, 128u);
}

TEST(ColorRamp, LookupTableFromTheStops) {
  cGradientLinearX g;
  g.AddStopARGB(0xFF000000, 0.0);
  g.AddStopARGB(0xFFFF0000, 1.0);
  EXPECT_EQ(g.GetMaxColors(), 256);
  const uint8_t* c0 = g.GetColor(0);
  ASSERT_NE(c0, nullptr);
  EXPECT_EQ(c0[0], 0);
  EXPECT_EQ(c0[3], 255);
  const uint8_t* c255 = g.GetColor(255);
  ASSERT_NE(c255, nullptr);
  // The rasterizer's table spans entries 0..256 (offset 1.0 × 256) in 257 steps, so entry 255 holds
  // 255 × 255 / 257 = 253.
  EXPECT_EQ(c255[0], 253);
  // An index at the table size or below zero gives null instead of the nearest entry.
  EXPECT_EQ(g.GetColor(256), nullptr);
  EXPECT_EQ(g.GetColor(-1), nullptr);
  // A size of 1 is raised to 2, which leaves 0 and 1 as the valid indexes.
  g.SetMaxColors(1);
  EXPECT_EQ(g.GetMaxColors(), 2);
  EXPECT_EQ(g.GetColorLUT()->size(), 2u);
  ASSERT_NE(g.GetColor(1), nullptr);
  EXPECT_EQ(g.GetColor(2), nullptr);
  g.Clear();
  EXPECT_EQ(g.FirstStop(), nullptr);
}

TEST(Gradient, RotationCentres) {
  // A quarter turn about (50, 50) maps (50, 50) onto itself and (100, 50) onto (50, 100).
  cGradientLinearX lin(0, 100);
  // The linear shape turns about half of the distance 100 given to the constructor, on both axes.
  lin.Rotate(90);
  double x = 50, y = 50;
  affine_transform(*lin.GetMatrix(), x, y);
  EXPECT_NEAR(x, 50, 1e-12);
  EXPECT_NEAR(y, 50, 1e-12);
  x = 100, y = 50;
  affine_transform(*lin.GetMatrix(), x, y);
  EXPECT_NEAR(x, 50, 1e-12);
  EXPECT_NEAR(y, 100, 1e-12);
  cGradientRadial rad(0, 100);
  rad.Rotate(90);  // about the origin
  // About the origin a quarter turn takes (x, y) to (-y, x), so (100, 50) lands on (-50, 100).
  x = 100, y = 50;
  affine_transform(*rad.GetMatrix(), x, y);
  EXPECT_NEAR(x, -50, 1e-12);
  EXPECT_NEAR(y, 100, 1e-12);
}

TEST(Gradient, FieldsAndDefaults) {
  cGradientConic g(10, 200);
  EXPECT_TRUE(g.IsReady());
  EXPECT_EQ(g.Kind(), gkConic);
  EXPECT_EQ(g.GetTieTo(), 1);
  EXPECT_EQ(g.GetFitTo(), 1);
  EXPECT_EQ(g.GetPattern(), gpClamp);
  EXPECT_EQ(g.GetExtentX(), 200);
  // Distances are kept as magnitudes: a negative value loses its sign.
  g.SetD2(-50);
  EXPECT_EQ(g.GetD2(), 50);
  g.SetD1(-3);
  EXPECT_EQ(g.GetD1(), 3);
  double x1, y1, x2, y2;
  EXPECT_FALSE(g.GetBox(x1, y1, x2, y2));
  // The box is given as a corner and a size but read back as two corners: 5 + 10 = 15 and 6 + 20 =
  // 26.
  g.SetBox(true, 5, 6, 10, 20);
  ASSERT_TRUE(g.GetBox(x1, y1, x2, y2));
  EXPECT_EQ(x1, 5);
  EXPECT_EQ(y1, 6);
  EXPECT_EQ(x2, 15);
  EXPECT_EQ(y2, 26);
  g.SetBox(false, 0, 0, 0, 0);
  EXPECT_FALSE(g.HasBox());
  g.Translate(3, 4);
  EXPECT_EQ(g.GetMatrix()->tx, 3);
}

TEST(Gradient, IdentifyKnowsEachShape) {
  cGradientRadial r;
  cGradientSqrtXY s;
  cGradientAutoContour a;
  cGradientBitmap b;
  EXPECT_TRUE(r.Identify(id_cGradientKind[gkRadial]));
  EXPECT_FALSE(r.Identify(id_cGradientKind[gkSqrtXY]));
  EXPECT_TRUE(s.Identify(id_cGradientColorRamp));
  EXPECT_TRUE(a.Identify(id_cGradientKind[gkContour]));
  // An automatic contour answers to both ids, its own and that of the plain contour.
  EXPECT_TRUE(a.Identify(id_cGradientKind[gkAutoContour]));
  EXPECT_FALSE(b.Identify(id_cGradientColorRamp));
  EXPECT_TRUE(b.Identify(id_cGradient));
}

TEST(Gradient, RadialFocusKeepsItsFields) {
  cGradientRadialFocus g(true, 40, 5, -6);
  EXPECT_EQ(g.Kind(), gkRadialFocus);
  EXPECT_TRUE(g.IsExtended());
  EXPECT_EQ(g.GetRadius(), 40);
  EXPECT_EQ(g.GetFocusX(), 5);
  EXPECT_EQ(g.GetFocusY(), -6);
  EXPECT_EQ(g.GetExtentRadius(), 40);
  EXPECT_EQ(g.GetExtentRadius2(), 40);
  // The constructor call does not give this distance, so 100 is the default.
  EXPECT_EQ(g.GetD2(), 100);
}

TEST(Gradient, ContourFromAPath) {
  cGradientContour g(0, 100);
  EXPECT_FALSE(g.SetContourPath(nullptr));
  cDashSegments not_a_path;
  // The argument's type is checked at run time: an object that is not a path is refused like null.
  EXPECT_FALSE(g.SetContourPath(&not_a_path));
  cPath p;
  p.MoveTo(0, 0);
  p.LineTo(40, 0);
  p.LineTo(40, 20);
  p.ClosePolygon();
  ASSERT_TRUE(g.SetContourPath(&p));
  EXPECT_GT(g.GetExtentX(), 40);  // the box plus the frame
  g.SetD2(60);
  cGradientAutoContour a;
  EXPECT_EQ(a.GetContour()->frame(), 0);
}

TEST(GradientBitmap, MirroredCopyTilesSeamlessly) {
  auto b = render_test::bitmap(10, 5, img::kind24BGR);
  // Two marked corners: this one ends up at the outer corners of the mirrored image, the other
  // around its centre.
  render_test::put(*b, 0, 0, 11, 22, 33);
  render_test::put(*b, 9, 4, 44, 55, 66);
  cGradientBitmap g;
  EXPECT_FALSE(g.SetBitmap(nullptr, 2));
  // Mode 2 stores the bitmap mirrored on both axes, so the image is 20 x 10 while the extents keep
  // the source's 10 x 5.
  ASSERT_TRUE(g.SetBitmap(b.get(), 2));
  EXPECT_EQ(g.GetImage()->image_width(), 20);
  EXPECT_EQ(g.GetImage()->image_height(), 10);
  EXPECT_EQ(g.GetExtentX(), 10);
  EXPECT_EQ(g.GetExtentY(), 5);
  auto px = [&](int x, int y) { return g.GetImage()->image_buffer() + y * g.GetImage()->image_stride() + x * 4; };
  // Column x from 10 on repeats source column 19 - x, and row y from 5 on repeats row 9 - y. All
  // four outer corners therefore show source pixel (0, 0), and neighbouring tiles meet in equal
  // pixels.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{19, 0}, std::pair{0, 9}, std::pair{19, 9}}) {
    EXPECT_EQ(px(x, y)[0], 11) << x << "," << y;
    EXPECT_EQ(px(x, y)[2], 33);
    EXPECT_EQ(px(x, y)[3], 255);  // 24-bit: opaque
  }
  EXPECT_EQ(px(9, 4)[1], 55);
  EXPECT_EQ(px(10, 4)[1], 55);  // mirrored neighbour across the seam
  EXPECT_EQ(px(10, 5)[1], 55);
  // Mode 0 keeps a single unmirrored copy, which replaces the earlier image.
  ASSERT_TRUE(g.SetBitmap(b.get(), 0));
  EXPECT_EQ(g.GetImage()->image_width(), 10);
  g.SetOpacity(100);
  EXPECT_EQ(g.GetImage()->alpha(), 100);
  EXPECT_EQ(g.GetMaxColors(), 1);
  EXPECT_NE(g.GetColor(0), nullptr);
  EXPECT_EQ(g.GetColor(1), nullptr);
  g.Rotate(180);  // about the bitmap's centre (5, 2.5)
  double x = 5, y = 2.5;
  affine_transform(*g.GetMatrix(), x, y);
  EXPECT_NEAR(x, 5, 1e-12);
  EXPECT_NEAR(y, 2.5, 1e-12);
}

}  // namespace
}  // namespace rnd

namespace rnd {
namespace {

// The pieces together: a conic-angle gradient with three stops, placed at the picture's centre and
// painted through a bitmap target. The ramp must start red on +x, be half way to green on +y (a
// quarter turn, clockwise on the screen), green on -x and half way from green to blue on -y.
TEST(GradientPicture, ConicAngleTurnsClockwiseFromPlusX) {
  auto b = render_test::bitmap(128, 128, img::kind32BGRA);
  cSurfaceBitmap target;
  ASSERT_TRUE(target.Attach(b.get()));
  cGradientConicAngle g(0, 100);
  g.AddStopARGB(0xFFFF0000, 0.0);
  g.AddStopARGB(0xFF00FF00, 0.5);
  g.AddStopARGB(0xFF0000FF, 1.0);
  // Must come before the matrix is copied out below: place is a separate object and does not
  // follow later changes.
  g.Translate(64, 64);
  ras::trans_affine place = g.GetMatrix()->ToAffine();
  place.invert();  // the interpolator maps pixels back into gradient space
  ras::span_interpolator_linear<> inter(place);
  gradient_conic_angle shape;
  ras::span_allocator<ras::rgba8> alloc;
  ras::span_gradient<ras::span_interpolator_linear<>, ras::gradient_function, tColorTable> spans(
      alloc, inter, shape, *g.GetColorLUT(), g.GetD1(), g.GetD2());
  ras::renderer_base<ras::pixfmt> base(*target.GetBlender(bkPlain));
  ras::renderer_scanline_aa<ras::renderer_base<ras::pixfmt>, decltype(spans)> ren(base, spans);
  // The square covers the whole target, so every pixel takes its colour from the span generator.
  cPath square;
  square.MoveTo(0, 0);
  square.LineTo(128, 0);
  square.LineTo(128, 128);
  square.LineTo(0, 128);
  square.ClosePolygon();
  ras::rasterizer_scanline_aa r;
  r.add_path(*square.GetStorage());
  ras::scanline_u8 sl;
  ras::render_scanlines(r, sl, ren);
  // Written before the pixel checks, so the picture is there to look at when one of them fails.
  ASSERT_TRUE(test_support::write_png(test_support::test_output_dir() / "render_gradient_conic_angle.png", 128, 128,
                                      b->Data(), int(b->RowBytes()), test_support::png_layout::bgra32_pre));
  const img::rChannelOrder& o = *b->Order();
  auto at = [&](int x, int y) { return render_test::pixel(*b, x, y); };
  // Tolerances: the sample sits half a pixel off the axis and the table has 256 steps.
  EXPECT_GE(at(120, 64)[o.r], 240);  // +x (just below the axis: the start of the ramp)
  // Row 64 is sampled half a pixel below the axis, near angle 0. Row 63 would fall at the other
  // end of the ramp, in blue.
  EXPECT_LE(at(120, 64)[o.g], 15);
  // A quarter turn is offset 0.25, midway between red at 0.0 and green at 0.5, so both channels
  // are near 127.
  EXPECT_NEAR(at(64, 120)[o.r], 127, 6);  // +y: a quarter of the way round
  EXPECT_NEAR(at(64, 120)[o.g], 127, 6);
  EXPECT_NEAR(at(8, 64)[o.g], 255, 8);    // -x: half way, the middle stop
  // Offset 0.75 lies midway between green at 0.5 and blue at 1.0.
  EXPECT_NEAR(at(64, 8)[o.g], 127, 6);    // -y: three quarters
  EXPECT_NEAR(at(64, 8)[o.b], 127, 6);
  EXPECT_EQ(at(64, 8)[o.a], 255);
}

}  // namespace
}  // namespace rnd
