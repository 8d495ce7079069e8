/*
 * Bends 1/256-pixel coordinates in place around a centre, by a radial wave or a turn that varies
 * with distance, and maps a direction to a gradient position.
 */
#include "render/pmk_ras_extensions.h"

#include <cmath>

namespace rnd {

namespace {

// Coordinates go back to 1/256 pixel as int; a distortion far off the image must not overflow them.
int to_subpixel(double v) {
  const double s = std::trunc(v * 256.0);
  // The negated comparison also catches NaN, which comes out as -2147483647.
  if (!(s > -2147483647.0)) return -2147483647;
  if (!(s < 2147483647.0)) return 2147483647;
  return int(s);
}

}  // namespace

void periodic_distortion::calculate_wave(int* x, int* y) const {
  const double dx = *x / 256.0 - mCx, dy = *y / 256.0 - mCy;
  const double d = std::sqrt(dx * dx + dy * dy);
  if (d > 1.0) {
    // Dividing by d limits the shift along the radius to the amplitude in pixels.
    const double a = std::cos(d / (16.0 * mPeriod) - mPhase) * (1.0 / mAmplitudeReciprocal) / d + 1.0;
    *x = to_subpixel(mCx + dx * a);
    *y = to_subpixel(mCy + dy * a);
  }
}

void periodic_distortion::calculate_swirl(int* x, int* y) const {
  const double dx = *x / 256.0 - mCx, dy = *y / 256.0 - mCy;
  const double d = std::sqrt(dx * dx + dy * dy);
  // With reciprocal 0.5 and phase 0 the turn is -0.2 radians at the centre, 0 at 100 pixels and
  // 0.2 at 200.
  const double a = ((100.0 - d) / 100.0) * (-0.1 / mAmplitudeReciprocal) - mPhase / 25.0;
  const double c = std::cos(a), s = std::sin(a);
  *x = to_subpixel(mCx + dx * c - dy * s);
  *y = to_subpixel(mCy + dx * s + dy * c);
}

int gradient_conic_angle::calculate(int x, int y, int d) const {
  const double a = std::atan2(double(y), double(x));
  if (a >= 0.0) return int(std::trunc(a * d / M_PI / 2.0));
  // Negative angles count back from d: with d = 256, (0, -1) gives 256 - 64 = 192.
  return d - int(std::trunc(std::fabs(a) * d / M_PI / 2.0));
}

}  // namespace rnd
