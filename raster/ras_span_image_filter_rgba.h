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
// of half a pixel).
template <class Interpolator>
class span_image_filter : public span_generator<rgba8> {
public:
    using interpolator_type = Interpolator;

    span_image_filter(alloc_type& alloc, const rendering_buffer& src, const rgba8& back_color,
                      Interpolator& inter, const image_filter_lut* filter)
        : span_generator(alloc), m_source(&src), m_back_color(back_color), m_interpolator(&inter), m_filter(filter)
    {
    }

    const rendering_buffer& source_image() const { return *m_source; }
    const rgba8& background_color() const { return m_back_color; }
    void background_color(const rgba8& c) { m_back_color = c; }
    Interpolator& interpolator() const { return *m_interpolator; }
    const image_filter_lut* filter() const { return m_filter; }
    int filter_dx_int() const { return m_dx_int; }
    int filter_dy_int() const { return m_dy_int; }
    double filter_dx_dbl() const { return m_dx_dbl; }
    double filter_dy_dbl() const { return m_dy_dbl; }

protected:
    // Pixel (x, y) of the source; only asked for inside the image.
    const std::uint8_t* pixel(int x, int y) const { return m_source->row(y) + std::ptrdiff_t(x) * 4; }
    int width() const { return int(m_source->width()); }
    int height() const { return int(m_source->height()); }

    // The background's channels at the byte positions of a source pixel.
    void background_bytes(const pixel_order& o, int* bg) const
    {
        bg[o.R] = m_back_color.r;
        bg[o.G] = m_back_color.g;
        bg[o.B] = m_back_color.b;
        bg[o.A] = m_back_color.a;
    }
    static void put(rgba8& c, const pixel_order& o, const int* fg)
    {
        c.r = std::uint8_t(fg[o.R]);
        c.g = std::uint8_t(fg[o.G]);
        c.b = std::uint8_t(fg[o.B]);
        c.a = std::uint8_t(fg[o.A]);
    }
    // Negative sums become 0, then each channel is held to 255 on its own.
    static void limit(int* fg)
    {
        for (int k = 0; k < 4; ++k) fg[k] = fg[k] < 0 ? 0 : fg[k] > 255 ? 255 : fg[k];
    }

    const rendering_buffer* m_source;
    rgba8 m_back_color;
    Interpolator* m_interpolator;
    const image_filter_lut* m_filter;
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
        : base(alloc, src, back_color, inter, nullptr), m_order(order)
    {
    }

    rgba8* generate(int x, int y, unsigned len)
    {
        rgba8* span = this->m_alloc->span();
        this->m_interpolator->begin(x + this->m_dx_dbl, y + this->m_dy_dbl, len);
        const int maxx = this->width() - 1, maxy = this->height() - 1;
        int bg[4];
        this->background_bytes(m_order, bg);
        do {
            int sx, sy;
            this->m_interpolator->coordinates(&sx, &sy);
            const int xl = sx >> image_subpixel_shift, yl = sy >> image_subpixel_shift;
            int fg[4];
            if (xl < 0 || yl < 0 || xl > maxx || yl > maxy) {
                for (int k = 0; k < 4; ++k) fg[k] = bg[k];
            } else {
                const std::uint8_t* p = this->pixel(xl, yl);
                for (int k = 0; k < 4; ++k) fg[k] = p[k];
            }
            this->put(*span++, m_order, fg);
            this->m_interpolator->inc();
        } while (--len);
        return this->m_alloc->span();
    }

private:
    pixel_order m_order;
};

// Bilinear: the four pixels round the sample weighted by the fractions; toward the background
// across the image's edge.
template <class Interpolator>
class span_image_filter_rgba_bilinear : public span_image_filter<Interpolator> {
    using base = span_image_filter<Interpolator>;

public:
    span_image_filter_rgba_bilinear(typename base::alloc_type& alloc, const rendering_buffer& src,
                                    const rgba8& back_color, Interpolator& inter, pixel_order order)
        : base(alloc, src, back_color, inter, nullptr), m_order(order)
    {
    }

