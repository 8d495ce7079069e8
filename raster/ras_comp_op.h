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

// Operation numbers, as stored in a record's comp_op.
enum comp_op_e : int {
    comp_op_clear,
    comp_op_src,
    comp_op_dst,
    comp_op_src_over,
    comp_op_dst_over,
    comp_op_src_in,
    comp_op_dst_in,
    comp_op_src_out,
    comp_op_dst_out,
    comp_op_src_atop,
    comp_op_dst_atop,
    comp_op_xor,
    comp_op_plus,
    comp_op_minus,
    comp_op_multiply,
    comp_op_screen,
    comp_op_overlay,
    comp_op_darken,
    comp_op_lighten,
    comp_op_color_dodge,
    comp_op_color_burn,
    comp_op_hard_light,
    comp_op_soft_light,
    comp_op_difference,
    comp_op_exclusion,
    comp_op_contrast,
    comp_op_invert,
    comp_op_invert_rgb,
    end_of_comp_op_e
};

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

// A run of pixels through one operation: len pixels, the first at p and each next step bytes on;
// pixel i takes colour colors[i * color_step] and cover covers[i * cover_step] (a step of 0 repeats
// one colour or cover). Spans are how the format dispatches once per call instead of per pixel.
using comp_op_span_func = void (*)(pixel_order o, uint8_t* p, ptrdiff_t step, int len,
    const rgba8* colors, int color_step, const uint8_t* covers, int cover_step);

// The 28 span routines for one order and one of the two adaptors above, or null for any other
// blender. The four orders of the 32-bit formats get code with constant byte positions.
const comp_op_span_func* comp_op_span_table(pixel_order o, comp_op_blender blender);

// The 32-bit compositing format. Every write that blends goes through the blender with the current
// operation; no pixel is skipped for alpha 0 and none is copied for alpha 255, as those decisions
// belong to the operation. copy_color_hspan/vspan write the colours directly.
class pixfmt_custom_blend_rgba_t {
public:
    static constexpr bool has_premultiply = true;

    // rec, when given, is the record handed to a blender that is not one of the two adaptors.
    pixfmt_custom_blend_rgba_t(rendering_buffer& rb, pixel_order order,
        comp_op_blender blender = comp_op_adaptor_rgba, int op = comp_op_src_over,
        const pixfmt* rec = nullptr)
        : m_rbuf(&rb)
        , m_order(order)
        , m_blender(blender)
        , m_op(op)
        , m_rec(rec)
        , m_spans(comp_op_span_table(order, blender))
    {
    }
    static pixfmt_custom_blend_rgba_t bind(const pixfmt& rec)
    {
        pixfmt_custom_blend_rgba_t f(*rec.rbuf(), rec.order(), rec.blender(), rec.comp_op(), &rec);
        f.set_apply(rec.apply());
        return f;
    }
    void set_apply(const gamma_mapping* g) { m_apply = g; }
    void set_comp_op(int op) { m_op = op; }
    int comp_op() const { return m_op; }

    static constexpr int pix_width() { return 4; }
    pixel_order order() const { return m_order; }
    unsigned width() const { return m_rbuf->width(); }
    unsigned height() const { return m_rbuf->height(); }
    int stride() const { return m_rbuf->stride(); }
    uint8_t* row_ptr(int y) const { return m_rbuf->row(y); }
    uint8_t* pix_ptr(int x, int y) const { return m_rbuf->row(y) + ptrdiff_t(x) * 4; }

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
    row_data row(int x, int y) const { return {x, int(width()) - 1, pix_ptr(x, y)}; }

