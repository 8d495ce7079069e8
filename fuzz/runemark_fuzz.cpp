// Fuzz target: the Runemark parser over any text, read from a stream (with signature detection, or
// in 16-bit units) or from a string in memory (8-bit or 16-bit), then its token list walked with the
// reading operations and written out as text. The first byte chooses the source and whether the
// progress routine stops the parse; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/pmk_encoding.h"
#include "framework/pmk_encoding_registry.h"
#include "framework/pmk_memory_flow.h"
#include "fuzz/fuzz_support.h"
#include "markup/rnmk_parser.h"
#include "markup/rnmk_reading.h"
#include "markup/rnmk_token_text.h"

namespace {

// A broken promise of the interface that the sanitizers cannot see stops the run here.
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) std::abort(); \
  } while (0)

void read_everything(const mkp::cParserRunemark& parser) {
  uint32_t count = 0;
  for (const mkp::rRMToken* t = parser.FirstToken(); t != nullptr; t = t->next) {
    ++count;
    FUZZ_CHECK(t->kind <= mkp::RMT_DELIMITER);
    // Partners made by "~>", "~]" and "~\\" point at each other.
    if (t->partner != nullptr) FUZZ_CHECK(t->partner->partner == t);
    mkp::rRMBlockMatch match;
    mkp::rnmk_match_section(t, "config", "~", &match);
    mkp::rnmk_match_structure(t, "a", "", &match);
    mkp::rnmk_match_metadata(t, 0xFF, "a", "", &match);
    mkp::rnmk_is_block_end(t, &match);
    if (t->kind == mkp::RMT_SPAN && t->payload.properties != nullptr) {
      for (const mkp::rRMProperty* p = t->payload.properties->FirstProperty(); p != nullptr; p = p->next) {
        std::string text;
        int32_t i = 0;
        double d = 0;
        uint8_t b = 0;
        uint32_t colour = 0;
        mkp::rnmk_property_text(p, text);
        mkp::rnmk_property_deref(p, text);
        mkp::rnmk_property_int(p, i);
        mkp::rnmk_property_real(p, d);
        mkp::rnmk_property_flag(p, b);
        mkp::rnmk_property_bool(p, b);
        mkp::rnmk_property_color(p, colour);
      }
      mkp::rRMProperty found{};
      mkp::rnmk_find_property(t, "a", found);
    }
  }
  FUZZ_CHECK(count == parser.Tokens().Count());
  std::string text;
  mkp::rnmk_tokens_to_text(parser.FirstToken(), text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::images_once();
  const uint8_t mode = size > 0 ? data[0] : 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);

  int calls = 0;
  mkp::cParserRunemark::tProgress progress;
  if ((mode & 4) != 0) {
    const int stop_at = 1 + (mode >> 4);
    progress = [&calls, stop_at](mkp::cParserRunemark*, double percent) {
      FUZZ_CHECK(percent > 0 && percent <= 100);
      return ++calls < stop_at;
    };
  }

  mkp::cParserRunemark parser;
  bool ok = false;
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(bytes.data(), int64_t(bytes.size()));
  switch (mode & 3) {
    case 0:  // a stream, its kind chosen by its signature
      flow.Open();
      ok = parser.Open(&flow, progress);
      break;
    case 1: {  // a stream in 16-bit units
      flow.Open();
      pmk::cEncoding en;
      if (en.AttachFlow(&flow, 2, 0, int64_t(bytes.size() & ~size_t(1)), 0) < 0) return 0;
      ok = parser.OpenEncoding(&en, progress);
      break;
    }
    case 2: {  // an 8-bit string
      pmk::cEncoding en;
      en.AttachCharString(bytes, 0);
      ok = parser.OpenEncoding(&en, progress);
      break;
    }
    default: {  // a 16-bit string
      std::u16string wide(bytes.size() / 2, u'\0');
      for (size_t i = 0; i < wide.size(); ++i) wide[i] = char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
      pmk::cEncoding en;
      en.AttachWideString(wide, 0);
      ok = parser.OpenEncoding(&en, progress);
      break;
    }
  }
  FUZZ_CHECK(ok == parser.Parsed());
  if (!ok) {
    // A failure is always logged with a code.
    FUZZ_CHECK(parser.ExceptionLog() != nullptr && parser.ExceptionLog()->Count() > 0);
  }
  read_everything(parser);
  return 0;
}