    rgba8* generate(int x, int y, unsigned len)
    {
        rgba8* span = this->m_alloc->span();
        this->m_interpolator->begin(x + this->m_dx_dbl, y + this->m_dy_dbl, len);
        const int maxx = this->width() - 1, maxy = this->height() - 1;
        int bg[4];
        this->background_bytes(m_order, bg);
        const pixel_order o = m_order;
        const unsigned shift_r = 8u * o.R, shift_g = 8u * o.G, shift_b = 8u * o.B, shift_a = 8u * o.A;
        for (; len; --len) {
            int sx, sy;
            this->m_interpolator->coordinates(&sx, &sy);
            sx -= this->m_dx_int;
            sy -= this->m_dy_int;
            const int xl = sx >> image_subpixel_shift, yl = sy >> image_subpixel_shift;
            const unsigned fx = unsigned(sx) & image_subpixel_mask, fy = unsigned(sy) & image_subpixel_mask;
            unsigned fg[4];
            if (xl >= 0 && yl >= 0 && xl < maxx && yl < maxy) {
                const std::uint8_t* p0 = this->pixel(xl, yl);
                const std::uint8_t* p1 = this->m_source->next_row(const_cast<std::uint8_t*>(p0));
                const std::uint32_t packed = bilinear_inside(p0, p1, fx, fy);
                span->r = std::uint8_t(packed >> shift_r);
                span->g = std::uint8_t(packed >> shift_g);
                span->b = std::uint8_t(packed >> shift_b);
                span->a = std::uint8_t(packed >> shift_a);
                ++span;
                this->m_interpolator->inc();
                continue;
            } else if (xl < -1 || yl < -1 || xl > maxx || yl > maxy) {
                for (int k = 0; k < 4; ++k) fg[k] = unsigned(bg[k]);
            } else {
                for (int k = 0; k < 4; ++k) fg[k] = 32768u;
                const unsigned w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
                for (int c = 0; c < 4; ++c) {
                    const int cx = xl + (c & 1), cy = yl + (c >> 1);
                    if (cx >= 0 && cx <= maxx && cy >= 0 && cy <= maxy) {
                        const std::uint8_t* p = this->pixel(cx, cy);
                        for (int k = 0; k < 4; ++k) fg[k] += p[k] * w[c];
                    } else {
                        for (int k = 0; k < 4; ++k) fg[k] += unsigned(bg[k]) * w[c];
                    }
                }
                for (int k = 0; k < 4; ++k) fg[k] >>= 16;
            }
            span->r = std::uint8_t(fg[o.R]);
            span->g = std::uint8_t(fg[o.G]);
            span->b = std::uint8_t(fg[o.B]);
            span->a = std::uint8_t(fg[o.A]);
            ++span;
            this->m_interpolator->inc();
        }
        return this->m_alloc->span();
    }

private:
    // The four pixels from p0 (and its right neighbour) and p1 (the pixel below) weighted
    // (256 − fx)(256 − fy), fx(256 − fy), (256 − fx)fy and fx·fy, plus one half, >> 16; the four
    // channels packed in their memory order. Weighting each row first and then the two rows gives
    // the same integers, so the vector form is exact.
    static std::uint32_t bilinear_inside(const std::uint8_t* p0, const std::uint8_t* p1, unsigned fx, unsigned fy)
    {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i wx = _mm_set_epi16(short(fx), short(fx), short(fx), short(fx), short(256 - fx),
                                         short(256 - fx), short(256 - fx), short(256 - fx));
        // Each row: (left × (256 − fx) + right × fx), at most 255 × 256, in 16 bits.
        const __m128i r0 = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)), zero), wx);
        const __m128i r1 = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)), zero), wx);
        const __m128i h0 = _mm_add_epi16(r0, _mm_srli_si128(r0, 8));
        const __m128i h1 = _mm_add_epi16(r1, _mm_srli_si128(r1, 8));
        // The two rows by (256 − fy) and fy, in 32 bits.
        const __m128i wy0 = _mm_set1_epi16(short(256 - fy)), wy1 = _mm_set1_epi16(short(fy));
        const __m128i v0 = _mm_unpacklo_epi16(_mm_mullo_epi16(h0, wy0), _mm_mulhi_epu16(h0, wy0));
        const __m128i v1 = _mm_unpacklo_epi16(_mm_mullo_epi16(h1, wy1), _mm_mulhi_epu16(h1, wy1));
        __m128i sum = _mm_add_epi32(_mm_add_epi32(v0, v1), _mm_set1_epi32(32768));
        sum = _mm_srli_epi32(sum, 16);
        sum = _mm_packs_epi32(sum, sum);
        return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
#else
        const unsigned w0 = (256 - fx) * (256 - fy), w1 = fx * (256 - fy), w2 = (256 - fx) * fy, w3 = fx * fy;
        std::uint32_t packed = 0;
        for (int k = 0; k < 4; ++k)
            packed |= ((32768u + p0[k] * w0 + p0[k + 4] * w1 + p1[k] * w2 + p1[k + 4] * w3) >> 16) << (8 * k);
        return packed;
