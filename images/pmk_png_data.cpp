// The image-data codec of PNG: rows are inflated one at a time out of consecutive IDAT chunks,
// unfiltered and converted into the picture; writing filters, deflates and cuts IDAT chunks.
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/pmk_memory.h"
#include "images/img_chunk_reader.h"
#include "images/pmk_bitmaps.h"
#include "images/pmk_png.h"

namespace img {

using namespace pmk;

namespace {

std::string zlib_text(const char* what, const z_stream& z) {
  return std::string("{") + what + ":" + (z.msg != nullptr ? z.msg : "") + "}";
}

inline uint8_t paeth(int a, int b, int c) {
  int pa = std::abs(b - c);
  int pb = std::abs(a - c);
  int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return pb <= pc ? uint8_t(b) : uint8_t(c);
}

// Undoes the row's filter in place; row[0] is the filter byte, prev the row above (with its own
// filter byte). Unknown filter types leave the row as it is.
template <int Bpp>
void unfilter_fixed(uint8_t* c, const uint8_t* p, int32_t n, uint8_t type) {
  switch (type) {
    case 1:
      for (int32_t i = Bpp; i < n; ++i) c[i] = uint8_t(c[i] + c[i - Bpp]);
      break;
    case 2:
      for (int32_t i = 0; i < n; ++i) c[i] = uint8_t(c[i] + p[i]);
      break;
    case 3:
      for (int32_t i = 0; i < Bpp && i < n; ++i) c[i] = uint8_t(c[i] + (p[i] >> 1));
      for (int32_t i = Bpp; i < n; ++i) c[i] = uint8_t(c[i] + ((c[i - Bpp] + p[i]) >> 1));
      break;
    case 4:
      for (int32_t i = 0; i < Bpp && i < n; ++i) c[i] = uint8_t(c[i] + p[i]);
      for (int32_t i = Bpp; i < n; ++i) c[i] = uint8_t(c[i] + paeth(c[i - Bpp], p[i], p[i - Bpp]));
      break;
    default: break;
  }
}

#if defined(__SSE2__)
// Four-byte pixels (8-bit RGBA, 16-bit grey with alpha) carry each channel in a 16-bit lane, so that
// the Sub, Average and Paeth predictors of a whole pixel come out of a few vector operations.
inline __m128i load_pixel(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

inline void store_pixel(uint8_t* p, __m128i lanes) {
  int32_t v = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_and_si128(lanes, _mm_set1_epi16(0xFF)), _mm_setzero_si128()));
  std::memcpy(p, &v, 4);
}

inline __m128i abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

// The Paeth predictor in each 16-bit lane, with the same tie order as paeth().
inline __m128i paeth_lanes(__m128i a, __m128i b, __m128i c) {
  __m128i da = _mm_sub_epi16(b, c);  // p - a
  __m128i db = _mm_sub_epi16(a, c);  // p - b
  __m128i pa = abs16(da), pb = abs16(db), pc = abs16(_mm_add_epi16(da, db));
  __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
  __m128i take_b = _mm_cmpeq_epi16(pb, smallest), take_a = _mm_cmpeq_epi16(pa, smallest);
  __m128i predicted = _mm_or_si128(_mm_and_si128(take_b, b), _mm_andnot_si128(take_b, c));
  return _mm_or_si128(_mm_and_si128(take_a, a), _mm_andnot_si128(take_a, predicted));
}

bool unfilter_wide4(uint8_t* c, const uint8_t* p, int32_t n, uint8_t type) {
  if (type != 1 && type != 3 && type != 4) return false;
  __m128i a = _mm_setzero_si128(), up_left = _mm_setzero_si128();
  for (int32_t i = 0; i + 4 <= n; i += 4) {
    __m128i b = load_pixel(p + i);
    __m128i x = load_pixel(c + i);
    __m128i predicted;
    if (type == 1) {
      predicted = a;
    } else if (type == 3) {
      predicted = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
    } else {
      predicted = paeth_lanes(a, b, up_left);
    }
    a = _mm_and_si128(_mm_add_epi16(x, predicted), _mm_set1_epi16(0xFF));
    store_pixel(c + i, a);
    up_left = b;
  }
  return true;
}
#endif

void unfilter(uint8_t* row, const uint8_t* prev, int32_t length, int32_t bpp) {
  uint8_t type = row[0];
  uint8_t* c = row + 1;
  const uint8_t* p = prev + 1;
#if defined(__SSE2__)
  if (bpp == 4 && unfilter_wide4(c, p, length, type)) return;
#endif
  switch (bpp) {
    case 1: unfilter_fixed<1>(c, p, length, type); break;
    case 2: unfilter_fixed<2>(c, p, length, type); break;
    case 3: unfilter_fixed<3>(c, p, length, type); break;
    case 4: unfilter_fixed<4>(c, p, length, type); break;
    case 6: unfilter_fixed<6>(c, p, length, type); break;
    default: unfilter_fixed<8>(c, p, length, type); break;
  }
}

// Where decoded pixels go and the tables they pass through.
struct rTarget {
  uint8_t* row;  // the bitmap row
  int32_t stride;
  rChannelOrder o;
  bool alpha;          // the bitmap is 32-bit: every decoder writes alpha, 255 where the data have none
  const uint8_t* g;    // gamma table
  const rRGB* pal;     // PLTE entries or grey ramp
  const uint8_t* pal_alpha;
  int32_t alpha_count;
};

// The transparent colour of a grey or truecolour picture, as the tRNS chunk stores it: compared with the
// samples as stored, before gamma and before 16-bit samples lose their low byte, so that only pixels of
// exactly that colour become transparent.
struct rKey {
  bool on;
  uint16_t gray, red, green, blue;
};

// Sample i of a row of samples of depth bits (1, 2, 4, 8 or 16), as stored.
inline uint32_t stored_sample(const uint8_t* s, int64_t i, int depth) {
  switch (depth) {
    case 16:
      return uint32_t(s[2 * i]) << 8 | s[2 * i + 1];
    case 8:
      return s[i];
    default: {
      const int64_t bit = i * depth;
      return uint32_t(s[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
    }
  }
}

// Alpha 0 on the decoded pixels of the row whose stored samples equal the key (the decoders wrote 255).
void apply_key(const rTarget& t, const rKey& key, const uint8_t* s, uint8_t color_type, int depth, int32_t x0,
               int32_t dx, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const bool match = color_type == cnCM_Gray
                           ? stored_sample(s, i, depth) == key.gray
                           : stored_sample(s, 3 * int64_t(i), depth) == key.red &&
                                 stored_sample(s, 3 * int64_t(i) + 1, depth) == key.green &&
                                 stored_sample(s, 3 * int64_t(i) + 2, depth) == key.blue;
    if (match) t.row[int64_t(x0 + i * dx) * t.stride + t.o.a] = 0;
  }
}

using tDecode = void (*)(const rTarget& t, const uint8_t* s, int32_t x0, int32_t dx, int32_t count);

inline void put_rgb(const rTarget& t, uint8_t* px, uint8_t r, uint8_t g, uint8_t b) {
  px[t.o.r] = r;
  px[t.o.g] = g;
  px[t.o.b] = b;
}

// Sample i of a row of samples of Depth bits, the most significant bits of each byte first.
template <int Depth>
inline int sample_at(const uint8_t* s, int32_t i) {
  if constexpr (Depth == 8) {
    return s[i];
  } else {
    int32_t bit = i * Depth;
    return s[bit >> 3] >> (8 - Depth - (bit & 7)) & ((1 << Depth) - 1);
  }
}

template <int Depth>
void decode_gray_low(const rTarget& t, const uint8_t* s, int32_t x0, int32_t dx, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const rRGB& e = t.pal[sample_at<Depth>(s, i)];
    uint8_t* px = t.row + int64_t(x0 + i * dx) * t.stride;
    put_rgb(t, px, e.r, e.g, e.b);
    if (t.alpha) px[t.o.a] = 255;
  }
}

template <int Bytes>
void decode_gray(const rTarget& t, const uint8_t* s, int32_t x0, int32_t dx, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const rRGB& e = t.pal[s[i * Bytes]];
    uint8_t* px = t.row + int64_t(x0 + i * dx) * t.stride;
    put_rgb(t, px, e.r, e.g, e.b);
    if (t.alpha) px[t.o.a] = 255;
  }
}

