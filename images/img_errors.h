// The error lists of the image codecs (PNG, JNG, JPEG) written once each: a module lists its codes as
// X(code, constant name, message text) in an X-list macro, and these helpers make the constants and the
// message table from it, so that a row cannot drift from its code.
//   #define IMG_JPEG_ERRORS(X) X(299, errJPEGError, "JPEGLib processing failure.")
//   IMG_JPEG_ERRORS(IMG_ERROR_CONSTANT)                             // in the header
//   IMG_ERROR_TABLE(kJpegErrors, IMG_JPEG_ERRORS);                  // in the module
//   return error_message_from_table(code, errJPEGError, kJpegErrors.texts, error_message_jpeg);
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/pmk_errors.h"

namespace img {

#define IMG_ERROR_CONSTANT(code, name, text) inline constexpr int32_t name = code;
#define IMG_ERROR_ROW(code, name, text) pmk::rErrorText{#name, text},
#define IMG_ERROR_CODE(code, name, text) code,
#define IMG_ERROR_ONE(code, name, text) +1

// The codes and the message rows of one list; the message functions look rows up by code - first.
template <size_t N>
struct rErrorTable {
  int32_t codes[N];
  pmk::rErrorText texts[N];

  // Every code one above the one before it, so that a row's position is its code's distance.
  constexpr bool Contiguous() const {
    for (size_t i = 1; i < N; ++i) {
      if (codes[i] != codes[i - 1] + 1) return false;
    }
    return true;
  }
};

#define IMG_ERROR_TABLE(table, LIST)                                                                      \
  constexpr img::rErrorTable<0 LIST(IMG_ERROR_ONE)> table{{LIST(IMG_ERROR_CODE)}, {LIST(IMG_ERROR_ROW)}}; \
  static_assert(table.Contiguous(), "the codes of " #LIST " must follow each other")

}  // namespace img
