// The reusable colour array that span generators fill; the drawing surface keeps one per surface
// and every gradient, image and pattern generator writes its spans into it.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>

#include "raster/ras_basics.h"

namespace ras {

// Grows in steps of 256 colours and never shrinks; growing does not keep the old contents (a span
// is always generated anew). ColorT is the pixel colour of the generators (rgba8 in the product).
template <class ColorT>
class span_allocator {
public:
    using color_type = ColorT;

    span_allocator() = default;
    ~span_allocator() { ras_free(m_span); }
    span_allocator(const span_allocator&) = delete;
    span_allocator& operator=(const span_allocator&) = delete;
    span_allocator(span_allocator&& o) noexcept
        : m_span(std::exchange(o.m_span, nullptr)), m_max_span_len(std::exchange(o.m_max_span_len, 0))
    {
    }

    // The array, first grown to hold len colours when it is shorter. Null when it could not be
    // grown: the allocator is then empty (capacity 0) and the caller must not render the span.
    color_type* allocate(unsigned len)
    {
        if (len > m_max_span_len) {
            ras_free(m_span);
            m_max_span_len = 0;
            // Rounded up to a multiple of 256 in 64 bits, so a huge request fails instead of wrapping.
            std::uint64_t rounded = (std::uint64_t(len) + 255) >> 8 << 8;
            if (rounded > std::numeric_limits<unsigned>::max()) return nullptr;
            if (!ras_alloc_array(m_span, static_cast<std::size_t>(rounded))) return nullptr;
            m_max_span_len = static_cast<unsigned>(rounded);
        }
        return m_span;
    }

    color_type* span() { return m_span; }
    unsigned max_span_len() const { return m_max_span_len; }

private:
    color_type* m_span = nullptr;
    unsigned m_max_span_len = 0;
};

} // namespace ras
