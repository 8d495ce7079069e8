// What the fuzz targets share: the framework started once per process, a reader that takes a
// target's parameters from the front of its input and leaves the rest as the data under test, and the
// round of the picture readers (open, write back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/pmk_memory_flow.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_bitmaps.h"
#include "images/pmk_bitmaps_image.h"

namespace fuzz {

// Start-up once; the shut-down is left to the end of the process, as a fuzzer never returns.
inline void framework_once() {
  static const bool started = (pmk::framework_startup(), true);
  (void)started;
}

// The framework and the image layer, for targets that read pictures, colours or markup.
inline void images_once() {
  static const bool started = (pmk::framework_startup(), img::images_startup(), true);
  (void)started;
}

// Header fields are big-endian in the picture formats.
inline int64_t be16(const uint8_t* p) { return int64_t(p[0]) << 8 | p[1]; }
inline int64_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

// Pictures within the bitmap limits but of many megapixels decode correctly and slowly, which tells
// the fuzzer nothing; claims beyond the limits still go through (they must be refused early).
inline bool too_slow_to_decode(int64_t width, int64_t height) {
  return width <= img::cnBitmapMaxSide && height <= img::cnBitmapMaxSide && width * height > (int64_t(1) << 18);
}

// The bytes opened by reader and, when it accepts them, the picture written back by writer: damaged
// input must be refused with a logged error, and what was accepted must be writable.
inline void open_and_save_back(const uint8_t* data, size_t size, img::cImage* reader, img::cImage* writer) {
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(data, int64_t(size));
  if (!flow.Open()) return;
  if (!reader->Open(&flow)) return;
  pmk::cMemoryFlow out;
  out.CreateNew();
  writer->SaveFrom(&out, reader);
}

// Parameters are taken from the front; what is left is the data. Past the end every value is 0, so
// short inputs still run.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

  uint8_t byte() {
    if (mSize == 0) return 0;
    --mSize;
    return *mData++;
  }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(byte()) << (8 * i);
    return v;
  }
  // The next n bytes (fewer when the input ends) as an input of their own.
  Input take(size_t n) {
    if (n > mSize) n = mSize;
    Input part(mData, n);
    mData += n;
    mSize -= n;
    return part;
  }
  const uint8_t* data() const { return mData; }
  size_t size() const { return mSize; }
  std::string_view text() const { return {reinterpret_cast<const char*>(mData), mSize}; }

 private:
  const uint8_t* mData;
  size_t mSize;
};

// A finding that the sanitizers cannot see (a broken promise of the interface) stops the run here.
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) std::abort(); \
  } while (0)

}  // namespace fuzz
