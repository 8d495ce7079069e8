// The pipeline behind the drawing surface's face: the rasterizers, the scanline, the renderer bases of
// the target and the clip layer, the converter chain every draw goes through, and the buffers of the
// clip mask and layer, the effect layer, bitmaps, patterns and shadows. One record per surface, made
// with it. Only render/'s own modules (and its tests) include this header; every other layer draws
// through render/pmk_renderer.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "raster/ras_bounding_rect.h"
#include "raster/ras_conv_curve.h"
#include "raster/ras_conv_dash.h"
#include "raster/ras_conv_marker.h"
#include "raster/ras_conv_stroke.h"
#include "raster/ras_image_filters.h"
#include "raster/ras_pixfmt.h"
#include "raster/ras_pixfmt_gray.h"
#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_renderer_base.h"
#include "raster/ras_renderer_scanline.h"
#include "raster/ras_rendering_buffer.h"
#include "raster/ras_scanline_u.h"
#include "raster/ras_span_allocator.h"
#include "raster/ras_vcgen_markers_term.h"
#include "render/pmk_ras_extensions.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_font.h"
#include "render/pmk_renderer_gradient.h"

namespace rnd {

// A link in the converter chain that reads whatever vertex source it is pointed at (nothing: stop).
class tSourceLink {
 public:
  void attach(tVertexSource* source) { mSource = source; }
  tVertexSource* source() const { return mSource; }
  void rewind(unsigned path_id) {
    if (mSource != nullptr) mSource->rewind(path_id);
  }
  unsigned vertex(double* x, double* y) {
    return mSource != nullptr ? mSource->vertex(x, y) : ras::path_cmd_stop;
  }

 private:
  tVertexSource* mSource = nullptr;
};

// A vertex source read through a transformer (the pixel snap before the pipeline, the shift into an
// effect layer after it).
template <class Transformer>
class tTransformedSource final : public tVertexSource {
 public:
  void attach(tVertexSource* source, const Transformer* trans) {
    mSource = source;
    mTrans = trans;
  }
  void rewind(unsigned path_id) override {
    if (mSource != nullptr) mSource->rewind(path_id);
  }
  unsigned vertex(double* x, double* y) override {
    if (mSource == nullptr) return ras::path_cmd_stop;
    const unsigned cmd = mSource->vertex(x, y);
    if (ras::is_vertex(cmd)) mTrans->transform(x, y);
    return cmd;
  }

 private:
  tVertexSource* mSource = nullptr;
  const Transformer* mTrans = nullptr;
};

// The mapping of the last pipeline stages: the offset matrix, every entry of the transformation stack in
// list order, then the base matrix. Composed into one matrix at each rewind while every entry is affine,
// so a matrix changed between draws is always seen.
class tPipelineTransform {
 public:
  tPipelineTransform(const ras::trans_affine& offset, const cTransformationsStack& stack,
                     const ras::trans_affine& base)
      : mOffset(&offset), mStack(&stack), mBase(&base) {}
  void refresh();
  void transform(double* x, double* y) const;
  // After refresh: true when the mapping only moves points, by (tx, ty).
  bool translation(double& tx, double& ty) const;

 private:
  const ras::trans_affine* mOffset;
  const cTransformationsStack* mStack;
  const ras::trans_affine* mBase;
  ras::trans_affine mCombined;
  bool mAffine = true;
};

// A final source of the pipeline: a converter's output mapped by the pipeline transform.
template <class Source>
class tFinalSource final : public tVertexSource {
 public:
  tFinalSource(Source& source, tPipelineTransform& transform) : mSource(&source), mTransform(&transform) {}
  void rewind(unsigned path_id) override {
    mTransform->refresh();
    mSource->rewind(path_id);
  }
  unsigned vertex(double* x, double* y) override {
    const unsigned cmd = mSource->vertex(x, y);
    if (ras::is_vertex(cmd)) mTransform->transform(x, y);
    return cmd;
  }

