// cImagePNG, the PNG codec: Open reads a PNG stream (every colour type, bit depth and interlace of the
// standard) into the image's picture, SaveFrom writes another image's picture as 8-bit truecolour PNG.
// Also the module's error codes 299..321, which the JNG codec raises too. Chunks are pmk_png_chunks.h.
//   cImagePNG png;
//   if (png.Open(&flow)) use(png.Bitmap(0)); else report(png.ExceptionLog());
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pmk_errors.h"
#include "images/pmk_bitmaps_image.h"
#include "images/pmk_png_chunks.h"

namespace img {

inline constexpr int32_t errPNGFlowCorrupted = 299;
inline constexpr int32_t errPNGFlowWrite = 300;
inline constexpr int32_t errPNGInvalidChunkType = 301;
inline constexpr int32_t errPNGInvalidImageDims = 302;
inline constexpr int32_t errPNGIHDRNotFirst = 303;
inline constexpr int32_t errPNGNonConsecutiveIDAT = 304;
inline constexpr int32_t errPNGMissingNextIDAT = 305;
inline constexpr int32_t errPNGIHDRNotFound = 306;
inline constexpr int32_t errPNGInvalidChunkSize = 307;
inline constexpr int32_t errPNGLoadChunkFailed = 308;
inline constexpr int32_t errPNGSaveChunkFailed = 309;
inline constexpr int32_t errPNGUnknownCriticalChunk = 310;
inline constexpr int32_t errPNGInvalidCRC = 311;
inline constexpr int32_t errPNGLoadNonInterlaced = 312;
inline constexpr int32_t errPNGLoadAdam7Interlaced = 313;
inline constexpr int32_t errPNGLoadRow = 314;
inline constexpr int32_t errPNGSaveRow = 315;
inline constexpr int32_t errPNGSaveIDAT = 316;
inline constexpr int32_t errPNGTooBigMemRequirement = 317;
inline constexpr int32_t errPNGInvalidCTypeDepth = 318;
inline constexpr int32_t errPNGFailedCreatingAlpha = 319;  // named, raised nowhere
inline constexpr int32_t errPNGPaletteChunkNF = 320;
inline constexpr int32_t errPNGInvalidPaletteTrans = 321;

// Names and texts of 299..321 (through localize_text); every other code as error_message_base.
std::unique_ptr<pmk::cExceptionString> error_message_png(int32_t code);
// Raises a PNG code with the module's message function.
[[noreturn]] void png_raise(int32_t code, std::string_view phase, std::string_view more = {});

// A progress routine: (the image, percent 0..100); false stops the operation with 297.
using tImageProgress = bool (*)(pmk::cBase* sender, double percent);

class cImagePNG : public cImage {
 public:
  explicit cImagePNG(tImageProgress progress = nullptr);
  ~cImagePNG() override;
  bool Identify(int32_t id) const override;

  cImage* Clone(bool deep, cImage* into = nullptr) override;
  bool Open(pmk::cFlow* flow) override;
  bool SaveFrom(pmk::cFlow* flow, cImage* from) override;

  // Options; the defaults are what every caller of the system uses.
  cPNG_Entry* mChunks = nullptr;        // the chunks of the last Open (with mKeepChunks) or failed run
  tImageProgress mProgress = nullptr;
  uint8_t mSkipSignatureRead = 0;
  uint8_t mKeepChunks = 0;
  uint8_t mBlendBackground = 1;
  uint8_t mSkipSignatureWrite = 0;
  uint8_t mNoFilter = 0;
  int32_t mLevel = 1;                   // zlib level of SaveFrom
  int32_t mBackgroundRed = 0;           // overrides of the bKGD channels; 0 = the file's
  int32_t mBackgroundGreen = 0;
  int32_t mBackgroundBlue = 0;
  cPNG_PLTE* mPresetPalette = nullptr;  // not owned: used when the stream has no PLTE
  cPNG_tRNS* mPresetTransparency = nullptr;
  cBitmap* mSaveBitmap = nullptr;       // the bitmap SaveFrom is writing

  // The picture being decoded (for the image-data codec).
  cBitmap* Picture() const { return mCommonImageSpace; }
  // Calls mProgress (when set) and raises 297 with the phase when it answers false.
  void Progress(double percent, std::string_view phase);

 private:
  void ReadStream(pmk::cFlow* flow);
  void WriteStream(pmk::cFlow* flow, cImage* from);
  void MakePicture(cPNG_IHDR& ihdr, cPNG_IDAT& idat);
};

// Each of the 4 type bytes a letter A..Z or a..z; flags get each byte AND 0x20.
bool png_check_type(const rPNG_Header& header, rPNG_Flags& flags);

extern int32_t id_cImagePNG;

// Start-up of the PNG module: the class identifier of cImagePNG. Runs once.
void pmk_png_startup();

}  // namespace img
