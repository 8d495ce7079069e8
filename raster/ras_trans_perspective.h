// The projective (3×3) transform: a rectangle onto any quadrilateral and back. The drawing surface
// keeps perspective entries of its transformation stack as these.
#pragma once

#include <cmath>

#include "raster/ras_trans_affine.h"

namespace ras {

// Rows (sx, shy, w0), (shx, sy, w1), (tx, ty, w2) applied to row vectors (x, y, 1). Quadrilaterals
// are eight doubles, four corners (x, y) in order; a rectangle x1, y1, x2, y2 stands for the
// corners (x1, y1), (x2, y1), (x2, y2), (x1, y2). Operations that fail on a degenerate
// quadrilateral or a singular matrix answer false and leave all nine numbers 0.
class trans_perspective {
public:
    double sx = 1.0, shy = 0.0, w0 = 0.0;
    double shx = 0.0, sy = 1.0, w1 = 0.0;
    double tx = 0.0, ty = 0.0, w2 = 1.0;

    trans_perspective() = default;
    trans_perspective(double x1, double y1, double x2, double y2, const double* quad)
    {
        rect_to_quad(x1, y1, x2, y2, quad);
    }
    trans_perspective(const double* quad, double x1, double y1, double x2, double y2)
    {
        quad_to_rect(quad, x1, y1, x2, y2);
    }

    bool square_to_quad(const double* q);
    bool quad_to_square(const double* q);
    bool quad_to_quad(const double* qs, const double* qd);
    bool rect_to_quad(double x1, double y1, double x2, double y2, const double* q);
    bool quad_to_rect(const double* q, double x1, double y1, double x2, double y2);

    bool invert();
    // self becomes self followed by b.
    trans_perspective& multiply(const trans_perspective& b);
    // self becomes self followed by m; the w column stays.
    trans_perspective& multiply_affine(const trans_affine& m);

    bool is_valid(double epsilon = 1e-14) const
    {
        return std::fabs(sx) > epsilon && std::fabs(sy) > epsilon && std::fabs(w2) > epsilon;
    }
    double scale() const
    {
        return trans_affine(sx, shy, shx, sy, 0.0, 0.0).get_scale();
    }
    void scaling_abs(double* x, double* y) const
    {
        *x = std::sqrt(sx * sx + shx * shx);
        *y = std::sqrt(shy * shy + sy * sy);
    }

    // A point on the horizon (w = 0) has no image: it maps to (0, 0), and so does a point whose
    // image overflows the doubles, so no infinity or NaN travels on to the rasterizer.
    void transform(double* x, double* y) const
    {
        double px = *x, py = *y;
        double m = 1.0 / (px * w0 + py * w1 + w2);
        double rx = 0.0, ry = 0.0;
        if (std::isfinite(m)) {
            rx = m * (px * sx + py * shx + tx);
            ry = m * (px * shy + py * sy + ty);
            if (!std::isfinite(rx) || !std::isfinite(ry)) rx = ry = 0.0;
        }
        *x = rx;
        *y = ry;
    }
    void transform_2x2(double* x, double* y) const
    {
        double t = *x;
        *x = t * sx + *y * shx;
        *y = t * shy + *y * sy;
    }
    void transform_affine(double* x, double* y) const
    {
        double t = *x;
        *x = t * sx + *y * shx + tx;
        *y = t * shy + *y * sy + ty;
    }
    // Through an inverted copy; a singular matrix leaves the point unchanged.
    void inverse_transform(double* x, double* y) const
    {
        trans_perspective t(*this);
        if (t.invert()) t.transform(x, y);
    }

private:
    void zero() { sx = shy = w0 = shx = sy = w1 = tx = ty = w2 = 0.0; }
};

} // namespace ras
