// The SSE2, AVX2 and AVX-512 kernels of the 32-bit solid blends and the choice between them.
#include "raster/ras_blend_simd.h"

#include <cstring>

#include "raster/ras_color_rgba.h"

#if RAS_BLEND_X86
#include <immintrin.h>
#endif

namespace ras {

using namespace blend_simd_detail;

namespace {

// The blend of one pixel, as the scalar blenders compute it.
inline void lanes_pixel(uint8_t* q, unsigned m, const uint16_t k[4])
{
    for (int j = 0; j < 4; ++j) q[j] = static_cast<uint8_t>(static_cast<uint16_t>(q[j] * m + k[j]) >> 8);
}

inline void cover_pixel(uint8_t* q, unsigned cover, const cover_span_lanes& s)
{
    uint16_t k[4];
    unsigned m;
    if (cover_lanes_at(s, cover, m, k)) lanes_pixel(q, m, k);
    else std::memcpy(q, s.opq, 4);
}

void lanes_scalar(uint8_t* p, int len, unsigned m, const uint16_t k[4])
{
    for (int i = 0; i < len; ++i, p += 4) lanes_pixel(p, m, k);
}

void cover_scalar(uint8_t* p, int len, const cover_span_lanes& s, const uint8_t* covers)
{
    for (int i = 0; i < len; ++i, p += 4) cover_pixel(p, covers[i], s);
}

#if RAS_BLEND_X86

// ---- SSE2: four pixels, two per register of 16-bit lanes ----

void lanes_sse2(uint8_t* p, int len, unsigned m, const uint16_t k[4])
{
    const __m128i vm = _mm_set1_epi16(short(m));
    const __m128i vk = lanes_pattern_128(k);
    int i = 0;
    for (; i + 4 <= len; i += 4, p += 16) lanes_x4(p, vm, vk);
    lanes_scalar(p, len - i, m, k);
}

template <bool Pre>
void cover_sse2(uint8_t* p, int len, const cover_span_lanes& s, const uint8_t* covers)
{
    int i = 0;
    if (len >= 4) {
        const cover_consts_128 c(s);
        for (; i + 4 <= len; i += 4) cover_x4<Pre>(c, p + 4 * i, covers + i);
    }
    cover_scalar(p + 4 * i, len - i, s, covers + i);
}

// ---- AVX2: eight pixels, four per register. The in-lane unpacks put pixels 0, 1, 4, 5 in the low
// register and 2, 3, 6, 7 in the high one; the pack puts them back in order. ----

[[gnu::target("avx2")]] inline __m256i lanes_pattern_256(const uint16_t v[4])
{
    const __m128i h = lanes_pattern_128(v);
    return _mm256_broadcastsi128_si256(h);
}

[[gnu::target("avx2")]] void lanes_avx2(uint8_t* p, int len, unsigned m, const uint16_t k[4])
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i vm = _mm256_set1_epi16(short(m));
    const __m256i vk = lanes_pattern_256(k);
    int i = 0;
    for (; i + 8 <= len; i += 8, p += 32) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i lo = _mm256_unpacklo_epi8(px, zero);
        __m256i hi = _mm256_unpackhi_epi8(px, zero);
        lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(lo, vm), vk), 8);
        hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(hi, vm), vk), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_packus_epi16(lo, hi));
    }
    // The last one to seven pixels through the narrow kernel: a masked load and store costs more on
    // some processors than the pixels it saves.
    if (i < len) lanes_sse2(p, len - i, m, k);
}

