// Helpers of the PNG codec tests: PNG streams built chunk by chunk, libpng as the writer and reader
// we compare with, and the RGBA pixels of a decoded picture.
#pragma once

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/pmk_memory_flow.h"
#include "images/pmk_png.h"

namespace png_test {

// Most significant byte first, as PNG stores numbers: 13 gives 00 00 00 0D.
inline void put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(char(v >> (8 * i)));
}

inline uint32_t get32(const std::string& s, size_t at) {
  // The uint8_t casts keep bytes of 0x80 and up from being sign-extended where char is signed. The
  // caller makes sure that at + 3 is inside the string.
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

// One chunk with its length and correct CRC.
inline std::string chunk(const std::string& type, const std::string& data) {
  std::string s;
  put32(s, uint32_t(data.size()));
  // The CRC covers type and data but not the length field, and the length counts the data alone.
  std::string body = type + data;
  s += body;
  put32(s, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  return s;
}

inline std::string signature() { return std::string(reinterpret_cast<const char*>(img::cnPNG_Signature), 8); }

// The data come to 13 bytes: two numbers of four, then five single bytes, of which the two fixed
// zeros are the compression and filter methods.
inline std::string ihdr(uint32_t w, uint32_t h, int depth, int color_type, int interlace = 0) {
  std::string d;
  put32(d, w);
  put32(d, h);
  d += char(depth);
  d += char(color_type);
  d += '\0';
  d += '\0';
  d += char(interlace);
  return chunk("IHDR", d);
}

inline std::string deflated(const std::string& raw, int level = 6) {
  // compressBound gives room for the worst case; compress2 then sets n to the size really used,
  // and the resize cuts the rest.
  uLongf n = compressBound(uLong(raw.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()),
            level);
  out.resize(n);
  return out;
}

inline std::string iend() { return chunk("IEND", ""); }

// Taking int lets callers write 0x86 or a computed colour type in braces, which a signed char
// would refuse as narrowing.
inline std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(char(v));
  return s;
}

struct rChunk {
  std::string type, data;
  size_t offset;  // of the length field
};

// The chunks of a stream that starts with the signature.
inline std::vector<rChunk> chunks_of(const std::string& png) {
  std::vector<rChunk> out;
  // Skips the signature without looking at it. A chunk takes 12 bytes besides its data, so after
  // IHDR with its 13 the next one starts at 8 + 25 = 33.
  size_t at = 8;
  while (at + 12 <= png.size()) {
    uint32_t n = get32(png, at);
    // A chunk cut off by the end of the stream is left out and ends the list; CRCs are not
    // checked.
    if (at + 12 + n > png.size()) break;
    out.push_back({png.substr(at + 4, 4), png.substr(at + 8, n), at});
    at += 12 + n;
  }
  return out;
}

// The inflated image data of a stream.
inline std::string image_data(const std::string& png) {
  std::string z;
  for (const rChunk& c : chunks_of(png)) {
    // The IDAT chunks carry slices of one zlib stream, so they must be joined in order before
    // inflating.
    if (c.type == "IDAT") z += c.data;
  }
  // Room for 64 MiB; image data that inflates to more makes uncompress fail, as does a broken or
  // incomplete stream, and the result is then empty.
  std::string out(64 << 20, '\0');
  uLongf n = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(z.data()), uLong(z.size())) !=
      Z_OK) {
    return {};
  }
  out.resize(n);
  return out;
}

// What libpng is asked to write: raw rows in the PNG sample layout.
struct rPngSpec {
  uint32_t w = 1, h = 1;
  int color_type = 0, depth = 8, interlace = 0;
  int filters = PNG_ALL_FILTERS;
  int level = -1;  // zlib level; -1 = libpng's default
  std::string raw;
  std::vector<png_color> palette;
  std::vector<uint8_t> alphas;  // palette tRNS
  bool key = false;             // grey or colour tRNS
  png_color_16 key_color{};
};

inline size_t spec_row_bytes(const rPngSpec& s) {
  int channels = s.color_type == 0 || s.color_type == 3 ? 1 : s.color_type == 2 ? 3 : s.color_type == 4 ? 2 : 4;
  // Rounds the bits of a row up to whole bytes: 10 grey pixels at depth 1 give (10 + 7) / 8 = 2.
  return (size_t(s.w) * channels * s.depth + 7) / 8;
}

