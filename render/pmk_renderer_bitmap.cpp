// The bitmap road of the drawing surface: images drawn onto a parallelogram through every
// transformation stage with the state's image filter (the DrawBitmap family and pattern fills), and the
// two pixel shortcuts that copy a bitmap or paint a colour through a hit mask without the rasterizer.
#include "render/pmk_renderer_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "framework/pmk_errors.h"
#include "raster/ras_bounding_rect.h"
#include "raster/ras_span_image_filter_rgba.h"
#include "raster/ras_span_interpolator_adaptor.h"
#include "raster/ras_span_interpolator_linear.h"
#include "raster/ras_span_interpolator_trans.h"
#include "raster/ras_trans_perspective.h"
#include "render/pmk_renderer_pipeline.h"

namespace rnd {

eImageSampler choose_image_sampler(double sx, double sy, uint8_t filter, uint8_t downscaling,
                                   unsigned diameter) {
  if (downscaling == 1 && (sx < cnImageNearestBelow || sy < cnImageNearestBelow))
    return eImageSampler::nearest;
  if (filter == 0) return eImageSampler::bilinear;
  if (sx > cnImageResampleAbove || sy > cnImageResampleAbove) return eImageSampler::resample;
  if (filter == 1) return eImageSampler::bilinear;
  if (diameter == 2) return eImageSampler::filter2x2;
  return eImageSampler::filter;
}

namespace {

// Every bitmap the core samples is a 32-bit copy with the bytes R, G, B, A.
constexpr ras::pixel_order kRGBA = ras::order_rgba::value();

// The smallest pattern work image the cap allows, and the most it ever allows, in pixels. Between
// them the cap is four times the target's clip box: a pattern seen at scale 1 always fits whole,
// one shrunk much further is tiled at a coarser step instead of in a block the size of its shape.
constexpr double kPatternCapMin = double(1 << 20);
constexpr double kPatternCapMax = double(1 << 24);

// x / 255 rounded, exact for 0 .. 255 × 255: keeps a pixel blended with nothing at its own value.
inline unsigned div255(unsigned x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

bool finite_affine(const ras::trans_affine& m) {
  return std::isfinite(m.sx) && std::isfinite(m.shy) && std::isfinite(m.shx) && std::isfinite(m.sy) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

double distance(double x1, double y1, double x2, double y2) { return std::hypot(x2 - x1, y2 - y1); }

// The device-to-source map of a perspective placement. Its matrix entries are not scales (they are
// divided by the w term per pixel), so the sampler choice and the resampler read the scale measured
// on the quadrilateral instead: the source size over the mean length of the opposite edges.
class tPerspectiveMap : public ras::trans_perspective {
 public:
  bool Build(const double quad[8], double w, double h) {
    if (!quad_to_rect(quad, 0.0, 0.0, w, h) || !is_valid()) return false;
    const double top = distance(quad[0], quad[1], quad[2], quad[3]);
    const double bottom = distance(quad[6], quad[7], quad[4], quad[5]);
    const double left = distance(quad[0], quad[1], quad[6], quad[7]);
    const double right = distance(quad[2], quad[3], quad[4], quad[5]);
    mScaleX = w / std::max(1e-9, (top + bottom) / 2);
    mScaleY = h / std::max(1e-9, (left + right) / 2);
    return std::isfinite(mScaleX) && std::isfinite(mScaleY);
  }
  void scaling_abs(double* x, double* y) const {
    *x = mScaleX;
    *y = mScaleY;
  }

 private:
  double mScaleX = 1.0, mScaleY = 1.0;
};

// Where the image lands in device pixels: an affine map (source to device) or the device
// quadrilateral of its four corners (top-left, top-right, bottom-right, bottom-left).
struct rImagePlacement {
  bool perspective = false;
  ras::trans_affine affine;
  double quad[8] = {};
};

// The device-to-source map for a target whose pixel (0, 0) lies at device (ox, oy).
struct rImageMapping {
  bool perspective = false;
  ras::trans_affine affine;
  tPerspectiveMap persp;
  double sx = 1.0, sy = 1.0;  // source pixels per device pixel
};

bool map_image(const rImagePlacement& place, double w, double h, double ox, double oy, rImageMapping& out) {
  out.perspective = place.perspective;
  if (place.perspective) {
    double q[8];
    for (int i = 0; i < 8; i += 2) q[i] = place.quad[i] - ox, q[i + 1] = place.quad[i + 1] - oy;
    if (!out.persp.Build(q, w, h)) return false;
    out.persp.scaling_abs(&out.sx, &out.sy);
    return true;
  }
  out.affine = place.affine;
  out.affine.multiply(ras::trans_affine_translation(-ox, -oy));
  // A placement squeezed to a line has no inverse: nothing is drawn rather than colours from NaN.
  if (out.affine.determinant_reciprocal() == 0.0) return false;
  out.affine.invert();
  if (!finite_affine(out.affine)) return false;
  out.affine.scaling_abs(&out.sx, &out.sy);
  return true;
}

// Runs body with the span interpolator of the mapping, distorted when a distortion is given.
template <class Body>
void with_interpolator(const rImageMapping& map, const periodic_distortion* distortion, Body&& body) {
  if (map.perspective) {
    if (distortion != nullptr) {
      span_interpolator_trans_adaptor<tPerspectiveMap> inter(map.persp, *distortion);
      body(inter);
    } else {
      ras::span_interpolator_trans<tPerspectiveMap, 8> inter(map.persp);
      body(inter);
    }
  } else if (distortion != nullptr) {
    ras::span_interpolator_adaptor<ras::span_interpolator_linear<>, const periodic_distortion> inter(
        map.affine, *distortion);
    body(inter);
  } else {
    ras::span_interpolator_linear<> inter(map.affine);
    body(inter);
  }
}

template <class Span>
void render_span(tRenBase& base, ras::rasterizer_scanline_aa& ras, ras::scanline_u8& sl, Span& span) {
  ras::renderer_scanline_aa<tRenBase, Span> ren(base, span);
  ras::render_scanlines(ras, sl, ren);
}

// The rasterizer's shape filled with the image through the chosen sampler; outside the image the
// samplers fade to transparent.
template <class Inter>
void render_image(tRenBase& base, ras::rasterizer_scanline_aa& ras, ras::scanline_u8& sl,
                  ras::span_allocator<ras::rgba8>& alloc, const ras::rendering_buffer& image,
                  const ras::pixel_order& order, Inter& inter, eImageSampler kind,
                  const ras::image_filter_lut& lut) {
  const ras::rgba8 none;
  switch (kind) {
    case eImageSampler::nearest: {
      ras::span_image_filter_rgba_nn<Inter> span(alloc, image, none, inter, order);
      render_span(base, ras, sl, span);
      break;
    }
    case eImageSampler::bilinear: {
      ras::span_image_filter_rgba_bilinear<Inter> span(alloc, image, none, inter, order);
      render_span(base, ras, sl, span);
      break;
    }
    case eImageSampler::resample: {
      ras::span_image_resample_rgba_affine<Inter> span(alloc, image, none, inter, lut, order);
      render_span(base, ras, sl, span);
      break;
    }
    case eImageSampler::filter2x2: {
      ras::span_image_filter_rgba_2x2<Inter> span(alloc, image, none, inter, lut, order);
      render_span(base, ras, sl, span);
      break;
    }
    case eImageSampler::filter: {
      ras::span_image_filter_rgba<Inter> span(alloc, image, none, inter, lut, order);
      render_span(base, ras, sl, span);
      break;
    }
  }
}

// The rows of a bitmap whose pixels the samplers can read where they are: 32 bits with alpha, and not
// the target's own memory (a bitmap drawn onto itself would be read where it is being written).
bool sample_in_place(img::cBitmap* bitmap, cSurface* target, ras::rendering_buffer& rows,
                     ras::pixel_order& order) {
  if (!bitmap->IsOpened() || bitmap->Order() == nullptr || bitmap->PixelBytes() != 4 ||
      !img::pixel_format_has_alpha(bitmap->PixelGeometry()->pixel_format)) {
    return false;
  }
  const uint8_t* first = bitmap->Data();
  const uint8_t* end = first + bitmap->RowBytes() * int64_t(bitmap->Height());
  if (target != nullptr && target->GetPixels() != nullptr) {
    const uint8_t* t = target->GetPixels();
    const uint8_t* t_end = t + int64_t(std::abs(target->GetStride())) * target->GetHeight();
    if (first < t_end && t < end) return false;
  }
  rows.attach(bitmap->Data(), unsigned(bitmap->Width()), unsigned(bitmap->Height()), int(bitmap->RowBytes()));
  const img::rChannelOrder& o = *bitmap->Order();
  order = ras::pixel_order(o.r, o.g, o.b, o.a);
  return true;
}

// ---- pixel shortcuts ----

// The colour (c, straight; pc, premultiplied) over the pixel at p wherever the mask byte is not 0.
template <int Pix, bool Blend>
void fill_mask_row(uint8_t* p, const uint8_t* m, int n, const ras::pixel_order o, const unsigned c[4],
                   const unsigned pc[4]) {
  const unsigned a = c[3];
  for (int i = 0; i < n; ++i, p += Pix) {
    if (m[i] == 0) continue;
    if constexpr (Blend) {
      if (a == 255) {
        p[o.R] = uint8_t(c[0]), p[o.G] = uint8_t(c[1]), p[o.B] = uint8_t(c[2]), p[o.A] = 255;
        continue;
      }
      const unsigned inv = 255 - a;
      p[o.R] = uint8_t(std::min(255u, div255(p[o.R] * inv) + pc[0]));
      p[o.G] = uint8_t(std::min(255u, div255(p[o.G] * inv) + pc[1]));
      p[o.B] = uint8_t(std::min(255u, div255(p[o.B] * inv) + pc[2]));
      unsigned alpha = 255 - div255((255u - p[o.A]) * inv);
      if (alpha < 2) alpha = 0;
      p[o.A] = uint8_t(alpha);
    } else {
      p[o.R] = uint8_t(c[0]), p[o.G] = uint8_t(c[1]), p[o.B] = uint8_t(c[2]);
      if constexpr (Pix == 4) p[o.A] = uint8_t(a);
    }
  }
}

// n source pixels (order so, SPix bytes) onto the target row (order d, DPix bytes).
template <int DPix, int SPix, bool Blend>
void blit_row(uint8_t* d, const ras::pixel_order od, const uint8_t* s, const img::rChannelOrder& os, int n) {
  for (int i = 0; i < n; ++i, d += DPix, s += SPix) {
    if constexpr (Blend) {
      const unsigned sa = s[os.a];
      // A premultiplied source of alpha 0 adds nothing: the target pixel stays exactly as it is.
      if (sa == 0) continue;
      if (sa == 255) {
        d[od.R] = s[os.r], d[od.G] = s[os.g], d[od.B] = s[os.b], d[od.A] = 255;
        continue;
      }
      const unsigned inv = 255 - sa;
      // Held to 255: a source whose colour exceeds its alpha is not premultiplied, but must not wrap.
      d[od.R] = uint8_t(std::min(255u, div255(inv * d[od.R]) + s[os.r]));
      d[od.G] = uint8_t(std::min(255u, div255(inv * d[od.G]) + s[os.g]));
      d[od.B] = uint8_t(std::min(255u, div255(inv * d[od.B]) + s[os.b]));
      unsigned alpha = 255 - div255((255u - d[od.A]) * inv);
      if (alpha < 2) alpha = 0;
      d[od.A] = uint8_t(alpha);
    } else {
      d[od.R] = s[os.r], d[od.G] = s[os.g], d[od.B] = s[os.b];
      if constexpr (DPix == 4 && SPix == 4) d[od.A] = s[os.a];
    }
  }
}

// The copy window of a w x h block placed at (x, y) on a target of tw x th: target start (x, y),
// block start (sx, sy), size (w, h); false when nothing is left. 64-bit: a block far off the target
// must not wrap round into it.
bool clip_block(int64_t& x, int64_t& y, int64_t& w, int64_t& h, int64_t& sx, int64_t& sy, int64_t tw,
                int64_t th) {
  sx = sy = 0;
  if (x < 0) sx = -x, w += x, x = 0;
  if (y < 0) sy = -y, h += y, y = 0;
  if (x >= tw || y >= th) return false;
  w = std::min(w, tw - x);
  h = std::min(h, th - y);
  return w > 0 && h > 0;
}

// Sums of the tile repeated without end, for the averages of a capped pattern: F(X, Y) is the sum
// over the grid pixels [0, X) x [0, Y), from the prefix sums of one tile and the count of whole
// tiles. Colours are weighted by alpha, so transparent tile pixels add no colour. Doubles: a block
// of a shape millions of pixels wide sums past 64-bit integers of 255 x 255 per pixel.
class tTileSums {
 public:
  bool Build(const ras::rgba32_buffer& tile) {
    mW = tile.width(), mH = tile.height();
    const bool allocated = pmk::guarded_answer(false, [&] {
      mSums.assign(size_t(mW + 1) * size_t(mH + 1) * 4, 0.0);
      return true;
    });
    if (!allocated) return false;
    for (int64_t y = 0; y < mH; ++y) {
      const uint8_t* p = tile.row(int(y));
      double row[4] = {0, 0, 0, 0};
      for (int64_t x = 0; x < mW; ++x, p += 4) {
        for (int c = 0; c < 3; ++c) row[c] += double(p[c]) * p[3];
        row[3] += p[3];
        for (int c = 0; c < 4; ++c) At(x + 1, y + 1)[c] = At(x + 1, y)[c] + row[c];
      }
    }
    return true;
  }
  // The sums over the block [x0, x0 + k) x [y0, y0 + k), channels r, g, b weighted by alpha, and alpha.
  void Block(int64_t x0, int64_t y0, int64_t k, double out[4]) const {
    double a[4], b[4], c[4], d[4];
    Periodic(x0 + k, y0 + k, a);
    Periodic(x0, y0 + k, b);
    Periodic(x0 + k, y0, c);
    Periodic(x0, y0, d);
    for (int i = 0; i < 4; ++i) out[i] = a[i] - b[i] - c[i] + d[i];
  }

 private:
  double* At(int64_t x, int64_t y) { return &mSums[size_t(y * (mW + 1) + x) * 4]; }
  const double* At(int64_t x, int64_t y) const { return &mSums[size_t(y * (mW + 1) + x) * 4]; }
  void Periodic(int64_t x, int64_t y, double out[4]) const {
    const int64_t qx = x / mW, rx = x % mW, qy = y / mH, ry = y % mH;
    const double* whole = At(mW, mH);
    const double* columns = At(rx, mH);
    const double* rows = At(mW, ry);
    const double* part = At(rx, ry);
    for (int i = 0; i < 4; ++i) {
      out[i] = double(qx) * double(qy) * whole[i] + double(qx) * rows[i] + double(qy) * columns[i] + part[i];
    }
  }

  int64_t mW = 1, mH = 1;
  std::vector<double> mSums;
};

// Each work pixel (i, j) the alpha-weighted mean of the grid block of k x k pixels at
// (x0 + i k, y0 + j k); false without memory for the tile's sums.
bool average_blocks(const ras::rgba32_buffer& tile, ras::rgba32_buffer& work, int64_t x0, int64_t y0,
                    int64_t k) {
  tTileSums sums;
  if (!sums.Build(tile)) return false;
  const double count = double(k) * double(k);
  for (unsigned j = 0; j < work.height(); ++j) {
    uint8_t* p = work.row(int(j));
    for (unsigned i = 0; i < work.width(); ++i, p += 4) {
      double s[4];
      sums.Block(x0 + int64_t(i) * k, y0 + int64_t(j) * k, k, s);
      for (int c = 0; c < 3; ++c)
        p[c] = s[3] > 0.0 ? uint8_t(std::clamp(std::floor(s[c] / s[3] + 0.5), 0.0, 255.0)) : 0;
      p[3] = uint8_t(std::clamp(std::floor(s[3] / count + 0.5), 0.0, 255.0));
    }
  }
  return true;
}
}  // namespace

// ---- the bitmap core ----

void cRendererSurface::DrawImage(const ras::rendering_buffer& image, const ras::pixel_order& order,
                                 const double parl[6], bool premultiplied, cHitTest* hit_test,
                                 tVertexSource& clip, unsigned path_id) {
  const double w = image.width(), h = image.height();
  if (w < 1.0 || h < 1.0) return;
  if (mPipe->mEffectBitmap == nullptr && mState.mClipOn != 0 && mState.mClipDirty != 0) BuildClipMask();

  // Where the image lands: the parallelogram through every stack entry and the base matrix.
  rImagePlacement place;
  const bool base_identity = mBaseMatrix.is_identity(1e-14);
  if (!mNonAffine) {
    place.affine.rect_to_parl(0.0, 0.0, w, h, parl);
    for (uint32_t i = 0; i < mState.mTransforms.Count(); ++i) {
      place.affine.multiply(std::get<ras::trans_affine>(mState.mTransforms.Get(i).transform));
    }
    if (!base_identity) place.affine.multiply(mBaseMatrix);
    if (!finite_affine(place.affine)) return;
  } else {
    place.perspective = true;
    const double corners[8] = {parl[0],
                               parl[1],
                               parl[2],
                               parl[3],
                               parl[4],
                               parl[5],
                               parl[0] + parl[4] - parl[2],
                               parl[1] + parl[5] - parl[3]};
    for (int i = 0; i < 8; i += 2) {
      double x = corners[i], y = corners[i + 1];
      for (uint32_t k = 0; k < mState.mTransforms.Count(); ++k) mState.mTransforms.Get(k).Forward(x, y);
      if (!base_identity) mBaseMatrix.transform(&x, &y);
      if (!std::isfinite(x) || !std::isfinite(y)) return;
      place.quad[i] = x, place.quad[i + 1] = y;
    }
  }

  // The target: an open effect layer (in its own coordinates), the clip layer, or the surface.
  tRenBase* base = nullptr;
  bool layer = false;
  double ox = 0.0, oy = 0.0;
  if (mPipe->mEffectBitmap != nullptr) {
    base = &mPipe->mEffectRenBase;
    ox = mPipe->mEffectRect.left, oy = mPipe->mEffectRect.top;
  } else {
    layer = mState.mClipOn != 0 && mPipe->mLayerBase.bound;
    base = &mPipe->DrawBase(layer, premultiplied).ren;
  }
  ras::trans_affine shift = ras::trans_affine_translation(-ox, -oy);
  tTransformedSource<ras::trans_affine> moved;
  moved.attach(&clip, &shift);

  rImageMapping map;
  if (map_image(place, w, h, ox, oy, map)) {
    rDistortionSet distortions;
    const periodic_distortion* distortion = distortions.Choose(mState.mDistortion);
    const eImageSampler kind = choose_image_sampler(map.sx, map.sy, mState.mImageFilter,
                                                    mState.mImageDownscaling, mPipe->mFilterLut.diameter());
    mPipe->mRasMain.reset();
    mPipe->mRasMain.add_path(moved, path_id);
    with_interpolator(map, distortion, [&](auto& inter) {
      render_image(*base, mPipe->mRasMain, mPipe->mScanU8, mPipe->mSpanAlloc, image, order, inter, kind,
                   mPipe->mFilterLut);
    });
    if (layer) mPipe->mLayerPending = true;
  }

  // The hit mask takes each pixel's grey value weighted by its alpha and the coverage, in target
  // pixels whatever layer the image went to: dark and transparent parts cannot be hit.
  if (hit_test == nullptr) return;
  double x1, y1, x2, y2;
  if (!ras::bounding_rect_single(clip, path_id, &x1, &y1, &x2, &y2)) return;
  ras::pixfmt* mask = OpenHitMask(*hit_test, x1, y1, x2, y2);
  if (mask == nullptr) return;
  const double mx = hit_test->GetMaskX1(), my = hit_test->GetMaskY1();
  rImageMapping mask_map;
  if (map_image(place, w, h, mx, my, mask_map)) {
    shift = ras::trans_affine_translation(-mx, -my);
    tRenBase mask_base(*mask);
    mPipe->mRasMain.reset();
    mPipe->mRasMain.add_path(moved, path_id);
    with_interpolator(mask_map, nullptr, [&](auto& inter) {
      using tInter = std::remove_reference_t<decltype(inter)>;
      span_image_filter_rgba_bg<tInter> span(mPipe->mSpanAlloc, image, ras::rgba8(), inter, order);
      render_span(mask_base, mPipe->mRasMain, mPipe->mScanU8, span);
    });
  }
  CloseHitMask(*hit_test);
}

void cRendererSurface::RenderBitmap(img::cBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                    const double parl[6], bool premultiplied, cHitTest* hit_test) {
  if (!mAttached || !mPipe->mTargetBase.bound || parl == nullptr) return;
  // What the samplers read: the bitmap's own rows where they can (32 bits with alpha, in its channel
  // order), else its 32-bit R, G, B, A copy (kept while the bitmap is unchanged), or the pattern's work
  // image. Sampling in place spares a copy of every pixel each time the drawn bitmap changes, which a
  // frame drawing several bitmaps paid for each of them.
  ras::rendering_buffer image;
  ras::pixel_order order = kRGBA;
  if (bitmap != nullptr) {
    if (!sample_in_place(bitmap, mSurface, image, order)) {
      if (mPipe->mBitmapBuffer == nullptr) mPipe->mBitmapBuffer = std::make_unique<ras::rgba32_buffer>();
      if (!rgba32_buffer_load_bitmap(*mPipe->mBitmapBuffer, bitmap)) return;
      image = *mPipe->mBitmapBuffer;
    }
  } else {
    if (mPipe->mPatternWork == nullptr || !mPipe->mPatternWork->is_valid()) return;
    image = *mPipe->mPatternWork;
  }
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, int32_t(image.width()));
  y2 = std::min(y2, int32_t(image.height()));
  if (x2 <= x1 || y2 <= y1) return;
  // The samplers see the source rectangle alone: beyond it they fade to transparent, as beyond the
  // bitmap's edge.
  ras::rendering_buffer part;
  part.attach(image.row(y1) + std::ptrdiff_t(x1) * 4, unsigned(x2 - x1), unsigned(y2 - y1), image.stride());
  DrawImage(part, order, parl, premultiplied, hit_test, FillSource(), 0);
}

void cRendererSurface::RenderPattern(tVertexSource& source, const pmk::rRectD& bounds, unsigned path_id,
                                     cHitTest* hit_test) {
  if (!mAttached || !mPipe->mTargetBase.bound || mState.mFillPatternReady == 0) return;
  const ras::rgba32_buffer* tile = mState.mFillPattern.get();
  if (tile == nullptr || !tile->is_valid() || tile->width() == 0 || tile->height() == 0) return;
  const double left = bounds.left, top = bounds.top;
  const double bw = bounds.right - left, bh = bounds.bottom - top;
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(bw) || !std::isfinite(bh)) return;
  // The grid of tile pixels over the box, one a user unit, halves to even.
  const double gw = std::nearbyint(bw), gh = std::nearbyint(bh);
  // Beyond 2^40 grid pixels a side the grid positions stop being exact whole numbers: no shape on a
  // target is that large in its own units.
  if (gw < 1.0 || gh < 1.0 || gw > 0x1p40 || gh > 0x1p40) return;
  const double ux = bw / gw, uy = bh / gh;