struct cover_consts_256 {
    __m256i col, opq, is_a, ca, opq8, spread_lo, spread_hi;
    bool opaque_colour;
    cover_consts_128 narrow;  // for the tail
    [[gnu::target("avx2")]] explicit cover_consts_256(const cover_span_lanes& s) : narrow(s)
    {
        const cover_consts_128& c = narrow;
        col = _mm256_broadcastsi128_si256(c.col);
        opq = _mm256_broadcastsi128_si256(c.opq);
        is_a = _mm256_broadcastsi128_si256(c.is_a);
        ca = _mm256_broadcastsi128_si256(c.ca);
        opq8 = _mm256_broadcastsi128_si256(c.opq4);
        opaque_colour = c.opaque_colour;
        // Byte shuffles of the eight covers (present in both halves) into 16-bit lanes, four lanes
        // per pixel: pixels 0, 1 | 4, 5 for the low register, 2, 3 | 6, 7 for the high one.
        // -1 selects a zero byte.
        const char z = -1;
        spread_lo = _mm256_setr_epi8(0, z, 0, z, 0, z, 0, z, 1, z, 1, z, 1, z, 1, z,  //
                                     4, z, 4, z, 4, z, 4, z, 5, z, 5, z, 5, z, 5, z);
        spread_hi = _mm256_setr_epi8(2, z, 2, z, 2, z, 2, z, 3, z, 3, z, 3, z, 3, z,  //
                                     6, z, 6, z, 6, z, 6, z, 7, z, 7, z, 7, z, 7, z);
    }
};

template <bool Pre>
[[gnu::target("avx2")]] inline __m256i cover_pixels_256(const cover_consts_256& c, __m256i px, __m256i cov)
{
    const __m256i cov1 = _mm256_add_epi16(cov, _mm256_set1_epi16(1));
    const __m256i alpha = _mm256_srli_epi16(_mm256_mullo_epi16(c.ca, cov1), 8);
    __m256i r;
    if constexpr (Pre) {
        const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha);
        const __m256i a2 = _mm256_add_epi16(alpha, _mm256_set1_epi16(2));
        const __m256i f = _mm256_blendv_epi8(cov1, a2, c.is_a);
        r = _mm256_add_epi16(_mm256_mullo_epi16(px, inv), _mm256_mullo_epi16(c.col, f));
    } else {
        const __m256i d = _mm256_sub_epi16(c.col, px);
        r = _mm256_add_epi16(_mm256_slli_epi16(px, 8), _mm256_mullo_epi16(d, alpha));
    }
    r = _mm256_srli_epi16(r, 8);
    const __m256i opaque = _mm256_cmpeq_epi16(alpha, _mm256_set1_epi16(255));
    return _mm256_blendv_epi8(r, c.opq, opaque);
}

template <bool Pre>
[[gnu::target("avx2")]] inline __m256i cover_x8(const cover_consts_256& c, __m256i px, std::uint64_t c8)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i cv = _mm256_set1_epi64x(static_cast<long long>(c8));
    const __m256i lo = cover_pixels_256<Pre>(c, _mm256_unpacklo_epi8(px, zero), _mm256_shuffle_epi8(cv, c.spread_lo));
    const __m256i hi = cover_pixels_256<Pre>(c, _mm256_unpackhi_epi8(px, zero), _mm256_shuffle_epi8(cv, c.spread_hi));
    return _mm256_packus_epi16(lo, hi);
}

template <bool Pre>
[[gnu::target("avx2")]] void cover_avx2(uint8_t* p, int len, const cover_span_lanes& s, const uint8_t* covers)
{
    // Under eight pixels (glyph rows, small shapes) the masked load and store cost more than they
    // save: the four-pixel kernel takes them.
    if (len < 8) {
        cover_sse2<Pre>(p, len, s, covers);
        return;
    }
    const cover_consts_256 c(s);
    int i = 0;
    for (; i + 8 <= len; i += 8) {
        uint8_t* q = p + 4 * i;
        std::uint64_t c8;
        std::memcpy(&c8, covers + i, 8);
        if (c.opaque_colour && c8 == ~std::uint64_t(0)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), c.opq8);
            continue;
        }
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), cover_x8<Pre>(c, px, c8));
    }
    // The last one to seven pixels: four through the narrow kernel, the rest one by one (a masked
    // load and store of the wide kernel costs more than the pixels it saves).
    if (i + 4 <= len) {
        cover_x4<Pre>(c.narrow, p + 4 * i, covers + i);
        i += 4;
    }
    cover_scalar(p + 4 * i, len - i, s, covers + i);
}

