// The stored form of a memory flow's chunk list: counts, capacities and used sizes from hostile bytes
// must cost no more memory than the data justifies, and a successful load saves back to the same bytes.
#include <algorithm>
#include <vector>

#include "framework/pmk_memory_flow.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::framework_once();
  pmk::cMemoryFlowChunk chunks;
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(data, int64_t(size));
  FUZZ_CHECK(flow.Open());
  if (!chunks.LoadFromFlow(&flow)) return 0;
  const int64_t read = flow.Curr();
  pmk::cMemoryFlow saved;
  FUZZ_CHECK(saved.CreateNew());
  FUZZ_CHECK(chunks.SaveToFlow(&saved));
  FUZZ_CHECK(saved.Size() == read);
  std::vector<uint8_t> back(size_t(read) + 1);
  FUZZ_CHECK(saved.Seek(0) && saved.Read(back.data(), int32_t(read)));
  FUZZ_CHECK(std::equal(back.begin(), back.begin() + read, data));
  pmk::cMemoryFlowChunk copy;
  FUZZ_CHECK(chunks.Clone(&copy) != nullptr);
  for (uint32_t i = 1; i <= chunks.Count(); ++i) {
    FUZZ_CHECK(copy.Chunk(i)->used == chunks.Chunk(i)->used);
  }
  return 0;
}
