// Line intersection and the Bessel function of the rasterizer's math helpers.
#include "raster/ras_math.h"

#include <cmath>

namespace ras {

bool calc_intersection(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                       double dy, double* x, double* y)
{
    double den = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
    // Written as "not at least" so that a NaN determinant counts as parallel too.
    if (!(std::fabs(den) >= 1e-30)) return false;
    double r = ((ay - cy) * (dx - cx) - (ax - cx) * (dy - cy)) / den;
    *x = ax + r * (bx - ax);
    *y = ay + r * (by - ay);
    return true;
}

double besj(double x, int n)
{
    if (n < 0 || !std::isfinite(x)) return 0.0;
    double ax = std::fabs(x);
    if (ax <= 1e-6) return n == 0 ? 1.0 : 0.0;

    // The recurrence starts about 1.4 |x| terms up, so its cost grows with |x|. The image filters
    // stay within a few units; far out the library's asymptotic form is used instead of a loop
    // of millions of steps.
    if (ax > 1e4) {
        double j = std::cyl_bessel_j(static_cast<double>(n), ax);
        return (x < 0 && (n & 1)) ? -j : j;
    }

    int m1 = static_cast<int>(ax) + 6;
    if (ax > 5) m1 = static_cast<int>(std::fabs(1.4 * x + 60.0 / x));
    int m2 = static_cast<int>(n + 2 + ax / 4);
    if (m1 > m2) m2 = m1;

    double b1 = 0.0;
    // Each round starts the recurrence three terms further up until two rounds agree; the
    // agreement comes within a handful of rounds, the cap only guards against a pathological x.
    for (int round = 0; round < 100; ++round) {
        double c3 = 0.0, c2 = 1e-30, c4 = 0.0, c6 = 0.0, b = 0.0;
        int m8 = (m2 & 1) == 0 ? -1 : 1;
        for (int i = 1; i <= m2 - 2; ++i) {
            c6 = 2.0 * (m2 - i) * c2 / x - c3;
            c3 = c2;
            c2 = c6;
            if (m2 - i - 1 == n) b = c6;
            m8 = -m8;
            if (m8 > 0) c4 += 2.0 * c6;
        }
        c6 = 2.0 * c2 / x - c3;
        if (n == 0) b = c6;
        c4 += c6;
        b /= c4;
        if (std::fabs(b - b1) < 1e-6) return b;
        b1 = b;
        m2 += 3;
    }
    return b1;
}

} // namespace ras
