// Combining, inverting and fitting affine matrices (see ras_trans_affine.h).
#include "raster/ras_trans_affine.h"

#include "raster/ras_basics.h"

namespace ras {

// Goes by way of the unit triangle: the matrix taking (0,0), (1,0), (0,1) to the corners of src is
// inverted, then followed by the same kind of matrix for dst. If src has no area, invert() leaves
// zeros and every point lands on dst's first corner.
trans_affine& trans_affine::parl_to_parl(const double* src, const double* dst)
{
    sx = src[2] - src[0];
    shy = src[3] - src[1];
    shx = src[4] - src[0];
    sy = src[5] - src[1];
    tx = src[0];
    ty = src[1];
    invert();
    multiply(trans_affine(dst[2] - dst[0], dst[3] - dst[1], dst[4] - dst[0], dst[5] - dst[1], dst[0],
                          dst[1]));
    return *this;
}

trans_affine& trans_affine::rect_to_parl(double x1, double y1, double x2, double y2,
                                               const double* parl)
{
    const double src[6] = {x1, y1, x2, y1, x2, y2};
    return parl_to_parl(src, parl);
}

trans_affine& trans_affine::parl_to_rect(const double* parl, double x1, double y1, double x2,
                                               double y2)
{
    // A flat rectangle is fine here, since only parl gets inverted.
    const double dst[6] = {x1, y1, x2, y1, x2, y2};
    return parl_to_parl(parl, dst);
}

trans_affine& trans_affine::multiply(const trans_affine& m)
{
    double t0 = sx * m.sx + shy * m.shx;
    double t2 = shx * m.sx + sy * m.shx;
    double t4 = tx * m.sx + ty * m.shx + m.tx;
    // The old sx, shx and tx are still needed for the y terms, hence the temporaries.
    shy = sx * m.shy + shy * m.sy;
    sy = shx * m.shy + sy * m.sy;
    ty = tx * m.shy + ty * m.sy + m.ty;
    sx = t0;
    shx = t2;
    tx = t4;
    return *this;
}

trans_affine& trans_affine::premultiply(const trans_affine& m)
{
    // multiply() overwrites its own object, so the product is built in a copy of m.
    trans_affine t = m;
    t.multiply(*this);
    assign(t);
    return *this;
}

trans_affine& trans_affine::invert()
{
    double d = determinant_reciprocal();
    double t0 = sy * d;
    sy = sx * d;
    shy = -shy * d;
    shx = -shx * d;
    // Uses the already inverted shx and shy with the old translation: scale 2 with tx 10 gives
    // scale 0.5 with tx −5.
    double t4 = -tx * t0 - ty * shx;
    ty = -tx * shy - ty * sy;
    sx = t0;
    tx = t4;
    return *this;
}

bool trans_affine::is_identity(double epsilon) const
{
    return is_equal_eps(sx, 1.0, epsilon) && is_equal_eps(shy, 0.0, epsilon) &&
           is_equal_eps(shx, 0.0, epsilon) && is_equal_eps(sy, 1.0, epsilon) &&
           is_equal_eps(tx, 0.0, epsilon) && is_equal_eps(ty, 0.0, epsilon);
}

} // namespace ras
