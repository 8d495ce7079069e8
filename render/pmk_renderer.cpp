#include "render/pmk_renderer_pipeline.h"

#include <cmath>

#include "framework/pmk_error_codes.h"
#include "framework/pmk_errors.h"
#include "images/pmk_bitmaps_format.h"
#include "raster/ras_gamma_functions.h"
#include "render/pmk_ras_extensions.h"

namespace rnd {

int32_t id_cRendererSurface = 0;

// ---- the pipeline transform ----

void tPipelineTransform::refresh() {
  mAffine = true;
  mCombined = *mOffset;
  for (uint32_t i = 0; i < mStack->Count(); ++i) {
    const rTransformEntry& e = mStack->Get(i);
    if (e.kind != tkAffine) {
      mAffine = false;
      return;
    }
    mCombined.multiply(std::get<ras::trans_affine>(e.transform));
  }
  mCombined.multiply(*mBase);
}

void tPipelineTransform::transform(double* x, double* y) const {
  if (mAffine) {
    mCombined.transform(x, y);
    return;
  }
  mOffset->transform(x, y);
  for (uint32_t i = 0; i < mStack->Count(); ++i) mStack->Get(i).Forward(*x, *y);
  mBase->transform(x, y);
}

bool tPipelineTransform::translation(double& tx, double& ty) const {
  // Within a rounding error of the unit matrix: a turn by a whole circle leaves sines of 1e-16.
  constexpr double kEps = 1e-12;
  const ras::trans_affine& m = mCombined;
  if (!mAffine || std::abs(m.sx - 1.0) > kEps || std::abs(m.sy - 1.0) > kEps || std::abs(m.shx) > kEps ||
      std::abs(m.shy) > kEps) {
    return false;
  }
  tx = m.tx;
  ty = m.ty;
  return std::isfinite(tx) && std::isfinite(ty);
}

// ---- construction ----

cRendererSurface::cRendererSurface() : mPipe(std::make_unique<rSurfacePipeline>(mState, mBaseMatrix)) {
  // The marker locator places shape 0 at every sub-path's start and shape 1 at its end. The end head is
  // shape 0 and the begin head shape 1: the design's line draws from its second point back to its
  // first, so that its begin head stands at the first point; callers draw toward the begin head.
  mPipe->mArrowSource.attach(&mState.mArrowEnd, &mState.mArrowBegin, nullptr);
  RebuildPipeline();
  ras::pixfmt_gray8(mPipe->mMaskPixfmt, mPipe->mMaskRows);
}

cRendererSurface::~cRendererSurface() = default;

bool cRendererSurface::Identify(int32_t id) const {
  return id == id_cRendererSurface || pmk::cException::Identify(id);
}

// ---- attachment ----

bool cRendererSurface::Attach(pmk::cBase* object) {
  mAttached = false;
  mSurface = nullptr;
  pmk::guarded(this, [&] {
    if (object == nullptr) pmk::error_raise_check(pmk::errPreCondition, "{surface=NIL}");
    if (!object->Identify(id_cSurface)) {
      pmk::error_raise_check(pmk::errPreCondition, "{not surface.Identify(id_cSurface )}");
    }
    auto* surface = static_cast<cSurface*>(object);
    if (!surface->IsAssigned()) pmk::error_raise_check(pmk::errPreCondition, "{not surface.IsAssigned}");
    // The clip mask and the layer are sized from the target: a target no bitmap could have is refused
    // here rather than allocated for later.
    img::rPixelFormat format;
    img::pixel_format_info(img::px32RGBA, format);
    img::bitmap_check_size(surface->GetWidth(), surface->GetHeight(), format);
    mSurface = surface;
    mSurfaceRect.Init();
    mSurfaceRect.right = surface->GetWidth();
    mSurfaceRect.bottom = surface->GetHeight();
    mPipe->mTargetBase.Bind(surface->GetBlender(bkPlain));
    mPipe->mTargetPremulBase.Bind(surface->GetBlender(bkPremultiplied));
    mPipe->mLayerBase.Bind(nullptr);
    mPipe->mLayerPremulBase.Bind(nullptr);
    mPipe->mMaskDirty = true;
    UpdateClipBox();
    ResetState();
    ApplyGamma();
    mGroup = nullptr;
    mGroupRecordOnly = mGroupSnapshots = false;
    mGroupOffsetX = mGroupOffsetY = 0.0;
    mAttached = true;
  });
  if (!mAttached) mSurface = nullptr;
  return mAttached;
}

void cRendererSurface::Detach() {
  ClipOff();
  if (mSurface != nullptr) mSurface->Detach();
  mAttached = false;
  mSurface = nullptr;
}

void cRendererSurface::UpdateClipBox() {
  const int32_t w = GetSurfaceWidth(), h = GetSurfaceHeight();
  if (!mClipBoxPreset) mClipBox.Init(0, 0, w, h);
  mPipe->mRasMain.clip_box(mClipBox.left, mClipBox.top, mClipBox.right, mClipBox.bottom);
  mPipe->mRasClip.clip_box(mClipBox.left, mClipBox.top, mClipBox.right, mClipBox.bottom);
  // Without a box a shape far off the target fills the rasterizer's cells with edges nobody sees and
  // draws nothing or part of itself. The shadow painter narrows this to its own mask.
  mPipe->mRasShadow.clip_box(-cnShadowClipMargin, -cnShadowClipMargin, double(w) + cnShadowClipMargin,
                             double(h) + cnShadowClipMargin);
}

void cRendererSurface::PresetClipBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (mAttached) return;
  mClipBox.Init(x1, y1, x2, y2);
  mClipBoxPreset = true;
}

