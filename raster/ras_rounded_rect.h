// A closed rectangle with eight corner radii, drawn through an arc per corner. The drawing surface
// appends it to a path for its rounded-rectangle shapes.
#pragma once

#include "raster/ras_arc.h"
#include "raster/ras_basics.h"

namespace ras {

// Corner 1 is at (x1, y1), 2 at (x2, y1), 3 at (x2, y2), 4 at (x1, y2), after the rectangle was
// put in ascending order. Vertices: the four corner arcs in that order (a move_to first), then
// end_poly with the close and ccw flags. A rectangle or radius that is not finite (or so large
// that their sum overflows) gives no vertices.
class rounded_rect {
public:
    rounded_rect() = default;
    rounded_rect(double x1, double y1, double x2, double y2, double r)
    {
        rect(x1, y1, x2, y2);
        radius(r, r, r, r, r, r, r, r);
    }

    void rect(double x1, double y1, double x2, double y2);
    void radius(double rx1, double ry1, double rx2, double ry2, double rx3, double ry3, double rx4,
                double ry4);
    // Scales all radii by one factor k ≤ 1 so that neighbouring corners do not overlap along any
    // edge: rx1 + rx2 and rx4 + rx3 fit the width, ry1 + ry4 and ry2 + ry3 the height.
    void normalize_radius();

    void approximation_scale(double s) { m_arc.approximation_scale(s); }
    double get_approximation_scale() const { return m_arc.get_approximation_scale(); }

    void rewind(unsigned path_id);
    unsigned vertex(double* x, double* y);

private:
    double m_x1 = 0.0, m_y1 = 0.0, m_x2 = 0.0, m_y2 = 0.0;
    double m_rx1 = 0.0, m_ry1 = 0.0, m_rx2 = 0.0, m_ry2 = 0.0;
    double m_rx3 = 0.0, m_ry3 = 0.0, m_rx4 = 0.0, m_ry4 = 0.0;
    unsigned m_status = 0;
    arc m_arc;
};

} // namespace ras
