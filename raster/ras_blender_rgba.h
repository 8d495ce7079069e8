// Per-pixel blend arithmetic of the 24- and 32-bit pixel formats, plain and premultiplied. The
// formats of ras_pixfmt_rgb.h and ras_pixfmt_rgba.h call these for every pixel they blend.
//
// All arithmetic is integer with shifts by 8 in place of divisions by 255; the results are exact to
// the bit, including where a shift by 8 is not a rounded division (premultiplied alpha 128 onto 0
// gives 129, not 128). Results are stored as their low 8 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// One colour blended at one alpha has, in every 32-bit blender and for every byte of the pixel
// (alpha included), the form byte' = (byte * m + k) >> 8 with m shared by the four bytes and k a
// constant per byte:
//  - plain: m = 256 - alpha, k = c * alpha for the colours and 256 * alpha for alpha, since
//    alpha + a - ((alpha * a + 255) >> 8) == (256 * alpha + a * (256 - alpha)) >> 8;
//  - premultiplied: m = 255 - alpha, k = c * (cover + 1) for the colours (the form without a
//    coverage is the one with cover 255) and 255 * (alpha + 2) for alpha, since
//    255 - (((255 - a) * (255 - alpha)) >> 8) == (a * (255 - alpha) + 255 * (alpha + 2)) >> 8.
// The sums are taken modulo 2^16: (x mod 2^16) >> 8 keeps the low 8 bits of x >> 8, and those are
// all a byte stores. So 16-bit lanes give the exact results, and runs of pixels vectorize.
struct blend_lanes {
    unsigned m;
    uint16_t k[4]; // by byte position

    template <class Order, class Blender>
    static blend_lanes of(unsigned cr, unsigned cg, unsigned cb, unsigned alpha, unsigned cover)
    {
        blend_lanes l;
        if constexpr (Blender::premultiplied) {
            l.m = 255 - alpha;
            l.k[Order::R] = static_cast<uint16_t>(cr * (cover + 1));
            l.k[Order::G] = static_cast<uint16_t>(cg * (cover + 1));
            l.k[Order::B] = static_cast<uint16_t>(cb * (cover + 1));
            l.k[Order::A] = static_cast<uint16_t>(255 * (alpha + 2));
        } else {
            l.m = 256 - alpha;
            l.k[Order::R] = static_cast<uint16_t>(cr * alpha);
            l.k[Order::G] = static_cast<uint16_t>(cg * alpha);
            l.k[Order::B] = static_cast<uint16_t>(cb * alpha);
            l.k[Order::A] = static_cast<uint16_t>(256 * alpha);
        }
        return l;
    }

    static uint8_t lane(unsigned byte, unsigned m, unsigned k)
    {
        return static_cast<uint8_t>(static_cast<uint16_t>(byte * m + k) >> 8);
    }
    void apply(uint8_t* p) const
    {
        for (int j = 0; j < 4; ++j) p[j] = lane(p[j], m, k[j]);
    }
    // len pixels, step bytes apart.
    void apply(uint8_t* p, ptrdiff_t step, int len) const
    {
        if (step == 4) {
            for (int i = 0; i < len; ++i, p += 4)
                for (int j = 0; j < 4; ++j) p[j] = lane(p[j], m, k[j]);
        } else {
            for (int i = 0; i < len; ++i, p += step) apply(p);
        }
    }
};

} // namespace ras
