#include "raster/ras_blur.h"

#include <cstddef>

#include "raster/ras_array.h"

namespace ras {

namespace {

// Blurs L lines at once, each of len pixels: line i starts at first + i × line_step, its pixels
// pix_step apart. The lines are independent, so the per-lane loops below are plain vector work;
// with Contiguous the lanes are adjacent bytes (the column pass) and load as one block. stack
// holds (2r + 1) × L entries.
template <unsigned L, bool Contiguous>
void blur_lines(std::uint8_t* first, std::ptrdiff_t line_step, std::ptrdiff_t pix_step, unsigned len, unsigned r,
                std::uint32_t* stack)
{
    const unsigned div = 2 * r + 1;
    const std::uint32_t mul = g_stack_blur_tables.mul[r];
    const unsigned shr = g_stack_blur_tables.shr[r];
    const unsigned last = len - 1;
    auto load = [&](const std::uint8_t* p, std::uint32_t* pix) {
        if constexpr (Contiguous) {
            for (unsigned i = 0; i < L; ++i) pix[i] = p[i];
        } else {
            for (unsigned i = 0; i < L; ++i) pix[i] = p[std::ptrdiff_t(i) * line_step];
        }
    };

    std::uint32_t sum[L], sum_in[L], sum_out[L], pix[L];
    for (unsigned i = 0; i < L; ++i) sum[i] = sum_in[i] = sum_out[i] = 0;

    const std::uint8_t* src = first;
    load(src, pix);
    for (unsigned k = 0; k <= r; ++k) {
        std::uint32_t* s = stack + std::size_t(k) * L;
        for (unsigned i = 0; i < L; ++i) {
            s[i] = pix[i];
            sum[i] += pix[i] * (k + 1);
            sum_out[i] += pix[i];
        }
    }
    for (unsigned k = 1; k <= r; ++k) {
        if (k <= last) {
            src += pix_step;
            load(src, pix);
        }
        std::uint32_t* s = stack + std::size_t(k + r) * L;
        for (unsigned i = 0; i < L; ++i) {
            s[i] = pix[i];
            sum[i] += pix[i] * (r + 1 - k);
            sum_in[i] += pix[i];
        }
    }

    unsigned stack_ptr = r;
    unsigned xp = r < last ? r : last;
    src = first + std::ptrdiff_t(xp) * pix_step;
    std::uint8_t* dst = first;
    for (unsigned x = 0; x < len; ++x) {
        std::uint8_t out[L];
        for (unsigned i = 0; i < L; ++i) out[i] = std::uint8_t((sum[i] * mul) >> shr);
        if constexpr (Contiguous) {
            for (unsigned i = 0; i < L; ++i) dst[i] = out[i];
        } else {
            for (unsigned i = 0; i < L; ++i) dst[std::ptrdiff_t(i) * line_step] = out[i];
        }
        dst += pix_step;

        unsigned stack_start = stack_ptr + div - r;
        if (stack_start >= div) stack_start -= div;
        std::uint32_t* s = stack + std::size_t(stack_start) * L;
        if (xp < last) {
            src += pix_step;
            load(src, pix);
            ++xp;
        }
        for (unsigned i = 0; i < L; ++i) {
            sum[i] -= sum_out[i];
            sum_out[i] -= s[i];
            s[i] = pix[i];
            sum_in[i] += pix[i];
            sum[i] += sum_in[i];
        }
        if (++stack_ptr >= div) stack_ptr = 0;
        const std::uint32_t* t = stack + std::size_t(stack_ptr) * L;
        for (unsigned i = 0; i < L; ++i) {
            sum_out[i] += t[i];
            sum_in[i] -= t[i];
        }
    }
}

constexpr unsigned kLanes = 16;

// count lines of len pixels: bundles of kLanes, then the rest one by one.
template <bool Contiguous>
void blur_pass(std::uint8_t* first, unsigned count, std::ptrdiff_t line_step, std::ptrdiff_t pix_step, unsigned len,
               unsigned r, std::uint32_t* stack)
{
    unsigned line = 0;
    for (; line + kLanes <= count; line += kLanes)
        blur_lines<kLanes, Contiguous>(first + std::ptrdiff_t(line) * line_step, line_step, pix_step, len, r, stack);
    for (; line < count; ++line)
        blur_lines<1, true>(first + std::ptrdiff_t(line) * line_step, line_step, pix_step, len, r, stack);
}

} // namespace

bool stack_blur_gray8(std::uint8_t* rows, unsigned w, unsigned h, int stride, unsigned rx, unsigned ry)
{
    if (!rows || w == 0 || h == 0) return true;
    if (rx > 254) rx = 254;
    if (ry > 254) ry = 254;
    const unsigned r = rx > ry ? rx : ry;
    if (r == 0) return true;
    pod_array<std::uint32_t> stack;
    if (!stack.allocate((2 * r + 1) * kLanes)) return false;
    if (rx > 0) blur_pass<false>(rows, h, stride, 1, w, rx, stack.data());
    if (ry > 0) blur_pass<true>(rows, w, 1, stride, h, ry, stack.data());
    return true;
}

} // namespace ras
