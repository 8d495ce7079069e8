#include "raster/ras_blur.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/ras_array.h"

namespace ras {

namespace {

// Sixteen lines are blurred at once, one lane each: the lines are independent, so every step of
// the algorithm is the same vector operation on all of them. The vectors are the compiler's
// generic ones; on x86 the widening, narrowing and scaling are spelled out in SSE2.
using u8x16 = std::uint8_t __attribute__((vector_size(16)));
using u16x8 = std::uint16_t __attribute__((vector_size(16)));
using u32x4 = std::uint32_t __attribute__((vector_size(16)));

// Sixteen lanes of 32 bits: room for the weighted sum of any radius up to 254.
struct lanes32 {
    static constexpr unsigned count = 16;
    u32x4 v[4];

    static lanes32 zero() { return lanes32{}; }
    lanes32& operator+=(const lanes32& o)
    {
        for (int j = 0; j < 4; ++j) v[j] += o.v[j];
        return *this;
    }
    lanes32& operator-=(const lanes32& o)
    {
        for (int j = 0; j < 4; ++j) v[j] -= o.v[j];
        return *this;
    }
    lanes32 times(unsigned k) const
    {
        lanes32 r;
        for (int j = 0; j < 4; ++j) r.v[j] = v[j] * k;
        return r;
    }

#if defined(__SSE2__)
    // The widening and narrowing are spelled out on x86: the generic shuffles would go through
    // general registers byte by byte there.
    static lanes32 load(const std::uint8_t* p)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
        return {{(u32x4)_mm_unpacklo_epi16(lo, zero), (u32x4)_mm_unpackhi_epi16(lo, zero),
                 (u32x4)_mm_unpacklo_epi16(hi, zero), (u32x4)_mm_unpackhi_epi16(hi, zero)}};
    }
    // SSE2 has no 32-bit lane product: the even and the odd lanes go through 64-bit products.
    struct scaler {
        __m128i mul, shr;
        scaler(unsigned m, unsigned s) : mul(_mm_set1_epi32(int(m))), shr(_mm_cvtsi32_si128(int(s))) {}
        __m128i operator()(u32x4 sum) const
        {
            const __m128i even = _mm_srl_epi64(_mm_mul_epu32((__m128i)sum, mul), shr);
            const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64((__m128i)sum, 32), mul), shr);
            return _mm_or_si128(_mm_and_si128(even, _mm_set_epi32(0, -1, 0, -1)), _mm_slli_epi64(odd, 32));
        }
    };
    // (sum × mul) >> shr of every lane, at most 255 each, as sixteen bytes.
    void store_scaled(const scaler& s, std::uint8_t* p) const
    {
        const __m128i lo = _mm_packs_epi32(s(v[0]), s(v[1]));
        const __m128i hi = _mm_packs_epi32(s(v[2]), s(v[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
    }
#else
    static lanes32 load(const std::uint8_t* p)
    {
        u8x16 b;
        std::memcpy(&b, p, 16);
        return {{__builtin_convertvector(__builtin_shufflevector(b, b, 0, 1, 2, 3), u32x4),
                 __builtin_convertvector(__builtin_shufflevector(b, b, 4, 5, 6, 7), u32x4),
                 __builtin_convertvector(__builtin_shufflevector(b, b, 8, 9, 10, 11), u32x4),
                 __builtin_convertvector(__builtin_shufflevector(b, b, 12, 13, 14, 15), u32x4)}};
    }
    struct scaler {
        u32x4 mul;
        unsigned shr;
        scaler(unsigned m, unsigned s) : mul(u32x4{} + m), shr(s) {}
        u32x4 operator()(u32x4 sum) const { return (sum * mul) >> shr; }
    };
    void store_scaled(const scaler& s, std::uint8_t* p) const
    {
        u32x4 out[4] = {s(v[0]), s(v[1]), s(v[2]), s(v[3])};
        const u16x8 lo = __builtin_shufflevector((u16x8)out[0], (u16x8)out[1], 0, 2, 4, 6, 8, 10, 12, 14);
        const u16x8 hi = __builtin_shufflevector((u16x8)out[2], (u16x8)out[3], 0, 2, 4, 6, 8, 10, 12, 14);
        const u8x16 bytes =
            __builtin_shufflevector((u8x16)lo, (u8x16)hi, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        std::memcpy(p, &bytes, 16);
    }
#endif
};

#if defined(__SSE2__)
// 8 × N lanes of 16 bits, for radii up to 14: the weighted sum stays below 255 × 15² < 2^16, so
// the sums are exact modulo 2^16, and the scaling is one high-half product (below).
constexpr bool scaling_fits_16_bits(unsigned max_radius)
{
    for (unsigned r = 1; r <= max_radius; ++r) {
        const unsigned shr = g_stack_blur_tables.shr[r];
        if (shr > 16 || (unsigned(g_stack_blur_tables.mul[r]) << (16 - shr)) > 0xFFFF) return false;
        if (255u * (r + 1) * (r + 1) > 0xFFFF) return false;
    }
    return true;
}

template <unsigned N>
struct lanes16 {
    static_assert(N % 2 == 0, "whole blocks of sixteen bytes");
    static constexpr unsigned count = 8 * N;
    static constexpr unsigned max_radius = 14;
    static_assert(scaling_fits_16_bits(max_radius));
    u16x8 v[N];

    static lanes16 zero() { return lanes16{}; }
    lanes16& operator+=(const lanes16& o)
    {
        for (unsigned j = 0; j < N; ++j) v[j] += o.v[j];
        return *this;
    }
    lanes16& operator-=(const lanes16& o)
    {
        for (unsigned j = 0; j < N; ++j) v[j] -= o.v[j];
        return *this;
    }
    lanes16 times(unsigned k) const
    {
        lanes16 r;
        for (unsigned j = 0; j < N; ++j) r.v[j] = v[j] * std::uint16_t(k);
        return r;
    }

    static lanes16 load(const std::uint8_t* p)
    {
        const __m128i zero = _mm_setzero_si128();
        lanes16 l;
        for (unsigned j = 0; j < N; j += 2) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j * 8));
            l.v[j] = (u16x8)_mm_unpacklo_epi8(b, zero);
            l.v[j + 1] = (u16x8)_mm_unpackhi_epi8(b, zero);
        }
        return l;
    }
    // (sum × mul) >> shr = (sum × mul′) >> 16 with mul′ = mul << (16 − shr): for radii 1 .. 14
    // shr is 11 .. 16 and mul′ stays below 2^16 (mul ≤ 512).
    struct scaler {
        __m128i mul;
        scaler(unsigned m, unsigned s) : mul(_mm_set1_epi16(short(m << (16 - s)))) {}
        __m128i operator()(u16x8 sum) const { return _mm_mulhi_epu16((__m128i)sum, mul); }
    };
    void store_scaled(const scaler& s, std::uint8_t* p) const
    {
        for (unsigned j = 0; j < N; j += 2)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + j * 8), _mm_packus_epi16(s(v[j]), s(v[j + 1])));
    }
};
#endif

