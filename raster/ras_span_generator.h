// The span-generator interface that the scanline renderers call for gradients, images and patterns,
// its base (which ties a generator to the surface's span array) and the chaining span_converter.
#pragma once

#include "raster/ras_span_allocator.h"

namespace ras {

// A span generator offers
//     bool prepare(unsigned max_span_len);                 // once, before the spans of a shape
//     color_type* generate(int x, int y, unsigned len);    // len ≥ 1 colours of pixels x.. of row y
// The renderer calls prepare with a length at least as large as any span it will ask for (the
// rasterizer's width + 2) and renders nothing when prepare answers false (no memory for the span
// array). generate fetches the array from the allocator on every call, never allocates, and
// returns it filled. Renderers are templates over the generator, so there is no call through a
// table per span.
template <class ColorT>
class span_generator {
public:
    using color_type = ColorT;
    using alloc_type = span_allocator<ColorT>;

    explicit span_generator(alloc_type& alloc) : m_alloc(&alloc) {}

    alloc_type& allocator() const { return *m_alloc; }
    void allocator(alloc_type& alloc) { m_alloc = &alloc; }

    // Grows the allocator's array to max_span_len; false when that memory could not be had.
    bool prepare(unsigned max_span_len)
    {
        return max_span_len == 0 || m_alloc->allocate(max_span_len) != nullptr;
    }

protected:
    ~span_generator() = default;  // a base, never deleted through

    alloc_type* m_alloc;  // borrowed: the surface's array outlives its generators
};

// Runs a converter over every span of an inner generator, in place; the drawing surface runs its
// opacity-and-compositing converter over filtered image spans this way. The converter offers
//     void convert(color_type* span, int x, int y, unsigned len);
// Both are borrowed.
template <class SpanGenerator, class SpanConverter>
class span_converter {
public:
    using color_type = typename SpanGenerator::color_type;

    span_converter(SpanGenerator& span_gen, SpanConverter& conv) : m_span_gen(&span_gen), m_conv(&conv) {}

    void attach_generator(SpanGenerator& span_gen) { m_span_gen = &span_gen; }
    void attach_converter(SpanConverter& conv) { m_conv = &conv; }

    bool prepare(unsigned max_span_len) { return m_span_gen->prepare(max_span_len); }

    color_type* generate(int x, int y, unsigned len)
    {
        color_type* span = m_span_gen->generate(x, y, len);
        m_conv->convert(span, x, y, len);
        return span;
    }

private:
    SpanGenerator* m_span_gen;
    SpanConverter* m_conv;
};

} // namespace ras
