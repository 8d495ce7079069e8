// cImageJPEG, the JPEG codec over libjpeg: Open decodes a baseline, progressive or greyscale JPEG from a
// flow into a px24BGR picture, SaveFrom encodes another image's picture as a baseline JPEG. The image
// loader and the web-image loader make one for JPEG pictures; the JNG codec shares its libjpeg plumbing
// (pmk_jpeg_codec.h) and its error code.
//   cImageJPEG jpeg;                      // DCT method 0, quality 85, no progress routine
//   if (jpeg.Open(&flow)) use(jpeg.Bitmap(0)); else report(jpeg.ExceptionLog());
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "framework/pmk_errors.h"
#include "images/img_errors.h"
#include "images/pmk_bitmaps_image.h"

namespace img {

// The module's one code (code, constant name, message text): every libjpeg failure, with the library's
// message and number in the phase text.
#define IMG_JPEG_ERRORS(X) X(299, errJPEGError, "JPEGLib processing failure.")

IMG_JPEG_ERRORS(IMG_ERROR_CONSTANT)

// "errJPEGError", "JPEGLib processing failure." for 299; every other code as error_message_base.
std::unique_ptr<pmk::cExceptionString> error_message_jpeg(int32_t code);
[[noreturn]] void jpeg_raise(std::string_view phase);

class cImageJPEG : public cImage {
 public:
  // dct_method is libjpeg's numbering (0: its accurate integer method); quality 0..100 for SaveFrom.
  explicit cImageJPEG(uint8_t dct_method = 0, int32_t quality = 85, tImageProgress progress = nullptr);
  ~cImageJPEG() override;
  bool Identify(int32_t id) const override;

  // A new cImageJPEG with the same settings; the picture as cImage::Clone copies it.
  cImage* Clone(bool deep, cImage* into = nullptr) override;
  // Colour JPEGs decode straight into the picture; greyscale ones through a 256-entry grey palette,
  // which the picture keeps. Other colour spaces (CMYK, YCCK) are refused with the library message
  // "BMP output must be grayscale or RGB". A header larger than the bitmap limits is refused before
  // anything is allocated. The picture stays as far as it was decoded when a later step fails.
  bool Open(pmk::cFlow* flow) override;
  // Writes from's current picture (red, green, blue; alpha dropped) at mQuality with baseline tables.
  bool SaveFrom(pmk::cFlow* flow, cImage* from) override;

  uint8_t mDctMethod;
  int32_t mQuality;
  tImageProgress mProgress;

 protected:
  // The copy Clone makes: the picture as cImage copies it, the settings as they are.
  cImageJPEG(const cImageJPEG& other, bool deep);

 private:
  void Decode(pmk::cFlow* flow);
  void Encode(pmk::cFlow* flow, cBitmap* bitmap);
};

extern int32_t id_cImageJPEG;

// Start-up of the JPEG module: the class identifier of cImageJPEG. Runs once.
void pmk_jpeg_startup();

}  // namespace img
