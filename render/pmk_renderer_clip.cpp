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
  // Consecutive affine steps fold into the top entry, which needs no pipeline rebuild; a new entry
  // is appended when the stack is empty or its top is not affine. Translate, Rotate,
  // AddPerspective, Scale thus leaves three entries: one affine, the perspective, one affine. The
  // order of the calls is kept, since a step is never merged past a perspective.
  cTransformationsStack& stack = mState.mTransforms;
  if (stack.Count() > 0 && stack.Get(stack.Count() - 1).kind == tkAffine) {
    std::get<ras::trans_affine>(stack.Get(stack.Count() - 1).transform).multiply(m);
  } else {
    ras::trans_affine t;
    t.multiply(m);
    stack.Append(t);
    RebuildPipeline();
  }
  // Translate and Rotate pass false because they leave lengths unchanged; Scale and SetViewport
  // pass true because the curve approximation depends on the scale.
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
  // The viewport goes into two places: the stack, which maps drawing, and mViewportMatrix, which
  // ViewTransformPoint and the clip mask use. Dropping either would make drawing and clip shapes
  // part ways.
  mState.mViewportMatrix.multiply(t);
  ApplyAffine(t, true);
}

void cRendererSurface::AddPerspective(const double quad[8], double x1, double y1, double x2, double y2) {
  ras::trans_perspective p;
  p.rect_to_quad(x1, y1, x2, y2, quad);
  // A perspective takes an entry of its own and cannot be folded into a matrix, so the pipeline is
  // rebuilt each time.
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
  // The origin is multiplied in after the matrix, so it shifts the result by mOriginX, mOriginY
  // without being scaled or turned by the matrix.
  if (mHasOrigin) mBaseMatrix.multiply(ras::trans_affine_translation(mOriginX, mOriginY));
  RebuildPipeline();
  if (update_scale) UpdateApproximationScale();
}

void cRendererSurface::ResetMatrix(bool rebuild) {
  mBaseMatrix.reset();
  // A reset base matrix still carries the origin, as in SetMatrix; it is the identity when
  // mHasOrigin is off.
  if (mHasOrigin) mBaseMatrix.multiply(ras::trans_affine_translation(mOriginX, mOriginY));
  if (rebuild) {
    RebuildPipeline();
    UpdateApproximationScale();
  }
}

cTransformations* cRendererSurface::GetTransformations() const {
  // The caller receives a new heap object and has to delete it; the surface keeps no pointer to
  // it. The matrix handed out already includes the origin shift.
  auto* t = new cTransformations;
  t->GetStack()->CopyFrom(mState.mTransforms);
  *t->GetMatrix() = mBaseMatrix;
  return t;
}

void cRendererSurface::TransformPoint(double& x, double& y, bool all) const {
  const cTransformationsStack& stack = mState.mTransforms;
  // Entries are applied oldest first and the base matrix last. With all false, entries that are
  // not affine are passed over, so the result ignores perspectives.
  for (uint32_t i = 0; i < stack.Count(); ++i) {
    if (stack.Get(i).kind == tkAffine || all) stack.Get(i).Forward(x, y);
  }
  if (!mBaseMatrix.is_identity(1e-14)) mBaseMatrix.transform(&x, &y);
}

void cRendererSurface::InverseTransformPoint(double& x, double& y, bool all) const {
  // The exact reverse of TransformPoint: base matrix first, then the stack from the newest entry
  // down. Both must be called with the same value of all for a point to come back to where it
  // started.
  if (!mBaseMatrix.is_identity(1e-14)) mBaseMatrix.inverse_transform(&x, &y);
  const cTransformationsStack& stack = mState.mTransforms;
  // The index runs one above the entry because i is unsigned: counting down to 0 with i >= 0 would
  // never end.
  for (uint32_t i = stack.Count(); i > 0; --i) {
    if (stack.Get(i - 1).kind == tkAffine || all) stack.Get(i - 1).Inverse(x, y);
  }
}

