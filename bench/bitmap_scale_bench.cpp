// Bitmap scaling (cBitmap::Clone with nearest and bilinear) against cairo painting a scaled image
// surface with the same filter into a new surface. The filters differ in where they sample (ours
// spreads size - 1 source intervals over the destination, cairo samples pixel centres), so the
// pictures are compared only for a rough mean difference; the time is the point.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/cairo_peer.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_bitmaps.h"

namespace {

struct rScene {
  const char* name;
  int from, to;
  uint16_t flags;
};

const rScene kScenes[] = {
    {"bitmap_down_bilinear_1024_333", 1024, 333, img::bmBilinear},
    {"bitmap_up_bilinear_256_1000", 256, 1000, img::bmBilinear},
    {"bitmap_down_nearest_1024_333", 1024, 333, img::bmNearest},
    {"bitmap_up_nearest_256_1000", 256, 1000, img::bmNearest},
};

// A smooth picture with some detail, the same for both sides (B, G, R, A opaque).
std::unique_ptr<img::cBitmap> source_bitmap(int size) {
  auto b = std::make_unique<img::cBitmap>(size, size, img::kind32BGRA);
  b->Create(0, 0);
  for (int y = 0; y < size; ++y) {
    uint8_t* row = b->Row(y);
    for (int x = 0; x < size; ++x) {
      row[4 * x + 0] = uint8_t(x * 255 / size);
      row[4 * x + 1] = uint8_t(y * 255 / size);
      row[4 * x + 2] = uint8_t(((x / 8 + y / 8) % 2) * 200);
      row[4 * x + 3] = 255;
    }
  }
  return b;
}

void BM_Ours(benchmark::State& state) {
  const rScene& scene = kScenes[state.range(0)];
  auto source = source_bitmap(scene.from);
  for (auto _ : state) {
    std::unique_ptr<img::cBitmap> d(source->Clone(scene.to, scene.to, scene.flags));
    benchmark::DoNotOptimize(d->Data());
  }
  state.SetLabel(scene.name);
}
BENCHMARK(BM_Ours)->DenseRange(0, 3);

#if DIALORA_HAVE_CAIRO
// Scales into a new surface, as Clone makes a new bitmap.
cairo_surface_t* cairo_scaled(cairo_surface_t* source, const rScene& scene) {
  cairo_surface_t* d = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, scene.to, scene.to);
  cairo_t* cr = cairo_create(d);
  const double s = double(scene.to) / scene.from;
  cairo_scale(cr, s, s);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr),
                           scene.flags == img::bmNearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(d);
  return d;
}

cairo_surface_t* cairo_source(img::cBitmap& b) {
  return cairo_image_surface_create_for_data(b.Data(), CAIRO_FORMAT_ARGB32, b.Width(), b.Height(),
                                             int(b.RowBytes()));
}

void BM_Cairo(benchmark::State& state) {
  const rScene& scene = kScenes[state.range(0)];
  auto source = source_bitmap(scene.from);
  cairo_surface_t* s = cairo_source(*source);
  for (auto _ : state) {
    cairo_surface_t* d = cairo_scaled(s, scene);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(d));
    cairo_surface_destroy(d);
  }
  cairo_surface_destroy(s);
  state.SetLabel(scene.name);
}
BENCHMARK(BM_Cairo)->DenseRange(0, 3);

void print_ratios() {
  for (const rScene& scene : kScenes) {
    auto source = source_bitmap(scene.from);
    cairo_surface_t* s = cairo_source(*source);
    std::unique_ptr<img::cBitmap> ours(source->Clone(scene.to, scene.to, scene.flags));
    cairo_surface_t* theirs = cairo_scaled(s, scene);
    double sum = 0;
    const uint8_t* t = cairo_image_surface_get_data(theirs);
    const int stride = cairo_image_surface_get_stride(theirs);
    for (int y = 0; y < scene.to; ++y) {
      for (int x = 0; x < scene.to * 4; ++x) sum += std::abs(int(ours->Row(y)[x]) - int(t[y * stride + x]));
    }
    cairo_surface_destroy(theirs);
    const double ratio = bench_support::interleaved_ratio(
        [&] { delete source->Clone(scene.to, scene.to, scene.flags); },
        [&] { cairo_surface_destroy(cairo_scaled(s, scene)); });
    std::printf("cairo-ratio %s %.3f mad %.3f\n", scene.name, ratio, sum / (double(scene.to) * scene.to * 4));
    cairo_surface_destroy(s);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  pmk::framework_startup();
  img::images_startup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
#if DIALORA_HAVE_CAIRO
  print_ratios();
#endif
  benchmark::Shutdown();
  pmk::framework_shutdown();
  return 0;
}
