// The stroke generator: collects one sub-path and yields the outline of its stroke as closed
// polygons. conv_stroke feeds it; the dash converter's output goes through it too.
#pragma once

#include <cmath>
#include <cstdint>

#include "raster/ras_array.h"
#include "raster/ras_basics.h"
#include "raster/ras_point.h"
#include "raster/ras_stroke_math.h"
#include "raster/ras_vertex_sequence.h"

namespace ras {

// An open sub-path yields one polygon (the first cap, the joins along one side, the other cap,
// the joins back) ended by end_poly | close | cw. A closed one yields two: the joins in path
// order ended by end_poly | close | ccw, then the joins in reverse order ended by
// end_poly | close | cw. Coincident vertices are dropped as they arrive; fewer than two distinct
// vertices yield nothing, and a closed sub-path of two is stroked as an open one.
//
// The outline folds over itself at sharp joins (the inner join and the join's own pieces overlap).
// The rasterizer sums coverage per cell, winding times area, so where the overlap falls inside one
// pixel that pixel comes out brighter than the area it covers: a bright knot at the join. This is
// the scanline design's method, kept on purpose (a single-pass sweep); do not "fix" it here.
class vcgen_stroke {
public:
    vcgen_stroke() = default;

    void line_cap(unsigned lc) { m_line_cap = lc; }
    void line_join(unsigned lj) { m_line_join = lj; }
    void inner_join(unsigned ij) { m_inner_join = ij; }
    unsigned get_line_cap() const { return m_line_cap; }
    unsigned get_line_join() const { return m_line_join; }
    unsigned get_inner_join() const { return m_inner_join; }

    // The full stroke width; half of it is kept. A parameter that is not finite (a NaN or an
    // infinity from a broken transform or design) is taken as its default, as it would otherwise
    // put NaN vertices into the outline: width 1, miter limits 4 and 1.01, approximation scale 1
    // (also for a negative scale).
    void width(double w)
    {
        m_width = std::isfinite(w) ? w * 0.5 : 0.5;
        m_leave_valid = false;
        derive_steps();
    }
    double get_width() const { return m_width * 2.0; }
    void miter_limit(double ml) { m_miter_limit = std::isfinite(ml) ? ml : 4.0; }
    double get_miter_limit() const { return m_miter_limit; }
    void inner_miter_limit(double ml) { m_inner_miter_limit = std::isfinite(ml) ? ml : 1.01; }
    double get_inner_miter_limit() const { return m_inner_miter_limit; }
    void approximation_scale(double as)
    {
        m_approximation_scale = (std::isfinite(as) && as >= 0.0) ? as : 1.0;
        derive_steps();
    }
    double get_approximation_scale() const { return m_approximation_scale; }
    void shorten(double s) { m_shorten = s; }
    double get_shorten() const { return m_shorten; }

    // Vertex generator: remove_all, then add_vertex for each vertex of one sub-path (a move_to
    // restarts it, an end_poly sets the close flag), then rewind and read.
    void remove_all();
    void add_vertex(double x, double y, unsigned cmd)
    {
        m_status = initial;
        m_src.add_vertex(x, y, cmd);
    }

    void rewind(unsigned path_id);
    // Inline for the run of a cap's or join's points, the bulk of what is read; the state
    // machine behind it is out of line.
    unsigned vertex(double* x, double* y)
    {
        if (m_status == out_vertices && m_out_vertex < m_out_vertices.size()) {
            const point_d& c = m_out_vertices[m_out_vertex++];
            *x = c.x;
            *y = c.y;
            return path_cmd_line_to;  // a run's move_to comes out of the state machine
        }
        return next_vertex(x, y);
    }

private:
    unsigned next_vertex(double* x, double* y);
    // The neighbours of source vertex i < size, wrapping around (by a compare: the joins ask for
    // them at every vertex, and a remainder costs an integer division).
    unsigned before(unsigned i) const { return (i == 0 ? m_src.vertices.size() : i) - 1; }
    unsigned after(unsigned i) const { return (i + 1 == m_src.vertices.size()) ? 0 : i + 1; }
    void join(const vertex_dist& p0, const vertex_dist& p1, const vertex_dist& p2, double len1, double len2);
    // The round parts' step follows width and scale: taken here, not at every join and cap.
    void derive_steps()
    {
        m_join_step = stroke_join_step(m_width, m_approximation_scale);
        m_cap_step = stroke_cap_step(m_width, m_approximation_scale);
    }

    enum status_e : std::uint8_t {
        initial,
        ready,
        cap1,
        cap2,
        outline1,
        close_first,
        outline2,
        out_vertices,
        end_poly1,
        end_poly2,
        stop,
    };

    generator_subpath m_src;
    pod_vector<point_d> m_out_vertices;  // the current cap or join
    double m_width = 0.5;
    double m_miter_limit = 4.0;
    double m_inner_miter_limit = 1.01;
    double m_approximation_scale = 1.0;
    double m_shorten = 0.0;
    unsigned m_line_cap = butt_cap;
    unsigned m_line_join = miter_join;
    unsigned m_inner_join = inner_miter;
    status_e m_status = initial;
    status_e m_prev_status = initial;
    unsigned m_src_vertex = 0;
    unsigned m_out_vertex = 0;
    // The offsets of the segment the last join left by, which the next join of the same run
    // enters by (valid from the second join of a run on).
    double m_leave_dx = 0.0;
    double m_leave_dy = 0.0;
    bool m_leave_valid = false;
    stroke_step m_join_step = stroke_join_step(0.5, 1.0);
    stroke_step m_cap_step = stroke_cap_step(0.5, 1.0);
};

} // namespace ras
