// Owned-memory rendering buffers.
#include "raster/ras_pixel_buffers.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "raster/ras_basics.h"
#include "raster/ras_pixfmt_gray.h"

namespace ras {
namespace {

// Bytes of a width x height block of bpp-byte pixels. Sizes are checked before anything is
// multiplied: a size that is not positive, a row wider than a 32-bit stride can express or a block
// larger than memory can address is refused rather than wrapped into a small block that later
// row writes would overrun.
bool block_bytes(int width, int height, int bpp, size_t& bytes)
{
    if (width <= 0 || height <= 0) return false;
    if (width > INT_MAX / bpp) return false;
    const size_t row = size_t(width) * size_t(bpp);
    if (size_t(height) > SIZE_MAX / row) return false;
    bytes = row * size_t(height);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------

gray8_buffer::~gray8_buffer()
{
    ras_free(m_block);
}

bool gray8_buffer::create(int width, int height, bool clear)
{
    m_valid = false;
    m_pixf.reset();
    attach(nullptr, 0, 0, 0);
    size_t bytes = 0;
    if (!block_bytes(width, height, 1, bytes)) return false;
    if (m_alloc_width < width || m_alloc_height < height) {
        ras_free(m_block);
        m_alloc_width = m_alloc_height = 0;
        if (!ras_alloc_array(m_block, bytes)) return false;
        m_alloc_width = width;
        m_alloc_height = height;
    }
    if (!m_block) return false;
    attach(m_block, unsigned(width), unsigned(height), m_alloc_width);
    if (clear)
        for (int y = 0; y < height; ++y) std::memset(row(y), 0, size_t(width));
    pixfmt_gray8(m_pixf, *this);
    m_valid = true;
    return true;
}

// ---------------------------------------------------------------------------------------------

gray8_mask_buffer::~gray8_mask_buffer()
{
    ras_free(m_block);
}

void gray8_mask_buffer::free_block()
{
    ras_free(m_block);
    m_alloc_width = m_alloc_height = 0;
}

void gray8_mask_buffer::reset()
{
    m_x1 = m_y1 = m_x2 = m_y2 = 0;
    m_pixf.reset();
    m_valid = false;
    m_empty = true;
    free_block();
    attach(nullptr, 0, 0, 0);
}

bool gray8_mask_buffer::add_rect(int x1, int y1, int x2, int y2, uint8_t value)
{
    m_valid = false;
    if (x1 >= x2 || y1 >= y2) {
        m_pixf.reset();
        return false;
    }
    int nx1 = x1, ny1 = y1, nx2 = x2, ny2 = y2;
    if (m_empty) {
        m_x1 = x1;
        m_y1 = y1;
        m_x2 = x2;
        m_y2 = y2;
    } else {
        nx1 = std::min(m_x1, x1);
        ny1 = std::min(m_y1, y1);
        nx2 = std::max(m_x2, x2);
        ny2 = std::max(m_y2, y2);
    }
    // Widths in 64 bits: two far-apart int coordinates do not fit an int difference.
    const int64_t w64 = int64_t(nx2) - nx1, h64 = int64_t(ny2) - ny1;
    size_t bytes = 0;
    if (w64 > INT_MAX || h64 > INT_MAX || !block_bytes(int(w64), int(h64), 1, bytes)) {
        m_pixf.reset();
        return false;
    }
    const int w = int(w64), h = int(h64);
    // The old bytes are laid out from the old top-left corner, so any change of bounds moves them
    // into a new block (the mask's block is always exactly its bounds).
    const bool moved = !m_empty && (nx1 != m_x1 || ny1 != m_y1 || nx2 != m_x2 || ny2 != m_y2);
    if (m_alloc_width < w || m_alloc_height < h || moved) {
        uint8_t* block = nullptr;
        if (!ras_alloc_array(block, bytes)) {
            m_pixf.reset();
            return false;
        }
        if (!m_empty && m_block) {
            const int ow = m_x2 - m_x1, oh = m_y2 - m_y1;
            for (int y = 0; y < oh; ++y)
                std::memcpy(block + size_t(y + m_y1 - ny1) * size_t(w) + size_t(m_x1 - nx1),
                    m_block + size_t(y) * size_t(m_alloc_width), size_t(ow));
        }
        ras_free(m_block);
        m_block = block;
        m_alloc_width = w;
        m_alloc_height = h;
    }
    auto at = [&](int x, int y) { return m_block + size_t(y) * size_t(m_alloc_width) + size_t(x); };
    if (m_empty) {
        for (int y = 0; y < h; ++y) std::memset(at(0, y), value, size_t(w));
    } else {
        // Only the bytes the union adds are cleared; the old ones keep their values.
        const int top = m_y1 - ny1, bottom = m_y2 - ny1, left = m_x1 - nx1, right = m_x2 - nx1;
        for (int y = 0; y < h; ++y) {
            if (y < top || y >= bottom) {
                std::memset(at(0, y), 0, size_t(w));
            } else {
                std::memset(at(0, y), 0, size_t(left));
                std::memset(at(right, y), 0, size_t(w - right));
            }
        }
    }
    m_x1 = nx1;
    m_y1 = ny1;
    m_x2 = nx2;
    m_y2 = ny2;
    attach(m_block, unsigned(w), unsigned(h), m_alloc_width);
    pixfmt_gray8(m_pixf, *this);
    m_empty = false;
    m_valid = true;
    return true;
}

void gray8_mask_buffer::mask_by(const ras::pixfmt& pixf)
{
    const int w = int(pixf.width()), h = int(pixf.height());
    if (w <= 0 || h <= 0 || m_empty || !m_block) return;
    // The bounds' right and bottom edges are exclusive, so they are clamped to the width and
    // height: every mask byte over a pixel of pixf is visited, the last column and row included.
    const int cx1 = std::clamp(m_x1, 0, w), cx2 = std::clamp(m_x2, 0, w);
    const int cy1 = std::clamp(m_y1, 0, h), cy2 = std::clamp(m_y2, 0, h);
    for (int y = cy1; y < cy2; ++y) {
        const uint8_t* src = pixf.pix_ptr(cx1, y);
        if (!src) return;
        uint8_t* dst = m_block + size_t(y - m_y1) * size_t(m_alloc_width) + size_t(cx1 - m_x1);
        const int step = pixf.pix_width() > 0 ? pixf.pix_width() : 1;
        for (int x = cx1; x < cx2; ++x, src += step, ++dst)
            if (*src == 0) *dst = 0;
    }
}

// ---------------------------------------------------------------------------------------------

rgba32_buffer::~rgba32_buffer()
{
    ras_free(m_block);
}

bool rgba32_buffer::create(int width, int height)
{
    m_valid = false;
    m_bitmap = nullptr;
    m_serial = 0;
    m_change_count = m_resize_count = -1;
    attach(nullptr, 0, 0, 0);
    size_t bytes = 0;
    if (!block_bytes(width, height, 4, bytes)) return false;
    if (m_alloc_width < width || m_alloc_height < height) {
        ras_free(m_block);
        m_first_row = nullptr;
        m_alloc_width = m_alloc_height = 0;
        if (!ras_alloc_array(m_block, bytes)) return false;
        m_alloc_width = width;
        m_alloc_height = height;
    }
    if (!m_block) return false;
    m_first_row = m_block;
    attach(m_block, unsigned(width), unsigned(height), m_alloc_width * 4);
    for (int y = 0; y < height; ++y) std::memset(row(y), 0, size_t(width) * 4);
    m_valid = true;
    return true;
}

std::unique_ptr<rgba32_buffer> rgba32_buffer::clone() const
{
    std::unique_ptr<rgba32_buffer> c(new (std::nothrow) rgba32_buffer());
    if (!c) return nullptr;
    if (m_block) {
        const size_t bytes = size_t(m_alloc_width) * size_t(m_alloc_height) * 4;
        if (!ras_alloc_array(c->m_block, bytes)) return nullptr;
        std::memcpy(c->m_block, m_block, bytes);
        c->m_alloc_width = m_alloc_width;
        c->m_alloc_height = m_alloc_height;
    }
    c->m_bitmap = m_bitmap;
    c->m_serial = m_serial;
    c->m_change_count = m_change_count;
    c->m_resize_count = m_resize_count;
    c->m_valid = m_valid;
    c->m_first_row = c->m_block;
    c->attach(c->m_block, width(), height(), stride());
    return c;
}

} // namespace ras
