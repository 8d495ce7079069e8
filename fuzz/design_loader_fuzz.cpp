// Fuzz target: a design container through the loader job, as the program loads its design: the
// container opened from a stream, every picture decoded, the document read, and the pictures, SVG
// drawings and sounds handed to the elements that name them. Any bytes must end the job in state 3
// with a design or in state 4 with exactly one record, never read outside the input. Pictures
// claiming many megapixels are skipped: they decode slowly and correctly.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "design/com_load_skin.h"
#include "design/com_xfile.h"
#include "framework/pmk_memory_flow.h"
#include "fuzz/fuzz_support.h"
#include "render/rnd_startup.h"

namespace {

bool too_slow(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 16 <= size; ++at) {
    if (std::memcmp(data + at, "IHDR", 4) != 0) continue;
    if (fuzz::too_slow_to_decode(fuzz::be32(data + at + 4), fuzz::be32(data + at + 8))) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (fuzz::images_once(), rnd::render_startup(), true);
  (void)started;
  if (too_slow(data, size)) return 0;
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(data, int64_t(size));
  if (!flow.Open()) return 0;
  dsn::cLoadSkin job("", dsn::cnXFileHeader, &flow);
  const bool loaded = job.Start(false);
  if (loaded) {
    FUZZ_CHECK(job.State() == gui::wsDone && job.DetachClock() != nullptr);
  } else {
    FUZZ_CHECK(job.State() == gui::wsFailed && job.ExceptionLog() != nullptr &&
               job.ExceptionLog()->Count() == 1);
  }
  return 0;
}
