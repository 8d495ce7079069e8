// The PNG codec against libpng on a 2048 × 2048 RGBA photo-like picture: decoding a file libpng wrote
// at its default settings, and encoding the picture. Closing lines: "png-ratio decode <ours/libpng>",
// "png-ratio encode <ours/libpng>" and "png-ratio size <our bytes/libpng bytes>" at the writer's default
// level 1, and the same with "_level6" at libpng's own level.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/cairo_peer.h"
#include "tests/support/png_peer.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_png.h"

namespace {

constexpr int kSide = 2048;

// Smooth light and colour fields with fine grain, a few hard edges and a soft alpha border: the
// mixture of predictable and noisy rows that photographs give the filters and deflate.
std::vector<uint8_t> photo_rgba() {
  std::vector<uint8_t> px(size_t(kSide) * kSide * 4);
  std::mt19937 rng(2048);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      double u = x / double(kSide), v = y / double(kSide);
      double light = 0.5 + 0.25 * std::sin(u * 7.1 + v * 2.3) + 0.2 * std::cos(v * 5.7 - u * 1.9);
      int grain = int(rng() % 9) - 4;
      bool edge = (x / 256 + y / 192) % 5 == 0;
      uint8_t* p = &px[(size_t(y) * kSide + x) * 4];
      p[0] = uint8_t(std::clamp(int(light * 230 + (edge ? 25 : 0)) + grain, 0, 255));
      p[1] = uint8_t(std::clamp(int((0.3 + 0.6 * v) * light * 255) + grain, 0, 255));
      p[2] = uint8_t(std::clamp(int((0.8 - 0.5 * u) * 200 * light) + (edge ? -40 : 0) + grain, 0, 255));
      double d = std::hypot(u - 0.5, v - 0.5);
      p[3] = uint8_t(d < 0.45 ? 255 : std::clamp(int((0.55 - d) * 2550), 0, 255));
    }
  }
  return px;
}

bool ours_decode(const std::string& png) {
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(png.data(), int64_t(png.size()));
  if (!flow.Open()) return false;
  img::cImagePNG image;
  bool ok = image.Open(&flow);
  benchmark::DoNotOptimize(image.Bitmap(0));
  return ok;
}

// A picture holding the photo as px32BGRA, the working format our decoder produces.
class cPhoto : public img::cImage {
 public:
  explicit cPhoto(const std::vector<uint8_t>& rgba) : cImage(0, 0, 0) {
    mWidth = mHeight = kSide;
    pmk::guarded(this, [&] { NewPicture(img::kind32BGRA); });
    for (int y = 0; y < kSide; ++y) {
      uint8_t* row = mCommonImageSpace->Row(y);
      const uint8_t* s = &rgba[size_t(y) * kSide * 4];
      for (int x = 0; x < kSide; ++x, row += 4, s += 4) {
        row[0] = s[2];
        row[1] = s[1];
        row[2] = s[0];
        row[3] = s[3];
      }
    }
  }
};

int64_t ours_encode(img::cImage& from, int32_t level) {
  pmk::cMemoryFlow flow;
  flow.CreateNew();
  img::cImagePNG writer;
  writer.mLevel = level;
  if (!writer.SaveFrom(&flow, &from)) return -1;
  return flow.Size();
}

// libpng's side: the same picture as rows of R, G, B, A at libpng's default settings.
png_test::rPngSpec libpng_spec(const std::vector<uint8_t>& rgba) {
  png_test::rPngSpec spec;
  spec.w = spec.h = kSide;
  spec.color_type = PNG_COLOR_TYPE_RGBA;
  spec.raw.assign(rgba.begin(), rgba.end());
  return spec;
}

struct rFixture {
  std::vector<uint8_t> rgba = photo_rgba();
  png_test::rPngSpec spec = libpng_spec(rgba);
  std::string file = png_test::libpng_write(spec);
  cPhoto photo{rgba};
};

std::vector<uint8_t> libpng_decode(const std::string& png) {
  png_test::rPixels pixels;
  png_test::libpng_read(png, pixels);
  return std::move(pixels.rgba);
}

rFixture& fixture() {
  static rFixture f;
  return f;
}

void BM_DecodeOurs(benchmark::State& state) {
  for (auto _ : state) ours_decode(fixture().file);
}
BENCHMARK(BM_DecodeOurs)->Unit(benchmark::kMillisecond);

void BM_DecodeLibpng(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(libpng_decode(fixture().file).data());
}
BENCHMARK(BM_DecodeLibpng)->Unit(benchmark::kMillisecond);

void BM_EncodeOurs(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ours_encode(fixture().photo, 1));
}
BENCHMARK(BM_EncodeOurs)->Unit(benchmark::kMillisecond);

void BM_EncodeLibpng(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(png_test::libpng_write(fixture().spec).size());
}
BENCHMARK(BM_EncodeLibpng)->Unit(benchmark::kMillisecond);

void print_ratios() {
  rFixture& f = fixture();
  // libpng's file, for a look at the picture.
  if (const char* dir = std::getenv("DIALORA_BENCH_PICTURES"); dir != nullptr && *dir != 0) {
    std::FILE* out = std::fopen((std::string(dir) + "/png_photo_libpng.png").c_str(), "wb");
    if (out != nullptr) {
      std::fwrite(f.file.data(), 1, f.file.size(), out);
      std::fclose(out);
    }
  }
  if (!ours_decode(f.file)) std::printf("png: our decoder refused libpng's file\n");
  const double decode = bench_support::interleaved_ratio([&] { ours_decode(f.file); },
                                                         [&] { libpng_decode(f.file); });
  std::printf("png-ratio decode %.3f\n", decode);
  // The writer's default level 1 (what the system writes with), and libpng's own level 6.
  for (int32_t level : {1, 6}) {
    const double encode = bench_support::interleaved_ratio([&] { ours_encode(f.photo, level); },
                                                           [&] { png_test::libpng_write(f.spec); });
    const char* suffix = level == 1 ? "" : "_level6";
    std::printf("png-ratio encode%s %.3f\n", suffix, encode);
    std::printf("png-ratio size%s %.3f\n", suffix, double(ours_encode(f.photo, level)) / double(f.file.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  pmk::framework_startup();
  img::images_startup();
  fixture();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  print_ratios();
  benchmark::Shutdown();
  pmk::framework_shutdown();
  return 0;
}
