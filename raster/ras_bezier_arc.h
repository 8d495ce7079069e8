// Elliptic arcs as up to four cubic Bézier segments, from centre and angles (bezier_arc) or from
// SVG endpoint parameters (bezier_arc_svg, which path_storage.arc_to uses).
#pragma once

#include "raster/ras_basics.h"

namespace ras {

// One cubic segment (4 points, 8 values into curve) for a sweep of at most a quarter turn.
void arc_to_bezier(double cx, double cy, double rx, double ry, double start_angle, double sweep_angle,
                   double* curve);

// An arc of the ellipse centred at (x, y), from start_angle over sweep_angle (radians, negative
// for clockwise, limited to one full turn). Vertices: a move_to at the start, then curve4 triples
// of one segment per quarter turn or part of one. A sweep below 1e-10 is a two-point line.
// Non-finite input gives no vertices. Read only after rewind.
class bezier_arc {
public:
    static constexpr unsigned max_values = 26;  // start point + 4 segments × 3 points, 2 values each

    bezier_arc() = default;
    bezier_arc(double x, double y, double rx, double ry, double start_angle, double sweep_angle)
    {
        init(x, y, rx, ry, start_angle, sweep_angle);
    }

    void init(double x, double y, double rx, double ry, double start_angle, double sweep_angle);

    void rewind(unsigned) { m_vertex = 0; }
    unsigned vertex(double* x, double* y)
    {
        if (m_vertex >= m_num_vertices) return path_cmd_stop;
        *x = m_vertices[m_vertex];
        *y = m_vertices[m_vertex + 1];
        m_vertex += 2;
        return (m_vertex == 2) ? path_cmd_move_to : m_cmd;
    }

    // Number of coordinate values (twice the point count).
    unsigned num_vertices() const { return m_num_vertices; }
    const double* vertices() const { return m_vertices; }
    double* vertices() { return m_vertices; }

protected:
    void set_line(double x1, double y1, double x2, double y2);

    unsigned m_vertex = max_values;
    unsigned m_num_vertices = 0;
    double m_vertices[max_values] = {};
    unsigned m_cmd = path_cmd_line_to;
};

// The arc from (x0, y0) to (x2, y2) on an ellipse with radii rx, ry whose x axis is rotated by
// angle (radians), choosing among the four candidate arcs by the two SVG flags. Radii too small
// to reach are enlarged; radii_ok() turns false when they had to grow more than tenfold (by check
// > 10), and the caller then draws a straight line instead.
//
// Unusable input never divides by zero: coincident end points or a non-finite end point give no
// vertices, and zero or non-finite radii or angle give the straight line from (x0, y0) to
// (x2, y2); radii_ok() is false in all of these.
class bezier_arc_svg : public bezier_arc {
public:
    bezier_arc_svg() = default;
    bezier_arc_svg(double x0, double y0, double rx, double ry, double angle, bool large_arc_flag,
                   bool sweep_flag, double x2, double y2)
    {
        init(x0, y0, rx, ry, angle, large_arc_flag, sweep_flag, x2, y2);
    }

    void init(double x0, double y0, double rx, double ry, double angle, bool large_arc_flag,
              bool sweep_flag, double x2, double y2);

    bool radii_ok() const { return m_radii_ok; }

private:
    bool m_radii_ok = false;
};

} // namespace ras
