// Helpers of the design tests: a Runemark text parsed into tokens, the first token of a kind, and the
// text a cWriteFlow holds.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/pmk_encoding.h"
#include "framework/pmk_write_flow.h"
#include "markup/rnmk_parser.h"

namespace design_test {

struct Parsed {
  std::unique_ptr<mkp::cParserRunemark> parser = std::make_unique<mkp::cParserRunemark>();
  bool ok = false;
  const mkp::rRMToken* first() const { return parser->FirstToken(); }
  // The first token of the kind, nil when none.
  const mkp::rRMToken* find(uint8_t kind) const {
    for (const mkp::rRMToken* t = first(); t != nullptr; t = t->next)
      if (t->kind == kind) return t;
    return nullptr;
  }
};

inline Parsed parse(const std::string& text) {
  Parsed p;
  pmk::cEncoding en;
  en.AttachCharString(text, 0);
  p.ok = p.parser->OpenEncoding(&en);
  EXPECT_TRUE(p.ok) << text;
  return p;
}

// The text written into the flow (its first Written() bytes); the position is left after them.
inline std::string written(pmk::cWriteFlow& flow) {
  std::string out(size_t(flow.Written()), '\0');
  EXPECT_TRUE(flow.Seek(0));
  if (!out.empty()) {
    EXPECT_TRUE(flow.Read(out.data(), int32_t(out.size())));
  }
  return out;
}

}  // namespace design_test
