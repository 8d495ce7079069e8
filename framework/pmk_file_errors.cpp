#include "framework/pmk_file_errors.h"

namespace pmk {

std::unique_ptr<cExceptionString> error_message_file(int32_t code) {
  static constexpr rErrorText kRows[] = {
      {"errInvalidPathString", "Raised by DecreasePath method when Path part contains unexpected characters."},
      {"errCharNotAllowed", "cFileName string contains character which is not allowed."},
      {"errCharNotExpected", "cFileName string contains illegal sequence of characters."},
      {"errSeqNotComplete", "cFileName string contains an unfinished sequence of characters."},
  };
  return error_message_from_table(code, errInvalidPathString, kRows, error_message_file);
}

}  // namespace pmk