template <int Depth>
void decode_palette(const rTarget& t, const uint8_t* s, int32_t x0, int32_t dx, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const int v = sample_at<Depth>(s, i);
    uint8_t* px = t.row + int64_t(x0 + i * dx) * t.stride;
    const rRGB& e = t.pal[v];
    put_rgb(t, px, e.r, e.g, e.b);
    // Each index takes its own alpha; indices beyond the tRNS entries are opaque.
    if (t.alpha) px[t.o.a] = v < t.alpha_count ? t.pal_alpha[v] : 255;
  }
}

template <int Bytes>
void decode_rgb(const rTarget& t, const uint8_t* s, int32_t x0, int32_t dx, int32_t count) {
  for (int32_t i = 0; i < count; ++i, s += 3 * Bytes) {
    uint8_t* px = t.row + int64_t(x0 + i * dx) * t.stride;
    put_rgb(t, px, t.g[s[0]], t.g[s[Bytes]], t.g[s[2 * Bytes]]);
    if (t.alpha) px[t.o.a] = 255;
  }
}

template <int Bytes>
void decode_gray_alpha(const rTarget& t, const uint8_t* s, int32_t x0, int32_t dx, int32_t count) {
  for (int32_t i = 0; i < count; ++i, s += 2 * Bytes) {
    uint8_t* px = t.row + int64_t(x0 + i * dx) * t.stride;
    uint8_t v = t.g[s[0]];
    put_rgb(t, px, v, v, v);
    if (t.alpha) px[t.o.a] = s[Bytes];
  }
}

