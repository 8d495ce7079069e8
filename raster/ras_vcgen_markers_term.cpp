// Collecting and reading back the ends of sub-paths (see ras_vcgen_markers_term.h).
#include "raster/ras_vcgen_markers_term.h"

#include "raster/ras_basics.h"

namespace ras {

void vcgen_markers_term::add_vertex(double x, double y, unsigned cmd)
{
    const unsigned n = m_markers.size();
    if (is_move_to(cmd)) {
        // An odd count: the previous move_to got no vertex after it and is replaced.
        if (n & 1) m_markers.modify_last(point_d(x, y));
        else m_markers.add(point_d(x, y));
    } else if (is_vertex(cmd)) {
        if (n & 1) {
            // The first segment: start, second, second, start.
            point_d start = m_markers[n - 1];
            m_markers.add(point_d(x, y));
            m_markers.add(point_d(x, y));
            m_markers.add(start);
        } else if (n) {
            // Further vertices: the last pair becomes (new end, previous vertex).
            m_markers[n - 1] = m_markers[n - 2];
            m_markers[n - 2] = point_d(x, y);
        }
    }
}

unsigned vcgen_markers_term::vertex(double* x, double* y)
{
    if (m_curr_id > 2 || m_curr_idx >= m_markers.size()) return path_cmd_stop;
    const point_d& c = m_markers[m_curr_idx];
    *x = c.x;
    *y = c.y;
    if (m_curr_idx & 1) {
        m_curr_idx += 3;
        return path_cmd_line_to;
    }
    ++m_curr_idx;
    return path_cmd_move_to;
}

} // namespace ras
