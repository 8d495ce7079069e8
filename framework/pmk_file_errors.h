// The error codes of the file layer, 299..302 (malformed path texts), and its message function. The
// path object raises them; the file primitives and file streams report with the same function.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pmk_errors.h"

namespace pmk {

inline constexpr int32_t errInvalidPathString = 299;  // named, raised nowhere
inline constexpr int32_t errCharNotAllowed = 300;
inline constexpr int32_t errCharNotExpected = 301;
inline constexpr int32_t errSeqNotComplete = 302;

// Names 299..302 (texts through localize_text); every other code as error_message_base.
std::unique_ptr<cExceptionString> error_message_file(int32_t code);

}  // namespace pmk
