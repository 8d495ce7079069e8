/*
 * Counts the bytes a memory flow accepts while text is composed in it. WriteLine goes through
 * WriteText, and both end in Write, which adds to the count and whose false they turn into a
 * raised error.
 */
#include "framework/pmk_write_flow.h"

#include <algorithm>

namespace pmk {

cWriteFlow::cWriteFlow() : cWriteFlow(nullptr, 0, 1024, 0, 1024) {}

cWriteFlow::cWriteFlow(const void* data, uint8_t fixed, int64_t initial_size, int64_t maximum, int64_t chunk_step)
    : cMemoryFlow(data, fixed, initial_size, maximum, chunk_step) {}

cWriteFlow cWriteFlow::CreateFrom(uint8_t fixed, int64_t size, const void* data) {
  return cWriteFlow(data, fixed != 0 ? 1 : 0, size > 0 ? size : 0, 0, fixed != 0 ? 0 : cnChunkStep);
}

cMemoryFlow* cWriteFlow::NewFlow() const {
  auto* copy = new cWriteFlow();
  CopySettings(*copy);
  // The base class cannot reach this private count, so without this line the copy would report 0.
  copy->mWritten = mWritten;
  return copy;
}

bool cWriteFlow::Write(const void* buffer, int32_t size) {
  if (!cMemoryFlow::Write(buffer, size)) return false;
  // A running sum, not a position: after seeking back, overwritten bytes count again.
  mWritten += size;
  return true;
}

void cWriteFlow::WriteText(std::string_view text) {
  // Texts beyond what one 32-bit write takes go in pieces.
  while (!text.empty()) {
    // For example, 3221225472 bytes go as 2147483647, then 1073741825.
    const auto n = int32_t(std::min<size_t>(text.size(), INT32_MAX));
    if (!Write(text.data(), n)) error_raise(errPMKCall, "{not cWriteFlow.Write}");
    text.remove_prefix(size_t(n));
  }
}

void cWriteFlow::WriteLine(std::string_view text) {
  WriteText(text);
  if (!Write("\r\n", 2)) error_raise(errPMKCall, "{not cWriteFlow.Write}");
}

}  // namespace pmk