  // Only the part of the grid that can reach the target is tiled: a shape far larger than the target
  // costs the target's size, not its own. The window is the target mapped back into the grid, grown
  // by the sampler's reach. Under a perspective entry or a distortion the samples do not follow one
  // affine map, and the whole grid is kept (the cap below still holds).
  double gx0 = 0.0, gy0 = 0.0, gx1 = gw, gy1 = gh;
  pmk::rRectD target;
  if (mPipe->mEffectBitmap != nullptr) {
    target = mPipe->mEffectRect;
  } else {
    target.left = mClipBox.left, target.top = mClipBox.top;
    target.right = mClipBox.right, target.bottom = mClipBox.bottom;
  }
  const double target_area = std::max(1.0, (target.right - target.left) * (target.bottom - target.top));
  if (!mNonAffine && mState.mDistortion.mDistortionOn == 0) {
    ras::trans_affine grid(ux, 0.0, 0.0, uy, left, top);
    grid.multiply(mPipe->mOffsetMatrix);
    for (uint32_t i = 0; i < mState.mTransforms.Count(); ++i) {
      grid.multiply(std::get<ras::trans_affine>(mState.mTransforms.Get(i).transform));
    }
    grid.multiply(mBaseMatrix);
    if (grid.determinant_reciprocal() == 0.0) return;
    grid.invert();
    if (!finite_affine(grid)) return;
    double wx0 = 0.0, wy0 = 0.0, wx1 = 0.0, wy1 = 0.0;
    const double corners[8] = {target.left,  target.top,    target.right, target.top,
                               target.right, target.bottom, target.left,  target.bottom};
    for (int i = 0; i < 8; i += 2) {
      double x = corners[i], y = corners[i + 1];
      grid.transform(&x, &y);
      if (i == 0) wx0 = wx1 = x, wy0 = wy1 = y;
      wx0 = std::min(wx0, x), wx1 = std::max(wx1, x);
      wy0 = std::min(wy0, y), wy1 = std::max(wy1, y);
    }
    // A filter reaches half its diameter, widened by the scale when the image is shrunk (no more than
    // the resampler's limit of 200), plus a pixel for the rounding of the window.
    double sx, sy;
    grid.scaling_abs(&sx, &sy);
    const double radius = std::max(1.0, mPipe->mFilterLut.diameter() / 2.0) + 1.0;
    const double mx = radius * std::clamp(sx, 1.0, 200.0) + 1.0,
                 my = radius * std::clamp(sy, 1.0, 200.0) + 1.0;
    gx0 = std::max(gx0, std::floor(wx0 - mx)), gx1 = std::min(gx1, std::ceil(wx1 + mx));
    gy0 = std::max(gy0, std::floor(wy0 - my)), gy1 = std::min(gy1, std::ceil(wy1 + my));
    if (!(gx1 > gx0) || !(gy1 > gy0)) return;
  }

