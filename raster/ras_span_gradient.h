// Gradient fills: the span generator that maps each pixel through a shape function onto a colour
// table, the shape functions (radial, focal radials, x, y, diamond, xy, sqrt-xy, conic) and the
// repeat and reflect adaptors. The drawing surface builds one generator per gradient fill.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "raster/ras_basics.h"
#include "raster/ras_color_rgba.h"
#include "raster/ras_dda_line.h"
#include "raster/ras_gradient_lut.h"
#include "raster/ras_math.h"
#include "raster/ras_span_generator.h"

namespace ras {

// Gradient space is measured in 1/16 pixel.
inline constexpr int gradient_subpixel_shift = 4;
inline constexpr int gradient_subpixel_scale = 1 << gradient_subpixel_shift;

// A shape function: x and y in 1/16 pixel from the gradient origin, d the generator's d2; the
// value is a distance in 1/16 pixel. The drawing surface picks the shape at run time through
// this base; the shapes are final, so a generator built over a concrete shape calls it directly.
class gradient_function {
public:
    virtual ~gradient_function() = default;
    virtual int calculate(int x, int y, int d) const = 0;
};

namespace detail {
// Products of coordinates are taken in 64 bits and held at the top of the unsigned range, so a
// pixel far from the origin gives the last colour instead of a wrapped value.
constexpr std::uint32_t sat_u32(std::uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(v); }
constexpr std::uint64_t abs64(int v) { return v < 0 ? std::uint64_t(-std::int64_t(v)) : std::uint64_t(v); }
} // namespace detail

class gradient_radial final : public gradient_function {
public:
    int calculate(int x, int y, int) const override
    {
        const std::uint64_t x2 = detail::abs64(x) * detail::abs64(x);
        const std::uint64_t y2 = detail::abs64(y) * detail::abs64(y);
        return int(fast_sqrt(detail::sat_u32(x2 + y2)));
    }
};

class gradient_x final : public gradient_function {
public:
    int calculate(int x, int, int) const override { return x; }
};

class gradient_y final : public gradient_function {
public:
    int calculate(int, int y, int) const override { return y; }
};

class gradient_diamond final : public gradient_function {
public:
    int calculate(int x, int y, int) const override
    {
        const std::uint64_t ax = detail::abs64(x), ay = detail::abs64(y);
        return saturate_int32(std::int64_t(ax > ay ? ax : ay));
    }
};

class gradient_xy final : public gradient_function {
public:
    int calculate(int x, int y, int d) const override
    {
        if (d == 0) return 0;
        return saturate_int32(std::int64_t(detail::abs64(x) * detail::abs64(y)) / d);
    }
};

class gradient_sqrt_xy final : public gradient_function {
public:
    int calculate(int x, int y, int) const override
    {
        return int(fast_sqrt(detail::sat_u32(detail::abs64(x) * detail::abs64(y))));
    }
};

// The angle from the x axis, 0 .. d over 0 .. π on both sides; truncated.
class gradient_conic final : public gradient_function {
public:
    int calculate(int x, int y, int d) const override
    {
        return itrunc(std::fabs(std::atan2(double(y), double(x))) * d / pi);
    }
};

// What the two focal radials keep: the radius and the focus in 1/16 pixel.
class gradient_focal_base : public gradient_function {
public:
    int radius() const { return m_r; }
    int focus_x() const { return m_fx; }
    int focus_y() const { return m_fy; }

protected:
    gradient_focal_base(int r, int fx, int fy) : m_r(r), m_fx(fx), m_fy(fy) {}

    int m_r;
    int m_fx;
    int m_fy;
};

// Radial with a focal point, the focus held inside 99 % of the radius (values truncated to
// 1/16 pixel). The value is the relative distance from the focus to the pixel along the ray from
// the focus to the circle, scaled to r: 0 at the focus, r on the circle.
class gradient_radial_focus_clamped final : public gradient_focal_base {
public:
    gradient_radial_focus_clamped(double r = 100.0, double fx = 0.0, double fy = 0.0)
        : gradient_focal_base(itrunc(r * gradient_subpixel_scale), itrunc(fx * gradient_subpixel_scale),
                              itrunc(fy * gradient_subpixel_scale))
    {
        update_values();
    }

    int calculate(int x, int y, int) const override;

private:
    void update_values();