    void copy_hline(int x, int y, int len, const rgba8& c)
    {
        blend_solid(pix_ptr(x, y), 4, len, c, 255);
    }
    void copy_vline(int x, int y, int len, const rgba8& c)
    {
        blend_solid(pix_ptr(x, y), stride(), len, c, 255);
    }
    void blend_hline(int x, int y, int len, const rgba8& c, uint8_t cover)
    {
        blend_solid(pix_ptr(x, y), 4, len, c, cover);
    }
    void blend_vline(int x, int y, int len, const rgba8& c, uint8_t cover)
    {
        blend_solid(pix_ptr(x, y), stride(), len, c, cover);
    }
    void blend_solid_hspan(int x, int y, int len, const rgba8& c, const uint8_t* covers)
    {
        blend_span(pix_ptr(x, y), 4, len, &c, 0, covers, 1);
    }
    void blend_solid_vspan(int x, int y, int len, const rgba8& c, const uint8_t* covers)
    {
        blend_span(pix_ptr(x, y), stride(), len, &c, 0, covers, 1);
    }
    void copy_color_hspan(int x, int y, int len, const rgba8* colors)
    {
        copy_color_span(pix_ptr(x, y), 4, len, colors);
    }
    void copy_color_vspan(int x, int y, int len, const rgba8* colors)
    {
        copy_color_span(pix_ptr(x, y), stride(), len, colors);
    }
    void blend_color_hspan(
        int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover)
    {
        if (covers)
            blend_span(pix_ptr(x, y), 4, len, colors, 1, covers, 1);
        else
            blend_span(pix_ptr(x, y), 4, len, colors, 1, &cover, 0);
    }
    void blend_color_vspan(
        int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover)
    {
        if (covers)
            blend_span(pix_ptr(x, y), stride(), len, colors, 1, covers, 1);
        else
            blend_span(pix_ptr(x, y), stride(), len, colors, 1, &cover, 0);
    }
    void copy_from(const rendering_buffer& from, int xdst, int ydst, int xsrc, int ysrc, int len)
    {
        pixfmt_rgba32_t(*m_rbuf).copy_from(from, xdst, ydst, xsrc, ysrc, len);
    }

    // Source pixels 4 bytes apart, read at the positions of the source format's order. When the
    // destination lies right of the source both walks start at the right end, so a source that
    // overlaps the destination on the same row is read before it is overwritten. The pixels are
    // gathered in chunks, each chunk read completely before it is blended, which keeps that order.
    template <class Src>
    void blend_from(const Src& from, const uint8_t* psrc, int xdst, int ydst, int xsrc,
        int /*ysrc*/, int len, uint8_t cover)
    {
        if (len <= 0) return;
        const pixel_order so = from.order();
        uint8_t* p = pix_ptr(xdst, ydst);
        ptrdiff_t step = 4;
        if (xdst > xsrc) {
            psrc += ptrdiff_t(len - 1) * 4;
            p += ptrdiff_t(len - 1) * 4;
            step = -4;
        }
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

    template <class F>
    void for_each_pixel(F&& f)
    {
        const int w = int(width());
        for (int y = 0; y < int(height()); ++y) {
            uint8_t* p = row_ptr(y);
            for (int x = 0; x < w; ++x, p += 4) f(p);
        }
    }
    void gamma_dir_apply(uint8_t* p) const { gamma_apply_pix32(m_order, m_apply, false, p); }
    void gamma_inv_apply(uint8_t* p) const { gamma_apply_pix32(m_order, m_apply, true, p); }
    void premultiply(uint8_t* p) const { premultiply_pix32(m_order, p); }
    void demultiply(uint8_t* p) const { demultiply_pix32(m_order, p); }

private:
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
    void copy_color_span(uint8_t* p, ptrdiff_t step, int len, const rgba8* colors)
    {
        for (int i = 0; i < len; ++i, p += step)
            store_pix32(p, make_pix32(m_order, colors[i].r, colors[i].g, colors[i].b, colors[i].a));
    }

    rendering_buffer* m_rbuf;
    pixel_order m_order;
    comp_op_blender m_blender;
    int m_op;
    const pixfmt* m_rec;
    const comp_op_span_func* m_spans;
    const gamma_mapping* m_apply = nullptr;
};

// Sets pixf up as the compositing format with the given blender and byte order; the operation
// stays at 3 (src_over) until the caller changes it with set_comp_op.
void pixfmt_custom_blend_rgba(
    pixfmt& pixf, rendering_buffer& rbuf, comp_op_blender blender, pixel_order order);

} // namespace ras
