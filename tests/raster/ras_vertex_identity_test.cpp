// The geometry front-end (curve flattening, the stroker, the polyline arc) is tuned for speed under
// one rule: every vertex it emits stays the same double, with the same command, in the same count,
// as the plain form of each algorithm. This file keeps that plain form as the reference (namespace
// plain below: straight recursion, a block vector per output, the arc step derived at each join)
// and runs a table of seeded random and degenerate shapes through both, comparing bit patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "raster/ras_arc.h"
#include "raster/ras_array.h"
#include "raster/ras_conv_adaptor_vcgen.h"
#include "raster/ras_conv_curve.h"
#include "raster/ras_conv_stroke.h"
#include "raster/ras_curves.h"
#include "raster/ras_path_storage.h"
#include "raster/ras_stroke_math.h"
#include "raster/ras_vcgen_stroke.h"

namespace ras {
namespace {

// =============================================================================================
// The reference: the plain algorithms, written for reading rather than speed.
namespace plain {

// The value is compared with a cross product, that is chord length times distance from the chord,
// so it is an area and not a length. A chord whose ends coincide also gives 0 and therefore counts
// as collinear.
constexpr double collinearity_epsilon = 1e-30;

// The cosine and the sine each by its own call: kept out of line so that the compiler cannot fold
// the pair into one sincos call here, as it may in the code under test.
[[gnu::noinline]] double cos_alone(double a) { return std::cos(a); }
[[gnu::noinline]] double sin_alone(double a) { return std::sin(a); }

// The two atan2 results lie within ±pi, so their difference can reach 2·pi although the turn
// between the directions is at most pi. For directions 3.0 and -3.0 the difference is 6.0, which
// folds to 2·pi - 6.0, about 0.283.
double fold_angle(double da)
{
    da = std::fabs(da);
    if (da >= pi) da = 2.0 * pi - da;
    return da;
}

// Subdivision with its tolerances derived at every init and a straight recursion.
class curve_div_base {
public:
    // Emptying the points makes the next vertex() return stop at once, which is how
    // conv_curve::rewind drops a curve that was only half read. Scale, angle tolerance and cusp
    // limit survive.
    void reset()
    {
        m_points.clear();
        m_count = 0;
    }
    // Zero is replaced by 1e-5 because begin() divides by the scale. The new value affects the
    // next init only; points already generated stay as they are.
    void approximation_scale(double s)
    {
        s = curve_scale_sane(s);
        m_scale = (s == 0.0) ? 1e-5 : s;
    }
    void angle_tolerance(double a) { m_angle_tolerance = a; }
    // Rewinding only moves the read position. The points stay stored, so the same curve can be
    // read again without subdividing again.
    void rewind(unsigned) { m_count = 0; }
    // The count is raised before the command is chosen, so the first point sees 1 and becomes the
    // move_to. At the end x and y are left untouched, which emit() can tell by its preset values.
    unsigned vertex(double* x, double* y)
    {
        if (m_count >= m_points.size()) return path_cmd_stop;
        const point_d& p = m_points[m_count++];
        *x = p.x;
        *y = p.y;
        return (m_count == 1) ? path_cmd_move_to : path_cmd_line_to;
    }

protected:
    // Every init starts here, so a scale changed between two curves takes effect on the second.
    // Scale 1 gives a squared distance tolerance of 0.25 and a Manhattan tolerance of 4; scale 5
    // gives 0.01 and 0.8.
    void begin()
    {
        m_points.clear();
        m_count = 0;
        m_calls = 0;
        double d = 0.5 / m_scale;
        m_tol_square = d * d;
        m_tol_manhattan = 4.0 / m_scale;
    }
    void add(double x, double y) { m_points.push_back(point_d(x, y)); }
    // The order of the tests matters: a call is counted only if it passes the depth and point
    // checks, so reordering them would move the place where the call budget runs out. Refused
    // calls add nothing, but init3 and init4 still append the end point afterwards.
    bool exhausted(unsigned level)
    {
        return level > curve_recursion_limit || m_points.size() >= curve_max_points || ++m_calls > curve_max_calls;
    }

