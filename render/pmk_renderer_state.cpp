/*
 * Gives a graphic state its default values part by part and copies the pen, fill and shadow parts
 * between a state and its snapshots. Construction runs through ResetAll, so the defaults are
 * written once, in the part resets. Assign and AssignTo of a snapshot call the same copy template
 * with the arguments swapped; the fill's pattern image is handled apart, by cloning. Gradients are
 * copied as bare pointers and must outlive their use through a state or a snapshot. The code
 * changes the record alone, so a surface has to push the new values into its pipeline afterwards.
 */
#include "render/pmk_renderer_state.h"

#include <cmath>

namespace rnd {

// Identify compares by value, so the three snapshot classes can be told apart only once these hold
// distinct values.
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

// The scalar fields have no initializers of their own: one added to the record needs a line in a
// reset called from here, or it starts out indeterminate.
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
  // The factor shrinks as the pen widens: width 0 gives 1, width 1 gives 0.7, width 3 gives 0.343.
  mArrowAutoScale = std::pow(0.7, width);
}

void rGraphicState::ResetPen() {
  mPenSavedKind = pkSolid;
  mPenKind = pkSolid;
  mPenUseGradient = 0;
  mLineCap = 0;
  mLineJoin = 0;
  // Set through SetPenWidth, not by assignment, so that mArrowAutoScale returns to 0.7 with it.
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
  // Arrows stay on while the other end has its head. With both on, clearing the beginning leaves
  // mArrowsOn at 1, and clearing the end after it brings 0.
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

// The values follow the member order of rDistortion, so reordering its fields would shift them:
// off, wave and swirl order 0, centre (0, 0), period 1, amplitude 10, phase 0.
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

namespace {

// The snapshots carry their part under the state's own field names, so one copy routine per part serves
// both directions.
template <class From, class To>
void copy_pen(const From& f, To& t) {
  t.mPenKind = f.mPenKind;
  t.mPenSavedKind = f.mPenSavedKind;
  t.mPenUseGradient = f.mPenUseGradient;
  t.mPenColor = f.mPenColor;
  t.mLineCap = f.mLineCap;
  t.mLineJoin = f.mLineJoin;
  t.mPenWidth = f.mPenWidth;
  // Copied with the width instead of being recomputed, so the pair that SetPenWidth made stays
  // matched.
  t.mArrowAutoScale = f.mArrowAutoScale;
  t.mPenDistortion = f.mPenDistortion;
  f.mDashes.CopyTo(t.mDashes);
  t.mArrowsOn = f.mArrowsOn;
  t.mArrowBeginOn = f.mArrowBeginOn;
  t.mArrowEndOn = f.mArrowEndOn;
  t.mArrowScale = f.mArrowScale;
  t.mArrowScaleSet = f.mArrowScaleSet;
  t.mArrowBeginSize = f.mArrowBeginSize;
  t.mArrowEndSize = f.mArrowEndSize;
  f.mArrowBegin.CopyTo(t.mArrowBegin);
  f.mArrowEnd.CopyTo(t.mArrowEnd);
  t.mPenGradientKind = f.mPenGradientKind;
  t.mPenGradient = f.mPenGradient;
}

// Everything of the fill part but the pattern image.
template <class From, class To>
void copy_fill(const From& f, To& t) {
  // The image and its ready flag are left to Assign and AssignTo, which treat a missing image
  // differently: the snapshot then holds null, while a state keeps the tile it has.
  t.mFillKind = f.mFillKind;
  t.mFillSavedKind = f.mFillSavedKind;
  t.mFillColor = f.mFillColor;
  t.mFillEvenOdd = f.mFillEvenOdd;
  t.mFillGradientKind = f.mFillGradientKind;
  t.mFillGradient = f.mFillGradient;
  t.mDistortion = f.mDistortion;
}

template <class From, class To>
void copy_shadow(const From& f, To& t) {
  t.mShadowKind = f.mShadowKind;
  t.mShadowSavedKind = f.mShadowSavedKind;
  t.mShadowEffect = f.mShadowEffect;
  t.mShadowTrack = f.mShadowTrack;
  t.mShadowColor = f.mShadowColor;
  t.mShadowBlur = f.mShadowBlur;
  t.mShadowValue = f.mShadowValue;
  t.mShadowFromFill = f.mShadowFromFill;
  t.mShadowGradient = f.mShadowGradient;
}

}  // namespace

// ---- cPen ----

cPen::cPen(bool take_defaults) {
  // The temporary default state lives to the end of this statement, long enough to be copied from.
  // Without defaults the member initializers stand, which describe no pen at all: kind 0 and width
  // 0, not solid and width 1.
  if (take_defaults) Assign(*std::make_unique<rGraphicState>());
}

bool cPen::Identify(int32_t id) const { return id == id_cPen || pmk::cBase::Identify(id); }

void cPen::Assign(const rGraphicState& state) { copy_pen(state, *this); }

void cPen::AssignTo(rGraphicState& state) const { copy_pen(*this, state); }

// ---- cFill ----

cFill::cFill(bool take_defaults) {
  if (take_defaults) Assign(*std::make_unique<rGraphicState>());
}

bool cFill::Identify(int32_t id) const { return id == id_cFill || pmk::cBase::Identify(id); }

void cFill::Assign(const rGraphicState& state) {
  copy_fill(state, *this);
  // The snapshot needs pixels of its own, because SetFillPattern calls create on the state's
  // existing buffer and would otherwise change the saved image too.
  mFillPattern = state.mFillPattern != nullptr ? state.mFillPattern->clone() : nullptr;
  mFillPatternReady = state.mFillPatternReady;
}

void cFill::AssignTo(rGraphicState& state) const {
  copy_fill(*this, state);
  // Cloned again on each restore, so the snapshot keeps its image and can be put back repeatedly.
  std::unique_ptr<ras::rgba32_buffer> pattern = mFillPattern != nullptr ? mFillPattern->clone() : nullptr;
  if (pattern != nullptr) {
    state.mFillPattern = std::move(pattern);
    state.mFillPatternReady = mFillPatternReady;
  } else {
    // mFillKind is already copied and may be fkPattern here; the flag is what tells that no
    // matching tile is in place.
    state.mFillPatternReady = 0;
  }
}

// ---- cShadow ----

cShadow::cShadow(bool take_defaults) {
  if (take_defaults) Assign(*std::make_unique<rGraphicState>());
}

bool cShadow::Identify(int32_t id) const { return id == id_cShadow || pmk::cBase::Identify(id); }

void cShadow::Assign(const rGraphicState& state) { copy_shadow(state, *this); }

void cShadow::AssignTo(rGraphicState& state) const { copy_shadow(*this, state); }

}  // namespace rnd
