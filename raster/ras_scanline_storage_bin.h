// Records binary (coverage-less) scanlines for replay or serialization, and reads serialized
// blocks back, shifted, into any scanline. The glyph engine renders monochrome glyphs into it and
// the glyph cache keeps the serialized bytes.
#pragma once

#include <cstdint>

#include "raster/ras_array.h"
#include "raster/ras_basics.h"
#include "raster/ras_serialized_scanlines.h"

namespace ras {

// Fills like a renderer (prepare, render) and reads back like a rasterizer.
class scanline_storage_bin {
public:
    struct span_data {
        std::int32_t x;
        std::int32_t len;
    };
    struct scanline_data {
        std::int32_t y;
        std::uint32_t num_spans;
        std::uint32_t start_span;
    };

    scanline_storage_bin() : m_spans(256 - 2) { reset_bounds(); }

    void prepare(unsigned = 0)
    {
        m_scanlines.remove_all();
        m_spans.remove_all();
        reset_bounds();
        m_cur_scanline = 0;
    }

    // Appends one row (its spans as the scanline gives them). A row that cannot be stored whole
    // for lack of memory is not stored at all.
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
            const span_data sp{span->x, span->len};
            if (!m_spans.add(sp)) {
                m_spans.cut_at(row.start_span);
                return;
            }
            const int len = sp.len < 0 ? -sp.len : sp.len;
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

    // Every span goes out at full coverage.
    template <class Scanline>
    bool sweep_scanline(Scanline& sl)
    {
        sl.reset_spans();
        for (;;) {
            if (m_cur_scanline >= m_scanlines.size()) return false;
            const scanline_data& row = m_scanlines[m_cur_scanline];
            for (unsigned i = 0; i < row.num_spans; ++i) {
                const span_data& sp = m_spans[row.start_span + i];
                sl.add_span(sp.x, unsigned(sp.len < 0 ? -sp.len : sp.len), 255);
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
        data = write_int32(data, m_min_x);
        data = write_int32(data, m_min_y);
        data = write_int32(data, m_max_x);
        data = write_int32(data, m_max_y);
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

private:
    void reset_bounds()
    {
        m_min_x = m_min_y = 0x7FFFFFFF;
        m_max_x = m_max_y = -0x7FFFFFFF;
    }

    pod_bvector<span_data, 10> m_spans;
    pod_bvector<scanline_data, 8> m_scanlines;
    int m_min_x, m_min_y, m_max_x, m_max_y;
    unsigned m_cur_scanline = 0;
};

// A scanline that reads one serialized bin row in place; its iterator decodes x and len.
class embedded_scanline_bin {
public:
    struct span {
        std::int32_t x;
        std::int32_t len;
    };

    class const_iterator {
    public:
        const_iterator(const std::uint8_t* ptr, int dx) : m_ptr(ptr), m_dx(dx) { read(); }
        const span* operator->() const { return &m_span; }
        const span& operator*() const { return m_span; }
        const_iterator& operator++()
        {
            read();
            return *this;
        }

    private:
        void read()
        {
            m_span.x = std::int32_t(std::int64_t(read_int32(m_ptr)) + m_dx);
            m_span.len = read_int32(m_ptr + 4);
            m_ptr += 8;
        }

        const std::uint8_t* m_ptr;
        int m_dx;
        span m_span;
    };

    static constexpr bool is_plain_span = false;
    static constexpr bool is_embedded = true;
    static constexpr unsigned span_size() { return 8; }

    bool reset(int, int) { return true; }

    // ptr: the row's y field.
    void init(const std::uint8_t* ptr, int dx, int dy)
    {
        m_y = std::int32_t(std::int64_t(read_int32(ptr)) + dy);
        m_num_spans = static_cast<std::uint32_t>(read_int32(ptr + 4));
        m_ptr = ptr + 8;
        m_dx = dx;
    }

    int y() const { return m_y; }
    unsigned num_spans() const { return m_num_spans; }
    const_iterator begin() const { return const_iterator(m_ptr, m_dx); }

private:
    const std::uint8_t* m_ptr = nullptr;
    int m_y = 0;
    unsigned m_num_spans = 0;
    int m_dx = 0;
};

// Reads a block written by scanline_storage_bin::serialize, shifted by (dx, dy). A damaged or
// truncated block ends the replay at the first row that does not check out.
class serialized_scanlines_adaptor_bin {
public:
    serialized_scanlines_adaptor_bin() { reset_bounds(); }
    serialized_scanlines_adaptor_bin(const std::uint8_t* data, std::size_t size, double dx,
                                     double dy)
    {
        init(data, size, dx, dy);
    }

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
        if (m_end - m_ptr < 16) {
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

    // Exactly num_spans spans per row, each at full coverage whatever the sign of its length.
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
            for (unsigned i = 0; i < num_spans; ++i, p += 8) {
                const int x = std::int32_t(std::int64_t(read_int32(p)) + m_dx);
                const int len = read_int32(p + 4);
                sl.add_span(x, unsigned(len < 0 ? -len : len), 255);
            }
            if (sl.num_spans()) {
                sl.finalize(y);
                return true;
            }
        }
    }

    bool sweep_scanline_em(embedded_scanline_bin& sl)
    {
        for (;;) {
            const std::uint8_t* row = next_row();
            if (!row) return false;
            sl.init(row, m_dx, m_dy);
            if (sl.num_spans()) return true;
        }
    }

private:
    const std::uint8_t* next_row()
    {
        if (m_ptr >= m_end || !m_data) return nullptr;
        const std::uint8_t* rec = m_ptr;
        m_ptr = m_end;
        const detail::record_checker checker(m_bounds, m_dx, m_dy);
        const std::uint8_t* rec_end = checker.check(rec, m_end, 0);
        if (!rec_end) return nullptr;
        m_ptr = rec_end;
        return rec;
    }

    void reset_bounds() { m_bounds = {0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF}; }

    const std::uint8_t* m_data = nullptr;
    const std::uint8_t* m_end = nullptr;
    const std::uint8_t* m_ptr = nullptr;
    int m_dx = 0;
    int m_dy = 0;
    detail::shifted_bounds m_bounds;
};

} // namespace ras