    double m_scale = 1.0, m_tol_square = 0.0, m_tol_manhattan = 0.0, m_angle_tolerance = 0.0;
    unsigned m_count = 0, m_calls = 0;
    std::vector<point_d> m_points;
};

class curve3_div : public curve_div_base {
public:
    // A quadratic has no cusp setting; the empty method lets apply() configure both curve classes
    // with the same code.
    void cusp_limit(double) {}
    // The exact start and end are added outside the recursion, so at least two points exist
    // whatever the input. Conv_curve relies on that when it reads twice straight after an init.
    // Summing the absolute values finds NaN and infinity in one test, and also coordinates so
    // large that the sum itself overflows.
    void init3(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        begin();
        add(x1, y1);
        double extent = std::fabs(x1) + std::fabs(y1) + std::fabs(x2) + std::fabs(y2) + std::fabs(x3) + std::fabs(y3);
        if (std::isfinite(extent)) bezier(x1, y1, x2, y2, x3, y3, 0);
        add(x3, y3);
    }

private:
    // Halves the curve by repeated midpoints: x123, y123 is the curve's point at parameter 1/2 and
    // the shared end of the two halves. A piece judged flat emits just that point, since its ends
    // come from init3 or from neighbouring pieces.
    void bezier(double x1, double y1, double x2, double y2, double x3, double y3, unsigned level)
    {
        if (exhausted(level)) return;
        double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
        double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
        double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
        double dx = x3 - x1, dy = y3 - y1;
        // This is chord length times the distance of the control from the chord, so the test below
        // compares squares without a root or a division. At scale 1 with a chord from (0, 0) to
        // (10, 0), a control at (5, 0.4) gives d = 4 and 16 <= 25, flat; at (5, 0.6) it gives 36
        // and splits.
        double d = std::fabs((x2 - x3) * dy - (y2 - y3) * dx);
        if (d > collinearity_epsilon) {
            if (d * d <= m_tol_square * (dx * dx + dy * dy)) {
                // With the angle tolerance off, distance alone decides. Otherwise the turn at the
                // control must be small as well, and a piece that is close to its chord but turns
                // sharply goes on to be split.
                if (m_angle_tolerance < curve_angle_tolerance_epsilon) {
                    add(x123, y123);
                    return;
                }
                double da = fold_angle(std::atan2(y3 - y2, x3 - x2) - std::atan2(y2 - y1, x2 - x1));
                if (da < m_angle_tolerance) {
                    add(x123, y123);
                    return;
                }
            }
        } else if (std::fabs(x1 + x3 - x2 - x2) + std::fabs(y1 + y3 - y2 - y2) <= m_tol_manhattan) {
            // For a control on the chord's line, x1 + x3 - 2·x2 is twice its offset from the
            // chord's middle. Controls far beyond an end keep the sum large, so the piece is split
            // until the overshoot is traced: x values 0, 20, 10 give 30, above the 4 allowed at
            // scale 1.
            add(x123, y123);
            return;
        }
        // The first half must be finished before the second, both to emit the points in order
        // along the curve and because the two halves draw on one shared budget.
        bezier(x1, y1, x12, y12, x123, y123, level + 1);
        bezier(x123, y123, x23, y23, x3, y3, level + 1);
    }
};

class curve4_div : public curve_div_base {
public:
    // The limit is stored as the turn beyond which a corner counts as a cusp: 0.5 becomes about
    // 2.64 radians, so only near reversals pass it. Zero is kept as 0 and means off, and has to be
    // tested before each comparison.
    void cusp_limit(double v) { m_cusp_limit = (v == 0.0) ? 0.0 : pi - v; }
    // Same contract as init3: the end points are always present and exact, and an extent that is
    // not finite yields the chord alone.
    void init4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
    {
        begin();
        add(x1, y1);
        double extent = std::fabs(x1) + std::fabs(y1) + std::fabs(x2) + std::fabs(y2) + std::fabs(x3) +
                        std::fabs(y3) + std::fabs(x4) + std::fabs(y4);
        if (std::isfinite(extent)) bezier(x1, y1, x2, y2, x3, y3, x4, y4, 0);
        add(x4, y4);
    }

private:
    void bezier(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                unsigned level)
    {
        if (exhausted(level)) return;
        double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
        double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
        double x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
        double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
        double x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
        double x1234 = (x123 + x234) / 2, y1234 = (y123 + y234) / 2;
        double dx = x4 - x1, dy = y4 - y1;
        double d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
        double d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
        double da1, da2, k;
        // Two bits select the case: 2 is set when the second point lies off the chord, 1 when the
        // third does. Each case then measures only the turns at controls that are off the chord.
        switch ((int(d2 > collinearity_epsilon) << 1) + int(d3 > collinearity_epsilon)) {
        // Both controls lie on the chord's line, or the chord has no length. The sum is 0 for
        // evenly spaced points such as x = 0, 10, 20, 30, which end here with one point. For 0,
        // 30, 0, 30 it is 60 + 60 = 120, so at scale 1 the doubling back is subdivided.
        case 0:
            if (std::fabs(x1 + x3 - x2 - x2) + std::fabs(y1 + y3 - y2 - y2) + std::fabs(x2 + x4 - x3 - x3) +
                    std::fabs(y2 + y4 - y3 - y3) <=
                m_tol_manhattan) {
                add(x1234, y1234);
                return;
            }
            break;
        // Only the third point is off the chord, so the turn is measured there. What is emitted
        // depends on the test that accepted the piece: the middle of the two controls when angles
        // are off, both controls when the turn is small.
        case 1:
            if (d3 * d3 <= m_tol_square * (dx * dx + dy * dy)) {
                if (m_angle_tolerance < curve_angle_tolerance_epsilon) {
                    add(x23, y23);
                    return;
                }
                da1 = fold_angle(std::atan2(y4 - y3, x4 - x3) - std::atan2(y3 - y2, x3 - x2));
                if (da1 < m_angle_tolerance) {
                    add(x2, y2);
                    add(x3, y3);
                    return;
                }
                // A turn this sharp would hardly lessen by further halving, so the control itself
                // is emitted as the tip and the recursion ends here. The check is reached only
                // after the flatness test and with an angle tolerance in force.
                if (m_cusp_limit != 0.0 && da1 > m_cusp_limit) {
                    add(x3, y3);
                    return;
                }
            }
            break;
        // Mirror of case 1: the second point is off the chord, the turn is taken there, and a cusp
        // emits that point.
        case 2:
            if (d2 * d2 <= m_tol_square * (dx * dx + dy * dy)) {
                if (m_angle_tolerance < curve_angle_tolerance_epsilon) {
                    add(x23, y23);
                    return;
                }
                da1 = fold_angle(std::atan2(y3 - y2, x3 - x2) - std::atan2(y2 - y1, x2 - x1));
                if (da1 < m_angle_tolerance) {
                    add(x2, y2);
                    add(x3, y3);
                    return;
                }
                if (m_cusp_limit != 0.0 && da1 > m_cusp_limit) {
                    add(x2, y2);
                    return;
                }
            }
            break;
        case 3:
            // With both controls off the chord their distances are added before squaring, so the
            // pair together has to stay within the tolerance, not each one alone.
            if ((d2 + d3) * (d2 + d3) <= m_tol_square * (dx * dx + dy * dy)) {
                if (m_angle_tolerance < curve_angle_tolerance_epsilon) {
                    add(x23, y23);
                    return;
                }
                // The direction of the middle leg serves both turns, which saves one atan2. The
                // sum of the turns is what must stay under the angle tolerance.
                k = std::atan2(y3 - y2, x3 - x2);
                da1 = fold_angle(k - std::atan2(y2 - y1, x2 - x1));
                da2 = fold_angle(std::atan2(y4 - y3, x4 - x3) - k);
                if (da1 + da2 < m_angle_tolerance) {
                    add(x23, y23);
                    return;
                }
                // The turn at the second point is examined first, so if both exceed the limit only
                // that point is emitted. Changing the order would change the output.
                if (m_cusp_limit != 0.0) {
                    if (da1 > m_cusp_limit) {
                        add(x2, y2);
                        return;
                    }
                    if (da2 > m_cusp_limit) {
                        add(x3, y3);
                        return;
                    }
                }
            }
            break;
        }
        // Reached by each case that broke out of the switch, including pieces that are flat but
        // turn too much. Both halves receive the identical middle point, so no gap can arise
        // between them.
        bezier(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1);
        bezier(x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1);
    }

    double m_cusp_limit = 0.0;
};

// The facades around the library's forward-differencing approximators and the plain subdivision.
template <class Inc, class Div>
struct curve_facade {
    Inc inc;
    Div div;
    // The method decides which approximator vertex() reads, so it has to be set before a curve is
    // started: changing it halfway would go on reading from the other one.
    curve_approximation_method_e method = curve_div;

    // Both approximators are cleared whichever is selected, so points left from one method cannot
    // appear after a switch to the other.
    void reset()
    {
        inc.reset();
        div.reset();
    }
    unsigned vertex(double* x, double* y) { return (method == curve_inc) ? inc.vertex(x, y) : div.vertex(x, y); }
};

// Flattening that asks the quadratic, then the cubic approximator, then the source, at every call.
template <class Source>
class conv_curve {
public:
    // Only the address is kept; the source must outlive the converter.
    explicit conv_curve(Source& source) : m_source(&source) {}
    void approximation_method(curve_approximation_method_e v) { m_c3.method = m_c4.method = v; }
    void approximation_scale(double s)
    {
        m_c3.inc.approximation_scale(s);
        m_c3.div.approximation_scale(s);
        m_c4.inc.approximation_scale(s);
        m_c4.div.approximation_scale(s);
    }
    // The forward-differencing approximators receive only the scale; angle tolerance and cusp
    // limit act on the subdivision alone.
    void angle_tolerance(double v)
    {
        m_c3.div.angle_tolerance(v);
        m_c4.div.angle_tolerance(v);
    }
    void cusp_limit(double v) { m_c4.div.cusp_limit(v); }

    // The last point goes back to the origin, so a path that opens with a curve command starts
    // that curve at (0, 0). Resetting both facades discards points still pending from an earlier,
    // unfinished read.
    void rewind(unsigned path_id)
    {
        m_source->rewind(path_id);
        m_last_x = m_last_y = 0.0;
        m_c3.reset();
        m_c4.reset();
    }

