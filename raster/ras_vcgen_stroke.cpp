// The stroke generator's state machine (see ras_vcgen_stroke.h).
#include "raster/ras_vcgen_stroke.h"

namespace ras {

void vcgen_stroke::remove_all()
{
    m_src.remove_all();
    m_status = initial;
}

void vcgen_stroke::add_vertex(double x, double y, unsigned cmd)
{
    m_status = initial;
    m_src.add_vertex(x, y, cmd);
}

void vcgen_stroke::rewind(unsigned)
{
    if (m_status == initial) {
        m_src.finish(m_shorten);
        if (m_src.vertices.size() < 3) m_src.closed = 0;
    }
    m_status = ready;
    m_src_vertex = 0;
    m_out_vertex = 0;
}

unsigned vcgen_stroke::next_vertex(double* x, double* y)
{
    unsigned cmd = path_cmd_line_to;
    while (!is_stop(cmd)) {
        switch (m_status) {
        case initial:
            rewind(0);
            [[fallthrough]];

        case ready:
            if (m_src.vertices.size() < 2u + unsigned(m_src.closed != 0)) {
                cmd = path_cmd_stop;
                break;
            }
            m_status = m_src.closed ? outline1 : cap1;
            cmd = path_cmd_move_to;
            m_src_vertex = 0;
            m_out_vertex = 0;
            break;

        case cap1:
            stroke_calc_cap(m_out_vertices, m_src.vertices[0], m_src.vertices[1], m_src.vertices[0].dist,
                            m_line_cap, m_width, m_cap_step);
            m_src_vertex = 1;
            m_prev_status = outline1;
            m_status = out_vertices;
            m_out_vertex = 0;
            break;

        case cap2: {
            unsigned last = m_src.vertices.size() - 1;
            stroke_calc_cap(m_out_vertices, m_src.vertices[last], m_src.vertices[last - 1],
                            m_src.vertices[last - 1].dist, m_line_cap, m_width, m_cap_step);
            m_prev_status = outline2;
            m_status = out_vertices;
            m_out_vertex = 0;
            break;
        }

        case outline1:
            if (m_src.closed) {
                if (m_src_vertex >= m_src.vertices.size()) {
                    m_prev_status = close_first;
                    m_status = end_poly1;
                    break;
                }
            } else if (m_src_vertex >= m_src.vertices.size() - 1) {
                m_status = cap2;
                break;
            }
            stroke_calc_join(m_out_vertices, m_src.vertices.prev(m_src_vertex), m_src.vertices.curr(m_src_vertex),
                             m_src.vertices.next(m_src_vertex), m_src.vertices.prev(m_src_vertex).dist,
                             m_src.vertices.curr(m_src_vertex).dist, m_width, m_line_join, m_inner_join,
                             m_miter_limit, m_inner_miter_limit, m_join_step);
            ++m_src_vertex;
            m_prev_status = m_status;
            m_status = out_vertices;
            m_out_vertex = 0;
            break;

        case close_first:
            m_status = outline2;
            cmd = path_cmd_move_to;
            [[fallthrough]];

        case outline2:
            if (m_src_vertex <= unsigned(m_src.closed == 0)) {
                m_status = end_poly2;
                m_prev_status = stop;
                break;
            }
            --m_src_vertex;
            stroke_calc_join(m_out_vertices, m_src.vertices.next(m_src_vertex), m_src.vertices.curr(m_src_vertex),
                             m_src.vertices.prev(m_src_vertex), m_src.vertices.curr(m_src_vertex).dist,
                             m_src.vertices.prev(m_src_vertex).dist, m_width, m_line_join, m_inner_join,
                             m_miter_limit, m_inner_miter_limit, m_join_step);
            m_prev_status = m_status;
            m_status = out_vertices;
            m_out_vertex = 0;
            break;

        case out_vertices:
            if (m_out_vertex >= m_out_vertices.size()) {
                m_status = m_prev_status;
            } else {
                const point_d& c = m_out_vertices[m_out_vertex++];
                *x = c.x;
                *y = c.y;
                return cmd;
            }
            break;

        case end_poly1:
            m_status = m_prev_status;
            return path_cmd_end_poly | path_flags_close | path_flags_ccw;

        case end_poly2:
            m_status = m_prev_status;
            return path_cmd_end_poly | path_flags_close | path_flags_cw;

        case stop:
            cmd = path_cmd_stop;
            break;
        }
    }
    return cmd;
}

} // namespace ras
