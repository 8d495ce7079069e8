// The marker-location generator: remembers both ends of every sub-path with the direction they
// point to. The drawing surface attaches it to a converter and reads it back in conv_marker.
#pragma once

#include "raster/ras_array.h"
#include "raster/ras_point.h"

namespace ras {

// For every sub-path four points: start, second vertex, last vertex, next-to-last vertex. As a
// vertex source, path 0 yields the pair (start, second) of every sub-path and path 1 the pair
// (end, next-to-last), each pair as move_to, line_to; higher paths yield nothing.
class vcgen_markers_term {
public:
    vcgen_markers_term() = default;

    void remove_all() { m_markers.remove_all(); }
    void add_vertex(double x, double y, unsigned cmd);

    void rewind(unsigned path_id)
    {
        m_curr_id = path_id * 2;
        m_curr_idx = m_curr_id;
    }
    unsigned vertex(double* x, double* y);

    unsigned size() const { return m_markers.size(); }
    const point_d& operator[](unsigned i) const { return m_markers[i]; }

private:
    pod_bvector<point_d, 6> m_markers;
    unsigned m_curr_id = 0;
    unsigned m_curr_idx = 0;
};

} // namespace ras
