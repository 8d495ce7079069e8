// A span interpolator whose positions pass through a distortion (the drawing surface's wave and
// swirl distortions) after the transformation.
#pragma once

namespace ras {

// Interpolator is span_interpolator_linear or span_interpolator_trans; the distortion offers
//     void calculate(int* x, int* y);   // adjusts subpixel coordinates in place
// and is borrowed.
template <class Interpolator, class Distortion>
class span_interpolator_adaptor : public Interpolator {
public:
    using trans_type = typename Interpolator::trans_type;

    span_interpolator_adaptor() = default;
    span_interpolator_adaptor(const trans_type& trans, Distortion& dist)
        : Interpolator(trans), m_distortion(&dist)
    {
    }

    Distortion& distortion() const { return *m_distortion; }
    void distortion(Distortion& dist) { m_distortion = &dist; }

    void coordinates(int* x, int* y) const
    {
        Interpolator::coordinates(x, y);
        m_distortion->calculate(x, y);
    }

private:
    Distortion* m_distortion = nullptr;
};

} // namespace ras
