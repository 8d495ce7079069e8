// The chunks of a PNG stream as objects: one object per chunk kind that reads its data (LoadChunk),
// keeps what the decoder needs and writes itself (SaveChunk), and cPNG_Entry, the ordered chunk list
// with direct references to the chunks that occur once. The PNG reader and writer (pmk_png.h) and the
// JNG codec build on them; cPNG_IDAT, the image-data codec, is in pmk_png_data.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/pmk_array.h"
#include "framework/pmk_flow.h"
#include "images/pmk_colors.h"

namespace img {

class cImagePNG;
class cBitmap;
class cChunkReader;

inline constexpr uint8_t cnPNG_Signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// No chunk longer than cnSafeBlock × cnPNG_MAXSAFE bytes is read; IDAT chunks are written this long.
inline constexpr int32_t cnSafeBlock = 65520;
inline constexpr int32_t cnPNG_MAXSAFE = 10;

// A chunk header as read: the data length in host order and the 4 type bytes.
struct rPNG_Header {
  uint32_t dt_size;
  uint8_t ch_type[4];
};

// Bit 5 of each type byte (non-zero = lowercase).
struct rPNG_Flags {
  uint8_t ancillary, is_private, reserved, safe_to_copy;
};

// IHDR colour types.
enum : uint8_t {
  cnCM_Gray = 0,
  cnCM_RGB = 2,
  cnCM_Palette = 3,
  cnCM_GrayAlpha = 4,
  cnCM_RGBA = 6,
};

// The big-endian 32-bit number at p, as chunk lengths, CRCs and most chunk fields are stored.
constexpr uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// True when the header's type is the 4-character text.
bool png_type_is(const rPNG_Header& header, const char* type);
// Bytes of one unfiltered row of width pixels (0 for unknown colour types), in 64 bits: widths and
// depths come from the file.
int64_t png_row_bytes(int64_t width, uint8_t depth, uint8_t color_type);
// The filter distance: bytes of one whole pixel, at least 1 for valid combinations, 0 for unknown types.
int32_t png_pixel_bytes(uint8_t depth, uint8_t color_type);
// Writes one chunk: length, type, data and the CRC over type and data; raises 300 "{f.Write}".
void png_write_chunk(pmk::cFlow* flow, const char* type, const void* data, uint32_t size);

// The row filters of the image-data codec, shared with the JNG alpha channel (pmk_png_data.cpp).
// Undoes row[0]'s filter on the length bytes after it, against prev (laid out alike).
void png_unfilter_row(uint8_t* row, const uint8_t* prev, int32_t length, int32_t bpp);
// Fills candidates[1..4] + 1 with the Sub, Up, Average and Paeth rows of raw against prev (both without a
// filter byte) and answers the filter type to write (0 keeps raw).
int png_choose_filter(const uint8_t* raw, const uint8_t* prev, uint8_t* const candidates[5], int32_t n, int32_t bpp);

// The common part of every chunk object. Kinds that keep nothing use it as it is.
class cPNG_Chunk {
 public:
  cPNG_Chunk(cImagePNG* png, const rPNG_Header& header);
  virtual ~cPNG_Chunk() = default;

  // A new object of the same kind with the same header and kept fields; its owner is nil until the
  // owning image sets it. Nil on failure.
  virtual cPNG_Chunk* Clone() const;
  // Reads the chunk's data (valid only during the call); false after logging the error on the owner.
  virtual bool LoadChunk(pmk::cFlow* flow, const uint8_t* data, int32_t size, const rPNG_Header& header);
  // Writes the chunk; the common one writes nothing.
  virtual bool SaveChunk(pmk::cFlow* flow);

  // Copies count bytes from the attached data; false (nothing copied) when fewer than count or no
  // bytes remain, so a count of 0 succeeds only while data remain.
  bool Read(void* destination, int32_t count);

  cImagePNG* mPng;
  rPNG_Header mHdr;

 protected:
  cPNG_Chunk(const cPNG_Chunk&) = default;
  // A copy of a chunk object without an owner.
  template <class T>
  static cPNG_Chunk* clone_of(const T& chunk) {
    T* copy = new T(chunk);
    copy->mPng = nullptr;
    return copy;
  }
  void Attach(const uint8_t* data, int32_t size);
  // Read that raises 299 "{inherited.Read}".
  void Take(void* destination, int32_t count);
  uint8_t TakeByte();
  uint16_t Take16();
  uint32_t Take32();
  // Bytes not read yet.
  int32_t Remaining() const { return mSize - mPosition; }
  // The owner's IHDR; raises 306 "{mPng.mChunks.IHDR=NIL}" when there is none.
  class cPNG_IHDR& Header() const;

