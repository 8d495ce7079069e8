// Fuzz target: a stored colour-name block ("CNL1.0") read by cColorNamesList::Open, then looked up.
// Open must refuse any damaged block cleanly; a block it accepts must answer lookups without reading
// outside its image. The first input byte picks the layer: odd means the rest is a list image, which
// is given correct sizes and checks and compressed here, so that the structure behind the CRC and
// zlib layers is reached too; even means the rest is a stored block as it is.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/pmk_memory_flow.h"
#include "fuzz/fuzz_support.h"
#include "images/pmk_colors_names.h"

namespace {

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t crc_register(const uint8_t* data, size_t n) { return uint32_t(crc32(0, data, uInt(n))) ^ 0xFFFFFFFFu; }

std::vector<uint8_t> stored_from_image(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  if (image.size() >= 18) {
    put32(&image[6], uint32_t(image.size()));
    put32(&image[10], crc_register(image.data() + 18, image.size() - 18));
  }
  uLongf packed_size = compressBound(uLong(image.size()));
  std::vector<uint8_t> block(8 + packed_size);
  if (compress2(block.data() + 8, &packed_size, image.data(), uLong(image.size()), 1) != Z_OK) return {};
  block.resize(8 + packed_size);
  put32(&block[0], uint32_t(packed_size));
  put32(&block[4], crc_register(block.data() + 8, packed_size));
  return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::images_once();
  if (size < 1) return 0;
  std::vector<uint8_t> block = (data[0] & 1) != 0 ? stored_from_image(data + 1, size - 1)
                                                  : std::vector<uint8_t>(data + 1, data + size);
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(block.data(), int64_t(block.size()));
  if (!flow.Open()) return 0;
  img::cColorNamesList list;
  if (!list.Open(&flow)) return 0;
  img::rColorFind found;
  for (const char* name : {"red", "enum_by_name", "enum_by_color", "Gray", "zz", ""}) {
    list.Find(&found, name, "");
    for (uint32_t i = 1; i <= list.FamilyCount(); ++i) list.Find(&found, name, list.Family(i)->name);
  }
  return 0;
}
