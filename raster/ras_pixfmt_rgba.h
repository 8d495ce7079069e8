// The 32-bit pixel formats: R,G,B,A, B,G,R,A, A,R,G,B and A,B,G,R, each plain and premultiplied,
// and the plain format whose byte order is chosen at run time (pixfmt_alpha_blend_rgba). The
// drawing surface binds them to 32-bit bitmaps and layers; the scenes draw through the B,G,R,A
// pair.
#pragma once

#include <cstring>
#include <initializer_list>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/ras_blend_simd.h"
#include "raster/ras_blender_rgba.h"
#include "raster/ras_pixfmt.h"

namespace ras {

// Whole-pixel helpers shared by every 32-bit format; positions come from a compile-time order
// (Order::R) or a run-time pixel_order (o.R) alike.
template <class Ord>
inline uint32_t make_pix32(const Ord& o, unsigned r, unsigned g, unsigned b, unsigned a)
{
    uint8_t q[4];
    q[o.R] = static_cast<uint8_t>(r);
    q[o.G] = static_cast<uint8_t>(g);
    q[o.B] = static_cast<uint8_t>(b);
    q[o.A] = static_cast<uint8_t>(a);
    uint32_t v;
    std::memcpy(&v, q, 4);
    return v;
}
inline void store_pix32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// Writes len colours as they are, step bytes apart.
template <class Ord>
inline void copy_colors_pix32(
    const Ord& o, uint8_t* p, ptrdiff_t step, int len, const rgba8* colors)
{
    for (int i = 0; i < len; ++i, p += step)
        store_pix32(p, make_pix32(o, colors[i].r, colors[i].g, colors[i].b, colors[i].a));
}

// Colour channels become c * a / 255, rounded up through the +255; alpha 0 clears them.
template <class Ord>
inline void premultiply_pix32(const Ord& o, uint8_t* p)
{
    const unsigned a = p[o.A];
    if (a == 0) {
        p[o.R] = p[o.G] = p[o.B] = 0;
        return;
    }
    p[o.R] = static_cast<uint8_t>((p[o.R] * a + 255) >> 8);
    p[o.G] = static_cast<uint8_t>((p[o.G] * a + 255) >> 8);
    p[o.B] = static_cast<uint8_t>((p[o.B] * a + 255) >> 8);
}

// Colour channels become c * 255 / a, truncated and limited to 255; alpha 0 clears them.
template <class Ord>
inline void demultiply_pix32(const Ord& o, uint8_t* p)
{
    const unsigned a = p[o.A];
    if (a == 0) {
        p[o.R] = p[o.G] = p[o.B] = 0;
        return;
    }
    auto div = [a](unsigned c) {
        const unsigned v = c * 255u / a;
        return static_cast<uint8_t>(v > 255 ? 255 : v);
    };
    p[o.R] = div(p[o.R]);
    p[o.G] = div(p[o.G]);
    p[o.B] = div(p[o.B]);
}

#if defined(__SSE2__)
// Four contiguous pixels of a colour span at once, each with its own colour and coverage, for the
// plain blenders: as copy_or_blend_pix with a coverage, a pixel becomes its colour made opaque when
// (a * (cover + 1)) >> 8 is 255, else p (256 - alpha) + c alpha in each byte (c = 256 in the alpha
// byte, see blend_lanes), which leaves the pixel as it is at alpha 0. The sums stay below 2^16.
template <class Order>
inline void blend_color_plain_x4(uint8_t* p, const rgba8* colors, const uint8_t* covers)
{
    alignas(16) uint32_t opq[4];
    uint16_t al[4];
    for (int j = 0; j < 4; ++j) {
        const rgba8& c = colors[j];
        opq[j] = make_pix32(Order{}, c.r, c.g, c.b, 255);
        al[j] = static_cast<uint16_t>((c.a * (covers[j] + 1u)) >> 8);
    }
    const __m128i o4 = _mm_load_si128(reinterpret_cast<const __m128i*>(opq));
    if ((al[0] & al[1] & al[2] & al[3]) == 255) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), o4);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    alignas(16) uint16_t one_a[8] = {};
    one_a[Order::A] = one_a[4 + Order::A] = 1;
    const __m128i is_a = _mm_load_si128(reinterpret_cast<const __m128i*>(one_a));
    auto two = [&](__m128i opq16, __m128i px16, __m128i alpha) {
        const __m128i col = _mm_add_epi16(opq16, is_a);  // 255 + 1 in the alpha lanes
        __m128i r = _mm_add_epi16(_mm_slli_epi16(px16, 8), _mm_mullo_epi16(_mm_sub_epi16(col, px16), alpha));
        r = _mm_srli_epi16(r, 8);
        const __m128i opaque = _mm_cmpeq_epi16(alpha, _mm_set1_epi16(255));
        return _mm_or_si128(_mm_andnot_si128(opaque, r), _mm_and_si128(opaque, opq16));
    };
    const __m128i a_lo = _mm_set_epi16(short(al[1]), short(al[1]), short(al[1]), short(al[1]), short(al[0]),
        short(al[0]), short(al[0]), short(al[0]));
    const __m128i a_hi = _mm_set_epi16(short(al[3]), short(al[3]), short(al[3]), short(al[3]), short(al[2]),
        short(al[2]), short(al[2]), short(al[2]));
    const __m128i lo = two(_mm_unpacklo_epi8(o4, zero), _mm_unpacklo_epi8(px, zero), a_lo);
    const __m128i hi = two(_mm_unpackhi_epi8(o4, zero), _mm_unpackhi_epi8(px, zero), a_hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
}
#endif

