// The drawing surface's state operations: colours, opacity, gamma and compositing, pen, dashes, arrow
// heads, fill, patterns, gradients, distortion, shadow, text, snapshots and resets. Each writes the
// graphic state and pushes what the pipeline holds a copy of (strokes, dashes, rasterizer gamma and
// filling rule, renderer bases) into it.
#include <cmath>
#include <string>

#include "framework/pmk_error_codes.h"
#include "framework/pmk_errors.h"
#include "raster/ras_comp_op.h"
#include "render/pmk_angles.h"
#include "render/pmk_renderer_pipeline.h"

namespace rnd {

namespace {

ras::rgba8 from_argb(img::tColor argb) {
  return ras::rgba8::construct_packed(img::color_to_pixel_order(argb));
}

// The alpha comes from the argument alone; whatever the colour value holds besides red, green and
// blue is ignored.
ras::rgba8 from_rgb(img::tColor rgb, uint8_t alpha) {
  uint8_t r, g, b;
  img::color_split_rgb(rgb, r, g, b);
  return ras::rgba8::construct_rgba(r, g, b, alpha);
}

// Red goes into the lowest byte and alpha into the highest: (255, 128, 0, 255) becomes 0xFF0080FF.
// The casts come before the shifts, since a plain uint8_t would be promoted to int and an alpha of
// 255 shifted into its sign bit.
img::tPixelColor bytes_packed(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return img::tPixelColor(r) | img::tPixelColor(g) << 8 | img::tPixelColor(b) << 16 |
         img::tPixelColor(a) << 24;
}

// Gradient kinds by class, each subclass before its base: an auto-contour is also a contour.
constexpr int cnGradientOrder[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10, 12};

// Returns the number of the first class in cnGradientOrder that the object answers to, so 11 is
// tried before 10. A result of 0 stands for null, an object that is no gradient, one that is not
// ready, or one of no listed kind; callers take it as a refusal. The Identify test has to come
// before the cast.
uint8_t gradient_kind(pmk::cBase* object) {
  if (object == nullptr || !object->Identify(id_cGradient)) return 0;
  if (!static_cast<cGradient*>(object)->IsReady()) return 0;
  for (int kind : cnGradientOrder) {
    if (object->Identify(id_cGradientKind[kind])) return uint8_t(kind);
  }
  return 0;
}

bool near_zero(double v) { return std::abs(v) < 1e-14; }

}  // namespace

// ---- colours ----

void cRendererSurface::SetPenColor(img::tPixelColor packed) {
  mState.mPenColor = ras::rgba8::construct_packed(packed);
  // The colour takes over from a gradient. The gradient pointer stays in the state, but
  // SetPenGradient must be called to draw with it again.
  mState.mPenUseGradient = 0;
  // A pen that was off comes back as solid, even if it was dashed before PenOff; a pen that is on
  // keeps its kind.
  if (mState.mPenKind == pkNone) PenSolid();
}
// The other colour forms convert and then call the packed setter, so its side effects on kind and
// gradient are the same for them.
void cRendererSurface::SetPenColorARGB(img::tColor argb) { SetPenColor(packed(from_argb(argb))); }
void cRendererSurface::SetPenColorRGB(img::tColor rgb, uint8_t alpha) {
  SetPenColor(packed(from_rgb(rgb, alpha)));
}
void cRendererSurface::SetPenColorBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  SetPenColor(bytes_packed(r, g, b, a));
}

void cRendererSurface::SetFillColor(img::tPixelColor packed) {
  mState.mFillColor = ras::rgba8::construct_packed(packed);
  // Unlike the pen colour, this ends a pattern or gradient fill at once and also overwrites the
  // saved kind.
  mState.mFillKind = mState.mFillSavedKind = fkSolid;
}
void cRendererSurface::SetFillColorARGB(img::tColor argb) { SetFillColor(packed(from_argb(argb))); }
void cRendererSurface::SetFillColorRGB(img::tColor rgb, uint8_t alpha) {
  SetFillColor(packed(from_rgb(rgb, alpha)));
}
void cRendererSurface::SetFillColorBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  SetFillColor(bytes_packed(r, g, b, a));
}