template <int Bytes>
void decode_rgba(const rTarget& t, const uint8_t* s, int32_t x0, int32_t dx, int32_t count) {
  for (int32_t i = 0; i < count; ++i, s += 4 * Bytes) {
    uint8_t* px = t.row + int64_t(x0 + i * dx) * t.stride;
    put_rgb(t, px, t.g[s[0]], t.g[s[Bytes]], t.g[s[2 * Bytes]]);
    if (t.alpha) px[t.o.a] = s[3 * Bytes];
  }
}

// The common case of photographs with alpha: 8-bit RGBA, no gamma, every pixel, into 32-bit pixels.
// Whole pixels move as words; the channel order is a byte permutation of the word.
void decode_rgba8_plain(const rTarget& t, const uint8_t* s, int32_t x0, int32_t, int32_t count) {
  uint8_t* px = t.row + int64_t(x0) * 4;
  const rChannelOrder o = t.o;
  if (std::endian::native != std::endian::little) {
    decode_rgba<1>(t, s, x0, 1, count);
    return;
  }
  if (o.r == 2 && o.g == 1 && o.b == 0 && o.a == 3) {
    for (int32_t i = 0; i < count; ++i) {
      uint32_t v;
      std::memcpy(&v, s + 4 * i, 4);
      v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
      std::memcpy(px + 4 * i, &v, 4);
    }
    return;
  }
  const int sr = o.r * 8, sg = o.g * 8, sb = o.b * 8, sa = o.a * 8;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* p = s + 4 * i;
    uint32_t v = uint32_t(p[0]) << sr | uint32_t(p[1]) << sg | uint32_t(p[2]) << sb | uint32_t(p[3]) << sa;
    std::memcpy(px + 4 * i, &v, 4);
  }
}

tDecode decoder_for(uint8_t color_type, int32_t depth) {
  switch (color_type) {
    case cnCM_Gray:
      switch (depth) {
        case 1: return decode_gray_low<1>;
        case 2: return decode_gray_low<2>;
        case 4: return decode_gray_low<4>;
        case 8: return decode_gray<1>;
        case 16: return decode_gray<2>;
        default: return nullptr;
      }
    case cnCM_RGB: return depth == 8 ? decode_rgb<1> : depth == 16 ? decode_rgb<2> : nullptr;
    case cnCM_Palette:
      switch (depth) {
        case 1: return decode_palette<1>;
        case 2: return decode_palette<2>;
        case 4: return decode_palette<4>;
        case 8: return decode_palette<8>;
        default: return nullptr;
      }
    case cnCM_GrayAlpha: return depth == 8 ? decode_gray_alpha<1> : depth == 16 ? decode_gray_alpha<2> : nullptr;
    case cnCM_RGBA: return depth == 8 ? decode_rgba<1> : depth == 16 ? decode_rgba<2> : nullptr;
    default: return nullptr;
  }
}

bool identity(const uint8_t* table) {
  for (int i = 0; i < 256; ++i) {
    if (table[i] != i) return false;
  }
  return true;
}

}  // namespace

// Reading state of one Decode.
struct cPNG_IDAT::rReader {
  cChunkReader* chunks = nullptr;
  z_stream z{};
  const cPNG_IHDR* ihdr = nullptr;
  cBitmap* bitmap = nullptr;
  tDecode decode = nullptr;
  rTarget target{};
  rKey key{};
  bool blend = false;
  bool ended = false;  // zlib reported the end of the compressed data
  // How far the picture is written: the pass (0 for non-interlaced pictures) and, within it, the next
  // picture row a row of data goes to; rows_decoded counts the rows of data written.
  int32_t pass = 0;
  int32_t next_y = 0;
  int64_t rows_decoded = 0;
};

