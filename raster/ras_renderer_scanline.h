// Scanline renderers and the loop that drives a rasterizer (or a scanline storage) into them: solid
// anti-aliased, solid aliased, and span-generator filling. The drawing surface calls
// render_scanlines for every filled or stroked shape.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "raster/ras_basics.h"
#include "raster/ras_color_rgba.h"

namespace ras {

namespace detail {
// The renderer's pass length: the rasterizer's width + 2, kept in range for empty extents.
inline unsigned pass_length(int min_x, int max_x)
{
    const std::int64_t len = std::int64_t(max_x) - min_x + 2;
    if (len < 0) return 0;
    return len > 0x7FFFFFFF ? 0x7FFFFFFFu : unsigned(len);
}
} // namespace detail

// Sweeps every row of ras into sl and hands it to ren. ras is anything with rewind_scanlines,
// min_x, max_x and sweep_scanline (sweep_scanline_em for embedded scanlines): the rasterizer, a
// scanline storage or a serialized-scanline reader. ren is anything with prepare and render:
// the renderers below, or a storage that records the rows.
template <class Rasterizer, class Scanline, class Renderer>
void render_scanlines(Rasterizer& ras, Scanline& sl, Renderer& ren)
{
    if (!ras.rewind_scanlines()) return;
    if constexpr (requires { ren.render_direct(ras); }) {
        if (ren.render_direct(ras)) return;
    }
    // A scanline without arrays cannot receive a row: nothing is drawn.
    if (!sl.reset(ras.min_x(), ras.max_x())) return;
    ren.prepare(detail::pass_length(ras.min_x(), ras.max_x()));
    if constexpr (Scanline::is_embedded) {
        while (ras.sweep_scanline_em(sl)) ren.render(sl);
    } else {
        while (ras.sweep_scanline(sl)) ren.render(sl);
    }
}

// Clips the rasterizer to the pixels the base renderer can change (its clip box, whose inclusive
// pixel bounds become the rasterizer's edges). Everything that draws shapes into a buffer calls it
// before adding them: without a clip box an edge costs a cell for each pixel it crosses anywhere,
// and a few edges far outside the buffer fill the rasterizer's cell limit, losing the visible part.
// Starts a new pass.
template <class Rasterizer, class BaseRenderer>
void clip_to_renderer(Rasterizer& ras, const BaseRenderer& ren)
{
    const auto& box = ren.bounding_clip_box();
    ras.clip_box(box.x1, box.y1, double(box.x2) + 1.0, double(box.y2) + 1.0);
}

// Base renderers that can take a hint fetch the start of a row ahead of its blend. Always inlined
// for the reason given at renderer_base::prefetch.
template <class BaseRenderer>
[[gnu::always_inline]] inline void prefetch_row(BaseRenderer& ren, int x, int y)
{
    if constexpr (requires { ren.prefetch(x, y); }) ren.prefetch(x, y);
}
template <class BaseRenderer>
[[gnu::always_inline]] inline void prefetch_next_row(BaseRenderer& ren, int x, int y)
{
    if (y < 0x7FFFFFFF) prefetch_row(ren, x, y + 1);
}

// The direct solid road of renderer_scanline_aa_solid::render_direct: the rasterizer sweeps its
// rows straight into the base renderer's pixel format (sweep_solid), held to the base renderer's
// clip box. It needs a rasterizer with sweep_solid (a scanline storage has none) and a base
// renderer that hands out its format; any other pair takes the scanline road, for the same pixels
// at more steps. The choice is named so that a wrapper around the base renderer that drops ren()
// shows up in the test that pins the drawing surface's bases to this road, instead of silently
// going slow.
namespace detail {
// Stands for the blend targets that render_direct hands sweep_solid.
struct solid_sweep_probe {
    void prefetch(int, int) { }
    void cells(int, int, unsigned, const std::uint8_t*) { }
    void run(int, int, unsigned, unsigned) { }
};
} // namespace detail

template <class Rasterizer>
concept solid_sweeper = requires(Rasterizer& ras, detail::solid_sweep_probe& out, const rect_i& box)
{
    {
        ras.sweep_solid(out, box)
        } -> std::same_as<bool>;
};

template <class BaseRenderer>
concept direct_solid_base = requires(BaseRenderer& ren)
{
    typename BaseRenderer::pixfmt_type;
    {
        ren.ren()
        } -> std::same_as<typename BaseRenderer::pixfmt_type&>;
    {
        ren.clip_box()
        } -> std::convertible_to<rect_i>;
};

template <class Rasterizer, class BaseRenderer>
concept direct_solid_road = solid_sweeper<Rasterizer> && direct_solid_base<BaseRenderer>;

// Span walking is the same for plain scanlines (pointers to span records) and the embedded
// scanlines of the serialized storages (an iterator that decodes the next span on ++): both give
// x, len and covers through ->. A row handed to a renderer always has at least one span.
template <class Scanline, class BaseRenderer>
void render_scanline_aa_solid(const Scanline& sl, BaseRenderer& ren, const rgba8& color)
{
    const int y = sl.y();
    unsigned num_spans = sl.num_spans();
    auto span = sl.begin();
    prefetch_next_row(ren, span->x, y);
    for (;;) {
        const int x = span->x;
        if (span->len > 0) {
            ren.blend_solid_hspan(x, y, span->len, color, span->covers);
        } else {
            // A solid run: one coverage byte for all of its pixels.
            ren.blend_hline_to(x, y, x - span->len - 1, color, *span->covers);
        }
        if (--num_spans == 0) break;
        ++span;
    }
}

template <class Scanline, class BaseRenderer>
void render_scanline_bin_solid(const Scanline& sl, BaseRenderer& ren, const rgba8& color)
{
    const int y = sl.y();
    unsigned num_spans = sl.num_spans();
    auto span = sl.begin();
    for (;;) {
        const int len = span->len < 0 ? -span->len : span->len;
        ren.blend_hline_to(span->x, y, span->x + len - 1, color, 255);
        if (--num_spans == 0) break;
        ++span;
    }
}

// One colour over every span: anti-aliased (coverage per pixel), or aliased (every covered
// pixel at full colour).
template <class BaseRenderer, bool Aliased>
class renderer_scanline_solid {
public:
    using base_ren_type = BaseRenderer;

