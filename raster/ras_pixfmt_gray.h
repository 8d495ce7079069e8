// The 8-bit gray pixel format: one byte per pixel, blended with a colour's v and a. The drawing
// surface renders shape masks, shadows and hit-test coverage through it.
#pragma once

#include <cstring>

#include "raster/ras_pixfmt.h"

namespace ras {

class pixfmt_gray8_t {
public:
    static constexpr bool has_premultiply = false;

    explicit pixfmt_gray8_t(rendering_buffer& rb)
        : m_rbuf(&rb)
    {
    }
    static pixfmt_gray8_t bind(const pixfmt& rec)
    {
        pixfmt_gray8_t f(*rec.rbuf());
        f.set_apply(rec.apply());
        return f;
    }
    void set_apply(const gamma_mapping* g) { m_apply = g; }

    static constexpr int pix_width() { return 1; }
    static constexpr pixel_order order() { return pixel_order(); }
    unsigned width() const { return m_rbuf->width(); }
    unsigned height() const { return m_rbuf->height(); }
    int stride() const { return m_rbuf->stride(); }
    uint8_t* row_ptr(int y) const { return m_rbuf->row(y); }
    uint8_t* pix_ptr(int x, int y) const { return m_rbuf->row(y) + x; }

    // p + (v - p) * alpha / 256, floored; written without a negative intermediate.
    static void blend_pix(uint8_t* p, unsigned v, unsigned alpha)
    {
        *p = static_cast<uint8_t>((v * alpha + *p * (256u - alpha)) >> 8);
    }
    // Colour at a coverage: the coverage scales the colour's alpha as (a * (cover + 1)) >> 8.
    static void copy_or_blend_pix(uint8_t* p, const rgba8& c, unsigned cover)
    {
        if (c.a == 0) return;
        unsigned alpha = (c.a * (cover + 1)) >> 8;
        if (alpha == 255)
            *p = c.v;
        else
            blend_pix(p, c.v, alpha);
    }
    static void copy_or_blend_pix(uint8_t* p, const rgba8& c)
    {
        if (c.a == 255)
            *p = c.v;
        else if (c.a != 0)
            blend_pix(p, c.v, c.a);
    }

    void copy_pixel(int x, int y, const rgba8& c) { *pix_ptr(x, y) = c.v; }
    void blend_pixel(int x, int y, const rgba8& c, uint8_t cover)
    {
        copy_or_blend_pix(pix_ptr(x, y), c, cover);
    }
    rgba8 pixel(int x, int y) const { return rgba8::construct_gray(*pix_ptr(x, y), 255); }
    row_data row(int x, int y) const { return {x, int(width()) - 1, pix_ptr(x, y)}; }

    void copy_hline(int x, int y, int len, const rgba8& c)
    {
        if (len > 0) std::memset(pix_ptr(x, y), c.v, size_t(len));
    }
    void copy_vline(int x, int y, int len, const rgba8& c)
    {
        uint8_t* p = pix_ptr(x, y);
        for (int i = 0; i < len; ++i, p = m_rbuf->next_row(p)) *p = c.v;
    }
    void blend_hline(int x, int y, int len, const rgba8& c, uint8_t cover)
    {
        blend_line(pix_ptr(x, y), 1, len, c, cover);
    }
    void blend_vline(int x, int y, int len, const rgba8& c, uint8_t cover)
    {
        blend_line(pix_ptr(x, y), stride(), len, c, cover);
    }
    void blend_solid_hspan(int x, int y, int len, const rgba8& c, const uint8_t* covers)
    {
        blend_solid_span(pix_ptr(x, y), 1, len, c, covers);
    }
    void blend_solid_vspan(int x, int y, int len, const rgba8& c, const uint8_t* covers)
    {
        blend_solid_span(pix_ptr(x, y), stride(), len, c, covers);
    }
    void copy_color_hspan(int x, int y, int len, const rgba8* colors)
    {
        uint8_t* p = pix_ptr(x, y);
        for (int i = 0; i < len; ++i) p[i] = colors[i].v;
    }
    void copy_color_vspan(int x, int y, int len, const rgba8* colors)
    {
        uint8_t* p = pix_ptr(x, y);
        for (int i = 0; i < len; ++i, p = m_rbuf->next_row(p)) *p = colors[i].v;
    }
    void blend_color_hspan(
        int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover)
    {
        blend_color_span(pix_ptr(x, y), 1, len, colors, covers, cover);
    }
    void blend_color_vspan(
        int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover)
    {
        blend_color_span(pix_ptr(x, y), stride(), len, colors, covers, cover);
    }