// ---- AVX-512BW: sixteen pixels, the AVX2 kernels' lane order in each 128-bit quarter. ----

#define RAS_AVX512 gnu::target("avx512f,avx512bw,avx512vl,avx2")

// A 128-bit value in all four quarters. (The unmasked broadcast starts from an undefined register,
// which GCC 12 reports as uninitialised; the zero-masked one does not.)
[[RAS_AVX512]] inline __m512i quarters(__m128i v) { return _mm512_maskz_broadcast_i32x4(0xFFFF, v); }

[[RAS_AVX512]] inline __m512i lanes_x16(__m512i px, __m512i vm, __m512i vk, __m512i zero)
{
    __m512i lo = _mm512_unpacklo_epi8(px, zero);
    __m512i hi = _mm512_unpackhi_epi8(px, zero);
    lo = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(lo, vm), vk), 8);
    hi = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(hi, vm), vk), 8);
    return _mm512_packus_epi16(lo, hi);
}

[[RAS_AVX512]] void lanes_avx512(uint8_t* p, int len, unsigned m, const uint16_t k[4])
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i vm = _mm512_set1_epi16(short(m));
    const __m512i vk = quarters(lanes_pattern_128(k));
    int i = 0;
    for (; i + 16 <= len; i += 16, p += 64) _mm512_storeu_si512(p, lanes_x16(_mm512_loadu_si512(p), vm, vk, zero));
    // The last one to fifteen pixels in one masked step: the masked-off pixels are neither read
    // nor written.
    if (i < len) {
        const __mmask16 rest = __mmask16((1u << (len - i)) - 1);
        _mm512_mask_storeu_epi32(p, rest, lanes_x16(_mm512_maskz_loadu_epi32(rest, p), vm, vk, zero));
    }
}

// Byte shuffles of the sixteen covers (present in every quarter) into 16-bit lanes: quarter q
// takes pixels 4q, 4q + 1 into the low register and 4q + 2, 4q + 3 into the high one. Made
// once, not per span.
struct spread_512 {
    alignas(64) char lo[64];
    alignas(64) char hi[64];
    constexpr spread_512() : lo(), hi()
    {
        for (int q = 0; q < 4; ++q) {
            for (int b = 0; b < 16; ++b) {
                const int pixel = 4 * q + b / 8;
                lo[16 * q + b] = b % 2 ? char(-1) : char(pixel);
                hi[16 * q + b] = b % 2 ? char(-1) : char(pixel + 2);
            }
        }
    }
};
constexpr spread_512 spread_tables{};

struct cover_consts_512 {
    __m512i col, opq, ca, opq16, spread_lo, spread_hi;
    __mmask32 is_a;
    bool opaque_colour;
    [[RAS_AVX512]] explicit cover_consts_512(const cover_span_lanes& s)
    {
        const cover_consts_128 c(s);
        col = quarters(c.col);
        opq = quarters(c.opq);
        ca = quarters(c.ca);
        opq16 = quarters(c.opq4);
        opaque_colour = c.opaque_colour;
        // The alpha lane of every pixel: one lane in four.
        is_a = __mmask32(0x11111111u << s.alpha_pos);
        spread_lo = _mm512_load_si512(spread_tables.lo);
        spread_hi = _mm512_load_si512(spread_tables.hi);
    }
};

