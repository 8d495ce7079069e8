// Text laid between two paths: x runs along both, y from the first (0) to the second
// (base_height). The drawing surface bends glyph outlines with it.
#pragma once

#include "raster/ras_trans_single_path.h"

namespace ras {

// Bends points into the strip between two measured polylines. Both paths are collected separately
// and finalized together; until both are ready, transform leaves points where they are. A ready
// path ignores further vertices, so reset has to come before new ones. The base length, base
// height and scale mode are settings that reset keeps.
class trans_double_path {
public:
    trans_double_path() = default;

    void reset()
    {
        m_path1.reset();
        m_path2.reset();
    }

    void base_length(double v) { m_base_length = v; }
    double base_length() const { return m_base_length; }
    void base_height(double v) { m_base_height = v; }
    double base_height() const { return m_base_height; }
    void preserve_x_scale(bool f) { m_preserve_x_scale = f; }
    bool preserve_x_scale() const { return m_preserve_x_scale; }

    void move_to1(double x, double y) { m_path1.move_to(x, y); }
    void line_to1(double x, double y) { m_path1.line_to(x, y); }
    void move_to2(double x, double y) { m_path2.move_to(x, y); }
    void line_to2(double x, double y) { m_path2.line_to(x, y); }

    // Only when both paths are being made and hold two vertices or more.
    void finalize_paths()
    {
        if (m_path1.status() == measured_path::making_path && m_path1.size() > 1 &&
            m_path2.status() == measured_path::making_path && m_path2.size() > 1) {
            // A path whose vertices all coincide stays unready even after this, and then the pair
            // does too.
            m_path1.finalize();
            m_path2.finalize();
        }
    }

    template <vertex_source VS1, vertex_source VS2>
    void add_paths(VS1& vs1, VS2& vs2, unsigned path1_id = 0, unsigned path2_id = 0)
    {
        // vs1 is read to its stop before vs2 is rewound, so one source can serve both paths under
        // two ids.
        add_measured(m_path1, vs1, path1_id);
        add_measured(m_path2, vs2, path2_id);
        finalize_paths();
    }

    double total_length1() const
    {
        if (m_base_length >= 1e-10) return m_base_length;
        return m_path1.length();
    }
    double total_length2() const
    {
        if (m_base_length >= 1e-10) return m_base_length;
        return m_path2.length();
    }
    bool is_ready() const
    {
        return m_path1.status() == measured_path::ready && m_path2.status() == measured_path::ready;
    }

    void transform(double* x, double* y) const
    {
        if (!is_ready()) return;
        const double len1 = m_path1.length(), len2 = m_path2.length();
        double ax = *x;
        if (m_base_length > 1e-10) ax *= len1 / m_base_length;
        measured_path::point_on p1 = m_path1.at(ax, m_preserve_x_scale);
        // The second path is entered at the same fraction of its own length. With base length 100
        // and path lengths 200 and 300, x = 50 becomes 100 on the first path and 150 on the
        // second.
        measured_path::point_on p2 = m_path2.at(ax * len2 / len1, m_preserve_x_scale);
        *x = p1.x + (p2.x - p1.x) * *y / m_base_height;
        *y = p1.y + (p2.y - p1.y) * *y / m_base_height;
    }

private:
    measured_path m_path1;
    measured_path m_path2;
    double m_base_length = 0.0;
    double m_base_height = 1.0;
    bool m_preserve_x_scale = true;
};

} // namespace ras
