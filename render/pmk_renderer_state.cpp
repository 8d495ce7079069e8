#include "render/pmk_renderer_state.h"

#include <cmath>

namespace rnd {

int32_t id_cPen = 0;
int32_t id_cFill = 0;
int32_t id_cShadow = 0;

namespace {

constexpr ras::rgba8 rgba(unsigned r, unsigned g, unsigned b, unsigned a) {
  return ras::rgba8::construct_rgba(r, g, b, a);
}

}  // namespace

rGraphicState::rGraphicState() : mFillPattern(std::make_unique<ras::rgba32_buffer>()) {
  mPenGradient = mFillGradient = mShadowGradient = nullptr;
  mFont = nullptr;
  ResetAll();
}

void rGraphicState::ResetAll() {
  ResetGlobals();
  ResetSVGColor();
  ResetTransformations();
  ResetClip();
  ResetImage();
  ResetPen();
  ResetDashes();
  ResetPenColor();
  ResetPenGradient();
  ResetArrowSettings();
  ClearArrowBegin();
  ClearArrowEnd();
  ResetFill();
  ResetFillColor();
  ResetFillGradient();
  ResetFillPattern();
  ResetDistortion();
  ResetShadow();
  ResetShadowColor();
  ResetText();
  ResetTextColor();
  ResetTextBackColor();
}

void rGraphicState::ResetGlobals() {
  mClipCulling = 0;
  mComposition = 0;
  mOpacity = 255;
  mGamma = 1.0;
  mPixelSnap = 0;
  mSnapOffsetX = mSnapOffsetY = -1.0;
  mEffectOn = 0;
  mEffectCallback = nullptr;
  mEffectBorder = 0.0;
  mEffectUserData = nullptr;
}

void rGraphicState::ResetSVGColor() { mSVGColor = rgba(0, 0, 0, 0); }

void rGraphicState::ResetTransformations() {
  mTransforms.Clear();
  mViewportMatrix.reset();
}

void rGraphicState::ResetClip() {
  mClipOn = 0;
  mClipDirty = 0;
  mClips.Clear();
}

void rGraphicState::SetPenWidth(double width) {
  mPenWidth = width;
  mArrowAutoScale = std::pow(0.7, width);
}

void rGraphicState::ResetPen() {
  mPenSavedKind = pkSolid;
  mPenKind = pkSolid;
  mPenUseGradient = 0;
  mLineCap = 0;
  mLineJoin = 0;
  SetPenWidth(1.0);
  mPenDistortion = 0;
}

void rGraphicState::ResetPenColor() { mPenColor = rgba(0, 0, 0, 255); }

void rGraphicState::ResetPenGradient() {
  mPenGradientKind = 0;
  mPenGradient = nullptr;
}

void rGraphicState::ResetDashes() {
  mDashes.Clear();
  mDashes.SetStart(0.0);
}

void rGraphicState::ResetArrowSettings() {
  mArrowScale = 0.0;
  mArrowScaleSet = 0;
  mArrowBeginSize = mArrowEndSize = 1.0;
}

void rGraphicState::ClearArrowBegin() {
  mArrowBeginOn = 0;
  mArrowBegin.Clear();
  mArrowsOn = mArrowEndOn;
}

void rGraphicState::ClearArrowEnd() {
  mArrowEndOn = 0;
  mArrowEnd.Clear();
  mArrowsOn = mArrowBeginOn;
}

void rGraphicState::ResetImage() {
  mImageFilter = 0;
  mImageDownscaling = 0;
}

void rGraphicState::ResetFill() {
  mFillSavedKind = fkSolid;
  mFillKind = fkSolid;
  mFillEvenOdd = 0;
}

void rGraphicState::ResetFillColor() { mFillColor = rgba(255, 255, 255, 255); }

void rGraphicState::ResetFillGradient() {
  mFillGradientKind = 0;
  mFillGradient = nullptr;
}

void rGraphicState::ResetFillPattern() { mFillPatternReady = 0; }

void rGraphicState::ResetDistortion() { mDistortion = rDistortion{0, 0, 0, 0.0, 0.0, 1.0, 10.0, 0.0}; }

void rGraphicState::ResetShadow() {
  mShadowKind = skNone;
  mShadowSavedKind = skNone;
  mShadowEffect = 1;
  mShadowTrack = 3;
  mShadowBlur = 5.0;
  mShadowValue = 5.0;
  mShadowFromFill = 1;
  mShadowGradient = nullptr;
}

void rGraphicState::ResetShadowColor() { mShadowColor = rgba(127, 127, 127, 255); }

void rGraphicState::ResetText() {
  mTextModeFull = 0;
  mFont = nullptr;
  mTextAlignH = 1;
  mTextAlignV = 5;
  mTextAngle = 0.0;
  mTextScaleX = mTextScaleY = 1.0;
  mTextSpacing = 5.0;
  mTextModeLetter = 0;
  mTextBackOn = 0;
  mUnderline = mUnderlineWordsOnly = 0;
  mStrikeout = mStrikeoutWordsOnly = 0;
}

void rGraphicState::ResetTextColor() { mTextColor = rgba(0, 0, 0, 255); }

void rGraphicState::ResetTextBackColor() { mTextBackColor = rgba(255, 255, 0, 255); }

// ---- cPen ----

cPen::cPen(bool take_defaults) {
  if (take_defaults) Assign(*std::make_unique<rGraphicState>());
}

bool cPen::Identify(int32_t id) const { return id == id_cPen || pmk::cBase::Identify(id); }

void cPen::Assign(const rGraphicState& s) {
  mPenKind = s.mPenKind;
  mPenSavedKind = s.mPenSavedKind;
  mPenUseGradient = s.mPenUseGradient;
  mPenColor = s.mPenColor;
  mLineCap = s.mLineCap;
  mLineJoin = s.mLineJoin;
  mPenWidth = s.mPenWidth;
  mArrowAutoScale = s.mArrowAutoScale;
  mPenDistortion = s.mPenDistortion;
  s.mDashes.CopyTo(mDashes);
  mArrowsOn = s.mArrowsOn;
  mArrowBeginOn = s.mArrowBeginOn;
  mArrowEndOn = s.mArrowEndOn;
  mArrowScale = s.mArrowScale;
  mArrowScaleSet = s.mArrowScaleSet;
  mArrowBeginSize = s.mArrowBeginSize;
  mArrowEndSize = s.mArrowEndSize;
  s.mArrowBegin.CopyTo(mArrowBegin);
  s.mArrowEnd.CopyTo(mArrowEnd);
  mPenGradientKind = s.mPenGradientKind;
  mPenGradient = s.mPenGradient;
}

void cPen::AssignTo(rGraphicState& s) const {
  s.mPenKind = mPenKind;
  s.mPenSavedKind = mPenSavedKind;
  s.mPenUseGradient = mPenUseGradient;
  s.mPenColor = mPenColor;
  s.mLineCap = mLineCap;
  s.mLineJoin = mLineJoin;
  s.mPenWidth = mPenWidth;
  s.mArrowAutoScale = mArrowAutoScale;
  s.mPenDistortion = mPenDistortion;
  mDashes.CopyTo(s.mDashes);
  s.mArrowsOn = mArrowsOn;
  s.mArrowBeginOn = mArrowBeginOn;
  s.mArrowEndOn = mArrowEndOn;
  s.mArrowScale = mArrowScale;
  s.mArrowScaleSet = mArrowScaleSet;
  s.mArrowBeginSize = mArrowBeginSize;
  s.mArrowEndSize = mArrowEndSize;
  mArrowBegin.CopyTo(s.mArrowBegin);
  mArrowEnd.CopyTo(s.mArrowEnd);
  s.mPenGradientKind = mPenGradientKind;
  s.mPenGradient = mPenGradient;
}

// ---- cFill ----

cFill::cFill(bool take_defaults) {
  if (take_defaults) Assign(*std::make_unique<rGraphicState>());
}

bool cFill::Identify(int32_t id) const { return id == id_cFill || pmk::cBase::Identify(id); }

void cFill::Assign(const rGraphicState& s) {
  mFillKind = s.mFillKind;
  mFillSavedKind = s.mFillSavedKind;
  mFillColor = s.mFillColor;
  mFillEvenOdd = s.mFillEvenOdd;
  mFillPattern = s.mFillPattern != nullptr ? s.mFillPattern->clone() : nullptr;
  mFillPatternReady = s.mFillPatternReady;
  mFillGradientKind = s.mFillGradientKind;
  mFillGradient = s.mFillGradient;
  mDistortion = s.mDistortion;
}

void cFill::AssignTo(rGraphicState& s) const {
  s.mFillKind = mFillKind;
  s.mFillSavedKind = mFillSavedKind;
  s.mFillColor = mFillColor;
  s.mFillEvenOdd = mFillEvenOdd;
  std::unique_ptr<ras::rgba32_buffer> pattern = mFillPattern != nullptr ? mFillPattern->clone() : nullptr;
  if (pattern != nullptr) {
    s.mFillPattern = std::move(pattern);
    s.mFillPatternReady = mFillPatternReady;
  } else {
    s.mFillPatternReady = 0;
  }
  s.mFillGradientKind = mFillGradientKind;
  s.mFillGradient = mFillGradient;
  s.mDistortion = mDistortion;
}

// ---- cShadow ----

cShadow::cShadow(bool take_defaults) {
  if (take_defaults) Assign(*std::make_unique<rGraphicState>());
}

bool cShadow::Identify(int32_t id) const { return id == id_cShadow || pmk::cBase::Identify(id); }

void cShadow::Assign(const rGraphicState& s) {
  mShadowKind = s.mShadowKind;
  mShadowSavedKind = s.mShadowSavedKind;
  mShadowEffect = s.mShadowEffect;
  mShadowTrack = s.mShadowTrack;
  mShadowColor = s.mShadowColor;
  mShadowBlur = s.mShadowBlur;
  mShadowValue = s.mShadowValue;
  mShadowFromFill = s.mShadowFromFill;
  mShadowGradient = s.mShadowGradient;
}

void cShadow::AssignTo(rGraphicState& s) const {
  s.mShadowKind = mShadowKind;
  s.mShadowSavedKind = mShadowSavedKind;
  s.mShadowEffect = mShadowEffect;
  s.mShadowTrack = mShadowTrack;
  s.mShadowColor = mShadowColor;
  s.mShadowBlur = mShadowBlur;
  s.mShadowValue = mShadowValue;
  s.mShadowFromFill = mShadowFromFill;
  s.mShadowGradient = mShadowGradient;
}

}  // namespace rnd
