// Elliptic arcs as polylines whose angular step follows an approximation scale. The drawing
// surface draws arcs and ellipses with it, rounded rectangles draw their corners with it, and the
// stroke's round joins and caps share its step rule.
#pragma once

#include <cmath>

#include "raster/ras_basics.h"

namespace ras {

// The smallest angular step: a full turn never takes more than 2^16 points. Without it a radius
// so large (or a scale so fine) that r + 0.125 / scale rounds to r gives a step of 0, and the arc
// never ends. Ordinary radii are far from it (r = 100 steps by 0.1).
inline constexpr double arc_min_step = 2.0 * pi / 65536.0;

// Angular step that keeps the chords of a circle of radius r within 1/8 unit (divided by the
// scale) of the true curve: 2·acos(r / (r + 0.125 / scale)). Not a number (a negative radius or
// scale) gives the coarsest step π, as a radius of 0 does.
inline double arc_step(double r, double scale)
{
    double da = std::acos(r / (r + 0.125 / scale)) * 2.0;
    if (da != da) return pi;
    return (da < arc_min_step) ? arc_min_step : da;
}

// An arc of the ellipse centred at (x, y) with radii rx, ry, from angle a1 to a2 (radians),
// counter-clockwise (increasing angles) or clockwise. Vertices: a move_to at a1, line_tos every
// step, and the exact end point at a2.
//
// Where angles lie: counter-clockwise, an end below the start is raised by whole turns;
// clockwise, the start is raised above the end. Angles beyond two turns are reduced with exact
// remainders instead (adding turns one at a time to a huge angle would never end), and an arc
// never winds more than one full turn, as a canvas arc does. Non-finite centre, radii or angles
// give an empty arc.
class arc {
public:
    arc() = default;
    arc(double x, double y, double rx, double ry, double a1, double a2, bool ccw = true);

    void init(double x, double y, double rx, double ry, double a1, double a2, bool ccw = true);

    void approximation_scale(double s);
    double get_approximation_scale() const { return m_scale; }

    // Reading an arc that was never initialised (or was given non-finite values) yields stop.
    void rewind(unsigned path_id);

    // Inline, as the rasterizer reads an ellipse a vertex at a time. The angle is read into a
    // local before its cosine and sine are taken, so the compiler can take both in one sincos
    // call (through x it would have to read the member again, as x might point at it); the
    // library's sincos gives the same two doubles as its cos and sin.
    unsigned vertex(double* x, double* y)
    {
        if (is_stop(m_path_cmd)) return path_cmd_stop;
        if ((m_angle < m_end - m_da / 4) != m_ccw) {
            const double e = m_end;
            const double c = std::cos(e), s = std::sin(e);
            *x = m_x + c * m_rx;
            *y = m_y + s * m_ry;
            m_path_cmd = path_cmd_stop;
            return path_cmd_line_to;
        }
        const double a = m_angle;
        const double c = std::cos(a), s = std::sin(a);
        *x = m_x + c * m_rx;
        *y = m_y + s * m_ry;
        m_angle = a + m_da;
        unsigned cmd = m_path_cmd;
        m_path_cmd = path_cmd_line_to;
        return cmd;
    }

    double start_angle() const { return m_start; }
    double end_angle() const { return m_end; }
    double step() const { return m_da; }

private:
    void normalize(double a1, double a2, bool ccw);

    double m_x = 0.0;
    double m_y = 0.0;
    double m_rx = 0.0;
    double m_ry = 0.0;
    double m_angle = 0.0;
    double m_start = 0.0;
    double m_end = 0.0;
    double m_scale = 1.0;
    double m_da = 0.0;
    bool m_ccw = false;
    bool m_initialized = false;
    unsigned m_path_cmd = path_cmd_stop;
};

} // namespace ras