void cRendererSurface::PresetOrigin(int32_t x, int32_t y) {
  if (mAttached) return;
  mOriginX = x;
  mOriginY = y;
  mHasOrigin = x != 0 || y != 0;
}

void cRendererSurface::ClearOrigin() { PresetOrigin(0, 0); }

void cRendererSurface::Clear(img::tPixelColor packed) {
  if (!mAttached || !mPipe->mTargetBase.bound) return;
  mPipe->mTargetBase.ren.clear(ras::rgba8::construct_packed(packed));
}

void cRendererSurface::ClearARGB(img::tColor argb) { Clear(img::color_to_pixel_order(argb)); }

void cRendererSurface::ClearBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Clear(img::tPixelColor(r) | img::tPixelColor(g) << 8 | img::tPixelColor(b) << 16 | img::tPixelColor(a) << 24);
}

bool cRendererSurface::AttachPathGroup(pmk::cBase* group, bool record_only, bool snapshots) {
  if (group == nullptr || !group->Identify(id_cPathGroup)) return false;
  mGroup = static_cast<cPathGroup*>(group);
  mGroupRecordOnly = record_only;
  mGroupSnapshots = snapshots;
  return true;
}

// ---- the pipeline ----

void cRendererSurface::RebuildPipeline() {
  // The stroke source and marker feeder follow the pen kind through StrokeSource(); the last stages
  // follow the stack at every rewind. What is left here is whether a non-affine entry is in the stack.
  mNonAffine = false;
  for (uint32_t i = 0; i < mState.mTransforms.Count(); ++i) {
    if (mState.mTransforms.Get(i).kind == tkPerspective) mNonAffine = true;
  }
  mPipe->mPipeTransform.refresh();
}

void cRendererSurface::BindMarkers(bool on) {
  mPipe->mStroke.set_markers(nullptr);
  mPipe->mDash.set_markers(nullptr);
  if (!on) return;
  if (mState.mPenKind == pkDashed) {
    mPipe->mDash.set_markers(&mPipe->mMarkersTerm);
  } else {
    mPipe->mStroke.set_markers(&mPipe->mMarkersTerm);
  }
}

void cRendererSurface::UpdateApproximationScale() {
  const double s = ScaledLength(1.0) * 2.0;
  mPipe->mCurveBounds.approximation_scale(s);
  mPipe->mCurve.approximation_scale(s);
  mPipe->mStroke.approximation_scale(s);
  mPipe->mDashStroke.approximation_scale(s);
  mPipe->mArrowCurve.approximation_scale(s);
}

