// The dash converter: every sub-path of a source cut into dashes. The drawing surface strokes its
// output for dashed pens.
#pragma once

#include "raster/ras_conv_adaptor_vcgen.h"
#include "raster/ras_vcgen_dash.h"

namespace ras {

// Borrows its source.
template <vertex_source VertexSource, class Markers = null_markers>
class conv_dash : public conv_adaptor_vcgen<VertexSource, vcgen_dash, Markers> {
    using base = conv_adaptor_vcgen<VertexSource, vcgen_dash, Markers>;

public:
    explicit conv_dash(VertexSource& source) : base(source) {}

    void remove_all_dashes() { base::generator().remove_all_dashes(); }
    void add_dash(double dash_len, double gap_len) { base::generator().add_dash(dash_len, gap_len); }
    void dash_start(double ds) { base::generator().dash_start(ds); }
    void shorten(double s) { base::generator().shorten(s); }
    double get_shorten() const { return base::generator().get_shorten(); }
};

} // namespace ras
