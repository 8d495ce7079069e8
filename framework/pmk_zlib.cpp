#include "framework/pmk_zlib.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "framework/pmk_errors.h"
#include "framework/pmk_object.h"

namespace pmk {

namespace {

// The first work buffer: twice the source, as most streams inflate to a few times their size.
constexpr size_t kMinimumBuffer = 256;

std::string zlib_message(const z_stream& zs, const char* fallback) {
  return zs.msg != nullptr ? zs.msg : fallback;
}

// Owns the inflate state and the work buffer for the length of one call.
struct InflateRun {
  z_stream zs{};
  bool started = false;
  unsigned char* buffer = nullptr;
  size_t capacity = 0;

  ~InflateRun() {
    if (started) inflateEnd(&zs);
    std::free(buffer);
  }

  // Grows the buffer to `wanted` bytes, keeping what was inflated so far at its start. The first block
  // comes from mem_alloc, so the buffer can be handed to the caller, who frees it with mem_free.
  void grow(size_t wanted) {
    void* bigger = buffer;
    if (buffer == nullptr ? !mem_alloc(bigger, int64_t(wanted)) : (bigger = std::realloc(buffer, wanted)) == nullptr) {
      error_raise(errNEnoughMem, "{mem_alloc}");
    }
    buffer = static_cast<unsigned char*>(bigger);
    capacity = wanted;
  }

  // Hands the buffer over cut to `size` bytes (nil for 0).
  void* take(size_t size) {
    if (size == 0) return nullptr;
    // Shrinking in place cannot fail in practice; if it does, the larger block serves as well.
    if (size < capacity) {
      if (void* smaller = std::realloc(buffer, size)) buffer = static_cast<unsigned char*>(smaller);
    }
    void* result = buffer;
    buffer = nullptr;
    capacity = 0;
    return result;
  }
};

}  // namespace

bool zlib_decompress(const void* source, int32_t source_size, void*& data, int32_t& size, int32_t limit) {
  data = nullptr;
  size = 0;
  void* result = nullptr;
  int32_t result_size = 0;
  int32_t code = errNone;
  const bool ok = guarded(code, [&] {
    if (source == nullptr || source_size < 0) error_raise_check(errPreCondition, "{src=NIL or ssz<0}");
    if (limit < 0) error_raise_check(errPreCondition, "{limit<0}");
    InflateRun run;
    if (inflateInit(&run.zs) < 0) error_raise(errZLibCall, "{inflateInit:", zlib_message(run.zs, "failed"), "}");
    run.started = true;
    run.zs.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    run.zs.avail_in = static_cast<uInt>(source_size);

    // One byte beyond the limit lets a stream that ends exactly at the limit finish, while one that
    // goes on is caught when it fills that byte.
    const size_t ceiling = static_cast<size_t>(limit) + 1;
    size_t produced = 0;
    for (;;) {
      if (run.zs.avail_out == 0) {
        if (run.capacity >= ceiling) error_raise(errNotExpected, "{size>limit}");
        // Doubling keeps the copies of a growing buffer linear in the output: a fixed step would make
        // a small, highly compressible stream cost quadratic time.
        const size_t first = std::max(2 * static_cast<size_t>(source_size), kMinimumBuffer);
        run.grow(std::min(run.capacity == 0 ? first : 2 * run.capacity, ceiling));
        run.zs.next_out = run.buffer + produced;
        run.zs.avail_out = static_cast<uInt>(run.capacity - produced);
      }
      const int status = inflate(&run.zs, Z_NO_FLUSH);
      produced = run.capacity - run.zs.avail_out;
      if (status == Z_STREAM_END) break;
      if (status < 0) error_raise(errZLibCall, "{inflate:", zlib_message(run.zs, "failed"), "}");
      // Without a dictionary the call would answer the same forever.
      if (status == Z_NEED_DICT) error_raise(errZLibCall, "{inflate:need dictionary}");
      // Output space left and no input: the stream stops before its end.
      if (run.zs.avail_in == 0 && run.zs.avail_out > 0) error_raise(errZLibCall, "{inflate:truncated}");
    }
    if (produced > static_cast<size_t>(limit)) error_raise(errNotExpected, "{size>limit}");
    // The buffer itself becomes the result: a copy would need the output's size twice at the peak.
    result = run.take(produced);
    result_size = static_cast<int32_t>(produced);
  });
  if (!ok) return false;
  data = result;
  size = result_size;
  return true;
}

}  // namespace pmk
