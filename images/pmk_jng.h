// cImageJNG, the JNG codec: a PNG-style chunk stream whose colour data is a JPEG stream in JDAT chunks
// (through libjpeg) and whose optional alpha channel is PNG-compressed grey samples in IDAT chunks.
// It reuses the PNG codec's chunk list, options and error codes; its own codes are 299..305 of this
// module. The image loader opens ".jng" pictures with it.
//   cImageJNG jng;
//   if (jng.Open(&flow)) use(jng.Bitmap(0)); else report(jng.ExceptionLog());
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "images/pmk_png.h"

namespace img {

inline constexpr uint8_t cnJNG_Signature[8] = {0x8B, 0x4A, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The module's codes: code, constant name, message text. Codes keep their values; a new one goes at the
// end. 300 is named, but a second JHDR fails as not first.
#define IMG_JNG_ERRORS(X)                                                         \
  X(299, errJNGJHDRNotFirst, "JHDR chunk is not first.")                          \
  X(300, errJNGMultipleJHDR, "Multiple occurences of JHDR chunk is not allowed.") \
  X(301, errJNGBuildBitmap, "Failed to initialize the internal bitmap.")          \
  X(302, errJNGReadingJPEG, "Failed reading internal JPEG stream.")               \
  X(303, errJNGJHDRNotFound, "JHDR chunk not found.")                             \
  X(304, errJNGInvalidCType, "Encountered invalid Color Type.")                   \
  X(305, errJNGInvalidDepth, "Encountered invalid Bit Depth.")

IMG_JNG_ERRORS(IMG_ERROR_CONSTANT)

// Names and texts of 299..305; every other code as error_message_base.
std::unique_ptr<pmk::cExceptionString> error_message_jng(int32_t code);
[[noreturn]] void jng_raise(int32_t code, std::string_view phase);

// The JHDR record as stored (numbers in host order here).
struct rJNG_JHDR {
  uint32_t width, height;
  uint8_t ctype;            // 8 grey, 10 colour, 12 grey + alpha, 14 colour + alpha
  uint8_t image_depth;      // 8
  uint8_t image_compression;  // 8 (JPEG)
  uint8_t image_interlace;  // not read: libjpeg reads sequential and progressive alike
  uint8_t alpha_depth;      // 1 or 8 when alpha data is read
  uint8_t acompr;           // 0: alpha as PNG-compressed IDAT; 8: as JPEG in JDAA (not read)
  uint8_t alpha_filter;
  uint8_t alpha_interlace;  // not read: alpha rows are read in order
};

// The JHDR chunk object. The PNG header derived from it (grey or truecolour at the alpha depth) is an
// IHDR entry of the same chunk list, so the PNG ancillary readers (tRNS, bKGD, gAMA) read their samples
// as for a PNG of that colour type.
class cJNG_JHDR : public cPNG_Chunk {
 public:
  cJNG_JHDR(cImagePNG* png, const rPNG_Header& header) : cPNG_Chunk(png, header) {}
  cPNG_Chunk* Clone() const override { return clone_of(*this); }
  bool LoadChunk(pmk::cFlow* flow, const uint8_t* data, int32_t size, const rPNG_Header& header) override;
  bool SaveChunk(pmk::cFlow* flow) override;
  // Fills a PNG header from the record (width, height, alpha depth and methods, colour type 0 or 2).
  void Derive(cPNG_IHDR& ihdr) const;

  rJNG_JHDR mData{};
};

class cImageJNG : public cImagePNG {
 public:
  explicit cImageJNG(tImageProgress progress = nullptr);
  ~cImageJNG() override;
  bool Identify(int32_t id) const override;

  cImage* Clone(bool deep, cImage* into = nullptr) override;
  // Colour pictures come in px24BGR, pictures with alpha in px32BGRA (alpha from the IDAT samples,
  // 1-bit alpha as 255 and 0; JPEG-coded alpha in JDAA chunks is not read). A stream that reaches IEND
  // without image data fails.
  bool Open(pmk::cFlow* flow) override;
  // JHDR, the alpha as IDAT chunks for a 32-bit working format, the colour as a baseline JPEG at
  // mQuality in JDAT chunks of 65,520 bytes, IEND.
  bool SaveFrom(pmk::cFlow* flow, cImage* from) override;

  cJNG_JHDR* JHDR = nullptr;  // kept after Open with mKeepChunks
  uint8_t mDCTMethod = 0;
  uint8_t mQuality = 85;

 protected:
  // The copy Clone makes: as cImagePNG's, with the JHDR found in the copied list.
  cImageJNG(const cImageJNG& other, bool deep);

 private:
  void ReadJNG(pmk::cFlow* flow);
  void BuildBitmap();
  void DecodeAlpha(cChunkReader& reader);
  void DecodeJPEG(cChunkReader& reader);
  void WriteJNG(pmk::cFlow* flow, cImage* from);
  void EncodeAlpha(pmk::cFlow* flow, cBitmap* bitmap);
  void EncodeJPEG(pmk::cFlow* flow, cBitmap* bitmap);
  void SendProgress(double& last, int64_t done, int64_t total, std::string_view phase);
};

extern int32_t id_cImageJNG;

// Start-up of the JNG module: the class identifier of cImageJNG. Runs once.
void pmk_jng_startup();

}  // namespace img
