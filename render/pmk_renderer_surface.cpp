/*
 * Binds pixel memory to a drawing surface and keeps up to six blenders ready on it, picked from
 * one table by pixel format. An Attach stores the geometry, points mRows at the pixels and then
 * builds the blenders on rows of that memory. CopyRowsTo saves pixels out of the bound surface,
 * and MergeMasked puts such a copy back through a mask. BindSecondBuffer relies on the format an
 * Attach has stored, so it comes after it. The remaining code feeds arrow-head shapes to the
 * rasterizer one vertex at a time and converts bitmaps into cached RGBA images.
 */
#include "render/pmk_renderer_surface.h"

#include <algorithm>
#include <cstring>

#include "framework/pmk_error_codes.h"
#include "framework/pmk_errors.h"
#include "raster/ras_comp_op.h"
#include "raster/ras_pixfmt_rgb.h"
#include "raster/ras_pixfmt_rgba.h"

namespace rnd {

int32_t id_cSurface = 0;
int32_t id_cSurfaceBitmap = 0;
int32_t id_cSurfaceBitmapRGBA = 0;

namespace {

using tSetUp = void (*)(ras::pixfmt&, ras::rendering_buffer&);

// The blenders of each accepted format: plain, premultiplied, and the byte order of the compositing
// blender (0 for the 24-bit formats, which have none).
struct rTargetFormat {
  uint8_t code;
  tSetUp plain;
  tSetUp premultiplied;
  uint32_t compositing_order;
};

// The packed order holds the byte positions of R, G, B and A from the lowest byte up. For
// px32BGRA, 0x03000102 reads R at 2, G at 1, B at 0 and A at 3.
constexpr rTargetFormat kTargetFormats[] = {
    {img::px24RGB, ras::pixfmt_rgb24, ras::pixfmt_rgb24_pre, 0},
    {img::px24BGR, ras::pixfmt_bgr24, ras::pixfmt_bgr24_pre, 0},
    {img::px32RGBA, ras::pixfmt_rgba32, ras::pixfmt_rgba32_pre, 0x03020100},
    {img::px32BGRA, ras::pixfmt_bgra32, ras::pixfmt_bgra32_pre, 0x03000102},
    {img::px32ARGB, ras::pixfmt_argb32, ras::pixfmt_argb32_pre, 0x00030201},
    {img::px32ABGR, ras::pixfmt_abgr32, ras::pixfmt_abgr32_pre, 0x00010203},
};

// A null result is how an unsupported format is told apart, and both bitmap entry points test for
// it before they touch any pixels.
const rTargetFormat* target_format(uint8_t code) {
  for (const auto& f : kTargetFormats) {
    if (f.code == code) return &f;
  }
  return nullptr;
}

}  // namespace

// ---- cSurface ----

bool cSurface::Identify(int32_t id) const { return id == id_cSurface || pmk::cException::Identify(id); }

// The pointer leads into this object's own array, so a later reset or rebinding changes the
// blender behind it.
ras::pixfmt* cSurface::GetBlender(int32_t kind) {
  if (kind < 1 || kind > 5) kind = 0;
  ras::pixfmt* p = &mBlenders[kind];
  return p->has_format() ? p : nullptr;
}

bool cSurface::SetUpBlenders(uint8_t format, ras::rendering_buffer& rows, ras::pixfmt& plain,
                             ras::pixfmt& compositing, ras::pixfmt& premultiplied) {
  const rTargetFormat* f = target_format(format);
  // Leaving before the first setup call keeps all three blenders as they were for an unknown
  // format.
  if (f == nullptr) return false;
  f->plain(plain, rows);
  f->premultiplied(premultiplied, rows);
  if (f->compositing_order != 0) {
    ras::pixfmt_custom_blend_rgba(compositing, rows, ras::comp_op_adaptor_rgba,
                                  ras::pixel_order::from_packed(f->compositing_order));
  } else {
    // Without this reset, a compositing blender made earlier for a 32-bit format would stay in use
    // on 24-bit rows.
    compositing.reset();
  }
  return true;
}

// Has to be called again after an Attach that resets the blenders, since that clears the second
// buffer's kinds too.
void cSurface::BindSecondBuffer(ras::rendering_buffer& rows) {
  SetUpBlenders(mFormat, rows, mBlenders[bkPlainSecond], mBlenders[bkCompositingSecond],
                mBlenders[bkPremultipliedSecond]);
}

// Forgets the memory without freeing it. The blenders were set up on rows of that memory, so they
// go along with it; mTopDown keeps its value.
void cSurface::Unbind() {
  mRows = ras::rendering_buffer();
  for (auto& b : mBlenders) b.reset();
  mAssigned = 0;
  mWidth = mHeight = 0;
  mPixels = nullptr;
  mStride = 0;
  mFormat = 0;
}

void cSurface::CopyRowsTo(uint8_t* destination, int32_t row_distance, int32_t first, int32_t last) const {
  const ras::pixfmt& plain = mBlenders[bkPlain];
  if (destination == nullptr || !mAssigned || !plain.has_format()) return;
  const size_t pix = size_t(plain.pix_width());
  // The offset uses the absolute y, so destination stands for row 0 even when only a band is
  // copied. With row_distance 100 and 4-byte pixels, row 2 lands at byte 800. A first beyond last
  // copies nothing.
  for (int32_t y = std::max(first, 0); y < mHeight && y <= last; ++y) {
    std::memcpy(destination + ptrdiff_t(y) * row_distance * ptrdiff_t(pix), mRows.row(y), size_t(mWidth) * pix);
  }
}

namespace {

// The layer's value a over the target's value b under a mask of m: (a * m + b * (255 - m)) / 255
// rounded to nearest, exactly: a under 255, b under 0. (v + 128 + ((v + 128) >> 8)) >> 8 equals
// (v + 127) / 255 for every v up to 255 * 255, without a division.
inline uint8_t mask_mix(int a, int b, int m) {
  // With a = 255, b = 0 and m = 255, t is 65153. Shifting that alone by 8 would give 254; adding t
  // >> 8 first makes 65407, which gives 255.
  const int t = a * m + b * (255 - m) + 128;
  return uint8_t((t + (t >> 8)) >> 8);
}

// One row of MergeMasked for pixels of Pix bytes. Runs of mask bytes 0 (most of a clip mask) are
// skipped eight at a time, runs of 255 (the inside of the clip) copied whole.
// Alpha (index a, 32-bit pixels only) is blended like the colours: with alpha left alone, whatever was
// drawn through a clip onto a transparent target kept alpha 0 and never showed.
template <int Pix>
void merge_row(uint8_t* row, const uint8_t* saved, const uint8_t* mask, int32_t width, bool blend, int r, int g,
               int b, int a) {
  int32_t x = 0;
  while (x < width) {
    uint64_t eight;
    // The length test comes first so that the eight-byte read stays inside the mask row; the last
    // few pixels go one by one. memcpy allows the read at any alignment.
    if (x + 8 <= width && (std::memcpy(&eight, mask + x, 8), eight == 0)) {
      x += 8;
      continue;
    }
    const int m = mask[x];
    // Tested before blend is looked at, so fully covered pixels are restored in both modes.
    if (m == 255) {
      // Inside the mask the layer's pixels are taken as they are; a run of them in one copy.
      int32_t end = x + 1;
      while (end < width && mask[end] == 255) ++end;
      std::memcpy(row + ptrdiff_t(x) * Pix, saved + ptrdiff_t(x) * Pix, size_t(end - x) * Pix);
      x = end;
      continue;
    }
    if (m != 0 && blend) {
      uint8_t* p = row + ptrdiff_t(x) * Pix;
      const uint8_t* q = saved + ptrdiff_t(x) * Pix;
      p[r] = mask_mix(q[r], p[r], m);
      p[g] = mask_mix(q[g], p[g], m);
      p[b] = mask_mix(q[b], p[b], m);
      // For 3-byte pixels the caller passes a as 0, which is a colour byte there, so mixing it
      // would blend that colour twice.
      if constexpr (Pix == 4) p[a] = mask_mix(q[a], p[a], m);
    }
    ++x;
  }
}

}  // namespace

void cSurface::MergeMasked(const uint8_t* saved, const uint8_t* mask, bool blend, int32_t row_distance, int32_t first,
                           int32_t last) {
  const ras::pixfmt& plain = mBlenders[bkPlain];
  if (saved == nullptr || mask == nullptr || !mAssigned || !plain.has_format()) return;
  const int pix = plain.pix_width();
  // Channel positions come from the bound blender, so one merge routine serves every byte order.
  const ras::pixel_order order = plain.order();
  for (int32_t y = std::max(first, 0); y < mHeight && y <= last; ++y) {
    uint8_t* row = mRows.row(y);
    // Both buffers count row_distance in pixels, but the mask has one byte for each. At a distance
    // of 640, row 2 starts at byte 1280 of the mask and at byte 5120 of 32-bit saved pixels.
    const uint8_t* srow = saved + ptrdiff_t(y) * row_distance * pix;
    const uint8_t* mrow = mask + ptrdiff_t(y) * row_distance;
    if (pix == 4) {
      merge_row<4>(row, srow, mrow, mWidth, blend, order.R, order.G, order.B, order.A);
    } else {
      merge_row<3>(row, srow, mrow, mWidth, blend, order.R, order.G, order.B, 0);
    }
  }
}

// ---- cSurfaceBitmap ----

bool cSurfaceBitmap::Identify(int32_t id) const { return id == id_cSurfaceBitmap || cSurface::Identify(id); }

bool cSurfaceBitmap::Attach(img::cBitmap* bitmap, bool top_down) {
  return pmk::guarded(this, [&] {
    // The three checks run before any member is written, which is what keeps the earlier binding
    // intact on failure. Their order matters as well: each one makes the next call on the bitmap
    // possible.
    if (bitmap == nullptr) pmk::error_raise_check(pmk::errPreCondition, "{bitmap=NIL}");
    if (!bitmap->IsOpened()) pmk::error_raise_check(pmk::errPreCondition, "{not bitmap.IsOpened}");
    const uint8_t format = bitmap->PixelGeometry()->pixel_format;
    if (target_format(format) == nullptr) {
      pmk::error_raise_check(pmk::errPreCondition, "{bitmap.PixelGeometry.pixel_format is Unsupported}");
    }
    const int64_t row_bytes = bitmap->RowBytes();
    const int32_t stride = int32_t(top_down ? row_bytes : -row_bytes);
    // Compares the pixel address and geometry, so a bitmap whose memory has moved or changed size
    // is bound afresh, while a repeated call leaves every blender alone.
    if (mAssigned && mPixels == bitmap->Data() && mWidth == bitmap->Width() && mHeight == bitmap->Height() &&
        mStride == stride && mFormat == format && mTopDown == uint8_t(top_down)) {
      return;
    }
    mBitmap = bitmap;
    mPixels = bitmap->Data();
    mWidth = bitmap->Width();
    mHeight = bitmap->Height();
    mStride = stride;
    mTopDown = top_down ? 1 : 0;
    mRows.attach(mPixels, unsigned(mWidth), unsigned(mHeight), mStride);
    // The second buffer's blenders stay bound to their buffer unless the format they were made for changed.
    if (mFormat != format) {
      for (auto& b : mBlenders) b.reset();
    }
    // Stored only after the comparison above, which needs the previous format.
    mFormat = format;
    SetUpBlenders(format, mRows, mBlenders[bkPlain], mBlenders[bkCompositing], mBlenders[bkPremultiplied]);
    mAssigned = 1;
  });
}

void cSurfaceBitmap::Detach() {
  Unbind();
  mBitmap = nullptr;
}

// ---- cSurfaceBitmapRGBA ----

bool cSurfaceBitmapRGBA::Identify(int32_t id) const {
  return id == id_cSurfaceBitmapRGBA || cSurface::Identify(id);
}

bool cSurfaceBitmapRGBA::Attach(ras::rgba32_buffer* image) {
  if (image == nullptr || !image->is_valid()) {
    mAssigned = 0;
    return false;
  }
  mImage = image;
  mPixels = image->first_row();
  mWidth = int32_t(image->width());
  mHeight = int32_t(image->height());
  mStride = image->stride();
  mRows.attach(mPixels, image->width(), image->height(), mStride);
  // Unlike the bitmap surface, this clears the second buffer's blenders on every successful call,
  // so BindSecondBuffer must follow again where they are needed.
  for (auto& b : mBlenders) b.reset();
  // Set up on the image's own rows, so the image can be drawn to without this object's row copy.
  ras::pixfmt_rgba32(mBlenders[bkPlain], *image);
  ras::pixfmt_rgba32_pre(mBlenders[bkPremultiplied], *image);
  ras::pixfmt_custom_blend_rgba(mBlenders[bkCompositing], *image, ras::comp_op_adaptor_rgba,
                                ras::pixel_order::from_packed(0x03020100));
  // Matches the blenders set up above, so that BindSecondBuffer picks the same byte order.
  mFormat = img::px32RGBA;
  mAssigned = 1;
  return true;
}

void cSurfaceBitmapRGBA::Detach() {
  Unbind();
  mImage = nullptr;
}

// ---- custom_path_source ----

void custom_path_source::attach(const cCustomPath* list0, const cCustomPath* list1, const cCustomPath* list2) {
  // Only the pointers are kept, so the lists must outlive their use here. A new set takes effect
  // at the next rewind.
  mLists[0] = list0;
  mLists[1] = list1;
  mLists[2] = list2;
}

void custom_path_source::rewind(unsigned path_id) {
  // An id above 2, an absent list or an empty one leaves no entry, and vertex then answers stop at
  // once. Entries count from 1.
  mList = path_id < 3 ? mLists[path_id] : nullptr;
  mEntry = mList != nullptr && mList->Count() > 0 ? mList->Entry(1) : nullptr;
  mStep = 10;
}

// mStep remembers how far a curve entry has been delivered: 10 starts an entry, 11 awaits the
// second point of a quadratic, 22 and 23 the second and third of a cubic. A cubic thus takes three
// calls, giving p[0..1], p[2..3] and p[4..5], and moves on only with the last.
unsigned custom_path_source::vertex(double* x, double* y) {
  if (mEntry == nullptr) return ras::path_cmd_stop;
  const rCustomPathEntry* e = mEntry;
  auto next = [&] {
    mEntry = static_cast<const rCustomPathEntry*>(mList->Next(e));
    mStep = 10;
  };
  auto point = [&](int k) {
    *x = e->p[2 * k];
    *y = e->p[2 * k + 1];
  };
  switch (mStep) {
    case 11:
      point(1);
      next();
      return ras::path_cmd_curve3;
    case 22:
      point(1);
      mStep = 23;
      return ras::path_cmd_curve4;
    case 23:
      point(2);
      next();
      return ras::path_cmd_curve4;
    default:
      break;
  }
  switch (e->kind) {
    case cpMoveTo:
      point(0);
      next();
      return ras::path_cmd_move_to;
    case cpLineTo:
      point(0);
      next();
      return ras::path_cmd_line_to;
    case cpCurve3:
      point(0);
      mStep = 11;
      return ras::path_cmd_curve3;
    case cpCurve4:
      point(0);
      mStep = 22;
      return ras::path_cmd_curve4;
    case cpClose:
      next();
      // Carries no point, so x and y are left untouched.
      return ras::path_cmd_end_poly | ras::path_flags_close | ras::path_flags_ccw;
    default:
      // The entry is not advanced, so an unknown kind ends the path until the next rewind.
      return ras::path_cmd_stop;
  }
}

// ---- rgba32_buffer_load_bitmap ----

bool rgba32_buffer_load_bitmap(ras::rgba32_buffer& image, img::cBitmap* bitmap) {
  // Cleared first so that every failing return leaves an image that cSurfaceBitmapRGBA::Attach
  // refuses.
  image.set_valid(false);
  if (bitmap == nullptr || !bitmap->IsOpened()) return false;
  const uint8_t format = bitmap->PixelGeometry()->pixel_format;
  if (target_format(format) == nullptr || bitmap->Order() == nullptr) return false;
  const int32_t w = bitmap->Width(), h = bitmap->Height();
  // The address alone would not do, as a new bitmap can be given the address of a freed one; the
  // serial and both counts are compared with it.
  if (image.bitmap() != bitmap || image.serial() != bitmap->Serial() || image.change_count() != bitmap->ChangeCount() ||
      image.resize_count() != bitmap->ResizeCount() || int32_t(image.width()) != w ||
      int32_t(image.height()) != h) {
    if (!image.create(w, h)) return false;
    const img::rChannelOrder o = *bitmap->Order();
    const int pix = bitmap->PixelBytes();
    const bool alpha = img::pixel_format_has_alpha(format);
    for (int32_t y = h - 1; y >= 0; --y) {
      const uint8_t* s = bitmap->Data() + int64_t(y) * bitmap->RowBytes();
      uint8_t* d = image.row(y);
      for (int32_t x = 0; x < w; ++x, s += pix, d += 4) {
        // With o.r = 2, o.g = 1, o.b = 0 and o.a = 3, source bytes 10, 20, 30, 40 become 30, 20,
        // 10, 40.
        d[0] = s[o.r];
        d[1] = s[o.g];
        d[2] = s[o.b];
        d[3] = alpha ? s[o.a] : 255;
      }
    }
    // Recorded after the copy, so the next call with an unchanged bitmap skips the conversion and
    // only marks the image valid again.
    image.set_source(bitmap, bitmap->Serial(), bitmap->ChangeCount(), bitmap->ResizeCount());
  }
  image.set_valid(true);
  return true;
}

}  // namespace rnd
