// The stroke generator's state machine (see ras_vcgen_stroke.h).
#include "raster/ras_vcgen_stroke.h"

namespace ras {

// Turns the collected sub-path into outline polygons, one vertex per call. A clear or a new vertex
// puts the state back to initial, and the next rewind or read finishes the source before the open
// or closed route is picked. The cap and outline states fill one point buffer and leave in
// m_prev_status the state to resume; out_vertices hands the points out until the buffer is spent.
void vcgen_stroke::remove_all()
{
    m_src.remove_all();
    m_status = initial;
}

void vcgen_stroke::rewind(unsigned)
{
    // Only the first rewind after a change finishes the source; a later one rereads the same
    // vertices, so m_shorten is not applied twice.
    if (m_status == initial) {
        m_src.finish(m_shorten);
        if (m_src.vertices.size() < 3) m_src.closed = 0;
    }
    m_status = ready;
    m_src_vertex = 0;
    m_out_vertex = 0;
}

void vcgen_stroke::join(const vertex_dist& p0, const vertex_dist& p1, const vertex_dist& p2, double len1,
                        double len2)
{
    double dx1, dy1;
    // Consecutive joins of a run share a segment, so the offsets one leaves by are those the next
    // enters by. The flag must be cleared wherever a new run starts.
    if (m_leave_valid) {
        dx1 = m_leave_dx;
        dy1 = m_leave_dy;
    } else {
        dx1 = stroke_offset(m_width, p0.y, p1.y, len1);
        dy1 = stroke_offset(m_width, p0.x, p1.x, len1);
    }
    double dx2 = stroke_offset(m_width, p1.y, p2.y, len2);
    double dy2 = stroke_offset(m_width, p1.x, p2.x, len2);
    m_leave_dx = dx2;
    m_leave_dy = dy2;
    m_leave_valid = true;
    stroke_calc_join(m_out_vertices, p0, p1, p2, len1, len2, dx1, dy1, dx2, dy2, m_width, m_line_join,
                     m_inner_join, m_miter_limit, m_inner_miter_limit, m_join_step);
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
            // cmd outlives the passes that return nothing, so this move_to goes out with the first
            // point of the cap or join.
            cmd = path_cmd_move_to;
            m_src_vertex = 0;
            m_out_vertex = 0;
            m_leave_valid = false;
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
            m_leave_valid = false;  // the way back starts a new run of joins
            unsigned last = m_src.vertices.size() - 1;
            stroke_calc_cap(m_out_vertices, m_src.vertices[last], m_src.vertices[last - 1],
                            m_src.vertices[last - 1].dist, m_line_cap, m_width, m_cap_step);
            m_prev_status = outline2;
            m_status = out_vertices;
            m_out_vertex = 0;
            break;
        }

        case outline1:
            // Of four vertices, a closed path joins at 0 to 3 and leaves with m_src_vertex at 4;
            // an open one joins at 1 and 2 and goes to cap2 at 3.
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
            {
                const vertex_dist& prev = m_src.vertices[before(m_src_vertex)];
                const vertex_dist& curr = m_src.vertices[m_src_vertex];
                join(prev, curr, m_src.vertices[after(m_src_vertex)], prev.dist, curr.dist);
            }
            ++m_src_vertex;
            m_prev_status = m_status;
            m_status = out_vertices;
            m_out_vertex = 0;
            break;

        case close_first:
            // Set before the fall-through, so that the join below resumes at outline2 and the
            // move_to is not repeated.
            m_status = outline2;
            cmd = path_cmd_move_to;
            m_leave_valid = false;
            [[fallthrough]];

        case outline2:
            // Counts down from where the way out ended: of four vertices, a closed path joins at 3
            // to 0, an open one at 2 and 1, as vertex 0 has its cap.
            if (m_src_vertex <= unsigned(m_src.closed == 0)) {
                m_status = end_poly2;
                m_prev_status = stop;
                break;
            }
            --m_src_vertex;
            {
                const vertex_dist& prev = m_src.vertices[before(m_src_vertex)];
                const vertex_dist& curr = m_src.vertices[m_src_vertex];
                // Walking backwards swaps the lengths too: dist belongs to the segment after a
                // vertex, so curr.dist measures the side entered.
                join(m_src.vertices[after(m_src_vertex)], curr, prev, curr.dist, prev.dist);
            }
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
            // The state stays at stop, so further reads return stop until a rewind, a clear or a
            // new vertex.
            cmd = path_cmd_stop;
            break;
        }
    }
    return cmd;
}

} // namespace ras
