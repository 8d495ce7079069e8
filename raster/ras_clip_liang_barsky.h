// The segment clipper of the anti-aliased rasterizer: clip flags of a point against a box and a
// Liang-Barsky clipper that also emits the box corners a segment passes, so that a polygon clipped
// edge by edge keeps its area inside the box. Used by rasterizer_scanline_aa.
#pragma once

#include "raster/ras_basics.h"

namespace ras {

// Bit 0: x > x2, bit 1: y > y2, bit 2: x < x1, bit 3: y < y1.
enum clipping_flags_e : unsigned {
    clipping_flags_x2_clipped = 1,
    clipping_flags_y2_clipped = 2,
    clipping_flags_x1_clipped = 4,
    clipping_flags_y1_clipped = 8,
};

template <class T>
constexpr unsigned clipping_flags(T x, T y, const rect_base<T>& box)
{
    return unsigned(x > box.x2) | (unsigned(y > box.y2) << 1) | (unsigned(x < box.x1) << 2) |
           (unsigned(y < box.y1) << 3);
}

// Writes 0 to 4 points of the segment (x1, y1)–(x2, y2) clipped to box into xs, ys and returns
// their count: where it enters, where it leaves (or its end), and the corner of the box when the
// segment passes a corner region. Computed in doubles; the points are truncated toward zero and
// lie on the box or are the segment's own ends, so they stay in the coordinate range of the input.
inline unsigned clip_liang_barsky(int x1, int y1, int x2, int y2, const rect_i& box, int* xs,
                                  int* ys)
{
    // A segment parallel to an axis gets a tiny slope whose sign keeps the entry side right.
    constexpr double nearzero = 1e-30;
    double dx = double(x2) - double(x1);
    double dy = double(y2) - double(y1);
    if (dx == 0.0) dx = x1 > box.x1 ? -nearzero : nearzero;
    if (dy == 0.0) dy = y1 > box.y1 ? -nearzero : nearzero;

    double xin, xout, yin, yout;
    if (dx > 0.0) {
        xin = box.x1;
        xout = box.x2;
    } else {
        xin = box.x2;
        xout = box.x1;
    }
    if (dy > 0.0) {
        yin = box.y1;
        yout = box.y2;
    } else {
        yin = box.y2;
        yout = box.y1;
    }

    const double tinx = (xin - x1) / dx;
    const double tiny = (yin - y1) / dy;
    double tin1, tin2;
    if (tinx < tiny) {
        tin1 = tinx;
        tin2 = tiny;
    } else {
        tin1 = tiny;
        tin2 = tinx;
    }

    unsigned np = 0;
    auto emit = [&](double x, double y) {
        xs[np] = itrunc(x);
        ys[np] = itrunc(y);
        ++np;
    };

    if (tin1 > 1.0) return 0;
    if (tin1 > 0.0) emit(xin, yin);
    if (tin2 > 1.0) return np;

    const double toutx = (xout - x1) / dx;
    const double touty = (yout - y1) / dy;
    const double tout1 = toutx < touty ? toutx : touty;
    if (tin2 <= 0.0 && tout1 <= 0.0) return np;

    if (tin2 <= tout1) {
        if (tin2 > 0.0) {
            if (tinx > tiny) emit(xin, y1 + tinx * dy);
            else emit(x1 + tiny * dx, yin);
        }
        if (tout1 < 1.0) {
            if (toutx < touty) emit(xout, y1 + toutx * dy);
            else emit(x1 + touty * dx, yout);
        } else {
            emit(x2, y2);
        }
    } else {
        if (tinx > tiny) emit(xin, yout);
        else emit(xout, yin);
    }
    return np;
}

} // namespace ras
