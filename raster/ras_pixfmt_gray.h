// The 8-bit gray pixel format: one byte per pixel, blended with a colour's v and a. The drawing
// surface renders shape masks, shadows and hit-test coverage through it.
#pragma once

#include <cstring>

#include "raster/ras_pixfmt.h"

namespace ras {

class pixfmt_gray8_t : public pixfmt_base<pixfmt_gray8_t, 1> {
public:

    using pixfmt_base::pixfmt_base;
    static pixfmt_gray8_t bind(const pixfmt& rec)
    {
        pixfmt_gray8_t f(*rec.rbuf());
        f.set_apply(rec.apply());
        return f;
    }
    static constexpr pixel_order order() { return pixel_order(); }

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
        for_each_mask_byte(from, xdst, ydst, xsrc, ysrc, len, [&](uint8_t* p, unsigned byte) {
            copy_or_blend_pix(p, color, (cover * byte + 255) >> 8);
        });
    }
    // Source bytes index a colour table.
    template <class Src>
    void blend_from_lut(const Src& from, const rgba8* lut, int xdst, int ydst, int xsrc, int ysrc,
        int len, uint8_t cover)
    {
        for_each_mask_byte(from, xdst, ydst, xsrc, ysrc, len,
            [&](uint8_t* p, unsigned byte) { copy_or_blend_pix(p, lut[byte], cover); });
    }

    void gamma_dir_apply(uint8_t* p) const
    {
        if (m_apply) *p = static_cast<uint8_t>(m_apply->dir(*p));
    }
    void gamma_inv_apply(uint8_t* p) const
    {
        if (m_apply) *p = static_cast<uint8_t>(m_apply->inv(*p));
    }

    // The runs behind the line and span routines: len pixels from p on, step bytes apart.
    void copy_run(uint8_t* p, ptrdiff_t step, int len, const rgba8& c)
    {
        if (step == 1 && len > 0)
            std::memset(p, c.v, size_t(len));
        else
            for (int i = 0; i < len; ++i, p += step) *p = c.v;
    }
    void blend_run(uint8_t* p, ptrdiff_t step, int len, const rgba8& c, unsigned cover)
    {
        if (c.a == 0) return;
        const unsigned alpha = (c.a * (cover + 1)) >> 8;
        if (alpha == 255) {
            for (int i = 0; i < len; ++i, p += step) *p = c.v;
        } else {
            for (int i = 0; i < len; ++i, p += step) blend_pix(p, c.v, alpha);
        }
    }
    void blend_solid_run(uint8_t* p, ptrdiff_t step, int len, const rgba8& c, const uint8_t* covers)
    {
        if (c.a == 0) return;
        for (int i = 0; i < len; ++i, p += step) copy_or_blend_pix(p, c, covers[i]);
    }
    void copy_color_run(uint8_t* p, ptrdiff_t step, int len, const rgba8* colors)
    {
        for (int i = 0; i < len; ++i, p += step) *p = colors[i].v;
    }
};

// Sets pixf up as 8-bit gray over rbuf.
void pixfmt_gray8(pixfmt& pixf, rendering_buffer& rbuf);

} // namespace ras
