// Records anti-aliased scanlines so that a shape rendered once can be replayed many times or
// serialized into a compact byte block; reads such blocks back, shifted, into any scanline. The
// glyph engine renders gray glyphs into it and the glyph cache keeps the serialized bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "raster/ras_array.h"
#include "raster/ras_basics.h"
#include "raster/ras_serialized_scanlines.h"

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
class scanline_storage_aa {
public:
    // len < 0: a solid run of −len pixels with one cover.
    struct span_data {
        std::int32_t x;
        std::int32_t len;
        std::int32_t covers_id;
    };
    struct scanline_data {
        std::int32_t y;
        std::uint32_t num_spans;
        std::uint32_t start_span;
    };

    scanline_storage_aa() : m_spans(256 - 2) { reset_bounds(); }

    void prepare(unsigned = 0)
    {
        m_covers.remove_all();
        m_scanlines.remove_all();
        m_spans.remove_all();
        reset_bounds();
        m_cur_scanline = 0;
    }

    // Appends one row. A solid span keeps its single cover byte. A row that cannot be stored
    // whole for lack of memory is not stored at all.
    template <class Scanline>
    void render(const Scanline& sl)
    {
        scanline_data row;
        row.y = sl.y();
        row.num_spans = sl.num_spans();
        row.start_span = m_spans.size();
        int min_x = m_min_x;
        int max_x = m_max_x;
        unsigned n = row.num_spans;
        if (n == 0) return;
        auto span = sl.begin();
        for (;;) {
            span_data sp;
            sp.x = span->x;
            sp.len = span->len;
            const int len = sp.len < 0 ? -sp.len : sp.len;
            sp.covers_id = m_covers.add_cells(span->covers, sp.len < 0 ? 1u : unsigned(len));
            if (sp.covers_id == scanline_cell_storage::invalid_id || !m_spans.add(sp)) {
                m_spans.cut_at(row.start_span);
                return;
            }
            if (sp.x < min_x) min_x = sp.x;
            if (sp.x + len - 1 > max_x) max_x = sp.x + len - 1;
            if (--n == 0) break;
            ++span;
        }
        if (!m_scanlines.add(row)) {
            m_spans.cut_at(row.start_span);
            return;
        }
        m_min_x = min_x;
        m_max_x = max_x;
        if (row.y < m_min_y) m_min_y = row.y;
        if (row.y > m_max_y) m_max_y = row.y;
    }

    bool rewind_scanlines()
    {
        m_cur_scanline = 0;
        return m_scanlines.size() > 0;
    }

    template <class Scanline>
    bool sweep_scanline(Scanline& sl)
    {
        sl.reset_spans();
        for (;;) {
            if (m_cur_scanline >= m_scanlines.size()) return false;
            const scanline_data& row = m_scanlines[m_cur_scanline];
            for (unsigned i = 0; i < row.num_spans; ++i) {
                const span_data& sp = m_spans[row.start_span + i];
                const std::uint8_t* covers = m_covers[sp.covers_id];
                if (sp.len < 0) sl.add_span(sp.x, unsigned(-sp.len), *covers);
                else sl.add_cells(sp.x, unsigned(sp.len), covers);
            }
            ++m_cur_scanline;
            if (sl.num_spans()) {
                sl.finalize(row.y);
                return true;
            }
        }
    }

    int min_x() const { return m_min_x; }
    int min_y() const { return m_min_y; }
    int max_x() const { return m_max_x; }
    int max_y() const { return m_max_y; }

