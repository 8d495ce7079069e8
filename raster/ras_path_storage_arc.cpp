// The elliptic-arc commands of path_storage, built on bezier_arc_svg.
#include "raster/ras_bezier_arc.h"
#include "raster/ras_math.h"
#include "raster/ras_path_storage.h"

namespace ras {

void path_storage::arc_to(double rx, double ry, double angle, bool large_arc_flag, bool sweep_flag,
                          double x, double y)
{
    // An arc starts at the current point; without one, only its end point is kept, opening a new
    // contour.
    if (m_total_vertices == 0 || !is_vertex(last_command())) {
        move_to(x, y);
        return;
    }

    const double epsilon = 1e-30;
    double x0 = 0.0;
    double y0 = 0.0;
    last_vertex(&x0, &y0);

    // Taken before the radius test, so that a radius of -5 draws as 5 instead of counting as zero.
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx < epsilon || ry < epsilon) {
        line_to(x, y);
        return;
    }
    // Coincident end points fix no ellipse, so no vertex is added.
    if (calc_distance(x0, y0, x, y) < epsilon) return;

    bezier_arc_svg a(x0, y0, rx, ry, angle, large_arc_flag, sweep_flag, x, y);
    if (a.radii_ok())
        add_path(a, 0, true);
    else
        line_to(x, y);
}

void path_storage::arc_rel(double rx, double ry, double angle, bool large_arc_flag, bool sweep_flag,
                           double dx, double dy)
{
    // Converts in place: from here dx and dy hold the absolute end point.
    rel_to_abs(&dx, &dy);
    arc_to(rx, ry, angle, large_arc_flag, sweep_flag, dx, dy);
}

} // namespace ras
