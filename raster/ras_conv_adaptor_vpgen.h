// The adaptor that runs the vertices of a source through a vertex processor (move_to, line_to
// in; vertices out), handling closing and end-of-polygon commands. The segmentation converter is
// built on it.
#pragma once

#include "raster/ras_basics.h"
#include "raster/ras_vertex_source.h"

namespace ras {

// VPGen: reset(), move_to(x, y), line_to(x, y), vertex(&x, &y), and the static questions
// auto_close() and auto_unclose(). The adaptor embeds its processor and borrows its source.
template <vertex_source VertexSource, class VPGen>
class conv_adaptor_vpgen {
public:
    explicit conv_adaptor_vpgen(VertexSource& source) : m_source(&source) {}

    conv_adaptor_vpgen(const conv_adaptor_vpgen&) = delete;
    conv_adaptor_vpgen& operator=(const conv_adaptor_vpgen&) = delete;

    // Only the pointer changes: the count, a held end_poly and whatever the processor still has
    // stay as they are until rewind().
    void attach(VertexSource& source) { m_source = &source; }
    VPGen& vpgen() { return m_vpgen; }
    const VPGen& vpgen() const { return m_vpgen; }

    void rewind(unsigned path_id)
    {
        m_source->rewind(path_id);
        m_vpgen.reset();
        m_start_x = 0.0;
        m_start_y = 0.0;
        m_poly_flags = 0;
        m_vertices = 0;
    }

    // Each pass drains the processor first, then hands out a held end_poly, then settles a
    // negative m_vertices, and only then reads the source. This order keeps a closing line ahead
    // of its end_poly, and that end_poly ahead of the next sub-path's move_to.
    unsigned vertex(double* x, double* y)
    {
        for (;;) {
            unsigned cmd = m_vpgen.vertex(x, y);
            if (!is_stop(cmd)) return cmd;

            if (m_poly_flags && !VPGen::auto_unclose()) {
                *x = 0.0;
                *y = 0.0;
                cmd = m_poly_flags;
                m_poly_flags = 0;
                return cmd;
            }

            // After an automatic close, -2 means the source has ended and only the stop is left;
            // -1 means a move_to was already taken from the source and its point waits in
            // m_start_x and m_start_y.
            if (m_vertices < 0) {
                if (m_vertices < -1) {
                    m_vertices = 0;
                    return path_cmd_stop;
                }
                m_vpgen.move_to(m_start_x, m_start_y);
                m_vertices = 1;
                continue;
            }

            double tx, ty;
            cmd = m_source->vertex(&tx, &ty);
            if (is_vertex(cmd)) {
                if (is_move_to(cmd)) {
                    // With (0,0), (10,0), (10,10) read, m_vertices is 3, so a move_to (20,20)
                    // first sends a line back to (0,0). That line needs the old start, so (20,20)
                    // replaces it only afterwards.
                    if (VPGen::auto_close() && m_vertices > 2) {
                        m_vpgen.line_to(m_start_x, m_start_y);
                        m_poly_flags = path_cmd_end_poly | path_flags_close;
                        m_start_x = tx;
                        m_start_y = ty;
                        m_vertices = -1;
                        continue;
                    }
                    m_vpgen.move_to(tx, ty);
                    m_start_x = tx;
                    m_start_y = ty;
                    m_vertices = 1;
                } else {
                    m_vpgen.line_to(tx, ty);
                    ++m_vertices;
                }
            } else if (is_end_poly(cmd)) {
                m_poly_flags = cmd;
                if (is_closed(cmd) || VPGen::auto_close()) {
                    if (VPGen::auto_close()) m_poly_flags |= path_flags_close;
                    if (m_vertices > 2) m_vpgen.line_to(m_start_x, m_start_y);
                    // Zero keeps a following move_to or stop from closing the same polygon a
                    // second time.
                    m_vertices = 0;
                }
            } else {
                // The stop of the source.
                if (VPGen::auto_close() && m_vertices > 2) {
                    m_vpgen.line_to(m_start_x, m_start_y);
                    m_poly_flags = path_cmd_end_poly | path_flags_close;
                    m_vertices = -2;
                    continue;
                }
                return cmd;
            }
        }
    }

private:
    VertexSource* m_source;
    VPGen m_vpgen;
    double m_start_x = 0.0;
    double m_start_y = 0.0;
    unsigned m_poly_flags = 0;
    // Vertices of the current sub-path including its move_to, or -1 or -2 while an automatic close
    // is being finished.
    int m_vertices = 0;
};

} // namespace ras