  // The cap: a window beyond it (a pattern shrunk far by the transformations) is tiled k grid pixels
  // to a work pixel, each the alpha-weighted mean of its block.
  const double ww = gx1 - gx0, wh = gy1 - gy0;
  const double cap = std::clamp(4.0 * target_area, kPatternCapMin, kPatternCapMax);
  const double side = img::cnBitmapMaxSide;
  double k = std::max({1.0, std::ceil(ww / side), std::ceil(wh / side), std::ceil(std::sqrt(ww * wh / cap))});
  while (std::ceil(ww / k) * std::ceil(wh / k) > cap) k += 1.0;
  const int32_t pw = int32_t(std::ceil(ww / k)), ph = int32_t(std::ceil(wh / k));
  if (mPipe->mPatternWork == nullptr) mPipe->mPatternWork = std::make_unique<ras::rgba32_buffer>();
  if (!mPipe->mPatternWork->create(pw, ph)) return;

  const int64_t tw = tile->width(), th = tile->height();
  const int64_t ix0 = int64_t(gx0), iy0 = int64_t(gy0), step = int64_t(k);
  if (step == 1) {
    for (int32_t j = 0; j < ph; ++j) {
      const uint8_t* src = tile->row(int((iy0 + j) % th));
      uint8_t* dst = mPipe->mPatternWork->row(j);
      int64_t tx = ix0 % tw;
      for (int32_t i = 0; i < pw;) {
        const int64_t n = std::min<int64_t>(tw - tx, pw - i);
        std::memcpy(dst + std::ptrdiff_t(i) * 4, src + tx * 4, size_t(n) * 4);
        i += int32_t(n);
        tx = 0;
      }
    }
  } else if (!average_blocks(*tile, *mPipe->mPatternWork, ix0, iy0, step)) {
    return;
  }
  mPipe->mPatternWork->set_valid(true);

