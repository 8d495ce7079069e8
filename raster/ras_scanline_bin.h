// The binary scanline (scanline_bin): one row of covered runs without coverage, for aliased
// filling and monochrome glyphs. Filled by a rasterizer or a scanline storage, read by
// renderer_scanline_bin_solid.
#pragma once

#include <cstdint>

#include "raster/ras_basics.h"
#include "raster/ras_scanline.h"

namespace ras {

class scanline_bin {
public:
    // 32-bit x and len; there are no coverage bytes.
    struct span {
        std::int32_t x;
        std::int32_t len;
    };
    using const_iterator = const span*;

    static constexpr bool is_plain_span = true;
    static constexpr bool is_embedded = false;
    static constexpr unsigned span_size() { return sizeof(span); }

    scanline_bin() = default;
    ~scanline_bin() { ras_free(m_spans); }
    scanline_bin(const scanline_bin&) = delete;
    scanline_bin& operator=(const scanline_bin&) = delete;

    // Prepares for rows whose pixels lie in min_x..max_x. False when the span array could not be
    // allocated: the scanline then has none and must not be swept into.
    bool reset(int min_x, int max_x)
    {
        const std::size_t need = scanline_array_length(min_x, max_x, 3);
        if (need == 0) return false;
        if (need > m_max_len) {
            ras_free(m_spans);
            m_max_len = 0;
            m_cur_span = nullptr;
            if (!ras_alloc_array(m_spans, need)) return false;
            m_max_len = static_cast<unsigned>(need);
        }
        reset_spans();
        return true;
    }

    void reset_spans()
    {
        m_last_x = 0x7FFFFFF0;
        m_cur_span = m_spans;
    }

    // Coverage is ignored: neighbouring pixels always join one span.
    void add_cell(int x, unsigned /*cover*/)
    {
        if (x == m_last_x + 1) {
            ++m_cur_span->len;
        } else {
            ++m_cur_span;
            m_cur_span->x = x;
            m_cur_span->len = 1;
        }
        m_last_x = x;
    }

    void add_span(int x, unsigned len, unsigned /*cover*/)
    {
        if (x == m_last_x + 1) {
            m_cur_span->len += static_cast<std::int32_t>(len);
        } else {
            ++m_cur_span;
            m_cur_span->x = x;
            m_cur_span->len = static_cast<std::int32_t>(len);
        }
        m_last_x = x + static_cast<int>(len) - 1;
    }

    void finalize(int y) { m_y = y; }

    int y() const { return m_y; }
    unsigned num_spans() const { return unsigned(m_cur_span - m_spans); }
    const_iterator begin() const { return m_spans + 1; }

private:
    unsigned m_max_len = 0;
    int m_last_x = 0x7FFFFFF0;
    int m_y = 0;
    span* m_spans = nullptr;
    span* m_cur_span = nullptr;
};

} // namespace ras
