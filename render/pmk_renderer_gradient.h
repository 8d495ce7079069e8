// Gradient paints: how a fill, a pen or a shadow is coloured by position. A gradient holds its shape
// kind, colour stops with their lookup table, a placement matrix and the placement rules; the drawing
// surface turns it into spans with the rasterizer's gradient machinery. Eleven shapes over a colour
// ramp and one over a bitmap; the design engine, the controls and the application build them.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pmk_array.h"
#include "framework/pmk_rect.h"
#include "images/pmk_bitmaps.h"
#include "images/pmk_colors.h"
#include "raster/ras_array.h"
#include "raster/ras_color_rgba.h"
#include "raster/ras_gradient_lut.h"
#include "raster/ras_span_gradient_image.h"
#include "render/pmk_renderer_path.h"
#include "render/pmk_renderer_transformations.h"

namespace rnd {

// Shape kinds as the drawing surface stores them.
enum : uint8_t {
  gkLinearX = 1,
  gkLinearY = 2,
  gkRadial = 3,
  gkConic = 4,
  gkConicAngle = 5,
  gkDiamond = 6,
  gkXY = 7,
  gkSqrtXY = 8,
  gkRadialFocus = 9,
  gkContour = 10,
  gkAutoContour = 11,
  gkBitmap = 12,
};

// What lies beyond d1..d2.
enum : uint8_t { gpClamp = 0, gpRepeat = 1, gpReflect = 2 };

using tColorTable = ras::array_base<ras::rgba8>;

class cGradient : public pmk::cBase {
 public:
  ~cGradient() override = default;
  bool Identify(int32_t id) const override;
  // The shape kind (gk...).
  virtual uint8_t Kind() const = 0;

  virtual void Clear() {}
  virtual void Translate(double dx, double dy);
  virtual void Rotate(double degrees);
  virtual void Scale(double sx, double sy);
  // Radians.
  virtual void Skew(double ax, double ay);
  virtual void SetOpacity(uint8_t opacity) { mOpacity = opacity; }
  // Absolute values are stored.
  virtual void SetD1(double d1);
  virtual void SetD2(double d2);
  virtual void SetMaxColors(int32_t) {}
  virtual int32_t GetMaxColors() const { return 0; }
  // R, G, B, A bytes of a table entry, nil outside the table.
  virtual const uint8_t* GetColor(int32_t) { return nullptr; }
  virtual const tColorTable* GetColorLUT() { return nullptr; }
  virtual double GetExtentX() const { return mD2; }
  virtual double GetExtentY() const { return mD2; }

  bool IsReady() const { return mReady != 0; }
  rAffineMatrix* GetMatrix() { return &mMatrix; }
  uint8_t GetOpacity() const { return mOpacity; }
  void SetTieTo(uint8_t tie) { mTieTo = tie; }
  uint8_t GetTieTo() const { return mTieTo; }
  void SetFitTo(uint8_t fit) { mFitTo = fit; }
  uint8_t GetFitTo() const { return mFitTo; }
  // The box (x, y) .. (x + w, y + h); disabled clears only the flag.
  void SetBox(bool enabled, double x, double y, double w, double h);
  bool HasBox() const { return mHasBox != 0; }
  bool GetBox(double& x1, double& y1, double& x2, double& y2) const;
  void SetPattern(uint8_t pattern) { mPattern = pattern; }
  uint8_t GetPattern() const { return mPattern; }
  double GetD1() const { return mD1; }
  double GetD2() const { return mD2; }

 protected:
  cGradient() = default;
  // Rotation about a centre: translate by minus it, rotate, translate back.
  void RotateAbout(double degrees, double cx, double cy);

  rAffineMatrix mMatrix;
  uint8_t mOpacity = 255;
  uint8_t mTieTo = 1;
  uint8_t mFitTo = 1;
  uint8_t mHasBox = 0;
  pmk::rRectD mBox;
  uint8_t mPattern = gpClamp;
  double mD1 = 0.0;
  double mD2 = 100.0;
  uint8_t mReady = 0;
};

// One colour stop: offset 0..1 and the colour as bytes R, G, B, A.
struct rColorStop {
  double offset;
  img::tPixelColor color;
};

// The stops, sorted by offset; offsets closer than 0.001 compare equal and keep their order.
class cColorRamp : public pmk::cArray {
 public:
  cColorRamp() : cArray(sizeof(rColorStop), 6, 0) {}
  rColorStop* Stop(uint32_t index) const { return static_cast<rColorStop*>(Get(index)); }
  // Inserted after every stop that compares lower or equal.
  rColorStop* AddSorted(double offset, img::tPixelColor color);
};

class cGradientColorRamp : public cGradient {
 public:
  bool Identify(int32_t id) const override;
  void Clear() override;
  void SetMaxColors(int32_t n) override;
  int32_t GetMaxColors() const override { return mMaxColors; }
  const uint8_t* GetColor(int32_t index) override;
  const tColorTable* GetColorLUT() override;

