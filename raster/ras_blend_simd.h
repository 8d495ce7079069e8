// Vector kernels of the 32-bit solid blends: a run of pixels at one alpha (blend_hline) and a run
// at per-pixel coverage (blend_solid_hspan). The fixed-order formats of ras_pixfmt_rgba.h call them
// for contiguous runs; the kernel is picked once per process, AVX-512 (BW) or AVX2 where the
// processor has it and SSE2 (the x86-64 baseline) otherwise, so the build itself stays plain x86-64.
//
// Both kernels compute exactly the 16-bit lane form of blend_lanes (ras_blender_rgba.h): every byte
// becomes ((byte * m + k) mod 2^16) >> 8, which is the scalar blenders' result to the bit.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define RAS_BLEND_X86 1
#include <emmintrin.h>
#else
#define RAS_BLEND_X86 0
#endif

namespace ras {

// The constants of a run at per-pixel coverage, by byte position of the pixel. A pixel of coverage
// cover has alpha = (ca * (cover + 1)) >> 8; at 255 it becomes opq, else each byte gets
// m = 255 - alpha (premultiplied) or 256 - alpha (plain), and k = col * (cover + 1) for the
// premultiplied colour bytes, 255 * (alpha + 2) for the premultiplied alpha byte, col * alpha for
// every plain byte (col is 256 in the plain alpha byte).
struct cover_span_lanes {
    uint16_t col[4];
    uint8_t opq[4];
    uint8_t alpha_pos;  // byte position of alpha
    bool premultiplied;
    unsigned ca;        // the colour's alpha, 1..255
};

// The blend_lanes form (m, k by byte position) of a pixel at coverage cover; false when the pixel
// becomes s.opq instead (alpha 255).
inline bool cover_lanes_at(const cover_span_lanes& s, unsigned cover, unsigned& m, uint16_t k[4])
{
    const unsigned alpha = (s.ca * (cover + 1)) >> 8;
    if (alpha == 255) return false;
    if (s.premultiplied) {
        m = 255 - alpha;
        for (int j = 0; j < 4; ++j) k[j] = static_cast<uint16_t>(s.col[j] * (cover + 1));
        k[s.alpha_pos] = static_cast<uint16_t>(255 * (alpha + 2));
    } else {
        m = 256 - alpha;
        for (int j = 0; j < 4; ++j) k[j] = static_cast<uint16_t>(s.col[j] * alpha);
    }
    return true;
}

// Applies one blend_lanes form (m, k by byte position) to len contiguous pixels.
void blend_lanes_span(uint8_t* p, int len, unsigned m, const uint16_t k[4]);

// Blends len contiguous pixels at the coverages covers[0..len).
void blend_cover_span(uint8_t* p, int len, const cover_span_lanes& s, const uint8_t* covers);

// Which kernels run: "avx512", "avx2", "sse2" or "scalar". For the benchmarks and tests.
const char* blend_simd_kernel();

struct rgba8;

// The byte shuffles that turn colours (five bytes v, r, g, b, a) into pixels with R, G, B and A at
// the byte offsets pos: per 128-bit lane, four colours from two loads 4 bytes apart (colours 0..2
// from the first, colour 3 from the second); alpha marks the pixels' alpha bytes.
struct opaque_copy_masks {
    alignas(32) int8_t first[32];
    alignas(32) int8_t second[32];
    alignas(32) int8_t alpha[32];
};

constexpr opaque_copy_masks make_opaque_copy_masks(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    opaque_copy_masks m{};
    const uint8_t pos[4] = {r, g, b, a};
    for (int j = 0; j < 32; ++j) m.first[j] = m.second[j] = int8_t(-128), m.alpha[j] = 0;
    for (int lane = 0; lane < 2; ++lane) {
        for (int px = 0; px < 4; ++px) {
            for (int c = 0; c < 4; ++c) {
                // Byte c + 1 of colour px holds r, g, b, a for c = 0..3.
                const int at = 16 * lane + 4 * px + pos[c];
                if (px < 3)
                    m.first[at] = int8_t(5 * px + c + 1);
                else
                    m.second[at] = int8_t(5 * px + c + 1 - 4);
            }
            m.alpha[16 * lane + 4 * px + pos[3]] = int8_t(-1);
        }
    }
    return m;
}

// The opaque colours at full coverage at the start of a run of colours, copied eight pixels at a
// time (AVX2 and above): returns how many pixels it wrote, a multiple of eight; it stops before the
// first eight that are not all opaque or (covers given) not all at coverage 255, and writes nothing
// without AVX2. The caller blends the rest as copy_or_blend_pix does.
int copy_opaque_colors(uint8_t* p, const rgba8* colors, int len, const opaque_copy_masks& masks,
    const uint8_t* covers);

// Colours at per-pixel coverage blended onto plain (not premultiplied) pixels eight at a time (AVX2
// and above), to the bit as blend_color_plain_x4 and copy_or_blend_pix: returns how many pixels it
// blended, the largest multiple of eight in len (0 without AVX2).
int blend_colors_plain(uint8_t* p, const rgba8* colors, int len, const opaque_copy_masks& masks,
    const uint8_t* covers);

// Tests force the narrower kernels to compare them with the wider ones: 3 AVX-512, 2 AVX2 (where the
// processor has them), 1 SSE2, 0 scalar. A request above what the processor offers is lowered to it.
void blend_simd_force(int level);

#if RAS_BLEND_X86
// The SSE2 pieces the kernels share with solid_cover_blender below, which inlines them.
namespace blend_simd_detail {

inline __m128i lanes_pattern_128(const uint16_t v[4])
{
    return _mm_setr_epi16(short(v[0]), short(v[1]), short(v[2]), short(v[3]), short(v[0]), short(v[1]),
                          short(v[2]), short(v[3]));
}


// The per-span constants of the coverage kernels, in 16-bit lanes repeating every pixel.
struct cover_consts_128 {
    __m128i col, opq, is_a, ca, opq4;
    bool opaque_colour;
    // Built in registers: glyph rows and small shapes make spans of a few pixels, and lanes stored one
    // by one and read back as a vector stall the load on every span.
    explicit cover_consts_128(const cover_span_lanes& s)
    {
        std::uint64_t c64 = 0, o64 = 0;
        for (int j = 0; j < 4; ++j) {
            c64 |= std::uint64_t(s.col[j]) << (16 * j);
            o64 |= std::uint64_t(s.opq[j]) << (16 * j);
        }
        col = _mm_set1_epi64x(static_cast<long long>(c64));
        opq = _mm_set1_epi64x(static_cast<long long>(o64));
        is_a = _mm_set1_epi64x(static_cast<long long>(std::uint64_t(0xFFFF) << (16 * s.alpha_pos)));
        ca = _mm_set1_epi16(short(s.ca));
        opq4 = _mm_packus_epi16(opq, opq);
        opaque_colour = s.ca == 255;
    }
};

// Two pixels in 16-bit lanes, with their alphas and covers + 1 spread over their lanes.
template <bool Pre>
inline __m128i cover_pixels_128(const cover_consts_128& c, __m128i px, __m128i alpha, __m128i cov1)
{
    __m128i r;
    if constexpr (Pre) {
        // px (255 - alpha) + k: k = c (cover + 1) in the colour lanes, 255 (alpha + 2) in the
        // alpha lane (whose colour is 255), one product of the lane colour and a per-lane factor.
        const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
        const __m128i a2 = _mm_add_epi16(alpha, _mm_set1_epi16(2));
        const __m128i f = _mm_or_si128(_mm_and_si128(c.is_a, a2), _mm_andnot_si128(c.is_a, cov1));
        r = _mm_add_epi16(_mm_mullo_epi16(px, inv), _mm_mullo_epi16(c.col, f));
    } else {
        // px (256 - alpha) + c alpha == (px << 8) + (c - px) alpha, modulo 2^16.
        const __m128i d = _mm_sub_epi16(c.col, px);
        r = _mm_add_epi16(_mm_slli_epi16(px, 8), _mm_mullo_epi16(d, alpha));
    }
    r = _mm_srli_epi16(r, 8);
    const __m128i opaque = _mm_cmpeq_epi16(alpha, _mm_set1_epi16(255));
    return _mm_or_si128(_mm_andnot_si128(opaque, r), _mm_and_si128(opaque, c.opq));
}

template <bool Pre>
inline void cover_x4(const cover_consts_128& c, uint8_t* p, const uint8_t* covers)
{
    uint32_t c4;
    std::memcpy(&c4, covers, 4);
    if (c.opaque_colour && c4 == 0xFFFFFFFFu) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), c.opq4);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i cov1 = _mm_add_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c4)), zero), _mm_set1_epi16(1));
    const __m128i alpha = _mm_srli_epi16(_mm_mullo_epi16(c.ca, cov1), 8);
    const __m128i a2 = _mm_unpacklo_epi16(alpha, alpha);  // a0 a0 a1 a1 a2 a2 a3 a3
    const __m128i c2 = _mm_unpacklo_epi16(cov1, cov1);
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lo = cover_pixels_128<Pre>(c, _mm_unpacklo_epi8(px, zero), _mm_unpacklo_epi32(a2, a2),
                                             _mm_unpacklo_epi32(c2, c2));
    const __m128i hi = cover_pixels_128<Pre>(c, _mm_unpackhi_epi8(px, zero), _mm_unpackhi_epi32(a2, a2),
                                             _mm_unpackhi_epi32(c2, c2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
}


// One blend_lanes form (m, k spread by lanes_pattern_128) applied to four pixels, and to one or two
// (n) pixels in the low half of a register.
inline void lanes_x4(uint8_t* p, __m128i vm, __m128i vk)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i lo = _mm_unpacklo_epi8(px, zero);
    __m128i hi = _mm_unpackhi_epi8(px, zero);
    lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, vm), vk), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, vm), vk), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
}
inline void lanes_x2(uint8_t* p, unsigned n, __m128i vm, __m128i vk)
{
    std::uint64_t raw = 0;
    std::memcpy(&raw, p, 4 * n);
    __m128i lo = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(raw)), _mm_setzero_si128());
    lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, vm), vk), 8);
    raw = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(lo, lo)));
    std::memcpy(p, &raw, 4 * n);
}

