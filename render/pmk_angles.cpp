#include "render/pmk_angles.h"

#include <cmath>

namespace rnd {

double angle_normalize(double a) {
  // The remainder stands for the repeated subtraction and addition, which would take forever on huge
  // angles and never end on non-finite ones. Above 360 a whole number of turns ends on 360, as the
  // subtraction "while a > 360" does; below 0 it ends on 0.
  if (!std::isfinite(a)) return 0.0;
  if (a > 360.0) {
    a = std::fmod(a, 360.0);
    if (a == 0.0) a = 360.0;
  } else if (a < 0.0) {
    a = std::fmod(a, 360.0);
    a = a < 0.0 ? a + 360.0 : 0.0;
  }
  return a;
}

void polar_to_point(double& x, double& y, double cx, double cy, double angle, double radius) {
  // Each quadrant is computed from its own offset so that 0, 90, 180 and 270 give exact axis points
  // (cos of 90 degrees in radians is not exactly 0).
  double dx, dy;
  if (angle >= 0.0 && angle < 90.0) {
    const double a = angle * M_PI / 180.0;
    dx = std::cos(a);
    dy = std::sin(a);
  } else if (angle >= 90.0 && angle < 180.0) {
    const double a = (angle - 90.0) * M_PI / 180.0;
    dx = -std::sin(a);
    dy = std::cos(a);
  } else if (angle >= 180.0 && angle < 270.0) {
    const double a = (angle - 180.0) * M_PI / 180.0;
    dx = -std::cos(a);
    dy = -std::sin(a);
  } else if (angle >= 270.0 && angle < 360.0) {
    const double a = (angle - 270.0) * M_PI / 180.0;
    dx = std::sin(a);
    dy = -std::cos(a);
  } else if (angle == 360.0) {
    dx = 1.0;
    dy = 0.0;
  } else {
    x = cx;
    y = cy;
    return;
  }
  x = cx + radius * dx;
  y = cy + radius * dy;
}

bool segments_intersection(double& x, double& y, double x1, double y1, double x2, double y2, double x3, double y3,
                           double x4, double y4) {
  auto overlap = [](double a1, double a2, double b1, double b2) {
    const double alo = std::fmin(a1, a2), ahi = std::fmax(a1, a2);
    const double blo = std::fmin(b1, b2), bhi = std::fmax(b1, b2);
    return ahi >= blo && bhi >= alo;
  };
  if (!overlap(x1, x2, x3, x4) || !overlap(y1, y2, y3, y4)) return false;
  const double ax = x2 - x1, ay = y2 - y1;
  const double bx = x3 - x4, by = y3 - y4;
  const double cx = x1 - x3, cy = y1 - y3;
  const double d = bx * ay - by * ax;
  const double alpha = by * cx - bx * cy;
  const double beta = ax * cy - ay * cx;
  if (d > 0.0) {
    if (alpha < 0.0 || alpha > d || beta < 0.0 || beta > d) return false;
  } else {
    if (alpha < d || alpha > 0.0 || beta < d || beta > 0.0) return false;
  }
  if (std::fabs(d) >= 1e-14) {
    x = x1 + ax * alpha / d;
    y = y1 + ay * alpha / d;
  } else if (std::fabs(ay * cx - ax * cy) < 1e-14) {
    x = x3;
    y = y3;
  } else {
    x = x4;
    y = y4;
  }
  return true;
}

double angle_of_vector(double x1, double y1, double x2, double y2) {
  const double dx = x1 - x2, dy = y1 - y2;
  if (std::fabs(dx) < 1e-14) return dy > 0.0 ? 180.0 : 360.0;
  double a = std::atan2(dy, dx) * 57.29577951308232;
  if (a < 0.0) a += 360.0;
  return angle_normalize(a + 90.0);
}

}  // namespace rnd
