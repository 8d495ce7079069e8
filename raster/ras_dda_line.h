// Integer line interpolators: dda (fixed-point, colour ramps of gradients), dda2 (exact integer
// stepping with an error term: span interpolators, outline renderers) and the Bresenham walker of
// the aliased line primitive.
#pragma once

#include <cstdint>
#include <limits>

#include "raster/ras_basics.h"

namespace ras {

// Steps from y1 toward y2 in count steps with a fixed-point increment of FractionShift bits; y()
// gives the value with YShift fraction bits.
template <int FractionShift, int YShift = 0>
class dda_line_interpolator {
    static_assert(FractionShift >= YShift && FractionShift < 31, "shift out of range");

public:
    dda_line_interpolator() = default;
    // The difference is shifted in 32 bits and divided in 64 bits, toward zero; a count of 0
    // counts as 1 instead of dividing by zero.
    dda_line_interpolator(int y1, int y2, unsigned count)
        : m_y(y1),
          m_inc(static_cast<int>(std::int64_t(shl_int32(wrap_sub(y2, y1), FractionShift)) /
                                 std::int64_t(count ? count : 1u)))
    {
    }

    void inc() { m_dy = wrap_add(m_dy, m_inc); }
    int y() const { return wrap_add(m_y, shr_int32(m_dy, FractionShift - YShift)); }
    int dy() const { return m_dy; }

private:
    // Only reached by stepping far beyond count; wrapping keeps that defined.
    static int wrap_add(int a, int b) { return static_cast<int>(unsigned(a) + unsigned(b)); }
    static int wrap_sub(int a, int b) { return static_cast<int>(unsigned(a) - unsigned(b)); }

    int m_y = 0;
    int m_inc = 0;
    int m_dy = 0;
};

// Exact integer stepping: over count steps from y1 the value reaches y2 exactly, each step being
// the whole part of the slope or one more, spread evenly. Inputs are expected within ±2^30 (the
// span interpolators clamp to that), so no step can overflow; a difference beyond 32 bits is cut
// to ±(2^31 − 1) rather than wrapped.
class dda2_line_interpolator {
public:
    dda2_line_interpolator() = default;

    // Forward-adjusted: the first inc() lands on the first pixel after y1. A count of 0 (or less)
    // divides by 1 instead of faulting.
    dda2_line_interpolator(int y1, int y2, int count)
    {
        init(diff(y1, y2), count);
        m_y = y1;
        if (m_mod <= 0) {
            m_mod += m_count_adj;
            m_rem += m_count_adj;
            --m_lft;
        }
        m_mod -= m_count_adj;
    }

    // Backward-adjusted, starting at 0 and moving by y over count steps (the outline renderers'
    // minor axis).
    static dda2_line_interpolator backward(int y, int count)
    {
        dda2_line_interpolator d;
        d.init(y, count);
        d.m_y = 0;
        if (d.m_mod <= 0) {
            d.m_mod += d.m_count_adj;
            d.m_rem += d.m_count_adj;
            --d.m_lft;
        }
        return d;
    }

    void inc()
    {
        m_mod += m_rem;
        m_y += m_lft;
        if (m_mod > 0) {
            m_mod -= m_cnt;
            ++m_y;
        }
    }
    void dec()
    {
        if (m_mod <= m_rem) {
            m_mod += m_cnt;
            --m_y;
        }
        m_mod -= m_rem;
        m_y -= m_lft;
    }
    void adjust_forward() { m_mod -= m_cnt; }

    int count() const { return m_cnt; }
    int mod() const { return m_mod; }
    int rem() const { return m_rem; }
    int lft() const { return m_lft; }
    int y() const { return m_y; }

private:
    static int diff(int y1, int y2)
    {
        std::int64_t d = std::int64_t(y2) - y1;
        const std::int64_t lim = std::numeric_limits<int>::max();
        return static_cast<int>(d > lim ? lim : d < -lim ? -lim : d);
    }
    void init(int d, int count)
    {
        m_cnt = count > 0 ? count : 1;
        // The adjustments use the count as given (0 for 0); a negative count is taken as 0.
        m_count_adj = count > 0 ? count : 0;
        m_lft = d / m_cnt;
        m_rem = d % m_cnt;  // the sign of d
        m_mod = m_rem;
    }

    int m_cnt = 1;
    int m_count_adj = 0;
    int m_lft = 0;
    int m_rem = 0;
    int m_mod = 0;
    int m_y = 0;
};

// 1/256-pixel coordinate to whole pixels, rounding toward minus infinity.
constexpr int line_lr(int v) { return shr_int32(v, 8); }

// Walks a line of 1/256-pixel end points pixel by pixel along its major axis (the aliased line
// primitive steps len() times with hstep or vstep). An exact diagonal counts as horizontal.
class line_bresenham_interpolator {
public:
    line_bresenham_interpolator(int x1, int y1, int x2, int y2)
        : m_x1_lr(line_lr(x1)), m_y1_lr(line_lr(y1)), m_x2_lr(line_lr(x2)), m_y2_lr(line_lr(y2)),
          m_ver(abs_diff(m_x2_lr, m_x1_lr) < abs_diff(m_y2_lr, m_y1_lr)),
          m_len(m_ver ? abs_diff(m_y2_lr, m_y1_lr) : abs_diff(m_x2_lr, m_x1_lr)),
          m_inc(m_ver ? (y2 > y1 ? 1 : -1) : (x2 > x1 ? 1 : -1)),
          m_interpolator(m_ver ? x1 : y1, m_ver ? x2 : y2, m_len)
    {
    }

    bool is_ver() const { return m_ver; }
    int len() const { return m_len; }
    int inc() const { return m_inc; }

    void hstep()
    {
        m_interpolator.inc();
        m_x1_lr += m_inc;
    }
    void vstep()
    {
        m_interpolator.inc();
        m_y1_lr += m_inc;
    }

    int x1() const { return m_x1_lr; }
    int y1() const { return m_y1_lr; }
    // Both give the current minor-axis pixel.
    int x2() const { return line_lr(m_interpolator.y()); }
    int y2() const { return line_lr(m_interpolator.y()); }

private:
    // Whole-pixel coordinates are within ±2^23, so the difference cannot overflow.
    static int abs_diff(int a, int b) { return a > b ? a - b : b - a; }

    int m_x1_lr;
    int m_y1_lr;
    int m_x2_lr;
    int m_y2_lr;
    bool m_ver;
    int m_len;
    int m_inc;
    dda2_line_interpolator m_interpolator;
};

} // namespace ras