struct cPNG_IDAT::rWriter {
  cFlow* flow = nullptr;
  z_stream z{};
};

namespace {

constexpr int32_t kStartRow[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int32_t kStartCol[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int32_t kRowStep[7] = {8, 8, 8, 4, 4, 2, 2};
constexpr int32_t kColStep[7] = {8, 8, 4, 4, 2, 2, 1};

// The Adam7 pass (0..6) that carries pixel (x, y).
int adam7_pass(int32_t x, int32_t y) {
  static constexpr uint8_t kPass[8][8] = {
      {0, 5, 3, 5, 1, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6}, {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
      {2, 5, 3, 5, 2, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6}, {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6}};
  return kPass[y & 7][x & 7];
}

}  // namespace

cPNG_IDAT::cPNG_IDAT(cImagePNG* png, const rPNG_Header& header) : cPNG_Chunk(png, header) {}

cPNG_IDAT::~cPNG_IDAT() = default;

cPNG_Chunk* cPNG_IDAT::Clone() const { return clone_of(*this); }

void cPNG_IDAT::Clear() {
  for (auto& row : read_rows) std::vector<uint8_t>().swap(row);
  write_rows = rWriteRows{};
  std::vector<uint8_t>().swap(output);
  write_row_bytes = 0;
  read_row_size = 0;
  current_row = 1;
}

// ---- reading ----

bool cPNG_IDAT::Decode(cChunkReader& chunks, const rPNG_Header& header) {
  rReader r;
  bool z_open = false;
  rows_decoded = 0;
  bool ok = guarded(mPng, [&] {
    Clear();
    const cPNG_IHDR* ihdr = mPng != nullptr && mPng->mChunks != nullptr ? mPng->mChunks->IHDR() : nullptr;
    if (ihdr == nullptr) png_raise(errPNGIHDRNotFound, "{mPng.mChunks.IHDR=NIL}");
    r.chunks = &chunks;
    r.ihdr = ihdr;
    chunks.Begin(header);
    if (inflateInit(&r.z) != Z_OK) error_raise(errZLibCall, zlib_text("inflateInit", r.z));
    z_open = true;

    width = int32_t(ihdr->width);
    height = int32_t(ihdr->height);
    bit_depth = ihdr->bit_depth;
    if (ihdr->row_bytes + 1 > INT32_MAX / 2) png_raise(errPNGInvalidCTypeDepth, "{decode=NIL}");
    read_row_size = int32_t(ihdr->row_bytes + 1);
    pixel_bytes = std::max(1, png_pixel_bytes(ihdr->bit_depth, ihdr->color_type));
    for (auto& row : read_rows) row.assign(size_t(read_row_size), 0);
    current_row = 1;
    const rRGB* palette = nullptr;
    if (ihdr->color_type == cnCM_Gray) palette = ihdr->ramp;
    if (ihdr->color_type == cnCM_Palette) {
      const cPNG_PLTE* plte = mPng->mChunks->PLTE();
      if (plte == nullptr) png_raise(errPNGPaletteChunkNF, "{mPalette=NIL}");
      palette = plte->entries;
    }
    r.target.pal = palette;
    if (ihdr->interlace == 0) {
      if (!LoadNI(r)) png_raise(errPNGLoadNonInterlaced, "{LoadNI}");
    } else if (ihdr->interlace == 1) {
      if (!LoadA7(r)) png_raise(errPNGLoadAdam7Interlaced, "{LoadA7}");
    } else {
      png_raise(errPNGInvalidCTypeDepth, "{interlace>1}");
    }
    // The rows are complete; the rest of the chunk still counts for its CRC.
    chunks.End("{f.Read}");
  });
  if (z_open) inflateEnd(&r.z);
  rows_decoded = r.rows_decoded;
  if (!ok && r.rows_decoded > 0) FillUnwritten(r);
  Clear();
  return ok;
}

void cPNG_IDAT::FillUnwritten(rReader& r) {
  cBitmap* bitmap = r.bitmap;
  if (bitmap == nullptr || bitmap->Data() == nullptr) return;
  if (r.ihdr->interlace == 0) {
    pmk::rRectI rest;
    rest.Init(0, r.next_y, width, height);
    bitmap->Clear(rgb_none, -255, bmKeepCounts, &rest);
    return;
  }
  // Interlaced: a pixel is written when its pass came before the one that failed, or is that pass and
  // its row came before the failing one.
  const tPixelColor c = color_to_pixel_order(bitmap->BackgroundColor());
  const rChannelOrder o = *bitmap->Order();
  const bool alpha = pixel_format_has_alpha(bitmap->PixelGeometry()->pixel_format);
  const int32_t stride = bitmap->PixelBytes();
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = bitmap->Data() + int64_t(y) * bitmap->RowBytes();
    for (int32_t x = 0; x < width; ++x) {
      const int pass = adam7_pass(x, y);
      if (pass < r.pass || (pass == r.pass && y < r.next_y)) continue;
      uint8_t* px = row + int64_t(x) * stride;
      px[o.r] = uint8_t(c);
      px[o.g] = uint8_t(c >> 8);
      px[o.b] = uint8_t(c >> 16);
      if (alpha) px[o.a] = uint8_t(c >> 24);
    }
  }
}

bool cPNG_IDAT::LoadRow(rReader& r, uint8_t* destination, int32_t count) {
  return guarded(mPng, [&] {
    r.z.next_out = destination;
    r.z.avail_out = uInt(count);
    // The compressed data ended with rows still missing: they can never come.
    if (r.ended && count > 0) png_raise(errPNGFlowCorrupted, "{Z_STREAM_END}");
    while (r.z.avail_out != 0) {
      if (r.z.avail_in == 0) {
        if (r.chunks->Left() == 0) {
          // The chunk is through: its CRC, then the next chunk must continue the image data.
          r.chunks->End("{f.Read}");
          const rPNG_Header next = r.chunks->ReadHeader("{f.Read}");
          if (!png_type_is(next, "IDAT")) png_raise(errPNGMissingNextIDAT, "{chnk.ch_type<>cnCT_IDAT}");
          r.chunks->Begin(next);
        }
        const uint8_t* data = nullptr;
        const int32_t n = r.chunks->Next(data, "{z.avail_in<>f.LastIO}");
        if (n <= 0) png_raise(errPNGFlowCorrupted, "{z.avail_in<=0}");
        r.z.next_in = const_cast<uint8_t*>(data);
        r.z.avail_in = uInt(n);
      }
      int result = inflate(&r.z, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        r.ended = true;
        if (r.z.avail_out != 0) png_raise(errPNGFlowCorrupted, "{Z_STREAM_END}");
        break;
      }
      if (result != Z_OK) error_raise(errZLibCall, zlib_text("inflate", r.z));
    }
  });
}

void cPNG_IDAT::Prepare(rReader& r) {
  const cPNG_IHDR& ihdr = *r.ihdr;
  r.decode = decoder_for(ihdr.color_type, ihdr.bit_depth);
  if (r.decode == nullptr) png_raise(errPNGInvalidCTypeDepth, "{decode=NIL}");
  const cPNG_Entry& chunks = *mPng->mChunks;
  const cPNG_tRNS* trns = chunks.tRNS();
  const cPNG_bKGD* bkgd = chunks.bKGD();
  r.key = rKey{};
  if (alpha_output != 0 && trns != nullptr && (ihdr.color_type == cnCM_Gray || ihdr.color_type == cnCM_RGB)) {
    auto be16 = [](const uint8_t b[2]) { return uint16_t(b[0] << 8 | b[1]); };
    r.key = rKey{true, be16(trns->gray), be16(trns->red), be16(trns->green), be16(trns->blue)};
  }
  // The blend towards bKGD is for alpha from the data or the palette; a keyed picture is not blended.
  r.blend = false;
  if (alpha_output != 0 && !r.key.on && bkgd != nullptr && mPng->mBlendBackground != 0) {
    tColor bg = bkgd->Color();
    if (bg != rgb_none) {
      r.blend = true;
      color_split_rgb(bg, background[0], background[1], background[2]);
    }
  }
  r.bitmap = mPng->Picture();
  if (r.bitmap == nullptr || r.bitmap->Data() == nullptr || r.bitmap->Order() == nullptr) {
    error_raise(errInvariant, "{Bitmap=NIL}");
  }
  if (r.bitmap->Width() < width || r.bitmap->Height() < height) error_raise(errInvariant, "{Bitmap too small}");
  rTarget& t = r.target;
  t.stride = r.bitmap->PixelBytes();
  t.o = *r.bitmap->Order();
  t.alpha = pixel_format_has_alpha(r.bitmap->PixelGeometry()->pixel_format);
  t.g = ihdr.gamma;
  t.pal_alpha = nullptr;
  t.alpha_count = 0;
  if (alpha_output != 0 && trns != nullptr && ihdr.color_type == cnCM_Palette) {
    t.pal_alpha = trns->alphas;
    t.alpha_count = trns->alpha_count;
  }
  if (ihdr.color_type == cnCM_RGBA && ihdr.bit_depth == 8 && t.alpha && identity(ihdr.gamma))
    r.decode = decode_rgba8_plain;
  last_percent = -1.0;
  rows_done = 0;
}

void cPNG_IDAT::DecodeRow(rReader& r, const uint8_t* row, int32_t y, int32_t x0, int32_t dx, int32_t count) {
  rTarget& t = r.target;
  t.row = r.bitmap->Data() + int64_t(y) * r.bitmap->RowBytes();
  if (r.decode == decode_rgba8_plain && dx != 1) {
    decode_rgba<1>(t, row, x0, dx, count);
  } else {
    r.decode(t, row, x0, dx, count);
  }
  if (r.key.on && t.alpha) apply_key(t, r.key, row, r.ihdr->color_type, bit_depth, x0, dx, count);
  ++r.rows_decoded;
  if (!r.blend) return;
  // Colours move towards the background in proportion to transparency; alpha stays.
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* px = t.row + int64_t(x0 + i * dx) * t.stride;
    int a = t.alpha ? px[t.o.a] : 255;
    const uint8_t ch[3] = {t.o.r, t.o.g, t.o.b};
    for (int k = 0; k < 3; ++k) {
      int bg = background[k];
      px[ch[k]] = uint8_t(bg + (((px[ch[k]] - bg) * a) >> 8));
    }
  }
}

void cPNG_IDAT::RowDone(rReader&, const char* phase) {
  if (mPng->mProgress == nullptr) return;
  ++rows_done;
  double percent = std::nearbyint(rows_done / (total_rows / 100.0));
  if (percent <= 0) percent = -1;
  if (percent > 100) percent = 100;
  if (percent != last_percent) {
    last_percent = percent;
    mPng->Progress(percent, phase);
  }
}

bool cPNG_IDAT::LoadNI(rReader& r) {
  return guarded(mPng, [&] {
    Prepare(r);
    filter_length = read_row_size - 1;
    total_rows = height;
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* cur = read_rows[current_row].data();
      const uint8_t* above = read_rows[current_row ^ 1].data();
      if (!LoadRow(r, cur, read_row_size)) png_raise(errPNGLoadRow, "{LoadRow}");
      unfilter(cur, above, filter_length, pixel_bytes);
      DecodeRow(r, cur + 1, y, 0, 1, width);
      r.next_y = y + 1;
      RowDone(r, "{cPNG_IDAT.LoadNI}");
      current_row ^= 1;
    }
  });
}

