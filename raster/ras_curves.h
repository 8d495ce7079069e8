// Bézier curve approximators: quadratic and cubic curves turned into runs of line_to vertices, by
// forward differencing or by adaptive subdivision. conv_curve and the glyph engine feed them.
#pragma once

#include <cmath>
#include <cstdint>

#include "raster/ras_array.h"
#include "raster/ras_basics.h"
#include "raster/ras_point.h"

namespace ras {

enum curve_approximation_method_e : std::uint8_t {
    curve_inc = 0,  // forward differencing, a step count from the control polygon's length
    curve_div = 1,  // adaptive subdivision with distance, angle and cusp criteria
};

// Below this the angle tolerance counts as off: only the distance decides.
inline constexpr double curve_angle_tolerance_epsilon = 0.01;
// Deeper pieces are dropped, leaving a straight chord between their neighbours.
inline constexpr unsigned curve_recursion_limit = 32;
// No curve gives more points than this. A curve far larger than any picture (or one whose
// arithmetic overflows) would otherwise subdivide to the recursion limit: 2^33 calls and as many
// points. A quarter circle needs it only beyond a radius of about 10^11 pixels.
inline constexpr unsigned curve_max_points = 1u << 20;
// Nor more subdivision calls than this. Points alone do not bound the work: a tolerance that no
// piece can meet adds no points at all and would recurse to the depth limit, 2^33 calls.
inline constexpr unsigned curve_max_calls = 1u << 22;

// The scale an approximator works with: NaN, an infinity or a negative number (what a broken
// transform or a typo in a design gives) counts as the default 1, rather than failing every
// flatness test or asking for unbounded steps.
inline double curve_scale_sane(double s) { return (std::isfinite(s) && s >= 0.0) ? s : 1.0; }

// ---------------------------------------------------------------------------------------------
// Forward differencing. Costs a few additions per vertex after a constant set-up; the step count
// is a quarter of the control polygon's length (times the scale), at least 4. Reading yields the
// start (move_to), num_steps − 1 inner points and the exact end: num_steps + 1 vertices.

// What both degrees share; Derived supplies advance() (one step of the differences) and
// restore() (the saved differences back after a rewind).
template <class Derived>
class curve_inc_base {
public:
    void reset()
    {
        m_num_steps = 0;
        m_step = -1;
    }

    void approximation_method(curve_approximation_method_e) {}
    curve_approximation_method_e get_approximation_method() const { return curve_inc; }
    void approximation_scale(double s) { m_scale = curve_scale_sane(s); }
    double get_approximation_scale() const { return m_scale; }
    void angle_tolerance(double) {}
    double get_angle_tolerance() const { return 0.0; }
    void cusp_limit(double) {}
    double get_cusp_limit() const { return 0.0; }

    void rewind(unsigned)
    {
        if (m_num_steps == 0) {
            m_step = -1;
            return;
        }
        m_step = m_num_steps;
        static_cast<Derived*>(this)->restore();
    }

    unsigned vertex(double* x, double* y)
    {
        if (m_step < 0) return path_cmd_stop;
        if (m_step == m_num_steps) {
            *x = m_start_x;
            *y = m_start_y;
            --m_step;
            return path_cmd_move_to;
        }
        if (m_step == 0) {
            *x = m_end_x;
            *y = m_end_y;
        } else {
            static_cast<Derived*>(this)->advance();
            *x = m_fx;
            *y = m_fy;
        }
        --m_step;
        return path_cmd_line_to;
    }

    int num_steps() const { return m_num_steps; }

protected:
    // Steps for a control polygon of length len at the current scale: truncated, at least 4, at
    // most the point budget. A NaN length truncates to 0 and so gives the minimum.
    int steps_for(double len) const
    {
        int n = itrunc(len * 0.25 * m_scale);
        if (n < 4) n = 4;
        if (n > static_cast<int>(curve_max_points)) n = static_cast<int>(curve_max_points);
        return n;
    }

    int m_num_steps = 0;
    int m_step = -1;
    double m_scale = 1.0;
    double m_start_x = 0.0, m_start_y = 0.0, m_end_x = 0.0, m_end_y = 0.0;
    double m_fx = 0.0, m_fy = 0.0;
};

class curve3_inc : public curve_inc_base<curve3_inc> {
public:
    curve3_inc() = default;
    curve3_inc(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        init3(x1, y1, x2, y2, x3, y3);
    }