  const uint8_t* mData = nullptr;
  int32_t mPosition = 0;
  int32_t mSize = 0;
};

class cPNG_IHDR : public cPNG_Chunk {
 public:
  cPNG_IHDR(cImagePNG* png, const rPNG_Header& header);
  cPNG_Chunk* Clone() const override { return clone_of(*this); }
  bool LoadChunk(pmk::cFlow* flow, const uint8_t* data, int32_t size, const rPNG_Header& header) override;
  bool SaveChunk(pmk::cFlow* flow) override;
  // Row bytes and the grey ramp from width, depth and colour type (also used by the JNG alpha header).
  void Derive();

  uint32_t width = 0, height = 0;
  uint8_t bit_depth = 0, color_type = 0, compression = 0, filter = 0, interlace = 0;
  int64_t row_bytes = 0;
  uint8_t gamma[256];      // identity until a gAMA chunk
  int32_t ramp_count = 256;
  rRGB ramp[256];          // grey value of each grey sample, gamma mapped
};

class cPNG_PLTE : public cPNG_Chunk {
 public:
  cPNG_PLTE(cImagePNG* png, const rPNG_Header& header) : cPNG_Chunk(png, header) {}
  cPNG_Chunk* Clone() const override { return clone_of(*this); }
  bool LoadChunk(pmk::cFlow* flow, const uint8_t* data, int32_t size, const rPNG_Header& header) override;

  int32_t count = 0;
  rRGB entries[256] = {};
};

class cPNG_tRNS : public cPNG_Chunk {
 public:
  cPNG_tRNS(cImagePNG* png, const rPNG_Header& header) : cPNG_Chunk(png, header) {}
  cPNG_Chunk* Clone() const override { return clone_of(*this); }
  bool LoadChunk(pmk::cFlow* flow, const uint8_t* data, int32_t size, const rPNG_Header& header) override;
  bool SaveChunk(pmk::cFlow* flow) override;
  // The transparent colour a grey or truecolour key stands for (gamma-mapped, 16-bit samples by their
  // high byte), 0 for none: also for palette pictures, whose alphas belong to their indices, and when
  // a table it needs is missing. The decoder compares the stored samples, not this colour.
  tColor Color() const;

  uint8_t color_type = 0xFF;
  uint8_t gray[2] = {};
  uint8_t red[2] = {}, green[2] = {}, blue[2] = {};
  uint8_t alphas[256] = {};
  int32_t alpha_count = 0;
};

class cPNG_cHRM : public cPNG_Chunk {
 public:
  cPNG_cHRM(cImagePNG* png, const rPNG_Header& header) : cPNG_Chunk(png, header) {}
  cPNG_Chunk* Clone() const override { return clone_of(*this); }
  bool LoadChunk(pmk::cFlow* flow, const uint8_t* data, int32_t size, const rPNG_Header& header) override;

  uint32_t values[8] = {};  // white x, y, red x, y, green x, y, blue x, y; each × 100000
};

class cPNG_gAMA : public cPNG_Chunk {
 public:
  cPNG_gAMA(cImagePNG* png, const rPNG_Header& header) : cPNG_Chunk(png, header) {}
  cPNG_Chunk* Clone() const override { return clone_of(*this); }
  bool LoadChunk(pmk::cFlow* flow, const uint8_t* data, int32_t size, const rPNG_Header& header) override;

  uint32_t gamma = 1;        // × 100000
  uint8_t* table = nullptr;  // the IHDR's gamma table
};

class cPNG_sBIT : public cPNG_Chunk {
 public:
  cPNG_sBIT(cImagePNG* png, const rPNG_Header& header) : cPNG_Chunk(png, header) {}
  cPNG_Chunk* Clone() const override { return clone_of(*this); }
  bool LoadChunk(pmk::cFlow* flow, const uint8_t* data, int32_t size, const rPNG_Header& header) override;

