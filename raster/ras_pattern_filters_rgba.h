// How an image-pattern line samples its pattern: nearest neighbour, or bilinear (optionally also
// filling the colour's gray byte). line_image_pattern holds one and may switch it per stroke.
#pragma once

#include <cstdint>
#include <cstring>

#include "raster/ras_color_rgba.h"
#include "raster/ras_rendering_buffer.h"

namespace ras {

// Pattern pixels are 32-bit packed colours (r in bits 0-7, g 8-15, b 16-23, a 24-31) in a
// rendering buffer; x, y of pixel_high_res are in 1/256 pixel.
class pattern_filter {
public:
    virtual ~pattern_filter() = default;
    // Extra pixels read around the pattern.
    virtual unsigned dilation() const = 0;
    virtual void pixel_low_res(const rendering_buffer& rows, rgba8* p, int x, int y) const = 0;
    virtual void pixel_high_res(const rendering_buffer& rows, rgba8* p, int x, int y) const = 0;

    static std::uint32_t packed_at(const rendering_buffer& rows, int x, int y)
    {
        std::uint32_t v;
        std::memcpy(&v, rows.row(y) + std::ptrdiff_t(x) * 4, 4);
        return v;
    }
};

class pattern_filter_nn : public pattern_filter {
public:
    unsigned dilation() const override { return 0; }
    void pixel_low_res(const rendering_buffer& rows, rgba8* p, int x, int y) const override
    {
        *p = rgba8::construct_packed(packed_at(rows, x, y));
    }
    void pixel_high_res(const rendering_buffer& rows, rgba8* p, int x, int y) const override
    {
        *p = rgba8::construct_packed(packed_at(rows, x >> 8, y >> 8));
    }
};

// Weights (256 − fx)(256 − fy), fx(256 − fy), (256 − fx)fy and fx·fy of the four pixels around
// the point sum to 65536; each channel is rounded to nearest. The colour's v is left as it was.
class pattern_filter_bilinear_rgba : public pattern_filter {
public:
    unsigned dilation() const override { return 1; }
    void pixel_low_res(const rendering_buffer& rows, rgba8* p, int x, int y) const override
    {
        *p = rgba8::construct_packed(packed_at(rows, x, y));
    }
    void pixel_high_res(const rendering_buffer& rows, rgba8* p, int x, int y) const override
    {
        const int xl = x >> 8;
        const int yl = y >> 8;
        const unsigned fx = unsigned(x) & 255u;
        const unsigned fy = unsigned(y) & 255u;
        const std::uint32_t c00 = packed_at(rows, xl, yl);
        const std::uint32_t c10 = packed_at(rows, xl + 1, yl);
        const std::uint32_t c01 = packed_at(rows, xl, yl + 1);
        const std::uint32_t c11 = packed_at(rows, xl + 1, yl + 1);
        const unsigned w00 = (256 - fx) * (256 - fy);
        const unsigned w10 = fx * (256 - fy);
        const unsigned w01 = fy * (256 - fx);
        const unsigned w11 = fx * fy;
        auto channel = [&](unsigned shift) {
            const unsigned sum = w00 * ((c00 >> shift) & 255u) + w10 * ((c10 >> shift) & 255u) +
                                 w01 * ((c01 >> shift) & 255u) + w11 * ((c11 >> shift) & 255u);
            return std::uint8_t((sum + 0x8000u) >> 16);
        };
        p->r = channel(0);
        p->g = channel(8);
        p->b = channel(16);
        p->a = channel(24);
    }
};

// The bilinear filter for gray targets: v is the luminance of the sampled colour.
class pattern_filter_bilinear_rgba_v : public pattern_filter_bilinear_rgba {
public:
    void pixel_high_res(const rendering_buffer& rows, rgba8* p, int x, int y) const override
    {
        pattern_filter_bilinear_rgba::pixel_high_res(rows, p, x, y);
        p->v = std::uint8_t((77u * p->r + 150u * p->g + 29u * p->b) >> 8);
    }
};

} // namespace ras