 private:
  Source* mSource;
  tPipelineTransform* mTransform;
};

// ---- distortions of painted spans ----
// The four wave and swirl distortions; the state's orders choose one for a painter's interpolator.
struct rDistortionSet {
  distortion_wave wave;
  distortion_swirl swirl;
  distortion_wave_swirl wave_swirl;
  distortion_swirl_wave swirl_wave;
  // Set up from the state's period, amplitude, phase and centre; nil when distortion is off or
  // neither order is on.
  const periodic_distortion* Choose(const rGraphicState::rDistortion& d);
};

// The surface's renderer base: one over a pixel format of the target, the clip layer or the effect
// layer. A class of its own (not an alias) so that the face can name it without the raster headers.
class tRenBase : public ras::renderer_base<ras::pixfmt> {
 public:
  using ras::renderer_base<ras::pixfmt>::renderer_base;
};

using tRenSolid = ras::renderer_scanline_aa_solid<tRenBase>;
using tCurve = ras::conv_curve<tSourceLink>;
using tStroke = ras::conv_stroke<tCurve, ras::vcgen_markers_term>;
using tDash = ras::conv_dash<tCurve, ras::vcgen_markers_term>;
using tDashStroke = ras::conv_stroke<tDash>;
using tArrowCurve = ras::conv_curve<custom_path_source>;
using tMarkers = ras::conv_marker<ras::vcgen_markers_term, tArrowCurve>;

// The clip layer's pixel format: drawing goes into the layer, merged later onto the target under the
// mask. The layer is not a copy of the target made up front: a row's pixels are copied from the target
// when drawing first reaches them, drawing where the mask is 0 is left out, and the merge keeps to the
// copied pixels. Pictures are those of a whole copy merged under the mask.
struct rClipSaved {
  std::vector<int32_t> from, to;  // per row, the columns copied; from >= to: none
  // Rows first..last start with nothing copied.
  void Clear(int32_t first, int32_t last) {
    for (int32_t y = std::max(first, 0); y <= last && y < int32_t(from.size()); ++y)
      from[size_t(y)] = to[size_t(y)] = 0;
  }
};

class tMaskedPixfmt : public ras::pixfmt {
 public:
  // Draws on layer (the target's size) where mask lets it through; nil unbinds.
  void Bind(ras::pixfmt* target, ras::pixfmt* layer, const ras::rendering_buffer* mask, rClipSaved* saved);
  // Copies the target's pixels on row y, columns x..x + len - 1, into the layer, unless copied before.
  void Save(int y, int x, int len) const;
  bool Saved(int y, int x) const;
  // The rows where the mask may be non-zero.
  int32_t mFirstRow = 0, mLastRow = -1;
  ras::pixfmt* mTarget = nullptr;
  ras::pixfmt* mLayer = nullptr;
  const ras::rendering_buffer* mMask = nullptr;
  rClipSaved* mSaved = nullptr;
  // The format that does the drawing (pf itself if not masked).
  static const ras::pixfmt& Unmasked(const ras::pixfmt& pf);
};

// A renderer base over one of the surface's blenders, bound while that blender exists.
struct rRenSlot {
  tRenBase ren;
  bool bound = false;
  // Nil unbinds.
  void Bind(ras::pixfmt* pixf) {
    if (pixf != nullptr) {
      ren.attach(*pixf);
      bound = true;
    } else {
      ren = tRenBase();
      bound = false;
    }
  }
};

struct rSurfacePipeline {
  rSurfacePipeline(rGraphicState& state, const ras::trans_affine& base_matrix)
      : mPipeTransform{mOffsetMatrix, state.mTransforms, base_matrix} {}
  rSurfacePipeline(const rSurfacePipeline&) = delete;
  rSurfacePipeline& operator=(const rSurfacePipeline&) = delete;

  // The four renderer bases: the target and the clip layer, each for straight colours and for
  // premultiplied sources (bitmaps). The layer's are bound while a clip mask exists.
  rRenSlot mTargetBase;
  rRenSlot mTargetPremulBase;
  rRenSlot mLayerBase;
  rRenSlot mLayerPremulBase;
  // The clip layer's base while one exists, else the target's.
  rRenSlot& DrawBase(bool layer, bool premultiplied) {
    if (layer) return premultiplied && mLayerPremulBase.bound ? mLayerPremulBase : mLayerBase;
    return premultiplied && mTargetPremulBase.bound ? mTargetPremulBase : mTargetBase;
  }

  ras::rasterizer_scanline_aa mRasMain;
  ras::rasterizer_scanline_aa mRasClip;
  ras::rasterizer_scanline_aa mRasShadow;
  ras::scanline_u8 mScanU8;
  ras::span_allocator<ras::rgba8> mSpanAlloc;

