// The adaptor that reads a vertex source sub-path by sub-path into a vertex generator and passes
// on what the generator yields. conv_stroke is built on it, and so is the dash converter.
#pragma once

#include <cstdint>
#include <type_traits>

#include "raster/ras_basics.h"
#include "raster/ras_vertex_source.h"

namespace ras {

// The marker receiver of an adaptor that has none.
struct null_markers {
    void remove_all() {}
    void add_vertex(double, double, unsigned) {}
};

// Forwards marker points to a receiver that can be attached and detached at run time (the
// drawing surface attaches its marker-location generator while it draws line ends). With
// null_markers it is empty and costs nothing.
template <class Markers>
class markers_adaptor {
public:
    void set(Markers* markers) { m_markers = markers; }
    Markers* get() const { return m_markers; }

    void remove_all()
    {
        if (m_markers) m_markers->remove_all();
    }
    void add_vertex(double x, double y, unsigned cmd)
    {
        if (m_markers) m_markers->add_vertex(x, y, cmd);
    }

private:
    Markers* m_markers = nullptr;
};

template <>
class markers_adaptor<null_markers> {
public:
    void set(null_markers*) {}
    null_markers* get() const { return nullptr; }
    void remove_all() {}
    void add_vertex(double, double, unsigned) {}
};

// Generator: remove_all(), add_vertex(x, y, cmd), rewind(path_id), vertex(&x, &y). The adaptor
// embeds its generator and borrows its source.
template <vertex_source VertexSource, class Generator, class Markers = null_markers>
class conv_adaptor_vcgen {
public:
    explicit conv_adaptor_vcgen(VertexSource& source) : m_source(&source) {}

    conv_adaptor_vcgen(const conv_adaptor_vcgen&) = delete;
    conv_adaptor_vcgen& operator=(const conv_adaptor_vcgen&) = delete;

    void attach(VertexSource& source) { m_source = &source; }

    Generator& generator() { return m_generator; }
    const Generator& generator() const { return m_generator; }

    // Null detaches.
    void set_markers(Markers* markers) { m_markers.set(markers); }
    Markers* markers() const { return m_markers.get(); }

    void rewind(unsigned path_id)
    {
        m_source->rewind(path_id);
        m_status = initial;
    }

    unsigned vertex(double* x, double* y)
    {
        unsigned cmd = path_cmd_stop;
        for (;;) {
            switch (m_status) {
            case initial:
                m_markers.remove_all();
                m_last_cmd = m_source->vertex(&m_start_x, &m_start_y);
                m_status = accumulate;
                [[fallthrough]];

            case accumulate:
                if (is_stop(m_last_cmd)) return path_cmd_stop;

                m_generator.remove_all();
                m_generator.add_vertex(m_start_x, m_start_y, path_cmd_move_to);
                m_markers.add_vertex(m_start_x, m_start_y, path_cmd_move_to);

                for (;;) {
                    cmd = m_source->vertex(x, y);
                    if (is_vertex(cmd)) {
                        m_last_cmd = cmd;
                        if (is_move_to(cmd)) {
                            m_start_x = *x;
                            m_start_y = *y;
                            break;
                        }
                        m_generator.add_vertex(*x, *y, cmd);
                        m_markers.add_vertex(*x, *y, path_cmd_line_to);
                    } else {
                        if (is_stop(cmd)) {
                            m_last_cmd = path_cmd_stop;
                            break;
                        }
                        if (is_end_poly(cmd)) {
                            m_generator.add_vertex(*x, *y, cmd);
                            break;
                        }
                    }
                }
                m_generator.rewind(0);
                m_status = generate;
                [[fallthrough]];

            case generate:
                cmd = m_generator.vertex(x, y);
                if (!is_stop(cmd)) return cmd;
                m_status = accumulate;
                break;
            }
        }
    }

private:
    enum status_e : std::uint8_t { initial, accumulate, generate };

    VertexSource* m_source;
    Generator m_generator;
    markers_adaptor<Markers> m_markers;
    status_e m_status = initial;
    unsigned m_last_cmd = path_cmd_stop;
    double m_start_x = 0.0;
    double m_start_y = 0.0;
};

} // namespace ras
