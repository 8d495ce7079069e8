// The lens transform of a transformation-stack entry: a disc around a centre magnified, the
// plane outside it pushed outwards to stay continuous.
#pragma once

#include <cmath>

namespace ras {

class trans_warp_magnifier {
public:
    trans_warp_magnifier() = default;

    void center(double x, double y)
    {
        m_xc = x;
        m_yc = y;
    }
    void magnification(double m) { m_magn = m; }
    void radius(double r) { m_radius = r; }
    double xc() const { return m_xc; }
    double yc() const { return m_yc; }
    double get_magnification() const { return m_magn; }
    double get_radius() const { return m_radius; }

    // Inside the radius distances from the centre grow by magn; outside, each point moves out by
    // radius·(magn − 1). The centre itself stays (no division by its zero distance).
    void transform(double* x, double* y) const { map(m_xc, m_yc, m_magn, m_radius, x, y); }
    // The same lens with 1/magn and radius·magn undoes it.
    void inverse_transform(double* x, double* y) const
    {
        map(m_xc, m_yc, 1.0 / m_magn, m_radius * m_magn, x, y);
    }

private:
    static void map(double xc, double yc, double magn, double radius, double* x, double* y)
    {
        double dx = *x - xc;
        double dy = *y - yc;
        double r = std::sqrt(dx * dx + dy * dy);
        if (r < radius) {
            *x = xc + dx * magn;
            *y = yc + dy * magn;
            return;
        }
        if (r == 0.0) return;
        double m = (r + radius * (magn - 1.0)) / r;
        *x = xc + dx * m;
        *y = yc + dy * m;
    }

    double m_xc = 0.0, m_yc = 0.0;
    double m_magn = 1.0;
    double m_radius = 1.0;
};

} // namespace ras
