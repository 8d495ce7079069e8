// Shadows of the drawing surface: the counted parts of the current path, moved (drop) or enlarged
// (zoom) in user space, rasterised into an 8-bit mask, blurred and blended under the shape in the
// shadow colour or through the shadow colour table.
#include <algorithm>
#include <cmath>

#include "raster/ras_blur.h"
#include "raster/ras_bounding_rect.h"
#include "raster/ras_pixfmt_gray.h"
#include "render/pmk_renderer_pipeline.h"

namespace rnd {

namespace {

// A stage of the pipeline before its transformations, then the shadow matrix, the pipeline transform
// and a shift into the mask.
template <class Source>
class tShadowSource {
 public:
  tShadowSource(Source& source, const ras::trans_affine* shadow, tPipelineTransform& pipe)
      : mSource(&source), mShadow(shadow), mPipe(&pipe) {}
  void shift(double dx, double dy) {
    mDx = dx;
    mDy = dy;
  }
  void rewind(unsigned path_id) {
    mPipe->refresh();
    mSource->rewind(path_id);
  }
  unsigned vertex(double* x, double* y) {
    const unsigned cmd = mSource->vertex(x, y);
    if (ras::is_vertex(cmd)) {
      if (mShadow != nullptr) mShadow->transform(x, y);
      mPipe->transform(x, y);
      *x += mDx;
      *y += mDy;
    }
    return cmd;
  }

 private:
  Source* mSource;
  const ras::trans_affine* mShadow;
  tPipelineTransform* mPipe;
  double mDx = 0.0, mDy = 0.0;
};

// Drop-shadow offsets by direction, in units of the distance.
constexpr int cnTrack[8][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, -1}, {-1, 0}, {1, 0}, {0, 1}};

}  // namespace

