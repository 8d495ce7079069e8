// The packed scanline (scanline_p8): one row of coverage handed from a rasterizer or a scanline
// storage to a scanline renderer, with solid runs stored as a single coverage byte. The drawing
// surface fills most shapes through it.
#pragma once

#include <cstdint>
#include <cstring>

#include "raster/ras_basics.h"
#include "raster/ras_scanline.h"

namespace ras {

// Arrays are sized once per pass by reset() from the horizontal extent of what will be swept, so
// adding cells never checks capacity: every pixel of a row adds at most one coverage byte and one
// span record, and a row holds at most max_x − min_x + 1 pixels.
class scanline_p8 : public scanline_cover_arrays {
public:
    // Prepares for rows whose pixels lie in min_x..max_x. False when the arrays could not be
    // allocated: the scanline then has none and must not be swept into.
    bool reset(int min_x, int max_x)
    {
        if (!reserve(min_x, max_x, 3)) {
            m_cover_ptr = nullptr;
            m_cur_span = nullptr;
            return false;
        }
        reset_spans();
        return true;
    }

    void reset_spans()
    {
        m_last_x = 0x7FFFFFF0;
        m_cover_ptr = m_covers;
        m_cur_span = m_spans;
        m_cur_span->len = 0;
    }

    void add_cell(int x, unsigned cover)
    {
        *m_cover_ptr = static_cast<std::uint8_t>(cover);
        if (x == m_last_x + 1 && m_cur_span->len > 0) {
            ++m_cur_span->len;
        } else {
            ++m_cur_span;
            m_cur_span->covers = m_cover_ptr;
            m_cur_span->x = x;
            m_cur_span->len = 1;
        }
        m_last_x = x;
        ++m_cover_ptr;
    }

    void add_cells(int x, unsigned len, const std::uint8_t* covers)
    {
        std::memcpy(m_cover_ptr, covers, len);
        if (x == m_last_x + 1 && m_cur_span->len > 0) {
            m_cur_span->len += static_cast<std::int32_t>(len);
        } else {
            ++m_cur_span;
            m_cur_span->covers = m_cover_ptr;
            m_cur_span->x = x;
            m_cur_span->len = static_cast<std::int32_t>(len);
        }
        m_cover_ptr += len;
        m_last_x = x + static_cast<int>(len) - 1;
    }

    // A run with one coverage joins the previous solid run when it continues it with the same
    // coverage; otherwise it costs one byte whatever its length.
    void add_span(int x, unsigned len, unsigned cover)
    {
        if (x == m_last_x + 1 && m_cur_span->len < 0 && cover == *m_cur_span->covers) {
            m_cur_span->len -= static_cast<std::int32_t>(len);
        } else {
            *m_cover_ptr = static_cast<std::uint8_t>(cover);
            ++m_cur_span;
            m_cur_span->covers = m_cover_ptr++;
            m_cur_span->x = x;
            m_cur_span->len = -static_cast<std::int32_t>(len);
        }
        m_last_x = x + static_cast<int>(len) - 1;
    }

    void finalize(int y) { m_y = y; }

    int y() const { return m_y; }
    unsigned num_spans() const { return unsigned(m_cur_span - m_spans); }
    // Record 0 is never a span: it only stops the merge tests of the first cell of a row.
    const_iterator begin() const { return m_spans + 1; }

private:
    int m_last_x = 0x7FFFFFF0;
    int m_y = 0;
    std::uint8_t* m_cover_ptr = nullptr;
    span* m_cur_span = nullptr;
};

} // namespace ras