// One lane: the lines left over after the bundles.
struct lane1 {
    static constexpr unsigned count = 1;
    std::uint32_t v;

    static lane1 zero() { return {0}; }
    static lane1 load(const std::uint8_t* p) { return {*p}; }
    lane1& operator+=(const lane1& o)
    {
        v += o.v;
        return *this;
    }
    lane1& operator-=(const lane1& o)
    {
        v -= o.v;
        return *this;
    }
    lane1 times(unsigned k) const { return {v * k}; }
    struct scaler {
        std::uint32_t mul;
        unsigned shr;
    };
    void store_scaled(const scaler& s, std::uint8_t* p) const { *p = std::uint8_t((v * s.mul) >> s.shr); }
};

// Blurs Lanes::count lines of len pixels whose pixel k of line i is at first + k × pix_step + i
// (adjacent lanes), in place. stack holds 2r + 1 entries.
template <class Lanes>
void blur_bundle(std::uint8_t* first, std::ptrdiff_t pix_step, unsigned len, unsigned r, Lanes* stack)
{
    const unsigned div = 2 * r + 1;
    const typename Lanes::scaler scaled{g_stack_blur_tables.mul[r], g_stack_blur_tables.shr[r]};
    const unsigned last = len - 1;

    Lanes sum = Lanes::zero(), sum_in = Lanes::zero(), sum_out = Lanes::zero();
    const std::uint8_t* src = first;
    Lanes pix = Lanes::load(src);
    for (unsigned k = 0; k <= r; ++k) {
        stack[k] = pix;
        sum += pix.times(k + 1);
        sum_out += pix;
    }
    for (unsigned k = 1; k <= r; ++k) {
        if (k <= last) {
            src += pix_step;
            pix = Lanes::load(src);
        }
        stack[k + r] = pix;
        sum += pix.times(r + 1 - k);
        sum_in += pix;
    }

    // The stack slot that leaves the window and the one that enters its right half: both walk
    // the stack one slot per pixel, wrapping at its end.
    Lanes* const stack_end = stack + div;
    Lanes* out_slot = stack;
    Lanes* in_slot = stack + r + 1;
    const unsigned xp = r < last ? r : last;
    src = first + std::ptrdiff_t(xp) * pix_step;
    std::uint8_t* dst = first;
    auto step = [&]() {
        sum.store_scaled(scaled, dst);
        dst += pix_step;
        sum -= sum_out;
        sum_out -= *out_slot;
        *out_slot = pix;
        sum_in += pix;
        sum += sum_in;
        if (++out_slot == stack_end) out_slot = stack;
        sum_out += *in_slot;
        sum_in -= *in_slot;
        if (++in_slot == stack_end) in_slot = stack;
    };
    // While pixels remain ahead each step takes the next one; then the last pixel repeats.
    for (unsigned x = xp; x < last; ++x) {
        src += pix_step;
        pix = Lanes::load(src);
        step();
    }
    for (unsigned x = last - xp; x < len; ++x) step();
}

