// Fuzz target: a downloaded web picture as the loader decodes it. The first byte picks the decoder
// the address's extension would (JPEG, PNG, JNG); the rest is the document as received. Any bytes
// must end in a bitmap or nil, never read outside the input, and keep memory to the bitmap limits.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "gui/nrv_web_images.h"
#include "images/pmk_bitmaps.h"

namespace {

// Pictures claiming many megapixels decode slowly and correctly; that teaches nothing. PNG and JNG
// give their size in the first chunk; JPEG in any start-of-frame marker (SOF0..SOF15 without DHT,
// JPG and DAC).
bool too_slow(gui::tWebImageKind kind, const uint8_t* data, size_t size) {
  if (kind != gui::tWebImageKind::jpeg)
    return size >= 24 && fuzz::too_slow_to_decode(fuzz::be32(data + 16), fuzz::be32(data + 20));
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
  if (size < 1) return 0;
  static constexpr gui::tWebImageKind kinds[] = {gui::tWebImageKind::jpeg, gui::tWebImageKind::png,
                                                 gui::tWebImageKind::jng};
  const gui::tWebImageKind kind = kinds[data[0] % 3];
  if (too_slow(kind, data + 1, size - 1)) return 0;
  img::cBitmap* bitmap = gui::web_image_decode(kind, data + 1, size - 1);
  if (bitmap != nullptr) {
    FUZZ_CHECK(bitmap->IsOpened() && bitmap->Width() > 0 && bitmap->Height() > 0);
    bitmap->Release();
  }
  return 0;
}
