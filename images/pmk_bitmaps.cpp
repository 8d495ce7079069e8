/*
 * Manages the pixel block of a raster picture and does the per-pixel work on it: filling,
 * blending, converting, counting colours and importing. Allocation settles size and format, checks
 * the limits and only then takes memory; from then on a non-null mData means open, and SetFormat
 * changes nothing. The loops find channels through the order table and step rows by mRowBytes, so
 * one loop serves several layouts. Operations such as Create, Clear and Import run inside guarded,
 * which turns an error raised by the helpers into a fallback result.
 */
#include "images/pmk_bitmaps.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "framework/pmk_errors.h"

namespace img {

using namespace pmk;

int32_t id_cBitmap = 0;
int32_t id_cBitmapFrame = 0;
int32_t id_cImage = 0;

void pmk_bitmaps_startup() {
  static bool started = false;
  // Without this flag a second call would ask for the three identifiers again.
  if (started) return;
  started = true;
  class_id_new(id_cBitmap);
  class_id_new(id_cBitmapFrame);
  class_id_new(id_cImage);
}

void bitmap_check_size(int64_t width, int64_t height, const rPixelFormat& format) {
  // The side limits alone are not enough: 32768 × 32768 pixels of 4 bytes pass them but need 4
  // GiB, which the byte limit below refuses. 16384 × 16384 × 4 is exactly 1 GiB and still passes.
  if (width > cnBitmapMaxSide) error_raise_check(errPreCondition, "{mWidth>cnBitmapMaxSide}");
  if (height > cnBitmapMaxSide) error_raise_check(errPreCondition, "{mHeight>cnBitmapMaxSide}");
  int64_t row_bytes = 0, data_size = 0;
  pixel_format_geometry(&format, width, height, row_bytes, data_size);
  if (data_size > cnBitmapMaxBytes) error_raise_check(errPreCondition, "{mDataSize>cnBitmapMaxBytes}");
}

bool bitmap_has_order(const cBitmap* bitmap, rChannelOrder& order) {
  // On false the caller's order is left as it was.
  if (bitmap == nullptr || !bitmap->IsOpened() || bitmap->Order() == nullptr) return false;
  order = *bitmap->Order();
  return true;
}

namespace {

// One pixel's red, green, blue (and alpha) through a channel-order table.
struct rChannels {
  uint8_t r, g, b, a;
};

inline rChannels read_pixel(const uint8_t* p, const rChannelOrder& o, bool alpha) {
  // Without alpha the pixel counts as opaque, and o.a is not used as an offset.
  return {p[o.r], p[o.g], p[o.b], alpha ? p[o.a] : uint8_t(255)};
}

// dst + ((256 - weight) × (old - new) >> 8) with the product shifted as a signed value: weight 0 keeps
// the old byte, 255 almost replaces it.
inline uint8_t mix(uint8_t fresh, uint8_t old, int32_t weight) {
  // Fresh 200 over old 100 at weight 128: 128 × -100 >> 8 is -50, giving 150. The shift rounds
  // down, so at weight 255 the same pair gives 199, while fresh 100 over old 200 gives exactly
  // 100.
  return uint8_t(int32_t(fresh) + (((256 - weight) * (int32_t(old) - int32_t(fresh))) >> 8));
}

// A fresh bit set over every red-green-blue triple (2^24 bits, 2 MiB), per call.
std::unique_ptr<uint64_t[]> triple_set() { return std::unique_ptr<uint64_t[]>(new uint64_t[(1 << 24) / 64]()); }

// Marks the triple; true when it was not marked before.
inline bool first_sighting(uint64_t* set, uint32_t triple) {
  // The low six bits choose the bit and the rest the word: triple 65 is bit 1 of word 1.
  const uint64_t bit = uint64_t(1) << (triple & 63);
  uint64_t& word = set[triple >> 6];
  if ((word & bit) != 0) return false;
  word |= bit;
  return true;
}

}  // namespace

// ---- construction and lifecycle ----

namespace {
uint64_t next_serial() {
  // Atomic, so bitmaps constructed on different threads still get different serials; the first one
  // is 1.
  static std::atomic<uint64_t> last{0};
  return ++last;
}
}  // namespace

cBitmap::cBitmap(int32_t width, int32_t height, uint8_t kind)
    : mWidth(width == 0 ? 1 : width), mHeight(height == 0 ? 1 : height), mSerial(next_serial()) {
  SetFormat(kind, false);
}

cBitmap::~cBitmap() {
  mem_free(mData);
  delete mPalette;
}

bool cBitmap::Identify(int32_t id) const { return id == id_cBitmap || cException::Identify(id); }

void cBitmap::SetFormat(uint8_t kind, bool keep) {
  // A new format under live pixels would leave row length and size at odds with the allocated
  // block.
  if (IsOpened()) return;
  uint8_t code = pixel_format_of_kind(kind);
  // With keep the code derived from kind is dropped, which is why callers in keep mode simply pass
  // 0.
  if (keep) code = mPixel.pixel_format != pxNone ? mPixel.pixel_format : screen_pixel_format();
  pixel_format_info(code, mPixel);
  mOrder = pixel_format_order(code);
  pixel_format_geometry(&mPixel, mWidth, mHeight, mRowBytes, mDataSize);
}

void cBitmap::RequirePixels() const {
  if (!IsOpened()) error_raise(errInvariant, "{not IsOpened}");
  if (mOrder == nullptr) error_raise(errInvariant, "{mOrder=NIL}");
}

bool cBitmap::Create(int32_t width, int32_t height) {
  return guarded(this, [&] {
    if (width != 0) mWidth = width;
    if (height != 0) mHeight = height;
    Allocate(true);
  });
}

bool cBitmap::CreateUnfilled(int32_t width, int32_t height) {
  return guarded(this, [&] {
    if (width != 0) mWidth = width;
    if (height != 0) mHeight = height;
    Allocate(false);
  });
}

void cBitmap::Allocate(bool fill) {
  // An open bitmap must be closed first, since the allocation below would overwrite the pointer to
  // its block.
  if (IsOpened()) error_raise(errInvariant, "{IsOpened}");
  if (mWidth < 1) mWidth = 1;
  if (mHeight < 1) mHeight = 1;
  // Has to follow the corrections above and precede the check: it computes row length and data
  // size from the final width and height.
  SetFormat(0, true);
  // Checked before allocating: the size may come straight from a file header.
  bitmap_check_size(mWidth, mHeight, mPixel);
  SetPalette(nullptr);
  if (!mem_alloc(mData, mDataSize)) error_raise(errNEnoughMem, "{mem_alloc}");
  mChangeCount = 0;
  mResizeCount = 0;
  // The row padding of 24-bit formats is zeroed, so that whole rows written out are defined.
  const int64_t used = int64_t(mWidth) * PixelBytes();
  // Three 24-bit pixels use 9 bytes; if the row is 12 bytes long, the last 3 are cleared here.
  if (used < mRowBytes) {
    for (int64_t y = 0; y < mHeight; ++y) std::memset(mData + y * mRowBytes + used, 0, size_t(mRowBytes - used));
  }
  // Opacity -255 makes Clear write the background's alpha as well, and bmKeepCounts leaves the
  // change count at the 0 just set.
  if (fill) Clear(rgb_none, -255, bmKeepCounts);
}

bool cBitmap::Close() {
  return guarded(this, [&] {
    if (!IsOpened()) error_raise(errInvariant, "{not IsOpened}");
    mem_free(mData);
    SetPalette(nullptr);
    // The pixel format record stays, so a later Create in keep mode finds the same format and
    // looks the order table up again.
    mOrder = nullptr;
  });
}

cBitmap* cBitmap::AddRef() {
  ++mShareCount;
  return this;
}

void cBitmap::Release() {
  // The count holds the owners beyond the first. After new and one AddRef it is 1: the first
  // Release brings it to 0, the second destroys the bitmap, and the caller must not touch it
  // afterwards.
  if (mShareCount > 0) {
    --mShareCount;
  } else {
    delete this;
  }
}

void cBitmap::SetPalette(cPalette* palette) {
  // Setting the current palette again must do nothing; going on would delete it and keep the
  // dangling pointer.
  if (palette == mPalette) return;
  delete mPalette;
  mPalette = palette;
}

uint8_t* cBitmap::Row(int32_t y) {
  return guarded(this, static_cast<uint8_t*>(nullptr), [&] {
    if (!IsOpened()) error_raise(errInvariant, "{not IsOpened}");
    if (y < 0 || y > mHeight - 1) error_raise_check(errPreCondition, "{y>mHeight-1}");
    return mData + y * mRowBytes;
  });
}

void cBitmap::TakePixels(cBitmap& other) {
  mem_free(mData);
  mData = other.mData;
  // Ownership has moved, so the other bitmap's destructor must not free this block.
  other.mData = nullptr;
  mWidth = other.mWidth;
  mHeight = other.mHeight;
  mRowBytes = other.mRowBytes;
  mDataSize = other.mDataSize;
  // The format and its order table travel with the block, which lets Convert hand over pixels of
  // another layout. Palette, colours, counters and serial stay with their own bitmap.
  mPixel = other.mPixel;
  mOrder = other.mOrder;
}

// ---- filling and copying ----

bool cBitmap::Clear(tColor color, int32_t opacity, uint16_t flags, const rRectI* rect) {
  return guarded(this, [&] {
    RequirePixels();
    int64_t left = 0, top = 0, right = mWidth, bottom = mHeight;
    if (rect != nullptr) {
      rRectI r;
      rect->Normalize(r);
      // The rectangle is cut to the bitmap. One that lies wholly outside leaves the loops nothing
      // to do, but the call still succeeds and raises the change count.
      left = std::max<int64_t>(r.left, 0);
      top = std::max<int64_t>(r.top, 0);
      right = std::min<int64_t>(r.right, mWidth);
      bottom = std::min<int64_t>(r.bottom, mHeight);
    }
    const tPixelColor c = color_to_pixel_order(color == rgb_none ? mBackgroundColor : color);
    // The converted colour has red in its lowest byte, then green, blue and alpha, whatever the
    // bitmap's own layout is.
    const uint8_t cr = uint8_t(c), cg = uint8_t(c >> 8), cb = uint8_t(c >> 16), ca = uint8_t(c >> 24);
    const rChannelOrder o = *mOrder;
    const int32_t p = PixelBytes();
    // Values outside 0..254, 255 included, replace the colour instead of blending; of these only
    // -255 also touches alpha.
    const bool blend = opacity >= 0 && opacity <= 254;
    const bool write_alpha = opacity == -255 && pixel_format_has_alpha(mPixel.pixel_format);
    if (!blend && write_alpha && p == 4) {
      // Every byte of the pixel is replaced: one word per pixel (new pictures are filled so).
      uint8_t bytes[4];
      bytes[o.r] = cr;
      bytes[o.g] = cg;
      bytes[o.b] = cb;
      bytes[o.a] = ca;
      uint32_t word;
      // The bytes already stand in the bitmap's channel order, and going through memcpy keeps that
      // order on any byte order and needs no aligned pixel address.
      std::memcpy(&word, bytes, 4);
      for (int64_t y = top; y < bottom; ++y) {
        uint8_t* px = mData + y * mRowBytes + left * 4;
        for (int64_t x = left; x < right; ++x, px += 4) std::memcpy(px, &word, 4);
      }
      if ((flags & bmKeepCounts) == 0) ++mChangeCount;
      return;
    }
    // Replacing every byte of a 24-bit pixel makes all rows alike: the first is painted, the rest
    // copied (a picture made for a decoder is cleared once in full, and this keeps that at memory
    // speed); a colour of equal bytes (black, the pictures decoders start from) is a memset.
    const bool rows_alike = !blend && !pixel_format_has_alpha(mPixel.pixel_format);
    const bool one_byte = rows_alike && cr == cg && cg == cb;
    for (int64_t y = top; y < bottom; ++y) {
      uint8_t* px = mData + y * mRowBytes + left * p;
      if (one_byte) {
        // An empty span must be skipped: a negative width cast to size_t would become a huge
        // length.
        if (right > left) std::memset(px, cr, size_t((right - left) * p));
        continue;
      }
      // Needs the first row finished, hence y > top. Formats with alpha never come here, because
      // their alpha bytes may have to survive the fill.
      if (rows_alike && y > top && right > left) {
        std::memcpy(px, mData + top * mRowBytes + left * p, size_t((right - left) * p));
        continue;
      }
      for (int64_t x = left; x < right; ++x, px += p) {
        // Blending changes the three colours and leaves the target's alpha alone.
        if (blend) {
          px[o.r] = mix(cr, px[o.r], opacity);
          px[o.g] = mix(cg, px[o.g], opacity);
          px[o.b] = mix(cb, px[o.b], opacity);
        } else {
          px[o.r] = cr;
          px[o.g] = cg;
          px[o.b] = cb;
          if (write_alpha) px[o.a] = ca;
        }
      }
    }
    if ((flags & bmKeepCounts) == 0) ++mChangeCount;
  });
}

bool cBitmap::CopyBitmap(cBitmap* from, int32_t x, int32_t y, int32_t opacity, int32_t sx, int32_t sy,
                         int32_t width, int32_t height) {
  return guarded(this, [&] {
    RequirePixels();
    if (from == nullptr) error_raise_check(errPreCondition, "{from=NIL}");
    if (!from->IsOpened()) error_raise_check(errPreCondition, "{not from.IsOpened}");
    if (from->mOrder == nullptr) error_raise_check(errPreCondition, "{from.mOrder=NIL}");
    // In 64 bits so that no combination of offsets and sizes can wrap.
    int64_t dx = x, dy = y, fx = sx, fy = sy;
    int64_t w = width == 0 ? from->mWidth : width;
    int64_t h = height == 0 ? from->mHeight : height;
    // A negative destination offset moves the source on; a negative source offset (which the
    // rectangle rules leave open) moves the destination on the same way instead of reading before it.
    if (dx < 0) { fx -= dx; w += dx; dx = 0; }
    if (dy < 0) { fy -= dy; h += dy; dy = 0; }
    if (fx < 0) { dx -= fx; w += fx; fx = 0; }
    if (fy < 0) { dy -= fy; h += fy; fy = 0; }
    // What remains must fit both bitmaps from their adjusted offsets on.
    w = std::min<int64_t>({w, mWidth - dx, from->mWidth - fx});
    h = std::min<int64_t>({h, mHeight - dy, from->mHeight - fy});
    // No overlap is not an error: the copy succeeds without writing.
    if (w <= 0 || h <= 0) return;

    const bool source_alpha = pixel_format_has_alpha(from->mPixel.pixel_format);
    const bool both_alpha = source_alpha && pixel_format_has_alpha(mPixel.pixel_format);
    enum { plain, constant, by_alpha } mode = plain;
    if (opacity == -255) {
      mode = source_alpha ? by_alpha : plain;
    } else if (uint32_t(opacity) <= 254) {
      // The unsigned comparison turns negative opacities into large numbers, so those other than
      // -255 stay a plain copy.
      mode = constant;
    }
    const bool keyed = from->mTransparentColor != rgb_none;
    const tPixelColor key = color_to_pixel_order(from->mTransparentColor);
    // The key is compared on red, green and blue only; the alpha of a source pixel does not
    // matter.
    const uint8_t kr = uint8_t(key), kg = uint8_t(key >> 8), kb = uint8_t(key >> 16);
    const int32_t sp = from->PixelBytes(), dp = PixelBytes();
    const rChannelOrder so = *from->mOrder, d = *mOrder;

    for (int64_t j = 0; j < h; ++j) {
      const uint8_t* s = from->mData + (fy + j) * from->mRowBytes + fx * sp;
      uint8_t* t = mData + (dy + j) * mRowBytes + dx * dp;
      // Whole rows can move only when every source byte is wanted unchanged: no key to skip, no
      // blending and the same layout. Alpha then goes along with the colours.
      if (mode == plain && !keyed && from->mPixel.pixel_format == mPixel.pixel_format) {
        std::memmove(t, s, size_t(w * dp));
        continue;
      }
      for (int64_t i = 0; i < w; ++i, s += sp, t += dp) {
        const uint8_t r = s[so.r], g = s[so.g], b = s[so.b];
        if (keyed && r == kr && g == kg && b == kb) continue;
        if (mode == plain) {
          t[d.r] = r;
          t[d.g] = g;
          t[d.b] = b;
          // A source without alpha leaves the target's alpha as it was.
          if (both_alpha) t[d.a] = s[so.a];
        } else {
          // by_alpha is chosen only for a source with alpha, so so.a is a valid offset here. A
          // source alpha of 0 keeps the target pixel; the target's own alpha is not changed by
          // either blend.
          const int32_t weight = mode == constant ? opacity : s[so.a];
          t[d.r] = mix(r, t[d.r], weight);
          t[d.g] = mix(g, t[d.g], weight);
          t[d.b] = mix(b, t[d.b], weight);
        }
      }
    }
  });
}

bool cBitmap::Convert(uint8_t kind) {
  return guarded(this, [&] {
    RequirePixels();
    cBitmap temp(mWidth, mHeight, kind);
    // Keep mode replaces a missing format by the screen's, so the comparison below sees the format
    // that Create will really use.
    temp.SetFormat(0, true);
    // Already in the wanted format: success, with the pixels untouched.
    if (temp.mPixel.pixel_format == mPixel.pixel_format) return;
    temp.mBackgroundColor = mBackgroundColor;
    if (!temp.Create(0, 0)) error_raise(errPMKCall, "{temp.Create}");
    const bool source_alpha = pixel_format_has_alpha(mPixel.pixel_format);
    const bool target_alpha = pixel_format_has_alpha(temp.mPixel.pixel_format);
    const rChannelOrder so = *mOrder, d = *temp.mOrder;
    const int32_t sp = PixelBytes(), dp = temp.PixelBytes();
    for (int64_t y = 0; y < mHeight; ++y) {
      const uint8_t* s = mData + y * mRowBytes;
      uint8_t* t = temp.mData + y * temp.mRowBytes;
      for (int64_t x = 0; x < mWidth; ++x, s += sp, t += dp) {
        t[d.r] = s[so.r];
        t[d.g] = s[so.g];
        t[d.b] = s[so.b];
        // Pixels from a format without alpha become opaque; going the other way, alpha is dropped.
        if (target_alpha) t[d.a] = source_alpha ? s[so.a] : 255;
      }
    }
    // The new pixels were built in a separate bitmap, so a failure before this point leaves the
    // old ones in place.
    TakePixels(temp);
  });
}

bool cBitmap::ConvertTransparencyToAlpha(int32_t above, int32_t below, uint16_t flags) {
  return guarded(this, [&] {
    RequirePixels();
    if (mTransparentColor == rgb_none) error_raise(errInvariant, "{mTransparentColor=rgb_none}");
    if (mPixel.pixel_format == px24RGB || mPixel.pixel_format == px24BGR) {
      // The wider format keeps the channel order. Convert reports failure by its result, so it has
      // to be raised again here.
      if (!Convert(mPixel.pixel_format == px24RGB ? kind32RGBA : kind32BGRA)) error_raise(errPMKCall, "{Self.Convert}");
    } else if (!pixel_format_has_alpha(mPixel.pixel_format)) {
      error_raise(errInvariant, "{mPixel.pixel_format}");
    }
    uint8_t kr, kg, kb;
    color_split_rgb(mTransparentColor, kr, kg, kb);
    // Not clamped to 0..255: a wide tolerance simply takes in the whole channel.
    auto near = [&](int32_t c, int32_t k) { return k - int64_t(below) <= c && c <= k + int64_t(above); };
    // Read only now, because Convert may have replaced the order table. The format has alpha at
    // this point, which the 4-byte step below relies on.
    const rChannelOrder o = *mOrder;
    for (int64_t y = 0; y < mHeight; ++y) {
      uint8_t* px = mData + y * mRowBytes;
      for (int64_t x = 0; x < mWidth; ++x, px += 4) {
        // All three channels must be near the key. With a key value of 250, below 5 and above 10,
        // the range is 245..260, so channel values 245 to 255 match.
        px[o.a] = near(px[o.r], kr) && near(px[o.g], kg) && near(px[o.b], kb) ? 0 : 255;
      }
    }
    if ((flags & bmKeepCounts) == 0) ++mChangeCount;
    // The key now lives in the alpha bytes. With it cleared, CopyBitmap no longer skips pixels by
    // colour, and a second call here fails for lack of a key.
    mTransparentColor = rgb_none;
  });
}

// ---- pixels ----

uint8_t* cBitmap::PixelAt(uint32_t x, uint32_t y) const {
  RequirePixels();
  // Unsigned: a negative coordinate is a large one.
  if (x > uint32_t(mWidth - 1)) error_raise_check(errPreCondition, "{x>mWidth-1}");
  if (y > uint32_t(mHeight - 1)) error_raise_check(errPreCondition, "{y>mHeight-1}");
  return mData + int64_t(y) * mRowBytes + int64_t(x) * PixelBytes();
}

void cBitmap::SetPixel(uint32_t x, uint32_t y, tColor color) {
  guarded(this, [&] {
    RequirePixels();
    if (color == rgb_none) error_raise_check(errPreCondition, "{clr=rgb_none}");
    uint8_t* px = PixelAt(x, y);
    // The three bytes are written straight into the pixel; a fourth, alpha, keeps its value.
    color_split_rgb(color, px[mOrder->r], px[mOrder->g], px[mOrder->b]);
  });
}

tColor cBitmap::GetPixel(uint32_t x, uint32_t y) {
  return guarded(this, rgb_none, [&] {
    const uint8_t* px = PixelAt(x, y);
    // A pixel read successfully has alpha 255, so even black differs from the rgb_none that stands
    // for failure.
    return color_rgb(px[mOrder->r], px[mOrder->g], px[mOrder->b]);
  });
}

void cBitmap::SetAlpha(uint32_t x, uint32_t y, uint8_t alpha) {
  guarded(this, [&] {
    uint8_t* px = PixelAt(x, y);
    // In a format without alpha the call does nothing, though PixelAt has still checked the
    // coordinates.
    if (pixel_format_has_alpha(mPixel.pixel_format)) px[mOrder->a] = alpha;
  });
}

uint8_t cBitmap::GetAlpha(uint32_t x, uint32_t y) {
  return guarded(this, uint8_t(255), [&]() -> uint8_t {
    const uint8_t* px = PixelAt(x, y);
    return pixel_format_has_alpha(mPixel.pixel_format) ? px[mOrder->a] : uint8_t(255);
  });
}

void cBitmap::GetRowFloat(int32_t count, const uint8_t* pixels, float* out) {
  guarded(this, [&] {
    RequirePixels();
    const rChannelOrder o = *mOrder;
    const bool alpha = pixel_format_has_alpha(mPixel.pixel_format);
    const int32_t p = PixelBytes();
    // Only the bitmap's state is checked: the caller must provide count whole pixels and room for
    // 4 × count floats.
    for (int32_t i = 0; i < count; ++i, pixels += p, out += 4) {
      const rChannels c = read_pixel(pixels, o, alpha);
      out[0] = c.r / 255.0f;
      out[1] = c.g / 255.0f;
      out[2] = c.b / 255.0f;
      out[3] = c.a / 255.0f;
    }
  });
}

namespace {

// round(v × 255), halves to even, keeping the low 8 bits of the result as the stored byte does. The
// remainder keeps values beyond any integer type (and NaN) from reaching a conversion.
uint8_t float_channel(float v) {
  const float x = std::nearbyint(v * 255.0f);
  // Infinities and NaN become 0.
  if (!std::isfinite(x)) return 0;
  // Values wrap instead of clamping: 1.01 gives 258 and is stored as 2, and -0.01 gives -3 and is
  // stored as 253.
  return uint8_t(int32_t(std::fmod(x, 256.0f)) & 0xFF);
}

}  // namespace

void cBitmap::PutRowFloat(int32_t count, const float* in, uint8_t* pixels) {
  guarded(this, [&] {
    RequirePixels();
    const rChannelOrder o = *mOrder;
    const bool alpha = pixel_format_has_alpha(mPixel.pixel_format);
    const int32_t p = PixelBytes();
    for (int32_t i = 0; i < count; ++i, pixels += p, in += 4) {
      pixels[o.r] = float_channel(in[0]);
      pixels[o.g] = float_channel(in[1]);
      pixels[o.b] = float_channel(in[2]);
      if (alpha) pixels[o.a] = float_channel(in[3]);
    }
  });
}

// ---- colour counting ----

int32_t cBitmap::CountColors() {
  return guarded(this, int32_t(-1), [&] {
    RequirePixels();
    auto set = triple_set();
    int32_t count = 0;
    const rChannelOrder o = *mOrder;
    const int32_t p = PixelBytes();
    for (int64_t y = 0; y < mHeight; ++y) {
      const uint8_t* px = mData + y * mRowBytes;
      for (int64_t x = 0; x < mWidth; ++x, px += p) {
        // The index is built from the channels, not from memory order, so the same picture counts
        // alike in every layout. Pixels that differ only in alpha count once.
        if (first_sighting(set.get(), uint32_t(px[o.r]) << 16 | uint32_t(px[o.g]) << 8 | px[o.b])) ++count;
      }
    }
    return count;
  });
}

bool cBitmap::BuildPalette() {
  return guarded(this, [&] {
    // The first pass gives the palette its size, the second below fills it. CountColors has its
    // own guard, so its failure arrives as -1 and is raised again.
    const int32_t count = CountColors();
    if (count < 0) error_raise(errRunTime);
    // The old palette goes before the new one exists; a failure after this leaves the bitmap
    // without any.
    SetPalette(nullptr);
    if (count == 0) return;
    auto* palette = new cPalette();
    if (palette->Create(count) == nullptr) {
      // mPalette does not own the new palette yet, so it has to be deleted before the error leaves
      // this body.
      delete palette;
      error_raise(errNEnoughMem, "{mPalette.Create}");
    }
    mPalette = palette;
    // The second pass needs an empty set. It scans and tests just as CountColors does, so it
    // writes exactly count entries.
    auto set = triple_set();
    uint32_t* entry = palette->Entries();
    const rChannelOrder o = *mOrder;
    const int32_t p = PixelBytes();
    for (int64_t y = 0; y < mHeight; ++y) {
      const uint8_t* px = mData + y * mRowBytes;
      for (int64_t x = 0; x < mWidth; ++x, px += p) {
        if (first_sighting(set.get(), uint32_t(px[o.r]) << 16 | uint32_t(px[o.g]) << 8 | px[o.b])) {
          // Bytes red, green, blue, 0 in memory.
          *entry++ = uint32_t(px[o.r]) | uint32_t(px[o.g]) << 8 | uint32_t(px[o.b]) << 16;
        }
      }
    }
  });
}

// ---- import ----

bool cBitmap::Import(const void* data, void* context, int32_t width, int32_t height, const rPixelFormat* source,
                     tRowImport converter, float* work, int64_t work_size) {
  // Both buffers are declared outside the guarded body so that the clean-up at the end can reach
  // them whether it succeeds or fails.
  uint8_t* block = nullptr;
  float* own_row = nullptr;
  const bool ok = guarded(this, [&] {
    if (IsOpened()) error_raise(errInvariant, "{IsOpened}");
    if (data == nullptr) error_raise_check(errPreCondition, "{map_data=NIL}");
    if (source == nullptr) error_raise_check(errPreCondition, "{map_pixel=NIL}");
    if (width < 1) error_raise_check(errPreCondition, "{map_width<1}");
    if (height < 1) error_raise_check(errPreCondition, "{map_height<1}");
    mWidth = width;
    mHeight = height;
    // Has to follow the new width and height, since the block's size is computed from them.
    SetFormat(0, true);
    bitmap_check_size(mWidth, mHeight, mPixel);
    if (!mem_alloc(block, mDataSize)) error_raise(errNEnoughMem, "{mem_alloc}");
    // PutRowFloat writes pixels only, so this is what gives the row padding a defined value.
    std::memset(block, 0, size_t(mDataSize));
    int64_t source_row = 0, source_size = 0;
    pixel_format_geometry(source, width, height, source_row, source_size);
    const auto* from = static_cast<const uint8_t*>(data);
    if (source->pixel_format == mPixel.pixel_format) {
      // Equal formats and widths give equal row lengths, so whole rows are copied, padding
      // included; the source must hold all of each row.
      for (int64_t y = 0; y < height; ++y) std::memcpy(block + y * mRowBytes, from + y * source_row, size_t(mRowBytes));
    } else {
      if (converter == nullptr) error_raise_check(errPreCondition, "{map_import=NIL}");
      float* row = work;
      // Four floats of 4 bytes per pixel: width 100 needs 1600 bytes. A work buffer of any other
      // size, even a larger one, is passed over for a row allocated here.
      if (work == nullptr || work_size != int64_t(width) * 16) {
        if (!mem_alloc(own_row, int64_t(width) * 16)) error_raise(errNEnoughMem, "{mem_alloc}");
        row = own_row;
      }
      // PutRowFloat needs the pixels in place; the block is handed over for the rows and taken back
      // on failure below.
      mData = block;
      for (int64_t y = 0; y < height; ++y) {
        converter(width, from + y * source_row, row, context);
        PutRowFloat(width, row, block + y * mRowBytes);
      }
    }
    mData = block;
    // The bitmap owns the pixels now; clearing block keeps the clean-up below from freeing them.
    block = nullptr;
    mChangeCount = 0;
    mResizeCount = 0;
  });
  // After a failure in the row loop mData still points at the block about to be freed, so it is
  // reset and the bitmap reads as closed. If the call was refused because the bitmap was open,
  // block is nil and differs from mData, so the existing pixels stay.
  if (!ok && mData == block) mData = nullptr;
  mem_free(block);
  mem_free(own_row);
  return ok;
}

}  // namespace img
