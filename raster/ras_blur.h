// Stack blur of one 8-bit channel in place: the drawing surface softens its shadow coverage
// with it. Linear in the number of pixels whatever the radius.
#pragma once

#include <array>
#include <cstdint>

#include "raster/ras_pixfmt_gray.h"

namespace ras {

// The multiplier and shift per radius r = 0 .. 254: mul / 2^shr approximates 1 / (r + 1)², the
// sum of the stack's weights. shr is the largest k for which ceil(2^k / (r + 1)²) stays within
// 512 (nine bits), mul that ceiling; this reproduces the published table of the algorithm, and
// 255 × (r + 1)² × mul stays below 2^32, so the weighted sum times mul never overflows.
struct stack_blur_tables {
    std::array<std::uint16_t, 255> mul{};
    std::array<std::uint8_t, 255> shr{};
};

constexpr stack_blur_tables make_stack_blur_tables()
{
    stack_blur_tables t;
    for (unsigned r = 0; r < 255; ++r) {
        const std::uint64_t w = std::uint64_t(r + 1) * (r + 1);
        unsigned k = 0;
        while (((std::uint64_t(1) << (k + 1)) + w - 1) / w <= 512) ++k;
        t.shr[r] = std::uint8_t(k);
        t.mul[r] = std::uint16_t(((std::uint64_t(1) << k) + w - 1) / w);
    }
    return t;
}

inline constexpr stack_blur_tables g_stack_blur_tables = make_stack_blur_tables();

// Blurs the w × h bytes whose row y starts at rows + y × stride: rows with radius rx, then
// columns with radius ry; a radius of 0 skips that direction and one above 254 acts as 254.
// Pixels beyond the edges repeat the edge pixels. False when the stack could not be allocated
// (the image is then unchanged in the directions not yet done).
bool stack_blur_gray8(std::uint8_t* rows, unsigned w, unsigned h, int stride, unsigned rx, unsigned ry);

// The same on the image behind an 8-bit gray pixel format.
inline bool stack_blur_gray8(pixfmt_gray8_t& pixf, unsigned rx, unsigned ry)
{
    if (pixf.width() == 0 || pixf.height() == 0) return true;
    return stack_blur_gray8(pixf.row_ptr(0), pixf.width(), pixf.height(), pixf.stride(), rx, ry);
}

} // namespace ras