    unsigned num_scanlines() const { return m_scanlines.size(); }
    const scanline_data& scanline_by_index(unsigned i) const { return m_scanlines[i]; }
    const span_data& span_by_index(unsigned i) const { return m_spans[i]; }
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
        data = write_int32(data, m_min_x);
        data = write_int32(data, m_min_y);
        data = write_int32(data, m_max_x);
        data = write_int32(data, m_max_y);
        for (unsigned i = 0; i < m_scanlines.size(); ++i) {
            const scanline_data& row = m_scanlines[i];
            data = write_int32(data, std::int32_t(record_size(row)));
            data = write_int32(data, row.y);
            data = write_int32(data, std::int32_t(row.num_spans));
            for (unsigned s = 0; s < row.num_spans; ++s) {
                const span_data& sp = m_spans[row.start_span + s];
                data = write_int32(data, sp.x);
                data = write_int32(data, sp.len);
                const std::uint8_t* covers = m_covers[sp.covers_id];
                const unsigned n = sp.len < 0 ? 1u : unsigned(sp.len);
                std::memcpy(data, covers, n);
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
    void reset_bounds()
    {
        m_min_x = m_min_y = 0x7FFFFFFF;
        m_max_x = m_max_y = -0x7FFFFFFF;
    }

    scanline_cell_storage m_covers;
    pod_bvector<span_data, 10> m_spans;
    pod_bvector<scanline_data, 8> m_scanlines;
    int m_min_x, m_min_y, m_max_x, m_max_y;
    unsigned m_cur_scanline = 0;
};

// A scanline that reads one serialized aa row in place (no copy): the renderers walk its spans
// with an iterator that decodes x, len and covers on the fly. Attached by the serialized reader,
// which has checked the row before.
class embedded_scanline_aa {
public:
    struct span {
        std::int32_t x;
        std::int32_t len;
        const std::uint8_t* covers;
    };

    class const_iterator {
    public:
        const_iterator(const std::uint8_t* ptr, int dx, unsigned cover_size)
            : m_ptr(ptr), m_dx(dx), m_cover_size(cover_size)
        {
            read();
        }
        const span* operator->() const { return &m_span; }
        const span& operator*() const { return m_span; }
        const_iterator& operator++()
        {
            m_ptr += std::size_t(m_span.len < 0 ? 1 : m_span.len) * m_cover_size;
            read();
            return *this;
        }

    private:
        void read()
        {
            // The reader checked that x + dx stays in range.
            m_span.x = std::int32_t(std::int64_t(read_int32(m_ptr)) + m_dx);
            m_span.len = read_int32(m_ptr + 4);
            m_ptr += 8;
            m_span.covers = m_ptr;
        }

        const std::uint8_t* m_ptr;
        int m_dx;
        unsigned m_cover_size;
        span m_span;
    };

    static constexpr bool is_plain_span = false;
    static constexpr bool is_embedded = true;
    static constexpr unsigned span_size() { return 12; }

    bool reset(int, int) { return true; }

    // ptr: the row's y field (after the record size).
    void init(const std::uint8_t* ptr, int dx, int dy, unsigned cover_size = 1)
    {
        m_y = std::int32_t(std::int64_t(read_int32(ptr)) + dy);
        m_num_spans = static_cast<std::uint32_t>(read_int32(ptr + 4));
        m_ptr = ptr + 8;
        m_dx = dx;
        m_cover_size = cover_size;
    }

    int y() const { return m_y; }
    unsigned num_spans() const { return m_num_spans; }
    // Only to be called when num_spans() > 0.
    const_iterator begin() const { return const_iterator(m_ptr, m_dx, m_cover_size); }

private:
    const std::uint8_t* m_ptr = nullptr;
    int m_y = 0;
    unsigned m_num_spans = 0;
    int m_dx = 0;
    unsigned m_cover_size = 1;
};

// Reads a block written by scanline_storage_aa::serialize, shifted by (dx, dy), like a
// rasterizer. The block is the caller's and must outlive the reader. A damaged or truncated
// block ends the replay at the first row that does not check out.
class serialized_scanlines_adaptor_aa {
public:
    // A cover size of 0 would read solid covers past their records: it counts as 1.
    explicit serialized_scanlines_adaptor_aa(unsigned cover_size = 1)
        : m_cover_size(cover_size ? cover_size : 1)
    {
        reset_bounds();
    }
    serialized_scanlines_adaptor_aa(const std::uint8_t* data, std::size_t size, double dx,
                                    double dy, unsigned cover_size = 1)
        : m_cover_size(cover_size ? cover_size : 1)
    {
        init(data, size, dx, dy);
    }

    // The shift is rounded as trunc(d + 0.5), also for negative values (−0.6 gives 0).
    void init(const std::uint8_t* data, std::size_t size, double dx, double dy)
    {
        m_data = m_ptr = data;
        m_end = data ? data + size : data;
        m_dx = itrunc(dx + 0.5);
        m_dy = itrunc(dy + 0.5);
        reset_bounds();
    }

    bool rewind_scanlines()
    {
        m_ptr = m_data;
        if (m_ptr >= m_end) return false;
        if (m_end - m_ptr < 16) {  // not even a header
            m_ptr = m_end;
            return false;
        }
        m_bounds.min_x = std::int64_t(read_int32(m_ptr)) + m_dx;
        m_bounds.min_y = std::int64_t(read_int32(m_ptr + 4)) + m_dy;
        m_bounds.max_x = std::int64_t(read_int32(m_ptr + 8)) + m_dx;
        m_bounds.max_y = std::int64_t(read_int32(m_ptr + 12)) + m_dy;
        m_ptr += 16;
        return true;
    }

    int min_x() const { return detail::saturate32(m_bounds.min_x); }
    int min_y() const { return detail::saturate32(m_bounds.min_y); }
    int max_x() const { return detail::saturate32(m_bounds.max_x); }
    int max_y() const { return detail::saturate32(m_bounds.max_y); }

    template <class Scanline>
    bool sweep_scanline(Scanline& sl)
    {
        sl.reset_spans();
        for (;;) {
            const std::uint8_t* row = next_row();
            if (!row) return false;
            const int y = std::int32_t(std::int64_t(read_int32(row)) + m_dy);
            const unsigned num_spans = static_cast<std::uint32_t>(read_int32(row + 4));
            const std::uint8_t* p = row + 8;
            for (unsigned i = 0; i < num_spans; ++i) {
                const int x = std::int32_t(std::int64_t(read_int32(p)) + m_dx);
                const int len = read_int32(p + 4);
                p += 8;
                if (len < 0) {
                    sl.add_span(x, unsigned(-len), *p);
                    p += m_cover_size;
                } else {
                    sl.add_cells(x, unsigned(len), p);
                    p += std::size_t(len) * m_cover_size;
                }
            }
            if (sl.num_spans()) {
                sl.finalize(y);
                return true;
            }
        }
    }

    bool sweep_scanline_em(embedded_scanline_aa& sl)
    {
        for (;;) {
            const std::uint8_t* row = next_row();
            if (!row) return false;
            sl.init(row, m_dx, m_dy, m_cover_size);
            if (sl.num_spans()) return true;
        }
    }

private:
    // The next checked row (at its y field), moving past its record; null at the end or at the
    // first damaged record, after which the reader stays at the end.
    const std::uint8_t* next_row()
    {
        if (m_ptr >= m_end || !m_data) return nullptr;
        const std::uint8_t* rec = m_ptr;
        m_ptr = m_end;
        if (m_end - rec < 4) return nullptr;
        const std::int64_t size = read_int32(rec);
        if (size < 12 || size > m_end - rec) return nullptr;
        const std::uint8_t* rec_end = rec + size;
        const detail::record_checker checker(m_bounds, m_dx, m_dy);
        // The spans must fill the record exactly: the two sweeps step by different fields.
        if (checker.check(rec + 4, rec_end, m_cover_size) != rec_end) return nullptr;
        m_ptr = rec_end;
        return rec + 4;
    }

    void reset_bounds()
    {
        m_bounds = {0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
    }

    const std::uint8_t* m_data = nullptr;
    const std::uint8_t* m_end = nullptr;
    const std::uint8_t* m_ptr = nullptr;
    int m_dx = 0;
    int m_dy = 0;
    detail::shifted_bounds m_bounds;
    unsigned m_cover_size;
};

} // namespace ras