    double m_r2 = 0.0;
    double m_trivial = 0.0;
};

// Radial with a focal point anywhere except exactly on the circle (it is moved one unit inward
// there); values rounded half away from zero to 1/16 pixel.
class gradient_radial_focus final : public gradient_focal_base {
public:
    gradient_radial_focus(double r = 100.0, double fx = 0.0, double fy = 0.0)
        : gradient_focal_base(iround(r * gradient_subpixel_scale), iround(fx * gradient_subpixel_scale),
                              iround(fy * gradient_subpixel_scale))
    {
        update_values();
    }

    int calculate(int x, int y, int) const override;

private:
    void update_values();

    double m_r2 = 0.0;
    double m_fx2 = 0.0;
    double m_fy2 = 0.0;
    double m_mul = 0.0;
};

// Repeats the wrapped shape every d: the value modulo d, kept positive. The shape is borrowed.
template <class GradientF = gradient_function>
class gradient_repeat_adaptor final : public gradient_function {
public:
    explicit gradient_repeat_adaptor(const GradientF& gradient) : m_gradient(&gradient) {}
    int calculate(int x, int y, int d) const override
    {
        if (d == 0) return 0;
        std::int64_t v = std::int64_t(m_gradient->calculate(x, y, d)) % d;
        if (v < 0) v += d;
        return int(v);
    }

private:
    const GradientF* m_gradient;
};

// Mirrors the wrapped shape every d: 0 → d → 0 over 2d. The shape is borrowed.
template <class GradientF = gradient_function>
class gradient_reflect_adaptor final : public gradient_function {
public:
    explicit gradient_reflect_adaptor(const GradientF& gradient) : m_gradient(&gradient) {}
    int calculate(int x, int y, int d) const override
    {
        const std::int64_t p = std::int64_t(d) * 2;
        if (p == 0) return 0;
        std::int64_t v = std::int64_t(m_gradient->calculate(x, y, d)) % p;
        if (v < 0) v += p;
        if (v >= d) v = p - v;
        return int(v);
    }

private:
    const GradientF* m_gradient;
};

namespace detail {
// The value-table positions of a row of the radial shape whose y stays the same, several pixels at
// a time: pixel k lies at the k-th position of the stepper x (1/256 pixel of gradient space), its
// value is gradient_radial's fast_sqrt(gx² + gy²) with gx = x >> 4, and positions[k] = that value −
// d1 held to 0..dd. Exactly what the pixel-by-pixel road gives. False, with nothing written, where
// no vector kernel runs on this processor or the numbers would not fit its 32-bit lanes; the caller
// then steps the pixels itself.
bool radial_row_positions(
    const dda2_line_interpolator& x, int gy, int d1, int dd, unsigned len, std::int32_t* positions);
} // namespace detail

// The colour index of a shape value: (v − d1) × n / dd toward zero, where dd = d2 − d1 raised to
// 1, every value at or below d1 giving 0 and every one at or beyond d1 + dd giving n − 1. Built
// once per span so that no pixel pays for a division: with m = floor(n × 2^32 / dd) the quotient
// q0 = (t × m) >> 32 is the true quotient q or q − 1 (t × m / 2^32 lies within t / 2^32 < 1 below
// t × n / dd, because 0 < t < dd < 2^32), and one comparison of the remainder t × n − q0 × dd with
// dd tells which. Every product stays below 2^64 because n < 2^32.
class gradient_index_map {
public:
    gradient_index_map(int d1, int d2, unsigned n) : m_d1(d1), m_n(n), m_last(n ? n - 1 : 0)
    {
        const std::int64_t dd = std::int64_t(d2) - d1;
        m_dd = dd < 1 ? 1 : std::uint64_t(dd);
        m_recip = (std::uint64_t(n) << 32) / m_dd;
    }

    unsigned operator()(int v) const
    {
        const std::int64_t t = std::int64_t(v) - m_d1;
        if (t <= 0) return 0;
        if (std::uint64_t(t) >= m_dd) return m_last;
        const std::uint64_t ut = std::uint64_t(t);
        std::uint64_t q = (ut * m_recip) >> 32;
        q += ut * m_n - q * m_dd >= m_dd; // no branch: which way it goes changes pixel by pixel
        return unsigned(q);
    }

private:
    std::int64_t m_d1;
    std::uint64_t m_n;
    unsigned m_last;
    std::uint64_t m_dd;
    std::uint64_t m_recip;
};

// The gradient span generator. Interpolator is a span interpolator (linear over an affine map,
// trans over a perspective one); GradientF a shape (or gradient_function to choose at run time);
// ColorF a colour array with size() and operator[] (gradient_lut, one_color_function, or
// array_base<rgba8>). All three are borrowed. d1 and d2 are the distances in pixels that map onto
// the first and the last colour.
template <class Interpolator, class GradientF = gradient_function, class ColorF = gradient_lut>
class span_gradient : public span_generator<rgba8> {
public:
    static constexpr int downscale_shift = int(Interpolator::subpixel_shift) - gradient_subpixel_shift;
    static_assert(downscale_shift >= 0, "the interpolator must be at least as fine as gradient space");