    // Points pending from the current curve are handed out before the source is asked again. They
    // all leave as line_to, because the curve continues from a vertex already emitted.
    unsigned vertex(double* x, double* y)
    {
        if (!is_stop(m_c3.vertex(x, y))) {
            m_last_x = *x;
            m_last_y = *y;
            return path_cmd_line_to;
        }
        if (!is_stop(m_c4.vertex(x, y))) {
            m_last_x = *x;
            m_last_y = *y;
            return path_cmd_line_to;
        }
        unsigned cmd = m_source->vertex(x, y);
        switch (cmd) {
        case path_cmd_move_to:
        case path_cmd_line_to:
            m_last_x = *x;
            m_last_y = *y;
            return cmd;
        // The source delivers the control first, so one more read fetches the end point; the
        // command of that read is ignored. The end variables are preset to the control, which is
        // what remains if the source writes nothing.
        case path_cmd_curve3: {
            double end_x = *x, end_y = *y;
            m_source->vertex(&end_x, &end_y);
            if (m_c3.method == curve_inc)
                m_c3.inc.init3(m_last_x, m_last_y, *x, *y, end_x, end_y);
            else
                m_c3.div.init3(m_last_x, m_last_y, *x, *y, end_x, end_y);
            // The first read returns the start of the curve, which is already out as the previous
            // vertex, and is overwritten by the second. Dropping one of the two calls would repeat
            // that vertex.
            m_c3.vertex(x, y);
            m_c3.vertex(x, y);
            m_last_x = *x;
            m_last_y = *y;
            return path_cmd_line_to;
        }
        // A cubic takes two further reads, second control and then end point, each preset with the
        // values before it.
        case path_cmd_curve4: {
            double ct2_x = *x, ct2_y = *y;
            m_source->vertex(&ct2_x, &ct2_y);
            double end_x = ct2_x, end_y = ct2_y;
            m_source->vertex(&end_x, &end_y);
            if (m_c4.method == curve_inc)
                m_c4.inc.init4(m_last_x, m_last_y, *x, *y, ct2_x, ct2_y, end_x, end_y);
            else
                m_c4.div.init4(m_last_x, m_last_y, *x, *y, ct2_x, ct2_y, end_x, end_y);
            m_c4.vertex(x, y);
            m_c4.vertex(x, y);
            m_last_x = *x;
            m_last_y = *y;
            return path_cmd_line_to;
        }
        // Closes and stops pass through without touching the last point, so a curve directly after
        // a close starts from the last vertex emitted, not from the start of the sub-path.
        default:
            return cmd;
        }
    }

private:
    Source* m_source;
    double m_last_x = 0.0, m_last_y = 0.0;
    curve_facade<curve3_inc, curve3_div> m_c3;
    curve_facade<curve4_inc, curve4_div> m_c4;
};

// ---------------------------------------------------------------------------------------------
// Stroke geometry with the arc step derived from width and scale at every arc and cap.

template <class Out>
void calc_arc(Out& out, double x, double y, double dx1, double dy1, double dx2, double dy2, double width,
              double approximation_scale)
{
    // The radius is used as a magnitude, while the offsets dx and dy keep the sign of a negative
    // width.
    if (width < 0) width = -width;
    const double step = arc_step(width, stroke_approximation_scale(approximation_scale));
    out.add(point_d(x + dx1, y + dy1));
    const double cross = dx1 * dy2 - dy1 * dx2;
    const double dot = dx1 * dx2 + dy1 * dy2;
    // The ratio of cross to dot is the tangent of the angle between the offsets, so nearly
    // parallel offsets are joined directly without any atan2. With a step of 0.1 an angle of 0.11
    // has tangent 0.1104, below 0.12, and gets no point in between. Requiring dot > 0 keeps
    // opposite offsets, whose cross is also near 0, out of this exit.
    if (dot > 0.0 && std::fabs(cross) < dot * step * 1.2) {
        out.add(point_d(x + dx2, y + dy2));
        return;
    }
    double a1 = std::atan2(dy1, dx1);
    double a2 = std::atan2(dy2, dx2);
    double da = a1 - a2;
    bool ccw = da > 0.0 && da < pi;
    // From here on da is the step; its use as the angle difference ended with the direction test
    // above.
    da = step;
    if (!ccw) {
        if (a1 > a2) a2 += 2 * pi;
        // The end is pulled in by a quarter step so that the last intermediate point does not fall
        // almost on the exact end point added below. A sweep of 1.0 with step 0.1 stops at 0.975
        // and yields 0.1 to 0.9, however the additions round.
        a2 -= da / 4;
        a1 += da;
        while (a1 < a2) {
            out.add(point_d(x + width * cos_alone(a1), y + width * sin_alone(a1)));
            a1 += da;
        }
    } else {
        if (a1 < a2) a2 -= 2 * pi;
        a2 += da / 4;
        a1 -= da;
        while (a1 > a2) {
            out.add(point_d(x + width * cos_alone(a1), y + width * sin_alone(a1)));
            a1 -= da;
        }
    }
    // The end comes from the given offset and not from an angle, so it meets the neighbouring edge
    // exactly.
    out.add(point_d(x + dx2, y + dy2));
}

template <class Out>
void calc_miter(Out& out, const vertex_dist& p0, const vertex_dist& p1, const vertex_dist& p2, double dx1,
                double dy1, double dx2, double dy2, double width, unsigned line_join, double miter_limit,
                double approximation_scale)
{
    double xi = p1.x, yi = p1.y;
    // Stays true until a single corner point has been accepted; if it is still true at the end,
    // the fallback for the join type supplies the corner.
    bool limit_exceeded = true;
    // Intersects the two edges after shifting each by its own offset. The y offset is subtracted
    // throughout, since (dx, -dy) is the perpendicular of an edge.
    if (calc_intersection(p0.x + dx1, p0.y - dy1, p1.x + dx1, p1.y - dy1, p1.x + dx2, p1.y - dy2, p2.x + dx2,
                          p2.y - dy2, &xi, &yi)) {
        if (calc_distance(p1.x, p1.y, xi, yi) <= width * miter_limit) {
            out.add(point_d(xi, yi));
            limit_exceeded = false;
        }
    } else {
        // No intersection means parallel edges, and the signs tell straight on from turning back.
        // With p0 (0, 0), p1 (10, 0) and width 1, p2 at (20, 0) gives 10 and -10: the signs differ
        // and the one point (10, -1) is enough. With p2 back at (0, 0) both are 10, and the
        // fallback below takes over.
        double x2 = p1.x + dx1, y2 = p1.y - dy1;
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
            // The y offsets are negated because calc_arc adds its offsets, while the code here
            // subtracts dy.
            calc_arc(out, p1.x, p1.y, dx1, -dy1, dx2, -dy2, width, approximation_scale);
            break;
        default:
            // The corner is cut off instead of dropped: each shifted edge is extended along its
            // own direction by width times the limit. For an edge along x with width 1 and limit 4
            // the first point is (p1.x + 4, p1.y - 1).
            out.add(point_d(p1.x + dx1 + dy1 * miter_limit, p1.y - dy1 + dx1 * miter_limit));
            out.add(point_d(p1.x + dx2 - dy2 * miter_limit, p1.y - dy2 - dx2 * miter_limit));
            break;
        }
    }
}

template <class Out>
void calc_cap(Out& out, const vertex_dist& p0, const vertex_dist& p1, double len, unsigned line_cap, double width,
              double approximation_scale)
{
    // P0 is the end to be capped and p1 its neighbour, so the far end is capped by passing the
    // points in reverse. The output is replaced, not appended to, and len must not be zero.
    out.remove_all();
    double dx1 = (p1.y - p0.y) / len * width;
    double dy1 = (p1.x - p0.x) / len * width;
    double dx2 = 0.0, dy2 = 0.0;
    if (line_cap == round_cap) {
        // The half circle starts at the first offset and runs round behind p0. For p0 (0, 0), p1
        // (10, 0) and width 2 it goes from (0, 2) through (-2, 0) to (0, -2), the first and last
        // points being taken from the offsets directly.
        double a1 = std::atan2(dy1, -dx1);
        double a2 = a1 + pi;
        double da = arc_step(width, stroke_approximation_scale(approximation_scale));
        out.add(point_d(p0.x - dx1, p0.y + dy1));
        a1 += da;
        a2 -= da / 4;
        while (a1 < a2) {
            out.add(point_d(p0.x + width * cos_alone(a1), p0.y + width * sin_alone(a1)));
            a1 += da;
        }
        out.add(point_d(p0.x + dx1, p0.y - dy1));
    } else {
        // A square cap moves both corners back by one width along the line; a butt cap leaves the
        // shift at 0. In the same example the corners are (-2, 2) and (-2, -2) instead of (0, 2)
        // and (0, -2).
        if (line_cap == square_cap) {
            dx2 = dy1;
            dy2 = dx1;
        }
        out.add(point_d(p0.x - dx1 - dx2, p0.y + dy1 - dy2));
        out.add(point_d(p0.x + dx1 - dx2, p0.y - dy1 - dy2));
    }
}

template <class Out>
void calc_join(Out& out, const vertex_dist& p0, const vertex_dist& p1, const vertex_dist& p2, double len1,
               double len2, double width, unsigned line_join, unsigned inner_join, double miter_limit,
               double inner_miter_limit, double approximation_scale)
{
    // Each pair is the edge's direction scaled to the width, with x and y swapped, so that (dx,
    // -dy) is perpendicular to the edge. Both lengths are divisors, so callers must replace the
    // zero length of coincident points beforehand.
    double dx1 = width * (p1.y - p0.y) / len1;
    double dy1 = width * (p1.x - p0.x) / len1;
    double dx2 = width * (p2.y - p1.y) / len2;
    double dy2 = width * (p2.x - p1.x) / len2;
    out.remove_all();
    // A positive cross product selects the inner join. Exactly collinear points give 0 and take
    // the outer branch, where calc_miter tells a continuation from a reversal.
    if (cross_product(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y) > 0.0) {
        switch (inner_join) {
        case inner_miter:
            // The revert type makes an inner miter beyond its limit fall back to two plain points.
            // The scale of 1.0 has no effect, because only the round type reads it.
            calc_miter(out, p0, p1, p2, dx1, dy1, dx2, dy2, width, miter_join_revert, inner_miter_limit, 1.0);
            break;
        case inner_jag:
        case inner_round: {
            // This is the squared gap between the two offset corners. A miter is used only if the
            // gap is shorter than both segments; otherwise the outline is led through p1 itself,
            // so that it does not cut across a short segment.
            double d = (dx1 - dx2) * (dx1 - dx2) + (dy1 - dy2) * (dy1 - dy2);
            if (d < len1 * len1 && d < len2 * len2) {
                calc_miter(out, p0, p1, p2, dx1, dy1, dx2, dy2, width, miter_join_revert, inner_miter_limit, 1.0);
            } else if (inner_join == inner_jag) {
                out.add(point_d(p1.x + dx1, p1.y - dy1));
                out.add(point_d(p1.x, p1.y));
                out.add(point_d(p1.x + dx2, p1.y - dy2));
            } else {
                out.add(point_d(p1.x + dx1, p1.y - dy1));
                out.add(point_d(p1.x, p1.y));
                // The offsets are passed in reverse order, second before first, unlike in the
                // outer round join. The arc is enclosed by visits to p1, which ties it to both
                // corners.
                calc_arc(out, p1.x, p1.y, dx2, -dy2, dx1, -dy1, width, approximation_scale);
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
        switch (line_join) {
        case miter_join:
        case miter_join_revert:
        case miter_join_round:
            calc_miter(out, p0, p1, p2, dx1, dy1, dx2, dy2, width, line_join, miter_limit, approximation_scale);
            break;
        case round_join:
            calc_arc(out, p1.x, p1.y, dx1, -dy1, dx2, -dy2, width, approximation_scale);
            break;
        default:
            out.add(point_d(p1.x + dx1, p1.y - dy1));
            out.add(point_d(p1.x + dx2, p1.y - dy2));
            break;
        }
    }
}

// The sub-path as the generators collected it, in a block vector.
struct generator_subpath {
    vertex_sequence<vertex_dist, 6> vertices;
    unsigned closed = 0;

    void remove_all()
    {
        vertices.remove_all();
        closed = 0;
    }
    // A move_to replaces the last vertex instead of adding one, since only one sub-path is held at
    // a time. Other non-vertex commands only set the close flag; their coordinates are ignored.
    void add_vertex(double x, double y, unsigned cmd)
    {
        if (is_move_to(cmd)) vertices.modify_last(vertex_dist(x, y));
        else if (is_vertex(cmd)) vertices.add(vertex_dist(x, y));
        else closed = get_close_flag(cmd);
    }
    // Closing comes first because shortening works on the settled vertex list. This may run only
    // once per collected path: a second run would shorten it again.
    void finish(double shorten)
    {
        vertices.close(closed != 0);
        shorten_path(vertices, shorten, closed);
    }
};

// The stroke generator's state machine, each cap and join built into a block vector and read back.
class vcgen_stroke {
public:
    void line_cap(unsigned v) { m_line_cap = v; }
    void line_join(unsigned v) { m_line_join = v; }
    void inner_join(unsigned v) { m_inner_join = v; }
    // Half the width is stored because offsets are measured from the centre line to each side. A
    // width that is not finite acts as 1.
    void width(double w) { m_width = std::isfinite(w) ? w * 0.5 : 0.5; }
    void miter_limit(double ml) { m_miter_limit = std::isfinite(ml) ? ml : 4.0; }
    void inner_miter_limit(double ml) { m_inner_miter_limit = std::isfinite(ml) ? ml : 1.01; }
    // Negative and non-finite scales become 1, but zero is kept and left for
    // stroke_approximation_scale to deal with.
    void approximation_scale(double as) { m_scale = (std::isfinite(as) && as >= 0.0) ? as : 1.0; }
    void shorten(double s) { m_shorten = s; }

    void remove_all()
    {
        m_src.remove_all();
        m_status = initial;
    }
    void add_vertex(double x, double y, unsigned cmd)
    {
        m_status = initial;
        m_src.add_vertex(x, y, cmd);
    }
    void rewind(unsigned)
    {
        // Only a freshly collected path is finished; a later rewind skips this and replays the
        // same outline. A closed path left with fewer than three vertices is treated as open, so
        // two points give a capped line.
        if (m_status == initial) {
            m_src.finish(m_shorten);
            if (m_src.vertices.size() < 3) m_src.closed = 0;
        }
        m_status = ready;
        m_src_vertex = 0;
        m_out_vertex = 0;
    }

    // Runs the states until one of them has something to return. A cap or join state fills m_out,
    // notes in m_prev_status where to go on, and switches to out_vertices, which hands out one
    // point per call.
    unsigned vertex(double* x, double* y)
    {
        unsigned cmd = path_cmd_line_to;
        auto& v = m_src.vertices;
        while (!is_stop(cmd)) {
            switch (m_status) {
            case initial:
                rewind(0);
                [[fallthrough]];
            case ready:
                if (v.size() < 2u + unsigned(m_src.closed != 0)) {
                    cmd = path_cmd_stop;
                    break;
                }
                m_status = m_src.closed ? outline1 : cap1;
                // The command lives in a local variable that survives the following state changes,
                // so the first point read from m_out in this same call carries the move_to. Later
                // calls begin with line_to again.
                cmd = path_cmd_move_to;
                m_src_vertex = 0;
                m_out_vertex = 0;
                break;
            case cap1:
                calc_cap(m_out, v[0], v[1], v[0].dist, m_line_cap, m_width, m_scale);
                // Vertex 0 is dealt with by the cap, so the joins start at 1.
                m_src_vertex = 1;
                m_prev_status = outline1;
                m_status = out_vertices;
                m_out_vertex = 0;
                break;
            case cap2: {
                unsigned last = v.size() - 1;
                // The neighbour is the previous vertex, so the outline turns round here. The
                // length comes from last - 1, because dist belongs to the vertex at which a
                // segment begins.
                calc_cap(m_out, v[last], v[last - 1], v[last - 1].dist, m_line_cap, m_width, m_scale);
                m_prev_status = outline2;
                m_status = out_vertices;
                m_out_vertex = 0;
                break;
            }
            case outline1:
                // A closed path gets a join at each vertex and then ends its first contour. An
                // open one stops before its last vertex, which belongs to the second cap, and its
                // outline continues as a single contour.
                if (m_src.closed) {
                    if (m_src_vertex >= v.size()) {
                        m_prev_status = close_first;
                        m_status = end_poly1;
                        break;
                    }
                } else if (m_src_vertex >= v.size() - 1) {
                    m_status = cap2;
                    break;
                }
                calc_join(m_out, v.prev(m_src_vertex), v.curr(m_src_vertex), v.next(m_src_vertex),
                          v.prev(m_src_vertex).dist, v.curr(m_src_vertex).dist, m_width, m_line_join, m_inner_join,
                          m_miter_limit, m_inner_miter_limit, m_scale);
                ++m_src_vertex;
                m_prev_status = m_status;
                m_status = out_vertices;
                m_out_vertex = 0;
                break;
            case close_first:
                // The second contour of a closed path needs its own move_to. Falling through keeps
                // that command for the first point of the next join.
                m_status = outline2;
                cmd = path_cmd_move_to;
                [[fallthrough]];
            case outline2:
                // An open path goes back to vertex 1 and a closed one to vertex 0. With four open
                // vertices the forward pass joins 1 and 2, the cap takes 3, and the way back joins
                // 2 and 1.
                if (m_src_vertex <= unsigned(m_src.closed == 0)) {
                    m_status = end_poly2;
                    m_prev_status = stop;
                    break;
                }
                --m_src_vertex;
                // Next and previous, and their lengths, change places against the forward pass.
                // That reverses the direction of travel and puts the offsets on the other side of
                // the line.
                calc_join(m_out, v.next(m_src_vertex), v.curr(m_src_vertex), v.prev(m_src_vertex),
                          v.curr(m_src_vertex).dist, v.prev(m_src_vertex).dist, m_width, m_line_join, m_inner_join,
                          m_miter_limit, m_inner_miter_limit, m_scale);
                m_prev_status = m_status;
                m_status = out_vertices;
                m_out_vertex = 0;
                break;
            case out_vertices:
                // A drained buffer returns nothing itself: the loop goes on in the state noted
                // earlier, within the same call.
                if (m_out_vertex >= m_out.size()) {
                    m_status = m_prev_status;
                } else {
                    const point_d& c = m_out[m_out_vertex++];
                    *x = c.x;
                    *y = c.y;
                    return cmd;
                }
                break;
            case end_poly1:
                m_status = m_prev_status;
                // The two contours of a closed stroke carry opposite orientation flags; an open
                // stroke, being one contour, only gets the clockwise one. X and y are not written
                // here.
                return path_cmd_end_poly | path_flags_close | path_flags_ccw;
            case end_poly2:
                m_status = m_prev_status;
                return path_cmd_end_poly | path_flags_close | path_flags_cw;
            case stop:
                cmd = path_cmd_stop;
                break;
            }
        }
        return cmd;
    }

private:
    enum status_e { initial, ready, cap1, cap2, outline1, close_first, outline2, out_vertices, end_poly1, end_poly2, stop };

    generator_subpath m_src;
    pod_bvector<point_d, 6> m_out;
    // These defaults are part of the comparison: apply() for a pen never sets the inner miter
    // limit, so both generators run with their own default of it.
    double m_width = 0.5, m_miter_limit = 4.0, m_inner_miter_limit = 1.01, m_scale = 1.0, m_shorten = 0.0;
    unsigned m_line_cap = butt_cap, m_line_join = miter_join, m_inner_join = inner_miter;
    status_e m_status = initial, m_prev_status = initial;
    unsigned m_src_vertex = 0, m_out_vertex = 0;
};

// ---------------------------------------------------------------------------------------------
// The polyline arc reads its normalised start, end and step from the library's arc (their set-up
// is not what is being tuned) and walks them with a sine and a cosine per vertex.
class arc {
public:
    // Start, end and step are copied, so the library arc must have been initialised before, and
    // with the same centre, radii and direction as passed here.
    explicit arc(const ras::arc& a, double x, double y, double rx, double ry, bool ccw)
        : m_x(x), m_y(y), m_rx(rx), m_ry(ry), m_start(a.start_angle()), m_end(a.end_angle()), m_da(a.step()),
          m_ccw(ccw)
    {
    }
    void rewind(unsigned) { m_angle = m_start; m_path_cmd = path_cmd_move_to; }
    unsigned vertex(double* x, double* y)
    {
        if (is_stop(m_path_cmd)) return path_cmd_stop;
        // A rising sweep continues while the angle is below the end less a quarter step. With ccw
        // false the outcome is inverted, which fits a negative step. The closing point uses the
        // exact end angle and not the accumulated one, and the following call returns stop.
        if ((m_angle < m_end - m_da / 4) != m_ccw) {
            *x = m_x + cos_alone(m_end) * m_rx;
            *y = m_y + sin_alone(m_end) * m_ry;
            m_path_cmd = path_cmd_stop;
            return path_cmd_line_to;
        }
        *x = m_x + cos_alone(m_angle) * m_rx;
        *y = m_y + sin_alone(m_angle) * m_ry;
        // The angle is accumulated by repeated addition. Computing start + i·step would round
        // differently and break the bitwise match.
        m_angle += m_da;
        unsigned cmd = m_path_cmd;
        m_path_cmd = path_cmd_line_to;
        return cmd;
    }

private:
    double m_x, m_y, m_rx, m_ry, m_start, m_end, m_da;
    bool m_ccw;
    double m_angle = 0.0;
    unsigned m_path_cmd = path_cmd_stop;
};

} // namespace plain

// =============================================================================================
// Reading and comparing.

// One emitted vertex as bits: -0 and +0 differ, and a NaN equals only the same NaN.
struct bits {
    unsigned cmd;
    std::uint64_t x, y;
    bool operator==(const bits&) const = default;
};

// Everything a source yields up to its stop (at most `limit` vertices, so that a runaway shows
// as a difference instead of a hang). The output variables start from the same odd value on
// both sides, so a vertex that leaves them untouched on one side only shows up as well.
template <class VS>
std::vector<bits> emit(VS& vs, std::size_t limit = 1u << 22)
{
    std::vector<bits> out;
    vs.rewind(0);
    while (out.size() < limit) {
        double x = -12345.6789, y = 98765.4321;
        unsigned cmd = vs.vertex(&x, &y);
        // The stop is recorded too, with whatever x and y then hold, so a list read to its end is
        // one longer than the number of vertices.
        out.push_back({cmd, std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(y)});
        if (is_stop(cmd)) break;
    }
    return out;
}

// Compares and names the first difference; the counts say how much was compared.
::testing::AssertionResult same(const std::vector<bits>& expected, const std::vector<bits>& got)
{
    std::size_t n = std::min(expected.size(), got.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!(expected[i] == got[i]))
            return ::testing::AssertionFailure()
                   << "vertex " << i << " of " << expected.size() << ": expected cmd " << expected[i].cmd << " ("
                   << std::bit_cast<double>(expected[i].x) << ", " << std::bit_cast<double>(expected[i].y)
                   << "), got cmd " << got[i].cmd << " (" << std::bit_cast<double>(got[i].x) << ", "
                   << std::bit_cast<double>(got[i].y) << ")";
    }
    // Reached only when the shorter list is a prefix of the longer, so a differing vertex is
    // reported in preference to a differing count.
    if (expected.size() != got.size())
        return ::testing::AssertionFailure() << "expected " << expected.size() << " vertices, got " << got.size();
    return ::testing::AssertionSuccess();
}

// A coordinate of a given magnitude class: the draws cover tiny, pixel, large and huge pictures.
double coordinate(std::mt19937_64& rng, double magnitude)
{
    return std::uniform_real_distribution<double>(-magnitude, magnitude)(rng);
}

constexpr double kMagnitudes[] = {1e-9, 1e-3, 1.0, 30.0, 500.0, 1e5, 1e12};

// Control points that put the subdivision on its rare roads: everything coincident, controls on
// the chord (evenly spaced, beyond the ends, on an end), cusps, loops and nearly straight pieces.
struct curve_points {
    // Four points as x, y pairs; a quadratic uses the first three and ignores the last two
    // numbers.
    double p[8];
};
const curve_points kDegenerateCurves[] = {
    {{0, 0, 0, 0, 0, 0, 0, 0}},
    {{5, 5, 5, 5, 5, 5, 5, 5}},
    {{0, 0, 10, 0, 20, 0, 30, 0}},
    {{0, 0, 30, 0, 0, 0, 30, 0}},
    {{0, 0, -50, 0, 80, 0, 30, 0}},
    {{0, 0, 0, 0, 30, 30, 30, 30}},
    {{0, 0, 100, 100, 0, 100, 100, 0}},
    {{0, 0, 100, 100, 100, 0, 0, 100}},
    {{0, 0, 200, 100, -100, 100, 100, 0}},
    {{0, 0, 50, 1e-20, 100, -1e-20, 150, 0}},
    {{0, 0, 1e-13, 0, 2e-13, 1e-13, 0, 1e-13}},
    {{10, 10, 10, 10, 10, 10, 40, 40}},
    {{-3, 7, 12, 7, -3, 7, 12, 7}},
};

// An angle tolerance of 0 turns off both the angle test and the cusp test behind it, so the cusp
// limits matter only in rows with a positive angle.
struct curve_settings {
    double scale, angle_tolerance, cusp_limit;
};
const curve_settings kCurveSettings[] = {
    {1.0, 0.0, 0.0}, {5.0, 0.0, 0.0},    {0.0, 0.0, 0.0},   {1e-5, 0.3, 0.0}, {5.0, 0.2, 0.0},
    {5.0, 0.2, 0.5}, {100.0, 1.0, 2.5}, {1e6, 0.05, 0.1}, {3.0, 0.5, 1e-9}, {1.0, 1e-3, 3.1},
};

template <class Curve>
void apply(Curve& c, const curve_settings& s)
{
    c.approximation_scale(s.scale);
    c.angle_tolerance(s.angle_tolerance);
    c.cusp_limit(s.cusp_limit);
}

// ---------------------------------------------------------------------------------------------

// Both subdivision approximators, each reused across the whole table (as conv_curve reuses them),
// on random curves of every magnitude and on the degenerate ones, under every setting.
TEST(RasVertexIdentity, SubdivisionMatchesPlainRecursion)
{
    curve3_div c3;
    curve4_div c4;
    plain::curve3_div r3;
    plain::curve4_div r4;
    // The fixed seed repeats the same draws from run to run. The generator's sequence is set by
    // the C++ standard but the distribution's mapping is not, so another standard library may draw
    // other curves.
    std::mt19937_64 rng(0x9e3779b97f4a7c15ull);
    std::size_t compared = 0;
    for (const curve_settings& s : kCurveSettings) {
        apply(c3, s);
        apply(c4, s);
        apply(r3, s);
        apply(r4, s);
        std::vector<curve_points> table(std::begin(kDegenerateCurves), std::end(kDegenerateCurves));
        for (double m : kMagnitudes) {
            // Past this a curve only runs into the point budget, which the next test covers.
            if (std::max(s.scale, 1e-5) * m > 1e7) continue;
            for (int i = 0; i < 12; ++i) {
                curve_points c;
                double ox = coordinate(rng, m), oy = coordinate(rng, m);
                // Even entries are x and odd ones y. All four points share one random origin, so
                // the curves lie away from zero and rounding in the midpoints comes into play.
                for (int k = 0; k < 8; ++k) c.p[k] = ((k & 1) ? oy : ox) + coordinate(rng, m);
                table.push_back(c);
            }
        }
        for (const curve_points& c : table) {
            const double* p = c.p;
            c3.init3(p[0], p[1], p[2], p[3], p[4], p[5]);
            r3.init3(p[0], p[1], p[2], p[3], p[4], p[5]);
            ASSERT_TRUE(same(emit(r3), emit(c3))) << "quadratic, scale " << s.scale << ", from " << p[0];
            c4.init4(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
            r4.init4(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
            std::vector<bits> expected = emit(r4);
            ASSERT_TRUE(same(expected, emit(c4))) << "cubic, scale " << s.scale << ", from " << p[0];
            compared += expected.size();
        }
    }
    // A floor on the amount compared: without it the test would also pass if both sides produced
    // next to nothing.
    EXPECT_GT(compared, 100000u);
}

// The budgets: a straight cubic 3e11 long whose controls are unevenly spaced, at scale 1e3, stops
// at the point budget; a curve at a scale whose tolerance underflows to 0, and one far larger than
// its tolerance, meet no flatness test and stop at the call budget. Non-finite and overflowing
// coordinates give the chord alone.
TEST(RasVertexIdentity, SubdivisionBudgetsAndNonFiniteInputMatch)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct row {
        double scale;
        double p[8];
    };
    // At scale 1e300 the tolerance 5e-301 squares to 0, so no piece off its chord is ever flat. At
    // 1e150 the distance product is about 1e300 and its square infinite, with the same effect. In
    // the row of 1e308 values each number is finite but their sum is not.
    const row rows[] = {
        {1e3, {0, 0, 2e11, 0, 1e11, 0, 3e11, 0}},
        {1e300, {0, 0, 30, 90, 60, -20, 100, 10}},
        {1.0, {1e150, 1e150, -1e150, 1e150, 1e150, -1e150, -1e150, -1e150}},
        {1.0, {0, 0, nan, 4, 5, 6, 7, 8}},
        {1.0, {0, 0, 1, inf, 5, 6, 7, 8}},
        {1.0, {1e308, 1e308, 1e308, -1e308, -1e308, 1e308, 0, 0}},
        {5.0, {1e300, -3e299, -2e300, 5e299, 7e299, 1e300, -1e300, 2e299}},
    };
    curve3_div c3;
    curve4_div c4;
    plain::curve3_div r3;
    plain::curve4_div r4;
    for (const row& r : rows) {
        const double* p = r.p;
        c3.approximation_scale(r.scale);
        r3.approximation_scale(r.scale);
        c4.approximation_scale(r.scale);
        r4.approximation_scale(r.scale);
        c3.init3(p[0], p[1], p[2], p[3], p[4], p[5]);
        r3.init3(p[0], p[1], p[2], p[3], p[4], p[5]);
        EXPECT_TRUE(same(emit(r3), emit(c3))) << "quadratic at scale " << r.scale;
        c4.init4(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        r4.init4(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        EXPECT_TRUE(same(emit(r4), emit(c4))) << "cubic at scale " << r.scale;
    }
    // An absolute check on the library's side, since equal lists alone would not show that the
    // budget was the thing that stopped them. The start point counts within the budget.
    c4.approximation_scale(1e3);
    c4.init4(0, 0, 2e11, 0, 1e11, 0, 3e11, 0);
    EXPECT_EQ(emit(c4).size(), curve_max_points + 2u);  // the budget, the end point and the stop
}

// ---------------------------------------------------------------------------------------------
// Paths: random mixes of move_to, line_to, quadratic and cubic curves and closes.

void random_path(path_storage& path, std::mt19937_64& rng, double magnitude, int commands)
{
    path.remove_all();
    // Of ten equally likely values one starts a new sub-path, two draw lines, one repeats a
    // vertex, two draw quadratics, three draw cubics and one closes.
    std::uniform_int_distribution<int> kind(0, 9);
    double cx = coordinate(rng, magnitude), cy = coordinate(rng, magnitude);
    // Points are drawn within 0.3 of the magnitude around the current one, so the path wanders in
    // steps well below its overall size.
    auto near = [&](double c) { return c + coordinate(rng, magnitude * 0.3); };
    path.move_to(cx, cy);
    for (int i = 0; i < commands; ++i) {
        int k = kind(rng);
        double x = near(cx), y = near(cy);
        if (k == 0) {
            path.move_to(x, y);
        } else if (k <= 2) {
            path.line_to(x, y);
        } else if (k == 3) {
            path.line_to(cx, cy);  // a coincident vertex
        } else if (k <= 5) {
            // The compiler may evaluate the random arguments in any order, so the path can differ
            // between builds. Both sides read the same stored path, so the comparison does not
            // depend on it.
            path.curve3(near(cx), near(cy), x, y);
        } else if (k <= 8) {
            path.curve4(near(cx), near(cy), near(cx), near(cy), x, y);
        } else {
            path.close_polygon(path_flags_ccw);
        }
        // The current point advances even after a repeated vertex or a close, where x and y were
        // not drawn, so the next command is placed around a fresh position.
        cx = x;
        cy = y;
    }
}

// conv_curve, by subdivision and by forward differencing, over random paths.
TEST(RasVertexIdentity, CurveFlatteningMatchesPlainConverter)
{
    path_storage path;
    conv_curve<path_storage> cc(path);
    plain::conv_curve<path_storage> ref(path);
    std::mt19937_64 rng(20240612);
    std::size_t compared = 0;
    for (curve_approximation_method_e method : {curve_div, curve_inc})
        for (const curve_settings& s : kCurveSettings) {
            cc.approximation_method(method);
            ref.approximation_method(method);
            apply(cc, s);
            apply(ref, s);
            for (double m : {1.0, 20.0, 400.0, 1e4}) {
                // Millions of steps or points would prove nothing more.
                if (s.scale * m > (method == curve_inc ? 1e5 : 1e7)) continue;
                for (int i = 0; i < 6; ++i) {
                    random_path(path, rng, m, 30);
                    // Both converters pull from the same path object, so one is read to its stop
                    // before the other rewinds it; reading them alternately would mix up their
                    // positions.
                    std::vector<bits> expected = emit(ref);
                    ASSERT_TRUE(same(expected, emit(cc))) << "method " << int(method) << ", scale " << s.scale;
                    compared += expected.size();
                }
            }
        }
    EXPECT_GT(compared, 20000u);
}

// ---------------------------------------------------------------------------------------------
// Strokes.

struct pen {
    // The full width, which the generators halve themselves; code calling the geometry routines
    // directly has to halve it first.
    double width;
    unsigned cap, join, inner;
    double miter_limit, scale;
};

template <class Stroke>
void apply(Stroke& s, const pen& p)
{
    s.width(p.width);
    s.line_cap(p.cap);
    s.line_join(p.join);
    s.inner_join(p.inner);
    s.miter_limit(p.miter_limit);
    s.approximation_scale(p.scale);
}

// Every cap, join and inner join, at widths from zero to huge (and negative), at scales from the
// coarsest to fine.
std::vector<pen> pens()
{
    std::vector<pen> out;
    const double widths[] = {0.0, 1e-9, 1.0, 3.0, 40.0, -6.0, 1e7};
    const double scales[] = {0.0, 0.01, 1.0, 1.25, 20.0};
    const double limits[] = {4.0, 1.0, 0.5, 100.0};
    // Counts through all 7·3·5 = 105 pens. The inner join and the miter limit share the index n %
    // 4 and so always go together; adding a width, cap or join shifts which settings meet.
    unsigned n = 0;
    for (double w : widths)
        for (unsigned cap = 0; cap < 3; ++cap)
            for (unsigned join = 0; join < 5; ++join, ++n)  // a huge pen only coarse: fine, its arcs take 10^4 points
                out.push_back({w, cap, join, n % 4, limits[n % 4], (w > 1e6) ? scales[n % 2] : scales[n % 5]});
    return out;
}

// The stroker over flattened random paths (the drawing surface's road), each pen on a few paths;
// the same converter objects are reused throughout, as the surface reuses its pen outliner.
TEST(RasVertexIdentity, StrokeMatchesPlainGenerator)
{
    path_storage path;
    conv_curve<path_storage> cc(path);
    conv_stroke<conv_curve<path_storage>> stroke(cc);
    plain::conv_curve<path_storage> ref_cc(path);
    // The reference uses the library's adaptor to drive the plain generator, so flattening and
    // stroke generation are what is replaced here.
    conv_adaptor_vcgen<plain::conv_curve<path_storage>, plain::vcgen_stroke> ref(ref_cc);
    std::mt19937_64 rng(77);
    std::size_t compared = 0;
    for (const pen& p : pens()) {
        apply(stroke, p);
        apply(ref.generator(), p);
        for (double m : {2.0, 50.0, 1e4}) {
            // Small paths get a finer scale so that their curves still split into several pieces.
            // Both flatteners must be given the same value, or the strokes would start from
            // different polylines.
            cc.approximation_scale(m < 10 ? 5.0 : 1.0);
            ref_cc.approximation_scale(m < 10 ? 5.0 : 1.0);
            for (int i = 0; i < 3; ++i) {
                random_path(path, rng, m, 12);
                std::vector<bits> expected = emit(ref);
                ASSERT_TRUE(same(expected, emit(stroke)))
                    << "width " << p.width << " cap " << p.cap << " join " << p.join << " inner " << p.inner;
                compared += expected.size();
            }
        }
    }
    EXPECT_GT(compared, 100000u);
}

// Hand-made polylines for the joins' rare roads: straight continuations, full reversals, hairpins,
// tiny and coincident segments, two-point closed paths, a single point, and shortening.
TEST(RasVertexIdentity, StrokeOfDegeneratePolylinesMatches)
{
    struct polyline {
        std::vector<double> xy;
        bool closed;
    };
    const polyline shapes[] = {
        {{0, 0}, false},
        {{0, 0, 0, 0}, false},
        {{0, 0, 10, 0}, true},
        {{0, 0, 10, 0, 20, 0, 30, 0}, false},
        {{0, 0, 10, 0, 0, 0}, false},
        {{0, 0, 10, 0, 0, 0, 10, 0}, true},
        {{0, 0, 10, 0, 10, 1e-12, 0, 1e-12}, false},
        {{0, 0, 10, 0, 10.001, 5, 0, 0.002}, true},
        {{0, 0, 0, -10, 0, -20, 0, -10}, false},
        {{5, 5, 5, 5, 5, 5, 6, 5, 6, 5}, false},
        {{0, 0, 100, 0, 100, 100, 0, 100}, true},
        {{0, 0, 100, 0, 100, 100, 0, 100, 0, 0}, true},
        {{0, 0, 1e-15, 0, 2e-15, 1e-15}, false},
        {{0, 0, 3, 4, 6, 0, 9, 4, 12, 0, 15, 4}, false},
        {{1e9, 1e9, 1e9 + 1, 1e9, 1e9 + 1, 1e9 + 1}, true},
    };
    vcgen_stroke gen;
    plain::vcgen_stroke ref;
    for (const pen& p : pens())
        for (double shorten : {0.0, 3.0, 1e6})
            for (const polyline& s : shapes) {
                apply(gen, p);
                apply(ref, p);
                gen.shorten(shorten);
                ref.shorten(shorten);
                // Clearing puts the generators back in their initial state, so the next rewind
                // closes and shortens the new points. The shorten value has to be in place by
                // then.
                gen.remove_all();
                ref.remove_all();
                for (std::size_t i = 0; i < s.xy.size(); i += 2) {
                    unsigned cmd = i ? path_cmd_line_to : path_cmd_move_to;
                    gen.add_vertex(s.xy[i], s.xy[i + 1], cmd);
                    ref.add_vertex(s.xy[i], s.xy[i + 1], cmd);
                }
                if (s.closed) {
                    gen.add_vertex(0, 0, path_cmd_end_poly | path_flags_close);
                    ref.add_vertex(0, 0, path_cmd_end_poly | path_flags_close);
                }
                ASSERT_TRUE(same(emit(ref), emit(gen)))
                    << s.xy.size() / 2 << " points, width " << p.width << " cap " << p.cap << " join " << p.join
                    << " inner " << p.inner << " shorten " << shorten;
                // Read twice: a second rewind replays the same outline.
                ASSERT_TRUE(same(emit(ref), emit(gen)));
            }
}

// The geometry routines on their own, as other generators call them, on random joins of every
// shape (including coincident neighbours, whose distance is the huge 1/epsilon).
TEST(RasVertexIdentity, StrokeRoutinesMatchPlainRoutines)
{
    pod_bvector<point_d, 6> out_a, out_b;
    std::mt19937_64 rng(5);
    // The routines yield bare points, so the command is filled with 0 on both sides.
    auto read = [](const pod_bvector<point_d, 6>& v) {
        std::vector<bits> r;
        for (unsigned i = 0; i < v.size(); ++i)
            r.push_back({0, std::bit_cast<std::uint64_t>(v[i].x), std::bit_cast<std::uint64_t>(v[i].y)});
        return r;
    };
    for (const pen& p : pens()) {
        const double w = p.width * 0.5;
        for (int i = 0; i < 20; ++i) {
            double m = (i % 3 == 0) ? 1.0 : (i % 3 == 1) ? 30.0 : 1e4;
            vertex_dist v[3];
            for (vertex_dist& q : v) q = vertex_dist(coordinate(rng, m), coordinate(rng, m));
            // These two rules overlap at i = 0, where the second wins: coincident points remain
            // for i = 7 and 14. The second mirrors v[0] through v[1], a straight continuation of
            // equal length.
            if (i % 7 == 0) v[2] = v[1];
            if (i % 5 == 0) v[2] = vertex_dist(2 * v[1].x - v[0].x, 2 * v[1].y - v[0].y);
            double len1 = calc_distance(v[0].x, v[0].y, v[1].x, v[1].y);
            double len2 = calc_distance(v[1].x, v[1].y, v[2].x, v[2].y);
            // A zero length would make the join divide 0 by 0. With the huge substitute the second
            // offset simply becomes 0.
            if (!(len2 > vertex_dist_epsilon)) len2 = 1.0 / vertex_dist_epsilon;
            stroke_calc_join(out_a, v[0], v[1], v[2], len1, len2, w, p.join, p.inner, p.miter_limit, 1.01, p.scale);
            plain::calc_join(out_b, v[0], v[1], v[2], len1, len2, w, p.join, p.inner, p.miter_limit, 1.01, p.scale);
            ASSERT_TRUE(same(read(out_b), read(out_a))) << "join " << p.join << " inner " << p.inner;
            stroke_calc_cap(out_a, v[0], v[1], len1, p.cap, w, p.scale);
            plain::calc_cap(out_b, v[0], v[1], len1, p.cap, w, p.scale);
            ASSERT_TRUE(same(read(out_b), read(out_a))) << "cap " << p.cap;
            // The arc routine only appends, unlike the cap and join routines, which clear their
            // output first.
            out_a.remove_all();
            out_b.remove_all();
            double dx1 = coordinate(rng, 1.0), dy1 = coordinate(rng, 1.0);
            // Each fourth case mirrors the first offset across the x axis, so the two angles
            // differ only in sign. The offsets are otherwise not on the circle of radius w.
            double dx2 = (i % 4 == 0) ? dx1 : coordinate(rng, 1.0), dy2 = (i % 4 == 0) ? -dy1 : coordinate(rng, 1.0);
            stroke_calc_arc(out_a, v[1].x, v[1].y, dx1 * w, dy1 * w, dx2 * w, dy2 * w, w, p.scale);
            plain::calc_arc(out_b, v[1].x, v[1].y, dx1 * w, dy1 * w, dx2 * w, dy2 * w, w, p.scale);
            ASSERT_TRUE(same(read(out_b), read(out_a))) << "arc";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Arcs.

TEST(RasVertexIdentity, ArcMatchesSineAndCosinePerVertex)
{
    std::mt19937_64 rng(31337);
    const double radii[] = {0.0, 1e-7, 0.5, 5.0, 100.0, 3000.0, -20.0, 1e9};
    const double scales[] = {0.0, 1e-3, 1.0, 1.25, 8.0};
    ras::arc a;
    std::size_t compared = 0;
    for (double scale : scales)
        for (double r : radii)
            for (int i = 0; i < 8; ++i) {
                const double x = coordinate(rng, 1000.0), y = coordinate(rng, 1000.0);
                // Odd rounds use a circle and even ones an ellipse: radius 100 gives 31 for y, and
                // radius 0 still gives 1, so one axis alone can be empty.
                const double rx = r, ry = (i & 1) ? r : r * 0.3 + 1.0;
                // The first four rounds start within about one turn of zero, the others up to 1e6
                // radians away, where the library has many turns to take off. Round 2 has equal
                // start and end angles.
                const double a1 = (i < 4) ? coordinate(rng, 7.0) : coordinate(rng, 1e6);
                const double a2 = (i == 2) ? a1 : a1 + coordinate(rng, 9.0);
                const bool ccw = (i % 3) != 0;
                a.approximation_scale(scale);
                a.init(x, y, rx, ry, a1, a2, ccw);
                // Built after init, because it copies the start, end and step that init has worked
                // out.
                plain::arc ref(a, x, y, rx, ry, ccw);
                // Both reads need the same limit: if an arc is longer than that, the two lists are
                // cut at the same vertex and still compare.
                std::vector<bits> expected = emit(ref, 200000);
                ASSERT_TRUE(same(expected, emit(a, 200000))) << "radius " << r << " scale " << scale;
                compared += expected.size();
            }
    EXPECT_GT(compared, 20000u);
}

} // namespace
} // namespace ras
