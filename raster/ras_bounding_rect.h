// The bounding box of one path of a vertex source; the drawing surface sizes gradients, patterns
// and hit-test masks with it.
#pragma once

#include "raster/ras_basics.h"
#include "raster/ras_vertex_source.h"

namespace ras {

// Reads path path_id of vs up to its stop and boxes every vertex command (end_poly is skipped).
// False when there was no vertex: the box is then (1, 1, 0, 0), empty.
template <vertex_source VS>
bool bounding_rect_single(VS& vs, unsigned path_id, double* x1, double* y1, double* x2, double* y2)
{
    double x = 0.0, y = 0.0;
    bool first = true;
    *x1 = 1.0;
    *y1 = 1.0;
    *x2 = 0.0;
    *y2 = 0.0;
    vs.rewind(path_id);
    for (;;) {
        unsigned cmd = vs.vertex(&x, &y);
        if (is_stop(cmd)) break;
        if (!is_vertex(cmd)) continue;
        if (first) {
            *x1 = *x2 = x;
            *y1 = *y2 = y;
            first = false;
        } else {
            if (x < *x1) *x1 = x;
            if (y < *y1) *y1 = y;
            if (x > *x2) *x2 = x;
            if (y > *y2) *y2 = y;
        }
    }
    return *x1 <= *x2 && *y1 <= *y2;
}

} // namespace ras