void cRendererSurface::SetShadowColor(img::tPixelColor packed) {
  mState.mShadowColor = ras::rgba8::construct_packed(packed);
}
void cRendererSurface::SetShadowColorARGB(img::tColor argb) { SetShadowColor(packed(from_argb(argb))); }
void cRendererSurface::SetShadowColorBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  SetShadowColor(bytes_packed(r, g, b, a));
}

void cRendererSurface::SetTextColor(img::tPixelColor packed) {
  mState.mTextColor = ras::rgba8::construct_packed(packed);
}
void cRendererSurface::SetTextColorARGB(img::tColor argb) { SetTextColor(packed(from_argb(argb))); }
void cRendererSurface::SetTextColorBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  SetTextColor(bytes_packed(r, g, b, a));
}

void cRendererSurface::SetTextBackColor(img::tPixelColor packed) {
  mState.mTextBackColor = ras::rgba8::construct_packed(packed);
  // Setting the colour is also the switch: even a fully transparent one turns the text background
  // on.
  mState.mTextBackOn = 1;
}
void cRendererSurface::SetTextBackColorARGB(img::tColor argb) { SetTextBackColor(packed(from_argb(argb))); }

void cRendererSurface::SetSVGColor(img::tPixelColor packed) {
  mState.mSVGColor = ras::rgba8::construct_packed(packed);
}
void cRendererSurface::SetSVGColorARGB(img::tColor argb) { SetSVGColor(packed(from_argb(argb))); }

// ---- global and image part ----

void cRendererSurface::SetOpacity(uint32_t opacity) {
  // The limit must be applied before the narrowing, or 300 would be stored as 44.
  mState.mOpacity = uint8_t(opacity > 255 ? 255 : opacity);
  ApplyGamma();
}

void cRendererSurface::SetOpacityF(double opacity) {
  // A negative or NaN product must not wrap round to an opaque value.
  const double v = opacity * 255.0 + 0.5;
  // Negated on purpose: NaN fails every ordered comparison, so it lands in this branch together
  // with zero and negative values.
  if (!(v > 0.0)) {
    SetOpacity(0);
  } else {
    // The bound is tested before the cast because converting a double beyond the range of uint32_t
    // is undefined. An opacity of 0.5 gives 128, 1.0 gives 255.5 and so 255, and 2.0 is held at
    // 255.
    SetOpacity(v >= 256.0 ? 255u : uint32_t(v));
  }
}

void cRendererSurface::SetGamma(double gamma) {
  mState.mGamma = gamma;
  ApplyGamma();
}

void cRendererSurface::SetComposition(uint8_t mode) {
  // A mode is an operation plus one, so the highest valid mode equals end_of_comp_op_e itself and
  // the test is > rather than >=.
  if (mode > ras::end_of_comp_op_e) {
    // There is no operation behind the table's end: the mode in force stays.
    pmk::guarded(this, [] { pmk::error_raise_check(pmk::errPreCondition, "{mode > 28}"); });
    return;
  }
  ras::pixfmt* main = nullptr;
  const bool layer_bound = mPipe->mMask != nullptr && mSurface != nullptr;
  if (mode != 0 && mSurface != nullptr) {
    main = mSurface->GetBlender(bkCompositing);
    if (main != nullptr) {
      mState.mComposition = mode;
      // Back from mode to operation: mode 1 selects operation 0.
      main->set_comp_op(mode - 1);
    }
  }
  // Reached with mode 0, without a surface, or when the surface offers no compositing blender. The
  // state then records 0, so a mode requested before a surface is attached is not remembered.
  if (main == nullptr) {
    mState.mComposition = 0;
    if (mSurface != nullptr) main = mSurface->GetBlender(bkPlain);
  }
  if (mSurface == nullptr) return;
  mPipe->mTargetBase.Bind(main);
  // The target base has just been bound to another blender, so with a mask in force the clip
  // layers are bound again after it. The order matters: they must follow the new target.
  if (layer_bound) BindClipLayers();
}

