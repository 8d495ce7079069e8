// Fixtures of the design model tests: the empty clock design (scene 380) and entries added to its
// layers with the small element kinds the model reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "design/com_draw_entries.h"
#include "design/com_skins_model.h"

namespace design_test {

// NewDesign() has already run on the returned design, so a test can add entries at once; the
// caller owns it.
inline std::unique_ptr<dsn::rSkinClock> empty_design() {
  auto d = std::make_unique<dsn::rSkinClock>();
  d->NewDesign();
  return d;
}

// Sets just these three fields; a kind that needs an element or a sublist gets it from the caller,
// as in add_number and add_group.
inline dsn::rDrawEntry* add_entry(dsn::cDrawEntries& list, uint8_t kind, std::string name, uint8_t role = 0) {
  dsn::rDrawEntry* e = list.AppendEntry();
  e->kind = kind;
  e->name = std::move(name);
  e->role = role;
  return e;
}

// The leading true marks a number: a value of 2.5 gives (true, 2.5, ""), where add_text with "a"
// gives (false, 0, "a").
inline dsn::rDrawEntry* add_number(dsn::cDrawEntries& list, std::string name, double value) {
  dsn::rDrawEntry* e = add_entry(list, dsn::kindNamedValue, std::move(name));
  e->element = std::make_unique<dsn::rObjNamedValue>(true, value, std::string());
  e->element_flag = 1;
  return e;
}

inline dsn::rDrawEntry* add_text(dsn::cDrawEntries& list, std::string name, std::string text) {
  dsn::rDrawEntry* e = add_entry(list, dsn::kindNamedValue, std::move(name));
  e->element = std::make_unique<dsn::rObjNamedValue>(false, 0, std::move(text));
  e->element_flag = 1;
  return e;
}

// The entry owns the returned list, so the reference is valid only while the entry keeps it.
// Passing it back to these helpers nests entries.
inline dsn::cDrawEntries& add_group(dsn::cDrawEntries& list, std::string name, uint8_t role = 0) {
  dsn::rDrawEntry* e = add_entry(list, dsn::kindGroup, std::move(name), role);
  e->list = std::make_unique<dsn::cDrawEntries>(&list, role, ')');
  return *e->list;
}

// A path whose points are given.
class PathElement : public dsn::rObjElement {
 public:
  explicit PathElement(std::vector<dsn::rPathPoint> points) : points_(std::move(points)) {}
  // Replaces whatever out held and keeps points_ intact, so repeated calls agree; with no points,
  // out ends up empty and the result is false.
  bool PathPoints(std::vector<dsn::rPathPoint>& out) override {
    out = points_;
    return !points_.empty();
  }

 private:
  std::vector<dsn::rPathPoint> points_;
};

}  // namespace design_test
