// Draws a marker shape at every location a locator yields, turned along its direction: the
// drawing surface puts arrow heads and other line-end markers on paths with it.
#pragma once

#include <cmath>
#include <cstdint>

#include "raster/ras_basics.h"
#include "raster/ras_trans_affine.h"
#include "raster/ras_vertex_source.h"

namespace ras {

// Locator path m (m = 0, 1, …) yields pairs (position, a point it looks towards); each pair gets
// shape path m of marker_shapes, first mapped by transform(), then turned and moved onto the
// position. The output ends at the first locator path that yields no pair. Borrows both sources.
template <vertex_source MarkerLocator, vertex_source MarkerShapes>
class conv_marker {
public:
    conv_marker(MarkerLocator& ml, MarkerShapes& ms) : m_marker_locator(&ml), m_marker_shapes(&ms) {}

    trans_affine& transform() { return m_transform; }
    const trans_affine& transform() const { return m_transform; }

    void rewind(unsigned)
    {
        m_status = initial;
        m_marker = 0;
        m_num_markers = 1;
    }

    unsigned vertex(double* x, double* y)
    {
        unsigned cmd = path_cmd_move_to;
        double x1, y1, x2, y2;
        while (!is_stop(cmd)) {
            switch (m_status) {
            case initial:
                // The previous locator path yielded no pair: the end.
                if (m_num_markers == 0) {
                    cmd = path_cmd_stop;
                    break;
                }
                m_marker_locator->rewind(m_marker);
                ++m_marker;
                m_num_markers = 0;
                m_status = markers;
                [[fallthrough]];

            case markers:
                if (is_stop(m_marker_locator->vertex(&x1, &y1)) || is_stop(m_marker_locator->vertex(&x2, &y2))) {
                    m_status = initial;
                    break;
                }
                ++m_num_markers;
                m_mtx = m_transform;
                m_mtx.multiply(trans_affine_rotation(std::atan2(y2 - y1, x2 - x1)));
                m_mtx.multiply(trans_affine_translation(x1, y1));
                m_marker_shapes->rewind(m_marker - 1);
                m_status = polygon;
                [[fallthrough]];

            case polygon:
                cmd = m_marker_shapes->vertex(x, y);
                if (is_stop(cmd)) {
                    cmd = path_cmd_move_to;
                    m_status = markers;
                    break;
                }
                m_mtx.transform(x, y);
                return cmd;

            case stop:
                cmd = path_cmd_stop;
                break;
            }
        }
        return cmd;
    }

private:
    enum status_e : std::uint8_t { initial, markers, polygon, stop };

    MarkerLocator* m_marker_locator;
    MarkerShapes* m_marker_shapes;
    trans_affine m_transform;
    trans_affine m_mtx;
    status_e m_status = initial;
    unsigned m_marker = 0;
    unsigned m_num_markers = 1;
};

} // namespace ras
