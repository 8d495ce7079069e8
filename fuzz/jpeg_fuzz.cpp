// Fuzz target: a JPEG stream read by cImageJPEG::Open, and a picture it accepts written back by
// SaveFrom. Open must refuse damaged streams with a logged error (never a crash, a hang or a C++
// exception through libjpeg); headers beyond the bitmap limits must be refused before allocation.
#include <cstddef>
#include <cstdint>

#include "framework/pmk_memory_flow.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_bitmaps.h"
#include "images/pmk_jpeg.h"

namespace {

// Pictures within the bitmap limits but of many megapixels decode correctly and slowly, which tells
// the fuzzer nothing; claims beyond the limits still go through (they must be refused early).
bool too_slow_to_fuzz(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 8 < size; ++i) {
    if (data[i] != 0xFF) continue;
    const uint8_t m = data[i + 1];
    const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (!sof) continue;
    const int64_t h = int64_t(data[i + 5]) << 8 | data[i + 6];
    const int64_t w = int64_t(data[i + 7]) << 8 | data[i + 8];
    if (w <= img::cnBitmapMaxSide && h <= img::cnBitmapMaxSide && w * h > (int64_t(1) << 18)) return true;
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
  img::cImageJPEG jpeg;
  if (!jpeg.Open(&flow)) return 0;
  pmk::cMemoryFlow out;
  out.CreateNew();
  img::cImageJPEG writer(0, 50);
  writer.SaveFrom(&out, &jpeg);
  return 0;
}
