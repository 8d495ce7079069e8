// The 28 compositing operations (Porter-Duff, plus, minus and the blend modes) on premultiplied
// 32-bit pixels, the two adaptors that feed them, and pixfmt_custom_blend_rgba, the 32-bit format
// whose every blend goes through an operation. The drawing surface binds that format to each 32-bit
// bitmap and picks the operation by number; its opacity converter calls the clip-to-destination
// adaptor directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/ras_pixfmt.h"
#include "raster/ras_pixfmt_rgba.h"

namespace ras {

// The operation numbers (comp_op_e) and their one list, RAS_COMP_OPS, live in ras_pixfmt.h beside
// the record that stores them.

// One operation on one pixel: the source (sr, sg, sb, sa) is premultiplied, cover 0..255; the
// pixel's bytes are found through the order.
using comp_op_func = void (*)(
    pixel_order o, uint8_t* p, unsigned sr, unsigned sg, unsigned sb, unsigned sa, unsigned cover);

// The operations by number (0..27).
extern const comp_op_func comp_op_table_rgba[end_of_comp_op_e];

// The blender the drawing surface binds: premultiplies the colour by a, then applies operation op.
// An operation number outside 0..27 leaves the pixel unchanged.
void comp_op_adaptor_rgba(const pixfmt& pixf, int op, uint8_t* p, unsigned r, unsigned g,
    unsigned b, unsigned a, unsigned cover);
// Scales all four colour components by the pixel's own alpha, then applies operation op.
void comp_op_adaptor_clip_to_dst_rgba_pre(const pixfmt& pixf, int op, uint8_t* p, unsigned r,
    unsigned g, unsigned b, unsigned a, unsigned cover);

// The 28 span routines for one order and one of the two adaptors above, or null for any other
// blender. The four orders of the 32-bit formats get code with constant byte positions.
const comp_op_span_func* comp_op_span_table(pixel_order o, comp_op_blender blender);

// The 32-bit compositing format. Every write that blends goes through the blender with the current
// operation; no pixel is skipped for alpha 0 and none is copied for alpha 255, as those decisions
// belong to the operation. copy_color_hspan/vspan write the colours directly.
class pixfmt_custom_blend_rgba_t : public pixfmt_base<pixfmt_custom_blend_rgba_t, 4> {
public:
    // rec, when given, is the record handed to a blender that is not one of the two adaptors.
    pixfmt_custom_blend_rgba_t(rendering_buffer& rb, pixel_order order,
        comp_op_blender blender = comp_op_adaptor_rgba, int op = default_comp_op,
        const pixfmt* rec = nullptr)
        : pixfmt_custom_blend_rgba_t(
            rb, order, blender, op, rec, comp_op_span_table(order, blender))
    {
    }
    // Binding happens on every call through the record, so the span table comes from the record,
    // where pixfmt_custom_blend_rgba put it once.
    static pixfmt_custom_blend_rgba_t bind(const pixfmt& rec)
    {
        pixfmt_custom_blend_rgba_t f(
            *rec.rbuf(), rec.order(), rec.blender(), rec.comp_op(), &rec, rec.spans());
        f.set_apply(rec.apply());
        return f;
    }
    void set_comp_op(int op) { m_op = op; }
    int comp_op() const { return m_op; }

    pixel_order order() const { return m_order; }

    // Copies are compositions too: they blend at full cover.
    void copy_pixel(int x, int y, const rgba8& c) { blend_solid(pix_ptr(x, y), 4, 1, c, 255); }
    void blend_pixel(int x, int y, const rgba8& c, uint8_t cover)
    {
        blend_solid(pix_ptr(x, y), 4, 1, c, cover);
    }
    rgba8 pixel(int x, int y) const
    {
        const uint8_t* p = pix_ptr(x, y);
        return rgba8::construct_rgba(p[m_order.R], p[m_order.G], p[m_order.B], p[m_order.A]);
    }

    // The runs behind the line and span routines: len pixels from p on, step bytes apart.
    void copy_run(uint8_t* p, ptrdiff_t step, int len, const rgba8& c)
    {
        blend_solid(p, step, len, c, 255);
    }
    void blend_run(uint8_t* p, ptrdiff_t step, int len, const rgba8& c, uint8_t cover)
    {
        blend_solid(p, step, len, c, cover);
    }
    void blend_solid_run(uint8_t* p, ptrdiff_t step, int len, const rgba8& c, const uint8_t* covers)
    {
        blend_span(p, step, len, &c, 0, covers, 1);
    }
    void copy_color_run(uint8_t* p, ptrdiff_t step, int len, const rgba8* colors)
    {
        copy_colors_pix32(m_order, p, step, len, colors);
    }
    void blend_color_run(uint8_t* p, ptrdiff_t step, int len, const rgba8* colors,
        const uint8_t* covers, uint8_t cover)
    {
        if (covers)
            blend_span(p, step, len, colors, 1, covers, 1);
        else
            blend_span(p, step, len, colors, 1, &cover, 0);
    }

