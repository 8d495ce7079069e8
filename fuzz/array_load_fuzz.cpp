// The stored forms of the framework's lists: cArray in every link mode with small entry sizes, the
// string list, and the lists whose entries own pointers (which must refuse stored data). A load that
// succeeds must save back to exactly the bytes it read; a failed one must leave a list that frees
// cleanly.
#include <memory>
#include <string>
#include <vector>

#include "framework/pmk_array.h"
#include "framework/pmk_char_strings_list.h"
#include "framework/pmk_encoding_registry.h"
#include "framework/pmk_exception.h"
#include "framework/pmk_full_strings.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_resources.h"
#include "fuzz/fuzz_support.h"

namespace {

std::unique_ptr<pmk::cArray> make_list(uint8_t kind) {
  switch (kind % 8) {
    case 0: return std::make_unique<pmk::cCharStringsList>();
    case 1: return std::make_unique<pmk::cResources>();
    case 2: return std::make_unique<pmk::cEncodingEntry>();
    case 3: return std::make_unique<pmk::cHandleEntry>();
    case 4: return std::make_unique<pmk::cFullStringEntry>();
    case 5: return std::make_unique<pmk::cExceptionLog>();
    default: {
      // Plain arrays: entry sizes 0..31 plus the link prefix, link modes 0..3, growth classes 0..7.
      const uint8_t link = (kind >> 3) & 3;
      const uint32_t links = (link == 3 ? 2 : link == 0 ? 0 : 1) * uint32_t(sizeof(void*));
      return std::make_unique<pmk::cArray>(links + ((kind >> 5) * 4 + (kind & 1) * 3), kind & 7, link);
    }
  }
}

bool pointer_owning(uint8_t kind) { return kind % 8 >= 1 && kind % 8 <= 5; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::framework_once();
  fuzz::Input in(data, size);
  const uint8_t kind = in.byte();
  const uint8_t twice = in.byte();
  std::unique_ptr<pmk::cArray> list = make_list(kind);

  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(in.data(), int64_t(in.size()));
  FUZZ_CHECK(flow.Open());
  const bool loaded = list->LoadFromFlow(&flow);
  if (pointer_owning(kind)) FUZZ_CHECK(!loaded);
  if (loaded) {
    const int64_t read = flow.Curr();
    pmk::cMemoryFlow saved;
    FUZZ_CHECK(saved.CreateNew());
    FUZZ_CHECK(list->SaveToFlow(&saved));
    FUZZ_CHECK(saved.Size() == read);
    std::vector<uint8_t> back(size_t(read) + 1);
    FUZZ_CHECK(saved.Seek(0) && saved.Read(back.data(), int32_t(read)));
    FUZZ_CHECK(std::equal(back.begin(), back.begin() + read, in.data()));
    std::unique_ptr<pmk::cArray> copy(list->Clone());
    FUZZ_CHECK(copy != nullptr && copy->Count() == list->Count());
  }
  // Loading again over existing entries: the entries are overwritten in place, then new ones follow.
  if ((twice & 1) != 0 && flow.Seek(0)) (void)list->LoadFromFlow(&flow);
  return 0;
}
