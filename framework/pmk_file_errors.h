// The error codes of the file layer, 299..302 (malformed path texts), and its message function. The
// path object raises them; the file primitives and file streams report with the same function.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pmk_errors.h"

namespace pmk {

// code, constant name, message text: one row gives the constant and its message. The codes run on
// from 299 without a gap, since the message function finds a row by its distance from the first.
#define PMK_FILE_ERRORS(X)                                                                \
  X(299, errInvalidPathString,                                                            \
    "Raised by DecreasePath method when Path part contains unexpected characters.")       \
  X(300, errCharNotAllowed, "cFileName string contains character which is not allowed.")  \
  X(301, errCharNotExpected, "cFileName string contains illegal sequence of characters.") \
  X(302, errSeqNotComplete, "cFileName string contains an unfinished sequence of characters.")

#define PMK_FILE_ERROR_CONSTANT(code, name, text) inline constexpr int32_t name = code;
PMK_FILE_ERRORS(PMK_FILE_ERROR_CONSTANT)
#undef PMK_FILE_ERROR_CONSTANT
// errInvalidPathString is named (a caller may match it) but raised nowhere.

// Names 299..302 (texts through localize_text); every other code as error_message_base.
std::unique_ptr<cExceptionString> error_message_file(int32_t code);

}  // namespace pmk