void cRendererSurface::RenderShadow(bool with_stroke, bool with_fill, bool with_arrows) {
  if (!mAttached || !mPipe->mTargetBase.bound || mState.mShadowKind == skNone) return;
  const rGraphicState& s = mState;

  // 1. The parts that paint something.
  const bool pen_visible =
      (s.mPenUseGradient == 1 && s.mPenGradientKind != 0) || (s.mPenColor.a != 0 && s.mPenWidth > 0.0);
  bool stroke = with_stroke && (s.mPenKind == pkSolid || s.mPenKind == pkDashed) && pen_visible;
  bool fill = with_fill && s.mShadowFromFill == 1 &&
              ((s.mFillKind == fkSolid && s.mFillColor.a != 0) ||
               (s.mFillKind == fkPattern && s.mFillPatternReady != 0) ||
               (s.mFillKind == fkGradient && s.mFillGradientKind != 0));
  bool arrows = with_arrows && s.mArrowsOn != 0 && pen_visible;
  if (!stroke && !fill && !arrows) return;

  // 2. The shadow matrix in user space.
  ras::trans_affine m;
  bool use_m = false;
  if (s.mShadowKind == skDrop) {
    if (s.mShadowTrack < 8) {
      m = ras::trans_affine_translation(cnTrack[s.mShadowTrack][0] * s.mShadowValue,
                                        cnTrack[s.mShadowTrack][1] * s.mShadowValue);
      use_m = true;
    }
  } else if (s.mShadowKind == skZoom && std::abs(s.mShadowValue) >= 1e-14) {
    double x1, y1, x2, y2;
    if (ras::bounding_rect_single(mPipe->mCurve, 0, &x1, &y1, &x2, &y2)) {
      const double v = s.mShadowValue;
      const double sx = x2 - x1 > 0.0 ? (x2 - x1 + 2 * v) / (x2 - x1) : 0.0001;
      const double sy = y2 - y1 > 0.0 ? (y2 - y1 + 2 * v) / (y2 - y1) : 0.0001;
      m = ras::trans_affine_translation(-x1, -y1);
      m.multiply(ras::trans_affine_scaling(sx, sy));
      m.multiply(ras::trans_affine_translation(x1 - v, y1 - v));
      use_m = true;
    }
  }
  const ras::trans_affine* shadow_m = use_m ? &m : nullptr;
  tShadowSource<tStroke> solid_stroke(mPipe->mStroke, shadow_m, mPipe->mPipeTransform);
  tShadowSource<tDashStroke> dash_stroke(mPipe->mDashStroke, shadow_m, mPipe->mPipeTransform);
  tShadowSource<tCurve> fill_src(mPipe->mCurve, shadow_m, mPipe->mPipeTransform);
  tShadowSource<tMarkers> marker_src(mPipe->mMarkers, shadow_m, mPipe->mPipeTransform);
  const bool dashed = s.mPenKind == pkDashed;
  // The heads sit where the stroke's markers were collected: the stroke runs first.
  if (arrows) BindMarkers(true);

  // 4. The device box of the counted shapes.
  pmk::rRectD box;
  bool any = false;
  if (stroke || arrows) {
    const bool ok = dashed ? unite_bounds(dash_stroke, box, any) : unite_bounds(solid_stroke, box, any);
    if (!ok) stroke = false;
  }
  if (fill && !unite_bounds(fill_src, box, any)) fill = false;
  if (arrows && !unite_bounds(marker_src, box, any)) arrows = false;
  if ((!stroke && !fill && !arrows) || !any || !box.IsValid() || !std::isfinite(box.left) ||
      !std::isfinite(box.top) || !std::isfinite(box.right) || !std::isfinite(box.bottom)) {
    if (arrows || with_arrows) BindMarkers(false);
    return;
  }

  // 5. Grown by the blur, and held to the target grown by the blur: nothing beyond that margin can
  // reach a pixel of the target, so a shape far off costs nothing.
  double r = ScaledLength(s.mShadowBlur);
  if (!(r >= 0.0)) r = 0.0;  // NaN
  r = std::min(r, 255.0);
  const double margin = std::ceil(r);
  const double bx1 = std::max(std::floor(box.left - r), -margin);
  const double by1 = std::max(std::floor(box.top - r), -margin);
  const double bx2 = std::min(box.right + r, GetSurfaceWidth() + margin);
  const double by2 = std::min(box.bottom + r, GetSurfaceHeight() + margin);
  if (bx2 <= bx1 || by2 <= by1) {
    BindMarkers(false);
    return;
  }
  const int x1 = int(bx1), y1 = int(by1);
  const int w = int(std::ceil(bx2 - bx1)), h = int(std::ceil(by2 - by1));

  // 6. The mask.
  if (mPipe->mShadowMask == nullptr) mPipe->mShadowMask = std::make_unique<ras::gray8_buffer>();
  if (!mPipe->mShadowMask->create(w, h, true)) {
    BindMarkers(false);
    return;
  }

  // 7. A clip mask pending a rebuild is built before the layer is painted into.
  if (s.mClipOn != 0 && s.mClipDirty != 0) BuildClipMask();

  // 8. Each part rasterised separately into the mask; overlaps add up.
  tRenBase mask_base(*mPipe->mShadowMask->pixfmt());
  tRenSolid mask_ren(mask_base);
  mask_ren.color(ras::rgba8::construct_gray(255, 255));
  mPipe->mRasShadow.clip_box(0, 0, w, h);
  solid_stroke.shift(-x1, -y1);
  dash_stroke.shift(-x1, -y1);
  fill_src.shift(-x1, -y1);
  marker_src.shift(-x1, -y1);
  auto render = [&](auto& source) {
    mPipe->mRasShadow.reset();
    mPipe->mRasShadow.add_path(source, 0);
    ras::render_scanlines(mPipe->mRasShadow, mPipe->mScanU8, mask_ren);
  };
  if (stroke) {
    const ras::filling_rule_e rule = mPipe->mRasShadow.filling_rule();
    mPipe->mRasShadow.filling_rule(ras::fill_non_zero);
    if (dashed) {
      render(dash_stroke);
    } else {
      render(solid_stroke);
    }
    mPipe->mRasShadow.filling_rule(rule);
  }
  if (fill) render(fill_src);
  if (arrows) render(marker_src);
  if (with_arrows || arrows) BindMarkers(false);
  UpdateClipBox();

  // 9. The blur.
  if (s.mShadowEffect == 1) {
    auto gray = ras::pixfmt_gray8_t::bind(*mPipe->mShadowMask->pixfmt());
    const unsigned radius = unsigned(std::lround(r));
    ras::stack_blur_gray8(gray, radius, radius);
  }

  // 10. Under the shape: the clip layer while clipping is on, else the target.
  const bool layer = s.mClipOn != 0 && mPipe->mLayerBase.bound;
  tRenBase& dst = mPipe->DrawBase(layer, false).ren;
  const ras::rect_i src_rect(0, 0, w, h);
  if (s.mShadowGradient != nullptr && mShadowTable != nullptr) {
    dst.blend_from_lut(*mPipe->mShadowMask->pixfmt(), mShadowTable.get(), &src_rect, x1, y1, 255);
  } else {
    dst.blend_from_color(*mPipe->mShadowMask->pixfmt(), s.mShadowColor, &src_rect, x1, y1, 255);
  }
  // 11.
  if (layer) mPipe->mLayerPending = true;
}

}  // namespace rnd
