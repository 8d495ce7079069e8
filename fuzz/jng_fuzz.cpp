// Fuzz target: a JNG stream read by cImageJNG::Open (chunk rules, the alpha channel's zlib stream, the
// JPEG data through libjpeg), and a picture it accepts written back by SaveFrom. Damaged streams must
// be refused with a logged error; no crash, hang or C++ exception through libjpeg.
#include <cstddef>
#include <cstdint>

#include "framework/pmk_memory_flow.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_jng.h"

namespace {

// Pictures within the bitmap limits but of many megapixels decode correctly and slowly, which tells
// the fuzzer nothing; JHDR claims beyond the limits still go through (they must be refused early).
bool too_slow_to_fuzz(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 12 <= size; ++i) {
    if (data[i] != 'J' || data[i + 1] != 'H' || data[i + 2] != 'D' || data[i + 3] != 'R') continue;
    const int64_t w = int64_t(data[i + 4]) << 24 | int64_t(data[i + 5]) << 16 | int64_t(data[i + 6]) << 8 | data[i + 7];
    const int64_t h = int64_t(data[i + 8]) << 24 | int64_t(data[i + 9]) << 16 | int64_t(data[i + 10]) << 8 | data[i + 11];
    if (w <= 32768 && h <= 32768 && w * h > (int64_t(1) << 18)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    pmk::framework_startup();
    img::images_startup();
    return true;
  }();
  (void)started;
  if (too_slow_to_fuzz(data, size)) return 0;
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(data, int64_t(size));
  if (!flow.Open()) return 0;
  img::cImageJNG jng;
  jng.mKeepChunks = size > 0 && (data[size - 1] & 1) != 0;
  if (!jng.Open(&flow)) return 0;
  pmk::cMemoryFlow out;
  out.CreateNew();
  img::cImageJNG writer;
  writer.SaveFrom(&out, &jng);
  return 0;
}
