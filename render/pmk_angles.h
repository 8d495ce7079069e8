// Angle functions of the clock's shapes: angles in degrees brought into 0..360, points on circles,
// segment crossings and clock directions. Hands, marks and hit zones of the design engine use them.
// Angles grow from +x towards +y (clockwise on a screen whose y axis points down).
#pragma once

namespace rnd {

// Brought into 0..360; 360 itself stays 360.
double angle_normalize(double a);
// The point at angle and radius around (cx, cy), exact on the axes; the centre for angles outside 0..360.
void polar_to_point(double& x, double& y, double cx, double cy, double angle, double radius);
// Where segment A (x1, y1)-(x2, y2) meets segment B (x3, y3)-(x4, y4); false when they do not meet.
bool segments_intersection(double& x, double& y, double x1, double y1, double x2, double y2, double x3, double y3,
                           double x4, double y4);
// Clock direction of the vector from (x2, y2) to (x1, y1): 360 up (never 0), 90 right, 180 down, 270 left.
double angle_of_vector(double x1, double y1, double x2, double y2);

}  // namespace rnd
