#include "gui/nrv_commons.h"

#include <string>

#include "framework/pmk_convert.h"
#include "markup/rnmk_reading.h"

namespace gui {

namespace {

std::string integer(int64_t v) {
  std::string out;
  pmk::int_to_text(0, 0, out, v);
  return out;
}

std::string key_of(std::string_view text) {
  std::string k;
  pmk::string_upper_trim(text, k);
  return k;
}

}  // namespace

void rFormConfig::Init() {
  maximized = 0;
  x = y = w = h = cw = ch = -1;
}

void rFormConfig::Write(pmk::cWriteFlow& flow, std::string_view indent, std::string_view label) const {
  const std::string in(indent);
  flow.WriteLine(in +
                 (label.empty() ? std::string("~[FormConfig]") : "~[FormConfig@" + std::string(label) + "]"));
  flow.WriteLine(in + "  ~<max=" + (maximized != 0 ? "yes" : "no") + ">");
  flow.WriteLine(in + "  ~<x  =" + integer(x) + ">");
  flow.WriteLine(in + "  ~<y  =" + integer(y) + ">");
  flow.WriteLine(in + "  ~<w  =" + integer(w) + ">");
  flow.WriteLine(in + "  ~<h  =" + integer(h) + ">");
  flow.WriteLine(in + "  ~<cw =" + integer(cw) + ">");
  flow.WriteLine(in + "  ~<ch =" + integer(ch) + ">");
  flow.WriteLine(in + "~]");
}

bool rFormConfig::Read(const mkp::rRMToken*& cursor, std::string_view label) {
  const mkp::rRMToken* t = cursor;
  mkp::rRMBlockMatch block;
  if (!mkp::rnmk_match_structure(t, "FormConfig", label, &block)) return false;
  const mkp::rRMToken* first = t->next;
  for (t = first; t != nullptr; t = t->next) {
    cursor = t;
    if (mkp::rnmk_is_block_end(t, &block)) break;
    // The writer always puts a line break right after the begin, so that token's content is not
    // looked at; it is still tested for the end, so that an empty block does not swallow what follows.
    if (t == first) continue;
    if (t->kind != mkp::RMT_SPAN || t->payload.properties == nullptr) continue;
    for (const mkp::rRMProperty* p = t->payload.properties->FirstProperty(); p != nullptr; p = p->next) {
      if (p->name == nullptr) continue;
      const std::string k = key_of(*p->name);
      if (k == "MAX")
        mkp::rnmk_property_bool(p, maximized);
      else if (k == "X")
        mkp::rnmk_property_int(p, x);
      else if (k == "Y")
        mkp::rnmk_property_int(p, y);
      else if (k == "W")
        mkp::rnmk_property_int(p, w);
      else if (k == "H")
        mkp::rnmk_property_int(p, h);
      else if (k == "CW")
        mkp::rnmk_property_int(p, cw);
      else if (k == "CH")
        mkp::rnmk_property_int(p, ch);
    }
  }
  return true;
}

}  // namespace gui
