// The clock design's scene geometry and the getters built on it.
#include <cmath>
#include <numbers>

#include "design/com_skins_model.h"

namespace dsn {

void rSkinClock::ComputeGeometry() {
  // The face is the square inscribed in the scene's circle: two neighbouring edge midpoints of the
  // scene, turned by -45 degrees about the origin, lie a face side apart (S / sqrt 2).
  const double s = scene_size;
  const double c45 = std::cos(-std::numbers::pi / 4), s45 = std::sin(-std::numbers::pi / 4);
  const auto turn = [&](double x, double y, double& ox, double& oy) {
    ox = x * c45 - y * s45;
    oy = x * s45 + y * c45;
  };
  double ax, ay, bx, by;
  turn(s / 2, 0, ax, ay);
  turn(s, s / 2, bx, by);
  face_size = std::hypot(bx - ax, by - ay);
  // The header's fractions become scene units in place; a second run would scale them again.
  if (!geometry_computed_) {
    controls_offset *= face_size;
    controls_radius *= face_size;
    zone_length *= face_size;
    spot_x *= s;
    spot_y *= s;
    geometry_computed_ = true;
  }
  controls_inner_radius = 0.4 * controls_radius;
  face_left = face_top = (s - face_size) / 2;
  face_right = face_left + face_size;
  face_bottom = face_top + face_size;
  control_left = face_left + controls_offset;
  control_top = face_top + controls_offset;
  control_right = control_left + face_size - 2 * controls_offset;
  control_bottom = control_top + face_size - 2 * controls_offset;
  inset_left = face_left + controls_inner_radius;
  inset_top = face_top + controls_inner_radius;
  inset_right = face_right - controls_inner_radius;
  inset_bottom = face_bottom - controls_inner_radius;
  base_spot_x = spot_x;
  base_spot_y = spot_y;
}

bool rSkinClock::ControlCentre(uint8_t role, double& x, double& y) const {
  switch (role) {
    case roleBUTTON_CLOSE:
      x = control_right;
      y = control_top;
      break;
    case roleBUTTON_ROTATE:
      x = control_left;
      y = control_top;
      break;
    case roleBUTTON_RESIZE:
      x = control_right;
      y = control_bottom;
      break;
    case roleBUTTON_PERSP:
      x = control_left;
      y = control_bottom;
      break;
    case roleBUTTON_STOP:
    case roleBUTTON_INFO:
      x = (control_left + control_right) / 2;
      y = (control_top + control_bottom) / 2;
      break;
    default:
      return false;
  }
  x -= face_left;
  y -= face_top;
  return true;
}

}  // namespace dsn
