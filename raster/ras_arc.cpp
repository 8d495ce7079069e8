// The polyline arc (see ras_arc.h).
#include "raster/ras_arc.h"

namespace ras {

namespace {

constexpr double two_pi = 2.0 * pi;

// v reduced to one turn, 0 ≤ r < 2π; 0 for a value too large to have a meaningful remainder.
double turn_remainder(double v)
{
    if (!std::isfinite(v)) return 0.0;
    double r = std::fmod(v, two_pi);
    if (r < 0.0) r += two_pi;
    return r;
}

} // namespace

arc::arc(double x, double y, double rx, double ry, double a1, double a2, bool ccw)
    : m_x(x), m_y(y), m_rx(rx), m_ry(ry)
{
    normalize(a1, a2, ccw);
}

void arc::init(double x, double y, double rx, double ry, double a1, double a2, bool ccw)
{
    m_x = x;
    m_y = y;
    m_rx = rx;
    m_ry = ry;
    normalize(a1, a2, ccw);
}

void arc::approximation_scale(double s)
{
    m_scale = s;
    if (m_initialized) normalize(m_start, m_end, m_ccw);
}

void arc::rewind(unsigned)
{
    m_path_cmd = m_initialized ? path_cmd_move_to : path_cmd_stop;
    m_angle = m_start;
}

void arc::normalize(double a1, double a2, bool ccw)
{
    double ra = (std::fabs(m_rx) + std::fabs(m_ry)) / 2;
    m_da = arc_step(ra, m_scale);
    m_ccw = ccw;
    if (!std::isfinite(m_x) || !std::isfinite(m_y) || !std::isfinite(m_rx) || !std::isfinite(m_ry) ||
        !std::isfinite(a1) || !std::isfinite(a2)) {
        m_initialized = false;
        m_path_cmd = path_cmd_stop;
        m_start = m_end = m_angle = 0.0;
        return;
    }

    if (std::fabs(a1) > 2.0 * two_pi || std::fabs(a2) > 2.0 * two_pi) {
        // Far-off angles: counting whole turns one at a time could take forever, and a start
        // many turns out would swallow a step of da in its rounding. The sweep in the drawing
        // direction is found with exact remainders, and the start reduced to within one turn.
        double sweep = ccw ? a2 - a1 : a1 - a2;
        if (sweep >= two_pi) {
            sweep = two_pi;
        } else if (sweep < 0.0) {
            double r1 = std::fmod(a1, two_pi);
            double r2 = std::fmod(a2, two_pi);
            sweep = turn_remainder(ccw ? r2 - r1 : r1 - r2);
        }
        a1 = std::fmod(a1, two_pi);
        a2 = ccw ? a1 + sweep : a1 - sweep;
    } else if (ccw) {
        while (a2 < a1) a2 += two_pi;  // both within two turns of 0: a few additions at most
        if (a2 > a1 + two_pi) a2 = a1 + two_pi;
    } else {
        while (a1 < a2) a1 += two_pi;
        if (a2 < a1 - two_pi) a2 = a1 - two_pi;
    }
    if (!ccw) m_da = -m_da;
    m_start = a1;
    m_end = a2;
    m_initialized = true;
}

} // namespace ras
