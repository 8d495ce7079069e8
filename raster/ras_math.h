// Geometry and number helpers of the rasterizer: distances, cross product, line intersection, the
// table-driven integer square root (gradients, outline renderers) and the Bessel function (filters).
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace ras {

// Which side of the line (x1, y1)–(x2, y2) the point (x, y) lies on, scaled by the line length.
constexpr double cross_product(double x1, double y1, double x2, double y2, double x, double y)
{
    return (x - x2) * (y2 - y1) - (y - y2) * (x2 - x1);
}

inline double calc_distance(double x1, double y1, double x2, double y2)
{
    double dx = x2 - x1;
    double dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

// Intersection of the lines A–B and C–D. False for parallel lines (and for a NaN determinant);
// x and y are then left untouched.
bool calc_intersection(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                       double dy, double* x, double* y);

namespace detail {
constexpr std::uint32_t isqrt64(std::uint64_t n)
{
    std::uint64_t lo = 0, hi = 1u << 22;  // the tables never ask beyond 1023 << 22
    while (lo < hi) {
        std::uint64_t mid = (lo + hi + 1) / 2;
        if (mid * mid <= n) lo = mid; else hi = mid - 1;
    }
    return static_cast<std::uint32_t>(lo);
}

constexpr std::array<std::uint16_t, 1024> make_sqrt_table()
{
    std::array<std::uint16_t, 1024> t{};
    for (std::uint64_t i = 0; i < 1024; ++i) {
        // round(√i × 2048) = nearest integer to √(i × 2048²); no ties can occur for integers.
        std::uint64_t n = i << 22;
        std::uint64_t r = isqrt64(n);
        if (n - r * r > r) ++r;
        t[i] = static_cast<std::uint16_t>(r);
    }
    return t;
}

constexpr std::array<std::int8_t, 256> make_elder_bit_table()
{
    std::array<std::int8_t, 256> t{};
    for (unsigned i = 2; i < 256; ++i) t[i] = static_cast<std::int8_t>(t[i / 2] + 1);
    return t;
}
} // namespace detail

// Entry i = round(√i × 2048).
inline constexpr std::array<std::uint16_t, 1024> g_sqrt_table = detail::make_sqrt_table();
// Entry i = index of the highest set bit of i (0 for 0).
inline constexpr std::array<std::int8_t, 256> g_elder_bit_table = detail::make_elder_bit_table();

// Integer square root from the tables: exact in the low range, within 0.1 % above it, and
// without floating point in the inner loops that use it.
constexpr std::uint32_t fast_sqrt(std::uint32_t v)
{
    // The index of the highest set bit, as g_elder_bit_table gives it byte by byte, in one
    // instruction; v = 0 gives -1 instead of 0, and both leave v unshifted below.
    int bit = int(std::bit_width(v)) - 1;
    // Bring v below 1024 by an even shift; the square root then needs half of it back.
    int shift = 11;
    bit -= 9;
    if (bit > 0) {
        bit = (bit >> 1) + (bit & 1);
        shift -= bit;
        v >>= (bit << 1);
    }
    return static_cast<std::uint32_t>(g_sqrt_table[v] >> shift);
}

// Bessel function of the first kind of integer order n (backward recurrence). 0 for a negative
// order or a non-finite x.
double besj(double x, int n);

} // namespace ras
