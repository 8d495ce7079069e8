// Maps row numbers to row addresses in a block of pixels that someone else owns. Every pixel format
// reads and writes through one; the drawing surface attaches one to each bitmap it draws on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ras {

class rendering_buffer {
public:
    rendering_buffer() = default;

    // A negative stride means the image is stored bottom-up: row 0 is the last row in memory.
    // Row addresses are computed (first row + y * stride) instead of being kept in a table: the
    // addresses are the same, attaching never allocates and so cannot fail.
    void attach(uint8_t* buf, unsigned width, unsigned height, int stride)
    {
        m_buf = buf;
        m_width = width;
        m_height = height;
        m_stride = stride;
        m_first = buf;
        if (buf && stride < 0 && height > 0) m_first = buf - ptrdiff_t(height - 1) * stride;
    }

    uint8_t* buf() const { return m_buf; }
    unsigned width() const { return m_width; }
    unsigned height() const { return m_height; }
    int stride() const { return m_stride; }

    // No memory attached: every row reads as "no address".
    uint8_t* row(int y) const { return m_first ? m_first + ptrdiff_t(y) * m_stride : nullptr; }
    uint8_t* row_ptr(int /*x*/, int y, unsigned /*len*/) const { return row(y); }
    uint8_t* next_row(uint8_t* p) const { return p + m_stride; }

private:
    uint8_t* m_buf = nullptr;
    uint8_t* m_first = nullptr;
    unsigned m_width = 0;
    unsigned m_height = 0;
    int m_stride = 0;
};

} // namespace ras