    void init3(double x1, double y1, double x2, double y2, double x3, double y3);

private:
    friend class curve_inc_base<curve3_inc>;
    void advance()
    {
        m_fx += m_dfx;
        m_fy += m_dfy;
        m_dfx += m_ddfx;
        m_dfy += m_ddfy;
    }
    void restore()
    {
        m_fx = m_saved_fx;
        m_fy = m_saved_fy;
        m_dfx = m_saved_dfx;
        m_dfy = m_saved_dfy;
    }

    double m_dfx = 0.0, m_dfy = 0.0, m_ddfx = 0.0, m_ddfy = 0.0;
    double m_saved_fx = 0.0, m_saved_fy = 0.0, m_saved_dfx = 0.0, m_saved_dfy = 0.0;
};

class curve4_inc : public curve_inc_base<curve4_inc> {
public:
    curve4_inc() = default;
    curve4_inc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
    {
        init4(x1, y1, x2, y2, x3, y3, x4, y4);
    }

    void init4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);

private:
    friend class curve_inc_base<curve4_inc>;
    void advance()
    {
        m_fx += m_dfx;
        m_fy += m_dfy;
        m_dfx += m_ddfx;
        m_dfy += m_ddfy;
        m_ddfx += m_dddfx;
        m_ddfy += m_dddfy;
    }
    void restore()
    {
        m_fx = m_saved_fx;
        m_fy = m_saved_fy;
        m_dfx = m_saved_dfx;
        m_dfy = m_saved_dfy;
        m_ddfx = m_saved_ddfx;
        m_ddfy = m_saved_ddfy;
    }

    double m_dfx = 0.0, m_dfy = 0.0, m_ddfx = 0.0, m_ddfy = 0.0, m_dddfx = 0.0, m_dddfy = 0.0;
    double m_saved_fx = 0.0, m_saved_fy = 0.0, m_saved_dfx = 0.0, m_saved_dfy = 0.0;
    double m_saved_ddfx = 0.0, m_saved_ddfy = 0.0;
};

// ---------------------------------------------------------------------------------------------
// Adaptive subdivision. The points are computed at init and read back from one flat array, which
// keeps its block, so a reused approximator stops allocating once it has seen its largest curve.
// The subdivision runs as a loop over an explicit stack of pending halves (at most one per level)
// rather than as recursion: the points, their order and the budgets are those of the recursive
// form, without a call and six or eight doubles of arguments per piece.
// A curve with a coordinate that is not finite (or so large that the coordinates' sum overflows)
// is given as its chord alone: NaN fails every flatness test and would subdivide to the limit.

// The point list, its reading and the tolerances both degrees share.
class curve_div_base {
public:
    void reset()
    {
        m_points.remove_all();
        m_count = 0;
    }

    void approximation_method(curve_approximation_method_e) {}
    curve_approximation_method_e get_approximation_method() const { return curve_div; }
    // A scale of 0 would divide by zero in the tolerances: it stands for the coarsest, 1e-5.
    // The tolerances are derived here, once, rather than at every curve.
    void approximation_scale(double s)
    {
        s = curve_scale_sane(s);
        m_approximation_scale = (s == 0.0) ? 1e-5 : s;
        double d = 0.5 / m_approximation_scale;
        m_distance_tolerance_square = d * d;
        m_distance_tolerance_manhattan = 4.0 / m_approximation_scale;
    }
    double get_approximation_scale() const { return m_approximation_scale; }
    void angle_tolerance(double a) { m_angle_tolerance = a; }
    double get_angle_tolerance() const { return m_angle_tolerance; }

    void rewind(unsigned) { m_count = 0; }
    unsigned vertex(double* x, double* y)
    {
        if (m_count >= m_points.size()) return path_cmd_stop;
        const point_d& p = m_points[m_count++];
        *x = p.x;
        *y = p.y;
        return (m_count == 1) ? path_cmd_move_to : path_cmd_line_to;
    }