// 16 × 16 bytes: row i of the block at in + i × in_stride becomes column i at out + k × out_stride.
void transpose_16x16(const std::uint8_t* in, std::ptrdiff_t in_stride, std::uint8_t* out, std::ptrdiff_t out_stride)
{
#if defined(__SSE2__)
    // Four rounds of interleaving, each doubling the run of one column's bytes: 1, 2, 4, 8 rows.
    __m128i a[16], b[16];
    for (int i = 0; i < 16; ++i) a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * in_stride));
    for (int i = 0; i < 16; i += 2) {
        b[i] = _mm_unpacklo_epi8(a[i], a[i + 1]);      // columns 0..7 of rows i, i + 1
        b[i + 1] = _mm_unpackhi_epi8(a[i], a[i + 1]);  // columns 8..15
    }
    for (int i = 0; i < 16; i += 4) {
        a[i] = _mm_unpacklo_epi16(b[i], b[i + 2]);          // columns 0..3 of rows i .. i + 3
        a[i + 1] = _mm_unpackhi_epi16(b[i], b[i + 2]);      // 4..7
        a[i + 2] = _mm_unpacklo_epi16(b[i + 1], b[i + 3]);  // 8..11
        a[i + 3] = _mm_unpackhi_epi16(b[i + 1], b[i + 3]);  // 12..15
    }
    for (int h = 0; h < 16; h += 8) {
        for (int q = 0; q < 4; ++q) {
            b[h + 2 * q] = _mm_unpacklo_epi32(a[h + q], a[h + 4 + q]);      // columns 4q, 4q + 1 of 8 rows
            b[h + 2 * q + 1] = _mm_unpackhi_epi32(a[h + q], a[h + 4 + q]);  // 4q + 2, 4q + 3
        }
    }
    for (int k = 0; k < 8; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * k) * out_stride), _mm_unpacklo_epi64(b[k], b[k + 8]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * k + 1) * out_stride), _mm_unpackhi_epi64(b[k], b[k + 8]));
    }
