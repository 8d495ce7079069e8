// Painting SVG pictures on the drawing surface: every element's outline from the picture's one path
// store, filled and stroked with the element's own colours, gradients, line settings and transform,
// then placed on the surface and taken through its transformation stack and base matrix like any
// other drawing. The pictures themselves stay as the reader left them, apart from the colour ramps
// their gradient records cache for the next painting.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "raster/ras_gradient_lut.h"
#include "raster/ras_span_gradient.h"
#include "raster/ras_span_interpolator_linear.h"
#include "raster/ras_span_interpolator_trans.h"
#include "render/pmk_renderer_gradient.h"
#include "render/pmk_renderer_pipeline.h"
#include "render/pmk_svg.h"
#include "render/pmk_svg_cull.h"

namespace rnd {

// What follows an element's own transform on the way to the target: the placement translation,
// every entry of the transformation stack in list order and the base matrix unless it is the
// identity. Composed into one matrix while every entry is affine. The target's own shift into an
// open effect layer is left to the painters, which add it for every source they draw.
class tSVGTail {
 public:
  tSVGTail(double dx, double dy, const cTransformationsStack& stack, const ras::trans_affine& base)
      : mDx(dx), mDy(dy), mStack(&stack), mBase(&base) {
    mCombined = ras::trans_affine_translation(dx, dy);
    for (uint32_t i = 0; i < stack.Count(); ++i) {
      const rTransformEntry& e = stack.Get(i);
      if (const auto* a = std::get_if<ras::trans_affine>(&e.transform)) {
        mCombined.multiply(*a);
        mScale *= a->get_scale();
      } else {
        mAffine = false;
        mScale *= std::get<ras::trans_perspective>(e.transform).scale();
      }
    }
    mHasBase = !base.is_identity(1e-14);
    if (mHasBase) {
      mCombined.multiply(base);
      mScale *= base.get_scale();
    }
  }

  void transform(double* x, double* y) const {
    if (mAffine) {
      mCombined.transform(x, y);
      return;
    }
    *x += mDx;
    *y += mDy;
    for (uint32_t i = 0; i < mStack->Count(); ++i) mStack->Get(i).Forward(*x, *y);
    if (mHasBase) mBase->transform(x, y);
  }

  bool Affine() const { return mAffine; }
  const ras::trans_affine& Combined() const { return mCombined; }
  // The product of the scale factors of every stage passed: how much one user unit grows.
  double Scale() const { return mScale; }

 private:
  double mDx, mDy;
  const cTransformationsStack* mStack;
  const ras::trans_affine* mBase;
  ras::trans_affine mCombined;
  bool mAffine = true;
  bool mHasBase = false;
  double mScale = 1.0;
};

namespace {

// A stage of the picture's outlines: the element transform, then the tail.
template <class Source>
class tSVGStage final : public tVertexSource {
 public:
  tSVGStage(Source& source, const tSVGTail& tail) : mSource(&source), mTail(&tail) {}
  void SetElement(const ras::trans_affine& element) {
    mElement = element;
    if (mTail->Affine()) {
      mAll = element;
      mAll.multiply(mTail->Combined());
    }
  }
  void rewind(unsigned path_id) override { mSource->rewind(path_id); }
  unsigned vertex(double* x, double* y) override {
    const unsigned cmd = mSource->vertex(x, y);
    if (ras::is_vertex(cmd)) {
      if (mTail->Affine()) {
        mAll.transform(x, y);
      } else {
        mElement.transform(x, y);
        mTail->transform(x, y);
      }
    }
    return cmd;
  }

