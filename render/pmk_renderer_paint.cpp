// The painters the draw core calls for each part of a shape: the hit-mask painter, which rasterises a
// part into a hit test's mask (in target pixels, whatever layer the shape itself goes to) so that the
// shape can later be found under the pointer.
#include <algorithm>
#include <cmath>

#include "raster/ras_bounding_rect.h"
#include "render/pmk_renderer.h"

namespace rnd {

namespace {

// A device coordinate as a whole number the mask arithmetic can hold (far-off shapes are refused by
// the mask, not wrapped around).
int32_t whole(double v) { return int32_t(std::clamp(v, -2.0e9, 2.0e9)); }

}  // namespace

void cRendererSurface::RenderHitMask(tVertexSource& source, unsigned path_id, bool is_fill, cHitTest& hit_test) {
  if (!mAttached) return;
  double x1, y1, x2, y2;
  if (!ras::bounding_rect_single(source, path_id, &x1, &y1, &x2, &y2)) return;
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  if (!hit_test.AddArea(whole(std::floor(x1)), whole(std::floor(y1)), whole(std::ceil(x2)), whole(std::ceil(y2)),
                        0, mClipBox, mOriginX, mOriginY)) {
    return;
  }
  ras::pixfmt* mask = hit_test.GetMaskPixfmt();
  if (mask == nullptr) return;
  const int32_t mx = hit_test.GetMaskX1(), my = hit_test.GetMaskY1();
  mRasMain.clip_box(0.0, 0.0, double(hit_test.GetMaskWidth()), double(hit_test.GetMaskHeight()));
  ras::trans_affine shift = ras::trans_affine_translation(-double(mx), -double(my));
  tTransformedSource<ras::trans_affine> moved;
  moved.attach(&source, &shift);
  tRenBase base(*mask);
  tRenSolid ren(base);
  ren.color(ras::rgba8::construct_rgba(mState.mOpacity, mState.mOpacity, mState.mOpacity, 255));
  mRasMain.reset();
  mRasMain.add_path(moved, path_id);
  const ras::filling_rule_e rule = mRasMain.filling_rule();
  if (!is_fill) mRasMain.filling_rule(ras::fill_non_zero);
  ras::render_scanlines(mRasMain, mScanU8, ren);
  mRasMain.filling_rule(rule);
  mRasMain.reset();
  UpdateClipBox();
  if (mEffectBitmap != nullptr) {
    // The shape itself is still collecting into the effect layer.
    mRasMain.clip_box(0.0, 0.0, double(mEffectBuffer.width()), double(mEffectBuffer.height()));
  }
  // A shape cannot be hit where the clip shapes cut it away.
  if (mState.mClipOn != 0) {
    if (mState.mClipDirty != 0) BuildClipMask();
    if (mMask != nullptr) hit_test.MaskBy(mMaskPixfmt);
  }
}

}  // namespace rnd
