/*
 * Expands one list of file errors into a table of names and texts and a table of codes, and finds
 * a message by its code's distance from the first.
 */
#include "framework/pmk_file_errors.h"

#include <cstddef>
#include <iterator>

namespace pmk {

namespace {

#define PMK_FILE_ERROR_ROW(code, name, text) {#name, text},
constexpr rErrorText kRows[] = {PMK_FILE_ERRORS(PMK_FILE_ERROR_ROW)};
#undef PMK_FILE_ERROR_ROW

#define PMK_FILE_ERROR_CODE(code, name, text) code,
constexpr int32_t kCodes[] = {PMK_FILE_ERRORS(PMK_FILE_ERROR_CODE)};
#undef PMK_FILE_ERROR_CODE

// Evaluated at compile time: starting from 299, index 3 must hold 302.
constexpr bool codes_run_without_gap() {
  for (size_t i = 0; i < std::size(kCodes); ++i) {
    if (kCodes[i] != kCodes[0] + static_cast<int32_t>(i)) return false;
  }
  return true;
}
static_assert(codes_run_without_gap(), "a row of PMK_FILE_ERRORS is found by its distance from the first");

}  // namespace

std::unique_ptr<cExceptionString> error_message_file(int32_t code) {
  return error_message_from_table(code, kCodes[0], kRows, error_message_file);
}

}  // namespace pmk
