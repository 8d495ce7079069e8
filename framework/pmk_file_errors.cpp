#include "framework/pmk_file_errors.h"

#include <string>

#include "framework/pmk_localization.h"

namespace pmk {

std::unique_ptr<cExceptionString> error_message_file(int32_t code) {
  struct Row {
    const char* name;
    const char* text;
  };
  static constexpr Row kRows[] = {
      {"errInvalidPathString", "Raised by DecreasePath method when Path part contains unexpected characters."},
      {"errCharNotAllowed", "cFileName string contains character which is not allowed."},
      {"errCharNotExpected", "cFileName string contains illegal sequence of characters."},
      {"errSeqNotComplete", "cFileName string contains an unfinished sequence of characters."},
  };
  if (code < errInvalidPathString || code > errSeqNotComplete) return error_message_base(code);
  auto s = std::make_unique<cExceptionString>(code, error_message_file);
  const Row& row = kRows[code - errInvalidPathString];
  std::string text;
  localize_text(0, row.text, 0, 0, text);
  s->SetTexts(row.name, text);
  return s;
}

}  // namespace pmk
