// The vertex-source protocol that every stage of the vector pipeline speaks (paths, curves, strokes,
// transforms, clippers), and the transformer protocol that converters and span interpolators use.
#pragma once

#include <concepts>

#include "raster/ras_basics.h"

namespace ras {

// After rewind(path_id) the consumer calls vertex(&x, &y) until it returns path_cmd_stop. x and y
// are valid only for vertex commands (1..14); for end_poly they may hold 0. A source may be
// rewound at any time; path_id picks a sub-path where the source keeps several.
// Converters are templates over their source, so no call per vertex goes through a table.
template <class VS>
concept vertex_source = requires(VS& vs, unsigned path_id, double* x, double* y) {
    vs.rewind(path_id);
    { vs.vertex(x, y) } -> std::convertible_to<unsigned>;
};

// Hands every vertex of vs (sub-path path_id) to sink.add_vertex(x, y, cmd) until the stop: how
// the rasterizers take a whole path.
template <class Sink, vertex_source VS>
void add_path_to(Sink& sink, VS& vs, unsigned path_id)
{
    double x = 0;
    double y = 0;
    vs.rewind(path_id);
    unsigned cmd;
    while (!is_stop(cmd = vs.vertex(&x, &y))) sink.add_vertex(x, y, cmd);
}

// Anything that maps a point in place: trans_affine and the non-linear transforms.
template <class T>
concept point_transformer = requires(const T& t, double* x, double* y) { t.transform(x, y); };

} // namespace ras
