// Transformations and clipping of the drawing surface: the stack with its base matrix and the point
// mappings, and the clip shapes with their lazily built mask and layer.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "raster/ras_bezier_arc.h"
#include "raster/ras_conv_curve.h"
#include "raster/ras_conv_transform.h"
#include "raster/ras_path_storage.h"
#include "raster/ras_trans_viewport.h"
#include "render/pmk_angles.h"
#include "render/pmk_renderer_pipeline.h"

namespace rnd {

// ---- transformations ----

void cRendererSurface::ApplyAffine(const ras::trans_affine& m, bool update_scale) {
  cTransformationsStack& stack = mState.mTransforms;
  if (stack.Count() > 0 && stack.Get(stack.Count() - 1).kind == tkAffine) {
    std::get<ras::trans_affine>(stack.Get(stack.Count() - 1).transform).multiply(m);
  } else {
    ras::trans_affine t;
    t.multiply(m);
    stack.Append(t);
    RebuildPipeline();
  }
  if (update_scale) UpdateApproximationScale();
}

void cRendererSurface::Translate(double dx, double dy) {
  ApplyAffine(ras::trans_affine_translation(dx, dy), false);
}

void cRendererSurface::Rotate(double degrees) {
  ApplyAffine(ras::trans_affine_rotation(angle_normalize(degrees) * M_PI / 180.0), false);
}

void cRendererSurface::Scale(double sx, double sy) { ApplyAffine(ras::trans_affine_scaling(sx, sy), true); }

void cRendererSurface::SetViewport(uint8_t mode, double wx1, double wy1, double wx2, double wy2, double dx1,
                                   double dy1, double dx2, double dy2) {
  rAffineMatrix m;
  affine_viewport(m, mode, wx1, wy1, wx2, wy2, dx1, dy1, dx2, dy2);
  const ras::trans_affine t = m.ToAffine();
  mState.mViewportMatrix.multiply(t);
  ApplyAffine(t, true);
}

void cRendererSurface::AddPerspective(const double quad[8], double x1, double y1, double x2, double y2) {
  ras::trans_perspective p;
  p.rect_to_quad(x1, y1, x2, y2, quad);
  mState.mTransforms.Append(p);
  RebuildPipeline();
  UpdateApproximationScale();
}

void cRendererSurface::ResetTransformations(bool rebuild) {
  mState.ResetTransformations();
  if (rebuild) {
    RebuildPipeline();
    UpdateApproximationScale();
  }
}

void cRendererSurface::SetMatrix(const rAffineMatrix& matrix, bool update_scale) {
  mBaseMatrix = matrix.ToAffine();
  if (mHasOrigin) mBaseMatrix.multiply(ras::trans_affine_translation(mOriginX, mOriginY));
  RebuildPipeline();
  if (update_scale) UpdateApproximationScale();
}

void cRendererSurface::ResetMatrix(bool rebuild) {
  mBaseMatrix.reset();
  if (mHasOrigin) mBaseMatrix.multiply(ras::trans_affine_translation(mOriginX, mOriginY));
  if (rebuild) {
    RebuildPipeline();
    UpdateApproximationScale();
  }
}

cTransformations* cRendererSurface::GetTransformations() const {
  auto* t = new cTransformations;
  t->GetStack()->CopyFrom(mState.mTransforms);
  *t->GetMatrix() = mBaseMatrix;
  return t;
}

void cRendererSurface::TransformPoint(double& x, double& y, bool all) const {
  const cTransformationsStack& stack = mState.mTransforms;
  for (uint32_t i = 0; i < stack.Count(); ++i) {
    if (stack.Get(i).kind == tkAffine || all) stack.Get(i).Forward(x, y);
  }
  if (!mBaseMatrix.is_identity(1e-14)) mBaseMatrix.transform(&x, &y);
}

void cRendererSurface::InverseTransformPoint(double& x, double& y, bool all) const {
  if (!mBaseMatrix.is_identity(1e-14)) mBaseMatrix.inverse_transform(&x, &y);
  const cTransformationsStack& stack = mState.mTransforms;
  for (uint32_t i = stack.Count(); i > 0; --i) {
    if (stack.Get(i - 1).kind == tkAffine || all) stack.Get(i - 1).Inverse(x, y);
  }
}

namespace {

// The distance of the images of (0, 0) and (v, v), scaled back to the length of one side.
template <class Map>
double scaled_length(double v, Map&& map) {
  double x0 = 0.0, y0 = 0.0, x1 = v, y1 = v;
  map(x0, y0);
  map(x1, y1);
  return std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0)) * 0.7071068;
}

}  // namespace