bool cPNG_IDAT::LoadA7(rReader& r) {
  return guarded(mPng, [&] {
    Prepare(r);
    total_rows = 0;
    for (int pass = 0; pass < 7; ++pass) {
      int32_t pass_width = (width + kColStep[pass] - kStartCol[pass] - 1) / kColStep[pass];
      if (pass_width > 0 && kStartRow[pass] < height) {
        total_rows += (height - kStartRow[pass] + kRowStep[pass] - 1) / kRowStep[pass];
      }
    }
    for (int pass = 0; pass < 7; ++pass) {
      r.pass = pass;
      r.next_y = 0;
      int32_t pass_width = (width + kColStep[pass] - kStartCol[pass] - 1) / kColStep[pass];
      auto pass_bytes = int32_t(png_row_bytes(pass_width, uint8_t(bit_depth), r.ihdr->color_type));
      if (pass_width <= 0 || pass_bytes <= 0) continue;
      std::fill_n(read_rows[current_row ^ 1].begin(), pass_bytes + 1, 0);
      filter_length = pass_bytes;
      for (int32_t y = kStartRow[pass]; y < height; y += kRowStep[pass]) {
        uint8_t* cur = read_rows[current_row].data();
        const uint8_t* above = read_rows[current_row ^ 1].data();
        if (!LoadRow(r, cur, pass_bytes + 1)) png_raise(errPNGLoadRow, "{LoadRow}");
        unfilter(cur, above, filter_length, pixel_bytes);
        DecodeRow(r, cur + 1, y, kStartCol[pass], kColStep[pass], pass_width);
        r.next_y = y + 1;
        RowDone(r, "{cPNG_IDAT.LoadA7}");
        current_row ^= 1;
      }
    }
    r.pass = 7;
  });
}

