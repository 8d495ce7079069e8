// Fitting, inverting and combining projective transforms (see ras_trans_perspective.h).
#include "raster/ras_trans_perspective.h"

namespace ras {

// Builds projective maps from one basic fit, the unit square onto a quadrilateral. Inverting a fit
// leads back to the square, and chaining that with a second fit carries one quadrilateral onto
// another; rectangles go the same way as four corners. Results are written into the object itself,
// replacing or extending its matrix.
bool trans_perspective::square_to_quad(const double* q)
{
    double dx = q[0] - q[2] + q[4] - q[6];
    double dy = q[1] - q[3] + q[5] - q[7];
    // Exact comparisons on purpose: only a true parallelogram takes the affine road.
    if (dx == 0.0 && dy == 0.0) {
        sx = q[2] - q[0];
        shy = q[3] - q[1];
        w0 = 0.0;
        shx = q[4] - q[2];
        sy = q[5] - q[3];
        w1 = 0.0;
        tx = q[0];
        ty = q[1];
        w2 = 1.0;
        return true;
    }
    double dx1 = q[2] - q[4];
    double dy1 = q[3] - q[5];
    double dx2 = q[6] - q[4];
    double dy2 = q[7] - q[5];
    double den = dx1 * dy2 - dx2 * dy1;
    // den is 0 when the last three corners lie on one line; u and v would then divide by zero.
    if (den == 0.0) {
        zero();
        return false;
    }
    double u = (dx * dy2 - dy * dx2) / den;
    double v = (dy * dx1 - dx * dy1) / den;
    // For corners (0, 0), (2, 0), (1, 1), (0, 1), u = 0 and v = 1 give sx = sy = 2 and shx = 0.
    // The square's corner (1, 1) then has w = 2 and lands on (2/2, 2/2) = (1, 1).
    sx = q[2] - q[0] + u * q[2];
    shy = q[3] - q[1] + u * q[3];
    w0 = u;
    shx = q[6] - q[0] + v * q[6];
    sy = q[7] - q[1] + v * q[7];
    w1 = v;
    tx = q[0];
    ty = q[1];
    w2 = 1.0;
    return true;
}

bool trans_perspective::quad_to_square(const double* q)
{
    if (!square_to_quad(q)) return false;
    invert();
    return true;
}

bool trans_perspective::quad_to_quad(const double* qs, const double* qd)
{
    trans_perspective p;
    if (!quad_to_square(qs)) return false;
    if (!p.square_to_quad(qd)) return false;
    multiply(p);
    return true;
}

bool trans_perspective::rect_to_quad(double x1, double y1, double x2, double y2, const double* q)
{
    const double r[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
    return quad_to_quad(r, q);
}

bool trans_perspective::quad_to_rect(const double* q, double x1, double y1, double x2, double y2)
{
    const double r[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
    return quad_to_quad(q, r);
}

bool trans_perspective::invert()
{
    // d0, d1 and d2 are the cofactors of the column sx, shx, tx. They yield the determinant and,
    // divided by it, the first row of the inverse.
    double d0 = sy * w2 - w1 * ty;
    double d1 = w0 * ty - shy * w2;
    double d2 = shy * w1 - w0 * sy;
    double d = sx * d0 + shx * d1 + tx * d2;
    if (d == 0.0) {
        zero();
        return false;
    }
    d = 1.0 / d;
    trans_perspective a(*this);
    sx = d * d0;
    shy = d * d1;
    w0 = d * d2;
    shx = d * (a.w1 * a.tx - a.shx * a.w2);
    sy = d * (a.sx * a.w2 - a.w0 * a.tx);
    w1 = d * (a.w0 * a.shx - a.sx * a.w1);
    tx = d * (a.shx * a.ty - a.sy * a.tx);
    ty = d * (a.shy * a.tx - a.sx * a.ty);
    w2 = d * (a.sx * a.sy - a.shy * a.shx);
    return true;
}

trans_perspective& trans_perspective::multiply(const trans_perspective& b)
{
    // Each new number needs several old ones, hence the copy. b is read while self is being
    // written, so it has to be another object.
    trans_perspective a(*this);
    sx = a.sx * b.sx + a.shy * b.shx + a.w0 * b.tx;
    shy = a.sx * b.shy + a.shy * b.sy + a.w0 * b.ty;
    w0 = a.sx * b.w0 + a.shy * b.w1 + a.w0 * b.w2;
    shx = a.shx * b.sx + a.sy * b.shx + a.w1 * b.tx;
    sy = a.shx * b.shy + a.sy * b.sy + a.w1 * b.ty;
    w1 = a.shx * b.w0 + a.sy * b.w1 + a.w1 * b.w2;
    tx = a.tx * b.sx + a.ty * b.shx + a.w2 * b.tx;
    ty = a.tx * b.shy + a.ty * b.sy + a.w2 * b.ty;
    w2 = a.tx * b.w0 + a.ty * b.w1 + a.w2 * b.w2;
    return *this;
}

trans_perspective& trans_perspective::multiply_affine(const trans_affine& m)
{
    // The translation is weighted by the row's w, so that after transform divides by w the shift
    // is exactly m.tx, m.ty.
    double r0 = sx, r1 = shy;
    sx = r0 * m.sx + r1 * m.shx + w0 * m.tx;
    shy = r0 * m.shy + r1 * m.sy + w0 * m.ty;
    r0 = shx;
    r1 = sy;
    shx = r0 * m.sx + r1 * m.shx + w1 * m.tx;
    sy = r0 * m.shy + r1 * m.sy + w1 * m.ty;
    r0 = tx;
    r1 = ty;
    tx = r0 * m.sx + r1 * m.shx + w2 * m.tx;
    ty = r0 * m.shy + r1 * m.sy + w2 * m.ty;
    return *this;
}

} // namespace ras
