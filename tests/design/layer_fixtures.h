// A layer "back" read from its body through the element parser, and a list written back with the
// group writer: what the parser and element tests read and compare.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "design/com_draw_entries.h"
#include "design/com_skins_model.h"
#include "design/com_skins_parser.h"
#include "framework/pmk_exception.h"
#include "framework/pmk_write_flow.h"
#include "tests/design/design_test_support.h"

namespace design_test {

// Whether the layer parsed and the phase text logged for 294.
struct Layer {
  std::unique_ptr<dsn::rSkinClock> design = std::make_unique<dsn::rSkinClock>();
  Parsed parsed;
  bool ok = false;
  std::string error;
  dsn::cDrawEntries* list() const { return design->layers[1].get(); }
  std::vector<uint8_t> kinds() const {
    std::vector<uint8_t> out;
    for (const dsn::rDrawEntry* e = list()->First(); e != nullptr; e = e->next) out.push_back(e->kind);
    return out;
  }
  const dsn::rDrawEntry* at(uint32_t n) const {
    const dsn::rDrawEntry* e = list()->First();
    for (uint32_t i = 0; i < n && e != nullptr; ++i) e = e->next;
    return e;
  }
  // The element of the n-th entry as its kind's class.
  template <class T>
  T& element(uint32_t n) const {
    const dsn::rDrawEntry* e = at(n);
    EXPECT_TRUE(e != nullptr && e->element != nullptr) << n;
    return static_cast<T&>(*e->element);
  }
};

inline std::unique_ptr<Layer> read_layer(const std::string& body) {
  auto l = std::make_unique<Layer>();
  l->design->NewDesign();
  l->parsed = parse("~[back <group>]" + body + "~]");
  const mkp::rRMToken* cursor = l->parsed.first();
  while (cursor != nullptr && cursor->kind != mkp::RMT_STRUCTURE) cursor = cursor->next;
  l->ok = pmk::guarded(l->design.get(), [&] {
    EXPECT_TRUE(dsn::ParseLayer(*l->design, cursor, "back", l->design->layers[1].get()));
  });
  l->error = l->design->ErrorText(294);
  return l;
}

inline std::string write_layer(const dsn::cDrawEntries& list) {
  pmk::cWriteFlow flow;
  EXPECT_TRUE(flow.CreateNew());
  list.WriteGroup(flow, "", "back", "", 0, false);
  return written(flow);
}

// The lines between the layer's head and end line, as a layer body that reads again.
inline std::string layer_body(const std::string& text) {
  const size_t begin = text.find("\r\n") + 2;
  return text.substr(begin, text.rfind("~]") - begin);
}

}  // namespace design_test