void cRendererSurface::ApplyGamma() {
  for (ras::rasterizer_scanline_aa* ras : {&mPipe->mRasMain, &mPipe->mRasShadow}) {
    if (mState.mOpacity == 255 && std::abs(mState.mGamma - 1.0) < 1e-14) {
      ras->gamma(ras::gamma_none());
    } else {
      ras->gamma(gamma_power_multiply(mState.mGamma, mState.mOpacity / 255.0));
    }
  }
}

const ras::image_filter_lut& cRendererSurface::GetFilterLut() const { return mPipe->mFilterLut; }

bool cRendererSurface::IsLayerPending() const { return mPipe->mLayerPending; }

bool cRendererSurface::IsEffectLayerOpen() const { return mPipe->mEffectBitmap != nullptr; }

const pmk::rRectD& cRendererSurface::GetEffectRect() const { return mPipe->mEffectRect; }

tVertexSource& cRendererSurface::FillSource() { return mPipe->mFinalFill; }

tVertexSource& cRendererSurface::StrokeSource() {
  if (mPenKind() == pkDashed) return mPipe->mFinalDashStroke;
  return mPipe->mFinalStroke;
}

tVertexSource& cRendererSurface::MarkerSource() { return mPipe->mFinalMarkers; }

// ---- the current path and solid painting ----

void cRendererSurface::SetCurrentPath(ras::path_storage* storage, double x, double y) {
  mCurrentPath = nullptr;
  mPipe->mPathSource = storage;
  if (storage == nullptr) {
    mPipe->mPathLink.attach(nullptr);
    mPipe->mDrawLink.attach(nullptr);
  } else {
    if (mPipe->mPathRef == nullptr) {
      mPipe->mPathRef = std::make_unique<tVertexSourceRef<ras::path_storage>>(*storage);
    } else {
      mPipe->mPathRef->attach(*storage);
    }
    mPipe->mPathLink.attach(mPipe->mPathRef.get());
    mPipe->mDrawLink.attach(mPipe->mPathRef.get());
  }
  mPipe->mOffsetMatrix.reset();
  mGroupOffsetX = x;
  mGroupOffsetY = y;
  if (x == 0.0 && y == 0.0) return;
  double x1, y1, x2, y2;
  if (!ras::bounding_rect_single(mPipe->mCurveBounds, 0, &x1, &y1, &x2, &y2)) return;
  mPipe->mOffsetMatrix = ras::trans_affine_translation(x - x1, y - y1);
}

tVertexSource& cRendererSurface::ChooseTarget(tVertexSource& source, tRenBase*& base, bool& layer) {
  layer = false;
  if (mPipe->mEffectBitmap != nullptr) {
    // An open effect layer collects the draw call in its own coordinates.
    mPipe->mEffectShift = ras::trans_affine_translation(-mPipe->mEffectRect.left, -mPipe->mEffectRect.top);
    mPipe->mEffectSource.attach(&source, &mPipe->mEffectShift);
    base = &mPipe->mEffectRenBase;
    return mPipe->mEffectSource;
  }
  if (mState.mClipOn != 0 && mState.mClipDirty != 0) BuildClipMask();
  layer = mState.mClipOn != 0 && mPipe->mLayerBase.bound;
  base = &mPipe->DrawBase(layer, false).ren;
  return source;
}

void cRendererSurface::RenderSolid(tVertexSource& source, bool is_fill, const ras::rgba8& colour,
                                   unsigned path_id) {
  if (!mAttached || !mPipe->mTargetBase.bound) return;
  tRenBase* base = nullptr;
  bool layer = false;
  tVertexSource& src = ChooseTarget(source, base, layer);
  tRenSolid ren(*base);
  ren.color(colour);
  mPipe->mRasMain.reset();
  mPipe->mRasMain.add_path(src, path_id);
  const ras::filling_rule_e rule = mPipe->mRasMain.filling_rule();
  if (!is_fill) mPipe->mRasMain.filling_rule(ras::fill_non_zero);
  ras::render_scanlines(mPipe->mRasMain, mPipe->mScanU8, ren);
  mPipe->mRasMain.filling_rule(rule);
  if (layer) mPipe->mLayerPending = true;
}

}  // namespace rnd
