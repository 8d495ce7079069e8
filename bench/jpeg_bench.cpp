// JPEG decoding through cImageJPEG against libjpeg called directly, on a 2048 × 2048 picture at quality
// 90. The image class should add nothing that costs: the direct side also makes a pixel block per
// decode and reads from memory. Closing line: "jpeg-ratio decode <ours/direct time>".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "bench/cairo_peer.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_jpeg.h"

namespace {

constexpr int kSize = 2048;

// A photograph-like picture: smooth gradients with fine detail, so the entropy coder has work.
std::vector<uint8_t> make_stream() {
  // The error manager is attached before jpeg_create_compress because creation itself can report
  // an error. libjpeg's standard handler exits the process on a fatal error, so no call below
  // checks for failure.
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // With a null buffer and zero size, jpeg_mem_dest allocates and grows the output itself. Both
  // variables are final only after jpeg_finish_compress, and the caller must release the buffer
  // with free.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = kSize;
  c.image_height = kSize;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // Needs in_color_space already set, and comes before jpeg_set_quality because it resets the
  // quantization tables.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(kSize * 3);
  // A fixed seed gives the same picture, and so the same work, on each run.
  uint32_t noise = 12345;
  while (c.next_scanline < c.image_height) {
    const int y = int(c.next_scanline);
    for (int x = 0; x < kSize; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = int(noise >> 27);  // 0..31
      // The mask wraps the sum: at x = 2047 with n = 31, 255 + 31 = 286 becomes 30.
      row[x * 3 + 0] = uint8_t((x / 8 + n) & 255);
      row[x * 3 + 1] = uint8_t((y / 8 + n) & 255);
      row[x * 3 + 2] = uint8_t(((x + y) / 16 + n) & 255);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

// Encodes on the first call and returns the same bytes afterwards, so both decoders read identical
// input.
const std::vector<uint8_t>& stream() {
  static const std::vector<uint8_t> bytes = make_stream();
  return bytes;
}

void decode_ours() {
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(stream().data(), int64_t(stream().size()));
  flow.Open();
  img::cImageJPEG jpeg;
  // A failed decode ends the run rather than being timed as a fast one.
  if (!jpeg.Open(&flow)) std::abort();
  benchmark::DoNotOptimize(jpeg.Bitmap(0)->Data());
}

void decode_direct() {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, stream().data(), (unsigned long)stream().size());
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  // The output size is settled only by jpeg_start_decompress; here 2048 * 2048 * 3 = 12,582,912
  // bytes.
  std::vector<uint8_t> pixels(size_t(d.output_width) * d.output_height * 3);
  // jpeg_read_scanlines advances output_scanline, which ends the loop and picks the next row's
  // address.
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = &pixels[size_t(d.output_scanline) * d.output_width * 3];
    jpeg_read_scanlines(&d, &r, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  benchmark::DoNotOptimize(pixels.data());
}

void BM_JpegDecodeOurs(benchmark::State& state) {
  for (auto _ : state) decode_ours();
}
BENCHMARK(BM_JpegDecodeOurs)->Unit(benchmark::kMillisecond);

void BM_JpegDecodeDirect(benchmark::State& state) {
  for (auto _ : state) decode_direct();
}
BENCHMARK(BM_JpegDecodeDirect)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  pmk::framework_startup();
  img::images_startup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Must run before framework_shutdown, since it still decodes through the image class.
  const double ratio = bench_support::interleaved_ratio(decode_ours, decode_direct);
  std::printf("jpeg-ratio decode %.3f\n", ratio);
  benchmark::Shutdown();
  pmk::framework_shutdown();
  return 0;
}
