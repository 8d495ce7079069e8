// The geometry shared by the anti-aliased outline renderers: 1/256-pixel line coordinates, the
// parameters of one line, the join points between two lines, and the cutting of a line to the part
// that can reach the clip box. renderer_outline_aa, renderer_outline_image and rasterizer_outline_aa
// use it.
#pragma once

#include <cmath>
#include <cstdint>

#include "raster/ras_basics.h"

namespace ras {

inline constexpr int line_subpixel_shift = 8;
inline constexpr int line_subpixel_scale = 1 << line_subpixel_shift;  // one pixel
inline constexpr int line_subpixel_mask = line_subpixel_scale - 1;
inline constexpr int line_mr_subpixel_shift = 4;                      // 1/16 pixel
// The widest half width a line may have, in pixels: the steppers' distance tables hold 64 entries
// and their cover runs 132 bytes.
inline constexpr int max_half_width = 64;

// Medium resolution (1/16 pixel), rounding toward minus infinity.
constexpr int line_mr(int x) { return shr_int32(x, line_subpixel_shift - line_mr_subpixel_shift); }
// Whole pixels to 1/65536 pixel units of the minor-axis interpolator.
constexpr int line_dbl_hr(int x) { return shl_int32(x, line_subpixel_shift); }

// Pixels to 1/256 pixel, truncated toward zero (-0.9 gives -230, not -231); NaN gives 0 and the
// result is held within ±subpixel_coord_limit, so that the difference of two line coordinates,
// and a coordinate plus a difference, still fit in 32 bits.
constexpr int line_coord(double x)
{
    if (!(x == x)) return 0;
    const double s = x * line_subpixel_scale;
    if (s >= subpixel_coord_limit) return subpixel_coord_limit;
    if (s <= -subpixel_coord_limit) return -subpixel_coord_limit;
    return static_cast<int>(s);
}

struct line_parameters {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int dx = 0, dy = 0;
    int sx = 0, sy = 0;
    bool vertical = false;
    int inc = 0;
    int len = 0;
    int octant = 0;

    line_parameters() = default;
    // len is the length in 1/256 pixel, measured by the caller.
    line_parameters(int x1_, int y1_, int x2_, int y2_, int len_)
        : x1(x1_), y1(y1_), x2(x2_), y2(y2_), dx(x2_ > x1_ ? x2_ - x1_ : x1_ - x2_),
          dy(y2_ > y1_ ? y2_ - y1_ : y1_ - y2_), sx(x2_ > x1_ ? 1 : -1), sy(y2_ > y1_ ? 1 : -1),
          vertical(dy >= dx), inc(vertical ? sy : sx), len(len_),
          octant((sy & 4) | (sx & 2) | int(vertical))
    {
    }