    explicit renderer_scanline_solid(BaseRenderer& ren) : m_ren(&ren) {}
    void attach(BaseRenderer& ren) { m_ren = &ren; }

    void color(const rgba8& c) { m_color = c; }
    const rgba8& color() const { return m_color; }

    void prepare(unsigned) {}
    template <class Scanline>
    void render(const Scanline& sl)
    {
        if constexpr (Aliased) render_scanline_bin_solid(sl, *m_ren, m_color);
        else render_scanline_aa_solid(sl, *m_ren, m_color);
    }

    // The anti-aliased rasterizer's rows blended without a scanline between (render_scanlines
    // asks first), clipped to the base renderer's box as it would clip them: the same pixels at
    // fewer steps per span. False leaves the pass to the scanline road, as does every pair of
    // rasterizer and base renderer that is no direct_solid_road.
    template <class Rasterizer>
    bool render_direct(Rasterizer& ras)
    {
        if constexpr (Aliased || !direct_solid_road<Rasterizer, BaseRenderer>) {
            return false;
        } else {
            const rect_i& box = m_ren->clip_box();
            if constexpr (requires { m_ren->ren().solid_blender(m_color); }) {
                // Formats with a coverage blender of their own leave pixels alone at alpha 0.
                if (m_color.a == 0) return true;
                blender_out_of out{m_ren->ren(), *m_ren, m_ren->ren().solid_blender(m_color)};
                return ras.sweep_solid(out, box);
            } else {
                direct_out out{m_ren->ren(), *m_ren, m_color};
                return ras.sweep_solid(out, box);
            }
        }
    }

private:
    // What render_direct hands the rasterizer: the format's own span routines.
    struct direct_out {
        typename BaseRenderer::pixfmt_type& pf;
        BaseRenderer& ren;
        rgba8 color;
        [[gnu::always_inline]] void prefetch(int x, int y) { prefetch_row(ren, x, y); }
        void cells(int x, int y, unsigned len, const std::uint8_t* covers)
        {
            pf.blend_solid_hspan(x, y, int(len), color, covers);
        }
        void run(int x, int y, unsigned len, unsigned cover)
        {
            pf.blend_hline(x, y, int(len), color, std::uint8_t(cover));
        }
    };
    // The same through the format's coverage blender, whose constants are made once per pass.
    template <class PixFmt, class Blender>
    struct blender_out_of {
        PixFmt& pf;
        BaseRenderer& ren;
        Blender blend;
        [[gnu::always_inline]] void prefetch(int x, int y) { prefetch_row(ren, x, y); }
        void cells(int x, int y, unsigned len, const std::uint8_t* covers)
        {
            blend.cells(pf.pix_ptr(x, y), len, covers);
        }
        void run(int x, int y, unsigned len, unsigned cover) { blend.run(pf.pix_ptr(x, y), len, cover); }
    };
    template <class PixFmt, class Blender>
    blender_out_of(PixFmt&, BaseRenderer&, Blender) -> blender_out_of<PixFmt, Blender>;

