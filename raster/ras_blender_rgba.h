// Per-pixel blend arithmetic of the 24- and 32-bit pixel formats, plain and premultiplied. The
// formats of ras_pixfmt_rgb.h and ras_pixfmt_rgba.h call these for every pixel they blend.
//
// All arithmetic is integer with shifts by 8 in place of divisions by 255; the results are exact to
// the bit, including where a shift by 8 is not a rounded division (premultiplied alpha 128 onto 0
// gives 129, not 128). Results are stored as their low 8 bits.
#pragma once

#include <cstdint>

namespace ras {

// Plain channel blend p + (c - p) * alpha / 256, rounded down. Written as
// (c * alpha + p * (256 - alpha)) >> 8, which is the same value without a negative intermediate:
// 256 p + (c - p) alpha = c alpha + p (256 - alpha) >= 0.
inline uint8_t blend_channel(unsigned p, unsigned c, unsigned alpha)
{
    return static_cast<uint8_t>((c * alpha + p * (256u - alpha)) >> 8);
}

// Premultiplied channel blend, form with a coverage: the colour is scaled by cover + 1.
inline uint8_t blend_channel_pre(unsigned p, unsigned c, unsigned alpha, unsigned cover)
{
    return static_cast<uint8_t>((p * (255u - alpha) + c * (cover + 1)) >> 8);
}

// Premultiplied channel blend, form without a coverage: the colour is added unscaled.
inline uint8_t blend_channel_pre(unsigned p, unsigned c, unsigned alpha)
{
    return static_cast<uint8_t>(((p * (255u - alpha)) >> 8) + c);
}

// 24-bit plain blending; a coverage argument is accepted and ignored.
struct blender_rgb {
    static constexpr bool premultiplied = false;
    template <class Order>
    static void blend_pix(
        uint8_t* p, unsigned cr, unsigned cg, unsigned cb, unsigned alpha, unsigned /*cover*/ = 255)
    {
        p[Order::R] = blend_channel(p[Order::R], cr, alpha);
        p[Order::G] = blend_channel(p[Order::G], cg, alpha);
        p[Order::B] = blend_channel(p[Order::B], cb, alpha);
    }
};

// 32-bit plain blending: colour as the 24-bit blender, alpha as alpha + a - alpha * a / 255
// (rounded up through the +255).
struct blender_rgba {
    static constexpr bool premultiplied = false;
    template <class Order>
    static void blend_pix(
        uint8_t* p, unsigned cr, unsigned cg, unsigned cb, unsigned alpha, unsigned /*cover*/ = 255)
    {
        blender_rgb::blend_pix<Order>(p, cr, cg, cb, alpha);
        const unsigned a = p[Order::A];
        p[Order::A] = static_cast<uint8_t>(alpha + a - ((alpha * a + 255) >> 8));
    }
};

// 24-bit premultiplied blending, in the two forms.
struct blender_rgb_pre {
    static constexpr bool premultiplied = true;
    template <class Order>
    static void blend_pix(uint8_t* p, unsigned cr, unsigned cg, unsigned cb, unsigned alpha)
    {
        p[Order::R] = blend_channel_pre(p[Order::R], cr, alpha);
        p[Order::G] = blend_channel_pre(p[Order::G], cg, alpha);
        p[Order::B] = blend_channel_pre(p[Order::B], cb, alpha);
    }
    template <class Order>
    static void blend_pix(
        uint8_t* p, unsigned cr, unsigned cg, unsigned cb, unsigned alpha, unsigned cover)
    {
        p[Order::R] = blend_channel_pre(p[Order::R], cr, alpha, cover);
        p[Order::G] = blend_channel_pre(p[Order::G], cg, alpha, cover);
        p[Order::B] = blend_channel_pre(p[Order::B], cb, alpha, cover);
    }
};

// 32-bit premultiplied blending: colour as the 24-bit blender, alpha in both forms
// 255 - (255 - a) * (255 - alpha) / 256.
struct blender_rgba_pre {
    static constexpr bool premultiplied = true;
    template <class Order>
    static void blend_pix(uint8_t* p, unsigned cr, unsigned cg, unsigned cb, unsigned alpha)
    {
        blender_rgb_pre::blend_pix<Order>(p, cr, cg, cb, alpha);
        blend_alpha<Order>(p, alpha);
    }
    template <class Order>
    static void blend_pix(
        uint8_t* p, unsigned cr, unsigned cg, unsigned cb, unsigned alpha, unsigned cover)
    {
        blender_rgb_pre::blend_pix<Order>(p, cr, cg, cb, alpha, cover);
        blend_alpha<Order>(p, alpha);
    }

private:
    template <class Order>
    static void blend_alpha(uint8_t* p, unsigned alpha)
    {
        p[Order::A] = static_cast<uint8_t>(255u - (((255u - p[Order::A]) * (255u - alpha)) >> 8));
    }
};

} // namespace ras
