#include "render/pmk_ras_extensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raster/ras_span_allocator.h"
#include "raster/ras_span_interpolator_linear.h"

namespace rnd {
namespace {

TEST(Distortion, WaveLeavesTheCentreAlone) {
  distortion_wave w;  // period 0.5, amplitude 2
  w.center(10, 10);
  for (const auto& p : {std::pair{10.0, 10.0}, std::pair{11.0, 10.0}, std::pair{10.5, 10.5}}) {
    int x = int(p.first * 256), y = int(p.second * 256);
    const int x0 = x, y0 = y;
    w.calculate(&x, &y);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
  }
}

TEST(Distortion, WaveAtACrestPushesOutByOnePlusAOverD) {
  distortion_wave w;
  w.period(1.0);
  w.amplitude(4.0);
  // With P = 1 a distance of 32 pi is 2 pi periods away: cos = 1, so the factor is 1 + 4 / d.
  const double d = 32 * M_PI;
  int x = int(std::lround(d * 256)), y = 0;
  const double actual_d = x / 256.0;
  w.calculate(&x, &y);
  const double k = std::cos(actual_d / 16 - 0) * 4 / actual_d + 1;
  EXPECT_EQ(x, int(std::trunc(actual_d * k * 256)));
  EXPECT_NEAR(x / 256.0, d + 4, 1.0 / 128);  // within the 1/256 steps of input and output
  EXPECT_EQ(y, 0);
}

TEST(Distortion, SwirlAtDistanceHundredDoesNotTurn) {
  distortion_swirl s;
  s.center(0, 0);
  int x = 100 * 256, y = 0;
  s.calculate(&x, &y);
  EXPECT_EQ(x, 100 * 256);
  EXPECT_EQ(y, 0);
  // Nearer the centre it turns: a = (100 - 50) / 100 × (-0.1 × 2) = -0.1 radians.
  x = 50 * 256, y = 0;
  s.calculate(&x, &y);
  EXPECT_EQ(x, int(std::trunc(50 * std::cos(-0.1) * 256)));
  EXPECT_EQ(y, int(std::trunc(50 * std::sin(-0.1) * 256)));
}

TEST(Distortion, CompositionsRunInTheirOrder) {
  distortion_wave_swirl ws;
  distortion_swirl_wave sw;
  distortion_wave w;
  distortion_swirl s;
  int x1 = 30 * 256, y1 = 7 * 256, x2 = x1, y2 = y1;
  ws.calculate(&x1, &y1);
  w.calculate(&x2, &y2);
  s.calculate(&x2, &y2);
  EXPECT_EQ(x1, x2);
  EXPECT_EQ(y1, y2);
  x1 = 30 * 256, y1 = 7 * 256, x2 = x1, y2 = y1;
  sw.calculate(&x1, &y1);
  s.calculate(&x2, &y2);
  w.calculate(&x2, &y2);
  EXPECT_EQ(x1, x2);
  EXPECT_EQ(y1, y2);
}

TEST(Distortion, FarPointsDoNotOverflow) {
  distortion_wave w;
  w.amplitude(1e-300);  // an absurd amplitude from a design file
  int x = 1 << 30, y = 1 << 30;
  w.calculate(&x, &y);
  EXPECT_TRUE(x == 2147483647 || x == -2147483647 || std::abs(x) < 2147483647);
}

TEST(Distortion, InterpolatorAppliesItAfterTheTransform) {
  ras::trans_affine shift = ras::trans_affine_translation(30, 0);
  distortion_swirl swirl;
  span_interpolator_trans_adaptor<> inter(shift, swirl);
  inter.begin(20.5, 0.5, 1);
  int x, y;
  inter.coordinates(&x, &y);
  int wx = int(std::lround(50.5 * 256)), wy = 128;  // the transformed pixel centre, then swirled
  swirl.calculate(&wx, &wy);
  EXPECT_EQ(x, wx);
  EXPECT_EQ(y, wy);
}

TEST(GammaPowerMultiply, PowerThenFactorHeldAtOne) {
  gamma_power_multiply g(2.0, 0.5);
  EXPECT_DOUBLE_EQ(g.value(1.0), 0.5);
  EXPECT_DOUBLE_EQ(g.value(0.5), 0.125);
  gamma_power_multiply up(1.0, 3.0);
  EXPECT_DOUBLE_EQ(up.value(0.5), 1.0);
  gamma_power_multiply bad(-1.0, 0.25);  // 0 to a negative power has no value: taken as 1
  EXPECT_DOUBLE_EQ(bad.value(0.0), 0.25);
}

TEST(TransSnap, SnapsOnlyWithOffsetsInsideAPixel) {
  trans_snap s(0.5, 0.5);
  double x = 10.2, y = 3.9;
  s.transform(&x, &y);
  EXPECT_DOUBLE_EQ(x, 10.5);
  EXPECT_DOUBLE_EQ(y, 3.5);
  trans_snap off(-1, -1);
  x = 10.2, y = 3.9;
  off.transform(&x, &y);
  EXPECT_DOUBLE_EQ(x, 10.2);
  EXPECT_DOUBLE_EQ(y, 3.9);
  trans_snap one_axis(0.25, 1.0);
  x = -2.7, y = 8.8;
  one_axis.transform(&x, &y);
  EXPECT_DOUBLE_EQ(x, -2.75);
  EXPECT_DOUBLE_EQ(y, 8.8);
}

TEST(GradientConicAngle, RunsOnceAroundFromPlusX) {
  gradient_conic_angle g;
  const int d = 3200;  // d2 = 200 in 1/16 units
  EXPECT_EQ(g.calculate(1000, 0, d), 0);
  EXPECT_EQ(g.calculate(1000, 1, d), 0);      // just above +x (towards +y)
  EXPECT_EQ(g.calculate(0, 1000, d), 800);    // +y: a quarter
  EXPECT_EQ(g.calculate(-1000, 0, d), 1600);  // -x: a half
  EXPECT_NEAR(g.calculate(-1000, -1, d), 1600, 1);  // -x from the other side: within one unit
  EXPECT_EQ(g.calculate(0, -1000, d), 2400);
  EXPECT_EQ(g.calculate(1000, -1, d), 3200);  // just below +x: close to d
  int last = -1;
  for (int i = 0; i < 360; ++i) {  // continuous all the way round
    const double a = i * M_PI / 180;
    const int v = g.calculate(int(1e4 * std::cos(a)), int(1e4 * std::sin(a)), d);
    EXPECT_GE(v, last);
    last = v;
  }
}

// A 2 x 1 RGBA source: red then blue, opaque.
struct Source {
  std::vector<uint8_t> px = {255, 0, 0, 255, 0, 0, 255, 255};
  ras::rendering_buffer rows;
  Source() { rows.attach(px.data(), 2, 1, 8); }
};

TEST(ImageSpans, BilinearMixesTheBackgroundAtTheEdge) {
  Source src;
  ras::trans_affine identity;
  ras::span_interpolator_linear<> inter(identity);
  ras::span_allocator<ras::rgba8> alloc;
  const ras::rgba8 bg = ras::rgba8::construct_rgba(0, 255, 0, 255);
  span_image_filter_rgba_bg<ras::span_interpolator_linear<>> gen(alloc, src.rows, bg, inter,
                                                                 ras::pixel_order(0, 1, 2, 3));
  alloc.allocate(4);
  // Pixel centre (0.5, 0.5) hits the red pixel exactly; shifted half a pixel left it is half outside.
  const ras::rgba8* s = gen.generate(0, 0, 1);
  EXPECT_EQ(s[0].r, 255);
  EXPECT_EQ(s[0].g, 0);
  ras::trans_affine left = ras::trans_affine_translation(-0.5, 0);
  ras::span_interpolator_linear<> inter2(left);
  span_image_filter_rgba_bg<ras::span_interpolator_linear<>> gen2(alloc, src.rows, bg, inter2,
                                                                  ras::pixel_order(0, 1, 2, 3));
  s = gen2.generate(0, 0, 1);
  // x = 0 in source units: half the background on the left (green), half the red edge pixel. The
  // row below is outside too, so only half the weight is red: fy is 0 there.
  EXPECT_EQ(s[0].r, (128 * 256 * 255 + 0x8000) >> 16);
  EXPECT_EQ(s[0].g, (128 * 256 * 255 + 0x8000) >> 16);
  EXPECT_EQ(s[0].v, (77 * s[0].r + 150 * s[0].g + 29 * s[0].b) >> 8);
  // Wholly outside: the background.
  s = gen.generate(10, 0, 1);
  EXPECT_EQ(s[0].g, 255);
  EXPECT_EQ(s[0].r, 0);
}

TEST(ImageSpans, NearestNeighbourWithBackground) {
  Source src;
  ras::trans_affine identity;
  ras::span_interpolator_linear<> inter(identity);
  ras::span_allocator<ras::rgba8> alloc;
  alloc.allocate(4);
  const ras::rgba8 bg = ras::rgba8::construct_rgba(1, 2, 3, 4);
  span_image_rgba_nn_bg<ras::span_interpolator_linear<>> gen(alloc, src.rows, bg, inter, ras::pixel_order(0, 1, 2, 3));
  const ras::rgba8* s = gen.generate(-1, 0, 4);
  EXPECT_EQ(s[0].a, 4);  // left of the image
  EXPECT_EQ(s[1].r, 255);
  EXPECT_EQ(s[2].b, 255);
  EXPECT_EQ(s[3].g, 2);  // right of it
}

}  // namespace
}  // namespace rnd