    span_gradient(alloc_type& alloc, Interpolator& inter, const GradientF& gradient_function,
                  const ColorF& color_function, double d1, double d2)
        : span_generator(alloc), m_interpolator(&inter), m_gradient_function(&gradient_function),
          m_color_function(&color_function), m_d1(itrunc(d1 * gradient_subpixel_scale)),
          m_d2(itrunc(d2 * gradient_subpixel_scale))
    {
    }

    Interpolator& interpolator() const { return *m_interpolator; }
    const GradientF& gradient_func() const { return *m_gradient_function; }
    const ColorF& color_func() const { return *m_color_function; }
    int d1() const { return m_d1; }
    int d2() const { return m_d2; }

    rgba8* generate(int x, int y, unsigned len)
    {
        rgba8* span = m_alloc->span();
        const unsigned n = m_color_function->size();
        if (n == 0) {
            for (unsigned i = 0; i < len; ++i) span[i] = rgba8();
            return span;
        }
        if constexpr (value_table_road) {
            if (value_table_ready(len)) {
                sweep_value_table(x, y, len, span);
                return span;
            }
        }
        const gradient_index_map index(m_d1, m_d2, n);
        // The span's bytes may alias anything, so every colour written would make the compiler
        // reload whatever the loop reads through a pointer. The interpolator is stepped as a local
        // copy (written back afterwards) and a table with contiguous colours is read from its
        // address, which keeps the loop's state in registers.
        auto sweep = [&](Interpolator& inter, const auto& colors) {
            const GradientF& shape = *m_gradient_function;
            const int d2 = m_d2;
            inter.begin(x + 0.5, y + 0.5, len);
            do {
                int ix, iy;
                inter.coordinates(&ix, &iy);
                *span++ = colors[index(shape.calculate(ix >> downscale_shift, iy >> downscale_shift, d2))];
                inter.inc();
            } while (--len);
        };
        auto with_colors = [&](Interpolator& inter) {
            if constexpr (requires(const ColorF& c) { { c.data() } -> std::convertible_to<const rgba8*>; }) {
                sweep(inter, m_color_function->data());
            } else {
                sweep(inter, *m_color_function);
            }
        };
        if constexpr (std::is_copy_constructible_v<Interpolator> && std::is_copy_assignable_v<Interpolator>) {
            Interpolator inter = *m_interpolator;
            with_colors(inter);
            *m_interpolator = inter;
        } else {
            with_colors(*m_interpolator);
        }
        return m_alloc->span();
    }

    // True, with the colour, where the whole span is one colour: a y gradient on a row whose y
    // stays the same. The renderer then blends the span as a solid run.
    bool one_colour(int x, int y, unsigned len, rgba8& colour) const
    {
        if constexpr (std::is_same_v<GradientF, gradient_y> && value_table_road &&
            requires(Interpolator & i) {
                {
                    i.steady_y()
                    } -> std::convertible_to<bool>;
            }) {
            const unsigned n = m_color_function->size();
            if (n == 0) return false;
            Interpolator inter = *m_interpolator;
            inter.begin(x + 0.5, y + 0.5, len);
            if (!inter.steady_y()) return false;
            int ix, iy;
            inter.coordinates(&ix, &iy);
            const gradient_index_map index(m_d1, m_d2, n);
            colour = m_color_function->data()[index(m_gradient_function->calculate(
                ix >> downscale_shift, iy >> downscale_shift, m_d2))];
            return true;
        } else {
            (void)x, (void)y, (void)len, (void)colour;
            return false;
        }
    }

private:
    // A colour table with contiguous colours and an interpolator that can be stepped as a copy: the
    // generator may then give every shape value from d1 to d2 its colour once (the value table) and
    // read a pixel's colour from there, which spares each pixel the index arithmetic.
    static constexpr bool value_table_road = requires(const ColorF& c)
    {
        {
            c.data()
            } -> std::convertible_to<const rgba8*>;
    }
    &&std::is_copy_constructible_v<Interpolator>&& std::is_copy_assignable_v<Interpolator>;
    // Beyond this many values the table would not stay in the nearest cache.
    static constexpr std::int64_t value_table_limit = 1 << 14;

