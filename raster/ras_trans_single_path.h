// Text laid along a path: x runs along the path, y across it. The drawing surface bends glyph
// outlines with it; the double-path transform measures its two paths the same way.
#pragma once

#include <cstdint>

#include "raster/ras_basics.h"
#include "raster/ras_vertex_sequence.h"
#include "raster/ras_vertex_source.h"

namespace ras {

// One measured polyline: collected with move_to/line_to, then finalized, after which every
// vertex's dist holds the distance from the first vertex along the path.
class measured_path {
public:
    enum status_e : std::uint8_t { initial, making_path, ready };

    void reset()
    {
        m_vertices.remove_all();
        m_kindex = 0.0;
        m_status = initial;
    }
    void move_to(double x, double y);
    void line_to(double x, double y);
    void finalize();

    status_e status() const { return m_status; }
    unsigned size() const { return m_vertices.size(); }
    const vertex_dist& operator[](unsigned i) const { return m_vertices[i]; }
    // The length of the finalized path (0 before).
    double length() const { return m_status == ready ? m_vertices[m_vertices.size() - 1].dist : 0.0; }

    // The point at abscissa x along the ready path, extrapolated from the end segments beyond
    // either end, with the vector (dx, dy) and length dd of its segment.
    struct point_on {
        double x, y, dx, dy, dd;
    };
    point_on at(double x, bool preserve_x_scale) const;

private:
    vertex_sequence<vertex_dist, 6> m_vertices;
    double m_kindex = 0.0;
    status_e m_status = initial;
};

// Feeds sub-path path_id of vs into path: a move_to to move_to, every other vertex to line_to.
template <vertex_source VS>
void add_measured(measured_path& path, VS& vs, unsigned path_id)
{
    double x = 0.0, y = 0.0;
    vs.rewind(path_id);
    unsigned cmd;
    while (!is_stop(cmd = vs.vertex(&x, &y))) {
        if (is_move_to(cmd)) path.move_to(x, y);
        else if (is_vertex(cmd)) path.line_to(x, y);
    }
}

class trans_single_path {
public:
    trans_single_path() = default;

    // Empties the path; base_length and preserve_x_scale stay.
    void reset() { m_path.reset(); }

    // A base length above 1e-10 stretches the abscissas 0..base_length over the whole path.
    void base_length(double v) { m_base_length = v; }
    double base_length() const { return m_base_length; }
    // With it (the default) abscissas are distances along the path; without it they are spread
    // evenly over the segments.
    void preserve_x_scale(bool f) { m_preserve_x_scale = f; }
    bool preserve_x_scale() const { return m_preserve_x_scale; }

    void move_to(double x, double y) { m_path.move_to(x, y); }
    void line_to(double x, double y) { m_path.line_to(x, y); }
    void finalize_path() { m_path.finalize(); }

    template <vertex_source VS>
    void add_path(VS& vs, unsigned path_id = 0)
    {
        add_measured(m_path, vs, path_id);
        finalize_path();
    }

    double total_length() const
    {
        if (m_base_length >= 1e-10) return m_base_length;
        return m_path.length();
    }
    bool is_ready() const { return m_path.status() == measured_path::ready; }

    // Points are left alone until the path is ready.
    void transform(double* x, double* y) const
    {
        if (!is_ready()) return;
        double ax = *x;
        if (m_base_length > 1e-10) ax *= m_path.length() / m_base_length;
        measured_path::point_on p = m_path.at(ax, m_preserve_x_scale);
        *x = p.x - *y * p.dy / p.dd;
        *y = p.y + *y * p.dx / p.dd;
    }

private:
    measured_path m_path;
    double m_base_length = 0.0;
    bool m_preserve_x_scale = true;
};

} // namespace ras
