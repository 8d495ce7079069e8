// cImagePNG, the PNG codec: Open reads a PNG stream (every colour type, bit depth and interlace of the
// standard) into the image's picture, SaveFrom writes another image's picture as 8-bit truecolour PNG.
// Also the module's error codes 299..321, which the JNG codec raises too. Chunks are pmk_png_chunks.h.
//   cImagePNG png;
//   if (png.Open(&flow)) use(png.Bitmap(0)); else report(png.ExceptionLog());
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pmk_errors.h"
#include "images/img_chunk_reader.h"
#include "images/img_errors.h"
#include "images/pmk_bitmaps_image.h"
#include "images/pmk_png_chunks.h"

namespace img {

// The module's codes: code, constant name, message text. Codes keep their values; a new one goes at the
// end. 319 is named but raised nowhere.
#define IMG_PNG_ERRORS(X)                                                                                  \
  X(299, errPNGFlowCorrupted, "Failed to read required number of bytes from flow.")                        \
  X(300, errPNGFlowWrite, "Failed to write required number of bytes to flow.")                             \
  X(301, errPNGInvalidChunkType, "Invalid chunk type.")                                                    \
  X(302, errPNGInvalidImageDims, "Invalid image dimensions.")                                              \
  X(303, errPNGIHDRNotFirst, "IHDR chunk is not first.")                                                   \
  X(304, errPNGNonConsecutiveIDAT, "Non consecutive IDAT chunk found.")                                    \
  X(305, errPNGMissingNextIDAT, "Missing next IDAT chunk.")                                                \
  X(306, errPNGIHDRNotFound, "IHDR chunk not found.")                                                      \
  X(307, errPNGInvalidChunkSize, "Invalid chunk size.")                                                    \
  X(308, errPNGLoadChunkFailed, "Loading of chunk failed.")                                                \
  X(309, errPNGSaveChunkFailed, "Saving of chunk failed.")                                                 \
  X(310, errPNGUnknownCriticalChunk,                                                                       \
    "Encountered an unknown critital chunk - cannot interpret properly the image.")                        \
  X(311, errPNGInvalidCRC, "Encountered invalid CRC checksum - data may be corrupted.")                    \
  X(312, errPNGLoadNonInterlaced, "Loading Non Interlaced failed.")                                        \
  X(313, errPNGLoadAdam7Interlaced, "Loading Adam7 Interlaced failed.")                                    \
  X(314, errPNGLoadRow, "Loading single image row failed.")                                                \
  X(315, errPNGSaveRow, "Saving single image row failed.")                                                 \
  X(316, errPNGSaveIDAT, "Saving IDAT chunk failed.")                                                      \
  X(317, errPNGTooBigMemRequirement, "Encountered too big memory allocation requirement in chunk header.") \
  X(318, errPNGInvalidCTypeDepth, "Encountered invalid combination of Color Type and Bit Depth.")          \
  X(319, errPNGFailedCreatingAlpha, "Failed to build the alpha channel buffer.")                           \
  X(320, errPNGPaletteChunkNF, "PLTE chunk Not Found & is required.")                                      \
  X(321, errPNGInvalidPaletteTrans, "tRNS chunk contains too much entries for palette.")

IMG_PNG_ERRORS(IMG_ERROR_CONSTANT)

// Names and texts of 299..321 (through localize_text); every other code as error_message_base.
std::unique_ptr<pmk::cExceptionString> error_message_png(int32_t code);
// Raises a PNG code with the module's message function.
[[noreturn]] void png_raise(int32_t code, std::string_view phase, std::string_view more = {});

// The options of the PNG codec, which a copy takes over as they are; the defaults are what every caller
// of the system uses except the readers of pictures drawn with their alpha (rnd::image_load_file and
// the design container), which switch the blend off.
struct rPNGOptions {
  tImageProgress mProgress = nullptr;
  uint8_t mSkipSignatureRead = 0;
  uint8_t mKeepChunks = 0;
  uint8_t mBlendBackground = 1;  // colours of alpha pixels move towards the bKGD colour
  uint8_t mSkipSignatureWrite = 0;
  uint8_t mNoFilter = 0;
  int32_t mLevel = 1;          // zlib level of SaveFrom
  int32_t mBackgroundRed = 0;  // overrides of the bKGD channels; 0 = the file's
  int32_t mBackgroundGreen = 0;
  int32_t mBackgroundBlue = 0;
};

class cImagePNG : public cImage, public rPNGOptions {
 public:
  explicit cImagePNG(tImageProgress progress = nullptr);
  ~cImagePNG() override;
  bool Identify(int32_t id) const override;

  cImage* Clone(bool deep, cImage* into = nullptr) override;
  bool Open(pmk::cFlow* flow) override;
  bool SaveFrom(pmk::cFlow* flow, cImage* from) override;

  cPNG_Entry* mChunks = nullptr;        // the chunks of the last Open (with mKeepChunks) or failed run
  cPNG_PLTE* mPresetPalette = nullptr;  // not owned: used when the stream has no PLTE
  cPNG_tRNS* mPresetTransparency = nullptr;
  cBitmap* mSaveBitmap = nullptr;       // the bitmap SaveFrom is writing

  // The picture being decoded (for the image-data codec).
  cBitmap* Picture() const { return mCommonImageSpace; }
  // Calls mProgress (when set) and raises 297 with the phase when it answers false.
  void Progress(double percent, std::string_view phase);

 protected:
  // The copy Clone makes: the picture as cImage copies it, the options as they are, the chunk list
  // cloned with its chunks owned by the copy; the presets follow only when they were the list's own
  // chunks. Raises when a copy fails.
  cImagePNG(const cImagePNG& other, bool deep);
  // The picture of a PNG or JNG stream, width × height from its header (302 "{dx or dy = 0}",
  // "{dx or dy > 2^31-1}"): 32-bit in the screen's channel order with alpha, else the screen's format;
  // its background the bKGD colour when the stream has one, its transparent colour the given one.
  // With fill every pixel starts in the transparent colour (when set) or the background; without, the
  // pixels are left for a decoder that writes each one.
  void MakePicture(uint32_t width, uint32_t height, bool alpha, tColor transparent, bool fill);
  // One chunk other than image data, whose header was just read, into the chunk list (object: the
  // chunk object of a type the list does not make, which the list then owns). Answers its entry, or
  // nil for a damaged or repeated ancillary chunk that was dropped with a warning (once the header is
  // known; before it, and for critical chunks, those raise). An unknown ancillary chunk is listed
  // without an object and skipped unchecked.
  rPNG_Entry* ReadChunk(cChunkReader& reader, const rPNG_Header& header, const rPNG_Flags& flags,
                        cPNG_Chunk* object = nullptr);

 private:
  void ReadStream(pmk::cFlow* flow);
  // The first image data chunk, whose header was just read: makes the picture and decodes it.
  void ReadImage(cChunkReader& reader, const rPNG_Header& header);
  void WriteStream(pmk::cFlow* flow, cImage* from);
};

// Each of the 4 type bytes a letter A..Z or a..z; flags get each byte AND 0x20.
bool png_check_type(const rPNG_Header& header, rPNG_Flags& flags);

extern int32_t id_cImagePNG;

// Start-up of the PNG module: the class identifier of cImagePNG. Runs once.
void pmk_png_startup();

}  // namespace img
