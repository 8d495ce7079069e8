// Fuzz target: a JNG stream read by cImageJNG::Open (chunk rules, the alpha channel's zlib stream, the
// JPEG data through libjpeg), and a picture it accepts written back by SaveFrom. Damaged streams must
// be refused with a logged error; no crash, hang or C++ exception through libjpeg.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "images/pmk_jng.h"

namespace {

// The size of every JHDR found is looked at, wherever it stands.
bool too_slow_to_fuzz(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 12 <= size; ++i) {
    if (data[i] != 'J' || data[i + 1] != 'H' || data[i + 2] != 'D' || data[i + 3] != 'R') continue;
    if (fuzz::too_slow_to_decode(fuzz::be32(&data[i + 4]), fuzz::be32(&data[i + 8]))) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::images_once();
  if (too_slow_to_fuzz(data, size)) return 0;
  img::cImageJNG jng;
  jng.mKeepChunks = size > 0 && (data[size - 1] & 1) != 0;
  img::cImageJNG writer;
  fuzz::open_and_save_back(data, size, &jng, &writer);
  return 0;
}