    // The table is built once the spans asked for cover four times as many pixels as it has values
    // (so that building it never costs a fill more than a quarter of its pixels), and never when it
    // would be too large.
    bool value_table_ready(unsigned len)
    {
        if (m_table_state == table_state::built) return true;
        if (m_table_state == table_state::refused) return false;
        const std::int64_t dd = std::max<std::int64_t>(std::int64_t(m_d2) - m_d1, 1);
        if (dd > value_table_limit) {
            m_table_state = table_state::refused;
            return false;
        }
        m_table_pixels += len;
        if (m_table_pixels < 4 * dd) return false;
        const unsigned n = m_color_function->size();
        const gradient_index_map index(m_d1, m_d2, n);
        const rgba8* colors = m_color_function->data();
        m_table_dd = dd;
        m_value_colors.resize(std::size_t(dd) + 1);
        // Entry t is the colour of value d1 + t; values below d1 take entry 0, those beyond d1 + dd
        // the last one, exactly as the index map clamps them.
        for (std::int64_t t = 0; t <= dd; ++t) {
            const std::int64_t v = std::int64_t(m_d1) + t;
            m_value_colors[std::size_t(t)] =
                colors[v > std::numeric_limits<int>::max() ? n - 1 : index(int(v))];
        }
        m_table_state = table_state::built;
        return true;
    }

    void sweep_value_table(int x, int y, unsigned len, rgba8* span)
    {
        const GradientF& shape = *m_gradient_function;
        const rgba8* table = m_value_colors.data();
        const std::int64_t d1 = m_d1, dd = m_table_dd;
        const int d2 = m_d2;
        auto colour_of = [&](int v) -> const rgba8& {
            const std::int64_t t = std::int64_t(v) - d1;
            return table[t < 0 ? 0 : t > dd ? dd : t];
        };
        Interpolator inter = *m_interpolator;
        inter.begin(x + 0.5, y + 0.5, len);
        if constexpr (requires(Interpolator & i) {
                          {
                              i.steady_y()
                              } -> std::convertible_to<bool>;
                          i.inc_x();
                      }) {
            if (inter.steady_y()) {
                int ix, iy;
                inter.coordinates(&ix, &iy);
                const int gy = iy >> downscale_shift;
                if constexpr (std::is_same_v<GradientF, gradient_y>) {
                    // The value does not change along the row.
                    const rgba8 c = colour_of(shape.calculate(0, gy, d2));
                    for (unsigned i = 0; i < len; ++i) span[i] = c;
                } else if (radial_row(inter, gy, len, span)) {
                } else {
                    do {
                        *span++ = colour_of(shape.calculate(ix >> downscale_shift, gy, d2));
                        inter.inc_x();
                        inter.coordinates(&ix, &iy);
                    } while (--len);
                }
                *m_interpolator = inter;
                return;
            }
        }
        do {
            int ix, iy;
            inter.coordinates(&ix, &iy);
            *span++ = colour_of(shape.calculate(ix >> downscale_shift, iy >> downscale_shift, d2));
            inter.inc();
        } while (--len);
        *m_interpolator = inter;
    }

    // The radial shape's values of a steady row from the vector kernel, when it runs.
    bool radial_row(const Interpolator& inter, int gy, unsigned len, rgba8* span)
    {
        if constexpr (std::is_same_v<GradientF, gradient_radial> && downscale_shift == 4 &&
            requires(const Interpolator& i) {
                {
                    i.x_stepper()
                    } -> std::convertible_to<const dda2_line_interpolator&>;
            }) {
            if (m_positions.size() < len) m_positions.resize(len);
            if (!detail::radial_row_positions(
                    inter.x_stepper(), gy, m_d1, int(m_table_dd), len, m_positions.data()))
                return false;
            const rgba8* table = m_value_colors.data();
            const std::int32_t* t = m_positions.data();
            for (unsigned i = 0; i < len; ++i) span[i] = table[t[i]];
            return true;
        } else {
            (void)inter, (void)gy, (void)len, (void)span;
            return false;
        }
    }

    enum class table_state : std::uint8_t { waiting, built, refused };

    Interpolator* m_interpolator;
    const GradientF* m_gradient_function;
    const ColorF* m_color_function;
    int m_d1;
    int m_d2;
    table_state m_table_state = table_state::waiting;
    std::int64_t m_table_pixels = 0;
    std::int64_t m_table_dd = 0;
    std::vector<rgba8> m_value_colors;
    std::vector<std::int32_t> m_positions;
};

} // namespace ras
