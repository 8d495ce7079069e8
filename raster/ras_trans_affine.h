// The 2-D affine matrix of the rasterizer. The drawing surface builds its transformation stack from
// it; conv_transform, the span interpolators, arcs, markers and the glyph engine map points with it.
#pragma once

#include <cmath>

namespace ras {

// A point (x, y) maps to x' = x·sx + y·shx + tx, y' = x·shy + y·sy + ty. The six numbers are
// always stored and passed in the order sx, shy, shx, sy, tx, ty.
//
// Consumers (conv_transform, the span interpolators) are templates over their transformer, so a
// derived transform of another kind simply offers its own transform()/inverse_transform() and is
// used in place of this one without an indirect call per point.
class trans_affine {
public:
    double sx = 1.0, shy = 0.0, shx = 0.0, sy = 1.0, tx = 0.0, ty = 0.0;

    constexpr trans_affine() = default;
    constexpr trans_affine(double sx_, double shy_, double shx_, double sy_, double tx_, double ty_)
        : sx(sx_), shy(shy_), shx(shx_), sy(sy_), tx(tx_), ty(ty_)
    {
    }
    // From six numbers in the usual order.
    explicit trans_affine(const double* m) : sx(m[0]), shy(m[1]), shx(m[2]), sy(m[3]), tx(m[4]), ty(m[5])
    {
    }
    // The rectangle's corners (x1, y1), (x2, y1), (x2, y2) onto corners 1, 2, 3 of parl.
    trans_affine(double x1, double y1, double x2, double y2, const double* parl)
    {
        rect_to_parl(x1, y1, x2, y2, parl);
    }
    // Corners 1, 2, 3 of parl onto the rectangle's (x1, y1), (x2, y1), (x2, y2).
    trans_affine(const double* parl, double x1, double y1, double x2, double y2)
    {
        parl_to_rect(parl, x1, y1, x2, y2);
    }

    // Parallelograms are three consecutive corners: x1, y1, x2, y2, x3, y3.
    trans_affine& parl_to_parl(const double* src, const double* dst);
    trans_affine& rect_to_parl(double x1, double y1, double x2, double y2, const double* parl);
    trans_affine& parl_to_rect(const double* parl, double x1, double y1, double x2, double y2);

    // Back to the identity.
    trans_affine& reset()
    {
        *this = trans_affine();
        return *this;
    }

    // self becomes self followed by m.
    trans_affine& multiply(const trans_affine& m);
    // self becomes m followed by self.
    trans_affine& premultiply(const trans_affine& m);
    // Replaces self by its inverse; a singular matrix becomes all zeros (see determinant_reciprocal).
    trans_affine& invert();

    trans_affine& translate(double x, double y)
    {
        tx += x;
        ty += y;
        return *this;
    }
    // self followed by scaling(x, y).
    trans_affine& scale(double x, double y)
    {
        sx *= x;
        shx *= x;
        tx *= x;
        shy *= y;
        sy *= y;
        ty *= y;
        return *this;
    }

    trans_affine& operator*=(const trans_affine& m) { return multiply(m); }
    friend trans_affine operator*(trans_affine a, const trans_affine& b)
    {
        a.multiply(b);
        return a;
    }

    // Copies the six numbers only. For a derived transform that means: its own fields and its own
    // way of mapping stay, only the affine part is replaced.
    void assign(const trans_affine& src)
    {
        sx = src.sx; shy = src.shy; shx = src.shx;
        sy = src.sy; tx = src.tx; ty = src.ty;
    }

    void store_to(double* m) const
    {
        m[0] = sx; m[1] = shy; m[2] = shx; m[3] = sy; m[4] = tx; m[5] = ty;
    }

    void transform(double* x, double* y) const
    {
        double t = *x;
        *x = t * sx + *y * shx + tx;
        *y = t * shy + *y * sy + ty;
    }
    void transform_2x2(double* x, double* y) const
    {
        double t = *x;
        *x = t * sx + *y * shx;
        *y = t * shy + *y * sy;
    }
    // The reciprocal determinant is computed anew on every call; a singular matrix maps every
    // point to (0, 0).
    void inverse_transform(double* x, double* y) const
    {
        double d = determinant_reciprocal();
        double a = (*x - tx) * d;
        double b = (*y - ty) * d;
        *x = a * sy - b * shx;
        *y = b * sx - a * shy;
    }

    double determinant() const { return sx * sy - shy * shx; }
    // 1 / determinant, or 0 when that is not a finite number (a singular or nearly singular
    // matrix): callers get zeros, never infinities or NaNs.
    double determinant_reciprocal() const
    {
        double r = 1.0 / determinant();
        return std::isfinite(r) ? r : 0.0;
    }

    // The average scale, for choosing how finely to flatten curves. The constant is 0.707106781
    // as written, not the full-precision √½, so the identity gives 0.99999999 and not 1.
    double get_scale() const
    {
        double x = 0.707106781 * sx + 0.707106781 * shx;
        double y = 0.707106781 * shy + 0.707106781 * sy;
        return std::sqrt(x * x + y * y);
    }
    void scaling_abs(double* x, double* y) const
    {
        *x = std::sqrt(sx * sx + shx * shx);
        *y = std::sqrt(shy * shy + sy * sy);
    }

    // Every number strictly within epsilon of the identity (callers pass 1e-14).
    bool is_identity(double epsilon = 1e-14) const;
};

// Named ways of building a plain trans_affine.
class trans_affine_rotation : public trans_affine {
public:
    explicit trans_affine_rotation(double a)
        : trans_affine(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0.0, 0.0)
    {
    }
};

class trans_affine_scaling : public trans_affine {
public:
    trans_affine_scaling(double x, double y) : trans_affine(x, 0.0, 0.0, y, 0.0, 0.0) {}
    explicit trans_affine_scaling(double s) : trans_affine(s, 0.0, 0.0, s, 0.0, 0.0) {}
};

class trans_affine_translation : public trans_affine {
public:
    trans_affine_translation(double x, double y) : trans_affine(1.0, 0.0, 0.0, 1.0, x, y) {}
};

// Angles in radians.
class trans_affine_skewing : public trans_affine {
public:
    trans_affine_skewing(double x, double y) : trans_affine(1.0, std::tan(y), std::tan(x), 1.0, 0.0, 0.0) {}
};

} // namespace ras
