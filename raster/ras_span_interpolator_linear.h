// The span interpolator for affine maps: transforms only the two ends of a span and steps the pixels
// in between with integers. Image, pattern and gradient generators ask it for source positions.
#pragma once

#include "raster/ras_basics.h"
#include "raster/ras_dda_line.h"
#include "raster/ras_trans_affine.h"
#include "raster/ras_vertex_source.h"

namespace ras {

// Source positions are kept within ±2^30 subpixel units (4 million pixels at shift 8): far
// beyond any image, and small enough that the integer stepping and the generators' own
// arithmetic (x − 128, x >> 8, differences) never overflow, whatever the matrix.
inline constexpr int span_subpixel_limit = 1 << 30;

constexpr int clamp_subpixel(int v)
{
    return v > span_subpixel_limit ? span_subpixel_limit
                                   : v < -span_subpixel_limit ? -span_subpixel_limit : v;
}

// Per span: begin(x + 0.5, y + 0.5, len) with the centre of the first pixel, then for each pixel
// coordinates() (the source position in subpixel units) and inc(). The transformer is borrowed.
template <point_transformer Transformer = trans_affine, unsigned SubpixelShift = 8>
class span_interpolator_linear {
public:
    using trans_type = Transformer;
    static constexpr unsigned subpixel_shift = SubpixelShift;
    static constexpr int subpixel_scale = 1 << SubpixelShift;

    span_interpolator_linear() = default;
    explicit span_interpolator_linear(const trans_type& trans) : m_trans(&trans) {}

    const trans_type& transformer() const { return *m_trans; }
    void transformer(const trans_type& trans) { m_trans = &trans; }

    // The ends are truncated toward zero, not rounded (the per-pixel interpolator rounds).
    void begin(double x, double y, unsigned len)
    {
        double tx = x, ty = y;
        m_trans->transform(&tx, &ty);
        int x1 = to_subpixel(tx);
        int y1 = to_subpixel(ty);
        tx = x + len;
        ty = y;
        m_trans->transform(&tx, &ty);
        int x2 = to_subpixel(tx);
        int y2 = to_subpixel(ty);
        m_li_x = dda2_line_interpolator(x1, x2, steps(len));
        m_li_y = dda2_line_interpolator(y1, y2, steps(len));
        m_steady_y = y1 == y2;
    }

    // Continues from the current position toward the transformed (xe, ye) over len pixels.
    void resynchronize(double xe, double ye, unsigned len)
    {
        m_trans->transform(&xe, &ye);
        m_li_x = dda2_line_interpolator(m_li_x.y(), to_subpixel(xe), steps(len));
        const int y1 = m_li_y.y(), y2 = to_subpixel(ye);
        m_li_y = dda2_line_interpolator(y1, y2, steps(len));
        m_steady_y = y1 == y2;
    }

    void inc()
    {
        m_li_x.inc();
        m_li_y.inc();
    }

    // Since begin(): true when y stays the same over the whole span (a matrix without rotation or
    // shear), so that a generator may read it once and step x alone with inc_x().
    bool steady_y() const { return m_steady_y; }
    const dda2_line_interpolator& x_stepper() const { return m_li_x; }
    void inc_x() { m_li_x.inc(); }

    void coordinates(int* x, int* y) const
    {
        *x = m_li_x.y();
        *y = m_li_y.y();
    }

    // No interpolator here scales locally.
    void local_scale(int*, int*) const {}

private:
    static int to_subpixel(double v) { return clamp_subpixel(itrunc(v * subpixel_scale)); }
    static int steps(unsigned len) { return len > 0x7FFFFFFFu ? 0x7FFFFFFF : int(len); }

    const trans_type* m_trans = nullptr;
    dda2_line_interpolator m_li_x;
    dda2_line_interpolator m_li_y;
    bool m_steady_y = false;
};

} // namespace ras