  uint8_t color_type = 0xFF;
  uint8_t gray = 0, red = 0, green = 0, blue = 0, alpha = 0;
};

// tEXt, and the base of zTXt and iTXt.
class cPNG_tEXt : public cPNG_Chunk {
 public:
  cPNG_tEXt(cImagePNG* png, const rPNG_Header& header) : cPNG_Chunk(png, header) {}
  cPNG_Chunk* Clone() const override { return clone_of(*this); }
  bool LoadChunk(pmk::cFlow* flow, const uint8_t* data, int32_t size, const rPNG_Header& header) override;

  std::string keyword;  // at most 78 characters
  std::string text;
  // zTXt and iTXt: set when the inflated text would exceed cnPNG_MaxText and `text` holds the
  // compressed bytes as stored.
  uint8_t kept_compressed = 0;

 protected:
  // Reads up to the NUL, keeping at most 78 characters.
  std::string TakeName();
  // The rest of the data as text, inflated when asked.
  void TakeText(bool inflate);
};

// Inflated text of zTXt and iTXt is held up to this size; larger texts stay compressed.
inline constexpr int32_t cnPNG_MaxText = 1 << 20;

class cPNG_zTXt : public cPNG_tEXt {
 public:
  cPNG_zTXt(cImagePNG* png, const rPNG_Header& header) : cPNG_tEXt(png, header) {}
  cPNG_Chunk* Clone() const override { return clone_of(*this); }
  bool LoadChunk(pmk::cFlow* flow, const uint8_t* data, int32_t size, const rPNG_Header& header) override;

  uint8_t compression = 0;
};

class cPNG_iTXt : public cPNG_tEXt {
 public:
  cPNG_iTXt(cImagePNG* png, const rPNG_Header& header) : cPNG_tEXt(png, header) {}
  cPNG_Chunk* Clone() const override { return clone_of(*this); }
  bool LoadChunk(pmk::cFlow* flow, const uint8_t* data, int32_t size, const rPNG_Header& header) override;

  uint8_t compressed = 0, compression = 0;
  std::string language, translated;
};

class cPNG_bKGD : public cPNG_Chunk {
 public:
  cPNG_bKGD(cImagePNG* png, const rPNG_Header& header) : cPNG_Chunk(png, header) {}
  cPNG_Chunk* Clone() const override { return clone_of(*this); }
  bool LoadChunk(pmk::cFlow* flow, const uint8_t* data, int32_t size, const rPNG_Header& header) override;
  // The background colour, 0 for none; the owner's overrides replace channels.
  tColor Color() const;

  uint8_t color_type = 0xFF;
  uint8_t gray[2] = {};
  uint8_t red[2] = {}, green[2] = {}, blue[2] = {};
  uint8_t index = 0;
};

class cPNG_pHYs : public cPNG_Chunk {
 public:
  cPNG_pHYs(cImagePNG* png, const rPNG_Header& header) : cPNG_Chunk(png, header) {}
  cPNG_Chunk* Clone() const override { return clone_of(*this); }
  bool LoadChunk(pmk::cFlow* flow, const uint8_t* data, int32_t size, const rPNG_Header& header) override;

  uint32_t x = 0, y = 0;
  uint8_t unit = 0;
};

class cPNG_tIME : public cPNG_Chunk {
 public:
  cPNG_tIME(cImagePNG* png, const rPNG_Header& header) : cPNG_Chunk(png, header) {}
  cPNG_Chunk* Clone() const override { return clone_of(*this); }
  bool LoadChunk(pmk::cFlow* flow, const uint8_t* data, int32_t size, const rPNG_Header& header) override;
  bool SaveChunk(pmk::cFlow* flow) override;

  uint16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The image-data codec (pmk_png_data.cpp): Decode reads every row of the picture from the first IDAT
// chunk and those that follow it; SaveChunk encodes the owner's mSaveBitmap into IDAT chunks.
class cPNG_IDAT : public cPNG_Chunk {
 public:
  cPNG_IDAT(cImagePNG* png, const rPNG_Header& header);
  ~cPNG_IDAT() override;
  cPNG_Chunk* Clone() const override;
  bool SaveChunk(pmk::cFlow* flow) override;

  // Decodes the image data into the owner's picture, starting with the chunk whose header was just
  // read; false after logging. Rows are written once each, as they are decoded: when the data fail
  // after some rows, the pixels never reached get the picture's background colour.
  bool Decode(cChunkReader& chunks, const rPNG_Header& header);

