// Operand collection, the clip and the read-out of the polygon boolean converter (see
// ras_conv_pclip.h).
#include "raster/ras_conv_pclip.h"

#include <cstring>

namespace ras {

// Clears m_failed once for both operands: a failure met while collecting the first must last
// through the second until combine() looks at it.
void conv_pclip_base::begin()
{
    pclip_free_polygon(m_result);
    m_failed = false;
    m_status = status_move_to;
    m_contour = -1;
    m_vertex = -1;
}

void conv_pclip_base::free_contours()
{
    // Arrays listed here still belong to the accumulator. finish_contours() empties the list once
    // a polygon has taken them over, so none is freed twice.
    for (unsigned i = 0; i < m_contour_accumulator.size(); ++i) ras_free(m_contour_accumulator[i].vertices);
    m_contour_accumulator.remove_all();
}

void conv_pclip_base::start_contours()
{
    free_contours();
    m_vertex_accumulator.remove_all();
    m_started = false;
    m_start_x = m_start_y = 0.0;
    m_out_of_memory = false;
}

void conv_pclip_base::add_command(double x, double y, unsigned cmd)
{
    if (is_vertex(cmd)) {
        if (is_move_to(cmd)) {
            // end_contour() fills the last header and reads the shared vertex accumulator, so the
            // previous contour must be completed before a new header is added and the vertices are
            // cleared.
            if (m_started) end_contour();
            if (!m_contour_accumulator.add(contour_header{0, 0, nullptr})) m_out_of_memory = true;
            m_vertex_accumulator.remove_all();
            m_start_x = x;
            m_start_y = y;
        }
        if (!m_vertex_accumulator.add(pclip_vertex{x, y})) m_out_of_memory = true;
        m_started = true;
    } else if (is_end_poly(cmd)) {
        // The orientation flags are not used: the clipper works out inside and outside itself.
        if (m_started && is_closed(cmd)) {
            // A triangle of three points closed this way is stored with four vertices, the last
            // equal to the first.
            if (!m_vertex_accumulator.add(pclip_vertex{m_start_x, m_start_y})) m_out_of_memory = true;
        }
    }
}

void conv_pclip_base::end_contour()
{
    // Vertices that came before any move_to have no header to go to, so they never reach the
    // polygon.
    if (m_contour_accumulator.size() == 0) return;
    contour_header& h = m_contour_accumulator.last();
    const unsigned n = m_vertex_accumulator.size();
    if (n > 2) {
        pclip_vertex* v = nullptr;
        // The accumulator is reused for the next contour, so the points get an array of their own.
        // On failure the header keeps its zero count and null pointer, and the flag makes
        // finish_contours() give up the whole operand.
        if (!ras_alloc_array(v, n)) {
            m_out_of_memory = true;
            return;
        }
        for (unsigned i = 0; i < n; ++i) v[i] = m_vertex_accumulator[i];
        h.num_vertices = int(n);
        h.hole = 0;
        h.vertices = v;
    } else {
        // Two points enclose nothing: the contour stays, empty, and the clipper passes over it.
        m_vertex_accumulator.remove_last();
    }
}

void conv_pclip_base::finish_contours(pclip_polygon& polygon)
{
    // No move_to follows the last contour to complete it, so that is done here.
    if (m_started) end_contour();
    pclip_free_polygon(polygon);
    const unsigned n = m_contour_accumulator.size();
    // A polygon missing some of its contours would clip to a wrong shape: without room for all
    // of them the whole operation gives nothing.
    if (m_out_of_memory || (n && !ras_alloc_array(polygon.contour, n))) {
        m_failed = true;
        free_contours();
        return;
    }
    // A source without contours is not a failure: the operand stays empty and the clip still runs.
    if (n == 0) return;
    polygon.num_contours = int(n);
    for (unsigned i = 0; i < n; ++i) {
        polygon.contour[i].num_vertices = m_contour_accumulator[i].num_vertices;
        polygon.contour[i].vertex = m_contour_accumulator[i].vertices;
    }
    // Ownership of the vertex arrays moved to the polygon.
    m_contour_accumulator.remove_all();
}

void conv_pclip_base::combine()
{
    // After a failed operand the result is still the empty one left by begin(), so vertex()
    // returns stop at once.
    if (!m_failed) {
        try {
            switch (m_operation) {
            case pclip_op_or:
                pclip_polygon_clip(pclip_union, m_poly_a, m_poly_b, m_result);
                break;
            case pclip_op_and:
                pclip_polygon_clip(pclip_int, m_poly_a, m_poly_b, m_result);
                break;
            case pclip_op_xor:
                pclip_polygon_clip(pclip_xor, m_poly_a, m_poly_b, m_result);
                break;
            case pclip_op_a_minus_b:
                pclip_polygon_clip(pclip_diff, m_poly_a, m_poly_b, m_result);
                break;
            case pclip_op_b_minus_a:
                pclip_polygon_clip(pclip_diff, m_poly_b, m_poly_a, m_result);
                break;
            // An unknown operation number leaves the result empty without setting m_failed.
            default:
                break;
            }
        } catch (const pclip_error&) {
            // The clipper's only failure is memory; the converter then yields nothing.
            pclip_free_polygon(m_result);
            m_failed = true;
        }
    }
    m_status = status_move_to;
    m_contour = -1;
    m_vertex = -1;
}

// m_contour and m_vertex index what was handed out last, hence -1 before the first. A contour of
// three vertices comes out as move_to, line_to, line_to and a closing end_poly; x and y are left
// unwritten for end_poly and stop.
unsigned conv_pclip_base::vertex(double* x, double* y)
{
    if (m_status == status_move_to) {
        // The status does not change here, so further calls keep returning stop until the next
        // rewind.
        if (m_contour + 1 >= m_result.num_contours) return path_cmd_stop;
        ++m_contour;
        m_vertex = -1;
        const pclip_vertex_list& c = m_result.contour[m_contour];
        if (m_vertex + 1 < c.num_vertices) {
            ++m_vertex;
            *x = c.vertex[m_vertex].x;
            *y = c.vertex[m_vertex].y;
            m_status = status_line_to;
            return path_cmd_move_to;
        }
        m_status = status_stop;
        return path_cmd_end_poly | path_flags_close;
    }
    if (m_contour < 0 || m_contour >= m_result.num_contours) return path_cmd_stop;
    const pclip_vertex_list& c = m_result.contour[m_contour];
    if (m_vertex + 1 < c.num_vertices) {
        ++m_vertex;
        *x = c.vertex[m_vertex].x;
        *y = c.vertex[m_vertex].y;
        return path_cmd_line_to;
    }
    // The next call moves on to the following contour, or finds none and returns stop.
    m_status = status_move_to;
    return path_cmd_end_poly | path_flags_close;
}

} // namespace ras