template <bool Pre>
[[RAS_AVX512]] inline __m512i cover_pixels_512(const cover_consts_512& c, __m512i px, __m512i cov)
{
    const __m512i cov1 = _mm512_add_epi16(cov, _mm512_set1_epi16(1));
    const __m512i alpha = _mm512_srli_epi16(_mm512_mullo_epi16(c.ca, cov1), 8);
    __m512i r;
    if constexpr (Pre) {
        const __m512i inv = _mm512_sub_epi16(_mm512_set1_epi16(255), alpha);
        const __m512i f = _mm512_mask_add_epi16(cov1, c.is_a, alpha, _mm512_set1_epi16(2));
        r = _mm512_add_epi16(_mm512_mullo_epi16(px, inv), _mm512_mullo_epi16(c.col, f));
    } else {
        const __m512i d = _mm512_sub_epi16(c.col, px);
        r = _mm512_add_epi16(_mm512_slli_epi16(px, 8), _mm512_mullo_epi16(d, alpha));
    }
    r = _mm512_srli_epi16(r, 8);
    return _mm512_mask_blend_epi16(_mm512_cmpeq_epi16_mask(alpha, _mm512_set1_epi16(255)), r, c.opq);
}

template <bool Pre>
[[RAS_AVX512]] inline __m512i cover_x16(const cover_consts_512& c, __m512i px, __m128i c16, __m512i zero)
{
    const __m512i cv = quarters(c16);
    const __m512i lo = cover_pixels_512<Pre>(c, _mm512_unpacklo_epi8(px, zero), _mm512_shuffle_epi8(cv, c.spread_lo));
    const __m512i hi = cover_pixels_512<Pre>(c, _mm512_unpackhi_epi8(px, zero), _mm512_shuffle_epi8(cv, c.spread_hi));
    return _mm512_packus_epi16(lo, hi);
}

template <bool Pre>
[[RAS_AVX512]] void cover_avx512(uint8_t* p, int len, const cover_span_lanes& s, const uint8_t* covers)
{
    if (len < 16) {
        cover_avx2<Pre>(p, len, s, covers);
        return;
    }
    const cover_consts_512 c(s);
    const __m512i zero = _mm512_setzero_si512();
    int i = 0;
    for (; i + 16 <= len; i += 16) {
        uint8_t* q = p + 4 * i;
        const __m128i c16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(covers + i));
        if (c.opaque_colour && _mm_movemask_epi8(_mm_cmpeq_epi8(c16, _mm_set1_epi8(-1))) == 0xFFFF) {
            _mm512_storeu_si512(q, c.opq16);
            continue;
        }
        _mm512_storeu_si512(q, cover_x16<Pre>(c, _mm512_loadu_si512(q), c16, zero));
    }
    // The last one to fifteen pixels in one masked step, their covers read under the same mask.
    if (i < len) {
        const __mmask16 rest = __mmask16((1u << (len - i)) - 1);
        uint8_t* q = p + 4 * i;
        const __m128i c16 = _mm_maskz_loadu_epi8(rest, covers + i);
        _mm512_mask_storeu_epi32(q, rest, cover_x16<Pre>(c, _mm512_maskz_loadu_epi32(rest, q), c16, zero));
    }
}

int hardware_level()
{
    // Run from a static initializer, which may come before the one that fills in the processor
    // features.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw")) return 3;
    return __builtin_cpu_supports("avx2") ? 2 : 1;
}

#else

int hardware_level() { return 0; }

#endif

// Read on every call, so a plain integer set when the library is loaded. Until then (a blend from
// another library's static initializer) it is 1: SSE2 is always there.
int g_level = 1;
const int g_hardware_level = (g_level = hardware_level());

inline int level() { return g_level; }

} // namespace

void blend_lanes_span(uint8_t* p, int len, unsigned m, const uint16_t k[4])
{
#if RAS_BLEND_X86
    switch (level()) {
    case 3: lanes_avx512(p, len, m, k); return;
    case 2: lanes_avx2(p, len, m, k); return;
    case 1: lanes_sse2(p, len, m, k); return;
    default: break;
    }
#endif
    lanes_scalar(p, len, m, k);
}

void blend_cover_span(uint8_t* p, int len, const cover_span_lanes& s, const uint8_t* covers)
{
#if RAS_BLEND_X86
    switch (level()) {
    case 3:
        if (s.premultiplied) cover_avx512<true>(p, len, s, covers);
        else cover_avx512<false>(p, len, s, covers);
        return;
    case 2:
        if (s.premultiplied) cover_avx2<true>(p, len, s, covers);
        else cover_avx2<false>(p, len, s, covers);
        return;
    case 1:
        if (s.premultiplied) cover_sse2<true>(p, len, s, covers);
        else cover_sse2<false>(p, len, s, covers);
        return;
    default: break;
    }
#endif
    cover_scalar(p, len, s, covers);
}

