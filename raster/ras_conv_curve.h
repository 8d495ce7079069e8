// The converter that flattens every curve3/curve4 of a path into line_to vertices; the drawing
// surface puts it between a path storage and the transform, stroke or rasterizer.
#pragma once

#include "raster/ras_basics.h"
#include "raster/ras_curves.h"
#include "raster/ras_vertex_source.h"

namespace ras {

// Borrows its source. Move_to and line_to pass unchanged; a curve becomes the approximator's
// vertices after its start (which is the vertex before it). end_poly and stop pass unchanged.
template <vertex_source VertexSource, class Curve3 = curve3, class Curve4 = curve4>
class conv_curve {
public:
    explicit conv_curve(VertexSource& source) : m_source(&source) {}

    conv_curve(const conv_curve&) = delete;
    conv_curve& operator=(const conv_curve&) = delete;

    void attach(VertexSource& source) { m_source = &source; }

    void approximation_method(curve_approximation_method_e v)
    {
        m_curve3.approximation_method(v);
        m_curve4.approximation_method(v);
    }
    curve_approximation_method_e get_approximation_method() const
    {
        return m_curve4.get_approximation_method();
    }

    void approximation_scale(double s)
    {
        m_curve3.approximation_scale(s);
        m_curve4.approximation_scale(s);
    }
    double get_approximation_scale() const { return m_curve4.get_approximation_scale(); }

    void angle_tolerance(double v)
    {
        m_curve3.angle_tolerance(v);
        m_curve4.angle_tolerance(v);
    }
    double get_angle_tolerance() const { return m_curve4.get_angle_tolerance(); }

    void cusp_limit(double v)
    {
        m_curve3.cusp_limit(v);
        m_curve4.cusp_limit(v);
    }
    double get_cusp_limit() const { return m_curve4.get_cusp_limit(); }

    // A half-read curve is discarded.
    void rewind(unsigned path_id)
    {
        m_source->rewind(path_id);
        m_last_x = 0.0;
        m_last_y = 0.0;
        m_curve3.reset();
        m_curve4.reset();
        m_reading = reading_source;
    }

    unsigned vertex(double* x, double* y)
    {
        // Only the approximator of the curve being read can have vertices left (a curve is read
        // to its end before the source is asked again, and rewind empties both), so a line or a
        // move goes straight to the source instead of asking both approximators first.
        // The point is read into locals first: written straight through x and y it would have
        // to be read back from memory for m_last_x, as y might point at the same double.
        if (m_reading != reading_source) {
            double px = 0.0, py = 0.0;
            unsigned cmd = (m_reading == reading_curve3) ? m_curve3.vertex(&px, &py) : m_curve4.vertex(&px, &py);
            if (!is_stop(cmd)) {
                *x = m_last_x = px;
                *y = m_last_y = py;
                return path_cmd_line_to;
            }
            m_reading = reading_source;
        }

        unsigned cmd = m_source->vertex(x, y);
        switch (cmd) {
        case path_cmd_move_to:
        case path_cmd_line_to:
            m_last_x = *x;
            m_last_y = *y;
            return cmd;

        case path_cmd_curve3: {
            // The end point follows the control point. A source that ends early leaves the end
            // on the control point rather than on an unread value.
            double end_x = *x, end_y = *y;
            m_source->vertex(&end_x, &end_y);
            m_curve3.init3(m_last_x, m_last_y, *x, *y, end_x, end_y);
            m_curve3.vertex(x, y);  // the start, which was already passed on
            m_curve3.vertex(x, y);
            // Remembered here too: a curve given as its bare chord has no further vertices.
            m_last_x = *x;
            m_last_y = *y;
            m_reading = reading_curve3;
            return path_cmd_line_to;
        }

        case path_cmd_curve4: {
            double ct2_x = *x, ct2_y = *y;
            m_source->vertex(&ct2_x, &ct2_y);
            double end_x = ct2_x, end_y = ct2_y;
            m_source->vertex(&end_x, &end_y);
            m_curve4.init4(m_last_x, m_last_y, *x, *y, ct2_x, ct2_y, end_x, end_y);
            m_curve4.vertex(x, y);  // the start, which was already passed on
            m_curve4.vertex(x, y);
            m_last_x = *x;
            m_last_y = *y;
            m_reading = reading_curve4;
            return path_cmd_line_to;
        }

        default:
            return cmd;
        }
    }

private:
    VertexSource* m_source;
    double m_last_x = 0.0;
    double m_last_y = 0.0;
    Curve3 m_curve3;
    Curve4 m_curve4;
    enum reading_e : unsigned char { reading_source, reading_curve3, reading_curve4 };
    reading_e m_reading = reading_source;
};

} // namespace ras
