// Extensions of the rasterizer pipeline that the drawing surface plugs in: wave and swirl distortions
// with the interpolator that applies them, the gamma that carries global opacity, the transform that
// snaps to the pixel grid, image spans with a background colour outside the source, and the conic-angle
// gradient function.
#pragma once

#include <cmath>
#include <cstdint>

#include "raster/ras_basics.h"
#include "raster/ras_color_order.h"
#include "raster/ras_color_rgba.h"
#include "raster/ras_gamma_functions.h"
#include "raster/ras_span_gradient.h"
#include "raster/ras_span_image_filter_rgba.h"
#include "raster/ras_span_interpolator_trans.h"
#include "raster/ras_trans_affine.h"

namespace rnd {

// A distortion around a centre; coordinates in 1/256 pixel.
class periodic_distortion {
 public:
  virtual ~periodic_distortion() = default;
  void center(double cx, double cy) {
    mCx = cx;
    mCy = cy;
  }
  void period(double p) { mPeriod = p; }
  // Stores the reciprocal, as the original record does; the formulas read 1 / it.
  void amplitude(double a) { mAmplitudeReciprocal = 1.0 / a; }
  void phase(double p) { mPhase = p; }
  virtual void calculate(int* x, int* y) const = 0;

 protected:
  void calculate_wave(int* x, int* y) const;
  void calculate_swirl(int* x, int* y) const;

  double mCx = 0.0, mCy = 0.0;
  double mPeriod = 0.5;
  double mAmplitudeReciprocal = 0.5;
  double mPhase = 0.0;
};

class distortion_wave final : public periodic_distortion {
 public:
  void calculate(int* x, int* y) const override { calculate_wave(x, y); }
};
class distortion_swirl final : public periodic_distortion {
 public:
  void calculate(int* x, int* y) const override { calculate_swirl(x, y); }
};
class distortion_swirl_wave final : public periodic_distortion {
 public:
  void calculate(int* x, int* y) const override {
    calculate_swirl(x, y);
    calculate_wave(x, y);
  }
};
class distortion_wave_swirl final : public periodic_distortion {
 public:
  void calculate(int* x, int* y) const override {
    calculate_wave(x, y);
    calculate_swirl(x, y);
  }
};

// The per-pixel transforming interpolator (shift 8) followed by a distortion.
template <class Transformer = ras::trans_affine>
class span_interpolator_trans_adaptor : public ras::span_interpolator_trans<Transformer, 8> {
  using base = ras::span_interpolator_trans<Transformer, 8>;

 public:
  span_interpolator_trans_adaptor(const Transformer& trans, const periodic_distortion& distortion)
      : base(trans), mDistortion(&distortion) {}
  void distortion(const periodic_distortion& d) { mDistortion = &d; }
  void coordinates(int* x, int* y) const {
    base::coordinates(x, y);
    mDistortion->calculate(x, y);
  }

 private:
  const periodic_distortion* mDistortion;
};

// min(x^g × m, 1): the surface's gamma and global opacity in one coverage function.
struct gamma_power_multiply {
  ras::gamma_power power;
  ras::gamma_multiply multiply;
  gamma_power_multiply(double g, double m) : power(g), multiply(m) {}
  double value(double x) const { return multiply.value(power.value(x)); }
};

// Snaps points to the pixel grid: with 0 < ox < 1, x becomes floor(x) + ox (y likewise); other
// offsets leave the coordinate alone. The matrix part is not used.
class trans_snap : public ras::trans_affine {
 public:
  trans_snap(double ox = 0.5, double oy = 0.5) : mOx(ox), mOy(oy) {}
  void offsets(double ox, double oy) {
    mOx = ox;
    mOy = oy;
  }
  void transform(double* x, double* y) const {
    if (mOx > 0.0 && mOx < 1.0) *x = std::floor(*x) + mOx;
    if (mOy > 0.0 && mOy < 1.0) *y = std::floor(*y) + mOy;
  }

 private:
  double mOx, mOy;
};

// Image spans over an RGBA source that paint a background colour outside it: bilinear with 8-bit
// weights (span_image_filter_rgba_bg) or nearest neighbour (span_image_rgba_nn_bg). Both run the base
// generator's loop with their own sampling and then give each colour its grey value, which that loop
// does not write.
template <class Interpolator, bool Bilinear>
class span_image_rgba_bg : public ras::span_image_filter<Interpolator> {
  using base = ras::span_image_filter<Interpolator>;

 public:
  span_image_rgba_bg(typename base::alloc_type& alloc, const ras::rendering_buffer& src, const ras::rgba8& back_color,
                     Interpolator& inter, ras::pixel_order order)
      : base(alloc, src, back_color, inter, nullptr, order) {}

  ras::rgba8* generate(int x, int y, unsigned len) {
    const int w = this->width(), h = this->height();
    ras::rgba8* span = this->generate_with(x, y, len, [&](int sx, int sy, const int* bg) {
      if constexpr (Bilinear) {
        sx -= 128;  // back by half a pixel: the weights are taken between pixel centres
        sy -= 128;
        const int xi = sx >> 8, yi = sy >> 8;
        if (xi < -1 || yi < -1 || xi > w - 1 || yi > h - 1) return base::pack(bg);
        const int fx = sx & 255, fy = sy & 255;
        unsigned fg[4] = {0x8000, 0x8000, 0x8000, 0x8000};
        this->add_tap(fg, xi, yi, (256 - fx) * (256 - fy), bg);
        this->add_tap(fg, xi + 1, yi, fx * (256 - fy), bg);
        this->add_tap(fg, xi, yi + 1, (256 - fx) * fy, bg);
        this->add_tap(fg, xi + 1, yi + 1, fx * fy, bg);
        for (unsigned& c : fg) c >>= 16;
        return base::pack(fg);
      } else {
        const int xi = sx >> 8, yi = sy >> 8;
        if (xi >= 0 && yi >= 0 && xi < w && yi < h) return base::pack(this->pixel(xi, yi));
        return base::pack(bg);
      }
    });
    for (unsigned i = 0; i < len; ++i) {
      span[i].v = std::uint8_t((77u * span[i].r + 150u * span[i].g + 29u * span[i].b) >> 8);
    }
    return span;
  }
};

template <class Interpolator>
using span_image_filter_rgba_bg = span_image_rgba_bg<Interpolator, true>;
template <class Interpolator>
using span_image_rgba_nn_bg = span_image_rgba_bg<Interpolator, false>;

// The angle from +x turning towards +y, 0..d once around the circle.
class gradient_conic_angle final : public ras::gradient_function {
 public:
  int calculate(int x, int y, int d) const override;
};

}  // namespace rnd