#if RAS_BLEND_X86
namespace {
// Nothing beyond the eight colours is read: the second load of the second lane ends at byte 40.
[[gnu::target("avx2")]] int copy_opaque_avx2(
    uint8_t* p, const rgba8* colors, int len, const opaque_copy_masks& m, const uint8_t* covers)
{
    const __m256i mask_a = _mm256_load_si256(reinterpret_cast<const __m256i*>(m.first));
    const __m256i mask_b = _mm256_load_si256(reinterpret_cast<const __m256i*>(m.second));
    const __m256i alpha_bytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(m.alpha));
    const __m256i ones = _mm256_set1_epi8(-1);
    const uint8_t* c = reinterpret_cast<const uint8_t*>(colors);
    int i = 0;
    for (; i + 8 <= len; i += 8, c += 40) {
        if (covers != nullptr) {
            uint64_t eight;
            std::memcpy(&eight, covers + i, 8);
            if (eight != ~uint64_t(0)) break;
        }
        const __m256i a = _mm256_loadu2_m128i(
            reinterpret_cast<const __m128i*>(c + 20), reinterpret_cast<const __m128i*>(c));
        const __m256i b = _mm256_loadu2_m128i(
            reinterpret_cast<const __m128i*>(c + 24), reinterpret_cast<const __m128i*>(c + 4));
        const __m256i px =
            _mm256_or_si256(_mm256_shuffle_epi8(a, mask_a), _mm256_shuffle_epi8(b, mask_b));
        // All eight alpha bytes 255: with every other byte set to 255 the whole register is.
        const __m256i full = _mm256_or_si256(px, _mm256_andnot_si256(alpha_bytes, ones));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(full, ones)) != -1) break;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i), px);
    }
    return i;
}

[[gnu::target("avx2")]] inline __m256i plain_half(__m256i opq16, __m256i dst16, __m256i ca16,
    __m256i cov16, __m256i is_a, __m256i one16, __m256i full16)
{
    const __m256i alpha =
        _mm256_srli_epi16(_mm256_mullo_epi16(ca16, _mm256_add_epi16(cov16, one16)), 8);
    const __m256i colour = _mm256_add_epi16(opq16, is_a);
    __m256i r = _mm256_add_epi16(
        _mm256_slli_epi16(dst16, 8), _mm256_mullo_epi16(_mm256_sub_epi16(colour, dst16), alpha));
    r = _mm256_srli_epi16(r, 8);
    const __m256i opaque = _mm256_cmpeq_epi16(alpha, full16);
    return _mm256_or_si256(_mm256_andnot_si256(opaque, r), _mm256_and_si256(opaque, opq16));
}

