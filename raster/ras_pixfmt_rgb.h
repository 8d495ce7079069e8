// The 24-bit pixel formats (R,G,B and B,G,R byte orders, plain and premultiplied). The drawing
// surface binds them to 24-bit bitmaps; the scenes' bitmap surfaces use the B,G,R pair.
#pragma once

#include <cstring>

#include "raster/ras_blender_rgba.h"
#include "raster/ras_pixfmt.h"

namespace ras {

// One implementation for the four 24-bit formats: Order fixes the byte positions at compile time,
// Blender chooses plain or premultiplied arithmetic.
template <class Order, class Blender>
class pixfmt_rgb {
public:
    using order_type = Order;
    using blender_type = Blender;
    static constexpr bool has_premultiply = false;
    static constexpr bool premultiplied = Blender::premultiplied;

    explicit pixfmt_rgb(rendering_buffer& rb)
        : m_rbuf(&rb)
    {
    }
    static pixfmt_rgb bind(const pixfmt& rec)
    {
        pixfmt_rgb f(*rec.rbuf());
        f.set_apply(rec.apply());
        return f;
    }
    void set_apply(const gamma_mapping* g) { m_apply = g; }

    static constexpr int pix_width() { return 3; }
    static constexpr pixel_order order() { return Order::value(); }
    unsigned width() const { return m_rbuf->width(); }
    unsigned height() const { return m_rbuf->height(); }
    int stride() const { return m_rbuf->stride(); }
    uint8_t* row_ptr(int y) const { return m_rbuf->row(y); }
    uint8_t* pix_ptr(int x, int y) const { return m_rbuf->row(y) + ptrdiff_t(x) * 3; }

    static void copy_pix(uint8_t* p, unsigned r, unsigned g, unsigned b)
    {
        p[Order::R] = static_cast<uint8_t>(r);
        p[Order::G] = static_cast<uint8_t>(g);
        p[Order::B] = static_cast<uint8_t>(b);
    }
    // Colour at a coverage; the premultiplied blender takes its coverage form.
    static void copy_or_blend_pix(uint8_t* p, const rgba8& c, unsigned cover)
    {
        if (c.a == 0) return;
        const unsigned alpha = (c.a * (cover + 1)) >> 8;
        if (alpha == 255)
            copy_pix(p, c.r, c.g, c.b);
        else
            Blender::template blend_pix<Order>(p, c.r, c.g, c.b, alpha, cover);
    }
    static void copy_or_blend_pix(uint8_t* p, const rgba8& c)
    {
        if (c.a == 0) return;
        if (c.a == 255)
            copy_pix(p, c.r, c.g, c.b);
        else
            Blender::template blend_pix<Order>(p, c.r, c.g, c.b, c.a);
    }

    void copy_pixel(int x, int y, const rgba8& c) { copy_pix(pix_ptr(x, y), c.r, c.g, c.b); }
    void blend_pixel(int x, int y, const rgba8& c, uint8_t cover)
    {
        copy_or_blend_pix(pix_ptr(x, y), c, cover);
    }
    rgba8 pixel(int x, int y) const
    {
        const uint8_t* p = pix_ptr(x, y);
        return rgba8::construct_rgba(p[Order::R], p[Order::G], p[Order::B], 255);
    }
    row_data row(int x, int y) const { return {x, int(width()) - 1, pix_ptr(x, y)}; }

    void copy_hline(int x, int y, int len, const rgba8& c) { copy_line(pix_ptr(x, y), 3, len, c); }
    void copy_vline(int x, int y, int len, const rgba8& c)
    {
        copy_line(pix_ptr(x, y), stride(), len, c);
    }
    void blend_hline(int x, int y, int len, const rgba8& c, uint8_t cover)
    {
        blend_line(pix_ptr(x, y), 3, len, c, cover);
    }
    void blend_vline(int x, int y, int len, const rgba8& c, uint8_t cover)
    {
        blend_line(pix_ptr(x, y), stride(), len, c, cover);
    }
    void blend_solid_hspan(int x, int y, int len, const rgba8& c, const uint8_t* covers)
    {
        blend_solid_span(pix_ptr(x, y), 3, len, c, covers);
    }
    void blend_solid_vspan(int x, int y, int len, const rgba8& c, const uint8_t* covers)
    {
        blend_solid_span(pix_ptr(x, y), stride(), len, c, covers);
    }
    void copy_color_hspan(int x, int y, int len, const rgba8* colors)
    {
        copy_color_span(pix_ptr(x, y), 3, len, colors);
    }
    void copy_color_vspan(int x, int y, int len, const rgba8* colors)
    {
        copy_color_span(pix_ptr(x, y), stride(), len, colors);
    }
    void blend_color_hspan(
        int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover)
    {
        blend_color_span(pix_ptr(x, y), 3, len, colors, covers, cover);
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
        std::memmove(pix_ptr(xdst, ydst), src + ptrdiff_t(xsrc) * 3, size_t(len) * 3);
    }