  // Set by Open: the picture has alpha and the decoders fill it.
  uint8_t alpha_output = 0;
  // Largest IDAT data length written.
  int32_t output_size = cnSafeBlock;
  // Rows of data the last Decode wrote into the picture (an interlaced picture's pass rows count).
  int64_t rows_decoded = 0;

 private:
  struct rReader;
  struct rWriter;
  void Clear();
  bool LoadNI(rReader& r);
  bool LoadA7(rReader& r);
  bool LoadRow(rReader& r, uint8_t* destination, int32_t count);
  void Prepare(rReader& r);
  void DecodeRow(rReader& r, const uint8_t* row, int32_t y, int32_t x0, int32_t dx, int32_t count);
  void FillUnwritten(rReader& r);
  void RowDone(rReader& r, const char* phase);
  bool SaveData(rWriter& w, const uint8_t* data, int32_t count);
  bool SaveFinish(rWriter& w);
  bool SaveIDAT(rWriter& w, const uint8_t* data, int32_t count);

  int32_t width = 0, height = 0, bit_depth = 0;
  // Reading: the filtered row being read and the row above it, alternating (current_row picks).
  std::vector<uint8_t> read_rows[2];
  // Writing, each with room for the filter byte in front: the previous raw row, which is also the
  // None candidate; the Sub, Up, Average and Paeth candidates; the raw row being encoded.
  struct rWriteRows {
    std::vector<uint8_t> above, sub, up, average, paeth, raw;
  } write_rows;
  std::vector<uint8_t> output;
  int32_t write_row_bytes = 0;
  int32_t read_row_size = 0;
  uint8_t current_row = 1;
  int32_t pixel_bytes = 0;
  int32_t filter_length = 0;
  double last_percent = -1.0;
  int32_t total_rows = 0, rows_done = 0;
  uint8_t background[3] = {};
};

// One entry of the chunk list.
struct rPNG_Entry {
  void* next;
  cPNG_Chunk* cobj;  // nil for chunk types this reader does not know
  rPNG_Flags flags;
};

// The chunks in the order they were added. The 13 kinds that may occur once are also reachable
// directly; a second one is refused by AddChunk.
class cPNG_Entry : public pmk::cArray {
 public:
  cPNG_Entry();
  ~cPNG_Entry() override;

  // Copies a 4-character type into the header, makes the chunk object of a known type (else takes
  // `object`), and appends it. Nil, with the new object freed, for a second single-instance chunk.
  rPNG_Entry* AddChunk(rPNG_Header& header, cImagePNG* owner, const rPNG_Flags& flags, const char* type,
                       cPNG_Chunk* object);
  rPNG_Entry* Entry(uint32_t index) const { return static_cast<rPNG_Entry*>(Get(index)); }

  void FreeEntries(void* entry, uint32_t n) override;
  bool CopyEntries(const void* source, void* target, uint32_t n) override;
  pmk::cArray* Clone(pmk::cArray* target = nullptr) override;

  // Sets the owner of every chunk object.
  void SetOwner(cImagePNG* owner);

  cPNG_IHDR* IHDR() const { return static_cast<cPNG_IHDR*>(mRefs[0]); }
  cPNG_PLTE* PLTE() const { return static_cast<cPNG_PLTE*>(mRefs[1]); }
  cPNG_Chunk* IEND() const { return mRefs[2]; }
  cPNG_tRNS* tRNS() const { return static_cast<cPNG_tRNS*>(mRefs[3]); }
  cPNG_cHRM* cHRM() const { return static_cast<cPNG_cHRM*>(mRefs[4]); }
  cPNG_gAMA* gAMA() const { return static_cast<cPNG_gAMA*>(mRefs[5]); }
  cPNG_Chunk* iCCP() const { return mRefs[6]; }
  cPNG_sBIT* sBIT() const { return static_cast<cPNG_sBIT*>(mRefs[7]); }
  cPNG_Chunk* sRGB() const { return mRefs[8]; }
  cPNG_bKGD* bKGD() const { return static_cast<cPNG_bKGD*>(mRefs[9]); }
  cPNG_Chunk* hIST() const { return mRefs[10]; }
  cPNG_pHYs* pHYs() const { return static_cast<cPNG_pHYs*>(mRefs[11]); }
  cPNG_tIME* tIME() const { return static_cast<cPNG_tIME*>(mRefs[12]); }

 protected:
  pmk::cArray* NewInstance() const override;

 private:
  void Relink();
  cPNG_Chunk* mRefs[13] = {};
};

}  // namespace img
