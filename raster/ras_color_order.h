// Byte positions of R, G, B and A inside one pixel: the run-time value (pixel_order) and the
// compile-time orders the pixel formats are built on. Used by the pixel formats and span
// generators.
#pragma once

#include <cstdint>

namespace ras {

// Run-time order: the byte index of R, G, B and A inside one pixel. The drawing surface hands it
// around as one 32-bit value whose bytes, lowest first, are the four positions (0x03020100 =
// R,G,B,A).
struct pixel_order {
    uint8_t R = 2;
    uint8_t G = 1;
    uint8_t B = 0;
    uint8_t A = 3;

    constexpr pixel_order() = default;
    constexpr pixel_order(unsigned r, unsigned g, unsigned b, unsigned a)
        : R(static_cast<uint8_t>(r))
        , G(static_cast<uint8_t>(g))
        , B(static_cast<uint8_t>(b))
        , A(static_cast<uint8_t>(a))
    {
    }
    static constexpr pixel_order from_packed(uint32_t v)
    {
        return pixel_order(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    }
    constexpr uint32_t packed() const
    {
        return uint32_t(R) | (uint32_t(G) << 8) | (uint32_t(B) << 16) | (uint32_t(A) << 24);
    }
    friend constexpr bool operator==(const pixel_order&, const pixel_order&) = default;
};

// Compile-time orders. Pixel-format templates read Order::R etc. as constants, so no per-pixel
// lookup happens; value() gives the same positions as a run-time order.
#define RAS_DEFINE_ORDER(name, r, g, b, a)                                                         \
    struct name {                                                                                  \
        static constexpr unsigned R = r, G = g, B = b, A = a;                                      \
        static constexpr pixel_order value() { return pixel_order(r, g, b, a); }                   \
        constexpr operator pixel_order() const { return value(); }                                 \
    };

// The A index of the two 24-bit orders is never read.
RAS_DEFINE_ORDER(order_rgb, 0, 1, 2, 3)
RAS_DEFINE_ORDER(order_bgr, 2, 1, 0, 3)
RAS_DEFINE_ORDER(order_rgba, 0, 1, 2, 3)
RAS_DEFINE_ORDER(order_bgra, 2, 1, 0, 3)
RAS_DEFINE_ORDER(order_argb, 1, 2, 3, 0)
RAS_DEFINE_ORDER(order_abgr, 3, 2, 1, 0)

#undef RAS_DEFINE_ORDER

} // namespace ras