 private:
  Source* mSource;
  const tSVGTail* mTail;
  ras::trans_affine mElement;
  ras::trans_affine mAll;
};

bool finite(double v) { return std::isfinite(v); }

// Curves and round joins are flattened finely enough for the size they reach on the target, but no
// finer than for a magnification of 10000: a picture whose transform blows a curve up without bound
// would otherwise be cut into ever more pieces, nearly all of them far off the target.
double approximation_scale(double s) {
  if (!(s > 0.0)) return 1.0;
  return std::min(s, 1e4);
}

// The focal radial shape with its focus held inside the circle as the rasterizer's clamped shape
// holds it, computed in closed form: the distance from the focus to the pixel, over the distance
// from the focus to the circle along the same ray, times the radius. One square root and one
// division a pixel, inlined into the span loop.
class tFocalRadial final : public ras::gradient_function {
 public:
  explicit tFocalRadial(const ras::gradient_radial_focus_clamped& clamped)
      : mR(clamped.radius()), mFX(clamped.focus_x()), mFY(clamped.focus_y()) {
    mInside = mR * mR - mFX * mFX - mFY * mFY;
  }
  int calculate(int x, int y, int) const override {
    if (!(mR > 0.0) || !(mInside > 0.0)) return 0;
    const double dx = double(x) - mFX, dy = double(y) - mFY;
    const double dd = dx * dx + dy * dy;
    if (!(dd > 0.0)) return 0;
    const double fd = mFX * dx + mFY * dy;
    // The ray F + t (P - F) meets the circle at t = (sqrt(fd^2 + dd (r^2 - |F|^2)) - fd) / dd; the
    // pixel lies at t = 1, so its value is r / t.
    const double to_circle = std::sqrt(fd * fd + dd * mInside) - fd;
    return ras::itrunc(mR * dd / to_circle);
  }

