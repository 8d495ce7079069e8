// A point in doubles: the element of point lists (curve points, stroke outlines, markers).
#pragma once

namespace ras {

struct point_d {
    double x = 0.0;
    double y = 0.0;

    point_d() = default;
    point_d(double x_, double y_) : x(x_), y(y_) {}
    friend bool operator==(const point_d&, const point_d&) = default;
};

} // namespace ras
