// The unpacked scanline (scanline_u8): one row of coverage with one byte per pixel position, for
// renderers that want every pixel's coverage (span generators, masks). Filled by a rasterizer or a
// scanline storage, read by the scanline renderers.
#pragma once

#include <cstdint>
#include <cstring>

#include "raster/ras_basics.h"
#include "raster/ras_scanline.h"

namespace ras {

// Coverage byte of column x lives at covers[x − min_x]; arrays are sized once per pass by reset().
class scanline_u8 : public scanline_cover_arrays {
public:
    // Prepares for rows whose pixels lie in min_x..max_x. False when the arrays could not be
    // allocated: the scanline then has none and must not be swept into.
    bool reset(int min_x, int max_x)
    {
        if (!reserve(min_x, max_x, 2)) {
            m_cur_span = nullptr;
            return false;
        }
        m_min_x = min_x;
        reset_spans();
        return true;
    }

    void reset_spans()
    {
        m_last_x = 0x7FFFFFF0;
        m_cur_span = m_spans;
    }

    void add_cell(int x, unsigned cover)
    {
        x -= m_min_x;
        m_covers[x] = static_cast<std::uint8_t>(cover);
        if (x == m_last_x + 1) {
            ++m_cur_span->len;
        } else {
            open_span(x, 1);
        }
        m_last_x = x;
    }

    void add_cells(int x, unsigned len, const std::uint8_t* covers)
    {
        x -= m_min_x;
        std::memcpy(m_covers + x, covers, len);
        grow_or_open(x, len);
    }

    void add_span(int x, unsigned len, unsigned cover)
    {
        x -= m_min_x;
        std::memset(m_covers + x, static_cast<int>(cover), len);
        grow_or_open(x, len);
    }

    void finalize(int y) { m_y = y; }

    int y() const { return m_y; }
    unsigned num_spans() const { return unsigned(m_cur_span - m_spans); }
    const_iterator begin() const { return m_spans + 1; }

private:
    // x is relative to min_x here.
    void open_span(int x, unsigned len)
    {
        ++m_cur_span;
        m_cur_span->x = x + m_min_x;
        m_cur_span->len = static_cast<std::int32_t>(len);
        m_cur_span->covers = m_covers + x;
    }
    void grow_or_open(int x, unsigned len)
    {
        if (x == m_last_x + 1) {
            m_cur_span->len += static_cast<std::int32_t>(len);
        } else {
            open_span(x, len);
        }
        m_last_x = x + static_cast<int>(len) - 1;
    }
    int m_min_x = 0;
    int m_last_x = 0x7FFFFFF0;
    int m_y = 0;
    span* m_cur_span = nullptr;
};

} // namespace ras
