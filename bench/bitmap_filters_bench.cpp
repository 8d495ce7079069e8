// The bitmap filters against the physical limit: one memcpy of the same pixels. The per-row filters
// read and write every byte once, so their ratio shows the cost of the per-pixel rule; a blur of radius
// r is r passes of four reads per channel.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/cairo_peer.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_bitmaps.h"
#include "render/pmk_bitmap_filters.h"

namespace {

constexpr int kSide = 512;

std::unique_ptr<img::cBitmap> picture() {
  auto b = std::make_unique<img::cBitmap>(kSide, kSide, img::kind32BGRA);
  b->Create(0, 0);
  for (int y = 0; y < kSide; ++y) {
    uint8_t* row = b->Row(y);
    for (int x = 0; x < kSide * 4; ++x) row[x] = uint8_t(x * 7 + y * 13);
  }
  return b;
}

struct rScene {
  const char* name;
  bool (*run)(img::cBitmap*);
};

const rScene kScenes[] = {
    {"invert_512", [](img::cBitmap* b) { return rnd::bf_invert(b, rnd::bfKeepCounts, nullptr); }},
    {"lightness_512", [](img::cBitmap* b) { return rnd::bf_lightness(b, 120, rnd::bfKeepCounts, nullptr); }},
    {"blur_r1_512", [](img::cBitmap* b) { return rnd::bf_gaussian_blur(b, 1, rnd::bfKeepCounts, nullptr); }},
    {"blur_r4_512", [](img::cBitmap* b) { return rnd::bf_gaussian_blur(b, 4, rnd::bfKeepCounts, nullptr); }},
};

void BM_Filter(benchmark::State& state) {
  const rScene& scene = kScenes[state.range(0)];
  auto b = picture();
  for (auto _ : state) benchmark::DoNotOptimize(scene.run(b.get()));
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
  state.SetLabel(scene.name);
}
BENCHMARK(BM_Filter)->DenseRange(0, 3);

void print_ratios() {
  auto b = picture();
  std::vector<uint8_t> copy(size_t(b->DataSize()));
  for (const rScene& scene : kScenes) {
    const double ratio = bench_support::interleaved_ratio([&] { scene.run(b.get()); },
                                                          [&] {
                                                            std::memcpy(copy.data(), b->Data(), copy.size());
                                                            benchmark::DoNotOptimize(copy.data());
                                                          });
    std::printf("memcpy-ratio %s %.3f\n", scene.name, ratio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  pmk::framework_startup();
  img::images_startup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  print_ratios();
  benchmark::Shutdown();
  pmk::framework_shutdown();
  return 0;
}