namespace {

// The distance of the images of (0, 0) and (v, v), scaled back to the length of one side.
template <class Map>
double scaled_length(double v, Map&& map) {
  // The factor 0.7071068 is 1 / sqrt(2), which turns the diagonal of a square into its side. With
  // v = 10 and a scale of 2 the points land at (0, 0) and (20, 20), 28.28 apart, giving 20. Taking
  // the difference of two mapped points cancels any translation. Under unequal scales the result
  // is a mean of the two, not either one.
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

// Maps through the viewport and the base matrix alone, leaving out Translate, Rotate, Scale and
// perspectives. BuildClipMask places clip shapes by the same two matrices in the same order.
void cRendererSurface::ViewTransformPoint(double& x, double& y) const {
  mState.mViewportMatrix.transform(&x, &y);
  mBaseMatrix.transform(&x, &y);
}

double cRendererSurface::ViewScaledLength(double v) const {
  return scaled_length(v, [&](double& x, double& y) { ViewTransformPoint(x, y); });
}

// ---- the clip layer's pixel format ----

namespace {

// Valid just for a record set up by tMaskedPixfmt::Bind; the cast checks nothing, so the routines
// below must not be put in the table of another format.
const tMaskedPixfmt& masked(const ras::pixfmt& rec) { return static_cast<const tMaskedPixfmt&>(rec); }

// Hands the part of len pixels from (x, y), along the row or down the column, that the mask can let
// through to f(layer, offset, length), the layer's pixels there first copied from the target. Along a row
// the zero mask bytes at both ends are left out, eight at a time where they come in words.
template <class F>
void split_run(const ras::pixfmt& rec, int x, int y, int len, bool vertical, F&& f) {
  const tMaskedPixfmt& m = masked(rec);
  if (!vertical) {
    // Rows outside the mask's used span hold zeros, so nothing could show there. An empty clip has
    // a first row above its last, which turns every horizontal run away here.
    if (y < m.mFirstRow || y > m.mLastRow) return;
    const uint8_t* row = m.mMask->row(y) + x;
    int i = 0, j = len;
    // Example for a run of 5 with mask bytes 0 0 9 0 0: the scan stops at i = 2, j = 3 and f gets
    // offset 2, length 1. Zeros between two non-zero bytes stay in the run; FlushClipLayer leaves
    // them out. memcpy lets the eight bytes be read from an address of any alignment.
    uint64_t eight;
    while (i + 8 <= j && (std::memcpy(&eight, row + i, 8), eight == 0)) i += 8;
    while (i < j && row[i] == 0) ++i;
    while (j - 8 >= i && (std::memcpy(&eight, row + j - 8, 8), eight == 0)) j -= 8;
    while (j > i && row[j - 1] == 0) --j;
    if (i >= j) return;
    // Saving has to come before drawing: f may blend with what is already in the layer, which must
    // be the target's pixels by then.
    m.Save(y, x + i, j - i);
    f(*m.mLayer, i, j - i);
    return;
  }
  // A column is not trimmed: f gets it whole, while just the pixels with a non-zero mask are
  // copied first. What is drawn at the others is not merged, since the mask is zero there. The row
  // test stands before the mask access so that rows outside the span are not read.
  for (int i = 0; i < len; ++i) {
    if (y + i >= m.mFirstRow && y + i <= m.mLastRow && m.mMask->row(y + i)[x] != 0) m.Save(y + i, x, 1);
  }
  f(*m.mLayer, 0, len);
}

struct rMaskedRoutines {
  static void copy_pixel(ras::pixfmt& rec, int x, int y, const ras::rgba8& c) {
    split_run(rec, x, y, 1, false, [&](ras::pixfmt& pf, int, int) { pf.copy_pixel(x, y, c); });
  }
  static void blend_pixel(ras::pixfmt& rec, int x, int y, const ras::rgba8& c, uint8_t cover) {
    split_run(rec, x, y, 1, false, [&](ras::pixfmt& pf, int, int) { pf.blend_pixel(x, y, c, cover); });
  }
  static ras::rgba8 pixel(const ras::pixfmt& rec, int x, int y) {
    const tMaskedPixfmt& m = masked(rec);
    // Inside the saved run the layer holds the current drawing; outside it the layer's bytes are
    // left over from earlier use, so the target is read.
    return m.Saved(y, x) ? m.mLayer->pixel(x, y) : m.mTarget->pixel(x, y);
  }
  static ras::row_data row(const ras::pixfmt& rec, int x, int y) {
    // The caller may read on to the row's end: all of it is the layer's from here.
    const tMaskedPixfmt& m = masked(rec);
    m.Save(y, x, int(m.width()) - x);
    return m.mLayer->row(x, y);
  }
  static void copy_hline(ras::pixfmt& rec, int x, int y, int len, const ras::rgba8& c) {
    // The trimmed offset o moves the start and n replaces the length. In the span routines below,
    // covers, colours and source columns must advance by the same o, or they would slide against
    // the destination.
    split_run(rec, x, y, len, false, [&](ras::pixfmt& pf, int o, int n) { pf.copy_hline(x + o, y, n, c); });
  }
  static void copy_vline(ras::pixfmt& rec, int x, int y, int len, const ras::rgba8& c) {
    split_run(rec, x, y, len, true, [&](ras::pixfmt& pf, int o, int n) { pf.copy_vline(x, y + o, n, c); });
  }
  static void blend_hline(ras::pixfmt& rec, int x, int y, int len, const ras::rgba8& c, uint8_t cover) {
    split_run(rec, x, y, len, false,
              [&](ras::pixfmt& pf, int o, int n) { pf.blend_hline(x + o, y, n, c, cover); });
  }
  static void blend_vline(ras::pixfmt& rec, int x, int y, int len, const ras::rgba8& c, uint8_t cover) {
    split_run(rec, x, y, len, true,
              [&](ras::pixfmt& pf, int o, int n) { pf.blend_vline(x, y + o, n, c, cover); });
  }
  static void blend_solid_hspan(ras::pixfmt& rec, int x, int y, int len, const ras::rgba8& c,
                                const uint8_t* covers) {
    split_run(rec, x, y, len, false,
              [&](ras::pixfmt& pf, int o, int n) { pf.blend_solid_hspan(x + o, y, n, c, covers + o); });
  }
  static void blend_solid_vspan(ras::pixfmt& rec, int x, int y, int len, const ras::rgba8& c,
                                const uint8_t* covers) {
    split_run(rec, x, y, len, true,
              [&](ras::pixfmt& pf, int o, int n) { pf.blend_solid_vspan(x, y + o, n, c, covers + o); });
  }
  static void copy_color_hspan(ras::pixfmt& rec, int x, int y, int len, const ras::rgba8* colors) {
    split_run(rec, x, y, len, false,
              [&](ras::pixfmt& pf, int o, int n) { pf.copy_color_hspan(x + o, y, n, colors + o); });
  }
  static void copy_color_vspan(ras::pixfmt& rec, int x, int y, int len, const ras::rgba8* colors) {
    split_run(rec, x, y, len, true,
              [&](ras::pixfmt& pf, int o, int n) { pf.copy_color_vspan(x, y + o, n, colors + o); });
  }
  static void blend_color_hspan(ras::pixfmt& rec, int x, int y, int len, const ras::rgba8* colors,
                                const uint8_t* covers, uint8_t cover) {
    split_run(rec, x, y, len, false, [&](ras::pixfmt& pf, int o, int n) {
      // Null covers mean that the single cover value applies to the whole span, so null is passed
      // on rather than offset.
      pf.blend_color_hspan(x + o, y, n, colors + o, covers != nullptr ? covers + o : nullptr, cover);
    });
  }
  static void blend_color_vspan(ras::pixfmt& rec, int x, int y, int len, const ras::rgba8* colors,
                                const uint8_t* covers, uint8_t cover) {
    split_run(rec, x, y, len, true, [&](ras::pixfmt& pf, int o, int n) {
      pf.blend_color_vspan(x, y + o, n, colors + o, covers != nullptr ? covers + o : nullptr, cover);
    });
  }
  static void copy_from(ras::pixfmt& rec, const ras::rendering_buffer& from, int xdst, int ydst, int xsrc,
                        int ysrc, int len) {
    split_run(rec, xdst, ydst, len, false,
              [&](ras::pixfmt& pf, int o, int n) { pf.copy_from(from, xdst + o, ydst, xsrc + o, ysrc, n); });
  }
  static void blend_from(ras::pixfmt& rec, const ras::pixfmt& from, const uint8_t* psrc, int xdst, int ydst,
                         int xsrc, int ysrc, int len, uint8_t cover) {
    // The source's pixels lie four bytes apart.
    split_run(rec, xdst, ydst, len, false, [&](ras::pixfmt& pf, int o, int n) {
      pf.blend_from(from, psrc + ptrdiff_t(o) * 4, xdst + o, ydst, xsrc + o, ysrc, n, cover);
    });
  }
  static void blend_from_color(ras::pixfmt& rec, const ras::pixfmt& from, const ras::rgba8& color, int xdst,
                               int ydst, int xsrc, int ysrc, int len, uint8_t cover) {
    split_run(rec, xdst, ydst, len, false, [&](ras::pixfmt& pf, int o, int n) {
      pf.blend_from_color(from, color, xdst + o, ydst, xsrc + o, ysrc, n, cover);
    });
  }
  static void blend_from_lut(ras::pixfmt& rec, const ras::pixfmt& from, const ras::rgba8* lut, int xdst,
                             int ydst, int xsrc, int ysrc, int len, uint8_t cover) {
    split_run(rec, xdst, ydst, len, false, [&](ras::pixfmt& pf, int o, int n) {
      pf.blend_from_lut(from, lut, xdst + o, ydst, xsrc + o, ysrc, n, cover);
    });
  }
  static void for_each_pixel(ras::pixfmt& rec, ras::pixel_proc proc) {
    masked(rec).mTarget->for_each_pixel(proc);
  }
  // This and the next three work on the bytes at p without a position, so no mask can apply and
  // the target's own routine does the conversion.
  static void gamma_dir_apply(ras::pixfmt& rec, uint8_t* p) { masked(rec).mTarget->gamma_dir_apply(p); }
  static void gamma_inv_apply(ras::pixfmt& rec, uint8_t* p) { masked(rec).mTarget->gamma_inv_apply(p); }
  static void premultiply(ras::pixfmt& rec, uint8_t* p) { masked(rec).mTarget->premultiply(p); }
  static void demultiply(ras::pixfmt& rec, uint8_t* p) { masked(rec).mTarget->demultiply(p); }
};

// Of the arguments the list passes for a routine, just the name is used. A routine added to the
// list without a member of that name in rMaskedRoutines fails to compile.
#define RND_MASKED_ENTRY(result, name, constness, params, args, call) rMaskedRoutines::name,
// The table's address also serves as the mark of a masked format: Unmasked compares against it.
constexpr ras::pixfmt_routines masked_routines = {RAS_PIXFMT_ROUTINES(RND_MASKED_ENTRY)};
#undef RND_MASKED_ENTRY

}  // namespace

bool tMaskedPixfmt::Saved(int y, int x) const {
  // The saved part of a row is one half-open run, from up to but not including to. Equal ends mean
  // nothing is saved: with 0 and 0 no x passes both tests.
  return mSaved != nullptr && y >= 0 && size_t(y) < mSaved->from.size() && x >= mSaved->from[size_t(y)] &&
         x < mSaved->to[size_t(y)];
}

void tMaskedPixfmt::Save(int y, int x, int len) const {
  if (mSaved == nullptr || y < 0 || size_t(y) >= mSaved->from.size() || len <= 0) return;
  int32_t& from = mSaved->from[size_t(y)];
  int32_t& to = mSaved->to[size_t(y)];
  const int32_t x2 = x + len;
  // Pixels already in the run must not be copied again, as that would wipe out what has been drawn
  // on the layer since.
  if (from < to && x >= from && x2 <= to) return;
  // Columns outside the copied run were never drawn on: whatever lies between is copied as well.
  const int pix = mTarget->pix_width();
  uint8_t* layer = mLayer->row_ptr(y);
  const uint8_t* target = mTarget->row_ptr(y);
  auto copy = [&](int32_t a, int32_t b) {
    std::memcpy(layer + ptrdiff_t(a) * pix, target + ptrdiff_t(a) * pix, size_t(b - a) * size_t(pix));
  };
  // The first copy in a row sets the run. Later ones widen it so that it stays in one piece: with
  // 10..20 saved, a request for 30..35 copies 20..35 and leaves 10..35.
  if (from >= to) {
    copy(x, x2);
    from = x;
    to = x2;
    return;
  }
  if (x < from) {
    copy(x, from);
    from = x;
  }
  if (x2 > to) {
    copy(to, x2);
    to = x2;
  }
}

void tMaskedPixfmt::Bind(ras::pixfmt* target, ras::pixfmt* layer, const ras::rendering_buffer* mask,
                         rClipSaved* saved) {
  // With any part lacking, the record is left unbound and mTarget is null, which BindClipLayers
  // tests. A null saved is accepted; Save and Saved then do nothing and return false.
  if (target == nullptr || layer == nullptr || mask == nullptr || target->rbuf() == nullptr) {
    reset();
    mTarget = mLayer = nullptr;
    mMask = nullptr;
    mSaved = nullptr;
    return;
  }
  mSaved = saved;
  mTarget = target;
  mLayer = layer;
  mMask = mask;
  // Order, width and operation are the target's: callers that look at them see the format they draw on.
  set_up(*target->rbuf(), masked_routines, target->order(), target->pix_width(), target->blender(),
         target->spans());
  // The operation is copied at this moment, so changing it on the target later calls for another
  // Bind. The row span mFirstRow..mLastRow is not set here; BuildClipMask fills it in.
  set_comp_op(target->comp_op());
  set_apply(target->apply());
}

const ras::pixfmt& tMaskedPixfmt::Unmasked(const ras::pixfmt& pf) {
  // Comparing the address of the routine table tells a masked record from a plain one, which makes
  // the cast legitimate. The layer's format is returned, not the target's.
  return &pf.routines() == &masked_routines ? *masked(pf).mLayer : pf;
}

// ---- clipping ----

void cRendererSurface::AddClipRect(double x1, double y1, double x2, double y2) {
  // Pending drawing was made under the old shapes and has to be merged with the old mask before
  // the list changes. The new mask is not built here; mClipDirty asks for it.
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
  // Null or an object of another kind is ignored, and the current clip stays as it was.
  if (group == nullptr || !group->Identify(id_cPathGroup)) return;
  auto* g = static_cast<cPathGroup*>(group);
  FlushClipLayer();
  pmk::rRectD bounds;
  g->GetBounds(bounds);
  // Entries are counted from 1.
  for (uint32_t i = 1; i <= g->Count(); ++i) {
    rPathGroupEntry* e = g->Get(i);
    cPath path;
    path.GetStorage()->copy_from(e->storage);
    path.Changed();
    // The offset is kept with the entry as recorded; the mask is built from the path where it lies.
    const bool placed = x != 0.0 || y != 0.0 || e->offset_x != 0.0 || e->offset_y != 0.0;
    // With bounds.left = 20, x = 100 and no entry offset, the recorded offset is 80. When the
    // position and the entry's offsets are all zero, 0 is recorded, not minus the bounds.
    mState.mClips.AddPath(path, placed ? x + e->offset_x - bounds.left : 0.0,
                          placed ? y + e->offset_y - bounds.top : 0.0);
  }
  mState.mClipOn = mState.mClipDirty = 1;
}

void cRendererSurface::ClipOff() {
  FlushClipLayer();
  // The shapes stay in the list; ResetClip is what drops them.
  mState.mClipOn = 0;
}

void cRendererSurface::ResetClip(bool flush) {
  if (flush) {
    FlushClipLayer();
  } else {
    // Without a flush the drawing still waiting in the layer is thrown away and does not reach the
    // target.
    mPipe->mLayerPending = false;
  }
  mState.ResetClip();
}

namespace {

// The layer's value a over the target's value b under a mask of m, (a * m + b * (255 - m)) / 255 rounded
// to nearest: the mix the surface merges a whole layer with.
inline uint8_t mask_mix(int a, int b, int m) {
  // Divides by 255 without a division. For a = 200, b = 100, m = 128: t = 38428, t >> 8 = 150, and
  // (38428 + 150) >> 8 = 150, the exact value being 150.2. At m = 0 the result is b, at m = 255 it
  // is a.
  const int t = a * m + b * (255 - m) + 128;
  return uint8_t((t + (t >> 8)) >> 8);
}

}  // namespace

void cRendererSurface::FlushClipLayer() {
  if (!mPipe->mLayerPending) return;
  // Cleared before the checks below, so a layer that cannot be merged is dropped rather than tried
  // again.
  mPipe->mLayerPending = false;
  ras::pixfmt* plain = mSurface != nullptr ? mSurface->GetBlender(bkPlain) : nullptr;
  if (plain == nullptr || plain->rbuf() == nullptr || mPipe->mMask == nullptr || mPipe->mLayer == nullptr)
    return;
  // Only the copied pixels of the layer can differ from the target's: elsewhere the merge would put the
  // target's own pixels back. Mask 255 takes the layer's pixels, 0 keeps the target's, the rest mixes.
  const int pix = plain->pix_width();
  rClipSaved& saved = mPipe->mClipSaved;
  // The mask's last row is inclusive, and an empty mask (last row -1) makes the loop run zero
  // times.
  const int32_t last = std::min(mPipe->mMaskLastRow, int32_t(saved.from.size()) - 1);
  for (int32_t y = std::max(mPipe->mMaskFirstRow, 0); y <= last; ++y) {
    int32_t x = saved.from[size_t(y)];
    const int32_t end = saved.to[size_t(y)];
    if (x >= end) continue;
    // The run is emptied as the row is merged, so that the next drawing copies the target afresh,
    // including what this merge puts there.
    saved.from[size_t(y)] = saved.to[size_t(y)] = 0;
    const uint8_t* mask = mPipe->mMaskRows.row(y);
    const uint8_t* layer = mPipe->mLayerRows.row(y);
    uint8_t* row = plain->row_ptr(y);
    while (x < end) {
      uint64_t eight;
      if (x + 8 <= end && (std::memcpy(&eight, mask + x, 8), eight == 0)) {
        x += 8;
        continue;
      }
      const int m = mask[x];
      if (m == 255) {
        // Runs of 255 (the inside of the clip) go in one copy, found eight bytes at a time.
        int32_t run = x + 1;
        while (run + 8 <= end && (std::memcpy(&eight, mask + run, 8), eight == ~uint64_t(0))) run += 8;
        while (run < end && mask[run] == 255) ++run;
        std::memcpy(row + ptrdiff_t(x) * pix, layer + ptrdiff_t(x) * pix, size_t(run - x) * size_t(pix));
        x = run;
        continue;
      }
      if (m != 0) {
        uint8_t* p = row + ptrdiff_t(x) * pix;
        const uint8_t* q = layer + ptrdiff_t(x) * pix;
        // All bytes of the pixel are mixed alike, alpha included.
        for (int k = 0; k < pix; ++k) p[k] = mask_mix(q[k], p[k], m);
      }
      ++x;
    }
  }
}

void cRendererSurface::BindClipLayers() {
  ras::pixfmt* compositing = mSurface->GetBlender(bkCompositingSecond);
  ras::pixfmt* compositing_target = mSurface->GetBlender(bkCompositing);
  // mComposition is the operation's number plus one, 0 meaning none: a value of 3 selects
  // operation 2.
  if (mState.mComposition != 0 && compositing != nullptr && compositing_target != nullptr) {
    // Both formats need the operation: the layer's does the drawing, and the target's is the one
    // Bind copies from.
    compositing->set_comp_op(mState.mComposition - 1);
    compositing_target->set_comp_op(mState.mComposition - 1);
    mPipe->mMaskedMain.Bind(compositing_target, compositing, &mPipe->mMaskRows, &mPipe->mClipSaved);
  } else {
    mPipe->mMaskedMain.Bind(mSurface->GetBlender(bkPlain), mSurface->GetBlender(bkPlainSecond),
                            &mPipe->mMaskRows, &mPipe->mClipSaved);
  }
  mPipe->mMaskedPremul.Bind(mSurface->GetBlender(bkPremultiplied),
                            mSurface->GetBlender(bkPremultipliedSecond), &mPipe->mMaskRows,
                            &mPipe->mClipSaved);
  // An unbound masked format gives an unbound base, and BuildClipMask checks mLayerBase.bound
  // before it builds a mask.
  mPipe->mLayerBase.Bind(mPipe->mMaskedMain.mTarget != nullptr ? &mPipe->mMaskedMain : nullptr);
  mPipe->mLayerPremulBase.Bind(mPipe->mMaskedPremul.mTarget != nullptr ? &mPipe->mMaskedPremul : nullptr);
}

bool cRendererSurface::FillMaskRectangle(const ras::trans_affine& view, const double* v) {
  // A rectangle whose corners land on whole device pixels covers its pixels fully and no others: the
  // mask takes 255 there, as the rasterizer would give it, without tracing its outline.
  if (mClipBoxPreset || view.shx != 0.0 || view.shy != 0.0) return false;
  // Returns true when the rectangle is dealt with and false when its outline must be rasterized.
  // Corners (10, 10) and (30, 20) at scale 2 fill columns 20..59 and rows 20..39; at scale 0.25
  // the 2.5 calls for partial cover, so the answer is false.
  double x1 = v[0], y1 = v[1], x2 = v[2], y2 = v[3];
  view.transform(&x1, &y1);
  view.transform(&x2, &y2);
  for (double d : {x1, y1, x2, y2}) {
    if (!std::isfinite(d) || d != std::floor(d)) return false;
  }
  const double w = mPipe->mMaskWidth, h = mPipe->mMaskHeight;
  // Clamping is done in double, before the conversion, because a huge coordinate would not fit an
  // int32_t. Min and max put the edges in order when a negative scale swaps the corners.
  const int32_t left = int32_t(std::clamp(std::min(x1, x2), 0.0, w));
  const int32_t right = int32_t(std::clamp(std::max(x1, x2), 0.0, w));
  const int32_t top = int32_t(std::clamp(std::min(y1, y2), 0.0, h));
  const int32_t bottom = int32_t(std::clamp(std::max(y1, y2), 0.0, h));
  // A rectangle that is empty or wholly off the surface adds nothing, yet counts as handled.
  if (left >= right || top >= bottom) return true;
  for (int32_t y = top; y < bottom; ++y)
    std::memset(mPipe->mMaskRows.row(y) + left, 255, size_t(right - left));
  mPipe->mMaskFirstRow = std::min(mPipe->mMaskFirstRow, top);
  // bottom is exclusive while mMaskLastRow is inclusive, hence the - 1.
  mPipe->mMaskLastRow = std::max(mPipe->mMaskLastRow, bottom - 1);
  return true;
}

void cRendererSurface::BuildClipMask() {
  const int32_t w = GetSurfaceWidth(), h = GetSurfaceHeight();
  // The blocks are prepared anew when the size changed, there is no mask yet or mMaskDirty asks
  // for it; otherwise just the contents are rebuilt further down.
  if (w != mPipe->mMaskWidth || h != mPipe->mMaskHeight || mPipe->mMask == nullptr || mPipe->mMaskDirty) {
    mPipe->mMaskDirty = false;
    // Blocks grow but are not shrunk: a surface of 640 x 480 fits in blocks made for 800 x 600,
    // with rows still 800 pixels apart. That is why attach is given mAllocWidth, not w, as the
    // stride.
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
      // Mask and layer are kept together or not at all, so a mask that is not null implies a
      // layer.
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
      // The layer must be attached to the surface first, since BindClipLayers asks the surface for
      // the formats that draw on it.
      mSurface->BindSecondBuffer(mPipe->mLayerRows);
      BindClipLayers();
    }
  }
  // Clipping is switched back on after the mask is complete; without memory or a bound layer it
  // stays off.
  mState.mClipOn = 0;
  if (mPipe->mMask != nullptr && mPipe->mLayerBase.bound) {
    mPipe->mRasClip.reset();
    // Only the rows the previous shapes reached can be non-zero.
    for (int32_t y = std::max(mPipe->mMaskFirstRow, 0); y <= mPipe->mMaskLastRow && y < h; ++y) {
      std::memset(mPipe->mMaskRows.row(y), 0, size_t(w));
    }
    // The span starts reversed so that min and max can widen it; if no shape reaches the surface
    // it stays reversed, and split_run lets no horizontal run through.
    mPipe->mMaskFirstRow = INT32_MAX;
    mPipe->mMaskLastRow = -1;
    // Forgetting the saved runs makes the layer's contents stale, so pending drawing has to be
    // flushed before a rebuild, as the AddClip methods do.
    mPipe->mClipSaved.from.assign(size_t(h), 0);
    mPipe->mClipSaved.to.assign(size_t(h), 0);
    ras::renderer_base<ras::pixfmt> mask_base(mPipe->mMaskPixfmt);
    ras::renderer_scanline_aa_solid<ras::renderer_base<ras::pixfmt>> mask_ren(mask_base);
    // Full white at full alpha turns coverage into the mask value: 255 inside a shape, less on its
    // edge pixels.
    mask_ren.color(ras::rgba8::construct_gray(255, 255));
    const double scale = ViewScaledLength(1.0) * 2.0;
    // The same mapping as ViewTransformPoint, folded into one matrix.
    ras::trans_affine view = mState.mViewportMatrix;
    view.multiply(mBaseMatrix);
    ras::path_storage outline;
    for (uint32_t i = 1; i <= mState.mClips.Count(); ++i) {
      const rClipSegment* c = mState.mClips.Segment(i);
      // Rectangles and ellipses are traced into the reused outline; a path is read from its own
      // storage instead.
      const ras::path_storage* source = &outline;
      outline.remove_all();
      switch (c->kind) {
        case csRectangle:
          // This continue moves on to the next shape, as the rectangle is already in the mask.
          if (FillMaskRectangle(view, c->v)) continue;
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
      // Curves are flattened before the view is applied, in the shape's own units, so the
      // flattening must know the enlargement to come. The factor 2 above makes it finer than the
      // view scale alone.
      curve.approximation_scale(scale);
      ras::conv_transform<ras::conv_curve<ras::path_storage>> mapped(curve, view);
      // Each shape by itself, so overlapping shapes unite whatever the fill rule.
      mPipe->mRasClip.reset();
      mPipe->mRasClip.add_path(mapped, 0);
      ras::render_scanlines(mPipe->mRasClip, mPipe->mScanU8, mask_ren);
      // Without cells the rasterizer has no row range to take. The range is clamped because a
      // shape may reach beyond the surface.
      if (mPipe->mRasClip.total_cells() > 0) {
        mPipe->mMaskFirstRow = std::min(mPipe->mMaskFirstRow, std::max(mPipe->mRasClip.min_y(), 0));
        mPipe->mMaskLastRow = std::max(mPipe->mMaskLastRow, std::min(mPipe->mRasClip.max_y(), h - 1));
      }
    }
    // The layer's rows are copied from the target as drawing reaches them.
    for (tMaskedPixfmt* m : {&mPipe->mMaskedMain, &mPipe->mMaskedPremul}) {
      // Both masked formats share the mask, so both need its new span; split_run relies on it for
      // each run.
      m->mFirstRow = mPipe->mMaskFirstRow;
      m->mLastRow = mPipe->mMaskLastRow;
    }
    mState.mClipOn = 1;
  }
  mState.mClipDirty = 0;
}

}  // namespace rnd
