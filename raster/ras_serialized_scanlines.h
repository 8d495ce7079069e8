// The byte format shared by the serialized scanline storages: little-endian 32-bit fields written
// byte by byte, and a reader that never goes past the block it is given. Used by the aa and bin
// scanline storages and their readers (the glyph cache keeps glyph coverage in this format).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

namespace detail {

// Bounds of a serialized block after the reader's shift, kept in 64 bits so that checking a
// shifted span cannot overflow.
struct shifted_bounds {
    std::int64_t min_x, min_y, max_x, max_y;
};

inline std::int32_t saturate32(std::int64_t v)
{
    if (v < INT32_MIN) return INT32_MIN;
    if (v > INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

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
} // namespace ras