    // Which of four quadrants, turned by 45 degrees, the line runs in: lines in the same one need no
    // join between them.
    int diagonal_quadrant() const
    {
        constexpr int table[8] = {0, 1, 2, 1, 0, 3, 2, 3};
        return table[octant];
    }
};

// The join point of l1 → l2 (l1's end is l2's start): a point on the bisector of their corner, on
// the side both renderers expect. Lines that continue straight on get the perpendicular instead.
inline void bisectrix(const line_parameters& l1, const line_parameters& l2, int& x, int& y)
{
    // The rasterizer never measures a line shorter than 1.5 pixels; 0 only guards the division.
    const double k = l1.len > 0 ? double(l2.len) / double(l1.len) : 0.0;
    double tx = l2.x2 - (l2.x1 - double(l1.x1)) * k;
    double ty = l2.y2 - (l2.y1 - double(l1.y1)) * k;

    // The margin of 100 (in 1/65536 pixel²) takes nearly straight corners to the same side.
    if (double(l2.x2 - l2.x1) * double(l2.y1 - l1.y1) <
        double(l2.y2 - l2.y1) * double(l2.x1 - l1.x1) + 100.0) {
        tx -= (tx - l2.x1) * 2.0;
        ty -= (ty - l2.y1) * 2.0;
    }

    // A point closer than one pixel to the vertex gives no direction: use the perpendicular.
    const double ddx = tx - l2.x1;
    const double ddy = ty - l2.y1;
    if (itrunc(std::sqrt(ddx * ddx + ddy * ddy)) < line_subpixel_scale) {
        // In 64 bits: the sums of four coordinates exceed 32 bits near the coordinate limit.
        const std::int64_t sx = std::int64_t(l2.x1) + l2.x1 + (std::int64_t(l2.y1) - l1.y1) +
                                (std::int64_t(l2.y2) - l2.y1);
        const std::int64_t sy = std::int64_t(l2.y1) + l2.y1 - (std::int64_t(l2.x1) - l1.x1) -
                                (std::int64_t(l2.x2) - l2.x1);
        x = saturate_int32(sx >> 1);
        y = saturate_int32(sy >> 1);
        return;
    }
    x = itrunc(tx);
    y = itrunc(ty);
}

namespace detail {
// Signed distance of (x, y) to the line lp in 1/256 pixel, truncated.
inline int join_distance(const line_parameters& lp, int x, int y)
{
    return itrunc(((double(x) - lp.x2) * (double(lp.y2) - lp.y1) -
                   (double(y) - lp.y2) * (double(lp.x2) - lp.x1)) /
                  double(lp.len));
}
} // namespace detail

// A join point closer than one pixel to the line (or on its wrong side) cannot cut the line's
// pixels cleanly; it is replaced by the perpendicular at the line's start (or end).
inline void fix_degenerate_bisectrix_start(const line_parameters& lp, int& x, int& y)
{
    if (detail::join_distance(lp, x, y) < line_subpixel_scale) {
        x = lp.x1 + (lp.y2 - lp.y1);
        y = lp.y1 - (lp.x2 - lp.x1);
    }
}
inline void fix_degenerate_bisectrix_end(const line_parameters& lp, int& x, int& y)
{
    if (detail::join_distance(lp, x, y) < line_subpixel_scale) {
        x = lp.x2 + (lp.y2 - lp.y1);
        y = lp.y2 - (lp.x2 - lp.x1);
    }
}

// The side tests of the round caps (semidots): a start cap keeps the pixels before the line's
// start, an end cap those after its end.
struct cmp_dist_start {
    bool operator()(int d) const { return d > 0; }
};
struct cmp_dist_end {
    bool operator()(int d) const { return d <= 0; }
};

// ---------------------------------------------------------------------------------------------
// Cutting lines before they are walked. The steppers walk a line one pixel at a time and keep
// distances as 32-bit products of lengths; a line from far outside the clip box would take
// millions of steps and overflow those products. So each line is first cut to the clip box widened
// by its width (nothing inside the box changes), and what is left is cut into pieces no longer than
// line_max_piece. Join points are brought within line_max_join of their vertex along the same
// direction, which keeps the join products in range too.

inline constexpr int line_max_piece = 1 << 20;  // 4096 pixels
inline constexpr int line_max_join = 1 << 16;   // 256 pixels
inline constexpr int line_cut_join = 1 << 14;   // length of the join vector at a cut

// One end of a line handed to a stepper: a join point, or none.
struct line_end {
    bool on = false;
    int x = 0;
    int y = 0;
};

namespace detail {
// (vx, vy) scaled to length `to` when it is longer (or, with force, whatever its length),
// rounded; the direction is kept.
inline void scale_vector(std::int64_t& vx, std::int64_t& vy, double to, bool force)
{
    const double l = std::sqrt(double(vx) * double(vx) + double(vy) * double(vy));
    if (l == 0.0 || (!force && l <= to)) return;
    vx = std::llround(double(vx) * to / l);
    vy = std::llround(double(vy) * to / l);
}

// The join point (x, y) of vertex (px, py) brought within line_max_join of it.
inline line_end limited_join(int px, int py, int x, int y)
{
    std::int64_t vx = std::int64_t(x) - px;
    std::int64_t vy = std::int64_t(y) - py;
    scale_vector(vx, vy, line_max_join, false);
    return {true, saturate_int32(px + vx), saturate_int32(py + vy)};
}

// The perpendicular join at (px, py) of a line running along (dx, dy), on the side the
// rasterizer's own perpendicular joins take.
inline line_end cut_join(int px, int py, std::int64_t dx, std::int64_t dy)
{
    scale_vector(dx, dy, line_cut_join, true);
    return {true, saturate_int32(px + dy), saturate_int32(py - dx)};
}

inline int line_length(std::int64_t dx, std::int64_t dy)
{
    return itrunc(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy)));
}
} // namespace detail