#endif
    }

    pixel_order m_order;
};

// 2×2 filtered, for tables of diameter 2: like bilinear with the table's weights.
template <class Interpolator>
class span_image_filter_rgba_2x2 : public span_image_filter<Interpolator> {
    using base = span_image_filter<Interpolator>;

public:
    span_image_filter_rgba_2x2(typename base::alloc_type& alloc, const rendering_buffer& src, const rgba8& back_color,
                               Interpolator& inter, const image_filter_lut& filter, pixel_order order)
        : base(alloc, src, back_color, inter, &filter), m_order(order)
    {
    }

    rgba8* generate(int x, int y, unsigned len)
    {
        rgba8* span = this->m_alloc->span();
        this->m_interpolator->begin(x + this->m_dx_dbl, y + this->m_dy_dbl, len);
        const int maxx = this->width() - 1, maxy = this->height() - 1;
        int bg[4];
        this->background_bytes(m_order, bg);
        const std::int16_t* w = this->m_filter->weight_array() + (int(this->m_filter->diameter()) / 2 - 1) * 256;
        do {
            int sx, sy;
            this->m_interpolator->coordinates(&sx, &sy);
            sx -= this->m_dx_int;
            sy -= this->m_dy_int;
            const int xl = sx >> image_subpixel_shift, yl = sy >> image_subpixel_shift;
            const int fx = sx & image_subpixel_mask, fy = sy & image_subpixel_mask;
            unsigned fg[4];
            if (xl < -1 || yl < -1 || xl > maxx || yl > maxy) {
                for (int k = 0; k < 4; ++k) fg[k] = unsigned(bg[k]);
            } else {
                const int wt[4] = {(w[fx + 256] * w[fy + 256] + 8192) >> 14, (w[fx] * w[fy + 256] + 8192) >> 14,
                                   (w[fx + 256] * w[fy] + 8192) >> 14, (w[fx] * w[fy] + 8192) >> 14};
                for (int k = 0; k < 4; ++k) fg[k] = 8192u;
                const bool inside = xl >= 0 && yl >= 0 && xl < maxx && yl < maxy;
                for (int c = 0; c < 4; ++c) {
                    const int cx = xl + (c & 1), cy = yl + (c >> 1);
                    if (inside || (cx >= 0 && cx <= maxx && cy >= 0 && cy <= maxy)) {
                        const std::uint8_t* p = this->pixel(cx, cy);
                        for (int k = 0; k < 4; ++k) fg[k] += unsigned(p[k] * wt[c]);
                    } else {
                        for (int k = 0; k < 4; ++k) fg[k] += unsigned(bg[k] * wt[c]);
                    }
                }
                // Negative weights are taken modulo 2^32 and the sum shifted as unsigned, then
                // held to 255: what a table of non-negative weights never reaches.
                for (int k = 0; k < 4; ++k) {
                    fg[k] >>= image_filter_shift;
                    if (fg[k] > 255) fg[k] = 255;
                }
            }
            int out[4] = {int(fg[0]), int(fg[1]), int(fg[2]), int(fg[3])};
            this->put(*span++, m_order, out);
            this->m_interpolator->inc();
        } while (--len);
        return this->m_alloc->span();
    }

private:
    pixel_order m_order;
};

// General filter of any diameter d: d × d taps from the table round the sample.
template <class Interpolator>
class span_image_filter_rgba : public span_image_filter<Interpolator> {
    using base = span_image_filter<Interpolator>;

public:
    span_image_filter_rgba(typename base::alloc_type& alloc, const rendering_buffer& src, const rgba8& back_color,
                           Interpolator& inter, const image_filter_lut& filter, pixel_order order)
        : base(alloc, src, back_color, inter, &filter), m_order(order)
    {
    }