    // Source pixels 4 bytes apart, read at the positions of the source format's order, walked as
    // blend_from_walk says. The pixels are gathered in chunks, each chunk read completely before
    // it is blended, which keeps the walk's promise for a source overlapping the destination.
    template <class Src>
    void blend_from(const Src& from, const uint8_t* psrc, int xdst, int ydst, int xsrc,
        int /*ysrc*/, int len, uint8_t cover)
    {
        if (len <= 0) return;
        const pixel_order so = from.order();
        uint8_t* p = pix_ptr(xdst, ydst);
        const ptrdiff_t step = this->blend_from_walk(psrc, p, xdst, xsrc, len);
        rgba8 chunk[chunk_size];
        while (len > 0) {
            const int n = len < chunk_size ? len : chunk_size;
            for (int i = 0; i < n; ++i, psrc += step)
                chunk[i] = rgba8::construct_rgba(psrc[so.R], psrc[so.G], psrc[so.B], psrc[so.A]);
            blend_span(p, step, n, chunk, 1, &cover, 0);
            p += step * n;
            len -= n;
        }
    }
    // Source bytes act as coverage: cover' = (byte * cover + 255) >> 8.
    template <class Src>
    void blend_from_color(const Src& from, const rgba8& color, int xdst, int ydst, int xsrc,
        int ysrc, int len, uint8_t cover)
    {
        const uint8_t* src = from.row_ptr(ysrc);
        if (!src) return;
        const int sstep = from.pix_width();
        src += ptrdiff_t(xsrc) * sstep;
        uint8_t* p = m_rbuf->row_ptr(xdst, ydst, unsigned(len > 0 ? len : 0)) + ptrdiff_t(xdst) * 4;
        uint8_t covers[chunk_size];
        while (len > 0) {
            const int n = len < chunk_size ? len : chunk_size;
            for (int i = 0; i < n; ++i, src += sstep) covers[i] = mask_cover(*src, cover);
            blend_span(p, 4, n, &color, 0, covers, 1);
            p += 4 * n;
            len -= n;
        }
    }
    // Source bytes index a colour table and also act as coverage, as in blend_from_color.
    template <class Src>
    void blend_from_lut(const Src& from, const rgba8* lut, int xdst, int ydst, int xsrc, int ysrc,
        int len, uint8_t cover)
    {
        const uint8_t* src = from.row_ptr(ysrc);
        if (!src) return;
        const int sstep = from.pix_width();
        src += ptrdiff_t(xsrc) * sstep;
        uint8_t* p = m_rbuf->row_ptr(xdst, ydst, unsigned(len > 0 ? len : 0)) + ptrdiff_t(xdst) * 4;
        rgba8 colors[chunk_size];
        uint8_t covers[chunk_size];
        while (len > 0) {
            const int n = len < chunk_size ? len : chunk_size;
            for (int i = 0; i < n; ++i, src += sstep) {
                colors[i] = lut[*src];
                covers[i] = mask_cover(*src, cover);
            }
            blend_span(p, 4, n, colors, 1, covers, 1);
            p += 4 * n;
            len -= n;
        }
    }

    void gamma_dir_apply(uint8_t* p) const { apply_gamma(m_order, false, p); }
    void gamma_inv_apply(uint8_t* p) const { apply_gamma(m_order, true, p); }
    void premultiply(uint8_t* p) const { premultiply_pix32(m_order, p); }
    void demultiply(uint8_t* p) const { demultiply_pix32(m_order, p); }

private:
    pixfmt_custom_blend_rgba_t(rendering_buffer& rb, pixel_order order, comp_op_blender blender,
        int op, const pixfmt* rec, const comp_op_span_func* spans)
        : pixfmt_base(rb), m_order(order), m_blender(blender), m_op(op), m_rec(rec), m_spans(spans)
    {
    }

    static constexpr int chunk_size = 64;

    static uint8_t mask_cover(unsigned byte, unsigned cover)
    {
        return static_cast<uint8_t>((byte * cover + 255) >> 8);
    }
    void blend_solid(uint8_t* p, ptrdiff_t step, int len, const rgba8& c, uint8_t cover)
    {
        blend_span(p, step, len, &c, 0, &cover, 0);
    }
    // Dispatch once per span. An operation number outside 0..27 is the no-op (the destination is
    // kept); a blender other than the two adaptors is called per pixel with the number as it is.
    void blend_span(uint8_t* p, ptrdiff_t step, int len, const rgba8* colors, int color_step,
        const uint8_t* covers, int cover_step)
    {
        if (len <= 0) return;
        if (m_spans) {
            if (unsigned(m_op) < unsigned(end_of_comp_op_e))
                m_spans[m_op](m_order, p, step, len, colors, color_step, covers, cover_step);
            return;
        }
        if (!m_blender || !m_rec) return;
        for (int i = 0; i < len; ++i, p += step, colors += color_step, covers += cover_step)
            m_blender(*m_rec, m_op, p, colors->r, colors->g, colors->b, colors->a, *covers);
    }

    pixel_order m_order;
    comp_op_blender m_blender;
    int m_op;
    const pixfmt* m_rec;
    const comp_op_span_func* m_spans;
};

// Sets pixf up as the compositing format with the given blender and byte order; the operation
// stays at default_comp_op (src_over) until the caller changes it with set_comp_op.
void pixfmt_custom_blend_rgba(
    pixfmt& pixf, rendering_buffer& rbuf, comp_op_blender blender, pixel_order order);

} // namespace ras