#else
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 16; ++k) out[k * out_stride + i] = in[i * in_stride + k];
#endif
}

// Room for one stack entry of the widest bundle.
struct alignas(16) stack_entry {
    std::uint8_t bytes[64];
};

// Columns from x on, in bundles of Lanes::count adjacent columns; x ends after the last bundle.
template <class Lanes>
void blur_columns(std::uint8_t* rows, unsigned w, unsigned h, int stride, unsigned r, unsigned& x, stack_entry* stack)
{
    static_assert(sizeof(Lanes) <= sizeof(stack_entry));
    for (; x + Lanes::count <= w; x += Lanes::count)
        blur_bundle(rows + x, stride, h, r, reinterpret_cast<Lanes*>(stack));
}

// Rows from y on, in strips of Lanes::count rows: each strip is turned into adjacent lanes
// (blocks of 16 × 16 bytes transposed into strip), blurred as lanes and turned back.
template <class Lanes>
void blur_rows(std::uint8_t* rows, unsigned w, unsigned h, int stride, unsigned r, unsigned& y, std::uint8_t* strip,
               stack_entry* stack)
{
    static_assert(sizeof(Lanes) <= sizeof(stack_entry));
    constexpr unsigned B = Lanes::count;
    const unsigned wb = w & ~15u;
    for (; y + B <= h; y += B) {
        std::uint8_t* band = rows + std::ptrdiff_t(y) * stride;
        for (unsigned g = 0; g < B; g += 16)
            for (unsigned x = 0; x < wb; x += 16)
                transpose_16x16(band + std::ptrdiff_t(g) * stride + x, stride, strip + x * B + g, B);
        for (unsigned x = wb; x < w; ++x)
            for (unsigned i = 0; i < B; ++i) strip[x * B + i] = band[std::ptrdiff_t(i) * stride + x];
        blur_bundle(strip, B, w, r, reinterpret_cast<Lanes*>(stack));
        for (unsigned g = 0; g < B; g += 16)
            for (unsigned x = 0; x < wb; x += 16)
                transpose_16x16(strip + x * B + g, B, band + std::ptrdiff_t(g) * stride + x, stride);
        for (unsigned x = wb; x < w; ++x)
            for (unsigned i = 0; i < B; ++i) band[std::ptrdiff_t(i) * stride + x] = strip[x * B + i];
    }
}

} // namespace

bool stack_blur_gray8(std::uint8_t* rows, unsigned w, unsigned h, int stride, unsigned rx, unsigned ry)
{
    if (!rows || w == 0 || h == 0) return true;
    if (rx > 254) rx = 254;
    if (ry > 254) ry = 254;
    const unsigned r = rx > ry ? rx : ry;
    if (r == 0) return true;
    pod_array<stack_entry> stack;
    pod_array<std::uint8_t> strip;
    if (!stack.allocate(2 * r + 1)) return false;

    // Bundles of 16 lines (with 16-bit sums where the radius allows), then one by one. Wider
    // bundles run out of vector registers and are slower.
    if (rx > 0) {
        unsigned y = 0;
        if (w <= 0x0FFFFFFFu && strip.allocate(w * 16)) {
#if defined(__SSE2__)
            if (rx <= lanes16<2>::max_radius) blur_rows<lanes16<2>>(rows, w, h, stride, rx, y, strip.data(), stack.data());
#endif
            blur_rows<lanes32>(rows, w, h, stride, rx, y, strip.data(), stack.data());
        }
        for (; y < h; ++y) blur_bundle(rows + std::ptrdiff_t(y) * stride, 1, w, rx, reinterpret_cast<lane1*>(stack.data()));
    }
    if (ry > 0) {
        unsigned x = 0;
#if defined(__SSE2__)
        if (ry <= lanes16<2>::max_radius) blur_columns<lanes16<2>>(rows, w, h, stride, ry, x, stack.data());
#endif
        blur_columns<lanes32>(rows, w, h, stride, ry, x, stack.data());
        blur_columns<lane1>(rows, w, h, stride, ry, x, stack.data());
    }
    return true;
}

} // namespace ras
