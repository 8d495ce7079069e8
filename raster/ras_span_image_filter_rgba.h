// Span generators that draw a 32-bit RGBA image seen through a transformation: nearest
// neighbour, bilinear, 2×2 filtered, general filtered, and the affine resampler that widens the
// filter when the image is drawn smaller. Outside the image they blend toward a background colour.
// The drawing surface draws every transformed image through one of them.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/ras_color_order.h"
#include "raster/ras_color_rgba.h"
#include "raster/ras_image_filters.h"
#include "raster/ras_rendering_buffer.h"
#include "raster/ras_span_generator.h"
#include "raster/ras_trans_affine.h"

namespace ras {

// What the five generators share. The source (4 bytes per pixel), interpolator and filter table
// are borrowed and must outlive the generator; the background colour is copied. Source positions
// come from the interpolator in 1/256 pixel; sampling is centred on the pixel (the filter offset
// of half a pixel). order gives the byte positions of R, G, B and A in a source pixel.
template <class Interpolator>
class span_image_filter : public span_generator<rgba8> {
public:
    using interpolator_type = Interpolator;

    span_image_filter(alloc_type& alloc, const rendering_buffer& src, const rgba8& back_color,
                      Interpolator& inter, const image_filter_lut* filter, pixel_order order)
        : span_generator(alloc), m_source(&src), m_back_color(back_color), m_interpolator(&inter), m_filter(filter),
          m_order(order)
    {
    }

    const rendering_buffer& source_image() const { return *m_source; }
    const rgba8& background_color() const { return m_back_color; }
    void background_color(const rgba8& c) { m_back_color = c; }
    Interpolator& interpolator() const { return *m_interpolator; }
    const image_filter_lut* filter() const { return m_filter; }
    pixel_order order() const { return m_order; }
    int filter_dx_int() const { return m_dx_int; }
    int filter_dy_int() const { return m_dy_int; }
    double filter_dx_dbl() const { return m_dx_dbl; }
    double filter_dy_dbl() const { return m_dy_dbl; }

protected:
    // The loop of every generator: sample(sx, sy, bg) answers the pixel at the source position
    // (sx, sy) as four bytes in the source's memory order, packed into 32 bits (byte k in bits
    // 8k .. 8k + 7); bg holds the background's channels at those positions.
    template <class Sample>
    rgba8* generate_with(int x, int y, unsigned len, Sample sample)
    {
        rgba8* span = m_alloc->span();
        m_interpolator->begin(x + m_dx_dbl, y + m_dy_dbl, len);
        int bg[4];
        bg[m_order.R] = m_back_color.r;
        bg[m_order.G] = m_back_color.g;
        bg[m_order.B] = m_back_color.b;
        bg[m_order.A] = m_back_color.a;
        const unsigned shift_r = 8u * m_order.R, shift_g = 8u * m_order.G;
        const unsigned shift_b = 8u * m_order.B, shift_a = 8u * m_order.A;
        do {
            int sx, sy;
            m_interpolator->coordinates(&sx, &sy);
            const std::uint32_t packed = sample(sx, sy, bg);
            span->r = std::uint8_t(packed >> shift_r);
            span->g = std::uint8_t(packed >> shift_g);
            span->b = std::uint8_t(packed >> shift_b);
            span->a = std::uint8_t(packed >> shift_a);
            ++span;
            m_interpolator->inc();
        } while (--len);
        return m_alloc->span();
    }

    // Pixel (x, y) of the source; only asked for inside the image.
    const std::uint8_t* pixel(int x, int y) const { return m_source->row(y) + std::ptrdiff_t(x) * 4; }
    int width() const { return int(m_source->width()); }
    int height() const { return int(m_source->height()); }

