// Runemark, the one structured text format of the system (designs, settings, window placements,
// dialog texts): its character classes and the parser's error codes with their message function.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pmk_errors.h"

namespace mkp {

// code, constant name, message text.
#define MKP_RUNEMARK_ERRORS(X)                                      \
  X(299, errRunemarkParser, "Runemark parser failure.")             \
  X(300, errRunemarkSyntaxError, "Unexpected syntax input.")        \
  X(301, errRunemarkUnfinishedTag, "Encountered an unfinished Runemark Tag.")

#define MKP_RUNEMARK_CONSTANT(code, name, text) inline constexpr int32_t name = code;
MKP_RUNEMARK_ERRORS(MKP_RUNEMARK_CONSTANT)
#undef MKP_RUNEMARK_CONSTANT

// Names 299..301 (texts through localize_text); every other code as error_message_base answers it.
std::unique_ptr<pmk::cExceptionString> error_message_runemark(int32_t code);

// Character classes on code points; letters are ASCII only and "_" counts as one.
inline constexpr int32_t cnNoBreakSpace = 0xA0;
inline constexpr int32_t cnQuote = '"';
constexpr bool rnmk_is_letter(int32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
constexpr bool rnmk_is_digit(int32_t c) { return c >= '0' && c <= '9'; }
constexpr bool rnmk_is_name_char(int32_t c) { return rnmk_is_letter(c) || rnmk_is_digit(c); }
constexpr bool rnmk_is_blank(int32_t c) { return c == 9 || c == 32; }
constexpr bool rnmk_is_line_end(int32_t c) { return c == 13 || c == 10; }
constexpr bool rnmk_is_white(int32_t c) { return rnmk_is_blank(c) || rnmk_is_line_end(c); }
constexpr bool rnmk_is_hex_digit(int32_t c) {
  return rnmk_is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace mkp