// One or two pixels (the second from n == 2), with covers c0 and c1, in the low half of a register.
template <bool Pre>
inline void cover_x2(const cover_consts_128& c, uint8_t* p, unsigned c0, unsigned c1, unsigned n)
{
    const __m128i zero = _mm_setzero_si128();
    const std::uint64_t spread = 0x0001000100010001u;
    const __m128i cov1 = _mm_set_epi64x(static_cast<long long>(spread * (c1 + 1)),
                                        static_cast<long long>(spread * (c0 + 1)));
    const __m128i alpha = _mm_srli_epi16(_mm_mullo_epi16(c.ca, cov1), 8);
    std::uint64_t raw = 0;
    std::memcpy(&raw, p, 4 * n);
    const __m128i px = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(raw)), zero);
    const __m128i r = cover_pixels_128<Pre>(c, px, alpha, cov1);
    raw = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(r, r)));
    std::memcpy(p, &raw, 4 * n);
}

} // namespace blend_simd_detail

// The coverage blends of one colour with their constants made once, for a sweep that blends many
// short spans of one fill: spans of a few pixels are blended inline, longer ones go to the kernels
// above. Same bytes as blend_cover_span and, for a run at one cover, as blend_lanes_span with the
// lanes of that cover.
template <bool Pre>
class solid_cover_blender {
public:
    explicit solid_cover_blender(const cover_span_lanes& s) : m_s(s), m_c(s)
    {
        m_full_blends = cover_lanes_at(m_s, 255, m_full_m, m_full_k);
    }

