// The scanline protocol shared by the rasterizers, the scanline storages and the renderers, and
// the sizing rule of the three scanline containers (scanline_p8, scanline_u8, scanline_bin).
//
// A scanline is reset once per pass with the horizontal extent of what will be swept, then gets
// rows: reset_spans, add_cell / add_cells / add_span in increasing x, finalize(y). A renderer
// reads y(), num_spans() and walks begin() with ++ and ->x, ->len, ->covers. Plain scanlines
// (is_plain_span) hand out pointers to span records; the embedded scanlines of the serialized
// storages (is_embedded) decode their spans in place, and render_scanlines then drives the
// reader's sweep_scanline_em instead of sweep_scanline.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/ras_basics.h"

namespace ras {

// Elements the arrays of a scanline need for pixels min_x..max_x plus `extra` (record 0, and a
// spare): at least `extra` for an empty extent (a reader without rows reports max_x < min_x).
// 0 when the row would be wider than any array can be.
inline std::size_t scanline_array_length(int min_x, int max_x, int extra)
{
    std::int64_t need = std::int64_t(max_x) - min_x + extra;
    if (need < extra) need = extra;
    return need > 0x7FFFFFFF ? 0 : std::size_t(need);
}

// The two arrays of the coverage scanlines (scanline_p8, scanline_u8): cover bytes and span
// records, max_len of each, grown (never shrunk) when a pass needs more.
class scanline_cover_arrays {
public:
    // len > 0: len pixels with one coverage byte each at covers. len < 0 (packed scanline only):
    // a solid run of −len pixels that all take the single byte at covers. x and len are 32-bit:
    // rows may be wider than 32,767 pixels.
    struct span {
        std::int32_t x;
        std::int32_t len;
        std::uint8_t* covers;
    };
    using const_iterator = const span*;

    static constexpr bool is_plain_span = true;
    static constexpr bool is_embedded = false;
    static constexpr unsigned span_size() { return sizeof(span); }

    scanline_cover_arrays(const scanline_cover_arrays&) = delete;
    scanline_cover_arrays& operator=(const scanline_cover_arrays&) = delete;

protected:
    scanline_cover_arrays() = default;
    ~scanline_cover_arrays() { free_arrays(); }

    // Arrays for the pixels min_x..max_x plus `extra` elements. False when they cannot be had:
    // the scanline then has none and must not be swept into.
    bool reserve(int min_x, int max_x, int extra)
    {
        const std::size_t need = scanline_array_length(min_x, max_x, extra);
        if (need == 0) return false;
        if (need > m_max_len) {
            free_arrays();
            if (!ras_alloc_array(m_covers, need) || !ras_alloc_array(m_spans, need)) {
                free_arrays();
                return false;
            }
            m_max_len = static_cast<unsigned>(need);
        }
        return true;
    }

    unsigned m_max_len = 0;
    std::uint8_t* m_covers = nullptr;
    span* m_spans = nullptr;

private:
    void free_arrays()
    {
        ras_free(m_covers);
        ras_free(m_spans);
        m_max_len = 0;
    }
};

} // namespace ras
