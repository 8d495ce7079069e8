// The PNG codec against libpng on a 2048 × 2048 RGBA photo-like picture: decoding a file libpng wrote
// at its default settings, and encoding the picture. Closing lines: "png-ratio decode <ours/libpng>",
// "png-ratio encode <ours/libpng>" and "png-ratio size <our bytes/libpng bytes>".
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/cairo_peer.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_png.h"

namespace {

// One synthetic picture is made and compressed once by libpng, and a static fixture keeps the raw
// pixels, that file and a BGRA copy for our encoder. Both decoders read the same file, and both
// encoders start from the same picture in their own channel order. main starts the framework and
// the image module before it builds the fixture, then runs the table and the ratios, so making the
// picture is not part of the timings.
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
      // One draw of -4..4 is shared by the three colour channels, so the grain changes brightness
      // rather than hue. The fixed seed repeats it on every run.
      int grain = int(rng() % 9) - 4;
      // Blocks of 256 × 192 px, with every fifth one along a row or column marked: at y = 0, x =
      // 1280 gives 5 and is marked, while x = 1024 gives 4 and is not.
      bool edge = (x / 256 + y / 192) % 5 == 0;
      uint8_t* p = &px[(size_t(y) * kSide + x) * 4];
      p[0] = uint8_t(std::clamp(int(light * 230 + (edge ? 25 : 0)) + grain, 0, 255));
      p[1] = uint8_t(std::clamp(int((0.3 + 0.6 * v) * light * 255) + grain, 0, 255));
      // The sum stays an int until it is clamped. A blue of 3 in a marked block comes to -37,
      // which would wrap to 219 if narrowed directly, and becomes 0 instead.
      p[2] = uint8_t(std::clamp(int((0.8 - 0.5 * u) * 200 * light) + (edge ? -40 : 0) + grain, 0, 255));
      double d = std::hypot(u - 0.5, v - 0.5);
      // The ramp starts at 255 where d is 0.45, passes 127 at 0.5 and reaches 0 at 0.55; the clamp
      // keeps the corners beyond that fully transparent.
      p[3] = uint8_t(d < 0.45 ? 255 : std::clamp(int((0.55 - d) * 2550), 0, 255));
    }
  }
  return px;
}

std::string libpng_encode(const std::vector<uint8_t>& rgba) {
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  std::string out;
  std::vector<png_bytep> rows(kSide);
  // A libpng error jumps back here with a non-zero value, and the function returns an empty
  // string. The string and the row table are declared above this point so that the jump does not
  // skip their destructors.
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return {};
  }
  png_set_write_fn(
      p, &out,
      [](png_structp q, png_bytep d, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(q))->append(reinterpret_cast<char*>(d), n);
      },
      [](png_structp) {});
  png_set_IHDR(p, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  // The row table wants non-const pointers, hence the cast; each row starts 2048 * 4 = 8192 bytes
  // after the one before.
  for (int y = 0; y < kSide; ++y) rows[y] = const_cast<uint8_t*>(rgba.data()) + size_t(y) * kSide * 4;
  png_write_image(p, rows.data());
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return out;
}

