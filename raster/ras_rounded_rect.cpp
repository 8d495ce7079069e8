// The rounded rectangle (see ras_rounded_rect.h).
#include "raster/ras_rounded_rect.h"

#include <cmath>

namespace ras {

// Turns a rectangle and its corner radii into one closed contour, handed out a vertex at a time.
// Set the rectangle and radii first, then call normalize_radius if the radii may be too large,
// since neither rewind nor vertex does it. rewind checks the numbers and sets m_status, which
// vertex advances while a single shared arc serves the corners in turn.
void rounded_rect::rect(double x1, double y1, double x2, double y2)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    if (x1 > x2) {
        m_x1 = x2;
        m_x2 = x1;
    }
    if (y1 > y2) {
        m_y1 = y2;
        m_y2 = y1;
    }
}

void rounded_rect::radius(double rx1, double ry1, double rx2, double ry2, double rx3, double ry3,
                          double rx4, double ry4)
{
    m_rx1 = rx1;
    m_ry1 = ry1;
    m_rx2 = rx2;
    m_ry2 = ry2;
    m_rx3 = rx3;
    m_ry3 = ry3;
    m_rx4 = rx4;
    m_ry4 = ry4;
}

void rounded_rect::normalize_radius()
{
    double dx = std::fabs(m_x2 - m_x1);
    double dy = std::fabs(m_y2 - m_y1);

    // The largest k that makes every pair of neighbouring radii fit its edge; pairs that sum to
    // 0 fit any edge.
    double k = 1.0;
    // k only shrinks, so an edge that already fits keeps fitting. Width 100 with radii 80 and 120
    // gives k = 100 / 200 = 0.5, hence 40 and 60; a zero edge with nonzero radii gives k = 0.
    auto fit = [&k](double edge, double r1, double r2) {
        double sum = std::fabs(r1) + std::fabs(r2);
        if (sum > 0.0 && edge < k * sum) k = edge / sum;
    };
    fit(dx, m_rx1, m_rx2);
    fit(dx, m_rx4, m_rx3);
    fit(dy, m_ry1, m_ry4);
    fit(dy, m_ry2, m_ry3);

    if (k < 1.0) {
        m_rx1 *= k;
        m_ry1 *= k;
        m_rx2 *= k;
        m_ry2 *= k;
        m_rx3 *= k;
        m_ry3 *= k;
        m_rx4 *= k;
        m_ry4 *= k;
    }
}

void rounded_rect::rewind(unsigned)
{
    // One infinity or NaN among the terms makes the whole sum non-finite; state 9 matches no case
    // in vertex, which then returns stop.
    double sum = m_x1 + m_y1 + m_x2 + m_y2 + m_rx1 + m_ry1 + m_rx2 + m_ry2 + m_rx3 + m_ry3 + m_rx4 + m_ry4;
    m_status = std::isfinite(sum) ? 0 : 9;
}

unsigned rounded_rect::vertex(double* x, double* y)
{
    unsigned cmd = path_cmd_stop;
    // Even states up to 6 set up a corner's arc, odd ones drain it. Falling through lets the call
    // that exhausts one arc return the next arc's first vertex.
    switch (m_status) {
    case 0:
        m_arc.init(m_x1 + m_rx1, m_y1 + m_ry1, m_rx1, m_ry1, pi, pi + pi * 0.5);
        m_arc.rewind(0);
        m_status++;
        [[fallthrough]];
    case 1:
        cmd = m_arc.vertex(x, y);
        if (!is_stop(cmd)) return cmd;
        m_status++;
        [[fallthrough]];
    case 2:
        m_arc.init(m_x2 - m_rx2, m_y1 + m_ry2, m_rx2, m_ry2, pi + pi * 0.5, 0.0);
        m_arc.rewind(0);
        m_status++;
        [[fallthrough]];
    case 3:
        cmd = m_arc.vertex(x, y);
        // The arc's own command is replaced so that its first point joins the contour instead of
        // starting another.
        if (!is_stop(cmd)) return path_cmd_line_to;
        m_status++;
        [[fallthrough]];
    case 4:
        m_arc.init(m_x2 - m_rx3, m_y2 - m_ry3, m_rx3, m_ry3, 0.0, pi * 0.5);
        m_arc.rewind(0);
        m_status++;
        [[fallthrough]];
    case 5:
        cmd = m_arc.vertex(x, y);
        if (!is_stop(cmd)) return path_cmd_line_to;
        m_status++;
        [[fallthrough]];
    case 6:
        m_arc.init(m_x1 + m_rx4, m_y2 - m_ry4, m_rx4, m_ry4, pi * 0.5, pi);
        m_arc.rewind(0);
        m_status++;
        [[fallthrough]];
    case 7:
        cmd = m_arc.vertex(x, y);
        if (!is_stop(cmd)) return path_cmd_line_to;
        m_status++;
        [[fallthrough]];
    case 8:
        cmd = path_cmd_end_poly | path_flags_close | path_flags_ccw;
        m_status++;
        break;
    }
    return cmd;
}

} // namespace ras