void cRendererSurface::SetPixelSnap(double ox, double oy) {
  mState.mPixelSnap = 1;
  mState.mSnapOffsetX = ox;
  mState.mSnapOffsetY = oy;
  mPipe->mSnap.offsets(ox, oy);
}

void cRendererSurface::PixelSnapOff() {
  mState.mPixelSnap = 0;
  // The pipeline gets the "no offset" values while the state keeps its last offsets; mPixelSnap
  // tells whether they count.
  mPipe->mSnap.offsets(-1.0, -1.0);
}

bool cRendererSurface::SetBitmapEffect(tBitmapEffect callback, int32_t border, void* user_data) {
  // A border of 0 is accepted. A null callback or a negative border switches the effect off and
  // makes the method return false; the earlier callback and pointer then stay in the state,
  // disabled by mEffectOn.
  if (callback != nullptr && border >= 0) {
    mState.mEffectCallback = callback;
    mState.mEffectBorder = border;
    mState.mEffectUserData = user_data;
    mState.mEffectOn = 1;
  } else {
    mState.mEffectOn = 0;
  }
  return mState.mEffectOn != 0;
}

void cRendererSurface::SetImageFilter(uint8_t number) {
  // The number is stored as given, even when no case matches. 0, 1 and numbers above 16 reach the
  // default and get the bilinear table. The table is recalculated on each call, also for an
  // unchanged number.
  mState.mImageFilter = number;
  switch (number) {
    case 2:
      mPipe->mFilterLut.calculate(ras::image_filter_hanning());
      break;
    case 3:
      mPipe->mFilterLut.calculate(ras::image_filter_hermite());
      break;
    case 4:
      mPipe->mFilterLut.calculate(ras::image_filter_quadric());
      break;
    case 5:
      mPipe->mFilterLut.calculate(ras::image_filter_bicubic());
      break;
    case 6:
      mPipe->mFilterLut.calculate(ras::image_filter_catrom());
      break;
    case 7:
      mPipe->mFilterLut.calculate(ras::image_filter_spline16());
      break;
    case 8:
      mPipe->mFilterLut.calculate(ras::image_filter_spline36());
      break;
    case 9:
      mPipe->mFilterLut.calculate(ras::image_filter_blackman(6.0));
      break;
    case 10:
      mPipe->mFilterLut.calculate(ras::image_filter_lanczos(3.0));
      break;
    case 11:
      mPipe->mFilterLut.calculate(ras::image_filter_hamming());
      break;
    case 12:
      mPipe->mFilterLut.calculate(ras::image_filter_kaiser(6.33));
      break;
    case 13:
      mPipe->mFilterLut.calculate(ras::image_filter_mitchell(1.0 / 3.0, 1.0 / 3.0));
      break;
    case 14:
      mPipe->mFilterLut.calculate(ras::image_filter_gaussian());
      break;
    case 15:
      mPipe->mFilterLut.calculate(ras::image_filter_bessel());
      break;
    case 16:
      mPipe->mFilterLut.calculate(ras::image_filter_sinc(3.0));
      break;
    default:
      mPipe->mFilterLut.calculate(ras::image_filter_bilinear());
      break;
  }
}

// ---- pen ----

void cRendererSurface::PenSolid() {
  // Taken before the kind is overwritten, so that an already solid pen costs no rebuild.
  const bool changed = mState.mPenKind != pkSolid;
  mState.mPenKind = mState.mPenSavedKind = pkSolid;
  if (changed) RebuildPipeline();
}

void cRendererSurface::PenOff() {
  // The pipeline is left as it is. A later PenSolid or AddPenDash finds pkNone, counts that as a
  // change and rebuilds.
  mState.mPenSavedKind = mState.mPenKind;
  mState.mPenKind = pkNone;
}

void cRendererSurface::SetPenCap(uint8_t cap) {
  // Solid and dashed lines have separate stroke generators. Both must get the cap, or a change of
  // pen kind would bring back an old one; the same goes for join and width.
  mState.mLineCap = cap == 1 ? 1 : cap == 2 ? 2 : 0;
  mPipe->mStroke.line_cap(unsigned(mState.mLineCap));
  mPipe->mDashStroke.line_cap(unsigned(mState.mLineCap));
}

