// Fuzz target: the texts of the text and object elements. The first byte picks what the rest is: a
// date mask, a time mask or a numbering template (compiled and rendered for a few dates, times and
// numbers), or a text template whose named texts are the rest's lines ("name=text", the first line
// the template itself), prepared, expanded in every design state and kept across a second call.
// Nothing may crash or hang, and no output may outgrow what its input can ask for.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "design/com_text_masks.h"
#include "design/com_text_templates.h"
#include "fuzz/fuzz_support.h"

namespace {

void masks(uint8_t which, const std::string& text) {
  dsn::cStrMask mask;
  // Each instruction renders at most a month name (9 letters) or a number (11 characters), a literal
  // at most its own text.
  const size_t limit = text.size() * 12 + 64;
  if (which == 0) {
    FUZZ_CHECK(mask.CompileDateMask(text));
    for (int weekday : {-1, 1, 4, 7, 9})
      FUZZ_CHECK(mask.RenderDateMask(31, weekday + 3, 2026, weekday).size() <= limit);
  } else if (which == 1) {
    FUZZ_CHECK(mask.CompileTimeMask(text));
    FUZZ_CHECK(mask.RenderTimeMask(23, 59, 58, true, false).size() <= limit);
    FUZZ_CHECK(mask.RenderTimeMask(0, 0, 0, false, true).size() <= limit);
  } else {
    mask.CompileNumbering(text);
    for (int n : {-1, 0, 1, 27, -2147483647 - 1, 2147483647}) {
      double x = 0;
      FUZZ_CHECK(mask.RenderNumbering(n, x).size() <= text.size() * (dsn::cStrMask::cnMaxAlign + 12) + 64);
    }
  }
}

void templates(const std::string& data) {
  std::map<std::string, std::string> named;
  std::string head;
  size_t at = 0;
  bool first = true;
  while (at <= data.size()) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos) end = data.size();
    const std::string line = data.substr(at, end - at);
    if (first) {
      head = line;
      first = false;
    } else if (size_t eq = line.find('='); eq != std::string::npos) {
      named[line.substr(0, eq)] = line.substr(eq + 1);
    }
    at = end + 1;
  }
  dsn::rTemplateInput in;
  dsn::countdown_span(in.countdown[0], 46374.5, 46377.75);
  dsn::countdown_span(in.countdown[1], 46374.5, 46012.25);
  in.info_text = [](int32_t n) { return n % 3 == 0 ? std::string() : "info" + std::to_string(n); };
  in.named_text = [&named](std::string_view name, std::string& text) {
    auto it = named.find(std::string(name));
    if (it == named.end()) return false;
    text = it->second;
    return true;
  };
  // Each name expands once; each tag prints at most a number padded to the widest width, its
  // suffixes and an info text.
  const size_t limit = (data.size() + 1) * (2 * dsn::cnMaxTemplateDigits + 64);
  std::unique_ptr<dsn::cStringChunks> chunks;
  for (uint8_t state = 0; state <= 7; ++state) {
    in.design_state = state;
    const uint64_t before = dsn::cStringChunks::compile_count();
    const std::string out = dsn::template_output(in, chunks, head);
    FUZZ_CHECK(out.size() <= limit);
    FUZZ_CHECK(state == 0 || dsn::cStringChunks::compile_count() == before);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::framework_once();
  if (size < 1 || size > 4096) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 4 == 3)
    templates(rest);
  else
    masks(uint8_t(data[0] % 4), rest);
  return 0;
}
