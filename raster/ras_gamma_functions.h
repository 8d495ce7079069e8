// Coverage-shaping functions for the anti-aliased rasterizer's gamma table: each maps a coverage
// 0..1 to 0..1 through value(). The drawing surface picks one per shape (power for softer or
// harder edges, threshold for aliased filling, multiply for faded edges).
#pragma once

#include <cmath>

namespace ras {

// The identity: what a rasterizer uses until it is given another function.
struct gamma_none {
    double value(double x) const { return x; }
};

struct gamma_power {
    double gamma = 1.0;
    gamma_power() = default;
    explicit gamma_power(double g) : gamma(g) {}
    // A power that has no finite answer (0 to a negative power, a NaN exponent) gives 1.0.
    double value(double x) const
    {
        const double v = std::pow(x, gamma);
        return std::isfinite(v) ? v : 1.0;
    }
};

struct gamma_threshold {
    double threshold = 0.5;
    gamma_threshold() = default;
    explicit gamma_threshold(double t) : threshold(t) {}
    double value(double x) const { return x < threshold ? 0.0 : 1.0; }
};

// Limited to 1.0 above, not below: the rasterizer clamps its table entries to 0..255.
struct gamma_multiply {
    double factor = 1.0;
    gamma_multiply() = default;
    explicit gamma_multiply(double f) : factor(f) {}
    double value(double x) const
    {
        const double v = x * factor;
        return v > 1.0 ? 1.0 : v;
    }
};

} // namespace ras
