// Helpers of the image-layer tests: the error an object logged last, as "code phase".
#pragma once

#include <string>

#include "framework/pmk_errors.h"
#include "framework/pmk_exception.h"
#include "images/pmk_bitmaps_image.h"

namespace img_test {

inline std::string last_failure(const pmk::cException& object) {
  const pmk::cExceptionLog* log = object.ExceptionLog();
  const pmk::rExceptionLog* r = log != nullptr ? log->LastRecord() : nullptr;
  if (r == nullptr) return "none";
  return std::to_string(r->code) + " " + (r->message != nullptr ? r->message : "");
}

inline int log_count(const pmk::cException& object) {
  return object.ExceptionLog() != nullptr ? int(object.ExceptionLog()->Count()) : 0;
}

// Whether any logged record's message holds the text.
inline bool log_has(const pmk::cException& object, const std::string& text) {
  const pmk::cExceptionLog* log = object.ExceptionLog();
  for (uint32_t i = 1; log != nullptr && i <= log->Count(); ++i) {
    const pmk::rExceptionLog* r = log->Record(i);
    if (r->message != nullptr && std::string(r->message).find(text) != std::string::npos) return true;
  }
  return false;
}

// An image holding a picture that a test paints, as a source for the codecs' SaveFrom.
class cPictureImage : public img::cImage {
 public:
  cPictureImage(int32_t width, int32_t height, uint8_t kind) : img::cImage(0, 0, 0) {
    pmk::guarded(this, [&] {
      mWidth = width;
      mHeight = height;
      NewPicture(kind);
    });
  }
  img::cBitmap* Picture() const { return mCommonImageSpace; }
};

}  // namespace img_test
