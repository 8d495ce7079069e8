// Rendering buffers that own their pixel memory: gray8_buffer (8-bit images the drawing surface
// renders shapes and shadows into), gray8_mask_buffer (the growable coverage mask of the hit
// tester) and rgba32_buffer (32-bit layers and fill patterns of the drawing surface).
#pragma once

#include <cstdint>
#include <memory>

#include "raster/ras_pixfmt.h"
#include "raster/ras_rendering_buffer.h"

namespace ras {

// An owned 8-bit image with its gray format. The block only grows: a smaller create keeps it
// (and its larger stride).
class gray8_buffer : public rendering_buffer {
public:
    gray8_buffer() = default;
    ~gray8_buffer();
    gray8_buffer(const gray8_buffer&) = delete;
    gray8_buffer& operator=(const gray8_buffer&) = delete;

    // False for a size that is not positive or whose block cannot be had; the buffer then has no
    // block and its format is in the no-format state.
    bool create(int width, int height, bool clear);

    ras::pixfmt* pixfmt() { return &m_pixf; }
    bool is_valid() const { return m_valid; }
    int alloc_width() const { return m_alloc_width; }
    int alloc_height() const { return m_alloc_height; }

private:
    uint8_t* m_block = nullptr;
    int m_alloc_width = 0;
    int m_alloc_height = 0;
    ras::pixfmt m_pixf;
    bool m_valid = false;
};

// A growable 8-bit mask over the union of the rectangles added to it. Pixel (0, 0) of its format
// is mask position (x1, y1); x2 and y2 are exclusive.
class gray8_mask_buffer : public rendering_buffer {
public:
    gray8_mask_buffer() = default;
    ~gray8_mask_buffer();
    gray8_mask_buffer(const gray8_mask_buffer&) = delete;
    gray8_mask_buffer& operator=(const gray8_mask_buffer&) = delete;

    // Back to the empty state; the block is freed.
    void reset();
    // Grows the mask to the union with the rectangle, keeping the old bytes. The first rectangle
    // of an empty mask is filled with value; later growth fills the added bytes with 0. False for
    // an empty rectangle or when memory is short (the old block and its content stay).
    bool add_rect(int x1, int y1, int x2, int y2, uint8_t value);
    // Clears every mask byte whose byte in pixf (an 8-bit format in the mask's coordinates) is 0.
    void mask_by(const ras::pixfmt& pixf);

    ras::pixfmt* pixfmt() { return &m_pixf; }
    uint8_t* buffer() const { return m_block; }
    int x1() const { return m_x1; }
    int y1() const { return m_y1; }
    int x2() const { return m_x2; }
    int y2() const { return m_y2; }
    bool is_valid() const { return m_valid; }
    bool is_empty() const { return m_empty; }

private:
    void free_block();

    uint8_t* m_block = nullptr;
    int m_alloc_width = 0;
    int m_alloc_height = 0;
    ras::pixfmt m_pixf;
    int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    bool m_valid = false;
    bool m_empty = true;
};

// An owned 32-bit image. It also remembers, for its owner, the bitmap it was last filled from and
// two counters of that bitmap (its change and resize counts); the rasterizer only stores them.
class rgba32_buffer : public rendering_buffer {
public:
    rgba32_buffer() = default;
    ~rgba32_buffer();
    rgba32_buffer(const rgba32_buffer&) = delete;
    rgba32_buffer& operator=(const rgba32_buffer&) = delete;

    // Sizes the image (the block only grows) and clears its rows to 0. False for a size that is
    // not positive or whose block cannot be had.
    bool create(int width, int height);
    // A new buffer with a copy of the block and every field; null when memory is short.
    std::unique_ptr<rgba32_buffer> clone() const;

    uint8_t* first_row() const { return m_first_row; }
    bool is_valid() const { return m_valid; }
    int alloc_width() const { return m_alloc_width; }
    int alloc_height() const { return m_alloc_height; }

    // The bitmap these pixels were loaded from: its address, a serial no other bitmap of the process
    // shares (a new bitmap may take a freed one's address and counts) and its counters.
    const void* bitmap() const { return m_bitmap; }
    uint64_t serial() const { return m_serial; }
    int32_t change_count() const { return m_change_count; }
    int32_t resize_count() const { return m_resize_count; }
    void set_source(const void* bitmap, uint64_t serial, int32_t change_count, int32_t resize_count)
    {
        m_bitmap = bitmap;
        m_serial = serial;
        m_change_count = change_count;
        m_resize_count = resize_count;
    }
    void set_valid(bool valid) { m_valid = valid; }

private:
    uint8_t* m_first_row = nullptr;
    uint8_t* m_block = nullptr;
    int m_alloc_width = 0;
    int m_alloc_height = 0;
    const void* m_bitmap = nullptr;
    uint64_t m_serial = 0;
    int32_t m_change_count = -1;
    int32_t m_resize_count = -1;
    bool m_valid = false;
};

} // namespace ras
