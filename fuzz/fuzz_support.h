// What the fuzz targets share: the framework started once per process, and a reader that takes a
// target's parameters from the front of its input and leaves the rest as the data under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/pmk_startup.h"

namespace fuzz {

// Start-up once; the shut-down is left to the end of the process, as a fuzzer never returns.
inline void framework_once() {
  static const bool started = (pmk::framework_startup(), true);
  (void)started;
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