// One implementation for the eight fixed-order 32-bit formats: Order fixes the byte positions at
// compile time, Blender chooses plain or premultiplied arithmetic.
template <class Order, class Blender>
class pixfmt_rgba : public pixfmt_base<pixfmt_rgba<Order, Blender>, 4> {
public:
    using order_type = Order;
    using blender_type = Blender;
    static constexpr bool premultiplied = Blender::premultiplied;

    using base = pixfmt_base<pixfmt_rgba, 4>;
    using base::base;
    using base::pix_ptr;
    static pixfmt_rgba bind(const pixfmt& rec)
    {
        pixfmt_rgba f(*rec.rbuf());
        f.set_apply(rec.apply());
        return f;
    }
    static constexpr pixel_order order() { return Order::value(); }

    static void copy_or_blend_pix(uint8_t* p, unsigned cr, unsigned cg, unsigned cb, unsigned alpha)
    {
        if (alpha == 0) return;
        if (alpha == 255)
            store_pix32(p, make_pix32(Order{}, cr, cg, cb, 255));
        else
            Blender::template blend_pix<Order>(p, cr, cg, cb, alpha);
    }
    static void copy_or_blend_pix(
        uint8_t* p, unsigned cr, unsigned cg, unsigned cb, unsigned alpha, unsigned cover)
    {
        if (cover == 255) {
            copy_or_blend_pix(p, cr, cg, cb, alpha);
            return;
        }
        if (alpha == 0) return;
        alpha = (alpha * (cover + 1)) >> 8;
        if (alpha == 255)
            store_pix32(p, make_pix32(Order{}, cr, cg, cb, 255));
        else
            Blender::template blend_pix<Order>(p, cr, cg, cb, alpha, cover);
    }

    void copy_pixel(int x, int y, const rgba8& c)
    {
        store_pix32(pix_ptr(x, y), make_pix32(Order{}, c.r, c.g, c.b, c.a));
    }
    void blend_pixel(int x, int y, const rgba8& c, uint8_t cover)
    {
        copy_or_blend_pix(pix_ptr(x, y), c.r, c.g, c.b, c.a, cover);
    }
    rgba8 pixel(int x, int y) const
    {
        const uint8_t* p = pix_ptr(x, y);
        return rgba8::construct_rgba(p[Order::R], p[Order::G], p[Order::B], p[Order::A]);
    }