 private:
  double mR, mFX, mFY;
  double mInside;  // r^2 - |F|^2, above 0 while the focus lies inside the circle
};

// Sweeps the rasterizer through a gradient span of the shape, wrapped for the spread (2 reflect, 3
// repeat, else pad). Templated on the concrete shape so that no call per pixel is virtual.
template <class Interpolator, class Shape>
void sweep_gradient(ras::rasterizer_scanline_aa& ras, ras::scanline_u8& sl, ras::span_allocator<ras::rgba8>& alloc,
                    tRenBase& base, Interpolator& inter, const Shape& shape, uint8_t spread,
                    const ras::gradient_lut& table, double d2) {
  auto sweep = [&](const auto& function) {
    using tFunction = std::remove_cvref_t<decltype(function)>;
    ras::span_gradient<Interpolator, tFunction, ras::gradient_lut> span(alloc, inter, function, table, 0.0, d2);
    ras::renderer_scanline_aa<tRenBase, decltype(span)> ren(base, span);
    ras::render_scanlines(ras, sl, ren);
  };
  if (spread == 2) {
    sweep(ras::gradient_reflect_adaptor<Shape>(shape));
  } else if (spread == 3) {
    sweep(ras::gradient_repeat_adaptor<Shape>(shape));
  } else {
    sweep(shape);
  }
}

// The picture's box, or nothing for nil or an unloaded picture.
bool picture_box(const cImageSVG* svg, pmk::rRectD& box) {
  if (svg == nullptr || !svg->IsOpened()) return false;
  svg->GetBounds(box);
  return true;
}

// Steps 1 to 3 of fitting a picture into a box: false when it keeps its natural size.
bool box_matrix(const pmk::rRectD& b, double width, double height, rAffineMatrix& m) {
  if (!b.IsValid()) {
    width = height = 0.0;
  } else {
    const double bw = b.right - b.left, bh = b.bottom - b.top;
    if (width > 0.0 && std::abs(height) < 1e-14) height = bh * width / bw;
    if (height > 0.0 && std::abs(width) < 1e-14) width = bw * height / bh;
  }
  if (!(width > 0.0 && height > 0.0)) return false;
  affine_identity(m);
  affine_translate(m, -b.left, -b.top);
  affine_scale(m, width / (b.right - b.left), height / (b.bottom - b.top));
  affine_translate(m, b.left, b.top);
  return true;
}

}  // namespace

void cRendererSurface::GetSVGBounds(const cImageSVG* svg, const rAffineMatrix* matrix, double x, double y, bool full,
                                    pmk::rRectD& rect) const {
  rect.Init();
  pmk::rRectD b;
  if (!picture_box(svg, b)) return;
  double c[8] = {b.left, b.top, b.right, b.top, b.right, b.bottom, b.left, b.bottom};
  const ras::trans_affine m = matrix != nullptr ? matrix->ToAffine() : ras::trans_affine();
  for (int i = 0; i < 8; i += 2) {
    m.transform(&c[i], &c[i + 1]);
    c[i] += x - b.left;
    c[i + 1] += y - b.top;
    if (full) {
      for (uint32_t k = 0; k < mState.mTransforms.Count(); ++k) mState.mTransforms.Get(k).Forward(c[i], c[i + 1]);
      if (!mBaseMatrix.is_identity(1e-14)) mBaseMatrix.transform(&c[i], &c[i + 1]);
    }
  }
  rect.left = rect.right = c[0];
  rect.top = rect.bottom = c[1];
  for (int i = 2; i < 8; i += 2) {
    rect.left = std::min(rect.left, c[i]);
    rect.right = std::max(rect.right, c[i]);
    rect.top = std::min(rect.top, c[i + 1]);
    rect.bottom = std::max(rect.bottom, c[i + 1]);
  }
}

void cRendererSurface::GetSVGBoxBounds(const cImageSVG* svg, bool, double x, double y, double width, double height,
                                       pmk::rRectD& rect) const {
  rect.Init();
  pmk::rRectD b;
  rAffineMatrix m;
  if (!picture_box(svg, b) || !box_matrix(b, width, height, m)) return;
  GetSVGBounds(svg, &m, x, y, false, rect);
}

void cRendererSurface::DrawSVGBox(cImageSVG* svg, cHitTest* hit_test, double x, double y, double width,
                                  double height) {
  pmk::rRectD b;
  if (!picture_box(svg, b)) return;
  rAffineMatrix m;
  const bool fitted = box_matrix(b, width, height, m);
  DrawSVG(svg, fitted ? &m : nullptr, x, y, hit_test);
}

void cRendererSurface::DrawSVG(cImageSVG* svg, const rAffineMatrix* matrix, double x, double y, cHitTest* hit_test) {
  pmk::rRectD b;
  if (!picture_box(svg, b) || !mAttached || !mPipe->mTargetBase.bound) return;
  // A layer left open by an interrupted call.
  if (mPipe->mEffectBitmap != nullptr) {
    FreeEffectLayer();
    UpdateClipBox();
  }
  if (mState.mEffectOn != 0) {
    pmk::rRectD box;
    GetSVGBounds(svg, matrix, x, y, true, box);
    BeginEffectLayer(nullptr, &box);
  }

  ras::path_storage& path = *svg->GetPath();
  tSVGCurveCull cull(path);
  using tCurve = ras::conv_curve<tSVGCurveCull>;
  tCurve curve(cull);
  ras::conv_stroke<tCurve> stroke(curve);
  const tSVGTail tail(x - b.left, y - b.top, mState.mTransforms, mBaseMatrix);
  tSVGStage<tCurve> fill_stage(curve, tail);
  tSVGStage<ras::conv_stroke<tCurve>> stroke_stage(stroke, tail);
  // What can be seen: the clip box, and the effect layer, whose border an effect may pull pixels in
  // from; a pixel more on each side.
  double seen[4] = {double(mClipBox.left) - 1, double(mClipBox.top) - 1, double(mClipBox.right) + 2,
                    double(mClipBox.bottom) + 2};
  if (mPipe->mEffectBitmap != nullptr) {
    const pmk::rRectD& e = mPipe->mEffectRect;
    seen[0] = std::min(seen[0], e.left - 1), seen[1] = std::min(seen[1], e.top - 1);
    seen[2] = std::max(seen[2], e.right + 1), seen[3] = std::max(seen[3], e.bottom + 1);
  }
  // The seen box in an element's user units, grown by reach (user units) on every side; no box when
  // the way to the target is not affine or cannot be inverted.
  auto cull_to = [&](const ras::trans_affine& t, double reach, double scale) {
    ras::trans_affine back = t;
    back.multiply(tail.Combined());
    const double det = back.determinant();
    if (!tail.Affine() || !std::isfinite(det) || std::abs(det) < 1e-300) return cull.no_cull_box(scale);
    back.invert();
    double c[8] = {seen[0], seen[1], seen[2], seen[1], seen[2], seen[3], seen[0], seen[3]};
    double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
    for (int i = 0; i < 8; i += 2) {
      back.transform(&c[i], &c[i + 1]);
      x1 = std::min(x1, c[i]), x2 = std::max(x2, c[i]);
      y1 = std::min(y1, c[i + 1]), y2 = std::max(y2, c[i + 1]);
    }
    if (!std::isfinite(x1 + y1 + x2 + y2)) return cull.no_cull_box(scale);
    cull.cull_box(x1 - reach, y1 - reach, x2 + reach, y2 + reach, scale);
  };
  const double f = tail.Scale();
  const ras::trans_affine user = matrix != nullptr ? matrix->ToAffine() : ras::trans_affine();
  const ras::rgba8 override_colour = mState.mSVGColor;
  const bool overridden = override_colour.a != 0;

  // One part of an element: the override colour, the gradient or the element's colour.
  auto paint = [&](tVertexSource& stage, bool is_fill, const rSVGAttr& a, const ras::trans_affine& t) {
    rSVGGradient* g = is_fill ? a.mFillGradient : a.mStrokeGradient;
    if (overridden) {
      RenderSolid(stage, is_fill, override_colour, a.mIndex);
    } else if (g != nullptr) {
      // A gradient in objectBoundingBox units spans the element's box, and paints nothing on an
      // element whose box has no width or no height.
      const pmk::rRectD& box = a.mBox;
      const double bw = box.right - box.left, bh = box.bottom - box.top;
      const double opacity = is_fill ? a.mFillOpacity : a.mStrokeOpacity;
      if (g->mUnits != 2) {
        RenderSVGGradient(*g, t, tail, stage, a.mIndex, opacity);
      } else if (bw > 0 && bh > 0) {
        ras::trans_affine spanned(bw, 0, 0, bh, box.left, box.top);
        spanned.multiply(t);
        RenderSVGGradient(*g, spanned, tail, stage, a.mIndex, opacity);
      }
    } else {
      RenderSolid(stage, is_fill, is_fill ? a.mFillColor : a.mStrokeColor, a.mIndex);
    }
    if (hit_test != nullptr) RenderHitMask(stage, a.mIndex, true, *hit_test);
  };

  cSVGAttributes* attrs = svg->GetAttributes();
  for (void* e = attrs->First(); e != nullptr; e = attrs->Next(e)) {
    const rSVGAttr& a = *static_cast<const rSVGAttr*>(e);
    ras::trans_affine t = a.mTransform;
    if (matrix != nullptr) t.multiply(user);
    const double m = t.get_scale();
    const double scale = approximation_scale(m * f);
    curve.approximation_scale(scale);
    curve.angle_tolerance(0.0);
    if (a.mFillFlag != 0) {
      cull_to(t, 0, m * f);
      fill_stage.SetElement(t);
      mPipe->mRasMain.filling_rule(a.mEvenOdd != 0 ? ras::fill_even_odd : ras::fill_non_zero);
      paint(fill_stage, true, a, t);
    }
    if (a.mStrokeFlag != 0 && a.mStrokeWidth > 0) {
      stroke.width(a.mStrokeWidth);
      stroke.line_join(a.mLineJoin);
      stroke.line_cap(a.mLineCap);
      stroke.miter_limit(a.mMiterLimit);
      // Round joins and caps are flattened for the size they reach on the target, like the curves.
      stroke.approximation_scale(scale);
      if (a.mStrokeWidth * m * f > 1.0) curve.angle_tolerance(0.2);
      // A curve replaced by its chord moves the joins at its ends: a miter reaches half the width
      // times the limit out, a square cap half the width times the square root of 2.
      cull_to(t, a.mStrokeWidth / 2 * std::max(a.mMiterLimit, 1.5), m * f);
      stroke_stage.SetElement(t);
      mPipe->mRasMain.filling_rule(ras::fill_non_zero);
      paint(stroke_stage, false, a, t);
    }
  }
  mPipe->mRasMain.filling_rule(mState.mFillEvenOdd == 1 ? ras::fill_even_odd : ras::fill_non_zero);
  if (mPipe->mEffectBitmap != nullptr) EndEffectLayer();
}

bool cRendererSurface::RenderSVGGradient(rSVGGradient& g, const ras::trans_affine& element,
                                         const tSVGTail& tail, tVertexSource& source, unsigned path_id,
                                         double opacity) {
  // The colour table, built on first use and kept with the gradient. A gradient without stops has
  // none and paints nothing.
  if (g.mStops == nullptr || g.mStops->Count() == 0) return false;
  if (g.mRamp == nullptr) {
    auto ramp = std::make_unique<cGradientLinearX>();
    ramp->SetMaxColors(256);
    for (void* e = g.mStops->First(); e != nullptr; e = g.mStops->Next(e)) {
      const auto& s = *static_cast<const rSVGColorStop*>(e);
      ramp->AddStopBytes(s.mColor.r, s.mColor.g, s.mOffset, s.mColor.b, s.mColor.a);
    }
    g.mRamp = ramp.release();
  }
  const tColorTable* lut = g.mRamp->GetColorLUT();
  if (lut == nullptr || lut->size() == 0) return false;

  // The gradient's box in its own space: along the vector for a linear one (its length square,
  // turned about the start by the vector's direction), around the centre for a radial one.
  const bool radial = g.mKind == GR_RADIAL;
  // The coordinates with their percentages resolved (user units, or fractions of the box).
  const double x1 = g.mResolved[0], y1 = g.mResolved[1], cx = g.mResolved[4], cy = g.mResolved[5],
               r = g.mResolved[6], fx = g.mResolved[7], fy = g.mResolved[8];
  double left, top, right, bottom, d2;
  if (radial) {
    left = cx - r, right = cx + r, top = cy - r, bottom = cy + r;
    d2 = r;
  } else {
    left = x1, right = x1 + g.mLength, top = y1 - g.mLength / 2, bottom = y1 + g.mLength / 2;
    d2 = g.mLength;
  }
  double c[8] = {left, top, right, top, right, bottom, left, bottom};
  if (!radial && std::abs(g.mAngle) >= 1e-14) {
    ras::trans_affine turn = ras::trans_affine_translation(-x1, -y1);
    turn.multiply(ras::trans_affine_rotation(g.mAngle * ras::pi / 180.0));
    turn.multiply(ras::trans_affine_translation(x1, y1));
    for (int i = 0; i < 8; i += 2) turn.transform(&c[i], &c[i + 1]);
  }
  const bool own = !g.mTransform.is_identity(1e-14), placed = !element.is_identity(1e-14);
  for (int i = 0; i < 8; i += 2) {
    if (own) g.mTransform.transform(&c[i], &c[i + 1]);
    if (placed) element.transform(&c[i], &c[i + 1]);
    tail.transform(&c[i], &c[i + 1]);
    if (mPipe->mEffectBitmap != nullptr) {
      c[i] -= mPipe->mEffectRect.left;
      c[i + 1] -= mPipe->mEffectRect.top;
    }
  }

  tRenBase* base = nullptr;
  bool layer = false;
  tVertexSource& src = ChooseTarget(source, base, layer);
  mPipe->mRasMain.reset();
  mPipe->mRasMain.add_path(src, path_id);

  // A vector of no length or a circle of no radius has no ramp to follow: the area takes the last
  // colour, as the end of every ramp does.
  bool degenerate = !(d2 > 1e-10);
  for (double v : c) degenerate = degenerate || !finite(v);

  const ras::gradient_lut& ramp_table = static_cast<const ras::gradient_lut&>(*lut);  // what the ramp builds
  // The element's opacity fades the ramp's colours in a table of its own: the ramp is the gradient's,
  // shared by every element painted with it. Its entries as stops rebuild them exactly.
  ras::gradient_lut faded(opacity < 1.0 ? ramp_table.size() : 1);
  if (opacity < 1.0) {
    const unsigned n = ramp_table.size();
    for (unsigned i = 0; i < n; ++i) {
      ras::rgba8 c = ramp_table[i];
      c.a = uint8_t(std::lround(c.a * std::clamp(opacity, 0.0, 1.0)));
      faded.add_color(n > 1 ? double(i) / (n - 1) : 0.0, c);
    }
    faded.build_lut();
  }
  const ras::gradient_lut& table = opacity < 1.0 ? faded : ramp_table;
  // The span works in a space of its own where the ramp is kGradientSpan long, whatever the gradient's
  // units: a gradient spanning an element's box is 1 unit long, and the span's 1/16 steps would
  // leave it in a few bands. 64 gives 1024 steps for the 256 colours, and the radial shape, whose
  // squares saturate at 2^32, reaches 64 radii out before it stops repeating.
  constexpr double kGradientSpan = 64.0;
  const double k = d2 > 1e-10 ? kGradientSpan / d2 : 1.0;
  const double rx1 = radial ? -r * k : 0.0, ry1 = radial ? -r * k : 0.0;
  const double rx2 = radial ? r * k : (right - left) * k, ry2 = radial ? r * k : (bottom - top) * k;
  if (d2 > 1e-10) d2 = kGradientSpan;
  const ras::gradient_x along;
  const ras::gradient_radial circle;
  const ras::gradient_radial_focus_clamped focal(r * k, (fx - cx) * k, (fy - cy) * k);
  // Without a focus of its own (within the focal shape's 1/16 pixel) the focal shape is the plain
  // circle, which costs one square root a pixel instead of solving for the ray's end.
  const bool centred = focal.focus_x() == 0 && focal.focus_y() == 0;

  if (!degenerate && tail.Affine()) {
    ras::trans_affine mtx;
    mtx.parl_to_rect(c, rx1, ry1, rx2, ry2);
    degenerate = !finite(mtx.sx) || !finite(mtx.shy) || !finite(mtx.shx) || !finite(mtx.sy) ||
                 std::abs(mtx.determinant()) < 1e-300;
    if (!degenerate) {
      ras::span_interpolator_linear<ras::trans_affine, 8> inter(mtx);
      auto sweep = [&](const auto& shape) {
        sweep_gradient(mPipe->mRasMain, mPipe->mScanU8, mPipe->mSpanAlloc, *base, inter, shape, g.mSpread,
                       table, d2);
      };
      if (!radial) {
        sweep(along);
      } else if (centred) {
        sweep(circle);
      } else {
        sweep(tFocalRadial(focal));
      }
    }
  } else if (!degenerate) {
    ras::trans_perspective mtx;
    degenerate = !mtx.quad_to_rect(c, rx1, ry1, rx2, ry2);
    if (!degenerate) {
      ras::span_interpolator_trans<ras::trans_perspective, 8> inter(mtx);
      const ras::gradient_function& shape =
          radial ? static_cast<const ras::gradient_function&>(focal) : static_cast<const ras::gradient_function&>(along);
      sweep_gradient(mPipe->mRasMain, mPipe->mScanU8, mPipe->mSpanAlloc, *base, inter, shape, g.mSpread,
                     table, d2);
    }
  }
  if (degenerate) {
    tRenSolid ren(*base);
    ren.color(table[table.size() - 1]);
    ras::render_scanlines(mPipe->mRasMain, mPipe->mScanU8, ren);
  }
  if (layer) mPipe->mLayerPending = true;
  return true;
}

}  // namespace rnd