void cRendererSurface::SetPenJoin(uint8_t join) {
  // The argument is renumbered: 1 is stored as 2 (round), 2 as 3 (bevel), anything else as 0
  // (miter). A stored value must therefore not be passed back in, since round, stored as 2, would
  // turn into bevel; push_pen hands the stored value straight to the strokes.
  mState.mLineJoin = join == 1 ? 2 : join == 2 ? 3 : 0;
  mPipe->mStroke.line_join(unsigned(mState.mLineJoin));
  mPipe->mDashStroke.line_join(unsigned(mState.mLineJoin));
}

void cRendererSurface::SetPenWidth(double width) {
  // Going through the state's setter also renews the arrow auto-scale. Arrow segments added
  // earlier keep the scale they were added with.
  mState.SetPenWidth(width);
  mPipe->mStroke.width(width);
  mPipe->mDashStroke.width(width);
}

void cRendererSurface::SetPenDashStart(double start) {
  mState.mDashes.SetStart(start);
  mPipe->mDash.dash_start(start);
}

void cRendererSurface::AddPenDash(double dash, double gap) {
  // Dashes accumulate: another call lengthens the pattern, and ResetPenDash is needed to begin a
  // new one. The state keeps its own list so that push_pen can refill the generator from it.
  mState.mDashes.AddDash(dash, gap);
  mPipe->mDash.add_dash(dash, gap);
  const bool changed = mState.mPenKind != pkDashed;
  mState.mPenKind = mState.mPenSavedKind = pkDashed;
  if (changed) RebuildPipeline();
}

void cRendererSurface::PenDashOff() {
  // The dash list survives in the state and in the generator, so a later AddPenDash appends to it.
  // A pen that was off becomes solid here.
  const bool changed = mState.mPenKind != pkSolid;
  mState.mPenSavedKind = mState.mPenKind;
  mState.mPenKind = pkSolid;
  if (changed) RebuildPipeline();
}

void cRendererSurface::ResetPenDash(bool make_solid) {
  mState.ResetDashes();
  mPipe->mDash.remove_all_dashes();
  mPipe->mDash.dash_start(0.0);
  // Without make_solid a dashed pen stays dashed, so new dashes can be added directly and
  // AddPenDash finds no change of kind that would need a rebuild.
  if (make_solid) PenSolid();
}

void cRendererSurface::SetPenGradient(pmk::cBase* gradient) {
  // A refused gradient sets just the kind to 0; the pointer and the use flag keep their earlier
  // values. The kind is determined before the cast, which relies on that check.
  mState.mPenGradientKind = gradient_kind(gradient);
  if (mState.mPenGradientKind == 0) return;
  mState.mPenGradient = static_cast<cGradient*>(gradient);
  mState.mPenUseGradient = 1;
}

// Cap, join, miter limit and width of the state into both strokes; the dash generator from the state.
static void push_pen(const rGraphicState& s, tStroke& stroke, tDashStroke& dash_stroke, tDash& dash) {
  stroke.line_cap(unsigned(s.mLineCap));
  stroke.line_join(unsigned(s.mLineJoin));
  stroke.miter_limit(4.0);
  stroke.width(s.mPenWidth);
  dash_stroke.line_cap(unsigned(s.mLineCap));
  dash_stroke.line_join(unsigned(s.mLineJoin));
  dash_stroke.miter_limit(4.0);
  dash_stroke.width(s.mPenWidth);
  // add_dash appends, so the old dashes must go first; otherwise each restore would lengthen the
  // pattern.
  dash.remove_all_dashes();
  dash.dash_start(s.mDashes.GetStart());
  // Segments are numbered from 1 to Count inclusive.
  for (uint32_t i = 1; i <= s.mDashes.Count(); ++i) {
    const rDashSegment* d = s.mDashes.Segment(i);
    dash.add_dash(d->dash, d->gap);
  }
}

