// The vector kernel of the radial gradient's steady rows (ras_span_gradient.h): eight pixels at a
// time with AVX2 where the processor has it, the same integers as the pixel-by-pixel road.
#include <array>
#include <cstdint>
#include <cstdlib>

#include "raster/ras_math.h"
#include "raster/ras_span_gradient.h"

#if defined(__x86_64__) || defined(__i386__)
#define RAS_GRADIENT_X86 1
#include <immintrin.h>
#else
#define RAS_GRADIENT_X86 0
#endif

namespace ras::detail {

namespace {

// One pixel as fast_sqrt and the value table's clamp take it.
std::int32_t radial_position(int x, std::int64_t gy2, int d1, int dd)
{
    const std::int64_t gx = x >> 4;
    const std::int64_t v = gx * gx + gy2;
    const std::int64_t t = std::int64_t(fast_sqrt(std::uint32_t(v))) - d1;
    return std::int32_t(t < 0 ? 0 : t > dd ? dd : t);
}

#if RAS_GRADIENT_X86

// The square root table widened to 32-bit entries, so that a gather reads whole entries only.
constexpr std::array<std::int32_t, 1024> wide_sqrt_table()
{
    std::array<std::int32_t, 1024> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = g_sqrt_table[i];
    return t;
}
constexpr std::array<std::int32_t, 1024> g_wide_sqrt = wide_sqrt_table();

// Lane k starts at pixel k (its position x and its stepper's remainder mod); a step of eight pixels
// adds step8 to x and r8 to mod, and one more 1/256 where mod then passes 0 (mod stays in
// (−cnt, 0], r8 in [0, cnt), so at most one carry).
[[gnu::target("avx2")]] void radial_row_avx2(const std::int32_t x0[8], const std::int32_t mod0[8],
    int step8, int r8, int cnt, int gy2, int d1, int dd, unsigned len, std::int32_t* out)
{
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x0));
    __m256i mod = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mod0));
    const __m256i vstep = _mm256_set1_epi32(step8), vr8 = _mm256_set1_epi32(r8),
                  vcnt = _mm256_set1_epi32(cnt);
    const __m256i vgy2 = _mm256_set1_epi32(gy2), vd1 = _mm256_set1_epi32(d1),
                  vdd = _mm256_set1_epi32(dd);
    const __m256i zero = _mm256_setzero_si256(), minus1 = _mm256_set1_epi32(-1),
                  one = _mm256_set1_epi32(1);
    const __m256i nine = _mm256_set1_epi32(9), eleven = _mm256_set1_epi32(11),
                  bias = _mm256_set1_epi32(127);
    unsigned i = 0;
    for (; i + 8 <= len; i += 8) {
        const __m256i gx = _mm256_srai_epi32(x, 4);
        const __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(gx, gx), vgy2); // below 2^31
        // The highest set bit from the float's exponent; where rounding carried into the next power
        // of two, v shifted by it is 0 and the bit is one lower. v = 0 ends at −1, as bit_width
        // − 1.
        __m256i e = _mm256_sub_epi32(
            _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(v)), 23), bias);
        e = _mm256_add_epi32(e, _mm256_cmpeq_epi32(_mm256_srlv_epi32(v, e), zero));
        e = _mm256_max_epi32(e, minus1);
        // fast_sqrt: v brought below 1024 by an even shift 2b, the table's entry shifted by 11 − b.
        const __m256i bit = _mm256_sub_epi32(e, nine);
        const __m256i b = _mm256_max_epi32(
            _mm256_add_epi32(_mm256_srai_epi32(bit, 1), _mm256_and_si256(bit, one)), zero);
        const __m256i index = _mm256_srlv_epi32(v, _mm256_add_epi32(b, b));
        const __m256i root = _mm256_i32gather_epi32(g_wide_sqrt.data(), index, 4);
        const __m256i value = _mm256_srlv_epi32(root, _mm256_sub_epi32(eleven, b));
        const __m256i t =
            _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(value, vd1), zero), vdd);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), t);
        mod = _mm256_add_epi32(mod, vr8);
        x = _mm256_add_epi32(x, vstep);
        const __m256i carry = _mm256_cmpgt_epi32(mod, zero);
        mod = _mm256_sub_epi32(mod, _mm256_and_si256(carry, vcnt));
        x = _mm256_sub_epi32(x, carry);
    }
    alignas(32) std::int32_t rest[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(rest), x);
    for (unsigned k = 0; i < len; ++i, ++k) out[i] = radial_position(rest[k], gy2, d1, dd);
}

bool has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#endif

} // namespace

bool radial_row_positions(
    const dda2_line_interpolator& x, int gy, int d1, int dd, unsigned len, std::int32_t* positions)
{
#if RAS_GRADIENT_X86
    static const bool avx2 = has_avx2();
    if (!avx2 || len < 16 || len > (1u << 20)) return false;
    // The positions of the first and the last pixel bound all others (the steps go one way); every
    // product and sum must stay in 32-bit lanes.
    const std::int64_t cnt = x.count(), rem = x.rem(), lft = x.lft();
    const std::int64_t steps = std::int64_t(len) - 1;
    const std::int64_t sum = x.mod() + steps * rem; // the carries: sum / cnt rounded up
    const std::int64_t last =
        x.y() + steps * lft + (sum > 0 ? (sum + cnt - 1) / cnt : -((-sum) / cnt));
    const std::int64_t first = x.y();
    auto fits = [](std::int64_t v) { return std::llabs(v >> 4) <= 32767; };
    if (!fits(first) || !fits(last) || std::abs(gy) > 32767) return false;
    if (d1 < -(1 << 30) || d1 > (1 << 30) || dd < 0 || dd > (1 << 30)) return false;
    if (rem <= 0 || rem > cnt || x.mod() > 0 || x.mod() <= -cnt)
        return false; // not a forward stepper's state
    const std::int64_t step8 = 8 * lft + (8 * rem) / cnt;
    if (std::llabs(step8) > (1 << 28)) return false;
    std::int32_t x0[8], mod0[8];
    dda2_line_interpolator lane = x;
    for (int k = 0; k < 8; ++k) {
        x0[k] = lane.y();
        mod0[k] = lane.mod();
        lane.inc();
    }
    radial_row_avx2(
        x0, mod0, int(step8), int((8 * rem) % cnt), int(cnt), gy * gy, d1, dd, len, positions);
    return true;
#else
    (void)x, (void)gy, (void)d1, (void)dd, (void)len, (void)positions;
    return false;
#endif
}

} // namespace ras::detail
