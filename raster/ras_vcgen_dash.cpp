// The dash generator's pattern walk (see ras_vcgen_dash.h).
#include "raster/ras_vcgen_dash.h"

#include <cmath>


namespace ras {

// Walks the collected sub-path and the dash pattern side by side, yielding one vertex a call. The
// pattern position is an entry index plus the length already used of that entry; rewind and
// remove_all leave it alone, which lets a negative offset run on across sub-paths. Such an offset
// has to be set after the pattern is complete, because only dash_start applies it, while vertex()
// applies the others at each start.
void vcgen_dash::remove_all_dashes()
{
    m_total_dash_len = 0.0;
    m_num_dashes = 0;
    m_negative = false;
    m_curr_dash_start = 0.0;
    m_curr_dash = 0;
}

void vcgen_dash::add_dash(double dash_len, double gap_len)
{
    if (m_num_dashes >= max_dashes) return;
    m_total_dash_len += dash_len + gap_len;
    // Dashes land on even indexes and gaps on odd ones; vertex() tells them apart by that parity.
    m_dashes[m_num_dashes++] = dash_len;
    m_dashes[m_num_dashes++] = gap_len;
    // Not (>= 0) so that a NaN length disqualifies the pattern as well.
    if (!(dash_len >= 0.0) || !(gap_len >= 0.0)) m_negative = true;
}

void vcgen_dash::dash_start(double ds)
{
    m_dash_start = ds;
    calc_dash_start(std::fabs(ds));
}

void vcgen_dash::calc_dash_start(double ds)
{
    m_curr_dash = 0;
    m_curr_dash_start = 0.0;
    // Without a pattern the walk below would never end (or read unset lengths).
    if (!has_pattern()) return;
    // Whole turns of the pattern change nothing; dropping them keeps a huge offset from taking
    // as many steps.
    if (ds > m_total_dash_len) ds = std::fmod(ds, m_total_dash_len);
    while (ds > 0.0) {
        // With the pattern 5, 3 and ds = 6, the dash takes 5 and the walk ends 1 into the gap:
        // m_curr_dash = 1, m_curr_dash_start = 1.
        if (ds > m_dashes[m_curr_dash]) {
            ds -= m_dashes[m_curr_dash];
            ++m_curr_dash;
            m_curr_dash_start = 0.0;
            if (m_curr_dash >= m_num_dashes) m_curr_dash = 0;
        } else {
            m_curr_dash_start = ds;
            ds = 0.0;
        }
    }
}

void vcgen_dash::remove_all()
{
    m_src.remove_all();
    m_status = initial;
}

void vcgen_dash::add_vertex(double x, double y, unsigned cmd)
{
    m_status = initial;
    m_src.add_vertex(x, y, cmd);
}

void vcgen_dash::rewind(unsigned)
{
    // Only newly collected vertices are finished; a repeated rewind replays them as they are.
    if (m_status == initial) m_src.finish(m_shorten);
    m_status = ready;
    m_src_vertex = 0;
}

unsigned vcgen_dash::vertex(double* x, double* y)
{
    unsigned cmd = path_cmd_move_to;
    while (!is_stop(cmd)) {
        switch (m_status) {
        case initial:
            rewind(0);
            [[fallthrough]];

        case ready:
            if (!has_pattern() || m_src.vertices.size() < 2) {
                cmd = path_cmd_stop;
                break;
            }
            m_status = polyline;
            m_src_vertex = 1;
            // These pointers reach into m_src; add_vertex and remove_all reset the status, so they
            // are taken afresh before the next use.
            m_v1 = &m_src.vertices[0];
            m_v2 = &m_src.vertices[1];
            m_curr_rest = m_v1->dist;
            *x = m_v1->x;
            *y = m_v1->y;
            if (m_dash_start >= 0.0) calc_dash_start(m_dash_start);
            return path_cmd_move_to;

        case polyline: {
            double dash_rest = m_dashes[m_curr_dash] - m_curr_dash_start;
            // A gap ends at this point when the current entry is a gap.
            cmd = (m_curr_dash & 1) ? path_cmd_move_to : path_cmd_line_to;
            // A segment of 10 with the pattern 5, 3 gives line_to at 5 (rest 5), move_to at 8
            // (rest 2), then line_to at the vertex with 2 of the next dash used.
            if (m_curr_rest > dash_rest) {
                m_curr_rest -= dash_rest;
                ++m_curr_dash;
                if (m_curr_dash >= m_num_dashes) m_curr_dash = 0;
                m_curr_dash_start = 0.0;
                *x = m_v2->x - (m_v2->x - m_v1->x) * m_curr_rest / m_v1->dist;
                *y = m_v2->y - (m_v2->y - m_v1->y) * m_curr_rest / m_v1->dist;
            } else {
                m_curr_dash_start += m_curr_rest;
                *x = m_v2->x;
                *y = m_v2->y;
                ++m_src_vertex;
                m_v1 = m_v2;
                m_curr_rest = m_v1->dist;
                if (m_src.closed) {
                    // A closed path has one more segment, back to vertex 0: with 3 vertices, index
                    // 3 still selects that segment and 4 stops.
                    if (m_src_vertex > m_src.vertices.size()) {
                        m_status = stop;
                    } else {
                        m_v2 = &m_src.vertices[m_src_vertex >= m_src.vertices.size() ? 0 : m_src_vertex];
                    }
                } else {
                    if (m_src_vertex >= m_src.vertices.size()) m_status = stop;
                    else m_v2 = &m_src.vertices[m_src_vertex];
                }
            }
            return cmd;
        }

        case stop:
            cmd = path_cmd_stop;
            break;
        }
    }
    return path_cmd_stop;
}

} // namespace ras