// ---- writing ----

namespace {

// Filters the raw row into the four candidates (each with its filter byte in front) and answers the
// filter type with the most bytes equal to one of the two bytes before them; ties go to the lower
// type, and no repetition at all keeps the row unfiltered.
#if defined(__SSE2__)
inline __m128i load8(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

inline void store8(uint8_t* p, __m128i lanes) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(_mm_and_si128(lanes, _mm_set1_epi16(0xFF)),
                                                                  _mm_setzero_si128()));
}
#endif

// The four filtered forms of bytes from..n-1 of a row whose bytes before `from` are at least bpp in.
void filter_span(const uint8_t* raw, const uint8_t* prev, uint8_t* sub, uint8_t* up, uint8_t* avg, uint8_t* pth,
                 int32_t from, int32_t n, int32_t bpp) {
  int32_t i = from;
#if defined(__SSE2__)
  // No byte depends on another's result, so eight go at once in 16-bit lanes.
  for (; i + 8 <= n; i += 8) {
    __m128i x = load8(raw + i), a = load8(raw + i - bpp), b = load8(prev + i), c = load8(prev + i - bpp);
    store8(sub + i, _mm_sub_epi16(x, a));
    store8(up + i, _mm_sub_epi16(x, b));
    store8(avg + i, _mm_sub_epi16(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1)));
    store8(pth + i, _mm_sub_epi16(x, paeth_lanes(a, b, c)));
  }