// Two pixels per 128-bit lane in 16-bit lanes: a pixel becomes its colour made opaque where its
// alpha (a × (cover + 1)) >> 8 is 255, else ((p << 8) + (c − p) × alpha) >> 8 in each byte, c being
// 256 in the alpha byte (16-bit arithmetic wrapping as in blend_color_plain_x4).
[[gnu::target("avx2")]] int blend_plain_avx2(
    uint8_t* p, const rgba8* colors, int len, const opaque_copy_masks& m, const uint8_t* covers)
{
    const __m256i mask_a = _mm256_load_si256(reinterpret_cast<const __m256i*>(m.first));
    const __m256i mask_b = _mm256_load_si256(reinterpret_cast<const __m256i*>(m.second));
    const __m256i alpha_bytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(m.alpha));
    // The alpha byte of each pixel (and each pixel's coverage) copied into its four bytes.
    alignas(32) int8_t spread_alpha[32], spread_cover[32];
    int alpha_at = 0;
    for (int j = 0; j < 4; ++j)
        if (m.alpha[j] != 0) alpha_at = j;
    for (int j = 0; j < 32; ++j) {
        spread_alpha[j] = int8_t((j & 12) + alpha_at);
        spread_cover[j] = int8_t(j / 4 % 4 + (j >= 16 ? 4 : 0));
    }
    const __m256i by_alpha = _mm256_load_si256(reinterpret_cast<const __m256i*>(spread_alpha));
    const __m256i by_cover = _mm256_load_si256(reinterpret_cast<const __m256i*>(spread_cover));
    const __m256i zero = _mm256_setzero_si256(), one16 = _mm256_set1_epi16(1),
                  full16 = _mm256_set1_epi16(255);
    const uint8_t* c = reinterpret_cast<const uint8_t*>(colors);
    int i = 0;
    for (; i + 8 <= len; i += 8, c += 40) {
        const __m256i a = _mm256_loadu2_m128i(
            reinterpret_cast<const __m128i*>(c + 20), reinterpret_cast<const __m128i*>(c));
        const __m256i b = _mm256_loadu2_m128i(
            reinterpret_cast<const __m128i*>(c + 24), reinterpret_cast<const __m128i*>(c + 4));
        const __m256i col =
            _mm256_or_si256(_mm256_shuffle_epi8(a, mask_a), _mm256_shuffle_epi8(b, mask_b));
        const __m256i opq = _mm256_or_si256(col, alpha_bytes);
        const __m256i ca = _mm256_shuffle_epi8(col, by_alpha);
        const __m256i cov = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadl_epi64(
                                                    reinterpret_cast<const __m128i*>(covers + i))),
            by_cover);
        const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * i));
        // 1 in the alpha byte's 16-bit lane: 255 + 1 = 256 there.
        const __m256i is_a_lo = _mm256_and_si256(_mm256_unpacklo_epi8(alpha_bytes, zero), one16);
        const __m256i is_a_hi = _mm256_and_si256(_mm256_unpackhi_epi8(alpha_bytes, zero), one16);
        const __m256i lo = plain_half(_mm256_unpacklo_epi8(opq, zero),
            _mm256_unpacklo_epi8(dst, zero), _mm256_unpacklo_epi8(ca, zero),
            _mm256_unpacklo_epi8(cov, zero), is_a_lo, one16, full16);
        const __m256i hi = plain_half(_mm256_unpackhi_epi8(opq, zero),
            _mm256_unpackhi_epi8(dst, zero), _mm256_unpackhi_epi8(ca, zero),
            _mm256_unpackhi_epi8(cov, zero), is_a_hi, one16, full16);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}
} // namespace
#endif

int blend_colors_plain(
    uint8_t* p, const rgba8* colors, int len, const opaque_copy_masks& masks, const uint8_t* covers)
{
#if RAS_BLEND_X86
    if (len >= 8 && level() >= 2) return blend_plain_avx2(p, colors, len, masks, covers);
#endif
    (void)p, (void)colors, (void)len, (void)masks, (void)covers;
    return 0;
}

int copy_opaque_colors(
    uint8_t* p, const rgba8* colors, int len, const opaque_copy_masks& masks, const uint8_t* covers)
{
    static_assert(sizeof(rgba8) == 5, "the shuffles take colours as five bytes v, r, g, b, a");
#if RAS_BLEND_X86
    // A run that starts translucent or at partial coverage (a translucent gradient, an edge) costs
    // one look.
    if (len >= 8 && colors[0].a == 255 && (covers == nullptr || covers[0] == 255) && level() >= 2)
        return copy_opaque_avx2(p, colors, len, masks, covers);
#endif
    (void)p, (void)colors, (void)len, (void)masks, (void)covers;
    return 0;
}

const char* blend_simd_kernel()
{
    switch (level()) {
    case 3: return "avx512";
    case 2: return "avx2";
    case 1: return "sse2";
    default: return "scalar";
    }
}

void blend_simd_force(int level) { g_level = level < g_hardware_level ? level : g_hardware_level; }

} // namespace ras
