/*
 * Parses PNG chunk data into typed objects, writes some of them back, and keeps them in an ordered
 * list. AddChunk makes the object that fits the type bytes; its LoadChunk then attaches the data
 * block and takes fields from front to back, and a short block raises inside guarded, which turns
 * it into a false answer. The chunks share state through the owner's listed IHDR: its gamma table
 * and grey ramp serve palette, transparency and background colours. So IHDR has to be listed and
 * loaded first, and gAMA before PLTE, whose colours are mapped once while loading.
 */
#include "images/pmk_png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/pmk_datetime.h"
#include "framework/pmk_memory.h"
#include "images/pmk_bitmaps.h"
#include "images/pmk_png.h"

namespace img {

using namespace pmk;

namespace {

// The position here is the slot in cPNG_Entry::mRefs, and the accessors cast fixed slots to fixed
// classes: slot 3 is read as a cPNG_tRNS. Reordering this table without them would cast a chunk to
// the wrong class.
constexpr const char* kSingleTypes[13] = {"IHDR", "PLTE", "IEND", "tRNS", "cHRM", "gAMA", "iCCP",
                                          "sBIT", "sRGB", "bKGD", "hIST", "pHYs", "tIME"};

// Answers -1 for kinds that may repeat, such as tEXt or sPLT, and for unknown types; AddChunk then
// skips the duplicate test.
int single_slot(const rPNG_Header& header) {
  for (int i = 0; i < 13; ++i) {
    if (png_type_is(header, kSingleTypes[i])) return i;
  }
  return -1;
}

// Most significant byte first, the inverse of be32: 13 becomes 00 00 00 0D.
void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Overrides are plain ints, so 300 becomes 255 and -5 becomes 0 instead of wrapping.
uint8_t clamp_channel(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

// The byte of a 2-byte sample that the decoder keeps: the low one up to depth 8, the high one at 16.
uint8_t sample_byte(const uint8_t sample[2], const cPNG_IHDR* ihdr) {
  return ihdr != nullptr && ihdr->bit_depth == 16 ? sample[0] : sample[1];
}

}  // namespace

// Compares exactly four bytes, case included, because the case of each letter carries a chunk
// flag. type must have at least four characters.
bool png_type_is(const rPNG_Header& header, const char* type) { return std::memcmp(header.ch_type, type, 4) == 0; }

// Only grey and palette pixels can be smaller than a byte, so only they round up: 10 pixels at
// depth 1 need (10 + 7) / 8 = 2 bytes. The other types come in depths 8 and 16, where the division
// is exact: 10 RGB pixels at depth 16 take 60 bytes.
int64_t png_row_bytes(int64_t width, uint8_t depth, uint8_t color_type) {
  switch (color_type) {
    case cnCM_Gray:
    case cnCM_Palette: return (width * depth + 7) / 8;
    case cnCM_RGB: return width * depth * 3 / 8;
    case cnCM_GrayAlpha: return width * depth * 2 / 8;
    case cnCM_RGBA: return width * depth * 4 / 8;
    default: return 0;
  }
}

// Grey and palette pixels below a byte count as 1, since the filters work on whole bytes; RGBA at
// depth 16 gives 8.
int32_t png_pixel_bytes(uint8_t depth, uint8_t color_type) {
  switch (color_type) {
    case cnCM_Gray: return depth == 16 ? 2 : 1;
    case cnCM_RGB: return depth * 3 / 8;
    case cnCM_Palette: return 1;
    case cnCM_GrayAlpha: return depth * 2 / 8;
    case cnCM_RGBA: return depth * 4 / 8;
    default: return 0;
  }
}

void png_write_chunk(cFlow* flow, const char* type, const void* data, uint32_t size) {
  uint8_t head[8];
  put32(head, size);
  std::memcpy(head + 4, type, 4);
  // The checksum covers type and data but not the length. It starts from all ones and is
  // complemented only when stored, so the two updates can be chained.
  uint32_t crc = crc32_update(0xFFFFFFFFu, head + 4, 4);
  if (size > 0) crc = crc32_update(crc, data, size);
  uint8_t tail[4];
  put32(tail, ~crc);
  // A write counts as done only when LastIO confirms the full length, so a short write raises as
  // well.
  if (!flow->Write(head, 8) || flow->LastIO() != 8) png_raise(errPNGFlowWrite, "{f.Write}");
  // A chunk without data goes straight from its header to the CRC, and data may then be null.
  if (size > 0 && (!flow->Write(data, int32_t(size)) || flow->LastIO() != int32_t(size))) {
    png_raise(errPNGFlowWrite, "{f.Write}");
  }
  if (!flow->Write(tail, 4) || flow->LastIO() != 4) png_raise(errPNGFlowWrite, "{f.Write}");
}

// ---- cPNG_Chunk ----

cPNG_Chunk::cPNG_Chunk(cImagePNG* png, const rPNG_Header& header) : mPng(png), mHdr(header) {}

cPNG_Chunk* cPNG_Chunk::Clone() const {
  auto* copy = new cPNG_Chunk(nullptr, mHdr);
  return copy;
}

// Keeps only a pointer to the caller's block and rewinds; fields must be taken before LoadChunk
// returns.
void cPNG_Chunk::Attach(const uint8_t* data, int32_t size) {
  mData = data;
  mSize = size;
  mPosition = 0;
}

// Attaches the data without parsing them, so kinds that use this class directly keep just their
// header.
bool cPNG_Chunk::LoadChunk(cFlow*, const uint8_t* data, int32_t size, const rPNG_Header&) {
  Attach(data, size);
  return true;
}

bool cPNG_Chunk::SaveChunk(cFlow*) { return true; }

bool cPNG_Chunk::Read(void* destination, int32_t count) {
  int32_t left = mSize - mPosition;
  // The test runs before the copy, so a failed read leaves both destination and position
  // unchanged.
  if (left <= 0 || left < count || count < 0) return false;
  if (count > 0) std::memcpy(destination, mData + mPosition, size_t(count));
  mPosition += count;
  return true;
}

void cPNG_Chunk::Take(void* destination, int32_t count) {
  if (!Read(destination, count)) png_raise(errPNGFlowCorrupted, "{inherited.Read}");
}

uint8_t cPNG_Chunk::TakeByte() {
  uint8_t b;
  Take(&b, 1);
  return b;
}

uint16_t cPNG_Chunk::Take16() {
  uint8_t b[2];
  Take(b, 2);
  return uint16_t(b[0] << 8 | b[1]);
}

uint32_t cPNG_Chunk::Take32() {
  uint8_t b[4];
  Take(b, 4);
  return be32(b);
}

// Finds the header through the owner's chunk list, so it raises for a chunk without an owner, such
// as a fresh clone, and for one loaded before IHDR was listed.
cPNG_IHDR& cPNG_Chunk::Header() const {
  cPNG_IHDR* ihdr = mPng != nullptr && mPng->mChunks != nullptr ? mPng->mChunks->IHDR() : nullptr;
  if (ihdr == nullptr) png_raise(errPNGIHDRNotFound, "{mPng.mChunks.IHDR=NIL}");
  return *ihdr;
}

// ---- IHDR ----

cPNG_IHDR::cPNG_IHDR(cImagePNG* png, const rPNG_Header& header) : cPNG_Chunk(png, header) {
  // The ramp starts as the identity over 256 greys, which suits 8-bit samples and the high bytes
  // of 16-bit ones; Derive narrows it for smaller depths.
  for (int i = 0; i < 256; ++i) {
    gamma[i] = uint8_t(i);
    ramp[i] = rRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
  }
}

void cPNG_IHDR::Derive() {
  row_bytes = png_row_bytes(width, bit_depth, color_type);
  if (color_type == cnCM_Gray && (bit_depth == 1 || bit_depth == 2 || bit_depth == 4)) {
    // Spreads the few grey levels over 0..255: depth 2 gives 4 entries, 0, 85, 170 and 255. These
    // values are not gamma mapped, so calling this after a gAMA chunk has loaded would undo the
    // mapping for these entries.
    ramp_count = 1 << bit_depth;
    for (int i = 0; i < ramp_count; ++i) {
      auto v = uint8_t(i * 255 / (ramp_count - 1));
      ramp[i] = rRGB{v, v, v};
    }
  }
}

bool cPNG_IHDR::LoadChunk(cFlow*, const uint8_t* data, int32_t size, const rPNG_Header&) {
  return guarded(mPng, [&] {
    // The fields are stored as read, without range tests here; the row size and ramp are derived
    // at once because later chunks depend on them.
    Attach(data, size);
    uint8_t b[13];
    Take(b, 13);
    width = be32(b);
    height = be32(b + 4);
    bit_depth = b[8];
    color_type = b[9];
    compression = b[10];
    filter = b[11];
    interlace = b[12];
    Derive();
  });
}

bool cPNG_IHDR::SaveChunk(cFlow* flow) {
  return guarded(mPng, [&] {
    // Describes the bitmap being saved, not what was loaded: the fields of this object are
    // overwritten.
    cBitmap* source = mPng != nullptr ? mPng->mSaveBitmap : nullptr;
    if (source == nullptr) error_raise_check(errPreCondition, "{mSaveBitmap=NIL}");
    width = uint32_t(source->Width());
    height = uint32_t(source->Height());
    bit_depth = 8;
    // Chosen by the bitmap's pixel format. The tRNS writer reads this field back through Header(),
    // so IHDR has to be saved before it.
    color_type = pixel_format_has_alpha(source->PixelGeometry()->pixel_format) ? cnCM_RGBA : cnCM_RGB;
    compression = filter = interlace = 0;
    uint8_t b[13];
    put32(b, width);
    put32(b + 4, height);
    b[8] = bit_depth;
    b[9] = color_type;
    b[10] = b[11] = b[12] = 0;
    png_write_chunk(flow, "IHDR", b, 13);
    row_bytes = png_row_bytes(width, bit_depth, color_type);
  });
}

// ---- PLTE ----

bool cPNG_PLTE::LoadChunk(cFlow*, const uint8_t* data, int32_t size, const rPNG_Header&) {
  return guarded(mPng, [&] {
    Attach(data, size);
    cPNG_IHDR& ihdr = Header();
    // A preset other than this object replaces the chunk's own data. Its colours are copied as
    // they stand, without another pass through the gamma table; the test against this lets a
    // preset that is this very chunk load normally.
    if (mPng->mPresetPalette != nullptr && mPng->mPresetPalette != this) {
      count = mPng->mPresetPalette->count;
      std::memcpy(entries, mPng->mPresetPalette->entries, sizeof entries);
      return;
    }
    // 768 bytes are 256 colours of three bytes, the size of entries. Checking before Take keeps
    // the copy inside the array.
    if (mHdr.dt_size % 3 != 0 || mHdr.dt_size > 768) error_raise(errInvariant, "{mHdr.dt_size div 3 > 256}");
    count = int32_t(mHdr.dt_size / 3);
    // An empty palette fails here: Read refuses a count of 0 when no data remain, so Take raises.
    Take(entries, count * 3);
    for (int32_t i = 0; i < count; ++i) {
      // Mapped through the gamma table as it is now; a gAMA chunk loaded later changes the table
      // and the ramp but not these colours.
      entries[i] = rRGB{ihdr.gamma[entries[i].r], ihdr.gamma[entries[i].g], ihdr.gamma[entries[i].b]};
    }
  });
}

// ---- tRNS ----

bool cPNG_tRNS::LoadChunk(cFlow*, const uint8_t* data, int32_t size, const rPNG_Header&) {
  return guarded(mPng, [&] {
    Attach(data, size);
    // Remembered because it decides the layout of the data here and, later, which fields Color
    // reads.
    color_type = Header().color_type;
    // As with the palette, a preset other than this object wins over the data; it brings its own
    // colour type, replacing the one taken from the header.
    if (mPng->mPresetTransparency != nullptr && mPng->mPresetTransparency != this) {
      const cPNG_tRNS& preset = *mPng->mPresetTransparency;
      std::memcpy(gray, preset.gray, 2);
      std::memcpy(red, preset.red, 2);
      std::memcpy(green, preset.green, 2);
      std::memcpy(blue, preset.blue, 2);
      std::memcpy(alphas, preset.alphas, sizeof alphas);
      alpha_count = preset.alpha_count;
      color_type = preset.color_type;
      return;
    }
    switch (color_type) {
      case cnCM_Gray: Take(gray, 2); break;
      case cnCM_RGB:
        Take(red, 2);
        Take(green, 2);
        Take(blue, 2);
        break;
      case cnCM_Palette:
        // One alpha for each palette index, so 256 is the most that alphas can hold. Entries past
        // alpha_count keep their 0, and only the count tells them from alphas given as 0.
        if (mHdr.dt_size > 256) png_raise(errPNGInvalidPaletteTrans, "{mHdr.dt_size>256}");
        Take(alphas, int32_t(mHdr.dt_size));
        alpha_count = int32_t(mHdr.dt_size);
        break;
      // Colour types with their own alpha channel take nothing and do not fail.
      default: break;
    }
  });
}

tColor cPNG_tRNS::Color() const {
  tColor result = rgb_none;
  guarded(mPng, [&] {
    const cPNG_IHDR* ihdr = mPng != nullptr && mPng->mChunks != nullptr ? mPng->mChunks->IHDR() : nullptr;
    if (ihdr == nullptr) return;
    switch (color_type) {
      case cnCM_Gray: {
        uint8_t s = sample_byte(gray, ihdr);
        // A sample outside the ramp yields no colour: at depth 2 the ramp has 4 entries, so a
        // stored 5 leaves rgb_none.
        if (s < ihdr->ramp_count) result = color_rgb(ihdr->ramp[s].r, ihdr->ramp[s].g, ihdr->ramp[s].b);
        break;
      }
      case cnCM_RGB:
        result = color_rgb(ihdr->gamma[sample_byte(red, ihdr)], ihdr->gamma[sample_byte(green, ihdr)],
                           ihdr->gamma[sample_byte(blue, ihdr)]);
        break;
      // Palette alphas belong to their indices (the decoder applies them); no colour stands for them.
      default: break;
    }
  });
  return result;
}

bool cPNG_tRNS::SaveChunk(cFlow* flow) {
  return guarded(mPng, [&] {
    // Needs the IHDR in the list with its colour type already set for writing; a bitmap saved as
    // RGBA carries its alpha in the pixels and is refused here.
    if (Header().color_type != cnCM_RGB) error_raise_check(errPreCondition, "{ctype<>cnCM_RGB}");
    cBitmap* source = mPng->mSaveBitmap;
    if (source == nullptr) error_raise_check(errPreCondition, "{mSaveBitmap=NIL}");
    uint8_t r, g, b;
    color_split_rgb(source->TransparentColor(), r, g, b);
    // Each 8-bit channel goes out as a 16-bit sample with a zero high byte, so 255 becomes 00 FF;
    // sample_byte picks the low byte again at depth 8.
    const uint8_t bytes[6] = {0, r, 0, g, 0, b};
    png_write_chunk(flow, "tRNS", bytes, 6);
  });
}

// ---- cHRM, gAMA, sBIT, pHYs, tIME ----

bool cPNG_cHRM::LoadChunk(cFlow*, const uint8_t* data, int32_t size, const rPNG_Header&) {
  return guarded(mPng, [&] {
    Attach(data, size);
    for (uint32_t& v : values) v = Take32();
  });
}

bool cPNG_gAMA::LoadChunk(cFlow*, const uint8_t* data, int32_t size, const rPNG_Header&) {
  return guarded(mPng, [&] {
    Attach(data, size);
    cPNG_IHDR& ihdr = Header();
    gamma = Take32();
    // Zero would make the exponent below a division by zero.
    if (gamma == 0) error_raise_check(errPreCondition, "{gamma=0}");
    // Points into the IHDR object and is not owned, so filling it changes the mapping for chunks
    // loaded afterwards.
    table = ihdr.gamma;
    // Combines the file's gamma with a display gamma of 2.2. A stored 45455 gives an exponent of
    // about 1 and leaves samples nearly unchanged; 100000 gives about 0.4545, which lifts 128 to
    // 186.
    const double exponent = 1.0 / (gamma / 100000.0 * 2.2);
    for (int i = 0; i < 256; ++i) {
      double x = i / 255.0;
      double p = exponent == 0 ? 1.0 : x == 0 ? 0.0 : std::pow(x, exponent);
      table[i] = uint8_t(std::clamp(std::nearbyint(255.0 * p), 0.0, 255.0));
    }
    // The ramp already holds 8-bit greys, so they index the table directly: with a stored 100000
    // the depth-2 grey 85 becomes 155. Running this twice on one header would map the ramp twice.
    for (rRGB& e : ihdr.ramp) e = rRGB{table[e.r], table[e.g], table[e.b]};
  });
}

bool cPNG_sBIT::LoadChunk(cFlow*, const uint8_t* data, int32_t size, const rPNG_Header&) {
  return guarded(mPng, [&] {
    Attach(data, size);
    color_type = Header().color_type;
    // The colour type fixes how many bytes follow, from 1 for grey to 4 for RGBA. Palette pictures
    // use three, as their entries are RGB.
    switch (color_type) {
      case cnCM_Gray: gray = TakeByte(); break;
      case cnCM_RGB:
      case cnCM_Palette:
        red = TakeByte();
        green = TakeByte();
        blue = TakeByte();
        break;
      case cnCM_GrayAlpha:
        gray = TakeByte();
        alpha = TakeByte();
        break;
      case cnCM_RGBA:
        red = TakeByte();
        green = TakeByte();
        blue = TakeByte();
        alpha = TakeByte();
        break;
      default: break;
    }
  });
}

bool cPNG_pHYs::LoadChunk(cFlow*, const uint8_t* data, int32_t size, const rPNG_Header&) {
  return guarded(mPng, [&] {
    Attach(data, size);
    x = Take32();
    y = Take32();
    unit = TakeByte();
  });
}

bool cPNG_tIME::LoadChunk(cFlow*, const uint8_t* data, int32_t size, const rPNG_Header&) {
  return guarded(mPng, [&] {
    Attach(data, size);
    year = Take16();
    month = TakeByte();
    day = TakeByte();
    hour = TakeByte();
    minute = TakeByte();
    second = TakeByte();
  });
}

bool cPNG_tIME::SaveChunk(cFlow* flow) {
  return guarded(mPng, [&] {
    // Stamps the moment of writing; a time loaded earlier is overwritten, not written back.
    rDate d;
    rTime t;
    date_today(d);
    time_now(t);
    year = d.year;
    month = d.month;
    day = d.day;
    hour = uint8_t(t.hour);
    minute = uint8_t(t.minute);
    second = uint8_t(t.second);
    // The year takes two bytes, high one first: 2000 is stored as 07 D0.
    const uint8_t b[7] = {uint8_t(year >> 8), uint8_t(year), month, day, hour, minute, second};
    png_write_chunk(flow, "tIME", b, 7);
  });
}

// ---- text chunks ----

std::string cPNG_tEXt::TakeName() {
  std::string name;
  for (;;) {
    uint8_t c = TakeByte();
    if (c == 0) break;
    // Characters past 78 are dropped but still consumed, so the position always ends just behind
    // the NUL and the next field starts correctly. Without a NUL, TakeByte runs out of data and
    // raises.
    if (name.size() < 78) name.push_back(char(c));
  }
  return name;
}

void cPNG_tEXt::TakeText(bool inflate) {
  // Takes the remainder directly rather than through Read, which fails when nothing is left; an
  // empty text is therefore accepted.
  const auto* rest = reinterpret_cast<const char*>(mData + mPosition);
  const int32_t n = Remaining();
  mPosition = mSize;
  kept_compressed = 0;
  if (!inflate) {
    text.assign(rest, size_t(n));
    return;
  }
  // A few hundred kilobytes of deflate can stand for gigabytes of text: the text is inflated up to
  // cnPNG_MaxText, and a longer one is kept as stored rather than held whole or refused.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) png_raise(errZLibCall, "{zlib_decompress}");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest));
  z.avail_in = uInt(n);
  // The first guess is four times the input plus 256 bytes, capped at the limit: 100 compressed
  // bytes start with room for 656.
  text.assign(size_t(std::min<int64_t>(cnPNG_MaxText, int64_t(n) * 4 + 256)), '\0');
  int result;
  for (;;) {
    // Recomputed on each round, because resize may move the buffer; output continues behind the
    // bytes already produced.
    z.next_out = reinterpret_cast<Bytef*>(text.data() + z.total_out);
    z.avail_out = uInt(text.size() - z.total_out);
    result = ::inflate(&z, Z_FINISH);
    // Room left over means that inflate stopped for lack of input or because of an error, so a
    // bigger buffer would not help. Only a full buffer below the limit is doubled and tried again.
    if (result == Z_STREAM_END || z.avail_out != 0 || text.size() >= size_t(cnPNG_MaxText)) break;
    text.resize(std::min<size_t>(text.size() * 2, size_t(cnPNG_MaxText)));
  }
  const auto produced = size_t(z.total_out);
  inflateEnd(&z);
  if (result == Z_STREAM_END) {
    text.resize(produced);
  } else if ((result == Z_OK || result == Z_BUF_ERROR) && z.avail_out == 0) {
    text.assign(rest, size_t(n));
    kept_compressed = 1;
  } else {
    // A truncated or damaged stream leaves no partial text behind.
    text.clear();
    error_raise(errZLibCall, "{zlib_decompress}");
  }
}

bool cPNG_tEXt::LoadChunk(cFlow*, const uint8_t* data, int32_t size, const rPNG_Header&) {
  return guarded(mPng, [&] {
    Attach(data, size);
    keyword = TakeName();
    TakeText(false);
  });
}

bool cPNG_zTXt::LoadChunk(cFlow*, const uint8_t* data, int32_t size, const rPNG_Header&) {
  return guarded(mPng, [&] {
    Attach(data, size);
    keyword = TakeName();
    // The method byte is kept but does not select a decoder; the text is inflated as a zlib stream
    // whatever its value.
    compression = TakeByte();
    TakeText(true);
  });
}

bool cPNG_iTXt::LoadChunk(cFlow*, const uint8_t* data, int32_t size, const rPNG_Header&) {
  return guarded(mPng, [&] {
    Attach(data, size);
    keyword = TakeName();
    // The fields have to be taken in this order, since each starts where the previous one ended.
    // The flag decides whether the final text is inflated; language and translated are cut at 78
    // characters like the keyword.
    compressed = TakeByte();
    compression = TakeByte();
    language = TakeName();
    translated = TakeName();
    TakeText(compressed != 0);
  });
}

// ---- bKGD ----

bool cPNG_bKGD::LoadChunk(cFlow*, const uint8_t* data, int32_t size, const rPNG_Header&) {
  return guarded(mPng, [&] {
    Attach(data, size);
    color_type = Header().color_type;
    // The layout follows the picture's colour type: one grey sample, three colour samples, or a
    // single palette index.
    switch (color_type) {
      case cnCM_Gray:
      case cnCM_GrayAlpha: Take(gray, 2); break;
      case cnCM_RGB:
      case cnCM_RGBA:
        Take(red, 2);
        Take(green, 2);
        Take(blue, 2);
        break;
      case cnCM_Palette: index = TakeByte(); break;
      default: break;
    }
  });
}

tColor cPNG_bKGD::Color() const {
  tColor result = rgb_none;
  guarded(mPng, [&] {
    const cPNG_IHDR* ihdr = mPng != nullptr && mPng->mChunks != nullptr ? mPng->mChunks->IHDR() : nullptr;
    // Also covers a chunk without an owner, so the uses of mPng below need no test of their own.
    if (ihdr == nullptr) return;
    const int32_t over[3] = {mPng->mBackgroundRed, mPng->mBackgroundGreen, mPng->mBackgroundBlue};
    uint8_t c[3];
    switch (color_type) {
      case cnCM_Gray:
      case cnCM_GrayAlpha: {
        // A grey background is replaced only when all three overrides are set; with one or two of
        // them the grey from the file stands.
        if (over[0] != 0 && over[1] != 0 && over[2] != 0) {
          result = color_rgb(clamp_channel(over[0]), clamp_channel(over[1]), clamp_channel(over[2]));
          return;
        }
        uint8_t s = sample_byte(gray, ihdr);
        if (s < ihdr->ramp_count) result = color_rgb(ihdr->ramp[s].r, ihdr->ramp[s].g, ihdr->ramp[s].b);
        return;
      }
      case cnCM_RGB:
      case cnCM_RGBA:
        c[0] = ihdr->gamma[sample_byte(red, ihdr)];
        c[1] = ihdr->gamma[sample_byte(green, ihdr)];
        c[2] = ihdr->gamma[sample_byte(blue, ihdr)];
        break;
      case cnCM_Palette: {
        const cPNG_PLTE* plte = mPng->mChunks->PLTE();
        if (plte == nullptr) return;
        // The index is a byte, so it stays inside the 256 entries even when the palette holds
        // fewer colours.
        c[0] = plte->entries[index].r;
        c[1] = plte->entries[index].g;
        c[2] = plte->entries[index].b;
        break;
      }
      default: return;
    }
    for (int i = 0; i < 3; ++i) {
      // Colour and palette backgrounds are overridden channel by channel: overrides 300, 0, 20
      // over 10, 20, 30 give 255, 20, 20. As 0 means keep, a negative override is the way to force
      // a channel to 0.
      if (over[i] != 0) c[i] = clamp_channel(over[i]);
    }
    result = color_rgb(c[0], c[1], c[2]);
  });
  return result;
}

// ---- cPNG_Entry ----

cPNG_Entry::cPNG_Entry() : cArray(sizeof(rPNG_Entry), 5, 1) {}

// Cleared here, while virtual calls still reach this class's FreeEntries; in the base destructor
// they no longer would, and the chunk objects would leak.
cPNG_Entry::~cPNG_Entry() { Clear(); }

cArray* cPNG_Entry::NewInstance() const { return new cPNG_Entry(); }

rPNG_Entry* cPNG_Entry::AddChunk(rPNG_Header& header, cImagePNG* owner, const rPNG_Flags& flags, const char* type,
                                 cPNG_Chunk* object) {
  // Done before the slot lookup, because the new type bytes decide both the slot and the class
  // made.
  if (type != nullptr && std::strlen(type) == 4) std::memcpy(header.ch_type, type, 4);
  cPNG_Chunk* made = nullptr;
  const int slot = single_slot(header);
  if (png_type_is(header, "IHDR")) made = new cPNG_IHDR(owner, header);
  else if (png_type_is(header, "PLTE")) made = new cPNG_PLTE(owner, header);
  else if (png_type_is(header, "tRNS")) made = new cPNG_tRNS(owner, header);
  else if (png_type_is(header, "cHRM")) made = new cPNG_cHRM(owner, header);
  else if (png_type_is(header, "gAMA")) made = new cPNG_gAMA(owner, header);
  else if (png_type_is(header, "sBIT")) made = new cPNG_sBIT(owner, header);
  else if (png_type_is(header, "tEXt")) made = new cPNG_tEXt(owner, header);
  else if (png_type_is(header, "zTXt")) made = new cPNG_zTXt(owner, header);
  else if (png_type_is(header, "iTXt")) made = new cPNG_iTXt(owner, header);
  else if (png_type_is(header, "bKGD")) made = new cPNG_bKGD(owner, header);
  else if (png_type_is(header, "pHYs")) made = new cPNG_pHYs(owner, header);
  else if (png_type_is(header, "tIME")) made = new cPNG_tIME(owner, header);
  else if (png_type_is(header, "iCCP") || png_type_is(header, "sRGB") || png_type_is(header, "hIST") ||
           png_type_is(header, "sPLT") || png_type_is(header, "IEND")) {
    made = new cPNG_Chunk(owner, header);
  } else {
    // Only here does the caller's object pass to the list, and it is deleted if the append fails.
    // For the types handled above it is neither used nor freed and stays with the caller.
    made = object;
  }
  // The first chunk of a single kind wins. The slotted types are among those made above, so this
  // deletes the new object, not one the caller passed.
  if (slot >= 0 && mRefs[slot] != nullptr) {
    delete made;
    return nullptr;
  }
  auto* entry = static_cast<rPNG_Entry*>(Append());
  if (entry == nullptr) {
    delete made;
    return nullptr;
  }
  entry->cobj = made;
  entry->flags = flags;
  if (slot >= 0) mRefs[slot] = made;
  return entry;
}

void cPNG_Entry::FreeEntries(void* entry, uint32_t n) {
  for (uint32_t i = 0; i < n && entry != nullptr; ++i, entry = Next(entry)) {
    auto* e = static_cast<rPNG_Entry*>(entry);
    // Direct references are dropped before the object is deleted, so an accessor such as PLTE()
    // answers nil afterwards and AddChunk accepts that kind again.
    for (cPNG_Chunk*& ref : mRefs) {
      if (ref == e->cobj) ref = nullptr;
    }
    delete e->cobj;
    e->cobj = nullptr;
  }
}

bool cPNG_Entry::CopyEntries(const void* source, void* target, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (source == nullptr || target == nullptr) return false;
    const auto* from = static_cast<const rPNG_Entry*>(source);
    auto* to = static_cast<rPNG_Entry*>(target);
    to->flags = from->flags;
    if (from->cobj != nullptr) {
      // Each entry gets its own copy, so the two lists can be freed independently. The copies have
      // no owner yet, and mRefs is not touched here; Clone relinks it afterwards.
      to->cobj = from->cobj->Clone();
      if (to->cobj == nullptr) return false;
    }
    source = Next(source);
    target = Next(target);
  }
  return true;
}

// Rebuilds the direct references from the type bytes in each object's header. Entries count from
// 1, and the first chunk of a kind takes the slot, the same rule as in AddChunk.
void cPNG_Entry::Relink() {
  for (cPNG_Chunk*& ref : mRefs) ref = nullptr;
  for (uint32_t i = 1; i <= Count(); ++i) {
    rPNG_Entry* e = Entry(i);
    if (e->cobj == nullptr) continue;
    int slot = single_slot(e->cobj->mHdr);
    if (slot >= 0 && mRefs[slot] == nullptr) mRefs[slot] = e->cobj;
  }
}

cArray* cPNG_Entry::Clone(cArray* target) {
  cArray* made = cArray::Clone(target);
  auto* list = dynamic_cast<cPNG_Entry*>(made);
  if (list == nullptr) {
    // Only a list created by this call is deleted; a target passed in remains the caller's.
    if (target == nullptr) delete made;
    return nullptr;
  }
  list->Relink();
  // The gamma table a gAMA chunk refers to is its own list's header's.
  if (list->gAMA() != nullptr && list->IHDR() != nullptr) list->gAMA()->table = list->IHDR()->gamma;
  return list;
}

// Needed after Clone: until it runs, the copied chunks have a nil owner, so Header() raises and
// Color() answers rgb_none.
void cPNG_Entry::SetOwner(cImagePNG* owner) {
  for (uint32_t i = 1; i <= Count(); ++i) {
    rPNG_Entry* e = Entry(i);
    if (e->cobj != nullptr) e->cobj->mPng = owner;
  }
}

}  // namespace img