// Hands the part of lp that can reach the clip box (pixels, inclusive) to
// piece(line_parameters, line_end start, line_end end, offset), in pieces of at most
// line_max_piece; offset is where the piece starts along lp, in 1/256 pixel. An end that was cut
// gets a perpendicular join; an end kept whole keeps its join (brought near its vertex). width is
// the line's half width in 1/256 pixel. Nothing is handed on for an empty clip box, a line of no
// length or a line that misses the widened box.
template <class Piece>
void cut_line_to_box(const line_parameters& lp, line_end start, line_end end, const rect_i& clip,
                     int width, Piece&& piece)
{
    if (lp.len <= 0 || !clip.is_valid()) return;
    if (start.on) start = detail::limited_join(lp.x1, lp.y1, start.x, start.y);
    if (end.on) end = detail::limited_join(lp.x2, lp.y2, end.x, end.y);

    // Two pixels more than the width: the pixels at the box's edge are whole on both sides.
    const double margin = double(width) + 2.0 * line_subpixel_scale;
    const double bx1 = double(clip.x1) * line_subpixel_scale - margin;
    const double by1 = double(clip.y1) * line_subpixel_scale - margin;
    const double bx2 = (double(clip.x2) + 1.0) * line_subpixel_scale + margin;
    const double by2 = (double(clip.y2) + 1.0) * line_subpixel_scale + margin;
    auto inside = [&](int x, int y) { return x >= bx1 && x <= bx2 && y >= by1 && y <= by2; };

    if (lp.len <= line_max_piece && inside(lp.x1, lp.y1) && inside(lp.x2, lp.y2)) {
        piece(lp, start, end, 0);
        return;
    }

    // Liang-Barsky on the parameter t of x1 + t·dx.
    const double dx = double(lp.x2) - lp.x1;
    const double dy = double(lp.y2) - lp.y1;
    double t0 = 0.0;
    double t1 = 1.0;
    auto edge = [&](double p, double q) {  // keeps the part where p·t ≤ q
        if (p == 0.0) return q >= 0.0;
        const double t = q / p;
        if (p < 0.0) {
            if (t > t0) t0 = t;
        } else if (t < t1) {
            t1 = t;
        }
        return t0 < t1;
    };
    if (!edge(-dx, lp.x1 - bx1) || !edge(dx, bx2 - lp.x1) || !edge(-dy, lp.y1 - by1) ||
        !edge(dy, by2 - lp.y1))
        return;

    auto point_at = [&](double t, int& x, int& y) {
        if (t <= 0.0) {
            x = lp.x1;
            y = lp.y1;
        } else if (t >= 1.0) {
            x = lp.x2;
            y = lp.y2;
        } else {
            x = int(std::llround(lp.x1 + t * dx));
            y = int(std::llround(lp.y1 + t * dy));
        }
    };
    int cx1, cy1, cx2, cy2;
    point_at(t0, cx1, cy1);
    point_at(t1, cx2, cy2);
    const std::int64_t cdx = std::int64_t(cx2) - cx1;
    const std::int64_t cdy = std::int64_t(cy2) - cy1;
    const int clen = detail::line_length(cdx, cdy);
    if (clen <= 0) return;

    const int n = (clen + line_max_piece - 1) / line_max_piece;
    int ax = cx1, ay = cy1;
    line_end a_end = t0 > 0.0 ? detail::cut_join(cx1, cy1, cdx, cdy) : start;
    for (int i = 1; i <= n; ++i) {
        int bx, by;
        line_end b_end;
        if (i == n) {
            bx = cx2;
            by = cy2;
            b_end = t1 < 1.0 ? detail::cut_join(cx2, cy2, cdx, cdy) : end;
        } else {
            bx = cx1 + int(std::llround(double(cdx) * i / n));
            by = cy1 + int(std::llround(double(cdy) * i / n));
            b_end = detail::cut_join(bx, by, cdx, cdy);
        }
        const int len = detail::line_length(std::int64_t(bx) - ax, std::int64_t(by) - ay);
        if (len > 0) {
            const double t = t0 + (t1 - t0) * double(i - 1) / n;
            piece(line_parameters(ax, ay, bx, by, len), a_end, b_end, itrunc(t * lp.len));
        }
        ax = bx;
        ay = by;
        a_end = b_end;
    }
}

} // namespace ras
