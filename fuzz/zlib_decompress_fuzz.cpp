// zlib_decompress on hostile streams: the limit holds, the result is exactly what it says, and no
// stream costs more memory than its limit (the fuzzer's malloc limit catches a bomb).
#include <cstring>

#include "framework/pmk_object.h"
#include "framework/pmk_zlib.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::framework_once();
  fuzz::Input in(data, size);
  // Limits up to 16 MiB: far above what the short inputs can honestly inflate to, far below the
  // fuzzer's malloc limit.
  const int32_t limit = int32_t(in.u32() & 0xFFFFFF);
  void* out = nullptr;
  int32_t out_size = -1;
  const bool ok = pmk::zlib_decompress(in.data(), int32_t(in.size()), out, out_size, limit);
  if (ok) {
    FUZZ_CHECK(out_size >= 0 && out_size <= limit);
    FUZZ_CHECK((out == nullptr) == (out_size == 0));
    // Every byte of the result is readable (ASan checks the range memchr is given).
    if (out_size > 0) (void)std::memchr(out, 0x5A, size_t(out_size));
  } else {
    FUZZ_CHECK(out == nullptr && out_size == 0);
  }
  pmk::mem_free(out);
  return 0;
}
