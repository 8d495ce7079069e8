// Image filter kernels (weight as a function of distance) and the fixed-point weight table that
// the image span generators read: 256 subpixel phases per pixel, weights scaled to 16384, each
// phase summing to 16384. The drawing surface builds the kernels once and recalculates one table
// whenever its image-filter setting changes.
#pragma once

#include <cmath>
#include <cstdint>

#include "raster/ras_array.h"
#include "raster/ras_basics.h"

namespace ras {

inline constexpr int image_filter_shift = 14;
inline constexpr int image_filter_scale = 1 << image_filter_shift;  // a weight of 1.0
inline constexpr int image_subpixel_shift = 8;
inline constexpr int image_subpixel_scale = 1 << image_subpixel_shift;
inline constexpr int image_subpixel_mask = image_subpixel_scale - 1;

// A kernel: its radius in pixels and its weight at a distance x ≥ 0. The surface picks one at run
// time; the table evaluates it only while it is built.
class image_filter {
public:
    virtual ~image_filter() = default;
    virtual double radius() const = 0;
    virtual double calc_weight(double x) const = 0;
    // Only the kernels with a radius parameter (sinc, lanczos, blackman) take it.
    virtual void set_radius(double) {}
};

class image_filter_bilinear final : public image_filter {
public:
    double radius() const override { return 1.0; }
    double calc_weight(double x) const override { return 1.0 - x; }
};

class image_filter_hanning final : public image_filter {
public:
    double radius() const override { return 1.0; }
    double calc_weight(double x) const override { return 0.5 + 0.5 * std::cos(pi * x); }
};

class image_filter_hamming final : public image_filter {
public:
    double radius() const override { return 1.0; }
    double calc_weight(double x) const override { return 0.54 + 0.46 * std::cos(pi * x); }
};

class image_filter_hermite final : public image_filter {
public:
    double radius() const override { return 1.0; }
    double calc_weight(double x) const override { return (2.0 * x - 3.0) * x * x + 1.0; }
};

class image_filter_quadric final : public image_filter {
public:
    double radius() const override { return 1.5; }
    double calc_weight(double x) const override
    {
        if (x < 0.5) return 0.75 - x * x;
        if (x < 1.5) {
            const double t = x - 1.5;
            return 0.5 * t * t;
        }
        return 0.0;
    }
};

class image_filter_bicubic final : public image_filter {
public:
    double radius() const override { return 2.0; }
    double calc_weight(double x) const override
    {
        return (1.0 / 6.0) * (pow3(x + 2) - 4 * pow3(x + 1) + 6 * pow3(x) - 4 * pow3(x - 1));
    }

private:
    static double pow3(double v) { return v <= 0.0 ? 0.0 : v * v * v; }
};

// Modified Bessel function of the first kind, order 0, by its series (terms down to epsilon).
double bessel_i0(double x, double epsilon = 1e-12);

class image_filter_kaiser final : public image_filter {
public:
    explicit image_filter_kaiser(double b = 6.33) : m_a(b), m_i0a(1.0 / bessel_i0(b, m_epsilon)) {}
    double radius() const override { return 1.0; }
    double calc_weight(double x) const override
    {
        const double t = 1.0 - x * x;
        return bessel_i0(m_a * std::sqrt(t > 0.0 ? t : 0.0), m_epsilon) * m_i0a;
    }

private:
    double m_a;
    double m_epsilon = 1e-12;
    double m_i0a;
};

class image_filter_catrom final : public image_filter {
public:
    double radius() const override { return 2.0; }
    double calc_weight(double x) const override
    {
        if (x < 1.0) return 0.5 * (2.0 + x * x * (-5.0 + x * 3.0));
        if (x < 2.0) return 0.5 * (4.0 + x * (-8.0 + x * (5.0 - x)));
        return 0.0;
    }
};

class image_filter_mitchell final : public image_filter {
public:
    explicit image_filter_mitchell(double b = 1.0 / 3.0, double c = 1.0 / 3.0)
        : m_p0((6.0 - 2.0 * b) / 6.0), m_p2((-18.0 + 12.0 * b + 6.0 * c) / 6.0),
          m_p3((12.0 - 9.0 * b - 6.0 * c) / 6.0), m_q0((8.0 * b + 24.0 * c) / 6.0),
          m_q1((-12.0 * b - 48.0 * c) / 6.0), m_q2((6.0 * b + 30.0 * c) / 6.0), m_q3((-b - 6.0 * c) / 6.0)
    {
    }
    double radius() const override { return 2.0; }
    double calc_weight(double x) const override
    {
        if (x < 1.0) return m_p0 + x * x * (m_p2 + x * m_p3);
        if (x < 2.0) return m_q0 + x * (m_q1 + x * (m_q2 + x * m_q3));
        return 0.0;
    }

private:
    double m_p0, m_p2, m_p3, m_q0, m_q1, m_q2, m_q3;
};

class image_filter_spline16 final : public image_filter {
public:
    double radius() const override { return 2.0; }
    double calc_weight(double x) const override
    {
        if (x < 1.0) return ((x - 9.0 / 5.0) * x - 1.0 / 5.0) * x + 1.0;
        const double t = x - 1.0;
        return ((-1.0 / 3.0 * t + 4.0 / 5.0) * t - 7.0 / 15.0) * t;
    }
};

class image_filter_spline36 final : public image_filter {
public:
    double radius() const override { return 3.0; }
    double calc_weight(double x) const override
    {
        if (x < 1.0) return ((13.0 / 11.0 * x - 453.0 / 209.0) * x - 3.0 / 209.0) * x + 1.0;
        if (x < 2.0) {
            const double t = x - 1.0;
            return ((-6.0 / 11.0 * t + 270.0 / 209.0) * t - 156.0 / 209.0) * t;
        }
        const double t = x - 2.0;
        return ((1.0 / 11.0 * t - 45.0 / 209.0) * t + 26.0 / 209.0) * t;
    }
};

class image_filter_gaussian final : public image_filter {
public:
    double radius() const override { return 2.0; }
    double calc_weight(double x) const override { return std::exp(-2.0 * x * x) * std::sqrt(2.0 / pi); }
};

class image_filter_bessel final : public image_filter {
public:
    double radius() const override { return 3.2383; }
    double calc_weight(double x) const override;
};

// The windowed kernels with a radius of their own, at least 2.
class image_filter_with_radius : public image_filter {
public:
    explicit image_filter_with_radius(double r) { set_radius(r); }
    double radius() const override { return m_radius; }
    void set_radius(double r) override { m_radius = r < 2.0 ? 2.0 : r; }

protected:
    double m_radius = 2.0;
};

// Sinc does not cut off at its radius: the radius only sizes the table.
class image_filter_sinc : public image_filter_with_radius {
public:
    explicit image_filter_sinc(double r = 3.0) : image_filter_with_radius(r) {}
    double calc_weight(double x) const override
    {
        if (x == 0.0) return 1.0;
        x *= pi;
        return std::sin(x) / x;
    }
};

class image_filter_lanczos : public image_filter_with_radius {
public:
    explicit image_filter_lanczos(double r = 3.0) : image_filter_with_radius(r) {}
    double calc_weight(double x) const override
    {
        if (x == 0.0) return 1.0;
        if (x > m_radius) return 0.0;
        x *= pi;
        const double xr = x / m_radius;
        return (std::sin(x) / x) * (std::sin(xr) / xr);
    }
};

class image_filter_blackman : public image_filter_with_radius {
public:
    explicit image_filter_blackman(double r = 6.0) : image_filter_with_radius(r) {}
    double calc_weight(double x) const override
    {
        if (x == 0.0) return 1.0;
        if (x > m_radius) return 0.0;
        x *= pi;
        const double xr = x / m_radius;
        return (std::sin(x) / x) * (0.42 + 0.5 * std::cos(xr) + 0.08 * std::cos(2 * xr));
    }
};

class image_filter_sinc36 final : public image_filter_sinc {
public:
    image_filter_sinc36() : image_filter_sinc(3.0) {}
};
class image_filter_lanczos36 final : public image_filter_lanczos {
public:
    image_filter_lanczos36() : image_filter_lanczos(3.0) {}
};
class image_filter_blackman144 final : public image_filter_blackman {
public:
    image_filter_blackman144() : image_filter_blackman(6.0) {}
};

// The weight table. Entry j × 256 + i is tap j of subpixel phase i; equivalently, with
// pivot = diameter × 128, entry n holds the weight at distance |n − pivot| / 256 pixel, and entry 0
// repeats the last one. Without memory for the weights the table is empty (diameter 0) and the
// generators must not be used with it.
class image_filter_lut {
public:
    image_filter_lut() = default;
    explicit image_filter_lut(const image_filter& filter, bool normalization = true)
    {
        calculate(filter, normalization);
    }

    // Rebuilds the table for filter; false when the weights could not be allocated.
    bool calculate(const image_filter& filter, bool normalization = true);

    double radius() const { return m_radius; }
    unsigned diameter() const { return m_diameter; }
    int start() const { return m_start; }
    const std::int16_t* weight_array() const { return m_weights.data(); }
    unsigned max_size() const { return m_weights.capacity(); }

    // Makes every phase sum to exactly 16384, correcting the rounding on the centre taps first.
    void normalize();

private:
    bool realloc_lut(double radius);

    double m_radius = 0.0;
    unsigned m_diameter = 0;
    int m_start = 0;
    pod_array<std::int16_t> m_weights;
};

} // namespace ras
