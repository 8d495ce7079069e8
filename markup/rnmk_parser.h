// cParserRunemark: turns one Runemark text into its token list in a single pass, from a string in
// memory (OpenEncoding) or from a stream with signature detection (Open). The design, settings,
// form-placement readers and the rich text all start here.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/pmk_exception.h"
#include "markup/rnmk_syntax.h"
#include "markup/rnmk_token_list.h"

namespace pmk {
class cEncoding;
class cFlow;
}  // namespace pmk

namespace mkp {

class cParserRunemark : public pmk::cException {
 public:
  // Called as the parse advances with the percentage of characters read; false stops it (297).
  using tProgress = std::function<bool(cParserRunemark* parser, double percent)>;

  cParserRunemark();
  ~cParserRunemark() override;

  // Parses the whole text of an encoding that has a source attached, through its sequential feed.
  // A parser that has parsed answers true at once without reading. Failures are logged into the
  // parser's exception log and answer false; the tokens made before the failure stay.
  bool OpenEncoding(pmk::cEncoding* encoding, const tProgress& progress = {});
  // The same over an open stream: the text encoding is chosen by the signature at its start.
  bool Open(pmk::cFlow* flow, const tProgress& progress = {});

  rRMToken* FirstToken() const { return mTokens->FirstToken(); }
  const cRunemarkTokens& Tokens() const { return *mTokens; }
  bool Parsed() const { return mParsed != 0; }
  // Characters read when a parse failed; 0 otherwise.
  int32_t ErrorPosition() const { return mErrorPosition; }

 private:
  uint8_t mParsed = 0;
  cRunemarkTokens* mTokens;
  int32_t mErrorPosition = 0;
};

// The phase and sub-state names the parser's error texts are built from (empty for unnamed ones):
// exposed so that a reader of error texts can name every state of the machine.
const char* rnmk_phase_name(uint8_t phase);
const char* rnmk_phase_end_name(uint8_t phase);
const char* rnmk_substate_name(uint8_t phase, uint8_t substate);

}  // namespace mkp
