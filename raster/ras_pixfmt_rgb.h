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
class pixfmt_rgb : public pixfmt_base<pixfmt_rgb<Order, Blender>, 3> {
public:
    using order_type = Order;
    using blender_type = Blender;
    static constexpr bool premultiplied = Blender::premultiplied;

    using base = pixfmt_base<pixfmt_rgb, 3>;
    using base::base;
    using base::pix_ptr;
    static pixfmt_rgb bind(const pixfmt& rec)
    {
        pixfmt_rgb f(*rec.rbuf());
        f.set_apply(rec.apply());
        return f;
    }
    static constexpr pixel_order order() { return Order::value(); }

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
        this->for_each_mask_byte(from, xdst, ydst, xsrc, ysrc, len, [&](uint8_t* p, unsigned byte) {
            copy_or_blend_pix(p, color, (byte * cover + 255) >> 8);
        });
    }

    // Source bytes index a colour table. At full cover the entry's alpha goes to the blender as it
    // is, without the copy and skip shortcuts (alpha 255 through the plain blender is not a copy).
    template <class Src>
    void blend_from_lut(const Src& from, const rgba8* lut, int xdst, int ydst, int xsrc, int ysrc,
        int len, uint8_t cover)
    {
        this->for_each_mask_byte(from, xdst, ydst, xsrc, ysrc, len, [&](uint8_t* p, unsigned byte) {
            const rgba8& e = lut[byte];
            if (cover == 255)
                Blender::template blend_pix<Order>(p, e.r, e.g, e.b, e.a);
            else
                copy_or_blend_pix(p, e, cover);
        });
    }

    void gamma_dir_apply(uint8_t* p) const { this->apply_gamma(Order{}, false, p); }
    void gamma_inv_apply(uint8_t* p) const { this->apply_gamma(Order{}, true, p); }

    // The runs behind the line and span routines: len pixels from p on, step bytes apart.
    void copy_run(uint8_t* p, ptrdiff_t step, int len, const rgba8& c)
    {
        for (int i = 0; i < len; ++i, p += step) copy_pix(p, c.r, c.g, c.b);
    }
    // Exactly len pixels are written in every branch, also when the scaled alpha comes out as 0
    // (the premultiplied coverage form still changes the pixel then).
    void blend_run(uint8_t* p, ptrdiff_t step, int len, const rgba8& c, unsigned cover)
    {
        if (c.a == 0) return;
        const unsigned alpha = (c.a * (cover + 1)) >> 8;
        if (alpha == 255) {
            copy_run(p, step, len, c);
        } else {
            for (int i = 0; i < len; ++i, p += step)
                Blender::template blend_pix<Order>(p, c.r, c.g, c.b, alpha, cover);
        }
    }
    void blend_solid_run(uint8_t* p, ptrdiff_t step, int len, const rgba8& c, const uint8_t* covers)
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
    void copy_color_run(uint8_t* p, ptrdiff_t step, int len, const rgba8* colors)
    {
        for (int i = 0; i < len; ++i, p += step) copy_pix(p, colors[i].r, colors[i].g, colors[i].b);
    }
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