    BaseRenderer* m_ren;
    rgba8 m_color;
};

template <class BaseRenderer>
using renderer_scanline_aa_solid = renderer_scanline_solid<BaseRenderer, false>;
template <class BaseRenderer>
using renderer_scanline_bin_solid = renderer_scanline_solid<BaseRenderer, true>;

// Fills spans with the colours a span generator computes (gradients, images, patterns). The
// generator is asked only for the part of each span inside the clip box, and the blend skips the
// base renderer's clipping since the span is clipped here already.
template <class BaseRenderer, class SpanGenerator>
class renderer_scanline_aa {
public:
    using base_ren_type = BaseRenderer;

    renderer_scanline_aa(BaseRenderer& ren, SpanGenerator& span_gen)
        : m_ren(&ren), m_span_gen(&span_gen)
    {
    }
    void attach(BaseRenderer& ren, SpanGenerator& span_gen)
    {
        m_ren = &ren;
        m_span_gen = &span_gen;
    }

    // A generator without a span array answers false: the pass then draws nothing.
    void prepare(unsigned max_len) { m_ready = m_span_gen->prepare(max_len); }

    template <class Scanline>
    void render(const Scanline& sl)
    {
        if (!m_ready) return;
        const int y = sl.y();
        m_ren->first_clip_box();
        do {
            const rect_type box = m_ren->clip_box();
            if (y < box.y1 || y > box.y2) continue;
            unsigned num_spans = sl.num_spans();
            auto span = sl.begin();
            for (;;) {
                render_span(y, box, span->x, span->len, span->covers);
                if (--num_spans == 0) break;
                ++span;
            }
        } while (m_ren->next_clip_box());
    }

private:
    using rect_type = std::remove_cvref_t<decltype(std::declval<BaseRenderer&>().clip_box())>;

    template <class Covers>
    void render_span(int y, const rect_type& box, int x, int len, Covers covers)
    {
        const bool solid = len < 0;
        std::int64_t n = solid ? -std::int64_t(len) : len;
        if (x < box.x1) {
            const std::int64_t d = std::int64_t(box.x1) - x;
            n -= d;
            if (n <= 0) return;
            // A solid span has one coverage byte for all pixels: it is not skipped.
            if (!solid) covers += d;
            x = box.x1;
        }
        if (x + n > std::int64_t(box.x2) + 1) {
            n = std::int64_t(box.x2) - x + 1;
            if (n <= 0) return;
        }
        if constexpr (requires(SpanGenerator & g, rgba8 & c) {
                          {
                              g.one_colour(x, y, 1u, c)
                              } -> std::convertible_to<bool>;
                      }) {
            // A span the generator knows to be one colour is blended as a solid run.
            rgba8 c;
            if (m_span_gen->one_colour(x, y, unsigned(n), c)) {
                if (solid)
                    m_ren->ren().blend_hline(x, y, int(n), c, *covers);
                else
                    m_ren->ren().blend_solid_hspan(x, y, int(n), c, covers);
                return;
            }
        }
        const rgba8* colors = m_span_gen->generate(x, y, unsigned(n));
        m_ren->blend_color_hspan_no_clip(x, y, int(n), colors, solid ? nullptr : covers, *covers);
    }

    BaseRenderer* m_ren;
    SpanGenerator* m_span_gen;
    bool m_ready = false;
};

} // namespace ras
