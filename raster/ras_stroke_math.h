// The geometry of strokes: line caps, line joins, inner joins, miter limits and round arcs. The
// stroke generator (vcgen_stroke) builds each cap and join of an outline from these.
#pragma once

#include <cmath>

#include "raster/ras_arc.h"
#include "raster/ras_basics.h"
#include "raster/ras_math.h"
#include "raster/ras_point.h"
#include "raster/ras_vertex_sequence.h"

namespace ras {

enum line_cap_e : unsigned { butt_cap = 0, square_cap = 1, round_cap = 2 };

enum line_join_e : unsigned {
    miter_join = 0,
    miter_join_revert = 1,
    round_join = 2,
    bevel_join = 3,
    miter_join_round = 4,
};

enum inner_join_e : unsigned { inner_bevel = 0, inner_miter = 1, inner_jag = 2, inner_round = 3 };

// In the routines below width is half the stroke's width. (dx, dy) pairs are offsets
// perpendicular to a segment: a point on the outline is (x + dx, y − dy). The output list is any
// container of point_d with add() and remove_all() (a pod_bvector of point_d in the generator).

// A scale of exactly 0 would divide by zero in the arc step: it stands for the coarsest, 1e-5.
inline double stroke_approximation_scale(double s) { return (s == 0.0) ? 1e-5 : s; }

// The angular step of the round parts of a pen: a stroke takes it once from its half width and
// scale (arc_step costs an arc cosine) and hands it to every join and cap, through the overloads
// below that take a stroke_step instead of the scale. They give the same vertices.
struct stroke_step {
    double da;
};
// For joins (which use the magnitude of the width) and for caps (which keep its sign).
inline stroke_step stroke_join_step(double width, double approximation_scale)
{
    return {arc_step(width < 0 ? -width : width, stroke_approximation_scale(approximation_scale))};
}
inline stroke_step stroke_cap_step(double width, double approximation_scale)
{
    return {arc_step(width, stroke_approximation_scale(approximation_scale))};
}

// A round arc around (x, y) from offset (dx1, dy1) to (dx2, dy2). The joins always ask for a turn
// of at most half a turn towards increasing angles, and get that arc.
template <class Out>
void stroke_calc_arc(Out& out, double x, double y, double dx1, double dy1, double dx2, double dy2,
                     double width, stroke_step step)
{
    if (width < 0) width = -width;

    out.add(point_d(x + dx1, y + dy1));

    // A turn smaller than 1.25 steps gets no point between the offsets: the common case of round
    // joins along a flattened curve, decided without two atan2. The turn's tangent |cross / dot|
    // bounds the turn from above, so 1.2 steps leave a margin. This also keeps a turn of almost
    // nothing that crosses the ±π cut of atan2 (a straight join heading along −y, or a rounding
    // error the wrong way) from being walked the long way round as a full circle of points.
    const double cross = dx1 * dy2 - dy1 * dx2;
    const double dot = dx1 * dx2 + dy1 * dy2;
    if (dot > 0.0 && std::fabs(cross) < dot * step.da * 1.2) {
        out.add(point_d(x + dx2, y + dy2));
        return;
    }

    double a1 = std::atan2(dy1, dx1);
    double a2 = std::atan2(dy2, dx2);
    double da = a1 - a2;
    bool ccw = da > 0.0 && da < pi;
    da = step.da;

    if (!ccw) {
        if (a1 > a2) a2 += 2 * pi;
        a2 -= da / 4;
        a1 += da;
        while (a1 < a2) {
            out.add(point_d(x + width * std::cos(a1), y + width * std::sin(a1)));
            a1 += da;
        }
    } else {
        if (a1 < a2) a2 -= 2 * pi;
        a2 += da / 4;
        a1 -= da;
        while (a1 > a2) {
            out.add(point_d(x + width * std::cos(a1), y + width * std::sin(a1)));
            a1 -= da;
        }
    }
    out.add(point_d(x + dx2, y + dy2));
}

template <class Out>
void stroke_calc_arc(Out& out, double x, double y, double dx1, double dy1, double dx2, double dy2,
                     double width, double approximation_scale)
{
    stroke_calc_arc(out, x, y, dx1, dy1, dx2, dy2, width, stroke_join_step(width, approximation_scale));
}

// The miter point of the join at p1 (or what replaces it when it lies beyond width × miter_limit).
template <class Out>
void stroke_calc_miter(Out& out, const vertex_dist& p0, const vertex_dist& p1, const vertex_dist& p2,
                       double dx1, double dy1, double dx2, double dy2, double width, unsigned line_join,
                       double miter_limit, stroke_step step)
{
    double xi = p1.x;
    double yi = p1.y;
    bool limit_exceeded = true;

    if (calc_intersection(p0.x + dx1, p0.y - dy1, p1.x + dx1, p1.y - dy1, p1.x + dx2, p1.y - dy2,
                          p2.x + dx2, p2.y - dy2, &xi, &yi)) {
        if (calc_distance(p1.x, p1.y, xi, yi) <= width * miter_limit) {
            out.add(point_d(xi, yi));
            limit_exceeded = false;
        }
    } else {
        // Parallel offset lines: either the path goes straight on (p0 and p2 on opposite sides
        // of the perpendicular through p1) and the offset point is the whole join, or it turns
        // back on itself and the limit rule below applies.
        double x2 = p1.x + dx1;
        double y2 = p1.y - dy1;
        if (((x2 - p0.x) * dy1 - (p0.y - y2) * dx1 < 0.0) != ((x2 - p2.x) * dy1 - (p2.y - y2) * dx1 < 0.0)) {
            out.add(point_d(x2, y2));
            limit_exceeded = false;
        }
    }

    if (limit_exceeded) {
        switch (line_join) {
        case miter_join_revert:
            out.add(point_d(p1.x + dx1, p1.y - dy1));
            out.add(point_d(p1.x + dx2, p1.y - dy2));
            break;
        case miter_join_round:
            stroke_calc_arc(out, p1.x, p1.y, dx1, -dy1, dx2, -dy2, width, step);
            break;
        default:
            // The miter cut off at miter_limit × width along each segment's direction.
            out.add(point_d(p1.x + dx1 + dy1 * miter_limit, p1.y - dy1 + dx1 * miter_limit));
            out.add(point_d(p1.x + dx2 - dy2 * miter_limit, p1.y - dy2 - dx2 * miter_limit));
            break;
        }
    }
}

template <class Out>
void stroke_calc_miter(Out& out, const vertex_dist& p0, const vertex_dist& p1, const vertex_dist& p2,
                       double dx1, double dy1, double dx2, double dy2, double width, unsigned line_join,
                       double miter_limit, double approximation_scale)
{
    // Only the round fallback needs the step: the arc cosine is not paid for the others.
    stroke_step step{0.0};
    if (line_join == miter_join_round) step = stroke_join_step(width, approximation_scale);
    stroke_calc_miter(out, p0, p1, p2, dx1, dy1, dx2, dy2, width, line_join, miter_limit, step);
}

// The cap at p0 of the segment p0 → p1 of length len. The step is stroke_cap_step's.
template <class Out>
void stroke_calc_cap(Out& out, const vertex_dist& p0, const vertex_dist& p1, double len, unsigned line_cap,
                     double width, stroke_step step)
{
    out.remove_all();

    double dx1 = (p1.y - p0.y) / len * width;
    double dy1 = (p1.x - p0.x) / len * width;
    double dx2 = 0.0;
    double dy2 = 0.0;

    if (line_cap == round_cap) {
        double a1 = std::atan2(dy1, -dx1);
        double a2 = a1 + pi;
        // The width keeps its sign here (a negative width walks the cap the other way).
        double da = step.da;
        out.add(point_d(p0.x - dx1, p0.y + dy1));
        a1 += da;
        a2 -= da / 4;
        while (a1 < a2) {
            out.add(point_d(p0.x + width * std::cos(a1), p0.y + width * std::sin(a1)));
            a1 += da;
        }
        out.add(point_d(p0.x + dx1, p0.y - dy1));
    } else {
        if (line_cap == square_cap) {
            dx2 = dy1;
            dy2 = dx1;
        }
        out.add(point_d(p0.x - dx1 - dx2, p0.y + dy1 - dy2));
        out.add(point_d(p0.x + dx1 - dx2, p0.y - dy1 - dy2));
    }
}

template <class Out>
void stroke_calc_cap(Out& out, const vertex_dist& p0, const vertex_dist& p1, double len, unsigned line_cap,
                     double width, double approximation_scale)
{
    stroke_step step{0.0};
    if (line_cap == round_cap) step = stroke_cap_step(width, approximation_scale);
    stroke_calc_cap(out, p0, p1, len, line_cap, width, step);
}

// One coordinate of a segment's offset: width × (to − from) / len, in that order of operations.
// The stroke generator keeps the offsets of the segment it leaves a join by for the next join,
// which enters by the same segment: the same expression gives the same doubles.
inline double stroke_offset(double width, double from, double to, double len) { return width * (to - from) / len; }

// The join at p1 between p0 → p1 (length len1, offsets dx1, dy1) and p1 → p2 (length len2,
// offsets dx2, dy2), the offsets as stroke_offset gives them. The step is stroke_join_step's;
// inner joins never use it.
template <class Out>
void stroke_calc_join(Out& out, const vertex_dist& p0, const vertex_dist& p1, const vertex_dist& p2,
                      double len1, double len2, double dx1, double dy1, double dx2, double dy2, double width,
                      unsigned line_join, unsigned inner_join, double miter_limit, double inner_miter_limit,
                      stroke_step step)
{
    out.remove_all();

    if (cross_product(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y) > 0.0) {
        // The inner side of the turn.
        switch (inner_join) {
        case inner_miter:
            stroke_calc_miter(out, p0, p1, p2, dx1, dy1, dx2, dy2, width, miter_join_revert, inner_miter_limit,
                              step);
            break;

        case inner_jag:
        case inner_round: {
            // A miter only while it stays within both segments; past that the outline folds
            // back through p1.
            double d = (dx1 - dx2) * (dx1 - dx2) + (dy1 - dy2) * (dy1 - dy2);
            if (d < len1 * len1 && d < len2 * len2) {
                stroke_calc_miter(out, p0, p1, p2, dx1, dy1, dx2, dy2, width, miter_join_revert,
                                  inner_miter_limit, step);
            } else if (inner_join == inner_jag) {
                out.add(point_d(p1.x + dx1, p1.y - dy1));
                out.add(point_d(p1.x, p1.y));
                out.add(point_d(p1.x + dx2, p1.y - dy2));
            } else {
                out.add(point_d(p1.x + dx1, p1.y - dy1));
                out.add(point_d(p1.x, p1.y));
                stroke_calc_arc(out, p1.x, p1.y, dx2, -dy2, dx1, -dy1, width, step);
                out.add(point_d(p1.x, p1.y));
                out.add(point_d(p1.x + dx2, p1.y - dy2));
            }
            break;
        }

        default:
            out.add(point_d(p1.x + dx1, p1.y - dy1));
            out.add(point_d(p1.x + dx2, p1.y - dy2));
            break;
        }
    } else {
        // The outer side.
        switch (line_join) {
        case miter_join:
        case miter_join_revert:
        case miter_join_round:
            stroke_calc_miter(out, p0, p1, p2, dx1, dy1, dx2, dy2, width, line_join, miter_limit, step);
            break;
        case round_join:
            stroke_calc_arc(out, p1.x, p1.y, dx1, -dy1, dx2, -dy2, width, step);
            break;
        default:
            out.add(point_d(p1.x + dx1, p1.y - dy1));
            out.add(point_d(p1.x + dx2, p1.y - dy2));
            break;
        }
    }
}

// The join at p1 between p0 → p1 (length len1) and p1 → p2 (length len2).
template <class Out>
void stroke_calc_join(Out& out, const vertex_dist& p0, const vertex_dist& p1, const vertex_dist& p2,
                      double len1, double len2, double width, unsigned line_join, unsigned inner_join,
                      double miter_limit, double inner_miter_limit, double approximation_scale)
{
    stroke_step step{0.0};
    if (line_join == round_join || line_join == miter_join_round || inner_join == inner_round)
        step = stroke_join_step(width, approximation_scale);
    stroke_calc_join(out, p0, p1, p2, len1, len2, stroke_offset(width, p0.y, p1.y, len1),
                     stroke_offset(width, p0.x, p1.x, len1), stroke_offset(width, p1.y, p2.y, len2),
                     stroke_offset(width, p1.x, p2.x, len2), width, line_join, inner_join, miter_limit,
                     inner_miter_limit, step);
}

// Cuts s units off the end of the sequence (nothing unless s > 0 and there are two vertices or
// more). Each entry's dist must be up to date. Cutting the whole remaining length or more leaves
// nothing, rather than a stub pointing backwards.
template <class VertexSequence>
void shorten_path(VertexSequence& vs, double s, unsigned closed = 0)
{
    if (s > 0.0 && vs.size() > 1) {
        double d;
        int n = static_cast<int>(vs.size()) - 2;
        while (n) {
            d = vs[n].dist;
            if (d > s) break;
            vs.remove_last();
            s -= d;
            --n;
        }
        if (vs.size() < 2) {
            vs.remove_all();
        } else {
            n = static_cast<int>(vs.size()) - 1;
            vertex_dist& prev = vs[n - 1];
            vertex_dist& last = vs[n];
            d = (prev.dist - s) / prev.dist;
            if (!(d > 0.0)) {
                vs.remove_all();
                return;
            }
            double x = prev.x + (last.x - prev.x) * d;
            double y = prev.y + (last.y - prev.y) * d;
            last.x = x;
            last.y = y;
            if (!vs.validator()(prev, last)) vs.remove_last();
            vs.close(closed != 0);
        }
    }
}

// The sub-path a vertex generator collects (the stroke and the dash generators): a move_to
// restarts it, every other vertex extends it, an end_poly sets the close flag (0 or
// path_flags_close). Coincident vertices are dropped as they arrive.
struct generator_subpath {
    vertex_sequence<vertex_dist, 6, vertex_dist_validate, pod_vector<vertex_dist>> vertices;
    unsigned closed = 0;

    void remove_all()
    {
        vertices.remove_all();
        closed = 0;
    }
    void add_vertex(double x, double y, unsigned cmd)
    {
        if (is_move_to(cmd)) vertices.modify_last(vertex_dist(x, y));
        else if (is_vertex(cmd)) vertices.add(vertex_dist(x, y));
        else closed = get_close_flag(cmd);
    }
    // Before the generator reads it: trailing (and, when closed, wrapping) coincident vertices
    // merged, then shorten units cut off the end.
    void finish(double shorten)
    {
        vertices.close(closed != 0);
        shorten_path(vertices, shorten, closed);
    }
};

} // namespace ras
