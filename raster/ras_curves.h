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

// ---------------------------------------------------------------------------------------------
// Forward differencing. Costs a few additions per vertex after a constant set-up; the step count
// is a quarter of the control polygon's length (times the scale), at least 4.

class curve3_inc {
public:
    curve3_inc() = default;
    curve3_inc(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        init3(x1, y1, x2, y2, x3, y3);
    }

    void reset()
    {
        m_num_steps = 0;
        m_step = -1;
    }
    void init3(double x1, double y1, double x2, double y2, double x3, double y3);

    void approximation_method(curve_approximation_method_e) {}
    curve_approximation_method_e get_approximation_method() const { return curve_inc; }
    void approximation_scale(double s) { m_scale = s; }
    double get_approximation_scale() const { return m_scale; }
    void angle_tolerance(double) {}
    double get_angle_tolerance() const { return 0.0; }
    void cusp_limit(double) {}
    double get_cusp_limit() const { return 0.0; }

    void rewind(unsigned path_id);
    unsigned vertex(double* x, double* y);

    int num_steps() const { return m_num_steps; }

private:
    int m_num_steps = 0;
    int m_step = -1;
    double m_scale = 1.0;
    double m_start_x = 0.0, m_start_y = 0.0, m_end_x = 0.0, m_end_y = 0.0;
    double m_fx = 0.0, m_fy = 0.0, m_dfx = 0.0, m_dfy = 0.0, m_ddfx = 0.0, m_ddfy = 0.0;
    double m_saved_fx = 0.0, m_saved_fy = 0.0, m_saved_dfx = 0.0, m_saved_dfy = 0.0;
};

class curve4_inc {
public:
    curve4_inc() = default;
    curve4_inc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
    {
        init4(x1, y1, x2, y2, x3, y3, x4, y4);
    }

    void reset()
    {
        m_num_steps = 0;
        m_step = -1;
    }
    void init4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);

    void approximation_method(curve_approximation_method_e) {}
    curve_approximation_method_e get_approximation_method() const { return curve_inc; }
    void approximation_scale(double s) { m_scale = s; }
    double get_approximation_scale() const { return m_scale; }
    void angle_tolerance(double) {}
    double get_angle_tolerance() const { return 0.0; }
    void cusp_limit(double) {}
    double get_cusp_limit() const { return 0.0; }

    void rewind(unsigned path_id);
    unsigned vertex(double* x, double* y);

    int num_steps() const { return m_num_steps; }

private:
    int m_num_steps = 0;
    int m_step = -1;
    double m_scale = 1.0;
    double m_start_x = 0.0, m_start_y = 0.0, m_end_x = 0.0, m_end_y = 0.0;
    double m_fx = 0.0, m_fy = 0.0, m_dfx = 0.0, m_dfy = 0.0, m_ddfx = 0.0, m_ddfy = 0.0;
    double m_dddfx = 0.0, m_dddfy = 0.0;
    double m_saved_fx = 0.0, m_saved_fy = 0.0, m_saved_dfx = 0.0, m_saved_dfy = 0.0;
    double m_saved_ddfx = 0.0, m_saved_ddfy = 0.0;
};

// ---------------------------------------------------------------------------------------------
// Adaptive subdivision. The points are computed at init and read back; the point list keeps its
// blocks, so a reused approximator stops allocating once it has seen its largest curve.
// A curve with a coordinate that is not finite (or so large that the coordinates' sum overflows)
// is given as its chord alone: NaN fails every flatness test and would subdivide to the limit.

class curve3_div {
public:
    curve3_div() = default;
    curve3_div(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        init3(x1, y1, x2, y2, x3, y3);
    }

    void reset()
    {
        m_points.remove_all();
        m_count = 0;
    }
    void init3(double x1, double y1, double x2, double y2, double x3, double y3);