void cRendererSurface::ResetPen() {
  mState.ResetPen();
  mState.ResetPenColor();
  mState.ResetPenGradient();
  mState.ResetDashes();
  ResetPenArrows();
  // Last, because it copies from the state that the resets above have just written. A change from
  // dashed to solid still needs a pipeline rebuild, which ResetStyles does after its part resets.
  push_pen(mState, mPipe->mStroke, mPipe->mDashStroke, mPipe->mDash);
}

// ---- arrow heads ----

static void add_arrow_segment(rGraphicState& s, cCustomPath& shape, uint8_t kind, double x, double y,
                              double c1x, double c1y, double c2x, double c2y) {
  double p[6] = {x, y, c1x, c1y, c2x, c2y};
  // Scaling happens once, as the segment is added. Without an explicit scale the coordinates are
  // stored as given. A scale of 2 turns (4, -3) into (8, -6); a scale of 0 asks for the
  // auto-scale, which at pen width 1 gives (2.8, -2.1).
  if (s.mArrowScaleSet != 0) {
    const double f = near_zero(s.mArrowScale) ? s.mArrowAutoScale : s.mArrowScale;
    for (double& v : p) v *= f;
  }
  shape.Add(kind, p[0], p[1], p[2], p[3], p[4], p[5]);
}

void cRendererSurface::AddPenArrowBeginSegment(uint8_t kind, double x, double y, double c1x, double c1y,
                                               double c2x, double c2y) {
  add_arrow_segment(mState, mState.mArrowBegin, kind, x, y, c1x, c1y, c2x, c2y);
  mState.mArrowBeginOn = mState.mArrowsOn = 1;
}

void cRendererSurface::AddPenArrowEndSegment(uint8_t kind, double x, double y, double c1x, double c1y,
                                             double c2x, double c2y) {
  add_arrow_segment(mState, mState.mArrowEnd, kind, x, y, c1x, c1y, c2x, c2y);
  mState.mArrowEndOn = mState.mArrowsOn = 1;
}

namespace {

// The default head, pointing back along the line: the segment operation applies an explicit scale
// itself, so the auto-scale is applied here only when none is set.
template <class Add>
void add_default_head(const rGraphicState& s, Add add) {
  const double k = s.mArrowScaleSet != 0 ? 1.0 : s.mArrowAutoScale;
  // The tip lies at -4k and the notch at 2k on the line's axis, with the barbs 3k to either side.
  // At pen width 1 without an explicit scale k is 0.7, so the tip is at -2.8 and the barbs are at
  // (2.8, -2.1) and (2.8, 2.1).
  add(0, -4 * k, 0);
  add(1, 4 * k, -3 * k);
  add(1, 2 * k, 0);
  add(1, 4 * k, 3 * k);
  add(4, 0, 0);
}

}  // namespace

void cRendererSurface::SetPenArrowBeginDefault() {
  mState.mArrowBeginOn = mState.mArrowsOn = 1;
  // An existing shape is kept and merely switched on. After PenArrowsOff, which clears the flags
  // but not the paths, this brings back the former head at its former size.
  if (mState.mArrowBegin.Count() != 0) return;
  add_default_head(
      mState, [&](uint8_t kind, double x, double y) { AddPenArrowBeginSegment(kind, x, y, 0, 0, 0, 0); });
}

void cRendererSurface::SetPenArrowEndDefault() {
  mState.mArrowEndOn = mState.mArrowsOn = 1;
  if (mState.mArrowEnd.Count() != 0) return;
  add_default_head(mState,
                   [&](uint8_t kind, double x, double y) { AddPenArrowEndSegment(kind, x, y, 0, 0, 0, 0); });
}

void cRendererSurface::PenArrowsOn() {
  SetPenArrowBeginDefault();
  SetPenArrowEndDefault();
}

void cRendererSurface::PenArrowsOff() { mState.mArrowBeginOn = mState.mArrowEndOn = mState.mArrowsOn = 0; }