    // The fixed-order formats read the source pixels at their own positions.
    template <class Src>
    void blend_from(const Src&, const uint8_t* psrc, int xdst, int ydst, int xsrc, int /*ysrc*/,
        int len, uint8_t cover)
    {
        blend_from_order(Order{}, psrc, xdst, ydst, xsrc, len, cover);
    }
    // Source pixels 4 bytes apart, read at the positions of so (walk: see blend_from_walk).
    template <class SrcOrder>
    void blend_from_order(const SrcOrder& so, const uint8_t* psrc, int xdst, int ydst, int xsrc,
        int len, unsigned cover)
    {
        if (len <= 0) return;
        uint8_t* p = pix_ptr(xdst, ydst);
        const ptrdiff_t step = this->blend_from_walk(psrc, p, xdst, xsrc, len);
        for (int i = 0; i < len; ++i, psrc += step, p += step) {
            if (cover == 255)
                copy_or_blend_pix(p, psrc[so.R], psrc[so.G], psrc[so.B], psrc[so.A]);
            else
                copy_or_blend_pix(p, psrc[so.R], psrc[so.G], psrc[so.B], psrc[so.A], cover);
        }
    }

    // Source bytes act as coverage of one colour: cover' = (byte * cover + 255) >> 8, blended as
    // blend_solid_run does, in runs. A shadow's mask is mostly empty around its shape, and for the
    // plain blenders a cover of 0 leaves the pixel as it is (alpha 0 into blend_channel gives p
    // back), so runs of zero bytes are passed over; the premultiplied blenders still add to the
    // alpha at cover 0 and see every byte.
    template <class Src>
    void blend_from_color(const Src& from, const rgba8& color, int xdst, int ydst, int xsrc,
        int ysrc, int len, uint8_t cover)
    {
        if (color.a == 0 || len <= 0) return;
        const uint8_t* src = from.row_ptr(ysrc);
        if (!src) return;
        const ptrdiff_t sstep = from.pix_width();
        src += ptrdiff_t(xsrc) * sstep;
        uint8_t* p = pix_ptr(xdst, ydst);
        if (cover == 255 && sstep == 1) {
            // At full cover (byte * 255 + 255) >> 8 is the byte itself: the mask row serves as
            // the covers. Zero bytes inside a run are blended (harmlessly); only runs of them are
            // looked for, eight bytes at a time.
            int i = 0;
            while (i < len) {
                int j = len;
                if constexpr (!Blender::premultiplied) {
                    i = skip_zero_bytes(src, i, len);
                    j = next_zero_byte(src, i, len);
                }
                blend_solid_run(p + ptrdiff_t(i) * 4, 4, j - i, color, src + i);
                i = j;
            }
            return;
        }
        constexpr int chunk = 256;
        uint8_t covers[chunk];
        int i = 0;
        while (i < len) {
            if constexpr (!Blender::premultiplied) {
                while (i < len && src[i * sstep] == 0) ++i;
            }
            int n = 0;
            for (; n < chunk && i + n < len; ++n) {
                const unsigned byte = src[(i + n) * sstep];
                if (!Blender::premultiplied && byte == 0) break;
                covers[n] = static_cast<uint8_t>((byte * cover + 255) >> 8);
            }
            blend_solid_run(p + ptrdiff_t(i) * 4, 4, n, color, covers);
            i += n;
        }
    }
    // Source bytes index a colour table.
    template <class Src>
    void blend_from_lut(const Src& from, const rgba8* lut, int xdst, int ydst, int xsrc, int ysrc,
        int len, uint8_t cover)
    {
        this->for_each_mask_byte(from, xdst, ydst, xsrc, ysrc, len, [&](uint8_t* p, unsigned byte) {
            const rgba8& e = lut[byte];
            copy_or_blend_pix(p, e.r, e.g, e.b, e.a, cover);
        });
    }