    unsigned num_points() const { return m_points.size(); }

protected:
    // Empties the points for a new curve.
    void begin()
    {
        m_points.remove_all();
        m_count = 0;
        m_calls = 0;
    }
    void add(double x, double y) { m_points.add(point_d(x, y)); }
    // Past the point or call budget: the piece is left as its chord. (The depth limit is kept by
    // never splitting a piece at the deepest level, whose halves would be dropped unseen.)
    bool exhausted() { return m_points.size() >= curve_max_points || ++m_calls > curve_max_calls; }

    double m_approximation_scale = 1.0;
    double m_distance_tolerance_square = 0.25;     // (0.5 / scale)² at scale 1
    double m_distance_tolerance_manhattan = 4.0;  // 4 / scale at scale 1
    double m_angle_tolerance = 0.0;
    unsigned m_count = 0;
    unsigned m_calls = 0;  // subdivision steps of the current curve
    pod_vector<point_d> m_points;
};

class curve3_div : public curve_div_base {
public:
    curve3_div() = default;
    curve3_div(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        init3(x1, y1, x2, y2, x3, y3);
    }

    void init3(double x1, double y1, double x2, double y2, double x3, double y3);

    void cusp_limit(double) {}
    double get_cusp_limit() const { return 0.0; }

private:
    void subdivide(double x1, double y1, double x2, double y2, double x3, double y3);
};

class curve4_div : public curve_div_base {
public:
    curve4_div() = default;
    curve4_div(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
    {
        init4(x1, y1, x2, y2, x3, y3, x4, y4);
    }

    void init4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);

    // Stored as π − v: the tests compare the turn between legs against it. 0 switches them off.
    void cusp_limit(double v) { m_cusp_limit = (v == 0.0) ? 0.0 : pi - v; }
    double get_cusp_limit() const { return (m_cusp_limit == 0.0) ? 0.0 : pi - m_cusp_limit; }

private:
    void subdivide(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);

    double m_cusp_limit = 0.0;
};

// ---------------------------------------------------------------------------------------------
// Facades holding one approximator of each method and forwarding to the chosen one (subdivision
// unless told otherwise). The scale getter answers the incremental approximator's scale.

template <class Inc, class Div>
class curve_facade {
public:
    void reset()
    {
        m_curve_inc.reset();
        m_curve_div.reset();
    }

    void approximation_method(curve_approximation_method_e v) { m_approximation_method = v; }
    curve_approximation_method_e get_approximation_method() const { return m_approximation_method; }
    void approximation_scale(double s)
    {
        m_curve_inc.approximation_scale(s);
        m_curve_div.approximation_scale(s);
    }
    double get_approximation_scale() const { return m_curve_inc.get_approximation_scale(); }
    void angle_tolerance(double a) { m_curve_div.angle_tolerance(a); }
    double get_angle_tolerance() const { return m_curve_div.get_angle_tolerance(); }
    void cusp_limit(double v) { m_curve_div.cusp_limit(v); }
    double get_cusp_limit() const { return m_curve_div.get_cusp_limit(); }

    void rewind(unsigned path_id)
    {
        if (m_approximation_method == curve_inc)
            m_curve_inc.rewind(path_id);
        else
            m_curve_div.rewind(path_id);
    }
    unsigned vertex(double* x, double* y)
    {
        return (m_approximation_method == curve_inc) ? m_curve_inc.vertex(x, y) : m_curve_div.vertex(x, y);
    }

protected:
    Inc m_curve_inc;
    Div m_curve_div;
    curve_approximation_method_e m_approximation_method = curve_div;
};

class curve3 : public curve_facade<curve3_inc, curve3_div> {
public:
    curve3() = default;
    curve3(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        init3(x1, y1, x2, y2, x3, y3);
    }

    void init3(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        if (m_approximation_method == curve_inc)
            m_curve_inc.init3(x1, y1, x2, y2, x3, y3);
        else
            m_curve_div.init3(x1, y1, x2, y2, x3, y3);
    }
};

class curve4 : public curve_facade<curve4_inc, curve4_div> {
public:
    curve4() = default;
    curve4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
    {
        init4(x1, y1, x2, y2, x3, y3, x4, y4);
    }

    void init4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
    {
        if (m_approximation_method == curve_inc)
            m_curve_inc.init4(x1, y1, x2, y2, x3, y3, x4, y4);
        else
            m_curve_div.init4(x1, y1, x2, y2, x3, y3, x4, y4);
    }
};

} // namespace ras