void cRendererSurface::SetPenArrowScale(double scale) {
  // Takes effect on segments added from now on, so it has to be called before the head is built.
  mState.mArrowScale = scale;
  mState.mArrowScaleSet = 1;
}

void cRendererSurface::ResetPenArrows() {
  mState.ResetArrowSettings();
  mState.ClearArrowBegin();
  mState.ClearArrowEnd();
}

// ---- fill ----

void cRendererSurface::FillOff() {
  mState.mFillSavedKind = mState.mFillKind;
  mState.mFillKind = fkNone;
}

void cRendererSurface::SetFillRule(uint8_t rule) {
  // Just 1 means even-odd, which matches the stored flag, so RestoreFill can pass mFillEvenOdd
  // straight back in. The shadow rasterizer gets the same rule, or the shadow would cover a
  // different area from its shape.
  mState.mFillEvenOdd = rule == 1 ? 1 : 0;
  const ras::filling_rule_e r = rule == 1 ? ras::fill_even_odd : ras::fill_non_zero;
  mPipe->mRasMain.filling_rule(r);
  mPipe->mRasShadow.filling_rule(r);
}

void cRendererSurface::SetFillPattern(int32_t width, int32_t height, tPatternPainter callback,
                                      void* user_data) {
  // The fill is switched off first, so that a tile that cannot be created or attached leaves no
  // fill rather than a half-made pattern.
  mState.mFillSavedKind = mState.mFillKind;
  mState.mFillKind = fkNone;
  mState.mFillPatternReady = 0;
  if (width == 0) width = 1;
  if (height == 0) height = 1;
  // A snapshot without a tile of its own may have left none: a new one is made.
  if (mState.mFillPattern == nullptr) mState.mFillPattern = std::make_unique<ras::rgba32_buffer>();
  if (!mState.mFillPattern->create(width, height)) return;
  // The nested surface is made at the first pattern and kept for later ones.
  if (mPipe->mPatternRenderer == nullptr) mPipe->mPatternRenderer = std::make_unique<cRendererSurface>();
  cSurfaceBitmapRGBA tile;
  if (tile.Attach(mState.mFillPattern.get()) && mPipe->mPatternRenderer->Attach(&tile)) {
    // The callback paints the tile through the nested surface before this method returns. A null
    // callback still yields a ready pattern, with the tile as create left it.
    if (callback != nullptr) callback(mPipe->mPatternRenderer.get(), user_data);
    // Detached before the local tile wrapper goes out of scope, as the nested surface outlives it.
    mPipe->mPatternRenderer->Detach();
    mState.mFillKind = mState.mFillSavedKind = fkPattern;
    mState.mFillPatternReady = 1;
  }
}

void cRendererSurface::SetFillGradient(pmk::cBase* gradient) {
  // A refused gradient leaves the fill kind as it was. An accepted one, unlike a pen gradient,
  // also switches a fill that was off back on.
  mState.mFillGradientKind = gradient_kind(gradient);
  if (mState.mFillGradientKind == 0) return;
  mState.mFillGradient = static_cast<cGradient*>(gradient);
  mState.mFillKind = mState.mFillSavedKind = fkGradient;
}

void cRendererSurface::EnableWave() {
  // The order records which effect was enabled first: EnableSwirl followed by EnableWave gives
  // swirl 1 and wave 2, while a wave on its own gets 1.
  mState.mDistortion.mWaveOrder = mState.mDistortion.mSwirlOrder != 0 ? 2 : 1;
  mState.mDistortion.mDistortionOn = 1;
}

void cRendererSurface::EnableSwirl() {
  mState.mDistortion.mSwirlOrder = mState.mDistortion.mWaveOrder != 0 ? 2 : 1;
  mState.mDistortion.mDistortionOn = 1;
}

void cRendererSurface::SetDistortionCenter(double x, double y) {
  mState.mDistortion.mDistortionCenterX = x;
  mState.mDistortion.mDistortionCenterY = y;
}