double cRendererSurface::ScaledLength(double v) const {
  return scaled_length(v, [&](double& x, double& y) { TransformPoint(x, y, false); });
}

double cRendererSurface::InverseScaledLength(double v) const {
  return scaled_length(v, [&](double& x, double& y) { InverseTransformPoint(x, y, false); });
}

void cRendererSurface::ViewTransformPoint(double& x, double& y) const {
  mState.mViewportMatrix.transform(&x, &y);
  mBaseMatrix.transform(&x, &y);
}

double cRendererSurface::ViewScaledLength(double v) const {
  return scaled_length(v, [&](double& x, double& y) { ViewTransformPoint(x, y); });
}

// ---- clipping ----

void cRendererSurface::AddClipRect(double x1, double y1, double x2, double y2) {
  FlushClipLayer();
  mState.mClips.AddRect(x1, y1, x2, y2);
  mState.mClipOn = mState.mClipDirty = 1;
}

void cRendererSurface::AddClipEllipse(double cx, double cy, double rx, double ry) {
  FlushClipLayer();
  mState.mClips.AddEllipse(cx, cy, rx, ry);
  mState.mClipOn = mState.mClipDirty = 1;
}

void cRendererSurface::AddClipPathGroup(pmk::cBase* group, double x, double y) {
  if (group == nullptr || !group->Identify(id_cPathGroup)) return;
  auto* g = static_cast<cPathGroup*>(group);
  FlushClipLayer();
  pmk::rRectD bounds;
  g->GetBounds(bounds);
  for (uint32_t i = 1; i <= g->Count(); ++i) {
    rPathGroupEntry* e = g->Get(i);
    cPath path;
    path.GetStorage()->copy_from(e->storage);
    path.Changed();
    // The offset is kept with the entry as recorded; the mask is built from the path where it lies.
    const bool placed = x != 0.0 || y != 0.0 || e->offset_x != 0.0 || e->offset_y != 0.0;
    mState.mClips.AddPath(path, placed ? x + e->offset_x - bounds.left : 0.0,
                          placed ? y + e->offset_y - bounds.top : 0.0);
  }
  mState.mClipOn = mState.mClipDirty = 1;
}

void cRendererSurface::ClipOff() {
  FlushClipLayer();
  mState.mClipOn = 0;
}

void cRendererSurface::ResetClip(bool flush) {
  if (flush) {
    FlushClipLayer();
  } else {
    mPipe->mLayerPending = false;
  }
  mState.ResetClip();
}

void cRendererSurface::FlushClipLayer() {
  if (!mPipe->mLayerPending) return;
  if (mSurface != nullptr && mPipe->mMask != nullptr && mPipe->mLayer != nullptr) {
    // The layer holds what was drawn; the target still holds the pixels before it. Merging puts the
    // target's pixels back under the outside of the mask, so the target is first given the layer.
    mSurface->MergeMasked(mPipe->mLayer.get(), mPipe->mMask.get(), true, mPipe->mAllocWidth,
                          mPipe->mMaskFirstRow, mPipe->mMaskLastRow);
  }
  mPipe->mLayerPending = false;
}

