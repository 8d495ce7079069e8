// The kit's shared window services. So far: `rFormConfig`, a window's remembered placement, and its
// "FormConfig" block in the settings document (the application keeps one per remembered window).
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/pmk_write_flow.h"
#include "markup/rnmk_token_list.h"

namespace gui {

struct rFormConfig {
  uint8_t maximized;
  int32_t x, y, w, h;  // left, top, width, height in screen pixels; -1 = not known
  int32_t cw, ch;      // client width and height

  // Not maximized, -1 everywhere.
  void Init();
  void Done() {}
  // Nine lines after the indent, each ended by CR LF:
  //   ~[FormConfig@label] (~[FormConfig] without a label) / ~<max=yes|no> / ~<x  =..> ~<y  =..>
  //   ~<w  =..> ~<h  =..> ~<cw =..> ~<ch =..> / ~]
  // Raises 287 when the flow cannot take the text.
  void Write(pmk::cWriteFlow& flow, std::string_view indent, std::string_view label) const;
  // When the cursor stands on the structure "FormConfig" with that label (key form: trailing blanks
  // off, without case), its max, x, y, w, h, cw and ch are taken, fields it lacks or holds malformed
  // keep their values, and the cursor is left on the structure's end (the last token when the end is
  // missing). Otherwise false, and nothing changes.
  bool Read(const mkp::rRMToken*& cursor, std::string_view label);

  friend bool operator==(const rFormConfig&, const rFormConfig&) = default;
};

}  // namespace gui
