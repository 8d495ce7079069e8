// The bilinear transform of a transformation-stack entry: its coefficients are only ever copied
// from another entry, so this holds them and maps points.
#pragma once

namespace ras {

// With xy = x·y: x' = m00 + m10·xy + m20·x + m30·y, y' = m01 + m11·xy + m21·x + m31·y. The eight
// coefficients are in row order m00, m01, m10, m11, m20, m21, m30, m31.
class trans_bilinear {
public:
    trans_bilinear() = default;

    // Copies the coefficients and the validity as one block.
    void assign(const trans_bilinear& src) { *this = src; }
    void coefficients(const double* m, bool valid)
    {
        for (int i = 0; i < 8; ++i) m_mtx[i] = m[i];
        m_valid = valid;
    }
    const double* coefficients() const { return m_mtx; }
    bool is_valid() const { return m_valid; }

    void transform(double* x, double* y) const
    {
        double tx = *x, ty = *y;
        double xy = tx * ty;
        *x = m_mtx[0] + m_mtx[2] * xy + m_mtx[4] * tx + m_mtx[6] * ty;
        *y = m_mtx[1] + m_mtx[3] * xy + m_mtx[5] * tx + m_mtx[7] * ty;
    }

private:
    bool m_valid = false;
    double m_mtx[8] = {};
};

} // namespace ras
