/*
 * Checks the plain data behind the renderer: the defaults of rGraphicState, its partial resets,
 * and the cPen, cFill and cShadow snapshots taken from it. A snapshot is filled from the state by
 * Assign and written back by AssignTo. The round-trip tests change or reset the state between the
 * two calls, so a value that returns must have come from the snapshot. No surface or bitmap is
 * involved, which means that effects on rasterizers and blenders are outside these tests.
 */
#include "render/pmk_renderer_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace rnd {
namespace {

// Packs a colour with red in the lowest byte, so that one comparison covers four channels. The
// casts come before the shifts because a byte is promoted to a signed int, and an alpha of 128 or
// more shifted by 24 would run into the sign bit.
uint32_t packed(const ras::rgba8& c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24; }
// Builds the expected side in the same layout. Nothing is masked, so arguments must stay within 0
// to 255; a red of 256 would spill into green.
uint32_t packed(unsigned r, unsigned g, unsigned b, unsigned a) { return r | g << 8 | b << 16 | a << 24; }

TEST(GraphicState, EveryDefault) {
  auto s = std::make_unique<rGraphicState>();
  // Flags, counts, colours and pointer tests are widened to double so that one table and one loop
  // can hold them. A packed 32-bit colour loses nothing, as a double represents integers of up to
  // 53 bits exactly.
  struct Field {
    const char* name;
    double got, want;
  };
  const Field fields[] = {
      // global
      {"clip culling", double(s->mClipCulling), 0},
      {"composition", double(s->mComposition), 0},
      {"opacity", double(s->mOpacity), 255},
      {"gamma", s->mGamma, 1.0},
      {"pixel snap", double(s->mPixelSnap), 0},
      {"snap offset x", s->mSnapOffsetX, -1.0},
      {"snap offset y", s->mSnapOffsetY, -1.0},
      {"effect on", double(s->mEffectOn), 0},
      {"effect callback", double(s->mEffectCallback != nullptr), 0},
      {"effect border", s->mEffectBorder, 0},
      {"effect user data", double(s->mEffectUserData != nullptr), 0},
      {"svg colour", double(packed(s->mSVGColor)), double(packed(0, 0, 0, 0))},
      // transformations and clip
      {"transforms", double(s->mTransforms.Count()), 0},
      {"viewport identity", double(s->mViewportMatrix.is_identity()), 1},
      {"clip on", double(s->mClipOn), 0},
      {"clip dirty", double(s->mClipDirty), 0},
      {"clips", double(s->mClips.Count()), 0},
      // pen
      {"pen saved kind", double(s->mPenSavedKind), pkSolid},
      {"pen kind", double(s->mPenKind), pkSolid},
      {"pen uses gradient", double(s->mPenUseGradient), 0},
      {"pen colour", double(packed(s->mPenColor)), double(packed(0, 0, 0, 255))},
      {"pen colour grey", double(s->mPenColor.v), 0},
      {"line cap", double(s->mLineCap), 0},
      {"line join", double(s->mLineJoin), 0},
      {"pen width", s->mPenWidth, 1.0},
      {"arrow auto-scale", s->mArrowAutoScale, 0.7},
      {"pen distortion", double(s->mPenDistortion), 0},
      {"dashes", double(s->mDashes.Count()), 0},
      {"dash start", s->mDashes.GetStart(), 0},
      {"pen gradient kind", double(s->mPenGradientKind), 0},
      {"pen gradient", double(s->mPenGradient != nullptr), 0},
      // arrows
      {"arrows on", double(s->mArrowsOn), 0},
      {"arrow begin on", double(s->mArrowBeginOn), 0},
      {"arrow end on", double(s->mArrowEndOn), 0},
      {"arrow scale", s->mArrowScale, 0},
      {"arrow scale set", double(s->mArrowScaleSet), 0},
      {"arrow begin size", s->mArrowBeginSize, 1.0},
      {"arrow end size", s->mArrowEndSize, 1.0},
      {"arrow begin shape", double(s->mArrowBegin.Count()), 0},
      {"arrow end shape", double(s->mArrowEnd.Count()), 0},
      // fill
      {"fill saved kind", double(s->mFillSavedKind), fkSolid},
      {"fill kind", double(s->mFillKind), fkSolid},
      {"fill colour", double(packed(s->mFillColor)), double(packed(255, 255, 255, 255))},
      {"fill colour grey", double(s->mFillColor.v), 255},
      {"even-odd", double(s->mFillEvenOdd), 0},
      {"pattern image", double(s->mFillPattern != nullptr), 1},
      {"pattern ready", double(s->mFillPatternReady), 0},
      {"fill gradient kind", double(s->mFillGradientKind), 0},
      {"fill gradient", double(s->mFillGradient != nullptr), 0},
      // distortion
      {"distortion on", double(s->mDistortion.mDistortionOn), 0},
      {"wave order", double(s->mDistortion.mWaveOrder), 0},
      {"swirl order", double(s->mDistortion.mSwirlOrder), 0},
      {"distortion centre x", s->mDistortion.mDistortionCenterX, 0},
      {"distortion centre y", s->mDistortion.mDistortionCenterY, 0},
      {"distortion period", s->mDistortion.mDistortionPeriod, 1.0},
      {"distortion amplitude", s->mDistortion.mDistortionAmplitude, 10.0},
      {"distortion phase", s->mDistortion.mDistortionPhase, 0},
      // shadow
      {"shadow kind", double(s->mShadowKind), skNone},
      {"shadow saved kind", double(s->mShadowSavedKind), skNone},
      {"shadow effect", double(s->mShadowEffect), 1},
      {"shadow track", double(s->mShadowTrack), 3},
      {"shadow colour", double(packed(s->mShadowColor)), double(packed(127, 127, 127, 255))},
      {"shadow blur", s->mShadowBlur, 5.0},
      {"shadow value", s->mShadowValue, 5.0},
      {"shadow from fill", double(s->mShadowFromFill), 1},
      {"shadow gradient", double(s->mShadowGradient != nullptr), 0},
      // image
      {"image filter", double(s->mImageFilter), 0},
      {"image downscaling", double(s->mImageDownscaling), 0},
      // text
      {"text mode full", double(s->mTextModeFull), 0},
      {"text colour", double(packed(s->mTextColor)), double(packed(0, 0, 0, 255))},
      {"font", double(s->mFont != nullptr), 0},
      {"text align h", double(s->mTextAlignH), 1},
      {"text align v", double(s->mTextAlignV), 5},
      {"text angle", s->mTextAngle, 0},
      {"text scale x", s->mTextScaleX, 1.0},
      {"text scale y", s->mTextScaleY, 1.0},
      {"text spacing", s->mTextSpacing, 5.0},
      {"letter mode", double(s->mTextModeLetter), 0},
      {"text back on", double(s->mTextBackOn), 0},
      {"text back colour", double(packed(s->mTextBackColor)), double(packed(255, 255, 0, 255))},
      {"underline", double(s->mUnderline), 0},
      {"underline words", double(s->mUnderlineWordsOnly), 0},
      {"strike-out", double(s->mStrikeout), 0},
      {"strike-out words", double(s->mStrikeoutWordsOnly), 0},
  };
  // EXPECT lets the loop go on after a mismatch, so one run names each default that differs.
  for (const Field& f : fields) EXPECT_DOUBLE_EQ(f.got, f.want) << f.name;
}

TEST(GraphicState, PartResetsTouchOnlyTheirPart) {
  auto s = std::make_unique<rGraphicState>();
  // The setter is used instead of the field because it also derives the arrow scale: 0.7 × 0.7 ×
  // 0.7 = 0.343 for width 3. Writing mPenWidth directly would leave the scale at its old value.
  s->SetPenWidth(3.0);
  EXPECT_DOUBLE_EQ(s->mArrowAutoScale, 0.343);
  // This colour and the text colour below differ from their black defaults, so a reset that
  // touched either would be noticed.
  s->mPenColor = ras::rgba8::construct_rgba(1, 2, 3, 4);
  s->mTextColor = ras::rgba8::construct_rgba(9, 9, 9, 9);
  s->mTextAlignH = 3;
  s->ResetPen();  // kinds, flags, width: not the colour
  EXPECT_EQ(s->mPenWidth, 1.0);
  // The derived scale has to go back together with the width: 0.7 to the power of 1.
  EXPECT_DOUBLE_EQ(s->mArrowAutoScale, 0.7);
  EXPECT_EQ(packed(s->mPenColor), packed(1, 2, 3, 4));
  s->ResetText();  // not the text colours
  EXPECT_EQ(s->mTextAlignH, 1);
  EXPECT_EQ(packed(s->mTextColor), packed(9, 9, 9, 9));
}

TEST(GraphicState, ClearingOneArrowKeepsTheOther) {
  auto s = std::make_unique<rGraphicState>();
  // mArrowsOn sums up the two flags for the single ends. It has to remain 1 while one end is still
  // on and drop to 0 when the second is cleared.
  s->mArrowBeginOn = s->mArrowEndOn = s->mArrowsOn = 1;
  s->mArrowBegin.Add(cpMoveTo, 0, 0);
  s->ClearArrowBegin();
  EXPECT_EQ(s->mArrowsOn, 1);
  EXPECT_EQ(s->mArrowBegin.Count(), 0u);
  s->ClearArrowEnd();
  EXPECT_EQ(s->mArrowsOn, 0);
}

TEST(PenSnapshot, DefaultsOrTheCurrentPen) {
  auto s = std::make_unique<rGraphicState>();
  s->SetPenWidth(4.0);
  s->mPenKind = pkDashed;
  s->mPenColor = ras::rgba8::construct_rgba(10, 20, 30, 40);
  // Constructed with true, the snapshot holds the defaults and takes nothing from the state, which
  // was changed beforehand to make a mix-up visible.
  const cPen defaults(true);
  EXPECT_EQ(defaults.mPenWidth, 1.0);
  EXPECT_EQ(defaults.mPenKind, pkSolid);
  EXPECT_EQ(packed(defaults.mPenColor), packed(0, 0, 0, 255));
  cPen current;
  // Assign copies from the state, replacing whatever the snapshot held for these fields.
  current.Assign(*s);
  EXPECT_EQ(current.mPenWidth, 4.0);
  EXPECT_EQ(current.mPenKind, pkDashed);
  EXPECT_EQ(packed(current.mPenColor), packed(10, 20, 30, 40));
}

TEST(PenSnapshot, RestoresTheDashesExactly) {
  auto s = std::make_unique<rGraphicState>();
  s->mDashes.AddDash(4, 2);
  // The fractions used here are exact in binary, so the checks below can compare doubles for
  // equality.
  s->mDashes.AddDash(1.5, 0.25);
  s->mDashes.SetStart(3.75);
  s->mArrowEnd.Add(cpMoveTo, 1, 2);
  s->mArrowEnd.Add(cpLineTo, 3, 4);
  cPen saved;
  saved.Assign(*s);
  s->mDashes.Clear();
  // A different pair is left in the state on purpose: AssignTo must replace the list. Appending
  // the two saved pairs to this one would give a count of 3.
  s->mDashes.AddDash(9, 9);
  s->mDashes.SetStart(0);
  s->ClearArrowEnd();
  saved.AssignTo(*s);
  ASSERT_EQ(s->mDashes.Count(), 2u);
  // Segments and arrow entries are numbered from 1, so Segment(1) is the pair added first.
  EXPECT_EQ(s->mDashes.Segment(1)->dash, 4.0);
  EXPECT_EQ(s->mDashes.Segment(1)->gap, 2.0);
  EXPECT_EQ(s->mDashes.Segment(2)->dash, 1.5);
  EXPECT_EQ(s->mDashes.Segment(2)->gap, 0.25);
  EXPECT_EQ(s->mDashes.GetStart(), 3.75);
  ASSERT_EQ(s->mArrowEnd.Count(), 2u);
  EXPECT_EQ(s->mArrowEnd.Entry(2)->p[1], 4.0);
  // The snapshot owns its own copies.
  s->mDashes.Clear();
  EXPECT_EQ(saved.mDashes.Count(), 2u);
}

TEST(FillSnapshot, CopiesThePatternAndTheDistortion) {
  auto s = std::make_unique<rGraphicState>();
  ASSERT_TRUE(s->mFillPattern->create(2, 2));
  // With four bytes per pixel, byte 4 of row 1 is the first byte of the second pixel in the second
  // row. Testing the far corner shows that the copy covers more than the first row.
  s->mFillPattern->row(1)[4] = 77;
  s->mFillPatternReady = 1;
  s->mDistortion.mWaveOrder = 2;
  s->mFillKind = fkPattern;
  cFill saved;
  saved.Assign(*s);
  ASSERT_NE(saved.mFillPattern, nullptr);
  EXPECT_EQ(saved.mFillPattern->row(1)[4], 77);
  s->ResetFill();
  s->ResetDistortion();
  // Overwrites the byte in the state's own tile. If the snapshot shared that memory instead of
  // owning a copy, its 77 would be lost here and the last comparison would fail. The write also
  // relies on ResetFill leaving the tile allocated.
  s->mFillPattern->row(1)[4] = 0;
  saved.AssignTo(*s);
  EXPECT_EQ(s->mFillKind, fkPattern);
  EXPECT_EQ(s->mDistortion.mWaveOrder, 2);
  // The ready flag travels with the image; without it the restored tile would count as unpainted.
  EXPECT_EQ(s->mFillPatternReady, 1);
  EXPECT_EQ(s->mFillPattern->row(1)[4], 77);
  // A snapshot without a pattern image leaves the state a usable tile, not ready.
  cFill empty;
  empty.AssignTo(*s);
  // The state keeps a tile object at all times in these tests, even in its defaults, so a pointer
  // that is not null says nothing about a painted pattern. mFillPatternReady is what tells.
  ASSERT_NE(s->mFillPattern, nullptr);
  EXPECT_EQ(s->mFillPatternReady, 0);
}

TEST(ShadowSnapshot, DefaultsAndRoundTrip) {
  // These numbers repeat the shadow rows of the defaults table above. A changed default has to be
  // changed in the state and in the snapshot, or a default snapshot would no longer match a fresh
  // state.
  const cShadow defaults(true);
  EXPECT_EQ(packed(defaults.mShadowColor), packed(127, 127, 127, 255));
  EXPECT_EQ(defaults.mShadowBlur, 5.0);
  EXPECT_EQ(defaults.mShadowTrack, 3);
  auto s = std::make_unique<rGraphicState>();
  s->mShadowKind = skZoom;
  // 2.5 is not the default of 5.0, and skZoom is not the default skNone, so after ResetShadow both
  // can come back only through AssignTo.
  s->mShadowValue = 2.5;
  cShadow saved;
  saved.Assign(*s);
  s->ResetShadow();
  saved.AssignTo(*s);
  EXPECT_EQ(s->mShadowKind, skZoom);
  EXPECT_EQ(s->mShadowValue, 2.5);
}

}  // namespace
}  // namespace rnd
