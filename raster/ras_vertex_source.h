// The vertex-source protocol that every stage of the vector pipeline speaks (paths, curves, strokes,
// transforms, clippers), and the transformer protocol that converters and span interpolators use.
#pragma once

#include <concepts>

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

// Anything that maps a point in place: trans_affine and the non-linear transforms.
template <class T>
concept point_transformer = requires(const T& t, double* x, double* y) { t.transform(x, y); };

} // namespace ras
