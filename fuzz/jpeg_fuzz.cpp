// Fuzz target: a JPEG stream read by cImageJPEG::Open, and a picture it accepts written back by
// SaveFrom. Open must refuse damaged streams with a logged error (never a crash, a hang or a C++
// exception through libjpeg); headers beyond the bitmap limits must be refused before allocation.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "images/pmk_jpeg.h"

namespace {

// The size of every start-of-frame marker (SOF0..SOF15 without DHT, JPG and DAC) is looked at.
bool too_slow_to_fuzz(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 8 < size; ++i) {
    if (data[i] != 0xFF) continue;
    const uint8_t m = data[i + 1];
    const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof && fuzz::too_slow_to_decode(fuzz::be16(&data[i + 7]), fuzz::be16(&data[i + 5]))) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::images_once();
  if (too_slow_to_fuzz(data, size)) return 0;
  img::cImageJPEG jpeg;
  img::cImageJPEG writer(0, 50);
  fuzz::open_and_save_back(data, size, &jpeg, &writer);
  return 0;
}
