/*
 * Exercises the setters, resets and snapshots of cRendererSurface and checks what each leaves
 * behind. A call goes in through the surface, and the outcome is read from State(), from a getter,
 * from the rasterizers behind Pipeline(), or from painted pixels. Tests on a bare surface run
 * without a target bitmap; those that paint use a Canvas and read its bytes, where index 3 is
 * alpha. Several tests first put the surface into a state that differs from the expected one, so
 * that a call which does nothing fails, and that order has to be kept when cases are added.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "framework/pmk_error_codes.h"
#include "render/pmk_renderer_pipeline.h"
#include "tests/render/render_test_support.h"
#include "tests/render/renderer_canvas.h"

namespace rnd {
namespace {

using render_test::Canvas;
using render_test::last_failure;
using render_test::pixel;

const ras::rgba8 kRed = ras::rgba8::construct_rgba(255, 0, 0, 255);

// A gradient whose ready flag was never set.
struct NotReadyGradient : cGradient {
  // Returns a real kind, so a refusal of this object can come from its ready flag but not from its
  // kind.
  uint8_t Kind() const override { return gkLinearX; }
};

// ---- global part ----

TEST(RendererStateOps, OpacityIsRoundedAndHeldToAByte) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 0.5 × 255 = 127.5 must round to 128, where truncation would give 127. Negative values end at 0
  // and values above 1 at 255. The huge values and NaN have to be caught before the conversion to
  // an integer, because converting an out-of-range double is undefined in C++.
  struct Case {
    double f;
    uint8_t want;
  } cases[] = {{0.5, 128}, {1.0, 255}, {0.0, 0}, {1.5, 255}, {-0.1, 0}, {-1e300, 0}, {nan, 0}, {1e300, 255}};
  cRendererSurface s;
  for (const Case& c : cases) {
    // 77 is none of the expected results, so a SetOpacityF that ignored its argument, NaN
    // included, would show up here.
    s.SetOpacity(77);
    s.SetOpacityF(c.f);
    EXPECT_EQ(s.State().mOpacity, c.want) << c.f;
  }
  // The integer setter clamps too: 300 cut down to a byte would read 44.
  s.SetOpacity(300);
  EXPECT_EQ(s.State().mOpacity, 255);
  s.SetOpacity(77);
  EXPECT_EQ(s.State().mOpacity, 77);
}

TEST(RendererStateOps, OpacityScalesCoverageNotTheStoredColour) {
  struct Case {
    double opacity;
    int alpha;  // of a red square drawn at full coverage on a clear target
  } cases[] = {{0.5, 128}, {-0.1, 0}, {1.0, 255}};
  for (const Case& c : cases) {
    Canvas cv(8, 8);
    // The square is painted with the kRed passed to FillRect. This stored colour is there for the
    // last check, which wants its alpha still at 255 after drawing at reduced opacity.
    cv.surface.SetFillColorARGB(0xFFFF0000);
    cv.surface.SetOpacityF(c.opacity);
    cv.FillRect(2, 2, 6, 6, kRed);
    EXPECT_NEAR(pixel(*cv.bmp, 3, 3)[3], c.alpha, 1) << c.opacity;
    // This pixel lies outside the square from 2 to 6, so it must stay clear whatever the opacity.
    EXPECT_EQ(pixel(*cv.bmp, 0, 0)[3], 0);
    EXPECT_EQ(cv.surface.GetFillColor() >> 24, 255u);
  }
}

TEST(RendererStateOps, CompositionNeedsCompositingBlendersAndATableEntry) {
  // A 24-bit target has no compositing blender, so the requested mode is not taken and the state
  // keeps 0.
  Canvas rgb(4, 4, img::kind24RGB);
  rgb.surface.SetComposition(5);
  EXPECT_EQ(rgb.surface.State().mComposition, 0);

  Canvas rgba(4, 4);
  rgba.surface.SetComposition(5);
  EXPECT_EQ(rgba.surface.State().mComposition, 5);
  rgba.surface.SetComposition(28);
  EXPECT_EQ(rgba.surface.State().mComposition, 28);
  // 28 is accepted and 29 is refused. A refused mode leaves the previous one in force instead of
  // falling back to 0.
  rgba.surface.SetComposition(29);
  EXPECT_EQ(rgba.surface.State().mComposition, 28);
  // rfind with position 0 can match only at the start, so this tests that the failure text begins
  // with 279 and a space.
  EXPECT_EQ(last_failure(rgba.surface).rfind("279 ", 0), 0u) << last_failure(rgba.surface);
  rgba.surface.SetComposition(0);
  EXPECT_EQ(rgba.surface.State().mComposition, 0);
}

TEST(RendererStateOps, CompositionSourceReplacesWhatSourceOverBlends) {
  // Half-transparent blue over opaque red: source-over keeps the pixel opaque, "src" (mode 2)
  // replaces it with the source's own alpha.
  const ras::rgba8 blue = ras::rgba8::construct_rgba(0, 0, 255, 128);
  // Alpha where both squares overlap: source-over gives 128 + 255 × (255 - 128) / 255 = 255, while
  // mode 2 leaves the source's 128.
  struct Case {
    uint8_t mode;
    int alpha;
  } cases[] = {{0, 255}, {2, 128}};
  for (const Case& c : cases) {
    Canvas cv(8, 8);
    cv.FillRect(0, 0, 8, 8, kRed);
    cv.surface.SetComposition(c.mode);
    cv.FillRect(2, 2, 6, 6, blue);
    EXPECT_NEAR(pixel(*cv.bmp, 3, 3)[3], c.alpha, 1) << int(c.mode);
    // The corner is outside the blue square. Mode 2 must replace covered pixels only, not clear
    // the rest of the target.
    EXPECT_EQ(pixel(*cv.bmp, 0, 0)[3], 255);
  }
}

TEST(RendererStateOps, ResetGlobalsKeepsTheBlenderButReadsZero) {
  Canvas cv(4, 4);
  cv.surface.SetComposition(2);
  cv.surface.SetOpacity(10);
  cv.surface.ResetGlobals();
  EXPECT_EQ(cv.surface.State().mComposition, 0);
  EXPECT_EQ(cv.surface.State().mOpacity, 255);
  // "src" still replaces the pixel until SetComposition or Attach rebinds the blender.
  cv.FillRect(0, 0, 4, 4, kRed);
  cv.FillRect(0, 0, 4, 4, ras::rgba8::construct_rgba(0, 0, 255, 128));
  EXPECT_NEAR(pixel(*cv.bmp, 1, 1)[3], 128, 1);
  // This call matters although mComposition already reads 0: it binds the source-over blender
  // again. A shortcut in SetComposition that skipped equal values would leave mode 2 painting
  // after ResetGlobals.
  cv.surface.SetComposition(0);
  cv.FillRect(0, 0, 4, 4, kRed);
  cv.FillRect(0, 0, 4, 4, ras::rgba8::construct_rgba(0, 0, 255, 128));
  EXPECT_EQ(pixel(*cv.bmp, 1, 1)[3], 255);
}

TEST(RendererStateOps, ImageFilterBuildsItsKernelAndBilinearForOtherNumbers) {
  cRendererSurface s;
  // The braces keep this a variable; with empty parentheses instead, C++ would read the line as a
  // function declaration.
  ras::image_filter_lut bilinear(ras::image_filter_bilinear{});
  // The state keeps the unknown number 40 as given, while the kernel built for it is the bilinear
  // one. The stored number therefore does not prove which kernel is in use.
  s.SetImageFilter(40);
  EXPECT_EQ(s.State().mImageFilter, 40);
  EXPECT_EQ(s.GetFilterLut().radius(), bilinear.radius());
  EXPECT_EQ(s.GetFilterLut().diameter(), bilinear.diameter());
  s.SetImageFilter(10);
  EXPECT_EQ(s.GetFilterLut().radius(), 3.0);
  s.SetImageFilter(9);
  EXPECT_EQ(s.GetFilterLut().radius(), 6.0);
  // The reset has to rebuild the kernel as well as the number, or the radius 6 table of filter 9
  // would stay in use.
  s.ResetImage();
  EXPECT_EQ(s.State().mImageFilter, 0);
  EXPECT_EQ(s.GetFilterLut().radius(), bilinear.radius());
}

TEST(RendererStateOps, BitmapEffectNeedsACallbackAndABorder) {
  cRendererSurface s;
  tBitmapEffect fx = [](img::cBitmap*, bool&, void*) {};
  // Each refusal spoils one argument: a null callback with a good border, then a good callback
  // with border -1.
  EXPECT_FALSE(s.SetBitmapEffect(nullptr, 3, nullptr));
  EXPECT_FALSE(s.SetBitmapEffect(fx, -1, nullptr));
  EXPECT_TRUE(s.SetBitmapEffect(fx, 3, &s));
  EXPECT_EQ(s.State().mEffectBorder, 3.0);
  s.BitmapEffectOff();
  EXPECT_EQ(s.State().mEffectOn, 0);
}

// ---- colours ----

TEST(RendererStateOps, ColourFormsStoreWhatTheCallerPassed) {
  cRendererSurface s;
  // The getters return red in the lowest byte and alpha in the highest, so ARGB 0x80102030 reads
  // back as 0x80302010. The RGB forms take alpha from their second argument and drop the top byte
  // of the first: 0xFF102030 with 7 gives 0x07302010.
  struct Case {
    void (*set)(cRendererSurface&);
    img::tPixelColor (*get)(const cRendererSurface&);
    img::tPixelColor want;
  } cases[] = {
      {[](cRendererSurface& x) { x.SetFillColorARGB(0x80102030); },
       [](const cRendererSurface& x) { return x.GetFillColor(); }, 0x80302010},
      {[](cRendererSurface& x) { x.SetFillColorRGB(0xFF102030, 7); },
       [](const cRendererSurface& x) { return x.GetFillColor(); }, 0x07302010},
      {[](cRendererSurface& x) { x.SetFillColorBytes(1, 2, 3, 4); },
       [](const cRendererSurface& x) { return x.GetFillColor(); }, 0x04030201},
      {[](cRendererSurface& x) { x.SetPenColorRGB(0x00102030, 9); },
       [](const cRendererSurface& x) { return x.GetPenColor(); }, 0x09302010},
      {[](cRendererSurface& x) { x.SetTextColorBytes(5, 6, 7, 8); },
       [](const cRendererSurface& x) { return x.GetTextColor(); }, 0x08070605},
      {[](cRendererSurface& x) { x.SetTextBackColorARGB(0xFF0000FF); },
       [](const cRendererSurface& x) { return x.GetTextBackColor(); }, 0xFFFF0000},
  };
  for (const Case& c : cases) {
    s.SetOpacity(10);  // never folded into the colour
    c.set(s);
    EXPECT_EQ(c.get(s), c.want);
  }
  // The background starts switched off; setting its colour in the last case is what turned it on.
  EXPECT_TRUE(s.IsTextBackOn());
}

TEST(RendererStateOps, PenColourTurnsAnOffPenSolidAndDropsItsGradient) {
  cRendererSurface s;
  cGradientLinearX g;
  s.SetPenGradient(&g);
  EXPECT_EQ(s.State().mPenUseGradient, 1);
  s.PenOff();
  EXPECT_FALSE(s.IsPenOn());
  // One colour call has to switch the pen on again, make it solid and deselect the gradient. The
  // fill setter in the next test differs in that it changes the kind and leaves the gradient
  // pointer set.
  s.SetPenColorARGB(0xFF00FF00);
  EXPECT_TRUE(s.IsPenOn());
  EXPECT_TRUE(s.IsPenSolid());
  EXPECT_EQ(s.State().mPenUseGradient, 0);
}

TEST(RendererStateOps, FillColourMakesAnyFillSolidAndKeepsTheGradient) {
  cRendererSurface s;
  // The surface stores the address of this local object, so the gradient belongs to the caller and
  // must outlive its use.
  cGradientRadial g;
  s.SetFillGradient(&g);
  EXPECT_EQ(s.State().mFillKind, fkGradient);
  s.FillOff();
  s.SetFillColorARGB(0xFF0000FF);
  EXPECT_EQ(s.State().mFillKind, fkSolid);
  // The saved kind has to follow, or it could still hold the gradient kind from before FillOff.
  EXPECT_EQ(s.State().mFillSavedKind, fkSolid);
  EXPECT_EQ(s.GetFillGradient(), &g);
}

// ---- pen ----

TEST(RendererStateOps, PenWidthSetsTheArrowAutoScaleAndTheDefaultHead) {
  cRendererSurface s;
  s.SetPenWidth(2.0);
  // The scale is 0.7 raised to the pen width: 0.7 × 0.7 = 0.49 for width 2. A wider pen thus gets
  // a smaller factor.
  EXPECT_NEAR(s.GetPenArrowAutoScale(), 0.49, 1e-12);
  s.SetPenArrowBeginDefault();
  ASSERT_EQ(s.State().mArrowBegin.Count(), 5u);
  // Entries count from 1. The unscaled head has x = -4 in entry 1 and y = 3 in entry 4, so the
  // auto-scale gives -4 × 0.49 = -1.96 here, and the explicit scale of 2 further down gives -8.
  EXPECT_NEAR(s.State().mArrowBegin.Entry(1)->p[0], -1.96, 1e-12);
  EXPECT_EQ(s.State().mArrowBegin.Entry(1)->p[1], 0.0);
  EXPECT_NEAR(s.State().mArrowBegin.Entry(4)->p[1], 3 * 0.49, 1e-12);
  EXPECT_TRUE(s.IsPenArrowBeginOn());
  // A second default keeps the shape; an explicit scale scales the segments, 0 means the auto-scale.
  s.SetPenArrowBeginDefault();
  EXPECT_EQ(s.State().mArrowBegin.Count(), 5u);
  s.SetPenArrowScale(2.0);
  s.SetPenArrowEndDefault();
  EXPECT_EQ(s.State().mArrowEnd.Entry(1)->p[0], -8.0);
  // The old head must be cleared first, because a default call leaves an existing shape as it is
  // and the new scale would not reach it.
  s.ClearPenArrowEnd();
  s.SetPenArrowScale(0.0);
  s.SetPenArrowEndDefault();
  EXPECT_NEAR(s.State().mArrowEnd.Entry(1)->p[0], -1.96, 1e-12);
  s.PenArrowsOff();
  EXPECT_FALSE(s.HasPenArrows());
  // Switching the arrows off clears flags; the five segments stay stored.
  EXPECT_EQ(s.State().mArrowEnd.Count(), 5u);
}

TEST(RendererStateOps, DashOffKeepsThePairsForTheNextDash) {
  cRendererSurface s;
  s.AddPenDash(4, 2);
  s.AddPenDash(1, 1);
  EXPECT_EQ(s.State().mPenKind, pkDashed);
  s.PenDashOff();
  EXPECT_TRUE(s.IsPenSolid());
  EXPECT_EQ(s.State().mDashes.Count(), 2u);
  // The new pair is appended to the two that PenDashOff left behind, which makes three. A caller
  // who wants a fresh pattern has to reset the dashes first.
  s.AddPenDash(3, 3);
  EXPECT_EQ(s.State().mDashes.Count(), 3u);
  EXPECT_EQ(s.State().mPenKind, pkDashed);
  s.ResetPenDash(true);
  EXPECT_EQ(s.State().mDashes.Count(), 0u);
  EXPECT_TRUE(s.IsPenSolid());
}

TEST(RendererStateOps, CapsAndJoinsMapOntoTheRasterizerNumbers) {
  cRendererSurface s;
  // Caps keep their numbers, and the unknown 9 falls back to 0.
  const int caps[][2] = {{0, 0}, {1, 1}, {2, 2}, {9, 0}};
  for (const auto& c : caps) {
    s.SetPenCap(uint8_t(c[0]));
    EXPECT_EQ(s.State().mLineCap, c[1]);
  }
  // Joins are renumbered: 1 becomes 2 and 2 becomes 3. A stored join must not be fed back to
  // SetPenJoin, since a 2 would turn into a 3.
  const int joins[][2] = {{0, 0}, {1, 2}, {2, 3}, {9, 0}};
  for (const auto& j : joins) {
    s.SetPenJoin(uint8_t(j[0]));
    EXPECT_EQ(s.State().mLineJoin, j[1]);
  }
}

TEST(RendererStateOps, PenWidthReachesTheStroke) {
  // A horizontal line 4 px wide over y = 8 covers rows 6..9 fully and nothing else.
  Canvas cv(16, 16);
  cv.surface.SetPenWidth(4.0);
  cv.path.Clear();
  cv.path.MoveTo(2, 8);
  cv.path.LineTo(14, 8);
  cv.surface.SetCurrentPath(&cv.path);
  cv.surface.RenderSolid(cv.surface.StrokeSource(), false, kRed, 0);
  // Column 8 is far from the line's ends at 2 and 14, so the cap style cannot influence the
  // result.
  for (int y = 0; y < 16; ++y) EXPECT_EQ(pixel(*cv.bmp, 8, y)[3], y >= 6 && y <= 9 ? 255 : 0) << y;
}

// ---- gradients ----

TEST(RendererStateOps, GradientClassesGiveTheirKinds) {
  cGradientLinearX lx;
  cGradientLinearY ly;
  cGradientConicAngle ca;
  cGradientRadialFocus rf(false, 50, 10, 10);
  cGradientContour co;
  cGradientAutoContour ac;
  cGradientBitmap bm;
  struct Case {
    cGradient* g;
    uint8_t kind;
  } cases[] = {{&lx, 1}, {&ly, 2}, {&ca, 5}, {&rf, 9}, {&co, 10}, {&ac, 11}, {&bm, 12}};
  cRendererSurface s;
  for (const Case& c : cases) {
    // Turning the fill off in each round makes sure that fkGradient comes from this gradient and
    // not from the one before.
    s.FillOff();
    s.SetFillGradient(c.g);
    EXPECT_EQ(s.State().mFillGradientKind, c.kind);
    EXPECT_EQ(s.State().mFillKind, fkGradient);
    s.SetPenGradient(c.g);
    EXPECT_EQ(s.State().mPenGradientKind, c.kind);
  }
}

TEST(RendererStateOps, UnreadyOrNilGradientClearsOnlyTheKind) {
  cRendererSurface s;
  cGradientRadial g;
  NotReadyGradient not_ready;
  cPath not_a_gradient;
  // The setter takes any pmk::cBase, so it must cope with null, with a gradient that is not ready,
  // and with an object of another class.
  pmk::cBase* cases[] = {nullptr, &not_ready, &not_a_gradient};
  for (pmk::cBase* c : cases) {
    s.SetFillGradient(&g);
    s.FillOff();
    s.SetFillGradient(c);
    EXPECT_EQ(s.State().mFillGradientKind, 0);
    EXPECT_EQ(s.State().mFillKind, fkNone);
    // The earlier pointer survives a refusal. Code that wants to know whether a gradient is in use
    // must look at the kind, not at the pointer.
    EXPECT_EQ(s.GetFillGradient(), &g);
  }
}

TEST(RendererStateOps, ShadowGradientTableRampsItsAlpha) {
  cRendererSurface s;
  cGradientLinearY ly;
  ly.AddStopARGB(0xFF000000, 0.0);
  ly.AddStopARGB(0xFFFFFFFF, 1.0);
  s.SetShadowGradient(&ly);
  EXPECT_EQ(s.State().mShadowGradient, &ly);
  const ras::rgba8* t = s.GetShadowTable();
  ASSERT_NE(t, nullptr);
  const tColorTable& lut = *ly.GetColorLUT();
  for (unsigned i = 0; i < 256; ++i) {
    // Alpha climbs by 4 per entry: entry 63 has 252, and from entry 64 on, where 4 × 64 = 256
    // would overflow a byte, it stays at 255.
    EXPECT_EQ(t[i].a, i < 64 ? i * 4 : 255) << i;
    EXPECT_EQ(t[i].r, lut[i].r) << i;  // the colours are the gradient's own
  }
  // Guards the red comparison above, which would prove little if the table held one flat colour.
  EXPECT_LT(t[0].r, t[255].r);

  cGradientLinearX lx;
  cGradientLinearY few;
  few.SetMaxColors(16);
  // lx is refused for its class and few for its 16 colours, too few for a 256-entry table. Missing
  // stops are not the reason: the shadow snapshot test uses a cGradientLinearY without any.
  pmk::cBase* refused[] = {nullptr, &lx, &few};
  for (pmk::cBase* g : refused) {
    s.SetShadowGradient(&ly);
    s.SetShadowGradient(g);
    // Unlike the fill setter, a refusal here drops the earlier gradient.
    EXPECT_EQ(s.State().mShadowGradient, nullptr);
  }
}

// ---- fill, pattern, distortion, shadow ----

TEST(RendererStateOps, FillRuleReachesTheRasterizers) {
  cRendererSurface s;
  s.SetFillRule(1);
  EXPECT_TRUE(s.IsFillRuleEvenOdd());
  EXPECT_EQ(s.Pipeline().mRasMain.filling_rule(), ras::fill_even_odd);
  EXPECT_EQ(s.Pipeline().mRasShadow.filling_rule(), ras::fill_even_odd);
  // The reset must reach both rasterizers too; clearing the flag alone would leave them on
  // even-odd.
  s.ResetFill();
  EXPECT_EQ(s.Pipeline().mRasMain.filling_rule(), ras::fill_non_zero);
  EXPECT_EQ(s.Pipeline().mRasShadow.filling_rule(), ras::fill_non_zero);
}

TEST(RendererStateOps, FillPatternPaintsATileThroughANestedSurface) {
  cRendererSurface s;
  int calls = 0;
  s.SetFillPattern(
      3, 0,
      [](cRendererSurface* tile, void* n) {
        ++*static_cast<int*>(n);
        tile->ClearARGB(0xFFFF0000);
      },
      &calls);
  // The callback has already run once inside SetFillPattern, before anything is drawn with the
  // pattern.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(s.State().mFillKind, fkPattern);
  EXPECT_EQ(s.State().mFillPatternReady, 1);
  const ras::rgba32_buffer& tile = *s.State().mFillPattern;
  ASSERT_TRUE(tile.is_valid());
  const uint8_t* p = tile.first_row();
  // The tile is stored in RGBA byte order, so opaque red 0xFFFF0000 starts with 255, 0 and has its
  // alpha in byte 3.
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[3], 255);
}

TEST(RendererStateOps, DistortionZeroPeriodAndAmplitudeBecomeSmall) {
  cRendererSurface s;
  s.SetDistortionPeriod(0);
  // 1e-15 counts as zero and is replaced by 0.01, just like the exact zero above.
  s.SetDistortionAmplitude(1e-15);
  EXPECT_EQ(s.State().mDistortion.mDistortionPeriod, 0.01);
  EXPECT_EQ(s.State().mDistortion.mDistortionAmplitude, 0.01);
  s.EnableSwirl();
  s.EnableWave();
  EXPECT_EQ(s.State().mDistortion.mSwirlOrder, 1);
  EXPECT_EQ(s.State().mDistortion.mWaveOrder, 2);
  s.DistortionOff();
  EXPECT_FALSE(s.IsDistortionOn());
  EXPECT_EQ(s.State().mDistortion.mWaveOrder, 2);
}

TEST(RendererStateOps, ShadowOffRemembersTheKindOnce) {
  cRendererSurface s;
  s.SetShadowZoom(1.2);
  s.ShadowOff();
  // The second call finds the kind already at skNone and must not save that over skZoom, or
  // ShadowOn would have nothing to bring back.
  s.ShadowOff();
  EXPECT_EQ(s.State().mShadowKind, skNone);
  s.ShadowOn();
  EXPECT_EQ(s.State().mShadowKind, skZoom);
  s.SetShadowBlur(-3);
  // A negative blur loses its sign: -3 is stored as 3.
  EXPECT_EQ(s.GetShadowBlur(), 3.0);
}

// ---- text ----

TEST(RendererStateOps, TextAngleIsNormalisedAndFontsOnlyAreTaken) {
  cRendererSurface s;
  // -90 + 360 = 270.
  s.SetTextAngle(-90);
  EXPECT_EQ(s.GetTextAngle(), 270.0);
  cPath not_a_font;
  s.SetFont(&not_a_font);
  s.SetFont(nullptr);
  EXPECT_EQ(s.GetFont(), nullptr);
}

// ---- snapshots and resets ----

TEST(RendererStateOps, PenSnapshotRestoresWidthDashesAndHeads) {
  Canvas cv(16, 16);
  cRendererSurface& s = cv.surface;
  s.SetPenWidth(4.0);
  s.AddPenDash(2, 2);
  s.SetPenArrowBeginDefault();
  // SavePen hands over a heap object that the caller must delete.
  std::unique_ptr<cPen> pen(s.SavePen());
  s.ResetPen();
  EXPECT_EQ(s.State().mPenWidth, 1.0);
  EXPECT_EQ(s.State().mDashes.Count(), 0u);
  EXPECT_FALSE(s.HasPenArrows());
  s.RestorePen(pen.get(), true);
  // A null snapshot is ignored: the checks below still find the pen restored by the previous call.
  s.RestorePen(nullptr, true);
  EXPECT_EQ(s.State().mPenWidth, 4.0);
  EXPECT_EQ(s.State().mPenKind, pkDashed);
  EXPECT_EQ(s.State().mArrowBegin.Count(), 5u);
  // The dash generator got the pairs back: a dashed 4 px line has gaps at x 4..6 and 8..10 ...
  cv.path.Clear();
  cv.path.MoveTo(0, 8);
  cv.path.LineTo(16, 8);
  s.SetCurrentPath(&cv.path);
  s.RenderSolid(s.StrokeSource(), false, kRed, 0);
  // A solid line would fill both of these pixels, so the pair shows that the dashes reach the
  // stroke and not just the state.
  EXPECT_EQ(pixel(*cv.bmp, 1, 8)[3], 255);
  EXPECT_EQ(pixel(*cv.bmp, 3, 8)[3], 0);
}

TEST(RendererStateOps, FillSnapshotReappliesItsGradient) {
  cRendererSurface s;
  cGradientDiamond g;
  s.SetFillGradient(&g);
  s.SetFillRule(1);
  std::unique_ptr<cFill> fill(s.SaveFill());
  s.ResetFill();
  s.RestoreFill(fill.get(), false);
  EXPECT_EQ(s.State().mFillKind, fkGradient);
  EXPECT_EQ(s.State().mFillGradientKind, 6);
  // RestoreFill must pass the rule on to the rasterizer, which ResetFill had put back to non-zero.
  EXPECT_EQ(s.Pipeline().mRasMain.filling_rule(), ras::fill_even_odd);
}

TEST(RendererStateOps, ShadowSnapshotRebuildsTheTable) {
  cRendererSurface s;
  cGradientLinearY ly;
  s.SetShadowDrop(3);
  s.SetShadowGradient(&ly);
  std::unique_ptr<cShadow> shadow(s.SaveShadow());
  s.ResetShadow();
  EXPECT_EQ(s.State().mShadowGradient, nullptr);
  s.RestoreShadow(shadow.get());
  EXPECT_EQ(s.State().mShadowKind, skDrop);
  EXPECT_EQ(s.State().mShadowGradient, &ly);
}

TEST(RendererStateOps, ResetStylesKeepsTransformationsAndSvgColour) {
  cRendererSurface s;
  s.Translate(5, 5);
  s.SetSVGColorARGB(0xFF123456);
  s.SetPenWidth(3);
  s.SetTextColorARGB(0xFF00FF00);
  s.SetShadowDrop(2);
  s.ResetStyles();
  EXPECT_EQ(s.State().mTransforms.Count(), 1u);
  // Alpha alone is enough to tell the two apart: the default SVG colour has alpha 0, the one set
  // above 0xFF.
  EXPECT_EQ(s.State().mSVGColor.a, 0xFF);
  EXPECT_EQ(s.State().mPenWidth, 1.0);
  EXPECT_EQ(s.GetTextColor(), 0xFF000000u);
  EXPECT_EQ(s.State().mShadowKind, skNone);
  // ResetState goes further than ResetStyles and also clears the two things kept above.
  s.ResetState();
  EXPECT_EQ(s.State().mTransforms.Count(), 0u);
  EXPECT_EQ(s.State().mSVGColor.a, 0);
}

}  // namespace
}  // namespace rnd
