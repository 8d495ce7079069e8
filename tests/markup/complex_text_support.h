// Helpers of the rich-text tests: a document formatted and laid out with the fixed painter (every
// letter 10 wide, blanks 5, "a" 7 high, "b" 10, the text height 13), and readers of its bits, boxes
// and logged errors.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/pmk_exception.h"
#include "markup/pmk_complex_text.h"

namespace rt_test {

using namespace mkp;

struct Doc {
  std::unique_ptr<cComplexText> doc = std::make_unique<cComplexText>();
  cFixedPainter painter;
  bool ok = false;

  // SetText, Format (LEFT, BOTTOM unless given, spacing 0) and, for width >= 0, Layout.
  Doc(const std::string& text, double width, uint8_t alignx = caLeft, uint8_t aligny = caBottom,
      double spacing = 0.0) {
    ok = doc->SetText(text) && doc->FormatWith(&painter, alignx, aligny, spacing, 1);
    if (ok && width >= 0.0) ok = doc->Layout(width);
  }
  cComplexText* operator->() const { return doc.get(); }

  const rLayoutEntry& entry(size_t i) const { return doc->Entries().at(i); }
  // The i-th text run among the entries (nil when there are fewer).
  cBoxComplex* run(size_t i) const {
    for (const rLayoutEntry& e : doc->Entries()) {
      auto* box = dynamic_cast<cBoxComplex*>(e.box.get());
      if (box != nullptr && i-- == 0) return box;
    }
    return nullptr;
  }
  cBoxTags* tags(size_t i) const { return dynamic_cast<cBoxTags*>(entry(i).box.get()); }
  const std::vector<rTextBit>& bits(size_t i = 0) const { return run(i)->Bits().bits; }
  // The string bit holding text in run i (nil when none).
  const rTextBit* bit(const std::string& text, size_t i = 0) const {
    for (const rTextBit& b : bits(i))
      if (b.kind == tbString && b.ring == text) return &b;
    return nullptr;
  }
  size_t links() {
    size_t n = 0;
    for (rHyperLink* l = doc->FirstLink(); l != nullptr; l = doc->NextLink()) ++n;
    return n;
  }
};

// The code and phase text of the newest error an object logged.
inline std::pair<int32_t, std::string> last_error(const pmk::cException& object) {
  const pmk::cExceptionLog* log = object.ExceptionLog();
  const pmk::rExceptionLog* r = log != nullptr ? log->LastRecord() : nullptr;
  if (r == nullptr) return {0, ""};
  return {r->code, r->message != nullptr ? r->message : ""};
}

}  // namespace rt_test
