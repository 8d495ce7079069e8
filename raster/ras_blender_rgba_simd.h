// Four-pixels-at-a-time forms of the premultiplied 32-bit blends, bit-exact with blender_rgba_pre.
// The 32-bit pixel formats run their horizontal blend loops through these (SSE2, always present
// on x86-64) and finish the last pixels of a run with the scalar blender.
//
// Why 16-bit lanes are exact: every result is the low 8 bits of (sum >> 8), and bits 8..15 of a
// sum survive its reduction modulo 2^16. The alpha channel's form 255 − (((255 − a) × m) >> 8)
// is the colour form applied to the inverted byte and inverted back, so one multiply serves all
// four channels: invert A, multiply, shift, invert A again.
#pragma once

#include <cstdint>

#include "raster/ras_color_rgba.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ras {

#if defined(__SSE2__)

namespace simd_detail {

// 16-bit lanes of two pixels holding v at the R, G, B positions of Order and a at A.
template <class Order>
inline __m128i lanes_rgb_a(unsigned r, unsigned g, unsigned b, unsigned a)
{
    std::uint16_t l[4];
    l[Order::R] = std::uint16_t(r);
    l[Order::G] = std::uint16_t(g);
    l[Order::B] = std::uint16_t(b);
    l[Order::A] = std::uint16_t(a);
    return _mm_set_epi16(short(l[3]), short(l[2]), short(l[1]), short(l[0]), short(l[3]),
                         short(l[2]), short(l[1]), short(l[0]));
}

template <class Order>
inline __m128i alpha_byte_mask()
{
    return _mm_set1_epi32(int(0xFFu << (8 * Order::A)));
}

} // namespace simd_detail

// One colour over a run at one alpha: the form without coverage (the run's coverage is 255),
// p = ((p × (255 − alpha)) >> 8) + c per colour byte. Processes the run in groups of four pixels,
// advances p and shrinks len by what it did; the caller blends the remaining 0..3 pixels.
template <class Order>
inline void blend_hline_pre_simd(std::uint8_t*& p, int& len, const rgba8& c, unsigned alpha)
{
    if (len < 4) return;
    const __m128i zero = _mm_setzero_si128();
    const __m128i amask = simd_detail::alpha_byte_mask<Order>();
    const __m128i mul = _mm_set1_epi16(short(255 - alpha));
    std::uint8_t cb[4];
    cb[Order::R] = c.r;
    cb[Order::G] = c.g;
    cb[Order::B] = c.b;
    cb[Order::A] = 0;
    int cv;
    __builtin_memcpy(&cv, cb, 4);
    const __m128i add = _mm_set1_epi32(cv);
    for (; len >= 4; len -= 4, p += 16) {
        const __m128i q = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), amask);
        __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), mul), 8);
        __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), mul), 8);
        const __m128i r = _mm_add_epi8(_mm_xor_si128(_mm_packus_epi16(lo, hi), amask), add);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), r);
    }
}

// One colour over a run at one alpha and coverage below 255: the form with coverage,
// p = (p × (255 − alpha) + c × (cover + 1)) >> 8 per colour byte.
template <class Order>
inline void blend_hline_pre_simd(std::uint8_t*& p, int& len, const rgba8& c, unsigned alpha,
                                 unsigned cover)
{
    if (len < 4) return;
    const __m128i zero = _mm_setzero_si128();
    const __m128i amask = simd_detail::alpha_byte_mask<Order>();
    const __m128i mul = _mm_set1_epi16(short(255 - alpha));
    const unsigned k = cover + 1;
    const __m128i add = simd_detail::lanes_rgb_a<Order>(c.r * k, c.g * k, c.b * k, 0);
    for (; len >= 4; len -= 4, p += 16) {
        const __m128i q = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), amask);
        __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), mul);
        __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), mul);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, add), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, add), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_xor_si128(_mm_packus_epi16(lo, hi), amask));
    }
}

// One colour with a coverage byte per pixel: alpha_i = (c.a × (covers[i] + 1)) >> 8 and the form
// with coverage for every pixel. At alpha_i = 255 that form yields exactly the colour with A = 255,
// so the opaque case needs no branch. Advances p, covers and shrinks len like the above.
template <class Order>
inline void blend_solid_hspan_pre_simd(std::uint8_t*& p, int& len, const rgba8& c,
                                       const std::uint8_t*& covers)
{
    if (len < 4) return;
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i amask = simd_detail::alpha_byte_mask<Order>();
    const __m128i ca = _mm_set1_epi16(short(c.a));
    const __m128i m255 = _mm_set1_epi16(255);
    const __m128i col = simd_detail::lanes_rgb_a<Order>(c.r, c.g, c.b, 0);
    for (; len >= 4; len -= 4, p += 16, covers += 4) {
        int cv;
        __builtin_memcpy(&cv, covers, 4);
        // k = cover + 1 per pixel, each repeated over the pixel's four lanes.
        const __m128i k16 = _mm_add_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(cv), zero), one);
        const __m128i kk = _mm_unpacklo_epi16(k16, k16);
        const __m128i k_lo = _mm_unpacklo_epi32(kk, kk);
        const __m128i k_hi = _mm_unpackhi_epi32(kk, kk);
        const __m128i m_lo = _mm_sub_epi16(m255, _mm_srli_epi16(_mm_mullo_epi16(ca, k_lo), 8));
        const __m128i m_hi = _mm_sub_epi16(m255, _mm_srli_epi16(_mm_mullo_epi16(ca, k_hi), 8));

        const __m128i q = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), amask);
        __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), m_lo);
        __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), m_hi);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_mullo_epi16(col, k_lo)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_mullo_epi16(col, k_hi)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_xor_si128(_mm_packus_epi16(lo, hi), amask));
    }
}

#else

// Without SSE2 the scalar loops of the formats do all the work.
template <class Order>
inline void blend_hline_pre_simd(std::uint8_t*&, int&, const rgba8&, unsigned)
{
}
template <class Order>
inline void blend_hline_pre_simd(std::uint8_t*&, int&, const rgba8&, unsigned, unsigned)
{
}
template <class Order>
inline void blend_solid_hspan_pre_simd(std::uint8_t*&, int&, const rgba8&, const std::uint8_t*&)
{
}

#endif

} // namespace ras