  // The work image over its part of the box; the grid pixel (i, j) covers user (left + i ux, top + j uy).
  const double px0 = left + gx0 * ux, py0 = top + gy0 * uy;
  const double px1 = left + (gx0 + pw * k) * ux, py1 = top + (gy0 + ph * k) * uy;
  double parl[6] = {px0, py0, px1, py0, px1, py1};
  for (int i = 0; i < 6; i += 2) mPipe->mOffsetMatrix.transform(&parl[i], &parl[i + 1]);
  DrawImage(*mPipe->mPatternWork, kRGBA, parl, false, hit_test, source, path_id);
}

// ---- the DrawBitmap family ----

void cRendererSurface::BitmapOperation(img::cBitmap* bitmap, cPath* path, int32_t sx1, int32_t sy1,
                                       int32_t sx2, int32_t sy2, double x1, double y1, double x2, double y2,
                                       bool premultiplied, pmk::cBase* test) {
  if (!mAttached || bitmap == nullptr) return;
  // A layer left open by an interrupted call.
  if (mPipe->mEffectBitmap != nullptr) {
    FreeEffectLayer();
    UpdateClipBox();
  }
  if (path != nullptr) {
    mDefaultPath.Assign(path);
  } else {
    mDefaultPath.Clear();
    mDefaultPath.MoveTo(x1, y1);
    mDefaultPath.LineTo(x2, y1);
    mDefaultPath.LineTo(x2, y2);
    mDefaultPath.LineTo(x1, y2);
    mDefaultPath.ClosePolygon();
  }
  mDefaultPath.Changed();
  SetCurrentPath(mDefaultPath.GetStorage(), 0.0, 0.0);
  mCurrentPath = &mDefaultPath;
  if (path != nullptr && !ras::bounding_rect_single(mPipe->mCurveBounds, 0, &x1, &y1, &x2, &y2)) return;
  const double parl[6] = {x1, y1, x2, y1, x2, y2};
  if (mState.mEffectOn != 0) BeginEffectLayer(&FillSource(), nullptr);
  RenderBitmap(bitmap, sx1, sy1, sx2, sy2, parl, premultiplied, CheckHitTest(test));
  if (mPipe->mEffectBitmap != nullptr) EndEffectLayer();
}

void cRendererSurface::DrawBitmap(img::cBitmap* bitmap, bool premultiplied, double x1, double y1, double x2,
                                  double y2, pmk::cBase* test) {
  if (bitmap == nullptr) return;
  BitmapOperation(bitmap, nullptr, 0, 0, bitmap->Width(), bitmap->Height(), x1, y1, x2, y2, premultiplied,
                  test);
}

void cRendererSurface::DrawBitmapXYWH(img::cBitmap* bitmap, double x, double y, double w, double h,
                                      bool premultiplied, pmk::cBase* test) {
  DrawBitmap(bitmap, premultiplied, x, y, x + w, y + h, test);
}

void cRendererSurface::DrawBitmapPart(img::cBitmap* bitmap, int32_t sx1, int32_t sy1, int32_t sx2,
                                      int32_t sy2, double x1, double y1, double x2, double y2,
                                      bool premultiplied, pmk::cBase* test) {
  BitmapOperation(bitmap, nullptr, sx1, sy1, sx2, sy2, x1, y1, x2, y2, premultiplied, test);
}

void cRendererSurface::DrawBitmapPartXYWH(img::cBitmap* bitmap, int32_t sx, int32_t sy, int32_t sw,
                                          int32_t sh, double x, double y, double w, double h,
                                          bool premultiplied, pmk::cBase* test) {
  // 64-bit sums held to the int range: a part reaching past the bitmap is cut to it anyway.
  auto end = [](int32_t a, int32_t b) {
    return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
  };
  DrawBitmapPart(bitmap, sx, sy, end(sx, sw), end(sy, sh), x, y, x + w, y + h, premultiplied, test);
}

void cRendererSurface::DrawBitmapInPath(img::cBitmap* bitmap, pmk::cBase* path, bool premultiplied,
                                        pmk::cBase* test) {
  if (bitmap == nullptr) return;
  DrawBitmapPartInPath(bitmap, path, 0, 0, bitmap->Width(), bitmap->Height(), premultiplied, test);
}

void cRendererSurface::DrawBitmapPartInPath(img::cBitmap* bitmap, pmk::cBase* path, int32_t sx1, int32_t sy1,
                                            int32_t sx2, int32_t sy2, bool premultiplied, pmk::cBase* test) {
  // Without a path there is no shape to draw into; the previous shape is not taken instead.
  if (path == nullptr || !path->Identify(id_cPath)) return;
  BitmapOperation(bitmap, static_cast<cPath*>(path), sx1, sy1, sx2, sy2, 0.0, 0.0, 0.0, 0.0, premultiplied,
                  test);
}

void cRendererSurface::DrawBitmapInPathXYWH(img::cBitmap* bitmap, pmk::cBase* path, int32_t sx, int32_t sy,
                                            int32_t sw, int32_t sh, bool premultiplied, pmk::cBase* test) {
  auto end = [](int32_t a, int32_t b) {
    return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
  };
  DrawBitmapPartInPath(bitmap, path, sx, sy, end(sx, sw), end(sy, sh), premultiplied, test);
}

// ---- pixel shortcuts ----

void cRendererSurface::FillHitMask(cHitTest* test, img::tColor colour, bool blend) {
  if (!mAttached || test == nullptr || mSurface == nullptr) return;
  ras::pixfmt* main = mSurface->GetBlender(bkPlain);
  ras::pixfmt* mask = test->GetMaskPixfmt();
  if (main == nullptr || main->rbuf() == nullptr || mask == nullptr || mask->rbuf() == nullptr) return;
  if (test->GetMaskBuffer() == nullptr) return;
  const int pix = main->pix_width();
  if (pix != 3 && pix != 4) return;
  int64_t x = test->GetMaskX1(), y = test->GetMaskY1();
  int64_t w = int64_t(test->GetMaskX2()) - x, h = int64_t(test->GetMaskY2()) - y;
  int64_t mx = 0, my = 0;
  if (!clip_block(x, y, w, h, mx, my, main->width(), main->height())) return;
  w = std::min<int64_t>(w, test->GetMaskWidth() - mx);
  h = std::min<int64_t>(h, test->GetMaskHeight() - my);
  if (w <= 0 || h <= 0) return;

  const unsigned a = colour >> 24;
  const unsigned c[4] = {(colour >> 16) & 255, (colour >> 8) & 255, colour & 255, a};
  // Blending goes over the pixel as a premultiplied source: the straight channels would add up past 255.
  const unsigned pc[4] = {div255(c[0] * a), div255(c[1] * a), div255(c[2] * a), a};
  // Without blend a colour of alpha 0 has nothing to copy; with it, it adds nothing.
  if (a == 0) return;
  const ras::pixel_order o = main->order();
  const ras::rendering_buffer& rows = *main->rbuf();
  const ras::rendering_buffer& mrows = *mask->rbuf();
  auto run = [&](auto row_fn) {
    for (int64_t j = 0; j < h; ++j) {
      uint8_t* p = rows.row(int(y + j)) + x * pix;
      const uint8_t* m = mrows.row(int(my + j)) + mx;
      row_fn(p, m, int(w), o, c, pc);
    }
  };
  if (pix == 4 && blend) {
    run(fill_mask_row<4, true>);
  } else if (pix == 4) {
    run(fill_mask_row<4, false>);
  } else {
    run(fill_mask_row<3, false>);
  }
}

void cRendererSurface::BlitBitmap(img::cBitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h,
                                  bool blend) {
  if (!mAttached || bitmap == nullptr || mSurface == nullptr || !bitmap->IsOpened()) return;
  if (bitmap->Order() == nullptr) return;
  const int spix = bitmap->PixelBytes();
  if (spix != 3 && spix != 4) return;
  ras::pixfmt* main = mSurface->GetBlender(bkPlain);
  if (main == nullptr || main->rbuf() == nullptr) return;
  const int dpix = main->pix_width();
  if (dpix != 3 && dpix != 4) return;
  int64_t dx = x, dy = y, cw = w, ch = h, sx = 0, sy = 0;
  if (!clip_block(dx, dy, cw, ch, sx, sy, main->width(), main->height())) return;
  cw = std::min<int64_t>(cw, bitmap->Width() - sx);
  ch = std::min<int64_t>(ch, bitmap->Height() - sy);
  if (cw <= 0 || ch <= 0) return;

  const ras::pixel_order od = main->order();
  const img::rChannelOrder os = *bitmap->Order();
  const ras::rendering_buffer& rows = *main->rbuf();
  auto run = [&](auto row_fn) {
    for (int64_t j = 0; j < ch; ++j) {
      uint8_t* d = rows.row(int(dy + j)) + dx * dpix;
      const uint8_t* s = bitmap->Data() + (sy + j) * bitmap->RowBytes() + sx * spix;
      row_fn(d, od, s, os, int(cw));
    }
  };
  if (blend && dpix == 4 && spix == 4) {
    run(blit_row<4, 4, true>);
  } else if (dpix == 4 && spix == 4) {
    run(blit_row<4, 4, false>);
  } else if (dpix == 4) {
    run(blit_row<4, 3, false>);
  } else if (spix == 4) {
    run(blit_row<3, 4, false>);
  } else {
    run(blit_row<3, 3, false>);
  }
}

}  // namespace rnd
