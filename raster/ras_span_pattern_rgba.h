// Pattern fills: a 32-bit RGBA image tiled without transformation, repeated or mirrored in x and
// y through wrap modes. The drawing surface fills shapes with its bitmap patterns this way.
#pragma once

#include <cstdint>

#include "raster/ras_color_order.h"
#include "raster/ras_color_rgba.h"
#include "raster/ras_rendering_buffer.h"
#include "raster/ras_span_generator.h"

namespace ras {

// A wrap mode maps any coordinate into 0 .. size − 1: init(size) once, value(v) for the first
// pixel of a span, inc() for each next one. Sizes that are powers of two wrap with a mask instead
// of a remainder. A size of 0 wraps everything to 0 (there is nothing to address then).
class wrap_mode_repeat_auto_pow2 {
public:
    void init(unsigned size)
    {
        m_size = size ? size : 1;
        m_add = m_size * (1073741823u / m_size);  // the largest multiple of size up to 2^30 − 1
        m_mask = (m_size & (m_size - 1)) == 0 ? m_size - 1 : 0;
        m_value = 0;
    }
    // Exact for every v ≥ −add (about −2^30): v is taken as unsigned and the sum wraps at 2^32.
    unsigned value(int v)
    {
        m_value = m_mask ? unsigned(v) & m_mask : (unsigned(v) + m_add) % m_size;
        return m_value;
    }
    unsigned inc()
    {
        if (++m_value >= m_size) m_value = 0;
        return m_value;
    }
    unsigned size() const { return m_size; }

private:
    unsigned m_size = 1;
    unsigned m_add = 0;
    unsigned m_mask = 0;
    unsigned m_value = 0;
};

// Mirrors every other tile: over 2 × size the coordinate runs 0 .. size − 1 and back, each edge
// pixel taken twice at the turn.
class wrap_mode_reflect_auto_pow2 {
public:
    void init(unsigned size)
    {
        m_size = size ? size : 1;
        m_size2 = m_size * 2;
        m_add = m_size2 * (1073741823u / m_size2);
        m_mask = (m_size2 & (m_size2 - 1)) == 0 ? m_size2 - 1 : 0;
        m_value = 0;
    }
    unsigned value(int v)
    {
        m_value = m_mask ? unsigned(v) & m_mask : (unsigned(v) + m_add) % m_size2;
        return reflected();
    }
    unsigned inc()
    {
        if (++m_value >= m_size2) m_value = 0;
        return reflected();
    }
    unsigned size() const { return m_size; }

private:
    unsigned reflected() const { return m_value < m_size ? m_value : m_size2 - m_value - 1; }

    unsigned m_size = 1;
    unsigned m_size2 = 2;
    unsigned m_add = 0;
    unsigned m_mask = 0;
    unsigned m_value = 0;
};

// The pattern generator. The source (4 bytes per pixel) and the two wraps are borrowed; the
// wraps are initialised for the source's size at construction, so a source of another size needs
// a new generator. offset_x and offset_y move the tiling against the pixels.
template <class WrapX, class WrapY>
class span_pattern_rgba : public span_generator<rgba8> {
public:
    span_pattern_rgba(alloc_type& alloc, const rendering_buffer& src, int offset_x, int offset_y, WrapX& wrap_x,
                      WrapY& wrap_y, pixel_order order)
        : span_generator(alloc), m_source(&src), m_offset_x(offset_x), m_offset_y(offset_y), m_wrap_x(&wrap_x),
          m_wrap_y(&wrap_y), m_order(order)
    {
        m_wrap_x->init(src.width());
        m_wrap_y->init(src.height());
    }

    const rendering_buffer& source_image() const { return *m_source; }
    int offset_x() const { return m_offset_x; }
    int offset_y() const { return m_offset_y; }
    void offset_x(int v) { m_offset_x = v; }
    void offset_y(int v) { m_offset_y = v; }

    rgba8* generate(int x, int y, unsigned len)
    {
        rgba8* span = m_alloc->span();
        // An empty source has no pixel to repeat: the span is transparent.
        if (m_source->width() == 0 || m_source->height() == 0 || !m_source->buf()) {
            for (unsigned i = 0; i < len; ++i) span[i] = rgba8();
            return span;
        }
        unsigned sx = m_wrap_x->value(int(unsigned(x) + unsigned(m_offset_x)));
        const std::uint8_t* row = m_source->row(int(m_wrap_y->value(int(unsigned(y) + unsigned(m_offset_y)))));
        const pixel_order o = m_order;
        do {
            const std::uint8_t* p = row + std::size_t(sx) * 4;
            span->r = p[o.R];
            span->g = p[o.G];
            span->b = p[o.B];
            span->a = p[o.A];
            ++span;
            sx = m_wrap_x->inc();
        } while (--len);
        return m_alloc->span();
    }

private:
    const rendering_buffer* m_source;
    int m_offset_x;
    int m_offset_y;
    WrapX* m_wrap_x;
    WrapY* m_wrap_y;
    pixel_order m_order;
};

} // namespace ras