void cRendererSurface::SetDistortionPeriod(double period) {
  // A value within 1e-14 of zero is replaced by 0.01, so this setter cannot store a zero period;
  // negative values pass unchanged. The amplitude is treated the same way.
  mState.mDistortion.mDistortionPeriod = near_zero(period) ? 0.01 : period;
}

void cRendererSurface::SetDistortionAmplitude(double amplitude) {
  mState.mDistortion.mDistortionAmplitude = near_zero(amplitude) ? 0.01 : amplitude;
}

void cRendererSurface::ResetFill() {
  mState.ResetFill();
  mState.ResetFillColor();
  mState.ResetFillGradient();
  mState.ResetFillPattern();
  mState.ResetDistortion();
  // The state resets do not reach the rasterizers, so the rule that belongs to mFillEvenOdd 0 is
  // set here on both.
  mPipe->mRasMain.filling_rule(ras::fill_non_zero);
  mPipe->mRasShadow.filling_rule(ras::fill_non_zero);
}

// ---- shadow ----

void cRendererSurface::SetShadowDrop(double distance) {
  // mShadowValue is a distance here but a factor in SetShadowZoom, so kind and value have to be
  // written together.
  mState.mShadowKind = mState.mShadowSavedKind = skDrop;
  mState.mShadowValue = distance;
}

void cRendererSurface::SetShadowZoom(double factor) {
  mState.mShadowKind = mState.mShadowSavedKind = skZoom;
  mState.mShadowValue = factor;
}

void cRendererSurface::SetShadowBlur(double size) { mState.mShadowBlur = std::abs(size); }

void cRendererSurface::ShadowOff() {
  // The test keeps a second ShadowOff in a row from overwriting the remembered kind with skNone.
  if (mState.mShadowKind != skNone) mState.mShadowSavedKind = mState.mShadowKind;
  mState.mShadowKind = skNone;
}

void cRendererSurface::SetShadowGradient(pmk::cBase* gradient) {
  // Cleared first, so each early return below leaves the shadow without a gradient. Accepted are
  // gradients of kind 2 with room for at least 256 colours, as the table has 256 entries.
  mState.mShadowGradient = nullptr;
  if (gradient == nullptr || !gradient->Identify(id_cGradientKind[2])) return;
  auto* g = static_cast<cGradient*>(gradient);
  if (g->GetMaxColors() < 256) return;
  if (mShadowTable == nullptr) {
    mShadowTable.reset(new (std::nothrow) ras::rgba8[256]);
    if (mShadowTable == nullptr) return;
  }
  const tColorTable* lut = g->GetColorLUT();
  for (unsigned i = 0; i < 256; ++i) {
    ras::rgba8 c = mState.mShadowColor;
    if (lut != nullptr && i < lut->size()) {
      c = (*lut)[i];
    } else {
      c.v = 0;
    }
    // The gradient's own alpha is replaced by a ramp: entry 0 is fully transparent, 1 gets 4, 63
    // gets 252, and from 64 on the entries are opaque.
    c.a = uint8_t(i < 64 ? i * 4 : 255);
    mShadowTable[i] = c;
  }
  // Set last, when the table is complete. The table holds copies, so later changes to the
  // gradient's colours show after another call of this method.
  mState.mShadowGradient = g;
}

void cRendererSurface::ResetShadow() {
  mState.ResetShadow();
  mState.ResetShadowColor();
}

// ---- text ----

void cRendererSurface::SetTextAlign(uint8_t horizontal, uint8_t vertical) {
  mState.mTextAlignH = horizontal;
  mState.mTextAlignV = vertical;
}

void cRendererSurface::SetTextAngle(double degrees) { mState.mTextAngle = angle_normalize(degrees); }

void cRendererSurface::SetTextScale(double sx, double sy) {
  mState.mTextScaleX = sx;
  mState.mTextScaleY = sy;
}

void cRendererSurface::SetFont(pmk::cBase* font) {
  // Null or an object that is no font is ignored and the current font stays.
  if (font == nullptr || !font->Identify(id_cFont)) return;
  auto* f = static_cast<cFont*>(font);
  mState.mFont = f;
  // Text is drawn unhinted: a font hinted elsewhere has its glyphs rebuilt.
  if (f->GetHinting()) {
    // This changes the caller's own font object and is not undone afterwards. The face name is
    // read and set again unchanged, for the sake of the rebuild.
    f->SetHinting(false);
    std::string face;
    f->GetFace(face);
    f->SetFace(face);
  }
}

