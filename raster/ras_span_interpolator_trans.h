// The exact span interpolator: transforms every pixel centre. Used with non-linear transformers
// (perspective) where stepping between the two ends of a span would be wrong.
#pragma once

#include "raster/ras_basics.h"
#include "raster/ras_span_interpolator_linear.h"
#include "raster/ras_vertex_source.h"

namespace ras {

// Same use as span_interpolator_linear; positions are rounded half away from zero (the linear
// one truncates). There is no resynchronize: every pixel is exact already.
template <point_transformer Transformer, unsigned SubpixelShift = 8>
class span_interpolator_trans {
public:
    using trans_type = Transformer;
    static constexpr unsigned subpixel_shift = SubpixelShift;
    static constexpr int subpixel_scale = 1 << SubpixelShift;

    span_interpolator_trans() = default;
    explicit span_interpolator_trans(const trans_type& trans) : m_trans(&trans) {}

    const trans_type& transformer() const { return *m_trans; }
    void transformer(const trans_type& trans) { m_trans = &trans; }

    void begin(double x, double y, unsigned /*len*/)
    {
        m_x = x;
        m_y = y;
        calculate();
    }

    void inc()
    {
        m_x += 1.0;
        calculate();
    }

    void coordinates(int* x, int* y) const
    {
        *x = m_ix;
        *y = m_iy;
    }

    void local_scale(int*, int*) const {}

private:
    void calculate()
    {
        double tx = m_x, ty = m_y;
        m_trans->transform(&tx, &ty);
        m_ix = clamp_subpixel(iround(tx * subpixel_scale));
        m_iy = clamp_subpixel(iround(ty * subpixel_scale));
    }

    const trans_type* m_trans = nullptr;
    double m_x = 0.0;
    double m_y = 0.0;
    int m_ix = 0;
    int m_iy = 0;
};

} // namespace ras