inline std::string libpng_write(const rPngSpec& s) {
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  std::string out;
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return {};
  }
  png_set_write_fn(
      p, &out,
      [](png_structp q, png_bytep d, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(q))->append(reinterpret_cast<char*>(d), n);
      },
      [](png_structp) {});
  png_set_IHDR(p, info, s.w, s.h, s.depth, s.color_type, s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(p, info, s.palette.data(), int(s.palette.size()));
  if (!s.alphas.empty()) png_set_tRNS(p, info, s.alphas.data(), int(s.alphas.size()), nullptr);
  if (s.key) png_set_tRNS(p, info, nullptr, 0, &s.key_color);
  png_set_filter(p, 0, s.filters);
  if (s.level >= 0) png_set_compression_level(p, s.level);
  // The setters must come before this call, which writes IHDR, PLTE and tRNS.
  png_write_info(p, info);
  const size_t rb = spec_row_bytes(s);
  std::vector<png_bytep> rows(s.h);
  // The row pointers lead straight into raw, which must hold h * rb bytes. Rows stay full-width
  // with interlacing too, as png_write_image does the passes itself.
  for (uint32_t y = 0; y < s.h; ++y) rows[y] = reinterpret_cast<png_bytep>(const_cast<char*>(s.raw.data())) + y * rb;
  png_write_image(p, rows.data());
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return out;
}

struct rPixels {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;
  bool operator==(const rPixels&) const = default;
};

// libpng's reading as 8-bit RGBA: palettes and low depths expanded, 16-bit samples cut to their high
// byte, tRNS turned into alpha, missing alpha 255.
inline bool libpng_read(const std::string& png, rPixels& out) {
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  struct Src {
    const std::string* s;
    size_t at;
  } src{&png, 0};
  // Declared before setjmp, so its destructor runs normally when an error jumps back.
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return false;
  }
  png_set_read_fn(p, &src, [](png_structp q, png_bytep d, png_size_t n) {
    auto* s = static_cast<Src*>(png_get_io_ptr(q));
    if (s->at + n > s->s->size()) png_error(q, "short");
    std::memcpy(d, s->s->data() + s->at, n);
    s->at += n;
  });
  png_read_info(p, info);
  // These transforms leave four bytes per pixel, which the buffer below relies on; the filler goes
  // only to pictures without alpha. They must be set before png_read_update_info.
  png_set_expand(p);
  png_set_strip_16(p);
  png_set_gray_to_rgb(p);
  png_set_filler(p, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(p);
  png_read_update_info(p, info);
  out.w = png_get_image_width(p, info);
  out.h = png_get_image_height(p, info);
  out.rgba.assign(size_t(out.w) * out.h * 4, 0);
  rows.resize(out.h);
  for (uint32_t y = 0; y < out.h; ++y) rows[y] = out.rgba.data() + size_t(y) * out.w * 4;
  png_read_image(p, rows.data());
  // Reads on to IEND, so a stream cut off after the image data fails as well.
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  return true;
}

// The RGBA pixels of a bitmap (alpha 255 for 24-bit formats).
inline rPixels pixels_of(img::cBitmap* b) {
  rPixels out;
  // A missing bitmap gives a 0 by 0 result, which differs from that of a real picture.
  if (b == nullptr || b->Data() == nullptr) return out;
  out.w = uint32_t(b->Width());
  out.h = uint32_t(b->Height());
  const img::rChannelOrder o = *b->Order();
  const bool alpha = img::pixel_format_has_alpha(b->PixelGeometry()->pixel_format);
  for (int32_t y = 0; y < b->Height(); ++y) {
    const uint8_t* px = b->Data() + y * b->RowBytes();
    for (int32_t x = 0; x < b->Width(); ++x, px += b->PixelBytes()) {
      out.rgba.insert(out.rgba.end(), {px[o.r], px[o.g], px[o.b], alpha ? px[o.a] : uint8_t(255)});
    }
  }
  return out;
}

// Opens a stream with a fresh image; the image keeps what it read.
inline bool open_png(img::cImagePNG& image, const std::string& png) {
  // The flow ends with this function, so the image must have read all it needs when Open returns.
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(png.data(), int64_t(png.size()));
  if (!flow.Open()) return false;
  return image.Open(&flow);
}

}  // namespace png_test
