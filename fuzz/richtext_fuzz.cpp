// Fuzz target: the rich text over any Runemark text: SetText, Format with the fixed painter and Layout
// at a few widths (0, two chosen by the first bytes, and the first again), then the sizes and the
// hyperlink list read back. The rest of the input is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "markup/pmk_complex_text.h"

namespace {

// A broken promise of the interface that the sanitizers cannot see stops the run here.
#define FUZZ_CHECK(condition)       \
  do {                              \
    if (!(condition)) std::abort(); \
  } while (0)

void check_layout(mkp::cComplexText& doc, double width) {
  const bool ok = doc.Layout(width);
  FUZZ_CHECK(ok == doc.HasLayout());
  if (!ok) {
    FUZZ_CHECK(doc.FirstLink() == nullptr);
    return;
  }
  FUZZ_CHECK(doc.TextWidth() >= 0.0 && doc.Height() >= 0.0);
  FUZZ_CHECK(doc.Width() >= width);
  size_t links = 0;
  for (mkp::rHyperLink* l = doc.FirstLink(); l != nullptr; l = doc.NextLink()) {
    FUZZ_CHECK(l->href != nullptr && l->hit_test != nullptr);
    ++links;
  }
  (void)links;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::images_once();
  fuzz::Input in(data, size);
  const uint8_t align = in.byte();
  const double w1 = double(in.byte()) * 2.0;
  const double w2 = double(in.byte());
  const std::string text(in.text());

  mkp::cComplexText doc;
  mkp::cFixedPainter painter;
  if (!doc.SetText(text)) {
    FUZZ_CHECK(!doc.HasText() && doc.ExceptionLog() != nullptr);
    return 0;
  }
  static const uint8_t kAlignX[] = {mkp::caLeft, mkp::caRight, mkp::caCenter, mkp::caJustify, mkp::caWidth};
  if (!doc.FormatWith(&painter, kAlignX[align % 5], uint8_t(3 + (align >> 3) % 3), double(align >> 5), 1)) {
    FUZZ_CHECK(!doc.HasFormat() && doc.ExceptionLog() != nullptr);
    FUZZ_CHECK(!doc.Layout(10));
    return 0;
  }
  check_layout(doc, 0.0);
  check_layout(doc, w1);
  check_layout(doc, w2);
  check_layout(doc, w1);
  return 0;
}