std::vector<uint8_t> libpng_decode(const std::string& png) {
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  // A read position over the caller's string, which is borrowed and must stay alive until decoding
  // ends.
  struct Src {
    const std::string* s;
    size_t at;
  } src{&png, 0};
  std::vector<uint8_t> px;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return {};
  }
  png_set_read_fn(p, &src, [](png_structp q, png_bytep d, png_size_t n) {
    auto* s = static_cast<Src*>(png_get_io_ptr(q));
    // png_error does not return: it jumps to the setjmp above, so a truncated file yields an empty
    // vector and the copy below never reads past the end.
    if (s->at + n > s->s->size()) png_error(q, "short");
    std::memcpy(d, s->s->data() + s->at, n);
    s->at += n;
  });
  png_read_info(p, info);
  // No transformations are requested, so rows keep the file's own format: 8192 bytes each for the
  // fixture's file, 16,777,216 in all.
  png_read_update_info(p, info);
  const uint32_t w = png_get_image_width(p, info), h = png_get_image_height(p, info);
  const size_t rb = png_get_rowbytes(p, info);
  px.resize(rb * h);
  rows.resize(h);
  for (uint32_t y = 0; y < h; ++y) rows[y] = px.data() + y * rb;
  png_read_image(p, rows.data());
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  (void)w;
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
    // The size is set first because NewPicture is given only the pixel kind.
    mWidth = mHeight = kSide;
    pmk::guarded(this, [&] { NewPicture(img::kind32BGRA); });
    for (int y = 0; y < kSide; ++y) {
      uint8_t* row = mCommonImageSpace->Row(y);
      const uint8_t* s = &rgba[size_t(y) * kSide * 4];
      for (int x = 0; x < kSide; ++x, row += 4, s += 4) {
        // Swaps red and blue on the way from RGBA to BGRA and leaves alpha as it is.
        row[0] = s[2];
        row[1] = s[1];
        row[2] = s[0];
        row[3] = s[3];
      }
    }
  }
};

int64_t ours_encode(img::cImage& from) {
  pmk::cMemoryFlow flow;
  flow.CreateNew();
  img::cImagePNG writer;
  // Two environment variables can change the encoder's settings without a rebuild; when unset, the
  // writer keeps its own defaults. Text that is not a number gives level 0.
  if (const char* l = std::getenv("PNG_LEVEL")) writer.mLevel = std::atoi(l);
  if (std::getenv("PNG_NOFILTER")) writer.mNoFilter = 1;
  // A failed save is reported as -1, which cannot be mistaken for a size.
  if (!writer.SaveFrom(&flow, &from)) return -1;
  return flow.Size();
}

// Members are initialised in declaration order, and file and photo are both built from rgba, so
// rgba must stay first.
struct rFixture {
  std::vector<uint8_t> rgba = photo_rgba();
  std::string file = libpng_encode(rgba);
  cPhoto photo{rgba};
};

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
  for (auto _ : state) benchmark::DoNotOptimize(ours_encode(fixture().photo));
}
BENCHMARK(BM_EncodeOurs)->Unit(benchmark::kMillisecond);

void BM_EncodeLibpng(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(libpng_encode(fixture().rgba).size());
}
BENCHMARK(BM_EncodeLibpng)->Unit(benchmark::kMillisecond);

void print_ratios() {
  rFixture& f = fixture();
  // The files both sides wrote, for a look at them.
  if (const char* dir = std::getenv("DIALORA_BENCH_PICTURES"); dir != nullptr && *dir != 0) {
    std::FILE* out = std::fopen((std::string(dir) + "/png_photo_libpng.png").c_str(), "wb");
    // A folder that cannot be written to is passed over silently, and the ratios are still
    // measured.
    if (out != nullptr) {
      std::fwrite(f.file.data(), 1, f.file.size(), out);
      std::fclose(out);
    }
  }
  if (!ours_decode(f.file)) std::printf("png: our decoder refused libpng's file\n");
  // Our codec is the first callable and libpng the second, so a value below 1 means ours took less
  // time.
  const double decode = bench_support::interleaved_ratio([&] { ours_decode(f.file); },
                                                         [&] { libpng_decode(f.file); });
  std::printf("png-ratio decode %.3f\n", decode);
  const double encode = bench_support::interleaved_ratio([&] { ours_encode(f.photo); },
                                                         [&] { libpng_encode(f.rgba); });
  std::printf("png-ratio encode %.3f\n", encode);
  // Encodes once more just for the byte count and compares it with the file libpng wrote for the
  // fixture.
  std::printf("png-ratio size %.3f\n", double(ours_encode(f.photo)) / double(f.file.size()));
}

}  // namespace

int main(int argc, char** argv) {
  pmk::framework_startup();
  img::images_startup();
  // Called for its side effect: it builds the picture and libpng's file now, so that the first
  // benchmark to run does not pay for them.
  fixture();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  print_ratios();
  benchmark::Shutdown();
  pmk::framework_shutdown();
  return 0;
}
