// "object": the element whose drawing depends on its entry's role (date, time digits, time zone,
// AM/PM, the alarm text around a circle, button backgrounds and icons, text and numbered boxes, the
// router wedge, single numbers). This module holds its record, reads its tag and writes it back; the
// mask is kept as written (its compilation and the drawing come with the painters).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "design/com_avalue.h"
#include "design/com_skins_element.h"
#include "design/com_skins_keywords.h"
#include "markup/rnmk_token_list.h"

namespace dsn {

struct rParseContext;

class rObject : public rObjElement {
 public:
  rObject();
  ~rObject() override;
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  void ReadTag(const rParseContext& c, const mkp::cRMProperties* properties, rDrawEntry& entry);
  // The alarm text turns while the design rings.
  bool AnimatesInAlarm() const override;

  rDrawEntry* owner = nullptr;
  std::unique_ptr<rObjRefByName> transform;  // a matrix entry
  std::unique_ptr<rObjRefByName> path;       // a path entry with commands
  std::string text;                          // "mask" as written
  uint8_t style = fontIDigit;
  rAValue x, y;   // positions
  rAValue angle;  // a size: no value offset
  double scx = 1.0, scy = 1.0;
  uint8_t onpath = 0, solid = 0, noth = 0;
  std::string lang, cntr, vrnt;
  uint8_t fixed = 1, lcut = 1, xscale = 1;
  std::unique_ptr<rAValue> length, space, dx, dy;  // sizes, absent until set
  uint8_t align = 0;
};

}  // namespace dsn