    void gamma_dir_apply(uint8_t* p) const { this->apply_gamma(Order{}, false, p); }
    void gamma_inv_apply(uint8_t* p) const { this->apply_gamma(Order{}, true, p); }
    static void premultiply(uint8_t* p) { premultiply_pix32(Order{}, p); }
    static void demultiply(uint8_t* p) { demultiply_pix32(Order{}, p); }

    // The runs behind the line and span routines: len pixels from p on, step bytes apart.
    void copy_run(uint8_t* p, ptrdiff_t step, int len, const rgba8& c)
    {
        fill_run(p, step, len, make_pix32(Order{}, c.r, c.g, c.b, c.a));
    }
    // Exactly len pixels are written in every branch, also when the scaled alpha comes out as 0.
    // At one alpha the blend is the same for every pixel: see blend_lanes. Contiguous runs of two
    // pixels or more go to the vector kernel (ras_blend_simd.h), which computes the same lanes.
    void blend_run(uint8_t* p, ptrdiff_t step, int len, const rgba8& c, unsigned cover)
    {
        if (c.a == 0) return;
        const unsigned alpha = (c.a * (cover + 1)) >> 8;
        if (alpha == 255) {
            fill_run(p, step, len, make_pix32(Order{}, c.r, c.g, c.b, c.a));
            return;
        }
        const blend_lanes l = blend_lanes::of<Order, Blender>(c.r, c.g, c.b, alpha, cover);
        if (step == 4 && len >= 2)
            blend_lanes_span(p, len, l.m, l.k);
        else
            l.apply(p, step, len);
    }
    // Alpha changes per pixel; each pixel is either the opaque colour or its blend_lanes form.
    // Contiguous runs of three pixels or more go to the vector kernel (ras_blend_simd.h).
    void blend_solid_run(uint8_t* p, ptrdiff_t step, int len, const rgba8& c, const uint8_t* covers)
    {
        if (c.a == 0) return;
        if (step == 4 && len >= 3) {
            blend_cover_span(p, len, cover_lanes(c), covers);
            return;
        }
        uint8_t opaque[4];
        store_pix32(opaque, make_pix32(Order{}, c.r, c.g, c.b, 255));
        for (int i = 0; i < len; ++i, p += step) {
            const unsigned cover = covers[i];
            const unsigned alpha = (c.a * (cover + 1)) >> 8;
            const blend_lanes l = blend_lanes::of<Order, Blender>(c.r, c.g, c.b, alpha, cover);
            for (int j = 0; j < 4; ++j)
                p[j] = alpha == 255 ? opaque[j] : blend_lanes::lane(p[j], l.m, l.k[j]);
        }
    }
    void copy_color_run(uint8_t* p, ptrdiff_t step, int len, const rgba8* colors)
    {
        copy_colors_pix32(Order{}, p, step, len, colors);
    }
    void blend_color_run(uint8_t* p, ptrdiff_t step, int len, const rgba8* colors,
        const uint8_t* covers, unsigned cover)
    {
        // A gradient's or a picture's inside: runs of opaque colours at full coverage are copied by
        // the vector kernel, eight at a time; the pixels it leaves are blended as before.
        static constexpr opaque_copy_masks pos = make_opaque_copy_masks(
            uint8_t(Order::R), uint8_t(Order::G), uint8_t(Order::B), uint8_t(Order::A));
        if (covers) {
            int i = 0;
            // (A run that starts translucent, such as a translucent gradient's, keeps the plain
            // loop.)
            if (step == 4 && len > 0 && colors[0].a == 255) {
                while (i < len) {
                    if (colors[i].a == 255 && covers[i] == 255)
                        i += copy_opaque_colors(p + 4 * i, colors + i, len - i, pos, covers + i);
                    const int stop = i + 8 < len ? i + 8 : len;
#if defined(__SSE2__)
                    if constexpr (!Blender::premultiplied)
                        for (; i + 4 <= stop; i += 4)
                            blend_color_plain_x4<Order>(p + 4 * i, colors + i, covers + i);
#endif
                    for (; i < stop; ++i)
                        copy_or_blend_pix(p + 4 * i, colors[i].r, colors[i].g, colors[i].b,
                            colors[i].a, covers[i]);
                }
                return;
            }
            if constexpr (!Blender::premultiplied) {
                if (step == 4) {
                    i = blend_colors_plain(p, colors, len, pos, covers);
                    p += 4 * i;
                }
            }
#if defined(__SSE2__)
            if constexpr (!Blender::premultiplied) {
                if (step == 4)
                    for (; i + 4 <= len; i += 4, p += 16)
                        blend_color_plain_x4<Order>(p, colors + i, covers + i);
            }
#endif
            for (; i < len; ++i, p += step)
                copy_or_blend_pix(p, colors[i].r, colors[i].g, colors[i].b, colors[i].a, covers[i]);
        } else if (cover == 255 && step == 4) {
            for (int i = 0; i < len;) {
                if (colors[i].a == 255)
                    i += copy_opaque_colors(p + 4 * i, colors + i, len - i, pos, nullptr);
                for (const int stop = i + 8 < len ? i + 8 : len; i < stop; ++i)
                    copy_or_blend_pix(
                        p + 4 * i, colors[i].r, colors[i].g, colors[i].b, colors[i].a);
            }
        } else {
            for (int i = 0; i < len; ++i, p += step)
                copy_or_blend_pix(p, colors[i].r, colors[i].g, colors[i].b, colors[i].a, cover);
        }
    }

