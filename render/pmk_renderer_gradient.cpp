/*
 * Keeps what a gradient needs for painting: a matrix, distances, an optional box, and either
 * sorted colour stops or a copied bitmap. The ramp classes funnel every AddStop variant into
 * AddStop(), which sorts the stop in and drops the lookup table; GetColor() and GetColorLUT()
 * rebuild the table when it is next asked for. Contour gradients pass their distances on to a
 * distance map built from a path, and the bitmap gradient converts its source to R, G, B, A rows.
 * Both rotate about the middle of their content, so that content has to be set before Rotate() is
 * called.
 */
#include "render/pmk_renderer_gradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/pmk_error_codes.h"
#include "framework/pmk_errors.h"

namespace rnd {

int32_t id_cGradient = 0;
int32_t id_cGradientColorRamp = 0;
int32_t id_cGradientKind[13] = {};

// ---- cGradient ----

bool cGradient::Identify(int32_t id) const {
  const uint8_t k = Kind();
  // Kind() is virtual, so one body answers for each shape through the id table. The entries start
  // at 0, and the id != 0 test keeps a zero id from matching one of them.
  return id == id_cGradient || (k < 13 && id != 0 && id == id_cGradientKind[k]) || pmk::cBase::Identify(id);
}

void cGradient::Translate(double dx, double dy) { affine_translate(mMatrix, dx, dy); }
void cGradient::Rotate(double degrees) { affine_rotate(mMatrix, degrees); }
void cGradient::Scale(double sx, double sy) { affine_scale(mMatrix, sx, sy); }
void cGradient::Skew(double ax, double ay) { affine_skew(mMatrix, ax, ay); }
void cGradient::SetD1(double d1) { mD1 = std::fabs(d1); }
void cGradient::SetD2(double d2) { mD2 = std::fabs(d2); }

void cGradient::RotateAbout(double degrees, double cx, double cy) {
  affine_translate(mMatrix, -cx, -cy);
  affine_rotate(mMatrix, degrees);
  affine_translate(mMatrix, cx, cy);
}

void cGradient::SetBox(bool enabled, double x, double y, double w, double h) {
  if (!enabled) {
    mHasBox = 0;
    return;
  }
  mBox.left = x;
  mBox.top = y;
  mBox.right = x + w;
  mBox.bottom = y + h;
  mHasBox = 1;
}

bool cGradient::GetBox(double& x1, double& y1, double& x2, double& y2) const {
  // The four outputs are left untouched when there is no box.
  if (!mHasBox) return false;
  x1 = mBox.left;
  y1 = mBox.top;
  x2 = mBox.right;
  y2 = mBox.bottom;
  return true;
}

// ---- cColorRamp ----

rColorStop* cColorRamp::AddSorted(double offset, img::tPixelColor color) {
  // Offsets are compared in thousandths, truncated, so near-equal stops keep the order they came in.
  auto compare = [](double a, double b) { return std::trunc(a * 1000 - b * 1000); };
  // Positions count from 1, and Count() + 1 means append. With stops at 0, 0.5 and 1, another 0.5
  // starts at 4, steps down past the 1 to position 3 and stops there, behind the equal one. An
  // offset of 0.4995 also lands behind 0.5, since the difference of 0.5 thousandths truncates to
  // 0.
  uint32_t position = Count() + 1;
  while (position > 1 && compare(Stop(position - 1)->offset, offset) > 0) --position;
  auto* stop = static_cast<rColorStop*>(position > Count() ? Append() : Insert(position));
  if (stop == nullptr) return nullptr;
  stop->offset = offset;
  stop->color = color;
  return stop;
}

// ---- cGradientColorRamp ----

bool cGradientColorRamp::Identify(int32_t id) const {
  return id == id_cGradientColorRamp || cGradient::Identify(id);
}

void cGradientColorRamp::Clear() {
  mRamp.Clear();
  mIterator = 0;
  mLUT.reset();
}

void cGradientColorRamp::SetMaxColors(int32_t n) {
  // A table needs two entries; far more than a span can index is never useful.
  mMaxColors = std::clamp<int32_t>(n, 2, 1 << 16);
  mLUT.reset();
}

bool cGradientColorRamp::BuildLUT() {
  // An existing table is taken as current, so whatever changes the stops or the table size must
  // reset mLUT, as Clear(), SetMaxColors() and AddStop() do.
  if (mLUT) return true;
  auto lut = std::make_unique<ras::gradient_lut>(unsigned(mMaxColors));
  for (uint32_t i = 1; i <= mRamp.Count(); ++i) {
    const rColorStop* s = mRamp.Stop(i);
    const uint32_t c = s->color;
    lut->add_color(s->offset, ras::rgba8::construct_rgba(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24));
  }
  lut->build_lut();
  // Stored only once it is fully built, so an exception on the way leaves mLUT empty and the next
  // call starts over.
  mLUT = std::move(lut);
  return true;
}

const uint8_t* cGradientColorRamp::GetColor(int32_t index) {
  int32_t error = 0;
  return pmk::guarded(error, static_cast<const uint8_t*>(nullptr), [&]() -> const uint8_t* {
    if (index > mMaxColors - 1) pmk::error_raise_check(pmk::errPreCondition, "{index>mMaxColors-1}");
    if (index < 0) pmk::error_raise_check(pmk::errPreCondition, "{index<0}");
    BuildLUT();
    // Points into the table and is valid until the table is next dropped, for example by
    // AddStop().
    return &(*mLUT)[unsigned(index)].r;
  });
}

const tColorTable* cGradientColorRamp::GetColorLUT() {
  int32_t error = 0;
  return pmk::guarded(error, static_cast<const tColorTable*>(nullptr), [&]() -> const tColorTable* {
    BuildLUT();
    return mLUT.get();
  });
}

void cGradientColorRamp::AddStop(img::tPixelColor color, double offset) {
  // A stop outside 0..1 is dropped without a record: callers pass offsets from design files.
  int32_t error = 0;
  pmk::guarded(error, [&] {
    // Written as a negated comparison so that a NaN offset is refused as well.
    if (!(offset >= 0.0)) pmk::error_raise_check(pmk::errPreCondition, "{offs<0}");
    if (offset > 1.0) pmk::error_raise_check(pmk::errPreCondition, "{offs>1}");
    if (mOpacity != 255) {
      const double a = double(color >> 24);
      // Scales the alpha and rounds to nearest: alpha 200 at opacity 128 gives 100.39, stored as
      // 100. The opacity is baked in here, so a later SetOpacity() affects only stops added after
      // it.
      const uint32_t alpha = uint32_t(std::trunc(a / 255.0 * mOpacity / 255.0 * 255.0 + 0.5));
      color = (color & 0x00FFFFFFu) | (alpha << 24);
    }
    if (mRamp.AddSorted(offset, color) == nullptr) pmk::error_raise(pmk::errNEnoughMem, "{AddStop}");
    mIterator = 0;
    mLUT.reset();
  });
}

void cGradientColorRamp::AddStopARGB(img::tColor color, double offset) {
  AddStop(img::color_to_pixel_order(color), offset);
}

void cGradientColorRamp::AddStopRGB(uint32_t rgb, uint8_t alpha, double offset) {
  AddStop(img::color_to_pixel_order((rgb & 0x00FFFFFFu) | (uint32_t(alpha) << 24)), offset);
}

void cGradientColorRamp::AddStopBytes(uint8_t r, uint8_t g, double offset, uint8_t b, uint8_t a) {
  // Red goes in the lowest byte, matching how BuildLUT() takes the colour apart: r 1, g 2, b 3, a
  // 4 become 0x04030201.
  AddStop(uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24, offset);
}

const rColorStop* cGradientColorRamp::FirstStop() {
  mIterator = 0;
  return NextStop();
}

const rColorStop* cGradientColorRamp::NextStop() {
  if (mIterator >= mRamp.Count()) return nullptr;
  // mIterator is the position of the stop last returned, 0 before the first. AddStop() and Clear()
  // set it back to 0, so adding a stop during a walk restarts it.
  return mRamp.Stop(++mIterator);
}

// ---- shapes with fields of their own ----

cGradientRadialFocus::cGradientRadialFocus(bool extended, double radius, double focus_x, double focus_y)
    : mRadius(radius), mFocusX(focus_x), mFocusY(focus_y), mExtended(extended ? 1 : 0) {
  mReady = 1;
}

cGradientContour::cGradientContour(double d1, double d2) {
  // The setters, unlike plain field assignments, store absolute values and also hand them to
  // mContour.
  SetD1(d1);
  SetD2(d2);
  mReady = 1;
}

void cGradientContour::SetD1(double d1) {
  cGradient::SetD1(d1);
  // Passes on the stored mD1, not the argument, so -20 reaches the map as 20.
  mContour.d1(mD1);
}

void cGradientContour::SetD2(double d2) {
  cGradient::SetD2(d2);
  mContour.d2(mD2);
}

void cGradientContour::Rotate(double degrees) {
  RotateAbout(degrees, mContour.contour_width() / 2.0, mContour.contour_height() / 2.0);
}

bool cGradientContour::SetContourPath(const pmk::cBase* path) {
  if (!pmk::object_identify(path, id_cPath)) return false;
  auto* p = const_cast<cPath*>(static_cast<const cPath*>(path));
  // A path without vertices (or a map beyond memory) builds nothing: saying so keeps a painter from
  // using the map of an earlier path.
  return mContour.contour_create(*p->GetStorage()) != nullptr;
}

cGradientAutoContour::cGradientAutoContour(double d1, double d2) : cGradientContour(d1, d2) {
  mTieTo = 1;
  mFitTo = 1;
  mContour.frame(0);
}

bool cGradientAutoContour::Identify(int32_t id) const {
  // Kind() reports gkAutoContour here, so the inherited lookup no longer finds the contour id;
  // this test keeps the object recognisable as a contour gradient too.
  return (id != 0 && id == id_cGradientKind[gkContour]) || cGradientContour::Identify(id);
}

// ---- cGradientBitmap ----

cGradientBitmap::cGradientBitmap() { mReady = 1; }

void cGradientBitmap::SetOpacity(uint8_t opacity) {
  cGradient::SetOpacity(opacity);
  mImage.alpha(opacity);
}

// Uses the source size even when mode 2 has doubled the image. Before SetBitmap() succeeds both
// sizes are 0 and the turn is about the origin.
void cGradientBitmap::Rotate(double degrees) { RotateAbout(degrees, mBitmapWidth / 2.0, mBitmapHeight / 2.0); }

const uint8_t* cGradientBitmap::GetColor(int32_t index) {
  if (index != 0) return nullptr;
  return &mImage.color_function().color().r;
}

bool cGradientBitmap::SetBitmap(img::cBitmap* bitmap, uint8_t mode) {
  if (bitmap == nullptr || !bitmap->IsOpened() || bitmap->Order() == nullptr) return false;
  const int32_t w = bitmap->Width(), h = bitmap->Height();
  // Doubled in 64 bits, because twice a large int32 side would overflow.
  const int64_t iw = mode == 2 ? int64_t(w) * 2 : w, ih = mode == 2 ? int64_t(h) * 2 : h;
  // The doubled image of a large bitmap is held to the limits of a bitmap of our own.
  if (iw > img::cnBitmapMaxSide || ih > img::cnBitmapMaxSide || iw * ih * 4 > img::cnBitmapMaxBytes) return false;
  if (mImage.image_create(int(iw), int(ih)) == nullptr) return false;
  mBitmapWidth = w;
  mBitmapHeight = h;
  const img::rChannelOrder o = *bitmap->Order();
  const bool alpha = img::pixel_format_has_alpha(bitmap->PixelGeometry()->pixel_format);
  const int pix = bitmap->PixelBytes();
  uint8_t* image = mImage.image_buffer();
  const int64_t stride = mImage.image_stride();
  auto put = [&](int64_t x, int64_t y, const uint8_t* s) {
    uint8_t* d = image + y * stride + x * 4;
    d[0] = s[o.r];
    d[1] = s[o.g];
    d[2] = s[o.b];
    // A format without alpha has no usable s[o.a], so its pixels become fully opaque.
    d[3] = alpha ? s[o.a] : 255;
  };
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = bitmap->Data() + int64_t(y) * bitmap->RowBytes();
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* s = row + int64_t(x) * pix;
      put(x, y, s);
      if (mode == 2) {
        // With a width of 3 the image is 6 wide: x = 0 is also written to column 5 and x = 2 to
        // column 3, so a row reads 0 1 2 2 1 0 and its ends match when tiled.
        put(iw - 1 - x, y, s);
        put(x, ih - 1 - y, s);
        put(iw - 1 - x, ih - 1 - y, s);
      }
    }
  }
  return true;
}

}  // namespace rnd
