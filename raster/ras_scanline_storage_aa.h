// Records anti-aliased scanlines so that a shape rendered once can be replayed many times or
// serialized into a compact byte block; reads such blocks back, shifted, into any scanline. The
// glyph engine renders gray glyphs into it and the glyph cache keeps the serialized bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "raster/ras_array.h"
#include "raster/ras_basics.h"
#include "raster/ras_scanline_storage_base.h"

namespace ras {

// The cover bytes of a storage. Runs shorter than a block are kept contiguous inside one block of
// `cells` (so they can be handed to a renderer as one run); longer runs get an allocation of
// their own, recorded in `extra_storage`, with negative ids (the first is −1).
class scanline_cell_storage {
public:
    // Answered by add_cells when the run could not be stored.
    static constexpr int invalid_id = INT32_MIN;

    scanline_cell_storage() : m_cells(128 - 2) {}
    ~scanline_cell_storage() { free_extra(); }
    scanline_cell_storage(const scanline_cell_storage&) = delete;
    scanline_cell_storage& operator=(const scanline_cell_storage&) = delete;

    void remove_all()
    {
        free_extra();
        m_cells.remove_all();
    }

    int add_cells(const std::uint8_t* cells, unsigned num_cells)
    {
        const int idx = m_cells.allocate_continuous_block(num_cells);
        if (idx >= 0) {
            if (num_cells) std::memcpy(&m_cells[unsigned(idx)], cells, num_cells);
            return idx;
        }
        if (num_cells < cells_type::block_size) return invalid_id;  // no memory for a block
        extra_span s;
        s.len = num_cells;
        if (!ras_alloc_array(s.ptr, num_cells)) return invalid_id;
        if (!m_extra_storage.add(s)) {
            ras_free(s.ptr);
            return invalid_id;
        }
        std::memcpy(s.ptr, cells, num_cells);
        return -int(m_extra_storage.size());
    }

    // Null for an id that names no stored run.
    const std::uint8_t* operator[](int idx) const
    {
        if (idx >= 0) {
            if (unsigned(idx) >= m_cells.size()) return nullptr;
            return &m_cells[unsigned(idx)];
        }
        const unsigned i = unsigned(-(idx + 1));
        if (i >= m_extra_storage.size()) return nullptr;
        return m_extra_storage[i].ptr;
    }

private:
    struct extra_span {
        unsigned len;
        std::uint8_t* ptr;
    };
    using cells_type = pod_bvector<std::uint8_t, 12>;

    void free_extra()
    {
        for (unsigned i = m_extra_storage.size(); i > 0; --i) ras_free(m_extra_storage[i - 1].ptr);
        m_extra_storage.remove_all();
    }

    cells_type m_cells;
    pod_bvector<extra_span, 6> m_extra_storage;
};

// Fills like a renderer (prepare, render) and reads back like a rasterizer (rewind_scanlines,
// min_x.., sweep_scanline), so render_scanlines can write into it and replay from it.
struct scanline_span_aa {
    std::int32_t x;
    std::int32_t len;  // < 0: a solid run of −len pixels with one cover
    std::int32_t covers_id;
};

class scanline_storage_aa : public scanline_storage_rows<scanline_span_aa> {
public:
    using span_data = scanline_span_aa;

    void prepare(unsigned = 0)
    {
        m_covers.remove_all();
        clear_rows();
    }

    // Appends one row. A solid span keeps its single cover byte. A row that cannot be stored
    // whole for lack of memory is not stored at all.
    template <class Scanline>
    void render(const Scanline& sl)
    {
        add_row(sl, [this](const auto& span, span_data& sp) {
            sp.x = span.x;
            sp.len = span.len;
            sp.covers_id = m_covers.add_cells(span.covers, span.len < 0 ? 1u : unsigned(span.len));
            return sp.covers_id != scanline_cell_storage::invalid_id;
        });
    }

    template <class Scanline>
    bool sweep_scanline(Scanline& sl)
    {
        return sweep_rows(sl, [this](Scanline& s, const span_data& sp) {
            const std::uint8_t* covers = m_covers[sp.covers_id];
            if (sp.len < 0) s.add_span(sp.x, unsigned(-sp.len), *covers);
            else s.add_cells(sp.x, unsigned(sp.len), covers);
        });
    }

    const std::uint8_t* covers_by_index(int id) const { return m_covers[id]; }

    // 16 header bytes, then per row 12 bytes and per span 8 bytes plus len covers (1 when solid).
    std::size_t byte_size() const
    {
        std::size_t size = 16;
        for (unsigned i = 0; i < m_scanlines.size(); ++i) size += record_size(m_scanlines[i]);
        return size;
    }

    // data must hold byte_size() bytes.
    void serialize(std::uint8_t* data) const
    {
        data = write_header(data);
        for (unsigned i = 0; i < m_scanlines.size(); ++i) {
            const scanline_data& row = m_scanlines[i];
            data = write_int32(data, std::int32_t(record_size(row)));
            data = write_int32(data, row.y);
            data = write_int32(data, std::int32_t(row.num_spans));
            for (unsigned s = 0; s < row.num_spans; ++s) {
                const span_data& sp = m_spans[row.start_span + s];
                data = write_int32(data, sp.x);
                data = write_int32(data, sp.len);
                const unsigned n = sp.len < 0 ? 1u : unsigned(sp.len);
                std::memcpy(data, m_covers[sp.covers_id], n);
                data += n;
            }
        }
    }

private:
    std::size_t record_size(const scanline_data& row) const
    {
        std::size_t size = 12;
        for (unsigned s = 0; s < row.num_spans; ++s) {
            const span_data& sp = m_spans[row.start_span + s];
            size += sp.len < 0 ? 9 : 8 + std::size_t(sp.len);
        }
        return size;
    }

    scanline_cell_storage m_covers;
};

using embedded_scanline_aa = embedded_scanline<true>;
using embedded_span_iterator_aa = embedded_scanline_aa::const_iterator;

// Reads a block written by scanline_storage_aa::serialize, shifted by (dx, dy), like a
// rasterizer, into any scanline or, in place, into embedded_scanline_aa.
class serialized_scanlines_adaptor_aa : public serialized_scanlines_reader {
public:
    // A cover size of 0 would read solid covers past their records: it counts as 1.
    explicit serialized_scanlines_adaptor_aa(unsigned cover_size = 1)
        : serialized_scanlines_reader(cover_size ? cover_size : 1), m_cover_size(cover_size ? cover_size : 1)
    {
    }
    serialized_scanlines_adaptor_aa(const std::uint8_t* data, std::size_t size, double dx,
                                    double dy, unsigned cover_size = 1)
        : serialized_scanlines_adaptor_aa(cover_size)
    {
        init(data, size, dx, dy);
    }

    template <class Scanline>
    bool sweep_scanline(Scanline& sl)
    {
        const unsigned cover_size = m_cover_size;
        auto emit = [cover_size](Scanline& s, int x, int len, const std::uint8_t* p) {
            if (len < 0) {
                s.add_span(x, unsigned(-len), *p);
                return p + cover_size;
            }
            s.add_cells(x, unsigned(len), p);
            return p + std::size_t(len) * cover_size;
        };
        return sweep_rows(sl, cover_size, emit);
    }

    bool sweep_scanline_em(embedded_scanline_aa& sl) { return sweep_embedded(sl, m_cover_size); }

private:
    unsigned m_cover_size;
};

} // namespace ras
