// The converter that maps every vertex of a source through a transformer (an affine matrix or any
// non-linear transform); the drawing surface puts it between a path and the rasterizer.
#pragma once

#include "raster/ras_basics.h"
#include "raster/ras_trans_affine.h"
#include "raster/ras_vertex_source.h"

namespace ras {

// Borrows both the source and the transformer; they must outlive the converter. end_poly and
// stop pass unchanged.
template <vertex_source VertexSource, point_transformer Transformer = trans_affine>
class conv_transform {
public:
    conv_transform(VertexSource& source, const Transformer& trans) : m_source(&source), m_trans(&trans) {}

    void attach(VertexSource& source) { m_source = &source; }
    void transformer(const Transformer& trans) { m_trans = &trans; }
    const Transformer& transformer() const { return *m_trans; }

    void rewind(unsigned path_id) { m_source->rewind(path_id); }
    unsigned vertex(double* x, double* y)
    {
        unsigned cmd = m_source->vertex(x, y);
        if (is_vertex(cmd)) m_trans->transform(x, y);
        return cmd;
    }

private:
    VertexSource* m_source;
    const Transformer* m_trans;
};

} // namespace ras