void cRendererSurface::SetUnderline(uint8_t kind, uint8_t words_only) {
  mState.mUnderline = kind;
  mState.mUnderlineWordsOnly = words_only;
}

void cRendererSurface::SetStrikeout(uint8_t kind, uint8_t words_only) {
  mState.mStrikeout = kind;
  mState.mStrikeoutWordsOnly = words_only;
}

// ---- snapshots ----

cPen* cRendererSurface::SavePen() const {
  // The caller owns the returned snapshot, and RestorePen does not delete it. Passing false avoids
  // building a default state whose values Assign would overwrite at once.
  auto* pen = new cPen(false);
  pen->Assign(mState);
  return pen;
}

cFill* cRendererSurface::SaveFill() const {
  auto* fill = new cFill(false);
  fill->Assign(mState);
  return fill;
}

cShadow* cRendererSurface::SaveShadow() const {
  auto* shadow = new cShadow(false);
  shadow->Assign(mState);
  return shadow;
}

void cRendererSurface::RestorePen(const cPen* pen, bool rebuild) {
  if (pen == nullptr) return;
  pen->AssignTo(mState);
  // AssignTo writes the state alone, so strokes and dash generator have to be brought into line
  // here. With rebuild false the caller takes on the rebuild that a change between solid and
  // dashed needs.
  push_pen(mState, mPipe->mStroke, mPipe->mDashStroke, mPipe->mDash);
  if (rebuild) {
    RebuildPipeline();
    UpdateApproximationScale();
  }
}

void cRendererSurface::RestoreFill(const cFill* fill, bool rebuild) {
  if (fill == nullptr) return;
  fill->AssignTo(mState);
  // Called for its effect on the two rasterizers; the state already holds this flag.
  SetFillRule(mState.mFillEvenOdd);
  if (mState.mFillGradient != nullptr) SetFillGradient(mState.mFillGradient);
  if (rebuild) {
    RebuildPipeline();
    UpdateApproximationScale();
  }
}

void cRendererSurface::RestoreShadow(const cShadow* shadow) {
  if (shadow == nullptr) return;
  shadow->AssignTo(mState);
  // The colour table belongs to the surface and not to the snapshot, so it is filled again from
  // the restored gradient. The pointer is passed by value and therefore survives the clearing at
  // the start of that method.
  if (mState.mShadowGradient != nullptr) SetShadowGradient(mState.mShadowGradient);
}

// ---- resets ----

void cRendererSurface::ResetGlobals() {
  mState.ResetGlobals();
  // The state's reset does not reach the pipeline, so the snap offsets are pushed here, and
  // ApplyGamma follows for opacity and gamma.
  mPipe->mSnap.offsets(-1.0, -1.0);
  ApplyGamma();
}

void cRendererSurface::ResetImage() {
  mState.ResetImage();
  // Called for the filter table, which goes back to bilinear.
  SetImageFilter(0);
}

void cRendererSurface::ResetText() {
  mState.ResetText();
  mState.ResetTextColor();
  mState.ResetTextBackColor();
}

void cRendererSurface::ResetStyles() {
  ResetGlobals();
  ResetClip(false);
  ResetImage();
  ResetText();
  ResetPen();
  ResetFill();
  ResetShadow();
  // One rebuild after the part resets covers the pen kind, which ResetPen may have changed.
  // Transformations, base matrix and SVG colour are left alone here; ResetState deals with those.
  RebuildPipeline();
  UpdateApproximationScale();
}

void cRendererSurface::ResetState() {
  // The transformations and the base matrix first: ResetStyles then rebuilds the pipeline for them.
  ResetTransformations(false);
  ResetMatrix(false);
  ResetStyles();
  mState.ResetSVGColor();
}

}  // namespace rnd
