/*
 * Turns a pixel-format code into its figures, and those figures into row and image sizes. The list
 * macro expands into a table indexed by code, and pixel_format_info joins one row of it with three
 * figures worked out from ranges of codes. The record it fills is then the input of
 * pixel_format_geometry. The tables are constant, so no state passes between calls.
 */
#include "images/pmk_bitmaps_format.h"

#include <cstdint>
#include <cstring>

namespace img {

namespace {

struct rCatalogueRow {
  const char* name;
  uint8_t channels, channel_bits, pixel_bits, spare_bits, block_bytes;
};

// The macro drops the code argument, so a row is found by position alone: the list must stay in
// code order without gaps. The blank first row takes index 0.
constexpr rCatalogueRow kCatalogue[cnPixelFormatCount + 1] = {
    {"", 0, 0, 0, 0, 0},
#define PMK_PIXEL_FORMAT_ROW(code, name, channels, channel_bits, pixel_bits, spare_bits, block_bytes) \
  {#name, channels, channel_bits, pixel_bits, spare_bits, block_bytes},
    PMK_PIXEL_FORMATS(PMK_PIXEL_FORMAT_ROW)
#undef PMK_PIXEL_FORMAT_ROW
};

// Sub-byte formats pack several pixels in a block; the 4:2:0, 4:2:2 and 4:4:4 sampled formats carry
// four pixels per block.
uint8_t block_pixels_of(uint8_t code) {
  if (code <= px1LUT) return 8;
  if (code == px2LUT || code == px8YUV_4_0_0 || code == px12YUV_4_2_0 || code == px16YUV_4_2_2 ||
      code == px24YUV_4_4_4 || code == px32AYUV_4_4_4 || code == px32YUVA_4_4_4) {
    return 4;
  }
  // Codes 5 to 11 take four bits a pixel, the 3-bit ones through their spare bit, so two fit in a
  // byte.
  if (code >= px3RGB && code <= px4LUT) return 2;
  return 1;
}

uint8_t row_align_of(uint8_t code) {
  return code == px12YUV_4_2_0 || code == px24RGB || code == px24BGR || (code >= px36RGB && code <= px48TBGR) ? 4 : 0;
}

uint8_t shared_bits_of(uint8_t code) {
  if (code == px12YUV_4_2_0) return 4;
  if (code == px16YUV_4_2_2 || (code >= px32RGBE_Half && code <= px32EBGR_Half)) return 8;
  if (code == px24YUV_4_4_4 || code == px32AYUV_4_4_4 || code == px32YUVA_4_4_4) return 16;
  return 0;
}

constexpr rChannelOrder kOrders[] = {
    {0, 1, 2, 0},  // px24RGB
    {2, 1, 0, 0},  // px24BGR
    {0, 1, 2, 3},  // px32RGBA
    {2, 1, 0, 3},  // px32BGRA
    {1, 2, 3, 0},  // px32ARGB
    {3, 2, 1, 0},  // px32ABGR
};

}  // namespace

void pixel_format_info(uint8_t code, rPixelFormat& record) {
  // Zeroing keeps the name terminated after strncpy. It also leaves block_pixels 0 for a code such
  // as 200, which pixel_format_geometry then answers with zeros.
  std::memset(&record, 0, sizeof record);
  record.pixel_format = code;
  if (code < 1 || code > cnPixelFormatCount) return;
  const rCatalogueRow& row = kCatalogue[code];
  std::strncpy(record.name, row.name, sizeof record.name - 1);
  record.channels = row.channels;
  record.channel_bits = row.channel_bits;
  record.pixel_bits = row.pixel_bits;
  record.spare_bits = row.spare_bits;
  record.shared_bits = shared_bits_of(code);
  record.block_bytes = row.block_bytes;
  record.block_pixels = block_pixels_of(code);
  record.row_align = row_align_of(code);
}

void pixel_format_geometry(const rPixelFormat* record, int64_t width, int64_t height, int64_t& row_bytes,
                           int64_t& data_size) {
  row_bytes = 0;
  data_size = 0;
  if (record == nullptr || record->pixel_format == 0 || record->block_pixels == 0 || width < 1 || height < 1 ||
      width > INT32_MAX || height > INT32_MAX) {
    return;
  }
  // The ceiling of width ÷ block_pixels × block_bytes, in integers: exact for every width.
  row_bytes = (width * record->block_bytes + record->block_pixels - 1) / record->block_pixels;
  // Five px24BGR pixels take 15 bytes, and (15 - 1) / 4 + 1 = 4 groups of 4 give a row of 16.
  if (record->row_align > 0) row_bytes = ((row_bytes - 1) / record->row_align + 1) * record->row_align;
  // Saturates rather than wraps, so a caller comparing with a limit sees "too large".
  data_size = row_bytes > INT64_MAX / height ? INT64_MAX : height * row_bytes;
}

uint8_t pixel_format_of_kind(uint8_t kind) {
  switch (kind) {
    case kindScreen: return screen_pixel_format();
    case kind24RGB: return px24RGB;
    case kind24BGR: return px24BGR;
    case kind32RGBA: return px32RGBA;
    case kind32BGRA: return px32BGRA;
    case kind32ARGB: return px32ARGB;
    case kind32ABGR: return px32ABGR;
    default: return pxNone;
  }
}

// The indexes must match the order of kOrders. The result points into that constant table and is
// not to be freed.
const rChannelOrder* pixel_format_order(uint8_t code) {
  switch (code) {
    case px24RGB: return &kOrders[0];
    case px24BGR: return &kOrders[1];
    case px32RGBA: return &kOrders[2];
    case px32BGRA: return &kOrders[3];
    case px32ARGB: return &kOrders[4];
    case px32ABGR: return &kOrders[5];
    default: return nullptr;
  }
}

}  // namespace img
