// Vector kernels of the 32-bit solid blends: a run of pixels at one alpha (blend_hline) and a run
// at per-pixel coverage (blend_solid_hspan). The fixed-order formats of ras_pixfmt_rgba.h call them
// for contiguous runs; the kernel is picked once per process, AVX2 where the processor has it and
// SSE2 (the x86-64 baseline) otherwise, so the build itself stays plain x86-64.
//
// Both kernels compute exactly the 16-bit lane form of blend_lanes (ras_blender_rgba.h): every byte
// becomes ((byte * m + k) mod 2^16) >> 8, which is the scalar blenders' result to the bit.
#pragma once

#include <cstdint>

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

// Applies one blend_lanes form (m, k by byte position) to len contiguous pixels.
void blend_lanes_span(uint8_t* p, int len, unsigned m, const uint16_t k[4]);

// Blends len contiguous pixels at the coverages covers[0..len).
void blend_cover_span(uint8_t* p, int len, const cover_span_lanes& s, const uint8_t* covers);

// Which kernels run: "avx2", "sse2" or "scalar". For the benchmarks and tests.
const char* blend_simd_kernel();

// Tests force the narrower kernels to compare them with the wider ones: 2 AVX2 (where the processor
// has it), 1 SSE2, 0 scalar. A request above what the processor offers is lowered to it.
void blend_simd_force(int level);

} // namespace ras