#endif
  for (; i < n; ++i) {
    int a = raw[i - bpp], b = prev[i], c = prev[i - bpp], x = raw[i];
    sub[i] = uint8_t(x - a);
    up[i] = uint8_t(x - b);
    avg[i] = uint8_t(x - ((a + b) >> 1));
    pth[i] = uint8_t(x - paeth(a, b, c));
  }
}

// Positions 2..n-1 whose byte equals one of the two bytes before it.
int32_t repeats(const uint8_t* s, int32_t n) {
  int32_t count = 0, i = 2;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i one = _mm_cmpeq_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 1)));
    __m128i two = _mm_cmpeq_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 2)));
    count += std::popcount(uint32_t(_mm_movemask_epi8(_mm_or_si128(one, two))));
  }
#endif
  for (; i < n; ++i) count += (s[i] == s[i - 1] || s[i] == s[i - 2]) ? 1 : 0;
  return count;
}

// Filters the raw row into the four candidates (each with its filter byte in front) and answers the
// filter type with the most bytes equal to one of the two bytes before them; ties go to the lower
// type, and no repetition at all keeps the row unfiltered.
int choose_filter(const uint8_t* raw, const uint8_t* prev, uint8_t* const cand[5], int32_t n, int32_t bpp) {
  uint8_t* sub = cand[1] + 1;
  uint8_t* up = cand[2] + 1;
  uint8_t* avg = cand[3] + 1;
  uint8_t* pth = cand[4] + 1;
  const int32_t head = std::min(bpp, n);
  for (int32_t i = 0; i < head; ++i) {
    // Left of the first pixel counts as 0: Sub and Paeth keep the byte, Average halves the one above.
    sub[i] = raw[i];
    up[i] = uint8_t(raw[i] - prev[i]);
    avg[i] = uint8_t(raw[i] - (prev[i] >> 1));
    pth[i] = uint8_t(raw[i] - prev[i]);
  }
  filter_span(raw, prev, sub, up, avg, pth, head, n, bpp);
  const uint8_t* rows[5] = {raw, sub, up, avg, pth};
  int best = 0;
  int32_t best_score = repeats(raw, n);
  for (int k = 1; k < 5; ++k) {
    int32_t score = repeats(rows[k], n);
    if (score > best_score) {
      best = k;
      best_score = score;
    }
  }
  return best;
}

}  // namespace