    static std::uint32_t pack(const std::uint8_t* p)
    {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    }
    // Four channels of at most 255 each.
    template <class T>
    static std::uint32_t pack(const T* fg)
    {
        return std::uint32_t(fg[0]) | std::uint32_t(fg[1]) << 8 | std::uint32_t(fg[2]) << 16 | std::uint32_t(fg[3]) << 24;
    }
    // Negative sums become 0, then each channel is held to 255 on its own, not to the alpha.
    template <class T>
    static std::uint32_t pack_limited(const T* fg)
    {
        unsigned c[4];
        for (int k = 0; k < 4; ++k) c[k] = fg[k] < 0 ? 0u : fg[k] > 255 ? 255u : unsigned(fg[k]);
        return pack(c);
    }
    // One tap of a filter: the source pixel (px, py) times weight when it lies in the image,
    // else the background times weight.
    template <class T>
    void add_tap(T* fg, int px, int py, int weight, const int* bg) const
    {
        if (px >= 0 && py >= 0 && px < width() && py < height()) {
            const std::uint8_t* p = pixel(px, py);
            for (int k = 0; k < 4; ++k) fg[k] += T(p[k]) * T(weight);
        } else {
            for (int k = 0; k < 4; ++k) fg[k] += T(bg[k]) * T(weight);
        }
    }

    const rendering_buffer* m_source;
    rgba8 m_back_color;
    Interpolator* m_interpolator;
    const image_filter_lut* m_filter;
    pixel_order m_order;
    double m_dx_dbl = 0.5;
    double m_dy_dbl = 0.5;
    int m_dx_int = image_subpixel_scale / 2;
    int m_dy_int = image_subpixel_scale / 2;
};

// Nearest neighbour: the pixel under the sample, or the background outside the image.
template <class Interpolator>
class span_image_filter_rgba_nn : public span_image_filter<Interpolator> {
    using base = span_image_filter<Interpolator>;

public:
    span_image_filter_rgba_nn(typename base::alloc_type& alloc, const rendering_buffer& src, const rgba8& back_color,
                              Interpolator& inter, pixel_order order)
        : base(alloc, src, back_color, inter, nullptr, order)
    {
    }

    rgba8* generate(int x, int y, unsigned len)
    {
        const int maxx = this->width() - 1, maxy = this->height() - 1;
        return this->generate_with(x, y, len, [&](int sx, int sy, const int* bg) {
            const int xl = sx >> image_subpixel_shift, yl = sy >> image_subpixel_shift;
            if (xl < 0 || yl < 0 || xl > maxx || yl > maxy) return base::pack(bg);
            return base::pack(this->pixel(xl, yl));
        });
    }
};

// Bilinear: the four pixels round the sample weighted by the fractions; toward the background
// across the image's edge.
template <class Interpolator>
class span_image_filter_rgba_bilinear : public span_image_filter<Interpolator> {
    using base = span_image_filter<Interpolator>;

public:
    span_image_filter_rgba_bilinear(typename base::alloc_type& alloc, const rendering_buffer& src,
                                    const rgba8& back_color, Interpolator& inter, pixel_order order)
        : base(alloc, src, back_color, inter, nullptr, order)
    {
    }

