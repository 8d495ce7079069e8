#include "raster/ras_span_gradient.h"

namespace ras {

void gradient_radial_focus_clamped::update_values()
{
    m_r2 = double(m_r) * m_r;
    const double dist = std::sqrt(double(m_fx) * m_fx + double(m_fy) * m_fy);
    const double lim = m_r * 0.99;
    if (dist > lim) {
        const double a = std::atan2(double(m_fy), double(m_fx));
        m_fx = itrunc(lim * std::cos(a));
        m_fy = itrunc(lim * std::sin(a));
    }
    const double t = m_r2 - double(m_fx) * m_fx - double(m_fy) * m_fy;
    m_trivial = t > 0.0 ? std::sqrt(t) : 0.0;
}

int gradient_radial_focus_clamped::calculate(int x, int y, int) const
{
    // Without a circle there is no ray end to measure against: every pixel is at the focus.
    if (m_r <= 0) return 0;
    double sx, sy;
    if (x == m_fx) {
        sx = m_fx;
        sy = y > m_fy ? m_trivial : -m_trivial;
    } else {
        const double slope = double(y - std::int64_t(m_fy)) / double(x - std::int64_t(m_fx));
        const double yint = y - slope * x;
        const double a = slope * slope + 1.0;
        const double b = 2.0 * slope * yint;
        const double c = yint * yint - m_r2;
        const double disc = b * b - 4.0 * a * c;
        const double det = disc > 0.0 ? std::sqrt(disc) : 0.0;
        sx = x < m_fx ? (-b - det) / (2.0 * a) : (-b + det) / (2.0 * a);
        sy = slope * sx + yint;
    }
    sx -= m_fx;
    sy -= m_fy;
    const double to_circle = sx * sx + sy * sy;
    const double dx = double(x) - m_fx, dy = double(y) - m_fy;
    const double to_focus = dx * dx + dy * dy;
    if (!(to_circle > 0.0)) return 0;
    return itrunc(std::sqrt(to_focus / to_circle) * m_r);
}

void gradient_radial_focus::update_values()
{
    m_r2 = double(m_r) * m_r;
    m_fx2 = double(m_fx) * m_fx;
    m_fy2 = double(m_fy) * m_fy;
    double e = m_r2 - (m_fx2 + m_fy2);
    if (e == 0.0) {
        // A focus exactly on the circle would divide by zero: one unit toward the centre.
        if (m_fx) m_fx += m_fx > 0 ? -1 : 1;
        if (m_fy) m_fy += m_fy > 0 ? -1 : 1;
        m_fx2 = double(m_fx) * m_fx;
        m_fy2 = double(m_fy) * m_fy;
        e = m_r2 - (m_fx2 + m_fy2);
    }
    m_mul = e != 0.0 ? m_r / e : 0.0;
}

int gradient_radial_focus::calculate(int x, int y, int) const
{
    // A radius of 0 (or less) leaves no circle: the value is 0 everywhere instead of 0 / 0.
    if (m_r <= 0) return 0;
    const double dx = double(x) - m_fx;
    const double dy = double(y) - m_fy;
    const double d2 = dx * m_fy - dy * m_fx;
    const double d3 = m_r2 * (dx * dx + dy * dy) - d2 * d2;
    return iround((std::sqrt(std::fabs(d3)) + dx * m_fx + dy * m_fy) * m_mul);
}

} // namespace ras
