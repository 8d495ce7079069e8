// Records binary (coverage-less) scanlines for replay or serialization, and reads serialized
// blocks back, shifted, into any scanline. The glyph engine renders monochrome glyphs into it and
// the glyph cache keeps the serialized bytes.
#pragma once

#include <cstdint>

#include "raster/ras_array.h"
#include "raster/ras_basics.h"
#include "raster/ras_scanline_storage_base.h"

namespace ras {

// Fills like a renderer (prepare, render) and reads back like a rasterizer.
struct scanline_span_bin {
    std::int32_t x;
    std::int32_t len;
};

class scanline_storage_bin : public scanline_storage_rows<scanline_span_bin> {
public:
    using span_data = scanline_span_bin;

    void prepare(unsigned = 0) { clear_rows(); }

    // Appends one row (its spans as the scanline gives them). A row that cannot be stored whole
    // for lack of memory is not stored at all.
    template <class Scanline>
    void render(const Scanline& sl)
    {
        add_row(sl, [](const auto& span, span_data& sp) {
            sp = {span.x, span.len};
            return true;
        });
    }

    // Every span goes out at full coverage.
    template <class Scanline>
    bool sweep_scanline(Scanline& sl)
    {
        return sweep_rows(sl, [](Scanline& s, const span_data& sp) {
            s.add_span(sp.x, unsigned(sp.len < 0 ? -sp.len : sp.len), 255);
        });
    }

    // 16 header bytes, then per row y and num_spans, and x and len per span.
    std::size_t byte_size() const
    {
        std::size_t size = 16;
        for (unsigned i = 0; i < m_scanlines.size(); ++i)
            size += 8 + std::size_t(m_scanlines[i].num_spans) * 8;
        return size;
    }

    // data must hold byte_size() bytes.
    void serialize(std::uint8_t* data) const
    {
        data = write_header(data);
        for (unsigned i = 0; i < m_scanlines.size(); ++i) {
            const scanline_data& row = m_scanlines[i];
            data = write_int32(data, row.y);
            data = write_int32(data, std::int32_t(row.num_spans));
            for (unsigned s = 0; s < row.num_spans; ++s) {
                const span_data& sp = m_spans[row.start_span + s];
                data = write_int32(data, sp.x);
                data = write_int32(data, sp.len);
            }
        }
    }
};

using embedded_scanline_bin = embedded_scanline<false>;
using embedded_span_iterator_bin = embedded_scanline_bin::const_iterator;

// Reads a block written by scanline_storage_bin::serialize, shifted by (dx, dy).
class serialized_scanlines_adaptor_bin : public serialized_scanlines_reader {
public:
    serialized_scanlines_adaptor_bin() = default;
    serialized_scanlines_adaptor_bin(const std::uint8_t* data, std::size_t size, double dx,
                                     double dy)
    {
        init(data, size, dx, dy);
    }

    // Exactly num_spans spans per row, each at full coverage whatever the sign of its length.
    template <class Scanline>
    bool sweep_scanline(Scanline& sl)
    {
        return sweep_rows(sl, 0, [](Scanline& s, int x, int len, const std::uint8_t* p) {
            s.add_span(x, unsigned(len < 0 ? -len : len), 255);
            return p;
        });
    }

    bool sweep_scanline_em(embedded_scanline_bin& sl) { return sweep_embedded(sl, 0); }
};

} // namespace ras