    void approximation_method(curve_approximation_method_e) {}
    curve_approximation_method_e get_approximation_method() const { return curve_div; }
    // A scale of 0 would divide by zero in the tolerances: it stands for the coarsest, 1e-5.
    void approximation_scale(double s) { m_approximation_scale = (s == 0.0) ? 1e-5 : s; }
    double get_approximation_scale() const { return m_approximation_scale; }
    void angle_tolerance(double a) { m_angle_tolerance = a; }
    double get_angle_tolerance() const { return m_angle_tolerance; }
    void cusp_limit(double) {}
    double get_cusp_limit() const { return 0.0; }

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

private:
    void bezier(double x1, double y1, double x2, double y2, double x3, double y3);
    void recursive_bezier(double x1, double y1, double x2, double y2, double x3, double y3,
                          unsigned level);

    double m_approximation_scale = 1.0;
    double m_distance_tolerance_square = 0.0;
    double m_distance_tolerance_manhattan = 0.0;
    double m_angle_tolerance = 0.0;
    unsigned m_count = 0;
    pod_bvector<point_d, 6> m_points;
};

class curve4_div {
public:
    curve4_div() = default;
    curve4_div(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
    {
        init4(x1, y1, x2, y2, x3, y3, x4, y4);
    }

    void reset()
    {
        m_points.remove_all();
        m_count = 0;
    }
    void init4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);

    void approximation_method(curve_approximation_method_e) {}
    curve_approximation_method_e get_approximation_method() const { return curve_div; }
    void approximation_scale(double s) { m_approximation_scale = (s == 0.0) ? 1e-5 : s; }
    double get_approximation_scale() const { return m_approximation_scale; }
    void angle_tolerance(double a) { m_angle_tolerance = a; }
    double get_angle_tolerance() const { return m_angle_tolerance; }
    // Stored as π − v: the tests compare the turn between legs against it. 0 switches them off.
    void cusp_limit(double v) { m_cusp_limit = (v == 0.0) ? 0.0 : pi - v; }
    double get_cusp_limit() const { return (m_cusp_limit == 0.0) ? 0.0 : pi - m_cusp_limit; }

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

private:
    void bezier(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    void recursive_bezier(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                          double y4, unsigned level);

    double m_approximation_scale = 1.0;
    double m_distance_tolerance_square = 0.0;
    double m_distance_tolerance_manhattan = 0.0;
    double m_angle_tolerance = 0.0;
    double m_cusp_limit = 0.0;
    unsigned m_count = 0;
    pod_bvector<point_d, 6> m_points;
};

// ---------------------------------------------------------------------------------------------
// Facades holding one approximator of each method and forwarding to the chosen one (subdivision
// unless told otherwise).

class curve3 {
public:
    curve3() = default;
    curve3(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        init3(x1, y1, x2, y2, x3, y3);
    }

    void reset()
    {
        m_curve_inc.reset();
        m_curve_div.reset();
    }
    void init3(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        if (m_approximation_method == curve_inc)
            m_curve_inc.init3(x1, y1, x2, y2, x3, y3);
        else
            m_curve_div.init3(x1, y1, x2, y2, x3, y3);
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

private:
    curve3_inc m_curve_inc;
    curve3_div m_curve_div;
    curve_approximation_method_e m_approximation_method = curve_div;
};

class curve4 {
public:
    curve4() = default;
    curve4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
    {
        init4(x1, y1, x2, y2, x3, y3, x4, y4);
    }

    void reset()
    {
        m_curve_inc.reset();
        m_curve_div.reset();
    }
    void init4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
    {
        if (m_approximation_method == curve_inc)
            m_curve_inc.init4(x1, y1, x2, y2, x3, y3, x4, y4);
        else
            m_curve_div.init4(x1, y1, x2, y2, x3, y3, x4, y4);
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

private:
    curve4_inc m_curve_inc;
    curve4_div m_curve_div;
    curve_approximation_method_e m_approximation_method = curve_div;
};

} // namespace ras