    // The blends of colour c (alpha above 0) at coverage with their constants made once, for a
    // sweep that blends a whole shape in one colour: the bytes of blend_solid_hspan and blend_hline.
    static solid_cover_blender<Blender::premultiplied> solid_blender(const rgba8& c)
    {
        return solid_cover_blender<Blender::premultiplied>(cover_lanes(c));
    }

private:
    // The constants of blend_cover_span for colour c (alpha above 0), by byte position.
    static cover_span_lanes cover_lanes(const rgba8& c)
    {
        cover_span_lanes s;
        s.col[Order::R] = c.r;
        s.col[Order::G] = c.g;
        s.col[Order::B] = c.b;
        s.col[Order::A] = Blender::premultiplied ? 255 : 256;
        store_pix32(s.opq, make_pix32(Order{}, c.r, c.g, c.b, 255));
        s.alpha_pos = static_cast<uint8_t>(Order::A);
        s.premultiplied = Blender::premultiplied;
        s.ca = c.a;
        return s;
    }
    // The first position from i on whose byte is not 0 (len when there is none).
    static int skip_zero_bytes(const uint8_t* b, int i, int len)
    {
        for (uint64_t w; i + 8 <= len; i += 8) {
            std::memcpy(&w, b + i, 8);
            if (w != 0) break;
        }
        while (i < len && b[i] == 0) ++i;
        return i;
    }
    // The first position from i on whose byte is 0 (len when there is none).
    static int next_zero_byte(const uint8_t* b, int i, int len)
    {
        constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
        for (uint64_t w; i + 8 <= len; i += 8) {
            std::memcpy(&w, b + i, 8);
            if (((w - ones) & ~w & highs) != 0) break;  // some byte of w is 0
        }
        while (i < len && b[i] != 0) ++i;
        return i;
    }
    static void fill_run(uint8_t* p, ptrdiff_t step, int len, uint32_t v)
    {
        for (int i = 0; i < len; ++i, p += step) store_pix32(p, v);
    }
};

