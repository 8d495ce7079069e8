// The segmentation converter: every line of a source cut into short pieces, so that a non-linear
// transform (perspective, warps, text along a path) can bend it.
#pragma once

#include "raster/ras_conv_adaptor_vpgen.h"
#include "raster/ras_vpgen_segmentator.h"

namespace ras {

// Borrows its source.
template <vertex_source VertexSource>
class conv_segmentator : public conv_adaptor_vpgen<VertexSource, vpgen_segmentator> {
    using base = conv_adaptor_vpgen<VertexSource, vpgen_segmentator>;

public:
    explicit conv_segmentator(VertexSource& source) : base(source) {}

    void approximation_scale(double s) { base::vpgen().approximation_scale(s); }
    double approximation_scale() const { return base::vpgen().approximation_scale(); }
};

} // namespace ras
