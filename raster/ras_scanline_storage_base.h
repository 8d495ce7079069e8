// What the aa and bin scanline storages share: the stored rows with their bounds, the byte format
// of serialized storages (little-endian 32-bit fields written byte by byte), and the reader of
// such blocks that never goes past the block it is given. The glyph cache keeps glyph coverage in
// this format.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "raster/ras_array.h"
#include "raster/ras_basics.h"

namespace ras {

inline std::uint8_t* write_int32(std::uint8_t* dst, std::int32_t v)
{
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    dst[0] = std::uint8_t(u);
    dst[1] = std::uint8_t(u >> 8);
    dst[2] = std::uint8_t(u >> 16);
    dst[3] = std::uint8_t(u >> 24);
    return dst + 4;
}

// The caller has checked that four bytes are there.
inline std::int32_t read_int32(const std::uint8_t* p)
{
    const std::uint32_t u = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                            (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
    return static_cast<std::int32_t>(u);
}

// The widest row a reader of a serialized block sizes scanlines for: the rasterizer's whole
// coordinate range (±2^21 pixels), so no storage it filled is ever wider.
inline constexpr std::int64_t serialized_max_width = (std::int64_t(1) << 22) + 1;

namespace detail {

// Bounds of a serialized block after the reader's shift, kept in 64 bits so that checking a
// shifted span cannot overflow.
struct shifted_bounds {
    std::int64_t min_x, min_y, max_x, max_y;
};

// Serialized data is trusted by design (the glyph cache writes it), but a reader must still not
// read past its block nor make a scanline write past its arrays. A scanline record is accepted
// only when every field lies inside the block and every span, after the shift, lies inside the
// header's bounds, to the right of the previous span, with a non-zero length: then no scanline
// reset from those bounds can overflow. Walks one record starting at p (after the record-size
// field for the aa format); answers the end of its spans, or null when the record is damaged.
class record_checker {
public:
    record_checker(const shifted_bounds& b, std::int64_t dx, std::int64_t dy)
        : m_bounds(b), m_dx(dx), m_dy(dy)
    {
    }

    // cover_size 0: the bin format (no covers).
    const std::uint8_t* check(const std::uint8_t* p, const std::uint8_t* end,
                              unsigned cover_size) const
    {
        if (end - p < 8) return nullptr;
        const std::int64_t y = std::int64_t(read_int32(p)) + m_dy;
        if (y < INT32_MIN || y > INT32_MAX) return nullptr;
        const std::uint32_t num_spans = static_cast<std::uint32_t>(read_int32(p + 4));
        p += 8;
        std::int64_t prev_end = m_bounds.min_x - 1;
        for (std::uint32_t i = 0; i < num_spans; ++i) {
            if (end - p < 8) return nullptr;
            const std::int64_t x = std::int64_t(read_int32(p)) + m_dx;
            const std::int64_t len = read_int32(p + 4);
            p += 8;
            if (len == 0) return nullptr;
            const std::int64_t n = len < 0 ? -len : len;
            if (x <= prev_end || x < INT32_MIN || x + n - 1 > m_bounds.max_x || x + n - 1 > INT32_MAX)
                return nullptr;
            prev_end = x + n - 1;
            if (cover_size) {
                const std::uint64_t bytes = std::uint64_t(len < 0 ? 1 : n) * cover_size;
                if (std::uint64_t(end - p) < bytes) return nullptr;
                p += bytes;
            }
        }
        return p;
    }

private:
    shifted_bounds m_bounds;
    std::int64_t m_dx;
    std::int64_t m_dy;
};

} // namespace detail

// The rows of a storage: span records of type SpanData (x, len, ...) in one block vector, one
// record per row with its first span, and the bounds of all stored spans.
template <class SpanData>
class scanline_storage_rows {
public:
    struct scanline_data {
        std::int32_t y;
        std::uint32_t num_spans;
        std::uint32_t start_span;
    };

    bool rewind_scanlines()
    {
        m_cur_scanline = 0;
        return m_scanlines.size() > 0;
    }

    int min_x() const { return m_min_x; }
    int min_y() const { return m_min_y; }
    int max_x() const { return m_max_x; }
    int max_y() const { return m_max_y; }

    unsigned num_scanlines() const { return m_scanlines.size(); }
    const scanline_data& scanline_by_index(unsigned i) const { return m_scanlines[i]; }
    const SpanData& span_by_index(unsigned i) const { return m_spans[i]; }

protected:
    // Spans: 1024 per block, the block table growing by 254; rows: 256 per block.
    scanline_storage_rows() : m_spans(256 - 2) { clear_rows(); }

    void clear_rows()
    {
        m_scanlines.remove_all();
        m_spans.remove_all();
        m_min_x = m_min_y = 0x7FFFFFFF;
        m_max_x = m_max_y = -0x7FFFFFFF;
        m_cur_scanline = 0;
    }

    // Appends the row of sl; make(span, record) fills one record and answers false when it could
    // not (no memory). A row that cannot be stored whole is not stored at all.
    template <class Scanline, class MakeSpan>
    void add_row(const Scanline& sl, MakeSpan&& make)
    {
        const scanline_data row{sl.y(), sl.num_spans(), m_spans.size()};
        unsigned n = row.num_spans;
        if (n == 0) return;
        int min_x = m_min_x;
        int max_x = m_max_x;
        auto span = sl.begin();
        for (;;) {
            SpanData sp;
            if (!make(*span, sp) || !m_spans.add(sp)) {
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

    // The next stored row with spans into sl; emit(sl, record) adds one span.
    template <class Scanline, class EmitSpan>
    bool sweep_rows(Scanline& sl, EmitSpan&& emit)
    {
        sl.reset_spans();
        for (;;) {
            if (m_cur_scanline >= m_scanlines.size()) return false;
            const scanline_data& row = m_scanlines[m_cur_scanline];
            for (unsigned i = 0; i < row.num_spans; ++i) emit(sl, m_spans[row.start_span + i]);
            ++m_cur_scanline;
            if (sl.num_spans()) {
                sl.finalize(row.y);
                return true;
            }
        }
    }

    std::uint8_t* write_header(std::uint8_t* data) const
    {
        data = write_int32(data, m_min_x);
        data = write_int32(data, m_min_y);
        data = write_int32(data, m_max_x);
        return write_int32(data, m_max_y);
    }

    pod_bvector<SpanData, 10> m_spans;
    pod_bvector<scanline_data, 8> m_scanlines;
    int m_min_x, m_min_y, m_max_x, m_max_y;
    unsigned m_cur_scanline = 0;
};

// A scanline that reads one serialized row in place (no copy): the renderers walk its spans with
// an iterator that decodes x, len and (aa) covers on the fly. Attached by a serialized reader,
// which has checked the row before.
template <bool HasCovers>
class embedded_scanline {
public:
    struct span_aa {
        std::int32_t x;
        std::int32_t len;
        const std::uint8_t* covers;
    };
    struct span_bin {
        std::int32_t x;
        std::int32_t len;
    };
    using span = std::conditional_t<HasCovers, span_aa, span_bin>;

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
            if constexpr (HasCovers)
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
            if constexpr (HasCovers) m_span.covers = m_ptr;
        }

        const std::uint8_t* m_ptr;
        int m_dx;
        unsigned m_cover_size;
        span m_span;
    };

    static constexpr bool is_plain_span = false;
    static constexpr bool is_embedded = true;
    static constexpr unsigned span_size() { return HasCovers ? 12 : 8; }

    bool reset(int, int) { return true; }

    // ptr: the row's y field (after the record size of the aa format).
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

// Reads the header and checked rows of a serialized block, shifted by (dx, dy). The block is the
// caller's and must outlive the reader. A damaged or truncated block ends the replay at the first
// row that does not check out.
class serialized_scanlines_reader {
public:
    // The shift is rounded as trunc(d + 0.5), also for negative values (−0.6 gives 0).
    void init(const std::uint8_t* data, std::size_t size, double dx, double dy)
    {
        m_data = m_ptr = data;
        m_end = data ? data + size : data;
        m_dx = itrunc(dx + 0.5);
        m_dy = itrunc(dy + 0.5);
        m_bounds = {0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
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
        cap_width();
        return true;
    }

    // The shifted bounds, held at the edges of the 32-bit range.
    int min_x() const { return saturate_int32(m_bounds.min_x); }
    int min_y() const { return saturate_int32(m_bounds.min_y); }
    int max_x() const { return saturate_int32(m_bounds.max_x); }
    int max_y() const { return saturate_int32(m_bounds.max_y); }

protected:
    // cover_size 0 for the bin format, else the bytes of one aa cover.
    explicit serialized_scanlines_reader(unsigned cover_size = 0) : m_format(cover_size)
    {
        init(nullptr, 0, 0, 0);
    }

    // The next checked row (at its y field), moving past it; null at the end or at the first
    // damaged row, after which the reader stays at the end. cover_size 0 reads the bin format;
    // otherwise aa records, which start with their byte size and must be filled exactly by their
    // spans (the two sweeps step by different fields).
    const std::uint8_t* next_row(unsigned cover_size)
    {
        if (m_ptr >= m_end || !m_data) return nullptr;
        const std::uint8_t* rec = m_ptr;
        m_ptr = m_end;
        const detail::record_checker checker(m_bounds, m_dx, m_dy);
        if (cover_size == 0) {
            const std::uint8_t* rec_end = checker.check(rec, m_end, 0);
            if (!rec_end) return nullptr;
            m_ptr = rec_end;
            return rec;
        }
        if (m_end - rec < 4) return nullptr;
        const std::int64_t size = read_int32(rec);
        if (size < 12 || size > m_end - rec) return nullptr;
        const std::uint8_t* rec_end = rec + size;
        if (checker.check(rec + 4, rec_end, cover_size) != rec_end) return nullptr;
        m_ptr = rec_end;
        return rec + 4;
    }

    // The next checked row with spans into sl. emit(sl, x, len, p) adds one span (x already
    // shifted, p just past its x and len fields) and answers where the next span starts.
    template <class Scanline, class EmitSpan>
    bool sweep_rows(Scanline& sl, unsigned cover_size, EmitSpan&& emit)
    {
        sl.reset_spans();
        for (;;) {
            const std::uint8_t* row = next_row(cover_size);
            if (!row) return false;
            const int y = shift_y(read_int32(row));
            const unsigned num_spans = static_cast<std::uint32_t>(read_int32(row + 4));
            const std::uint8_t* p = row + 8;
            for (unsigned i = 0; i < num_spans; ++i)
                p = emit(sl, shift_x(read_int32(p)), read_int32(p + 4), p + 8);
            if (sl.num_spans()) {
                sl.finalize(y);
                return true;
            }
        }
    }

    // The next checked row with spans, attached in place to sl.
    template <bool HasCovers>
    bool sweep_embedded(embedded_scanline<HasCovers>& sl, unsigned cover_size)
    {
        for (;;) {
            const std::uint8_t* row = next_row(cover_size);
            if (!row) return false;
            sl.init(row, m_dx, m_dy, cover_size);
            if (sl.num_spans()) return true;
        }
    }

    // A scanline is reset from the bounds, and sizes its arrays by the width: a header claiming the
    // whole 32-bit range over a single short span would make a reader of a few dozen bytes reserve
    // gigabytes. So the width is cut to the columns the block's spans actually reach (one pass over
    // the checked rows, ending where the sweep would end), and at most serialized_max_width from the
    // leftmost span: two spans farther apart than any rasterizer can put them are damage, and the
    // replay ends at the row that reaches beyond. A block without spans keeps at most one column.
    void cap_width()
    {
        const std::uint8_t* const first = m_ptr;
        std::int64_t lo = INT64_MAX;
        std::int64_t hi = INT64_MIN;
        while (const std::uint8_t* row = next_row(m_format)) {
            const std::uint32_t num_spans = static_cast<std::uint32_t>(read_int32(row + 4));
            const std::uint8_t* p = row + 8;
            for (std::uint32_t i = 0; i < num_spans; ++i) {
                const std::int64_t x = std::int64_t(read_int32(p)) + m_dx;
                const std::int64_t len = read_int32(p + 4);
                const std::int64_t n = len < 0 ? -len : len;
                lo = std::min(lo, x);
                hi = std::max(hi, x + n - 1);
                p += 8 + (m_format == 0 ? 0 : std::size_t(len < 0 ? 1 : n) * m_format);
            }
        }
        m_ptr = first;
        if (lo <= hi && hi - lo >= serialized_max_width) hi = lo + serialized_max_width - 1;
        if (lo <= hi) {
            m_bounds.min_x = std::max(m_bounds.min_x, lo);
            m_bounds.max_x = std::min(m_bounds.max_x, hi);
        } else {
            m_bounds.max_x = std::min(m_bounds.max_x, m_bounds.min_x);
        }
    }

    // Checked rows: the shifted values fit in 32 bits.
    int shift_x(std::int32_t x) const { return std::int32_t(std::int64_t(x) + m_dx); }
    int shift_y(std::int32_t y) const { return std::int32_t(std::int64_t(y) + m_dy); }

    const std::uint8_t* m_data;
    const std::uint8_t* m_end;
    const std::uint8_t* m_ptr;
    int m_dx;
    int m_dy;
    detail::shifted_bounds m_bounds;
    unsigned m_format;
};

} // namespace ras