using pixfmt_rgba32_t = pixfmt_rgba<order_rgba, blender_rgba>;
using pixfmt_bgra32_t = pixfmt_rgba<order_bgra, blender_rgba>;
using pixfmt_argb32_t = pixfmt_rgba<order_argb, blender_rgba>;
using pixfmt_abgr32_t = pixfmt_rgba<order_abgr, blender_rgba>;
using pixfmt_rgba32_pre_t = pixfmt_rgba<order_rgba, blender_rgba_pre>;
using pixfmt_bgra32_pre_t = pixfmt_rgba<order_bgra, blender_rgba_pre>;
using pixfmt_argb32_pre_t = pixfmt_rgba<order_argb, blender_rgba_pre>;
using pixfmt_abgr32_pre_t = pixfmt_rgba<order_abgr, blender_rgba_pre>;

// The plain 32-bit format with its byte order chosen at run time. Copies and reads use the given
// positions; every blend goes to the fixed-order plain format picked by the R position (0 R,G,B,A,
// 1 A,R,G,B, 2 B,G,R,A, 3 A,B,G,R), so only those four orders blend as named. An order whose R
// position is above 3 blends nothing.
class pixfmt_alpha_blend_rgba_t : public pixfmt_base<pixfmt_alpha_blend_rgba_t, 4> {
public:

    pixfmt_alpha_blend_rgba_t(rendering_buffer& rb, pixel_order order)
        : pixfmt_base(rb), m_order(order)
    {
    }
    static pixfmt_alpha_blend_rgba_t bind(const pixfmt& rec)
    {
        pixfmt_alpha_blend_rgba_t f(*rec.rbuf(), rec.order());
        f.set_apply(rec.apply());
        return f;
    }
    pixel_order order() const { return m_order; }

    void copy_pixel(int x, int y, const rgba8& c) { copy_hline(x, y, 1, c); }
    void blend_pixel(int x, int y, const rgba8& c, uint8_t cover)
    {
        with_blender([&](auto f) { f.blend_pixel(x, y, c, cover); });
    }
    // A row without an address reads as the zero colour.
    rgba8 pixel(int x, int y) const
    {
        const uint8_t* p = m_rbuf->row_ptr(x, y, 1);
        if (!p) return rgba8();
        p += ptrdiff_t(x) * 4;
        return rgba8::construct_rgba(p[m_order.R], p[m_order.G], p[m_order.B], p[m_order.A]);
    }