    // Overlapping source and destination are allowed.
    void copy_from(const rendering_buffer& from, int xdst, int ydst, int xsrc, int ysrc, int len)
    {
        const uint8_t* src = from.row(ysrc);
        if (!src || len <= 0) return;
        std::memmove(pix_ptr(xdst, ydst), src + xsrc, size_t(len));
    }
    // The gray format has no blend_from: it is a no-op.
    template <class Src>
    void blend_from(const Src&, const uint8_t*, int, int, int, int, int, uint8_t)
    {
    }

    // Source bytes act as coverage of one colour.
    template <class Src>
    void blend_from_color(const Src& from, const rgba8& color, int xdst, int ydst, int xsrc,
        int ysrc, int len, uint8_t cover)
    {
        const uint8_t* src = from.row_ptr(ysrc);
        if (!src) return;
        const int sstep = from.pix_width();
        src += ptrdiff_t(xsrc) * sstep;
        uint8_t* p = pix_ptr(xdst, ydst);
        for (int i = 0; i < len; ++i, src += sstep, ++p)
            copy_or_blend_pix(p, color, (cover * unsigned(*src) + 255) >> 8);
    }
    // Source bytes index a colour table.
    template <class Src>
    void blend_from_lut(const Src& from, const rgba8* lut, int xdst, int ydst, int xsrc, int ysrc,
        int len, uint8_t cover)
    {
        const uint8_t* src = from.row_ptr(ysrc);
        if (!src) return;
        const int sstep = from.pix_width();
        src += ptrdiff_t(xsrc) * sstep;
        uint8_t* p = pix_ptr(xdst, ydst);
        for (int i = 0; i < len; ++i, src += sstep, ++p) copy_or_blend_pix(p, lut[*src], cover);
    }

    template <class F>
    void for_each_pixel(F&& f)
    {
        const int w = int(width());
        for (int y = 0; y < int(height()); ++y) {
            uint8_t* p = row_ptr(y);
            for (int x = 0; x < w; ++x) f(p + x);
        }
    }
    void gamma_dir_apply(uint8_t* p) const
    {
        if (m_apply) *p = static_cast<uint8_t>(m_apply->dir(*p));
    }
    void gamma_inv_apply(uint8_t* p) const
    {
        if (m_apply) *p = static_cast<uint8_t>(m_apply->inv(*p));
    }

private:
    void blend_line(uint8_t* p, ptrdiff_t step, int len, const rgba8& c, unsigned cover)
    {
        if (c.a == 0) return;
        const unsigned alpha = (c.a * (cover + 1)) >> 8;
        if (alpha == 255) {
            for (int i = 0; i < len; ++i, p += step) *p = c.v;
        } else {
            for (int i = 0; i < len; ++i, p += step) blend_pix(p, c.v, alpha);
        }
    }
    void blend_solid_span(
        uint8_t* p, ptrdiff_t step, int len, const rgba8& c, const uint8_t* covers)
    {
        if (c.a == 0) return;
        for (int i = 0; i < len; ++i, p += step) copy_or_blend_pix(p, c, covers[i]);
    }
    void blend_color_span(uint8_t* p, ptrdiff_t step, int len, const rgba8* colors,
        const uint8_t* covers, unsigned cover)
    {
        if (covers) {
            for (int i = 0; i < len; ++i, p += step) copy_or_blend_pix(p, colors[i], covers[i]);
        } else if (cover == 255) {
            for (int i = 0; i < len; ++i, p += step) copy_or_blend_pix(p, colors[i]);
        } else {
            for (int i = 0; i < len; ++i, p += step) copy_or_blend_pix(p, colors[i], cover);
        }
    }

    rendering_buffer* m_rbuf;
    const gamma_mapping* m_apply = nullptr;
};

// Sets pixf up as 8-bit gray over rbuf.
void pixfmt_gray8(pixfmt& pixf, rendering_buffer& rbuf);

} // namespace ras