    rgba8* generate(int x, int y, unsigned len)
    {
        const int maxx = this->width() - 1, maxy = this->height() - 1;
        return this->generate_with(x, y, len, [&](int sx, int sy, const int* bg) {
            sx -= this->m_dx_int;
            sy -= this->m_dy_int;
            const int xl = sx >> image_subpixel_shift, yl = sy >> image_subpixel_shift;
            const unsigned fx = unsigned(sx) & image_subpixel_mask, fy = unsigned(sy) & image_subpixel_mask;
            if (xl >= 0 && yl >= 0 && xl < maxx && yl < maxy) {
                const std::uint8_t* p0 = this->pixel(xl, yl);
                return inside(p0, this->m_source->next_row(const_cast<std::uint8_t*>(p0)), fx, fy);
            }
            if (xl < -1 || yl < -1 || xl > maxx || yl > maxy) return base::pack(bg);
            unsigned fg[4] = {32768u, 32768u, 32768u, 32768u};
            this->add_tap(fg, xl, yl, int((256 - fx) * (256 - fy)), bg);
            this->add_tap(fg, xl + 1, yl, int(fx * (256 - fy)), bg);
            this->add_tap(fg, xl, yl + 1, int((256 - fx) * fy), bg);
            this->add_tap(fg, xl + 1, yl + 1, int(fx * fy), bg);
            for (int k = 0; k < 4; ++k) fg[k] >>= 16;
            return base::pack(fg);
        });
    }

private:
    // The four pixels from p0 (and its right neighbour) and p1 (the pixel below) weighted
    // (256 − fx)(256 − fy), fx(256 − fy), (256 − fx)fy and fx·fy, plus one half, >> 16. Weighting
    // each row first and then the two rows gives the same integers, so the vector form is exact.
    static std::uint32_t inside(const std::uint8_t* p0, const std::uint8_t* p1, unsigned fx, unsigned fy)
    {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const short wl = short(256 - fx), wr = short(fx);
        const __m128i wx = _mm_set_epi16(wr, wr, wr, wr, wl, wl, wl, wl);
        // Each row: left × (256 − fx) + right × fx, at most 255 × 256, in 16 bits.
        const __m128i r0 = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)), zero), wx);
        const __m128i r1 = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)), zero), wx);
        const __m128i h0 = _mm_add_epi16(r0, _mm_srli_si128(r0, 8));
        const __m128i h1 = _mm_add_epi16(r1, _mm_srli_si128(r1, 8));
        // The two rows by (256 − fy) and fy, in 32 bits.
        const __m128i wy0 = _mm_set1_epi16(short(256 - fy)), wy1 = _mm_set1_epi16(short(fy));
        const __m128i v0 = _mm_unpacklo_epi16(_mm_mullo_epi16(h0, wy0), _mm_mulhi_epu16(h0, wy0));
        const __m128i v1 = _mm_unpacklo_epi16(_mm_mullo_epi16(h1, wy1), _mm_mulhi_epu16(h1, wy1));
        __m128i sum = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(v0, v1), _mm_set1_epi32(32768)), 16);
        sum = _mm_packs_epi32(sum, sum);
        return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
#else
        const unsigned w0 = (256 - fx) * (256 - fy), w1 = fx * (256 - fy), w2 = (256 - fx) * fy, w3 = fx * fy;
        unsigned fg[4];
        for (int k = 0; k < 4; ++k) fg[k] = (32768u + p0[k] * w0 + p0[k + 4] * w1 + p1[k] * w2 + p1[k + 4] * w3) >> 16;
        return base::pack(fg);
#endif
    }
};

// 2×2 filtered, for tables of diameter 2: like bilinear with the table's weights.
template <class Interpolator>
class span_image_filter_rgba_2x2 : public span_image_filter<Interpolator> {
    using base = span_image_filter<Interpolator>;

public:
    span_image_filter_rgba_2x2(typename base::alloc_type& alloc, const rendering_buffer& src, const rgba8& back_color,
                               Interpolator& inter, const image_filter_lut& filter, pixel_order order)
        : base(alloc, src, back_color, inter, &filter, order)
    {
    }

