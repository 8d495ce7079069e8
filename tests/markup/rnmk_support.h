// Helpers of the markup tests: parse a text from a string or from a stream and read the result as
// token lines, the failure's code and phase text.
#pragma once

#include <memory>
#include <string>

#include "framework/pmk_encoding.h"
#include "framework/pmk_exception.h"
#include "framework/pmk_memory_flow.h"
#include "markup/rnmk_parser.h"
#include "markup/rnmk_token_text.h"

namespace rnmk_test {

struct Parse {
  std::unique_ptr<mkp::cParserRunemark> parser = std::make_unique<mkp::cParserRunemark>();
  bool ok = false;
  int32_t code = 0;      // of the logged failure
  std::string message;   // its phase text
  std::string tokens;    // one line per token

  mkp::rRMToken* first() const { return parser->FirstToken(); }
  mkp::rRMToken* at(uint32_t i) const { return parser->Tokens().Token(i); }
};

inline void finish(Parse& p) {
  if (const pmk::cExceptionLog* log = p.parser->ExceptionLog()) {
    if (const pmk::rExceptionLog* r = log->LastRecord()) {
      p.code = r->code;
      p.message = r->message != nullptr ? r->message : "";
    }
  }
  mkp::rnmk_tokens_to_text(p.parser->FirstToken(), p.tokens);
}

// The text as an 8-bit string in memory (OpenEncoding on an attached string).
inline Parse parse_string(const std::string& text, const mkp::cParserRunemark::tProgress& progress = {}) {
  Parse p;
  pmk::cEncoding en;
  en.AttachCharString(text, 0);
  p.ok = p.parser->OpenEncoding(&en, progress);
  finish(p);
  return p;
}

// The text as the bytes of a stream (Open with signature detection).
inline Parse parse_stream(const std::string& bytes) {
  Parse p;
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(bytes.data(), int64_t(bytes.size()));
  flow.Open();
  p.ok = p.parser->Open(&flow);
  finish(p);
  return p;
}

}  // namespace rnmk_test
