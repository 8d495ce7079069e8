// Serialized scanline blocks (the glyph cache's stored coverage) read back at a shift: the reader must
// stay inside the block, size scanlines only by what the spans reach, and keep every span inside the
// bounds it announced.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "raster/ras_scanline_p.h"
#include "raster/ras_scanline_storage_aa.h"
#include "raster/ras_scanline_storage_bin.h"
#include "raster/ras_scanline_u.h"

namespace {

template <class Reader, class Scanline>
void sweep(Reader& reader, Scanline& sl) {
  if (!reader.rewind_scanlines()) return;
  // The width is what the spans reach, never the header's claim, and never more than a rasterizer
  // could have filled.
  FUZZ_CHECK(int64_t(reader.max_x()) - reader.min_x() < ras::serialized_max_width);
  if (!sl.reset(reader.min_x(), reader.max_x())) return;
  for (int rows = 0; rows < 100000 && reader.sweep_scanline(sl); ++rows) {
    auto span = sl.begin();
    for (unsigned i = 0; i < sl.num_spans(); ++i, ++span) {
      const int64_t len = span->len < 0 ? -int64_t(span->len) : span->len;
      FUZZ_CHECK(span->x >= reader.min_x() && span->x + len - 1 <= reader.max_x());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t mode = in.byte();
  const double dx = int8_t(in.byte()) * 0.75;
  const double dy = int8_t(in.byte()) * 0.75;
  // An exact copy, so ASan sees a read one byte past the block.
  const std::vector<uint8_t> block(in.data(), in.data() + in.size());
  if ((mode & 1) == 0) {
    ras::serialized_scanlines_adaptor_aa reader(block.data(), block.size(), dx, dy, 1);
    if ((mode & 2) == 0) {
      ras::scanline_u8 sl;
      sweep(reader, sl);
    } else {
      ras::scanline_p8 sl;
      sweep(reader, sl);
    }
    ras::embedded_scanline_aa em;
    if (reader.rewind_scanlines()) {
      for (int rows = 0; rows < 100000 && reader.sweep_scanline_em(em); ++rows) {
      }
    }
  } else {
    ras::serialized_scanlines_adaptor_bin reader(block.data(), block.size(), dx, dy);
    ras::scanline_u8 sl;
    sweep(reader, sl);
  }
  return 0;
}