  // The converter chain: the current path, curves, the pen outline (solid or dashed), the arrow heads,
  // each read through the pipeline transform at the end.
  ras::path_storage* mPathSource = nullptr;
  std::unique_ptr<tVertexSourceRef<ras::path_storage>> mPathRef;
  tSourceLink mPathLink;  // what mCurveBounds reads
  tSourceLink mDrawLink;  // what mCurve reads (the draw source)
  tCurve mCurveBounds{mPathLink};
  tCurve mCurve{mDrawLink};
  tStroke mStroke{mCurve};
  tDash mDash{mCurve};
  tDashStroke mDashStroke{mDash};
  ras::vcgen_markers_term mMarkersTerm;
  custom_path_source mArrowSource;  // path id 0 the end arrow, 1 the begin arrow
  tArrowCurve mArrowCurve{mArrowSource};
  tMarkers mMarkers{mMarkersTerm, mArrowCurve};
  ras::trans_affine mOffsetMatrix;
  tPipelineTransform mPipeTransform;
  tFinalSource<tCurve> mFinalFill{mCurve, mPipeTransform};
  tFinalSource<tStroke> mFinalStroke{mStroke, mPipeTransform};
  tFinalSource<tDashStroke> mFinalDashStroke{mDashStroke, mPipeTransform};
  tFinalSource<tMarkers> mFinalMarkers{mMarkers, mPipeTransform};
  trans_snap mSnap{-1.0, -1.0};
  tTransformedSource<trans_snap> mSnapLink;

  ras::image_filter_lut mFilterLut;
  std::unique_ptr<cRendererSurface> mPatternRenderer;
  // The R, G, B, A copy of a drawn bitmap that cannot be sampled in place (24 bits, or the target
  // itself; refreshed when the bitmap changes) and the tiled pattern of one pattern fill; both keep
  // their blocks from call to call.
  std::unique_ptr<ras::rgba32_buffer> mBitmapBuffer;
  std::unique_ptr<ras::rgba32_buffer> mPatternWork;
  std::unique_ptr<ras::gray8_buffer> mShadowMask;

  // Clip mask and layer: blocks of the allocated size, the mask size in use.
  bool mMaskDirty = true;
  std::unique_ptr<uint8_t[]> mMask;
  std::unique_ptr<uint8_t[]> mLayer;
  int32_t mMaskWidth = 0, mMaskHeight = 0;
  int32_t mAllocWidth = 0, mAllocHeight = 0;
  // Rows of the mask that may be non-zero (first > last: none); the layer copy and the merge keep to them.
  int32_t mMaskFirstRow = 0, mMaskLastRow = -1;
  bool mLayerPending = false;
  ras::rendering_buffer mMaskRows;
  ras::rendering_buffer mLayerRows;
  ras::pixfmt mMaskPixfmt;
  // What the layer's bases draw through: plain or compositing, and premultiplied.
  tMaskedPixfmt mMaskedMain;
  tMaskedPixfmt mMaskedPremul;
  rClipSaved mClipSaved;

  // The effect layer: one draw call's pixels (B, G, R, A), placed at mEffectRect's whole-number
  // top-left corner; sources drawn into it are moved by minus that corner.
  std::unique_ptr<img::cBitmap> mEffectBitmap;
  pmk::rRectD mEffectRect;
  bool mEffectKeep = false;
  ras::rendering_buffer mEffectBuffer;
  ras::pixfmt mEffectPixfmt;
  tRenBase mEffectRenBase;
  ras::trans_affine mEffectShift;
  tTransformedSource<ras::trans_affine> mEffectSource;
  // Whether the main rasterizer holds the stroke of this draw call (so the arrow heads are placed).
  bool mRasHoldsStroke = false;
};

// Grows box by the source's bounding box (path 0); false when the source has none. any: whether box
// holds something yet.
template <class Source>
bool unite_bounds(Source& source, pmk::rRectD& box, bool& any) {
  double x1, y1, x2, y2;
  if (!ras::bounding_rect_single(source, 0, &x1, &y1, &x2, &y2)) return false;
  if (!any) {
    box.left = x1, box.top = y1, box.right = x2, box.bottom = y2;
    any = true;
  } else {
    box.left = std::min(box.left, x1);
    box.top = std::min(box.top, y1);
    box.right = std::max(box.right, x2);
    box.bottom = std::max(box.bottom, y2);
  }
  return true;
}

// The widest blur margin a shadow can have, in pixels: the shadow rasterizer clips to the target grown
// by it.
inline constexpr int32_t cnShadowClipMargin = 256;

}  // namespace rnd