    rgba8* generate(int x, int y, unsigned len)
    {
        const int maxx = this->width() - 1, maxy = this->height() - 1;
        const std::int16_t* w = this->m_filter->weight_array() + (int(this->m_filter->diameter()) / 2 - 1) * 256;
        return this->generate_with(x, y, len, [&](int sx, int sy, const int* bg) {
            sx -= this->m_dx_int;
            sy -= this->m_dy_int;
            const int xl = sx >> image_subpixel_shift, yl = sy >> image_subpixel_shift;
            const int fx = sx & image_subpixel_mask, fy = sy & image_subpixel_mask;
            if (xl < -1 || yl < -1 || xl > maxx || yl > maxy) return base::pack(bg);
            // Negative weights are taken modulo 2^32 and the sum shifted as unsigned, then held
            // to 255: what a table of non-negative weights never reaches.
            unsigned fg[4] = {8192u, 8192u, 8192u, 8192u};
            this->add_tap(fg, xl, yl, (w[fx + 256] * w[fy + 256] + 8192) >> 14, bg);
            this->add_tap(fg, xl + 1, yl, (w[fx] * w[fy + 256] + 8192) >> 14, bg);
            this->add_tap(fg, xl, yl + 1, (w[fx + 256] * w[fy] + 8192) >> 14, bg);
            this->add_tap(fg, xl + 1, yl + 1, (w[fx] * w[fy] + 8192) >> 14, bg);
            for (int k = 0; k < 4; ++k) {
                fg[k] >>= image_filter_shift;
                if (fg[k] > 255) fg[k] = 255;
            }
            return base::pack(fg);
        });
    }
};

// General filter of any diameter d: d × d taps from the table round the sample.
template <class Interpolator>
class span_image_filter_rgba : public span_image_filter<Interpolator> {
    using base = span_image_filter<Interpolator>;

public:
    span_image_filter_rgba(typename base::alloc_type& alloc, const rendering_buffer& src, const rgba8& back_color,
                           Interpolator& inter, const image_filter_lut& filter, pixel_order order)
        : base(alloc, src, back_color, inter, &filter, order)
    {
    }

    rgba8* generate(int x, int y, unsigned len)
    {
        const int d = int(this->m_filter->diameter());
        const int s = this->m_filter->start();
        const std::int16_t* w = this->m_filter->weight_array();
        const int width = this->width(), height = this->height();
        const int maxx = width + s - 2, maxy = height + s - 2;
        const int maxx2 = width - s - 1, maxy2 = height - s - 1;
        return this->generate_with(x, y, len, [&](int sx, int sy, const int* bg) {
            sx -= this->m_dx_int;
            sy -= this->m_dy_int;
            const int xl = sx >> image_subpixel_shift, yl = sy >> image_subpixel_shift;
            if (d == 0 || xl < s - 1 || yl < s - 1 || xl > maxx2 || yl > maxy2) return base::pack(bg);
            const bool inside = xl >= -s && yl >= -s && xl <= maxx && yl <= maxy;
            int fg[4] = {8192, 8192, 8192, 8192};
            int yh = image_subpixel_mask - (sy & image_subpixel_mask);
            for (int ty = 0; ty < d; ++ty, yh += image_subpixel_scale) {
                const int wy = w[yh];
                const int py = yl + s + ty;
                int xh = image_subpixel_mask - (sx & image_subpixel_mask);
                if (inside) {
                    const std::uint8_t* p = this->pixel(xl + s, py);
                    for (int tx = 0; tx < d; ++tx, xh += image_subpixel_scale, p += 4) {
                        const int weight = (wy * w[xh] + 8192) >> image_filter_shift;
                        for (int k = 0; k < 4; ++k) fg[k] += p[k] * weight;
                    }
                } else {
                    for (int tx = 0; tx < d; ++tx, xh += image_subpixel_scale)
                        this->add_tap(fg, xl + s + tx, py, (wy * w[xh] + 8192) >> image_filter_shift, bg);
                }
            }
            for (int k = 0; k < 4; ++k) fg[k] >>= image_filter_shift;
            return base::pack_limited(fg);
        });
    }
};

// The affine resampler: when the image is drawn smaller (the transform's scaling above 1 on an
// axis), the filter is stretched by that scaling so that every source pixel under the footprint
// counts. prepare works the stretch out from the interpolator's affine transformer.
template <class Interpolator>
class span_image_resample_rgba_affine : public span_image_filter<Interpolator> {
    using base = span_image_filter<Interpolator>;

public:
    span_image_resample_rgba_affine(typename base::alloc_type& alloc, const rendering_buffer& src,
                                    const rgba8& back_color, Interpolator& inter, const image_filter_lut& filter,
                                    pixel_order order)
        : base(alloc, src, back_color, inter, &filter, order)
    {
    }