    rgba8* generate(int x, int y, unsigned len)
    {
        rgba8* span = this->m_alloc->span();
        this->m_interpolator->begin(x + this->m_dx_dbl, y + this->m_dy_dbl, len);
        const int d = int(this->m_filter->diameter());
        const int s = this->m_filter->start();
        const std::int16_t* w = this->m_filter->weight_array();
        const int width = this->width(), height = this->height();
        const int maxx = width + s - 2, maxy = height + s - 2;
        const int maxx2 = width - s - 1, maxy2 = height - s - 1;
        int bg[4];
        this->background_bytes(m_order, bg);
        do {
            int sx, sy;
            this->m_interpolator->coordinates(&sx, &sy);
            sx -= this->m_dx_int;
            sy -= this->m_dy_int;
            const int xl = sx >> image_subpixel_shift, yl = sy >> image_subpixel_shift;
            const int fx = sx & image_subpixel_mask;
            const int fy = sy & image_subpixel_mask;
            int fg[4] = {8192, 8192, 8192, 8192};
            if (d == 0 || xl < s - 1 || yl < s - 1 || xl > maxx2 || yl > maxy2) {
                for (int k = 0; k < 4; ++k) fg[k] = bg[k];
            } else {
                const bool inside = xl >= -s && yl >= -s && xl <= maxx && yl <= maxy;
                int yh = image_subpixel_mask - fy;
                for (int ty = 0; ty < d; ++ty, yh += image_subpixel_scale) {
                    const int wy = w[yh];
                    const int py = yl + s + ty;
                    const bool row_in = py >= 0 && py < height;
                    const std::uint8_t* row = row_in ? this->m_source->row(py) : nullptr;
                    int xh = image_subpixel_mask - fx;
                    for (int tx = 0; tx < d; ++tx, xh += image_subpixel_scale) {
                        const int weight = (wy * w[xh] + 8192) >> image_filter_shift;
                        const int px = xl + s + tx;
                        if (inside || (row_in && px >= 0 && px < width)) {
                            const std::uint8_t* p = row + std::ptrdiff_t(px) * 4;
                            for (int k = 0; k < 4; ++k) fg[k] += p[k] * weight;
                        } else {
                            for (int k = 0; k < 4; ++k) fg[k] += bg[k] * weight;
                        }
                    }
                }
                for (int k = 0; k < 4; ++k) fg[k] >>= image_filter_shift;
                this->limit(fg);
            }
            this->put(*span++, m_order, fg);
            this->m_interpolator->inc();
        } while (--len);
        return this->m_alloc->span();
    }

private:
    pixel_order m_order;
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
        : base(alloc, src, back_color, inter, &filter), m_order(order)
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
        rgba8* span = this->m_alloc->span();
        this->m_interpolator->begin(x + this->m_dx_dbl, y + this->m_dy_dbl, len);
        const int d = int(this->m_filter->diameter());
        const int filter_scale = d << image_subpixel_shift;
        const int radius_x = (d * m_rx) >> 1, radius_y = (d * m_ry) >> 1;
        const std::int16_t* w = this->m_filter->weight_array();
        const int maxx = this->width() - 1, maxy = this->height() - 1;
        int bg[4];
        this->background_bytes(m_order, bg);
        do {
            int sx, sy;
            this->m_interpolator->coordinates(&sx, &sy);
            sx += this->m_dx_int - radius_x;
            sy += this->m_dy_int - radius_y;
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
                    const bool row_in = yl >= 0 && yl <= maxy;
                    const std::uint8_t* row = row_in ? this->m_source->row(yl) : nullptr;
                    do {
                        const int weight = (wy * w[xh] + 8192) >> image_filter_shift;
                        if (row_in && xl >= 0 && xl <= maxx) {
                            const std::uint8_t* p = row + std::ptrdiff_t(xl) * 4;
                            for (int k = 0; k < 4; ++k) fg[k] += p[k] * weight;
                        } else {
                            for (int k = 0; k < 4; ++k) fg[k] += bg[k] * weight;
                        }
                        total += weight;
                        xh += m_rx_inv;
                        ++xl;
                    } while (xh < filter_scale);
                    yh += m_ry_inv;
                    ++yl;
                } while (yh < filter_scale);
            }
            int out[4];
            if (total <= 0) {
                // Weights that cancel out (or no table) leave nothing to divide by.
                for (int k = 0; k < 4; ++k) out[k] = bg[k];
            } else {
                for (int k = 0; k < 4; ++k) {
                    const std::int64_t v = fg[k] / total;
                    out[k] = v < 0 ? 0 : v > 255 ? 255 : int(v);
                }
            }
            this->put(*span++, m_order, out);
            this->m_interpolator->inc();
        } while (--len);
        return this->m_alloc->span();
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

    pixel_order m_order;
    double m_scale_limit = 200.0;
    double m_blur_x = 1.0;
    double m_blur_y = 1.0;
    int m_rx = image_subpixel_scale;
    int m_ry = image_subpixel_scale;
    int m_rx_inv = image_subpixel_scale;
    int m_ry_inv = image_subpixel_scale;
};

} // namespace ras
