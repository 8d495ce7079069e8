/*
 * Turns encoding result codes into exceptions and message records and back, with the message
 * function carried by an exception marking whose code it is.
 */
#include "framework/pmk_encoding_errors.h"

#include <string>

#include "framework/pmk_localization.h"

namespace pmk {

std::unique_ptr<cExceptionString> error_message_encoding(int32_t code) {
  const char* name = nullptr;
  const char* text = nullptr;
  switch (code) {
// Expands the header's table into one case per code, so a new row there needs no change here.
#define PMK_ENCODING_CASE(c, n, t) \
  case c:                          \
    name = #n;                     \
    text = t;                      \
    break;
    PMK_ENCODING_ERRORS(PMK_ENCODING_CASE)
#undef PMK_ENCODING_CASE
    default:
      return error_message_base(code);
  }
  auto answer = std::make_unique<cExceptionString>(code, error_message_encoding);
  std::string localized;
  localize_text(0, text, 0, 0, localized);
  answer->SetTexts(name, localized);
  return answer;
}

void encoding_raise(int32_t code, std::string_view phase) { error_raise_unit(code, error_message_encoding, phase); }

int32_t encoding_code_of(const std::exception& e, int32_t other) {
  const auto* error = dynamic_cast<const exError*>(&e);
  // The number alone is not enough, as another table may use it too; the message function must
  // match.
  if (error != nullptr && error->Code() < 0 && error->Record().message_fn == error_message_encoding)
    return error->Code();
  return other;
}

}  // namespace pmk