void cRendererSurface::BuildClipMask() {
  const int32_t w = GetSurfaceWidth(), h = GetSurfaceHeight();
  if (w != mPipe->mMaskWidth || h != mPipe->mMaskHeight || mPipe->mMask == nullptr || mPipe->mMaskDirty) {
    mPipe->mMaskDirty = false;
    if (mPipe->mAllocWidth < w || mPipe->mAllocHeight < h) {
      mPipe->mMask.reset();
      mPipe->mLayer.reset();
    }
    ras::pixfmt* plain = mSurface != nullptr ? mSurface->GetBlender(bkPlain) : nullptr;
    const int32_t pix = plain != nullptr ? plain->pix_width() : 4;
    if (mPipe->mMask == nullptr && w > 0 && h > 0) {
      // Attach refused targets beyond the bitmap limits, so these products fit.
      mPipe->mMask.reset(new (std::nothrow) uint8_t[size_t(w) * size_t(h)]);
      // Four bytes a pixel whatever the target's format: a later target of the same size in a wider
      // format reuses the block.
      mPipe->mLayer.reset(new (std::nothrow) uint8_t[size_t(w) * size_t(h) * 4]);
      if (mPipe->mMask != nullptr && mPipe->mLayer != nullptr) {
        mPipe->mAllocWidth = w;
        mPipe->mAllocHeight = h;
      } else {
        mPipe->mMask.reset();
        mPipe->mLayer.reset();
        mPipe->mAllocWidth = mPipe->mAllocHeight = 0;
      }
    }
    if (mPipe->mMask != nullptr) {
      mPipe->mMaskWidth = w;
      mPipe->mMaskHeight = h;
      mPipe->mMaskRows.attach(mPipe->mMask.get(), unsigned(w), unsigned(h), mPipe->mAllocWidth);
      // A new block or a new size: the whole block starts clear, later builds clear the rows they used.
      std::memset(mPipe->mMask.get(), 0, size_t(mPipe->mAllocWidth) * size_t(mPipe->mAllocHeight));
      mPipe->mMaskFirstRow = 0;
      mPipe->mMaskLastRow = -1;
      mPipe->mLayerRows.attach(mPipe->mLayer.get(), unsigned(w), unsigned(h), pix * mPipe->mAllocWidth);
      ras::pixfmt_gray8(mPipe->mMaskPixfmt, mPipe->mMaskRows);
      mSurface->BindSecondBuffer(mPipe->mLayerRows);
      ras::pixfmt* compositing = mSurface->GetBlender(bkCompositingSecond);
      if (mState.mComposition != 0 && compositing != nullptr) {
        compositing->set_comp_op(mState.mComposition - 1);
        mPipe->mLayerBase.Bind(compositing);
      } else {
        mPipe->mLayerBase.Bind(mSurface->GetBlender(bkPlainSecond));
      }
      mPipe->mLayerPremulBase.Bind(mSurface->GetBlender(bkPremultipliedSecond));
    }
  }
  mState.mClipOn = 0;
  if (mPipe->mMask != nullptr && mPipe->mLayerBase.bound) {
    mPipe->mRasClip.reset();
    // Only the rows the previous shapes reached can be non-zero.
    for (int32_t y = std::max(mPipe->mMaskFirstRow, 0); y <= mPipe->mMaskLastRow && y < h; ++y) {
      std::memset(mPipe->mMaskRows.row(y), 0, size_t(w));
    }
    mPipe->mMaskFirstRow = INT32_MAX;
    mPipe->mMaskLastRow = -1;
    ras::renderer_base<ras::pixfmt> mask_base(mPipe->mMaskPixfmt);
    ras::renderer_scanline_aa_solid<ras::renderer_base<ras::pixfmt>> mask_ren(mask_base);
    mask_ren.color(ras::rgba8::construct_gray(255, 255));
    const double scale = ViewScaledLength(1.0) * 2.0;
    ras::trans_affine view = mState.mViewportMatrix;
    view.multiply(mBaseMatrix);
    ras::path_storage outline;
    for (uint32_t i = 1; i <= mState.mClips.Count(); ++i) {
      const rClipSegment* c = mState.mClips.Segment(i);
      const ras::path_storage* source = &outline;
      outline.remove_all();
      switch (c->kind) {
        case csRectangle:
          outline.move_to(c->v[0], c->v[1]);
          outline.line_to(c->v[2], c->v[1]);
          outline.line_to(c->v[2], c->v[3]);
          outline.line_to(c->v[0], c->v[3]);
          outline.close_polygon();
          break;
        case csEllipse: {
          ras::bezier_arc arc(c->v[0], c->v[1], c->v[2], c->v[3], 0.0, 2.0 * M_PI);
          outline.add_path(arc, 0, false);
          outline.close_polygon();
          break;
        }
        case csPath:
          if (c->object == nullptr) continue;
          source = c->object->GetStorage();
          break;
        default:
          continue;
      }
      auto& storage = const_cast<ras::path_storage&>(*source);
      ras::conv_curve<ras::path_storage> curve(storage);
      curve.approximation_scale(scale);
      ras::conv_transform<ras::conv_curve<ras::path_storage>> mapped(curve, view);
      // Each shape by itself, so overlapping shapes unite whatever the fill rule.
      mPipe->mRasClip.reset();
      mPipe->mRasClip.add_path(mapped, 0);
      ras::render_scanlines(mPipe->mRasClip, mPipe->mScanU8, mask_ren);
      if (mPipe->mRasClip.total_cells() > 0) {
        mPipe->mMaskFirstRow = std::min(mPipe->mMaskFirstRow, std::max(mPipe->mRasClip.min_y(), 0));
        mPipe->mMaskLastRow = std::max(mPipe->mMaskLastRow, std::min(mPipe->mRasClip.max_y(), h - 1));
      }
    }
    // The layer starts as the target's pixels where the mask can let it through.
    mSurface->CopyRowsTo(mPipe->mLayer.get(), mPipe->mAllocWidth, mPipe->mMaskFirstRow, mPipe->mMaskLastRow);
    mState.mClipOn = 1;
  }
  mState.mClipDirty = 0;
}

}  // namespace rnd