  // Offsets outside 0..1 drop the stop. The colour is R, G, B, A in memory (img::tPixelColor); a
  // gradient opacity below 255 scales the stop's alpha as it is added.
  void AddStop(img::tPixelColor color, double offset);
  void AddStopARGB(img::tColor color, double offset);
  void AddStopRGB(uint32_t rgb, uint8_t alpha, double offset);
  // The offset sits between g and b, as callers have always passed it.
  void AddStopBytes(uint8_t r, uint8_t g, double offset, uint8_t b, uint8_t a);
  const rColorStop* FirstStop();
  const rColorStop* NextStop();
  cColorRamp* GetRamp() { return &mRamp; }

 protected:
  cGradientColorRamp() = default;

 private:
  bool BuildLUT();

  cColorRamp mRamp;
  uint32_t mIterator = 0;
  int32_t mMaxColors = 256;
  std::unique_ptr<ras::gradient_lut> mLUT;
};

// The simple shapes share one body and differ in kind and rotation centre.
template <uint8_t K>
class cGradientShape : public cGradientColorRamp {
 public:
  cGradientShape(double d1 = 0.0, double d2 = 100.0) {
    SetD1(d1);
    SetD2(d2);
    mReady = 1;
  }
  uint8_t Kind() const override { return K; }
  void Rotate(double degrees) override {
    // The linear shapes turn about the middle of their ramp, the centred ones about their origin.
    if constexpr (K == gkLinearX || K == gkLinearY) {
      RotateAbout(degrees, mD2 / 2, mD2 / 2);
    } else {
      cGradient::Rotate(degrees);
    }
  }
};

using cGradientLinearX = cGradientShape<gkLinearX>;
using cGradientLinearY = cGradientShape<gkLinearY>;
using cGradientRadial = cGradientShape<gkRadial>;
using cGradientConic = cGradientShape<gkConic>;
using cGradientConicAngle = cGradientShape<gkConicAngle>;
using cGradientDiamond = cGradientShape<gkDiamond>;
using cGradientXY = cGradientShape<gkXY>;
using cGradientSqrtXY = cGradientShape<gkSqrtXY>;

class cGradientRadialFocus : public cGradientColorRamp {
 public:
  cGradientRadialFocus(bool extended, double radius, double focus_x, double focus_y);
  uint8_t Kind() const override { return gkRadialFocus; }
  double GetRadius() const { return mRadius; }
  double GetFocusX() const { return mFocusX; }
  double GetFocusY() const { return mFocusY; }
  bool IsExtended() const { return mExtended != 0; }
  virtual double GetExtentRadius() const { return mRadius; }
  virtual double GetExtentRadius2() const { return mRadius; }

 private:
  double mRadius, mFocusX, mFocusY;
  uint8_t mExtended;
};

class cGradientContour : public cGradientColorRamp {
 public:
  cGradientContour(double d1 = 0.0, double d2 = 100.0);
  uint8_t Kind() const override { return gkContour; }
  void SetD1(double d1) override;
  void SetD2(double d2) override;
  void Rotate(double degrees) override;
  double GetExtentX() const override { return mContour.contour_width(); }
  double GetExtentY() const override { return mContour.contour_height(); }
  // Builds the distance map of the path's outline; false for nil, an object that is not a cPath, or
  // a path the map cannot be built from (no vertices, no memory), the earlier map then kept.
  bool SetContourPath(const pmk::cBase* path);
  ras::gradient_contour* GetContour() { return &mContour; }

 protected:
  ras::gradient_contour mContour{0.0, 100.0};
};

// A contour gradient whose map the surface builds from the path being painted.
class cGradientAutoContour : public cGradientContour {
 public:
  cGradientAutoContour(double d1 = 0.0, double d2 = 100.0);
  uint8_t Kind() const override { return gkAutoContour; }
  bool Identify(int32_t id) const override;
};

class cGradientBitmap : public cGradient {
 public:
  cGradientBitmap();
  uint8_t Kind() const override { return gkBitmap; }
  void SetOpacity(uint8_t opacity) override;
  void Rotate(double degrees) override;
  int32_t GetMaxColors() const override { return 1; }
  const uint8_t* GetColor(int32_t index) override;
  const tColorTable* GetColorLUT() override { return &mImage.color_function(); }
  double GetExtentX() const override { return mBitmapWidth; }
  double GetExtentY() const override { return mBitmapHeight; }

  // Copies the bitmap into the image (mode 2: four mirrored copies that tile seamlessly). False for
  // nil, a closed bitmap, a format without a channel-order table, or an image beyond the bitmap limits.
  bool SetBitmap(img::cBitmap* bitmap, uint8_t mode);
  ras::gradient_image* GetImage() { return &mImage; }

 private:
  ras::gradient_image mImage{255};
  int32_t mBitmapWidth = 0;
  int32_t mBitmapHeight = 0;
};

extern int32_t id_cGradient;
extern int32_t id_cGradientColorRamp;
// The class id of each shape class, by kind (index 0 unused).
extern int32_t id_cGradientKind[13];

}  // namespace rnd