    void copy_hline(int x, int y, int len, const rgba8& c)
    {
        const uint32_t v = make_pix32(m_order, c.r, c.g, c.b, c.a);
        uint8_t* p = m_rbuf->row_ptr(x, y, unsigned(len)) + ptrdiff_t(x) * 4;
        for (int i = 0; i < len; ++i, p += 4) store_pix32(p, v);
    }
    void copy_vline(int x, int y, int len, const rgba8& c)
    {
        const uint32_t v = make_pix32(m_order, c.r, c.g, c.b, c.a);
        for (int i = 0; i < len; ++i)
            store_pix32(m_rbuf->row_ptr(x, y + i, 1) + ptrdiff_t(x) * 4, v);
    }
    void blend_hline(int x, int y, int len, const rgba8& c, uint8_t cover)
    {
        with_blender([&](auto f) { f.blend_hline(x, y, len, c, cover); });
    }
    void blend_vline(int x, int y, int len, const rgba8& c, uint8_t cover)
    {
        with_blender([&](auto f) { f.blend_vline(x, y, len, c, cover); });
    }
    void blend_solid_hspan(int x, int y, int len, const rgba8& c, const uint8_t* covers)
    {
        with_blender([&](auto f) { f.blend_solid_hspan(x, y, len, c, covers); });
    }
    void blend_solid_vspan(int x, int y, int len, const rgba8& c, const uint8_t* covers)
    {
        with_blender([&](auto f) { f.blend_solid_vspan(x, y, len, c, covers); });
    }
    void copy_color_hspan(int x, int y, int len, const rgba8* colors)
    {
        copy_colors_pix32(
            m_order, m_rbuf->row_ptr(x, y, unsigned(len)) + ptrdiff_t(x) * 4, 4, len, colors);
    }
    void copy_color_vspan(int x, int y, int len, const rgba8* colors)
    {
        for (int i = 0; i < len; ++i)
            store_pix32(m_rbuf->row_ptr(x, y + i, 1) + ptrdiff_t(x) * 4,
                make_pix32(m_order, colors[i].r, colors[i].g, colors[i].b, colors[i].a));
    }
    void blend_color_hspan(
        int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover)
    {
        with_blender([&](auto f) { f.blend_color_hspan(x, y, len, colors, covers, cover); });
    }
    void blend_color_vspan(
        int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover)
    {
        with_blender([&](auto f) { f.blend_color_vspan(x, y, len, colors, covers, cover); });
    }
    // Unlike the fixed-order formats, the source pixels are read in the source format's order.
    template <class Src>
    void blend_from(const Src& from, const uint8_t* psrc, int xdst, int ydst, int xsrc,
        int /*ysrc*/, int len, uint8_t cover)
    {
        const pixel_order so = from.order();
        with_blender([&](auto f) { f.blend_from_order(so, psrc, xdst, ydst, xsrc, len, cover); });
    }
    template <class Src>
    void blend_from_color(const Src& from, const rgba8& color, int xdst, int ydst, int xsrc,
        int ysrc, int len, uint8_t cover)
    {
        with_blender(
            [&](auto f) { f.blend_from_color(from, color, xdst, ydst, xsrc, ysrc, len, cover); });
    }
    template <class Src>
    void blend_from_lut(const Src& from, const rgba8* lut, int xdst, int ydst, int xsrc, int ysrc,
        int len, uint8_t cover)
    {
        with_blender(
            [&](auto f) { f.blend_from_lut(from, lut, xdst, ydst, xsrc, ysrc, len, cover); });
    }

    void gamma_dir_apply(uint8_t* p) const { apply_gamma(m_order, false, p); }
    void gamma_inv_apply(uint8_t* p) const { apply_gamma(m_order, true, p); }
    void premultiply(uint8_t* p) const { premultiply_pix32(m_order, p); }
    void demultiply(uint8_t* p) const { demultiply_pix32(m_order, p); }

private:
    // Dispatch once per call to the plain fixed-order format picked by the R position.
    template <class F>
    void with_blender(F&& f) const
    {
        switch (m_order.R) {
        case 0: f(pixfmt_rgba32_t(*m_rbuf)); break;
        case 1: f(pixfmt_argb32_t(*m_rbuf)); break;
        case 2: f(pixfmt_bgra32_t(*m_rbuf)); break;
        case 3: f(pixfmt_abgr32_t(*m_rbuf)); break;
        default: break;
        }
    }

    pixel_order m_order;
};

// Set-up routines: bind pixf to rbuf with the routines of one 32-bit format.
void pixfmt_rgba32(pixfmt& pixf, rendering_buffer& rbuf);
void pixfmt_bgra32(pixfmt& pixf, rendering_buffer& rbuf);
void pixfmt_argb32(pixfmt& pixf, rendering_buffer& rbuf);
void pixfmt_abgr32(pixfmt& pixf, rendering_buffer& rbuf);
void pixfmt_rgba32_pre(pixfmt& pixf, rendering_buffer& rbuf);
void pixfmt_bgra32_pre(pixfmt& pixf, rendering_buffer& rbuf);
void pixfmt_argb32_pre(pixfmt& pixf, rendering_buffer& rbuf);
void pixfmt_abgr32_pre(pixfmt& pixf, rendering_buffer& rbuf);
void pixfmt_alpha_blend_rgba(pixfmt& pixf, rendering_buffer& rbuf, pixel_order order);

} // namespace ras
