// Fuzz target: the About dialog's reading of a design's credits (ParseCredit) and the licence page
// made from them. The input is a list of credits, one a line, taken in turn as picture and sound credits.
// Each reading ends in a state 1..5 and answers true exactly for 3..5, an address is
// only ever an "http:" one; and whatever the credits hold, the licence page stays a Runemark text that
// parses and formats (a credit's text never becomes markup).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/form_about.h"
#include "fuzz/fuzz_support.h"
#include "markup/pmk_complex_text.h"

#define FUZZ_CHECK(condition)       \
  do {                              \
    if (!(condition)) std::abort(); \
  } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::images_once();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  app::rDesignCredits credits;
  size_t lines = 0;
  for (size_t at = 0; at <= input.size() && lines < 64; ++lines) {
    size_t end = input.find('\n', at);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view credit = input.substr(at, end - at);
    std::string title, address;
    int state = 0;
    const bool ok = app::ParseCredit(credit, title, address, &state);
    FUZZ_CHECK(state >= 1 && state <= 5);
    FUZZ_CHECK(ok == (state >= 3));
    FUZZ_CHECK(address.empty() || address.rfind("http:", 0) == 0);
    FUZZ_CHECK(title.size() + address.size() <= credit.size() + 1);
    (lines % 2 == 0 ? credits.images : credits.sounds).emplace_back(credit);
    at = end + 1;
  }
  mkp::cComplexText doc;
  mkp::cFixedPainter painter;
  FUZZ_CHECK(doc.SetText(app::LicenceText(credits)));
  FUZZ_CHECK(doc.FormatWith(&painter, mkp::caLeft, 3, 0, 1));
  FUZZ_CHECK(doc.Layout(400));
  return 0;
}
