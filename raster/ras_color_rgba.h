// The rasterizer's colour value (rgba8) and small helpers for packed colours. Used by every pixel
// format, span generator and renderer of the rasterizer, and by the drawing surface to make
// colours.
#pragma once

#include <cstdint>

namespace ras {

// Five bytes in this order: gray (luminance) v, then r, g, b and alpha a (255 opaque). Colour
// tables are runs of rgba8 five bytes apart, so the layout is part of the interface.
struct rgba8 {
    uint8_t v = 0;
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    // The drawing surface's usual way to make a colour; the luminance weights sum to 256.
    static constexpr rgba8 construct_rgba(unsigned r, unsigned g, unsigned b, unsigned a)
    {
        rgba8 c;
        c.v = static_cast<uint8_t>((77u * (r & 0xFF) + 150u * (g & 0xFF) + 29u * (b & 0xFF)) >> 8);
        c.r = static_cast<uint8_t>(r);
        c.g = static_cast<uint8_t>(g);
        c.b = static_cast<uint8_t>(b);
        c.a = static_cast<uint8_t>(a);
        return c;
    }

    // r in bits 0-7, g in 8-15, b in 16-23, a in 24-31.
    static constexpr rgba8 construct_packed(uint32_t p)
    {
        return construct_rgba(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
    }

    // Channels are doubles 0..1. Values outside that range (and NaN) are clamped first: the
    // conversion to a byte must stay defined whatever the caller computed.
    static rgba8 construct_dbl(double r, double g, double b, double a)
    {
        r = clamp01(r);
        g = clamp01(g);
        b = clamp01(b);
        rgba8 c;
        c.r = to_byte(r);
        c.g = to_byte(g);
        c.b = to_byte(b);
        c.a = to_byte(clamp01(a));
        c.v = to_byte(0.299 * r + 0.587 * g + 0.114 * b);
        return c;
    }

    // Gray-format pixels and 8-bit masks carry only v and a.
    static constexpr rgba8 construct_gray(unsigned v, unsigned a)
    {
        rgba8 c;
        c.v = static_cast<uint8_t>(v);
        c.a = static_cast<uint8_t>(a);
        return c;
    }

    void clear() { *this = rgba8(); }

    rgba8& set_opacity(double x)
    {
        a = to_byte(clamp01(x));
        return *this;
    }
    double opacity() const { return a / 255.0; }

    friend constexpr bool operator==(const rgba8&, const rgba8&) = default;

private:
    static double clamp01(double x)
    {
        if (!(x > 0.0)) return 0.0; // also catches NaN
        return x > 1.0 ? 1.0 : x;
    }
    // x in 0..1: rounding half up of x * 255.
    static uint8_t to_byte(double x)
    {
        return static_cast<uint8_t>(static_cast<int>(x * 255.0 + 0.5));
    }
};
static_assert(sizeof(rgba8) == 5, "colour tables rely on five-byte colours");

// 0xRRGGBB to the packed form construct_packed reads (RR in bits 0-7 ... BB in bits 16-23), alpha
// 255.
constexpr uint32_t rgb8_packed(uint32_t x)
{
    return ((x >> 16) & 0xFF) | (x & 0xFF00) | ((x & 0xFF) << 16) | 0xFF000000u;
}

inline void pixel32_clear(uint8_t* p)
{
    p[0] = p[1] = p[2] = p[3] = 0;
}

} // namespace ras
