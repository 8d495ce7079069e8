/*
 * Builds the message object for a Runemark error code. The cases expand from MKP_RUNEMARK_ERRORS,
 * so a code added there is answered here without an edit; other codes go to error_message_base.
 */
#include "markup/rnmk_syntax.h"

#include <string>

#include "framework/pmk_localization.h"

namespace mkp {

std::unique_ptr<pmk::cExceptionString> error_message_runemark(int32_t code) {
  const char* name = nullptr;
  const char* text = nullptr;
  switch (code) {
// #n makes the constant's name a string: 300 gives "errRunemarkSyntaxError".
#define MKP_RUNEMARK_CASE(c, n, t) \
  case c:                          \
    name = #n;                     \
    text = t;                      \
    break;
    MKP_RUNEMARK_ERRORS(MKP_RUNEMARK_CASE)
#undef MKP_RUNEMARK_CASE
    default:
      return pmk::error_message_base(code);
  }
  auto answer = std::make_unique<pmk::cExceptionString>(code, error_message_runemark);
  std::string localized;
  pmk::localize_text(0, text, 0, 0, localized);
  answer->SetTexts(name, localized);
  return answer;
}

}  // namespace mkp
