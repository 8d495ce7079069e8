// The stroke converter: turns every sub-path of a vertex source into the outline of its stroke.
// The drawing surface keeps one as its pen outliner.
#pragma once

#include "raster/ras_conv_adaptor_vcgen.h"
#include "raster/ras_vcgen_stroke.h"

namespace ras {

// Borrows its source. Widths are full widths (the generator keeps half).
template <vertex_source VertexSource, class Markers = null_markers>
class conv_stroke : public conv_adaptor_vcgen<VertexSource, vcgen_stroke, Markers> {
    using base = conv_adaptor_vcgen<VertexSource, vcgen_stroke, Markers>;

public:
    explicit conv_stroke(VertexSource& source) : base(source) {}

    void line_cap(unsigned lc) { base::generator().line_cap(lc); }
    void line_join(unsigned lj) { base::generator().line_join(lj); }
    void inner_join(unsigned ij) { base::generator().inner_join(ij); }
    unsigned get_line_cap() const { return base::generator().get_line_cap(); }
    unsigned get_line_join() const { return base::generator().get_line_join(); }
    unsigned get_inner_join() const { return base::generator().get_inner_join(); }

    void width(double w) { base::generator().width(w); }
    double get_width() const { return base::generator().get_width(); }
    void miter_limit(double ml) { base::generator().miter_limit(ml); }
    double get_miter_limit() const { return base::generator().get_miter_limit(); }
    void inner_miter_limit(double ml) { base::generator().inner_miter_limit(ml); }
    double get_inner_miter_limit() const { return base::generator().get_inner_miter_limit(); }
    void approximation_scale(double as) { base::generator().approximation_scale(as); }
    double get_approximation_scale() const { return base::generator().get_approximation_scale(); }
    void shorten(double s) { base::generator().shorten(s); }
    double get_shorten() const { return base::generator().get_shorten(); }
};

} // namespace ras