    // Source pixels are 32-bit, read at the positions of the source format's order, left to right.
    template <class Src>
    void blend_from(const Src& from, const uint8_t* psrc, int xdst, int ydst, int /*xsrc*/,
        int /*ysrc*/, int len, uint8_t cover)
    {
        const pixel_order so = from.order();
        uint8_t* p = pix_ptr(xdst, ydst);
        for (int i = 0; i < len; ++i, psrc += 4, p += 3) {
            const rgba8 c = rgba8::construct_rgba(psrc[so.R], psrc[so.G], psrc[so.B], psrc[so.A]);
            if (cover == 255)
                copy_or_blend_pix(p, c);
            else
                copy_or_blend_pix(p, c, cover);
        }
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
        for (int i = 0; i < len; ++i, src += sstep, p += 3)
            copy_or_blend_pix(p, color, (unsigned(*src) * cover + 255) >> 8);
    }

    // Source bytes index a colour table. At full cover the entry's alpha goes to the blender as it
    // is, without the copy and skip shortcuts (alpha 255 through the plain blender is not a copy).
    template <class Src>
    void blend_from_lut(const Src& from, const rgba8* lut, int xdst, int ydst, int xsrc, int ysrc,
        int len, uint8_t cover)
    {
        const uint8_t* src = from.row_ptr(ysrc);
        if (!src) return;
        const int sstep = from.pix_width();
        src += ptrdiff_t(xsrc) * sstep;
        uint8_t* p = pix_ptr(xdst, ydst);
        for (int i = 0; i < len; ++i, src += sstep, p += 3) {
            const rgba8& e = lut[*src];
            if (cover == 255)
                Blender::template blend_pix<Order>(p, e.r, e.g, e.b, e.a);
            else
                copy_or_blend_pix(p, e, cover);
        }
    }

    template <class F>
    void for_each_pixel(F&& f)
    {
        const int w = int(width());
        for (int y = 0; y < int(height()); ++y) {
            uint8_t* p = row_ptr(y);
            for (int x = 0; x < w; ++x, p += 3) f(p);
        }
    }
    void gamma_dir_apply(uint8_t* p) const
    {
        if (!m_apply) return;
        p[Order::R] = static_cast<uint8_t>(m_apply->dir(p[Order::R]));
        p[Order::G] = static_cast<uint8_t>(m_apply->dir(p[Order::G]));
        p[Order::B] = static_cast<uint8_t>(m_apply->dir(p[Order::B]));
    }
    void gamma_inv_apply(uint8_t* p) const
    {
        if (!m_apply) return;
        p[Order::R] = static_cast<uint8_t>(m_apply->inv(p[Order::R]));
        p[Order::G] = static_cast<uint8_t>(m_apply->inv(p[Order::G]));
        p[Order::B] = static_cast<uint8_t>(m_apply->inv(p[Order::B]));
    }

private:
    void copy_line(uint8_t* p, ptrdiff_t step, int len, const rgba8& c)
    {
        for (int i = 0; i < len; ++i, p += step) copy_pix(p, c.r, c.g, c.b);
    }
    // Exactly len pixels are written in every branch, also when the scaled alpha comes out as 0
    // (the premultiplied coverage form still changes the pixel then).
    void blend_line(uint8_t* p, ptrdiff_t step, int len, const rgba8& c, unsigned cover)
    {
        if (c.a == 0) return;
        const unsigned alpha = (c.a * (cover + 1)) >> 8;
        if (alpha == 255) {
            copy_line(p, step, len, c);
        } else {
            for (int i = 0; i < len; ++i, p += step)
                Blender::template blend_pix<Order>(p, c.r, c.g, c.b, alpha, cover);
        }
    }
    void blend_solid_span(
        uint8_t* p, ptrdiff_t step, int len, const rgba8& c, const uint8_t* covers)
    {
        if (c.a == 0) return;
        for (int i = 0; i < len; ++i, p += step) {
            const unsigned alpha = (c.a * (covers[i] + 1u)) >> 8;
            if (alpha == 255)
                copy_pix(p, c.r, c.g, c.b);
            else
                Blender::template blend_pix<Order>(p, c.r, c.g, c.b, alpha, covers[i]);
        }
    }
    void copy_color_span(uint8_t* p, ptrdiff_t step, int len, const rgba8* colors)
    {
        for (int i = 0; i < len; ++i, p += step) copy_pix(p, colors[i].r, colors[i].g, colors[i].b);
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

using pixfmt_rgb24_t = pixfmt_rgb<order_rgb, blender_rgb>;
using pixfmt_bgr24_t = pixfmt_rgb<order_bgr, blender_rgb>;
using pixfmt_rgb24_pre_t = pixfmt_rgb<order_rgb, blender_rgb_pre>;
using pixfmt_bgr24_pre_t = pixfmt_rgb<order_bgr, blender_rgb_pre>;

// Set-up routines: bind pixf to rbuf with the routines of one 24-bit format.
void pixfmt_rgb24(pixfmt& pixf, rendering_buffer& rbuf);
void pixfmt_bgr24(pixfmt& pixf, rendering_buffer& rbuf);
void pixfmt_rgb24_pre(pixfmt& pixf, rendering_buffer& rbuf);
void pixfmt_bgr24_pre(pixfmt& pixf, rendering_buffer& rbuf);

} // namespace ras
