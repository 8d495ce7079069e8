// The painters the draw core calls for each part of a shape: the gradient painter, and the hit-mask
// painter, which rasterises a part into a hit test's mask (in target pixels, whatever layer the shape
// itself goes to) so that the shape can later be found under the pointer.
#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

#include "raster/ras_bounding_rect.h"
#include "raster/ras_span_gradient.h"
#include "raster/ras_span_interpolator_adaptor.h"
#include "raster/ras_span_interpolator_linear.h"
#include "raster/ras_span_interpolator_trans.h"
#include "raster/ras_trans_perspective.h"
#include "render/pmk_renderer_gradient.h"
#include "render/pmk_renderer_pipeline.h"

namespace rnd {

namespace {

// A device coordinate as a whole number the mask arithmetic can hold (far-off shapes are refused by
// the mask, not wrapped around).
int32_t whole(double v) { return int32_t(std::clamp(v, -2.0e9, 2.0e9)); }

// A matrix of finite numbers: a degenerate placement (the target squeezed to a line by the
// transformations) paints nothing rather than colours from NaN.
bool finite_affine(const ras::trans_affine& m) {
  return std::isfinite(m.sx) && std::isfinite(m.shy) && std::isfinite(m.shx) && std::isfinite(m.sy) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

// The shape function of a gradient. The focal radials carry their own geometry, the contour and bitmap
// shapes their own data; the rest are stateless. centred: the shape's origin is the box's centre.
struct rGradientShape {
  std::optional<ras::gradient_radial_focus> focus;
  std::optional<ras::gradient_radial_focus_clamped> focus_clamped;
  const ras::gradient_function* f = nullptr;
  bool centred = true;
};

const ras::gradient_x kShapeX;
const ras::gradient_y kShapeY;
const ras::gradient_radial kShapeRadial;
const ras::gradient_conic kShapeConic;
const gradient_conic_angle kShapeConicAngle;
const ras::gradient_diamond kShapeDiamond;
const ras::gradient_xy kShapeXY;
const ras::gradient_sqrt_xy kShapeSqrtXY;

// False when the kind has no shape or (auto contour) its map cannot be built from the current path.
bool choose_shape(cGradient* g, uint8_t kind, cPath* current_path, rGradientShape& out) {
  switch (kind) {
    case gkLinearX:
      out.f = &kShapeX, out.centred = false;
      break;
    case gkLinearY:
      out.f = &kShapeY, out.centred = false;
      break;
    case gkRadial:
      out.f = &kShapeRadial;
      break;
    case gkConic:
      out.f = &kShapeConic;
      break;
    case gkConicAngle:
      out.f = &kShapeConicAngle;
      break;
    case gkDiamond:
      out.f = &kShapeDiamond;
      break;
    case gkXY:
      out.f = &kShapeXY;
      break;
    case gkSqrtXY:
      out.f = &kShapeSqrtXY;
      break;
    case gkRadialFocus: {
      const auto* rf = static_cast<const cGradientRadialFocus*>(g);
      if (rf->IsExtended()) {
        out.f = &out.focus.emplace(rf->GetRadius(), rf->GetFocusX(), rf->GetFocusY());
      } else {
        out.f = &out.focus_clamped.emplace(rf->GetRadius(), rf->GetFocusX(), rf->GetFocusY());
      }
      break;
    }
    case gkAutoContour:
      // The map follows the path being painted; a path it cannot be built from paints nothing.
      if (!static_cast<cGradientContour*>(g)->SetContourPath(current_path)) return false;
      [[fallthrough]];
    case gkContour:
      out.f = static_cast<cGradientContour*>(g)->GetContour(), out.centred = false;
      break;
    case gkBitmap:
      out.f = static_cast<cGradientBitmap*>(g)->GetImage(), out.centred = false;
      break;
    default:
      return false;
  }
  return out.f != nullptr;
}

// What the span sweep of one gradient part needs besides its interpolator.
struct rGradientSweep {
  tRenBase* base;
  ras::rasterizer_scanline_aa* ras;
  ras::scanline_u8* sl;
  ras::span_allocator<ras::rgba8>* alloc;
  const ras::gradient_function* shape;  // with the gradient's spread
  const tColorTable* lut;
  uint8_t kind, pattern;
  double d1, d2;
};

template <class Interpolator, class Function, class Table>
void sweep_gradient(const rGradientSweep& w, Interpolator& inter, const Function& function,
                    const Table& table) {
  using tSpan = ras::span_gradient<Interpolator, Function, Table>;
  tSpan span(*w.alloc, inter, function, table, w.d1, w.d2);
  ras::renderer_scanline_aa<tRenBase, tSpan> ren(*w.base, span);
  ras::render_scanlines(*w.ras, *w.sl, ren);
}

// The integer shapes under an affine placement, the common fills, get spans built over their concrete
// shape, spread and table, so that no pixel pays a call through the shape or the table; every other
// combination chooses per pixel. Both roads run the same arithmetic.
template <class Interpolator, class Shape>
void sweep_concrete(const rGradientSweep& w, Interpolator& inter, const Shape& function,
                    const ras::gradient_lut& ramp) {
  if (w.pattern == gpRepeat) {
    sweep_gradient(w, inter, ras::gradient_repeat_adaptor<Shape>(function), ramp);
  } else if (w.pattern == gpReflect) {
    sweep_gradient(w, inter, ras::gradient_reflect_adaptor<Shape>(function), ramp);
  } else {
    sweep_gradient(w, inter, function, ramp);
  }
}

template <class Interpolator>
void paint_gradient(const rGradientSweep& w, Interpolator& inter) {
  if constexpr (std::is_same_v<Interpolator, ras::span_interpolator_linear<>>) {
    if (const auto* ramp = dynamic_cast<const ras::gradient_lut*>(w.lut); ramp != nullptr) {
      switch (w.kind) {
        case gkLinearX:
          sweep_concrete(w, inter, kShapeX, *ramp);
          return;
        case gkLinearY:
          sweep_concrete(w, inter, kShapeY, *ramp);
          return;
        case gkRadial:
          sweep_concrete(w, inter, kShapeRadial, *ramp);
          return;
        case gkDiamond:
          sweep_concrete(w, inter, kShapeDiamond, *ramp);
          return;
        default:
          break;
      }
    }
  }
  sweep_gradient(w, inter, *w.shape, *w.lut);
}

}  // namespace

bool cRendererSurface::GradientBox(const cGradient& g, bool is_fill, pmk::rRectD& box) {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  bool have_box = false;
  if (g.GetTieTo() != 0) {
    if (g.HasBox()) {
      have_box = g.GetBox(x1, y1, x2, y2);
    } else if (is_fill) {
      have_box = ras::bounding_rect_single(mPipe->mCurve, 0, &x1, &y1, &x2, &y2);
    } else if (mPenKind() == pkDashed) {
      have_box = ras::bounding_rect_single(mPipe->mDashStroke, 0, &x1, &y1, &x2, &y2);
    } else {
      have_box = ras::bounding_rect_single(mPipe->mStroke, 0, &x1, &y1, &x2, &y2);
    }
  }
  if (!have_box) {
    x1 = y1 = 0.0;
    x2 = GetSurfaceWidth();
    y2 = GetSurfaceHeight();
  }
  // A box without width or height (a straight line's box, an explicit empty box) has no mapping
  // onto gradient space in that direction: it is given one unit so that the other direction still
  // places the colours.
  if (!(std::fabs(x2 - x1) >= 1e-9)) x2 = x1 + 1.0;
  if (!(std::fabs(y2 - y1) >= 1e-9)) y2 = y1 + 1.0;
  box.left = x1, box.top = y1, box.right = x2, box.bottom = y2;
  return have_box;
}

void cRendererSurface::DeviceCorners(const pmk::rRectD& box, double corners[8]) {
  const double c[8] = {box.left, box.top, box.right, box.top, box.right, box.bottom, box.left, box.bottom};
  mPipe->mPipeTransform.refresh();
  for (int i = 0; i < 8; i += 2) {
    corners[i] = c[i], corners[i + 1] = c[i + 1];
    mPipe->mPipeTransform.transform(&corners[i], &corners[i + 1]);
    if (mPipe->mEffectBitmap != nullptr) {
      corners[i] -= mPipe->mEffectRect.left;
      corners[i + 1] -= mPipe->mEffectRect.top;
    }
  }
}

void cRendererSurface::RenderGradient(tVertexSource& source, bool is_fill, unsigned path_id) {
  if (!mAttached || !mPipe->mTargetBase.bound) return;
  cGradient* g = is_fill ? mState.mFillGradient : mState.mPenGradient;
  const uint8_t kind = is_fill ? mState.mFillGradientKind : mState.mPenGradientKind;
  if (g == nullptr || kind == 0 || g->Kind() != kind) return;
  rGradientShape chosen;
  if (!choose_shape(g, kind, mCurrentPath, chosen)) return;
  const tColorTable* lut = g->GetColorLUT();
  if (lut == nullptr || lut->size() == 0) return;

  // The box in user coordinates, its corners through every stage (into the effect layer's coordinates
  // when one is open).
  pmk::rRectD box;
  GradientBox(*g, is_fill, box);
  double corners[8];
  DeviceCorners(box, corners);

  // Box to gradient space: fitted to the gradient's extent, origin at the box's corner or centre.
  const double w = box.right - box.left, h = box.bottom - box.top;
  double fw = w, fh = h, ox = 0.0, oy = 0.0;
  if (chosen.centred) ox = w / 2, oy = h / 2, fw = w / 2, fh = h / 2;
  ras::trans_affine p;
  if (g->GetFitTo() != 0) {
    const double ex = g->GetExtentX(), ey = g->GetExtentY();
    p *= ras::trans_affine_scaling(ex > 0.0 ? fw / ex : 0.0001, ey > 0.0 ? fh / ey : 0.0001);
  }
  p *= ras::trans_affine_translation(ox, oy);
  p.invert();
  double gx0 = 0.0, gy0 = 0.0, gx1 = w, gy1 = h;
  p.transform(&gx0, &gy0);
  p.transform(&gx1, &gy1);
  ras::trans_affine own = g->GetMatrix()->ToAffine();
  own.invert();
  if (!finite_affine(own)) return;

  ras::gradient_repeat_adaptor<> repeat(*chosen.f);
  ras::gradient_reflect_adaptor<> reflect(*chosen.f);
  const ras::gradient_function* shape = chosen.f;
  if (g->GetPattern() == gpRepeat) shape = &repeat;
  if (g->GetPattern() == gpReflect) shape = &reflect;

  tRenBase* base = nullptr;
  bool layer = false;
  tVertexSource& src = ChooseTarget(source, base, layer);
  mPipe->mRasMain.reset();
  mPipe->mRasMain.add_path(src, path_id);
  const ras::filling_rule_e rule = mPipe->mRasMain.filling_rule();
  if (!is_fill) mPipe->mRasMain.filling_rule(ras::fill_non_zero);
  const rGradientSweep sweep{base, &mPipe->mRasMain,         &mPipe->mScanU8, &mPipe->mSpanAlloc, shape, lut,
                             kind, uint8_t(g->GetPattern()), g->GetD1(),      g->GetD2()};

  rDistortionSet distortions;
  const periodic_distortion* distortion = nullptr;
  if (is_fill || mState.mPenDistortion != 0) distortion = distortions.Choose(mState.mDistortion);
  if (mNonAffine) {
    // The box's corners went through a perspective stage: the colours follow the quadrilateral.
    ras::trans_perspective mtx;
    if (mtx.quad_to_rect(corners, gx0, gy0, gx1, gy1)) {
      mtx.multiply_affine(own);
      if (distortion != nullptr) {
        span_interpolator_trans_adaptor<ras::trans_perspective> inter(mtx, *distortion);
        paint_gradient(sweep, inter);
      } else {
        ras::span_interpolator_trans<ras::trans_perspective, 8> inter(mtx);
        paint_gradient(sweep, inter);
      }
    }
  } else {
    ras::trans_affine mtx;
    mtx.parl_to_rect(corners, gx0, gy0, gx1, gy1);
    mtx.multiply(own);
    if (finite_affine(mtx)) {
      if (distortion != nullptr) {
        ras::span_interpolator_adaptor<ras::span_interpolator_linear<>, const periodic_distortion> inter(
            mtx, *distortion);
        paint_gradient(sweep, inter);
      } else {
        ras::span_interpolator_linear<> inter(mtx);
        paint_gradient(sweep, inter);
      }
    }
  }
  mPipe->mRasMain.filling_rule(rule);
  if (layer) mPipe->mLayerPending = true;
}

void cRendererSurface::RenderHitMask(tVertexSource& source, unsigned path_id, bool is_fill, cHitTest& hit_test) {
  if (!mAttached) return;
  double x1, y1, x2, y2;
  if (!ras::bounding_rect_single(source, path_id, &x1, &y1, &x2, &y2)) return;
  ras::pixfmt* mask = OpenHitMask(hit_test, x1, y1, x2, y2);
  if (mask == nullptr) return;
  const int32_t mx = hit_test.GetMaskX1(), my = hit_test.GetMaskY1();
  ras::trans_affine shift = ras::trans_affine_translation(-double(mx), -double(my));
  tTransformedSource<ras::trans_affine> moved;
  moved.attach(&source, &shift);
  tRenBase base(*mask);
  tRenSolid ren(base);
  ren.color(ras::rgba8::construct_rgba(mState.mOpacity, mState.mOpacity, mState.mOpacity, 255));
  mPipe->mRasMain.reset();
  mPipe->mRasMain.add_path(moved, path_id);
  const ras::filling_rule_e rule = mPipe->mRasMain.filling_rule();
  if (!is_fill) mPipe->mRasMain.filling_rule(ras::fill_non_zero);
  ras::render_scanlines(mPipe->mRasMain, mPipe->mScanU8, ren);
  mPipe->mRasMain.filling_rule(rule);
  CloseHitMask(hit_test);
}

ras::pixfmt* cRendererSurface::OpenHitMask(cHitTest& hit_test, double x1, double y1, double x2, double y2) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return nullptr;
  if (!hit_test.AddArea(whole(std::floor(x1)), whole(std::floor(y1)), whole(std::ceil(x2)), whole(std::ceil(y2)),
                        0, mClipBox, mOriginX, mOriginY)) {
    return nullptr;
  }
  ras::pixfmt* mask = hit_test.GetMaskPixfmt();
  if (mask != nullptr) {
    mPipe->mRasMain.clip_box(0.0, 0.0, double(hit_test.GetMaskWidth()), double(hit_test.GetMaskHeight()));
  }
  return mask;
}

void cRendererSurface::CloseHitMask(cHitTest& hit_test) {
  mPipe->mRasMain.reset();
  UpdateClipBox();
  if (mPipe->mEffectBitmap != nullptr) {
    // The shape itself is still collecting into the effect layer.
    mPipe->mRasMain.clip_box(0.0, 0.0, double(mPipe->mEffectBuffer.width()),
                             double(mPipe->mEffectBuffer.height()));
  }
  if (mState.mClipOn != 0) {
    if (mState.mClipDirty != 0) BuildClipMask();
    if (mPipe->mMask != nullptr) hit_test.MaskBy(mPipe->mMaskPixfmt);
  }
}

}  // namespace rnd