bool cPNG_IDAT::SaveChunk(cFlow* flow) {
  rWriter w;
  w.flow = flow;
  bool z_open = false;
  bool ok = guarded(mPng, [&] {
    Clear();
    output.assign(size_t(output_size), 0);
    w.z.next_out = output.data();
    w.z.avail_out = uInt(output_size);
    if (deflateInit(&w.z, mPng->mLevel) != Z_OK) error_raise(errZLibCall, zlib_text("deflateInit", w.z));
    z_open = true;
    const cPNG_IHDR& ihdr = Header();
    if (ihdr.row_bytes > INT32_MAX / 2) png_raise(errPNGInvalidCTypeDepth, "{encode=NIL}");
    write_row_bytes = int32_t(ihdr.row_bytes);
    pixel_bytes = std::max(1, png_pixel_bytes(ihdr.bit_depth, ihdr.color_type));
    for (std::vector<uint8_t>* row : {&write_rows.above, &write_rows.sub, &write_rows.up, &write_rows.average,
                                      &write_rows.paeth, &write_rows.raw}) {
      row->assign(size_t(write_row_bytes) + 1, 0);
    }
    const bool rgba = ihdr.color_type == cnCM_RGBA;
    if (ihdr.bit_depth != 8 || (ihdr.color_type != cnCM_RGB && !rgba)) png_raise(errPNGInvalidCTypeDepth, "{encode=NIL}");
    cBitmap* source = mPng->mSaveBitmap;
    rChannelOrder o;
    if (source == nullptr || !bitmap_has_order(source, o)) error_raise_check(errPreCondition, "{mSaveBitmap=NIL}");
    width = source->Width();
    height = source->Height();
    const int32_t stride = source->PixelBytes();
    total_rows = height;
    rows_done = 0;
    last_percent = -1.0;
    // The candidates in filter-type order, each with its filter byte in front.
    uint8_t* cand[5] = {write_rows.above.data(), write_rows.sub.data(), write_rows.up.data(),
                        write_rows.average.data(), write_rows.paeth.data()};
    for (int k = 0; k < 5; ++k) cand[k][0] = uint8_t(k);
    uint8_t* raw = write_rows.raw.data() + 1;
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* px = source->Data() + int64_t(y) * source->RowBytes();
      uint8_t* d = raw;
      if (rgba) {
        for (int32_t x = 0; x < width; ++x, px += stride, d += 4) {
          d[0] = px[o.r];
          d[1] = px[o.g];
          d[2] = px[o.b];
          d[3] = px[o.a];
        }
      } else {
        for (int32_t x = 0; x < width; ++x, px += stride, d += 3) {
          d[0] = px[o.r];
          d[1] = px[o.g];
          d[2] = px[o.b];
        }
      }
      int type = 0;
      if (mPng->mNoFilter == 0) type = choose_filter(raw, cand[0] + 1, cand, write_row_bytes, pixel_bytes);
      // Buffer 0 is both the unfiltered candidate and the next row's row above.
      std::memcpy(cand[0] + 1, raw, size_t(write_row_bytes));
      if (!SaveData(w, cand[type], write_row_bytes + 1)) png_raise(errPNGSaveRow, "{SaveData}");
      if (mPng->mProgress != nullptr) {
        ++rows_done;
        double percent = std::nearbyint(rows_done / (total_rows / 100.0));
        if (percent <= 0) percent = -1;
        if (percent > 100) percent = 100;
        if (percent != last_percent) {
          last_percent = percent;
          mPng->Progress(percent, "{cPNG_IDAT.SaveChunk}");
        }
      }
    }
    if (!SaveFinish(w)) png_raise(errPNGSaveRow, "{SaveFinish}");
  });
  if (z_open) deflateEnd(&w.z);
  Clear();
  return ok;
}

bool cPNG_IDAT::SaveData(rWriter& w, const uint8_t* data, int32_t count) {
  return guarded(mPng, [&] {
    w.z.next_in = const_cast<uint8_t*>(data);
    w.z.avail_in = uInt(count);
    while (w.z.avail_in > 0) {
      int result = deflate(&w.z, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END) error_raise(errZLibCall, zlib_text("deflate", w.z));
      if (w.z.avail_out == 0) {
        if (!SaveIDAT(w, output.data(), output_size)) png_raise(errPNGSaveIDAT, "{SaveIDAT}");
        w.z.next_out = output.data();
        w.z.avail_out = uInt(output_size);
      }
    }
  });
}

bool cPNG_IDAT::SaveFinish(rWriter& w) {
  return guarded(mPng, [&] {
    w.z.next_in = nullptr;
    w.z.avail_in = 0;
    int result;
    do {
      result = deflate(&w.z, Z_FINISH);
      if (result != Z_OK && result != Z_STREAM_END) error_raise(errZLibCall, zlib_text("deflate", w.z));
      auto n = int32_t(output_size - int32_t(w.z.avail_out));
      if (n > 0 && !SaveIDAT(w, output.data(), n)) png_raise(errPNGSaveIDAT, "{SaveIDAT}");
      w.z.next_out = output.data();
      w.z.avail_out = uInt(output_size);
    } while (result != Z_STREAM_END);
  });
}

bool cPNG_IDAT::SaveIDAT(rWriter& w, const uint8_t* data, int32_t count) {
  return guarded(mPng, [&] { png_write_chunk(w.flow, "IDAT", data, uint32_t(count)); });
}

void png_unfilter_row(uint8_t* row, const uint8_t* prev, int32_t length, int32_t bpp) {
  unfilter(row, prev, length, bpp);
}

int png_choose_filter(const uint8_t* raw, const uint8_t* prev, uint8_t* const candidates[5], int32_t n, int32_t bpp) {
  return choose_filter(raw, prev, candidates, n, bpp);
}

}  // namespace img
