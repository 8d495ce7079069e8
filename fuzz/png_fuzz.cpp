// Fuzz target: a PNG stream read by cImagePNG::Open. Every damaged stream must end in an error code
// without reading outside its buffers; a stream it accepts is written again by SaveFrom and read back.
// Pictures whose header claims more than 4 million pixels are skipped: reading them is bounded by the
// bitmap limit, but decoding (or, when damaged, filling) such pictures would only slow the search down.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/pmk_memory_flow.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_png.h"

namespace {

bool too_large(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 16 <= size; ++at) {
    if (std::memcmp(data + at, "IHDR", 4) != 0) continue;
    const uint8_t* p = data + at + 4;
    uint64_t w = uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 8 | p[3];
    uint64_t h = uint64_t(p[4]) << 24 | uint64_t(p[5]) << 16 | uint64_t(p[6]) << 8 | p[7];
    if (w * h > (uint64_t(1) << 22)) return true;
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
  if (size < 1 || too_large(data, size)) return 0;
  // The first byte picks options, so that their roads are searched too.
  const uint8_t options = data[0];
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(data + 1, int64_t(size - 1));
  if (!flow.Open()) return 0;
  img::cImagePNG image;
  image.mSkipSignatureRead = options & 1;
  image.mKeepChunks = (options >> 1) & 1;
  image.mBlendBackground = (options >> 2) & 1;
  if (!image.Open(&flow)) return 0;
  if (image.mKeepChunks != 0 && image.mChunks != nullptr) {
    if (const img::cPNG_tRNS* t = image.mChunks->tRNS()) t->Color();
    if (const img::cPNG_bKGD* b = image.mChunks->bKGD()) b->Color();
    delete image.Clone(true);
  }
  if (!image.IsOpened()) return 0;
  pmk::cMemoryFlow out;
  if (!out.CreateNew()) return 0;
  img::cImagePNG writer;
  writer.mNoFilter = (options >> 3) & 1;
  if (!writer.SaveFrom(&out, &image)) __builtin_trap();  // a picture we read must be writable
  out.Seek(0);
  img::cImagePNG again;
  if (!again.Open(&out)) __builtin_trap();  // and what we write must read back
  return 0;
}
