// The draw core of the drawing surface: every shape and glyph run ends in RenderPath, which records
// it, culls it, and paints its shadow, fill, stroke and arrow heads in that order, optionally through
// an off-screen effect layer handed to a filter before it is merged.
#include <algorithm>
#include <cmath>

#include "raster/ras_bounding_rect.h"
#include "raster/ras_pixfmt_rgba.h"
#include "render/pmk_renderer_pipeline.h"

namespace rnd {

namespace {

// Moves every pixel's bytes from one channel order to another.
void reorder(ras::rendering_buffer& rows, const ras::pixel_order& from, const ras::pixel_order& to) {
  for (unsigned y = 0; y < rows.height(); ++y) {
    uint8_t* p = rows.row(int(y));
    for (unsigned x = 0; x < rows.width(); ++x, p += 4) {
      const uint8_t r = p[from.R], g = p[from.G], b = p[from.B], a = p[from.A];
      p[to.R] = r, p[to.G] = g, p[to.B] = b, p[to.A] = a;
    }
  }
}

bool same_order(const ras::pixel_order& a, const ras::pixel_order& b) {
  return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A;
}

bool finite_box(const pmk::rRectD& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

}  // namespace

void cRendererSurface::StrokeRasterizer() {
  mPipe->mRasMain.reset();
  mPipe->mRasMain.add_path(StrokeSource(), 0);
  mPipe->mRasHoldsStroke = true;
}

void cRendererSurface::FreeEffectLayer() {
  mPipe->mEffectBitmap.reset();
  mPipe->mEffectBuffer = ras::rendering_buffer();
  mPipe->mEffectRenBase = tRenBase();
}

bool cRendererSurface::BeginEffectLayer(tVertexSource* source, const pmk::rRectD* rect) {
  FreeEffectLayer();
  if (!mAttached) return false;
  pmk::rRectD r;
  r.Init();
  bool any = false;
  if (rect != nullptr) {
    r = *rect;
    any = true;
  } else if (source != nullptr) {
    any = unite_bounds(*source, r, any);
  } else {
    unite_bounds(StrokeSource(), r, any);
    unite_bounds(MarkerSource(), r, any);
  }
  if (!any || !r.IsValid() || !finite_box(r)) return false;
  const double border = std::max(0.0, ScaledLength(mState.mEffectBorder));
  if (!std::isfinite(border)) return false;
  r.left -= border, r.top -= border, r.right += border, r.bottom += border;
  // Only what can reach the target counts: pixels of the layer farther out than the border cannot be
  // filtered back onto it. A shape far off the target then costs no layer at all, and one that covers
  // it costs no more than the target grown by the border. The border is the filter's reach in pixels:
  // magnified with the drawing (a surface scaled by 10,000 made a border of 3 reach 30,000 pixels and a
  // layer of hundreds of megabytes for a 64-pixel target) it would only add pixels the filter cannot
  // bring back, so beyond the target it counts unmagnified.
  const double reach_border = std::min(border, std::max(0.0, mState.mEffectBorder));
  pmk::rRectD reach;
  reach.left = mSurfaceRect.left - reach_border, reach.top = mSurfaceRect.top - reach_border;
  reach.right = mSurfaceRect.right + reach_border, reach.bottom = mSurfaceRect.bottom + reach_border;
  if (!r.Intersect(reach)) return false;
  const double left = std::floor(r.left), top = std::floor(r.top);
  const double width = std::ceil(r.right - left), height = std::ceil(r.bottom - top);
  // Compared as doubles: a size beyond the bitmap limits must not be cast to int first.
  if (!(width >= 1.0 && height >= 1.0) || width > img::cnBitmapMaxSide || height > img::cnBitmapMaxSide) {
    return false;
  }
  // The bitmap refuses sizes beyond its limits: then the call paints straight onto the target.
  auto bitmap = std::make_unique<img::cBitmap>(int32_t(width), int32_t(height), img::kind32BGRA);
  if (!bitmap->Create(int32_t(width), int32_t(height)) || !bitmap->IsOpened()) return false;
  mPipe->mEffectRect.left = left, mPipe->mEffectRect.top = top;
  mPipe->mEffectRect.right = left + width, mPipe->mEffectRect.bottom = top + height;
  mPipe->mEffectBitmap = std::move(bitmap);
  mPipe->mEffectBuffer.attach(mPipe->mEffectBitmap->Row(0), unsigned(width), unsigned(height),
                              int(mPipe->mEffectBitmap->RowBytes()));
  ras::pixfmt_bgra32(mPipe->mEffectPixfmt, mPipe->mEffectBuffer);
  mPipe->mEffectRenBase.attach(mPipe->mEffectPixfmt);
  mPipe->mEffectRenBase.clear(ras::rgba8());
  mPipe->mRasMain.clip_box(0.0, 0.0, width, height);
  return true;
}

void cRendererSurface::EndEffectLayer() {
  if (mPipe->mEffectBitmap == nullptr) return;
  mPipe->mEffectKeep = false;
  if (mState.mEffectCallback != nullptr) {
    mState.mEffectCallback(mPipe->mEffectBitmap.get(), mPipe->mEffectKeep, mState.mEffectUserData);
  }
  UpdateClipBox();
  if (mState.mClipOn != 0 && mState.mClipDirty != 0) BuildClipMask();
  const bool layer = mState.mClipOn != 0 && mPipe->mLayerBase.bound;
  if (layer || mPipe->mTargetBase.bound) {
    const int x = int(mPipe->mEffectRect.left), y = int(mPipe->mEffectRect.top);
    const int w = int(mPipe->mEffectBuffer.width()), h = int(mPipe->mEffectBuffer.height());
    // The source rectangle is inclusive; the renderer clips what falls off the target.
    ras::rect_i src(0, 0, w - 1, h - 1);
    tRenBase& dest = mPipe->DrawBase(layer, false).ren;
    // A 32-bit target of a fixed order reads the layer's bytes at its own positions: they are put
    // there for the merge and back afterwards, for a callback that keeps the bitmap.
    const ras::pixel_order own = mPipe->mEffectPixfmt.order(), theirs = dest.ren().order();
    const bool swap = dest.ren().pix_width() == 4 && !same_order(own, theirs);
    if (swap) reorder(mPipe->mEffectBuffer, own, theirs);
    dest.blend_from(mPipe->mEffectPixfmt, &src, x, y, 255);
    if (swap && mPipe->mEffectKeep) reorder(mPipe->mEffectBuffer, theirs, own);
    if (layer) mPipe->mLayerPending = true;
  }
  if (mPipe->mEffectKeep) {
    (void)mPipe->mEffectBitmap.release();  // the callback owns it now
  }
  FreeEffectLayer();
}

// One RenderPath call: what it was asked and what it has done so far.
struct rPathCall {
  int32_t mode;
  cHitTest* hit_test;
  bool paint;
  bool want_shadow;   // asked for, and the state has one
  bool pen_gradient;  // the pen paints with its gradient
  bool pen_visible;
  bool shadow_done = false;
};

bool cRendererSurface::RecordPath(int32_t mode) {
  if (mGroup == nullptr) return true;
  const rGraphicState& s = mState;
  rPathGroupEntry* e = mGroup->NewEntry();
  if (e != nullptr) {
    e->storage.copy_from(*mPipe->mPathSource);
    e->offset_x = mGroupOffsetX;
    e->offset_y = mGroupOffsetY;
    const bool fill_on = s.mFillKind != fkNone, pen_on = s.mPenKind != pkNone;
    if (mode == 1 && fill_on) e->draw_mode = dmFilled;
    if (mode == 2 && pen_on) e->draw_mode = dmStroked;
    if (mode == 3) {
      if (fill_on && pen_on) {
        e->draw_mode = dmFilledStroked;
      } else if (fill_on) {
        e->draw_mode = dmFilled;
      } else if (pen_on) {
        e->draw_mode = dmStroked;
      }
    }
    if (mGroupSnapshots) e->transformations.reset(GetTransformations());
  }
  return !mGroupRecordOnly;
}

bool cRendererSurface::PathMissesTarget() {
  const rGraphicState& s = mState;
  if (s.mClipCulling == 0) return false;
  pmk::rRectD box;
  bool any = false;
  if (!unite_bounds(StrokeSource(), box, any)) return false;
  double margin = 0.0;
  if (s.mShadowKind == skDrop || s.mShadowKind == skZoom) {
    margin = std::max(margin, ScaledLength(s.mShadowValue + s.mShadowBlur));
  }
  if (std::abs(margin) >= 1e-14) {
    box.left -= margin, box.top -= margin, box.right += margin, box.bottom += margin;
  }
  pmk::rRectD target = mSurfaceRect;
  return !box.Intersect(target);
}

void cRendererSurface::PathHit(rPathCall& call, tVertexSource& part, bool is_fill) {
  if (call.hit_test != nullptr) RenderHitMask(part, 0, is_fill, *call.hit_test);
}

void cRendererSurface::PathHitFillArea(rPathCall& call) {
  if (call.hit_test != nullptr && call.hit_test->GetFillArea() != 0) {
    RenderHitMask(FillSource(), 0, true, *call.hit_test);
  }
}

void cRendererSurface::PathShadow(rPathCall& call, bool with_stroke, bool with_fill, bool with_arrows) {
  if (call.want_shadow) RenderShadow(with_stroke, with_fill, with_arrows);
}

void cRendererSurface::PathShadowUnderFill(rPathCall& call, bool whole_shape) {
  if (!whole_shape) {
    PathShadow(call, false, true, false);
    return;
  }
  if (call.shadow_done) return;
  const rGraphicState& s = mState;
  if (!mPipe->mRasHoldsStroke && s.mArrowsOn != 0 && call.want_shadow) StrokeRasterizer();
  PathShadow(call, true, true, true);
  call.shadow_done = true;
  if (s.mArrowsOn != 0) BindMarkers(true);
}

void cRendererSurface::PaintPathFill(rPathCall& call, bool whole_shape_shadow) {
  const rGraphicState& s = mState;
  switch (s.mFillKind) {
    case fkSolid:
      if (s.mFillColor.a == 0) return;
      PathShadowUnderFill(call, whole_shape_shadow);
      if (call.paint) RenderSolid(FillSource(), true, s.mFillColor, 0);
      PathHit(call, FillSource(), true);
      break;
    case fkGradient:
      if (s.mFillGradientKind == 0) return;
      PathShadowUnderFill(call, whole_shape_shadow);
      if (call.paint) RenderGradient(FillSource(), true, 0);
      PathHit(call, FillSource(), true);
      break;
    case fkPattern: {
      if (s.mFillPatternReady == 0) return;
      PathShadowUnderFill(call, whole_shape_shadow);
      // The pattern painter makes its own hit mask, from the tiles' pixels.
      if (!call.paint) break;
      pmk::rRectD box;
      double x1, y1, x2, y2;
      if (!ras::bounding_rect_single(mPipe->mCurveBounds, 0, &x1, &y1, &x2, &y2)) break;
      box.left = x1, box.top = y1, box.right = x2, box.bottom = y2;
      RenderPattern(FillSource(), box, 0, call.hit_test);
      break;
    }
    default:
      break;
  }
}

void cRendererSurface::PaintPathStroke(rPathCall& call, bool shadow_all) {
  const rGraphicState& s = mState;
  if ((s.mPenKind != pkSolid && s.mPenKind != pkDashed) || !call.pen_visible) return;
  StrokeRasterizer();
  if (!call.shadow_done) {
    PathShadow(call, true, shadow_all, true);
    call.shadow_done = true;
    // The shadow unbinds the marker feed; the heads still need the stroke's sub-path ends.
    if (s.mArrowsOn != 0) BindMarkers(true);
  }
  if (call.paint) {
    if (call.pen_gradient) {
      RenderGradient(StrokeSource(), false, 0);
    } else {
      RenderSolid(StrokeSource(), false, s.mPenColor, 0);
    }
  }
  PathHit(call, StrokeSource(), false);
}

void cRendererSurface::PaintPathArrows(rPathCall& call) {
  const rGraphicState& s = mState;
  if (!call.paint || s.mArrowsOn == 0) return;
  BindMarkers(true);
  if (!mPipe->mRasHoldsStroke) StrokeRasterizer();
  if (call.pen_gradient) {
    RenderGradient(MarkerSource(), false, 0);
    PathHit(call, MarkerSource(), false);
  } else if (s.mPenColor.a != 0 && s.mPenWidth > 0.0) {
    RenderSolid(MarkerSource(), false, s.mPenColor, 0);
    PathHit(call, MarkerSource(), false);
  }
}

void cRendererSurface::RenderPath(int32_t mode, cHitTest* hit_test, bool paint, bool shadow,
                                  const ras::rgba8* fill_colour) {
  // A layer left open by an interrupted call.
  if (mPipe->mEffectBitmap != nullptr) {
    FreeEffectLayer();
    UpdateClipBox();
  }
  if (mPipe->mPathSource == nullptr) return;
  const rGraphicState& s = mState;
  if (!RecordPath(mode) || !mAttached) return;

  // The stroke records the sub-path ends that place the arrow heads.
  if (mode == 2 || mode == 3) BindMarkers(s.mArrowsOn != 0);
  // Snapping happens before every other transformation.
  if (s.mPixelSnap != 0) {
    mPipe->mSnapLink.attach(mPipe->mPathRef.get(), &mPipe->mSnap);
    mPipe->mDrawLink.attach(&mPipe->mSnapLink);
  } else {
    mPipe->mDrawLink.attach(mPipe->mPathRef.get());
  }
  mPipe->mRasHoldsStroke = false;
  // Culling by the stroke's box in every mode, so the pen width counts even for fills.
  if (PathMissesTarget()) return;

  rPathCall call{mode, hit_test, paint, shadow && s.mShadowKind != skNone, false, false};
  call.pen_gradient = s.mPenUseGradient == 1 && s.mPenGradientKind != 0;
  call.pen_visible = call.pen_gradient || (s.mPenColor.a != 0 && s.mPenWidth > 0.0);
  const bool effect = paint && s.mEffectOn != 0;
  switch (mode) {
    case 1:
      if (effect) BeginEffectLayer(nullptr, nullptr);
      if (fill_colour != nullptr) {
        if (fill_colour->a != 0) {
          PathShadow(call, false, true, false);
          if (paint) RenderSolid(FillSource(), true, *fill_colour, 0);
          PathHit(call, FillSource(), true);
        }
      } else {
        PaintPathFill(call, false);
      }
      if (s.mFillKind == fkNone) PathHitFillArea(call);
      break;
    case 2:
    case 3:
      if (effect) {
        if (s.mArrowsOn != 0) StrokeRasterizer();
        BeginEffectLayer(nullptr, nullptr);
      }
      if (mode == 3) {
        PaintPathFill(call, true);
        if (s.mFillKind == fkNone) PathHitFillArea(call);
      }
      PaintPathStroke(call, mode == 3);
      PaintPathArrows(call);
      if (mode == 2) PathHitFillArea(call);
      break;
    default:
      break;
  }
  if (mPipe->mEffectBitmap != nullptr) EndEffectLayer();
}

}  // namespace rnd
