// Paths of arbitrary numbers (huge, tiny, NaN, infinite) through curves, a transform and the stroker
// into the anti-aliased rasterizer and a 64 x 64 picture clipped to the renderer. Nothing may reach
// outside the buffer, hang, or overflow.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "raster/ras_conv_curve.h"
#include "raster/ras_conv_stroke.h"
#include "raster/ras_conv_transform.h"
#include "raster/ras_path_storage.h"
#include "raster/ras_pixfmt_rgba.h"
#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_renderer_base.h"
#include "raster/ras_renderer_scanline.h"
#include "raster/ras_rendering_buffer.h"
#include "raster/ras_scanline_p.h"
#include "raster/ras_scanline_u.h"
#include "raster/ras_trans_affine.h"

namespace {

// A number from one byte: mostly ordinary picture coordinates, sometimes an extreme.
double number(fuzz::Input& in) {
  static const double extremes[] = {std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    1e300, -1e300, 1e9, -1e9, 3e6, -3e6, 1e-300, 0.0, 0.5};
  const uint8_t b = in.byte();
  if (b >= 240) return extremes[(b - 240) % (sizeof extremes / sizeof extremes[0])];
  return (int(b) - 40) * 0.75 + in.byte() / 256.0;
}

// Path points, stroke widths and approximation scales (huge coordinates come from the transform,
// after the curves are flattened): a finite curve far larger than any picture,
// a scale of millions or a width of 1e300 gives up to 2^20 curve points or 2^16 points per round
// join (the budgets, about a second here), which is known and bounded; such inputs would only slow
// the search down.
double near_number(fuzz::Input& in) {
  const double v = number(in);
  return std::isfinite(v) ? std::fmax(-1e5, std::fmin(1e5, v)) : v;
}

double scale(fuzz::Input& in) {
  const uint8_t b = in.byte();
  if (b >= 250) return b == 250 ? std::numeric_limits<double>::quiet_NaN() : -std::numeric_limits<double>::infinity();
  return b / 32.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t mode = in.byte();
  ras::path_storage path;
  // At most 64 commands, so one input stays within the fuzzer's time per input.
  for (int i = 0; i < 64 && in.size() > 0; ++i) {
    switch (in.byte() % 6) {
      case 0: path.move_to(near_number(in), near_number(in)); break;
      case 1:
      case 2: path.line_to(near_number(in), near_number(in)); break;
      case 3: path.curve3(near_number(in), near_number(in), near_number(in), near_number(in)); break;
      case 4:
        path.curve4(near_number(in), near_number(in), near_number(in), near_number(in), near_number(in),
                    near_number(in));
        break;
      default: path.close_polygon(); break;
    }
  }
  const double matrix[6] = {1 + number(in) / 64, number(in) / 64, number(in) / 64, 1 + number(in) / 64, number(in),
                            number(in)};
  ras::trans_affine transform(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);

  std::vector<uint8_t> pixels(64 * 64 * 4, 0);
  ras::rendering_buffer rbuf;
  rbuf.attach(pixels.data(), 64, 64, 64 * 4);
  ras::pixfmt_bgra32_pre_t pf(rbuf);
  ras::renderer_base<ras::pixfmt_bgra32_pre_t> ren(pf);
  ras::renderer_scanline_aa_solid<decltype(ren)> solid(ren);
  solid.color(ras::rgba8::construct_rgba(255, 0, 0, 255));
  ras::rasterizer_scanline_aa ras;
  ras.filling_rule((mode & 1) != 0 ? ras::fill_even_odd : ras::fill_non_zero);
  // Always clipped, as every renderer of the system is: unclipped, a far edge costs a cell per pixel
  // it crosses, up to the cell limit (about a second per input), which would drown the search.
  ras::clip_to_renderer(ras, ren);

  ras::conv_curve<ras::path_storage> curves(path);
  curves.approximation_scale(scale(in));
  ras::conv_transform<decltype(curves)> moved(curves, transform);
  if ((mode & 4) != 0) {
    ras::conv_stroke<decltype(moved)> stroke(moved);
    stroke.width(near_number(in));
    stroke.miter_limit(number(in));
    stroke.approximation_scale(scale(in));
    stroke.line_join(in.byte() % 5);
    stroke.line_cap(in.byte() % 3);
    ras.add_path(stroke);
  } else {
    ras.add_path(moved);
  }
  if ((mode & 8) != 0) {
    ras::scanline_u8 sl;
    ras::render_scanlines(ras, sl, solid);
  } else {
    ras::scanline_p8 sl;
    ras::render_scanlines(ras, sl, solid);
  }
  if (ras.cell_limit_reached()) FUZZ_CHECK(ras.dropped_cells() > 0);
  return 0;
}