    double scale_limit() const { return m_scale_limit; }
    void scale_limit(double v) { m_scale_limit = v; }
    double blur_x() const { return m_blur_x; }
    double blur_y() const { return m_blur_y; }
    void blur(double x, double y)
    {
        m_blur_x = x;
        m_blur_y = y;
    }
    int rx() const { return m_rx; }
    int ry() const { return m_ry; }
    int rx_inv() const { return m_rx_inv; }
    int ry_inv() const { return m_ry_inv; }

    bool prepare(unsigned max_span_len)
    {
        const bool ok = base::prepare(max_span_len);
        double sx, sy;
        this->m_interpolator->transformer().scaling_abs(&sx, &sy);
        m_rx = m_ry = m_rx_inv = m_ry_inv = image_subpixel_scale;
        sx *= m_blur_x;
        sy *= m_blur_y;
        if (sx * sy > m_scale_limit) {
            sx = sx * m_scale_limit / (sx * sy);
            sy = sy * m_scale_limit / (sx * sy);
        }
        stretch(sx, &m_rx, &m_rx_inv);
        stretch(sy, &m_ry, &m_ry_inv);
        return ok;
    }

    rgba8* generate(int x, int y, unsigned len)
    {
        const int d = int(this->m_filter->diameter());
        const int filter_scale = d << image_subpixel_shift;
        const int radius_x = (d * m_rx) >> 1, radius_y = (d * m_ry) >> 1;
        const std::int16_t* w = this->m_filter->weight_array();
        return this->generate_with(x, y, len, [&](int sx, int sy, const int* bg) {
            sx += this->m_dx_int - radius_x;
            sy += this->m_dy_int - radius_y;
            // 64-bit sums: a wide footprint adds many taps.
            std::int64_t fg[4] = {8192, 8192, 8192, 8192};
            std::int64_t total = 0;
            int yl = sy >> image_subpixel_shift;
            int yh = ((image_subpixel_mask - (sy & image_subpixel_mask)) * m_ry_inv) >> image_subpixel_shift;
            const int xl0 = sx >> image_subpixel_shift;
            const int xh0 = ((image_subpixel_mask - (sx & image_subpixel_mask)) * m_rx_inv) >> image_subpixel_shift;
            if (d > 0) {
                do {
                    const int wy = w[yh];
                    int xl = xl0, xh = xh0;
                    do {
                        const int weight = (wy * w[xh] + 8192) >> image_filter_shift;
                        this->add_tap(fg, xl, yl, weight, bg);
                        total += weight;
                        xh += m_rx_inv;
                        ++xl;
                    } while (xh < filter_scale);
                    yh += m_ry_inv;
                    ++yl;
                } while (yh < filter_scale);
            }
            // Weights that cancel out (or no table) leave nothing to divide by: the background.
            if (total <= 0) return base::pack(bg);
            for (int k = 0; k < 4; ++k) fg[k] /= total;
            return base::pack_limited(fg);
        });
    }

private:
    // A scaling above 1 stretches the filter by it (no more than the limit).
    void stretch(double s, int* r, int* r_inv) const
    {
        if (!(s > 1.0001)) return;
        if (s > m_scale_limit) s = m_scale_limit;
        *r = uround(s * image_subpixel_scale);
        *r_inv = uround(image_subpixel_scale / s);
        if (*r_inv < 1) *r_inv = 1;  // a limit set above 512 must not stall the walk
    }

    double m_scale_limit = 200.0;
    double m_blur_x = 1.0;
    double m_blur_y = 1.0;
    int m_rx = image_subpixel_scale;
    int m_ry = image_subpixel_scale;
    int m_rx_inv = image_subpixel_scale;
    int m_ry_inv = image_subpixel_scale;
};

} // namespace ras
