// The vertex processor that cuts every line into pieces about 1/approximation_scale long, so that
// a non-linear transform after it can bend straight lines. conv_segmentator runs it.
#pragma once

#include <cmath>

#include "raster/ras_basics.h"

namespace ras {

// The first vertex after a move_to is the move point itself; a line then yields its inner cut
// points and its end. It neither closes nor opens polygons by itself.
class vpgen_segmentator {
public:
    vpgen_segmentator() = default;

    void approximation_scale(double s) { m_approximation_scale = s; }
    double approximation_scale() const { return m_approximation_scale; }

    static constexpr bool auto_close() { return false; }
    static constexpr bool auto_unclose() { return false; }

    void reset() { m_cmd = path_cmd_stop; }
    void move_to(double x, double y)
    {
        m_x1 = x;
        m_y1 = y;
        m_dx = 0.0;
        m_dy = 0.0;
        m_dl = 2.0;
        m_ddl = 2.0;
        m_cmd = path_cmd_move_to;
    }
    void line_to(double x, double y)
    {
        m_x1 += m_dx;
        m_y1 += m_dy;
        m_dx = x - m_x1;
        m_dy = y - m_y1;
        // A zero-length line still takes one step instead of dividing by zero; so does a NaN
        // length, whose step would otherwise never reach the end.
        double len = std::sqrt(m_dx * m_dx + m_dy * m_dy) * m_approximation_scale;
        if (!(len >= 1e-30)) len = 1e-30;
        m_ddl = 1.0 / len;
        m_dl = (m_cmd == path_cmd_move_to) ? 0.0 : m_ddl;
        if (m_cmd == path_cmd_stop) m_cmd = path_cmd_line_to;
    }

    unsigned vertex(double* x, double* y)
    {
        if (m_cmd == path_cmd_stop) return path_cmd_stop;
        unsigned cmd = m_cmd;
        m_cmd = path_cmd_line_to;
        if (m_dl >= 1.0 - m_ddl) {
            m_dl = 1.0;
            m_cmd = path_cmd_stop;
            *x = m_x1 + m_dx;
            *y = m_y1 + m_dy;
            return cmd;
        }
        *x = m_x1 + m_dx * m_dl;
        *y = m_y1 + m_dy * m_dl;
        m_dl += m_ddl;
        return cmd;
    }

private:
    double m_approximation_scale = 1.0;
    double m_x1 = 0.0, m_y1 = 0.0;
    double m_dx = 0.0, m_dy = 0.0;
    double m_dl = 0.0, m_ddl = 0.0;
    unsigned m_cmd = path_cmd_stop;
};

} // namespace ras
