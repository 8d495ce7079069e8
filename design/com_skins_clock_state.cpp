/*
 * Carries a clock window's placement between its record and the ClockState block. Writing puts one
 * property on each line; reading walks the block's spans and hands each property to a matcher that
 * ignores case and outer blanks in names. Reading changes only the fields it finds, so a fresh
 * record needs Init before Read.
 */
#include "design/com_skins_clock_state.h"

#include <string>

#include "framework/pmk_convert.h"
#include "markup/rnmk_reading.h"

namespace dsn {

namespace {

std::string number4(double v) {
  std::string out;
  pmk::float_to_text(4, 0, 0, v, out);
  return out;
}

std::string integer(int64_t v) {
  std::string out;
  pmk::int_to_text(0, 0, out, v);
  return out;
}

// Only the name is folded to upper case, so the key must be given in upper case or it never
// matches.
bool key_is(const std::string* name, std::string_view key) {
  if (name == nullptr) return false;
  std::string k;
  pmk::string_upper_trim(*name, k);
  return k == key;
}

// "arr3d": n list elements give n / 2 corners, at most 4; the numbers among them fill x1, y1, x2, ...
// in turn, other elements skipped without counting.
void read_corners(const mkp::rRMProperty& p, rClockPoint (&corners)[4]) {
  if (p.value.kind != mkp::ET_ARRAY || p.value.data.list == nullptr) return;
  uint32_t n = p.value.data.list->Count();
  if (n < 2) return;
  // Whole corners only: 5 elements give 2 corners and 4 numbers wanted, 10 elements give the limit
  // of 4 corners and 8 numbers.
  const uint32_t wanted = (n / 2 < 4 ? n / 2 : 4) * 2;
  uint32_t filled = 0;
  for (const mkp::rRMValue* e = p.value.data.list->FirstValue(); e != nullptr && filled < wanted;
       e = e->next) {
    double v = 0.0;
    if (!mkp::rnmk_value_real(e, v)) continue;
    // Even counts go to x and odd ones to y: the third number, with filled at 2, lands in
    // corners[1].x. If the numbers run out early, the remaining coordinates keep their values.
    rClockPoint& c = corners[filled / 2];
    (filled % 2 == 0 ? c.x : c.y) = v;
    ++filled;
  }
}

void read_property(const mkp::rRMProperty& p, rClockState& s) {
  if (key_is(p.name, "X")) {
    mkp::rnmk_property_int(&p, s.x);
  } else if (key_is(p.name, "Y")) {
    mkp::rnmk_property_int(&p, s.y);
  } else if (key_is(p.name, "DX")) {
    mkp::rnmk_property_int(&p, s.dx);
  } else if (key_is(p.name, "DY")) {
    mkp::rnmk_property_int(&p, s.dy);
  } else if (key_is(p.name, "ANGLE")) {
    mkp::rnmk_property_real(&p, s.angle);
  } else if (key_is(p.name, "ARR3D")) {
    read_corners(p, s.corners);
  } else if (key_is(p.name, "USE3D")) {
    mkp::rnmk_property_bool(&p, s.use3d);
  }
}

}  // namespace

void rClockState::Init() {
  x = y = dx = dy = -1;
  angle = 0.0;
  for (rClockPoint& c : corners) c = {0.0, 0.0};
  use3d = 0;
}

void rClockState::Assign(const rClockState* other) {
  if (other == nullptr || other == this) return;
  *this = *other;
}

void rClockState::Write(pmk::cWriteFlow& flow, std::string_view indent) const {
  const std::string in(indent);
  flow.WriteLine(in + "~[ClockState]");
  flow.WriteLine(in + "  ~<x=" + integer(x) + ">");
  flow.WriteLine(in + "  ~<y=" + integer(y) + ">");
  flow.WriteLine(in + "  ~<dx=" + integer(dx) + ">");
  flow.WriteLine(in + "  ~<dy=" + integer(dy) + ">");
  flow.WriteLine(in + "  ~<angle=" + number4(angle) + ">");
  std::string list;
  for (const rClockPoint& c : corners) {
    if (!list.empty()) list += ',';
    list += number4(c.x) + "," + number4(c.y);
  }
  flow.WriteLine(in + "  ~<arr3d=[" + list + "]>");
  flow.WriteLine(in + "  ~<use3d=" + (use3d != 0 ? "yes" : "no") + ">");
  flow.WriteLine(in + "~]");
}

bool rClockState::Read(const mkp::rRMToken*& cursor) {
  const mkp::rRMToken* t = cursor;
  if (t == nullptr || t->kind != mkp::RMT_STRUCTURE || t->payload.structure == nullptr) return false;
  std::string name;
  pmk::string_upper_trim(t->payload.structure->name, name);
  if (name != "CLOCKSTATE") return false;
  mkp::rRMBlockMatch block;
  // The match is filled from the structure's own partner fields, which is what the end test below
  // compares against.
  block.kind = mkp::RMT_STRUCTURE;
  block.end_token = t->partner;
  block.end_id = t->payload.structure->partner;
  for (t = t->next; t != nullptr; t = t->next) {
    // Moved before the end test, so the caller's cursor stops on the end token itself, or on the
    // last token seen when there is no end.
    cursor = t;
    if (mkp::rnmk_is_block_end(t, &block)) break;
    if (t->kind != mkp::RMT_SPAN || t->payload.properties == nullptr) continue;
    for (const mkp::rRMProperty* p = t->payload.properties->FirstProperty(); p != nullptr; p = p->next) {
      read_property(*p, *this);
    }
  }
  return true;
}

}  // namespace dsn
