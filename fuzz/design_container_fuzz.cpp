// Fuzz target: a design container read by cXFile. Open and every getter, keeping and taking, must end in
// false or nil on damaged bytes, never read outside the input, and keep memory to what the container
// itself holds. The first byte picks the options: bit 0 takes the objects instead of keeping them,
// bits 1..3 put that many bytes before the container (opened mid-stream). Pictures claiming more than
// 4 million pixels are skipped: their size is bounded by the bitmap limit, but decoding them only slows
// the search.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "design/com_xfile.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_object.h"
#include "fuzz/fuzz_support.h"

namespace {

bool too_large(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 16 <= size; ++at) {
    if (std::memcmp(data + at, "IHDR", 4) != 0) continue;
    const uint64_t w = uint64_t(fuzz::be32(data + at + 4));
    const uint64_t h = uint64_t(fuzz::be32(data + at + 8));
    if (w * h > (uint64_t(1) << 22)) return true;
  }
  return false;
}

void read_document(dsn::cXFile& x, bool take) {
  pmk::cFlow* kept = x.GetDocument(false);
  if (kept != nullptr) {
    FUZZ_CHECK(kept->Curr() == 0 && kept->Size() > 0);
    uint8_t byte = 0;
    kept->Read(&byte, 1);
    FUZZ_CHECK(x.GetDocument(false) == kept && kept->Curr() == 0);
  }
  if (take) {
    std::unique_ptr<pmk::cFlow> taken(x.GetDocument(true));
    FUZZ_CHECK(taken == nullptr || taken.get() == kept || kept == nullptr);
  }
}

void read_objects(dsn::cXFile& x, bool take) {
  for (const dsn::rXEntry* e = x.Entries().FirstEntry(); e != nullptr; e = e->next) {
    if (e->kind == dsn::xkImage) {
      img::cBitmap* picture = x.GetImage(e->picture_head[2], take);
      if (picture != nullptr) {
        FUZZ_CHECK(picture->IsOpened());
        if (take) picture->Release();
      }
    } else if (e->kind == dsn::xkData) {
      void* data = nullptr;
      int32_t size = 0;
      const uint32_t uid = e->data_head[1];
      if (x.GetData(uid, take, data, size)) {
        FUZZ_CHECK(data != nullptr && size > 0);
        if (take) pmk::mem_free(data);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::images_once();
  if (size < 1 || too_large(data, size)) return 0;
  const uint8_t options = data[0];
  const bool take = (options & 1) != 0;
  const size_t prefix = (options >> 1) & 7;
  std::string bytes(prefix, '\x5a');
  bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(bytes.data(), int64_t(bytes.size()));
  if (!flow.Open() || !flow.Seek(int64_t(prefix))) return 0;
  dsn::cXFile x;
  if (!x.Open(&flow, dsn::cnXFileHeader)) {
    FUZZ_CHECK(!x.IsOpened() && x.ImageCount() == 0 && x.GetDocument(false) == nullptr);
    return 0;
  }
  FUZZ_CHECK(!x.Open(&flow, dsn::cnXFileHeader));
  FUZZ_CHECK(x.HasDocument() == (x.Entries().Find(dsn::xkDocument, 0) != nullptr));
  x.ImageCount();
  x.DataCount();
  read_document(x, take);
  read_objects(x, take);
  // A second round reads what was taken again and hands out what was kept.
  read_objects(x, !take);
  return 0;
}