    void cells(uint8_t* p, unsigned len, const uint8_t* covers) const
    {
        using namespace blend_simd_detail;
        if (len >= 16) {
            blend_cover_span(p, int(len), m_s, covers);
            return;
        }
        unsigned i = 0;
        for (; i + 4 <= len; i += 4) cover_x4<Pre>(m_c, p + 4 * i, covers + i);
        if (i + 2 <= len) {
            cover_x2<Pre>(m_c, p + 4 * i, covers[i], covers[i + 1], 2);
            i += 2;
        }
        if (i < len) cover_x2<Pre>(m_c, p + 4 * i, covers[i], 0, 1);
    }

    void run(uint8_t* p, unsigned len, unsigned cover) const
    {
        // Most runs are a shape's inside, at full coverage: its lanes are made once.
        uint16_t k_cover[4];
        unsigned m_cover;
        const bool full = cover == 255;
        const bool blends = full ? m_full_blends : cover_lanes_at(m_s, cover, m_cover, k_cover);
        if (!blends) {
            for (unsigned i = 0; i < len; ++i) std::memcpy(p + 4 * i, m_s.opq, 4);
            return;
        }
        const unsigned m = full ? m_full_m : m_cover;
        const uint16_t* const k = full ? m_full_k : k_cover;
        if (len >= 16) {
            blend_lanes_span(p, int(len), m, k);
            return;
        }
        const __m128i vm = _mm_set1_epi16(short(m));
        const __m128i vk = blend_simd_detail::lanes_pattern_128(k);
        unsigned i = 0;
        for (; i + 4 <= len; i += 4) blend_simd_detail::lanes_x4(p + 4 * i, vm, vk);
        if (i + 2 <= len) {
            blend_simd_detail::lanes_x2(p + 4 * i, 2, vm, vk);
            i += 2;
        }
        if (i < len) blend_simd_detail::lanes_x2(p + 4 * i, 1, vm, vk);
    }

private:
    cover_span_lanes m_s;
    blend_simd_detail::cover_consts_128 m_c;
    uint16_t m_full_k[4];
    unsigned m_full_m = 0;
    bool m_full_blends = false;  // false: full coverage makes the colour's opaque pixel
};
#else
template <bool Pre>
class solid_cover_blender {
public:
    explicit solid_cover_blender(const cover_span_lanes& s) : m_s(s) {}
    void cells(uint8_t* p, unsigned len, const uint8_t* covers) const { blend_cover_span(p, int(len), m_s, covers); }
    void run(uint8_t* p, unsigned len, unsigned cover) const
    {
        const uint8_t c8 = static_cast<uint8_t>(cover);
        for (unsigned i = 0; i < len; ++i) blend_cover_span(p + 4 * i, 1, m_s, &c8);
    }

private:
    cover_span_lanes m_s;
};
#endif

} // namespace ras
