// Measuring a path and finding points along it (see ras_trans_single_path.h).
#include "raster/ras_trans_single_path.h"

namespace ras {

void measured_path::move_to(double x, double y)
{
    if (m_status == initial) {
        m_vertices.modify_last(vertex_dist(x, y));
        m_status = making_path;
    } else {
        line_to(x, y);
    }
}

void measured_path::line_to(double x, double y)
{
    if (m_status == making_path) m_vertices.add(vertex_dist(x, y));
}

void measured_path::finalize()
{
    if (m_status != making_path || m_vertices.size() <= 1) return;
    m_vertices.close(false);
    // All vertices coincided: there is nothing to measure along, and a ready path of one vertex
    // would read past it. Points stay where they are, as before finalisation.
    if (m_vertices.size() < 2) return;

    unsigned n = m_vertices.size();
    if (n > 2 && m_vertices[n - 2].dist * 10.0 < m_vertices[n - 3].dist) {
        // A very short last segment would give the end of the text a wild direction: merge it
        // into the one before.
        double d = m_vertices[n - 3].dist + m_vertices[n - 2].dist;
        m_vertices[n - 2] = m_vertices[n - 1];
        m_vertices.remove_last();
        m_vertices[n - 3].dist = d;
        n = m_vertices.size();
    }

    double dist = 0.0;
    for (unsigned i = 0; i < n; ++i) {
        double d = m_vertices[i].dist;
        m_vertices[i].dist = dist;
        dist += d;
    }
    m_kindex = (n - 1) / m_vertices[n - 1].dist;
    m_status = ready;
}

measured_path::point_on measured_path::at(double x, bool preserve_x_scale) const
{
    const unsigned n = m_vertices.size();
    double x1, y1, dx, dy, d, dd;
    if (x < 0.0) {
        x1 = m_vertices[0].x;
        y1 = m_vertices[0].y;
        dx = m_vertices[1].x - x1;
        dy = m_vertices[1].y - y1;
        dd = m_vertices[1].dist - m_vertices[0].dist;
        d = x;
    } else if (x > m_vertices[n - 1].dist) {
        unsigned i = n - 2, j = n - 1;
        x1 = m_vertices[j].x;
        y1 = m_vertices[j].y;
        dx = x1 - m_vertices[i].x;
        dy = y1 - m_vertices[i].y;
        dd = m_vertices[j].dist - m_vertices[i].dist;
        d = x - m_vertices[j].dist;
    } else {
        unsigned i = 0, j = n - 1;
        if (preserve_x_scale) {
            while (j - i > 1) {
                unsigned k = (i + j) >> 1;
                if (x < m_vertices[k].dist) j = k;
                else i = k;
            }
            d = x - m_vertices[i].dist;
            dd = m_vertices[j].dist - m_vertices[i].dist;
        } else {
            // x at the very end gives index n − 1 (and rounding may give a little more), which
            // has no segment after it: stay on the last segment.
            double k = x * m_kindex;
            i = unsigned(itrunc(k));
            if (i > n - 2) i = n - 2;
            j = i + 1;
            dd = m_vertices[j].dist - m_vertices[i].dist;
            d = (k - i) * dd;
        }
        x1 = m_vertices[i].x;
        y1 = m_vertices[i].y;
        dx = m_vertices[j].x - x1;
        dy = m_vertices[j].y - y1;
    }
    return {x1 + dx * d / dd, y1 + dy * d / dd, dx, dy, dd};
}

} // namespace ras
