// rClockState: the clock window's position, size, rotation and 3-D corners as one record, with the
// "ClockState" block that the design document and the settings document both carry. The design reader
// takes a design's preferred start state from it; the application keeps the user's in its settings.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/pmk_write_flow.h"
#include "markup/rnmk_token_list.h"

namespace dsn {

struct rClockPoint {
  double x;
  double y;
};

struct rClockState {
  int32_t x, y;            // window position in screen pixels; -1 = not set
  int32_t dx, dy;          // window size in pixels; -1 = not set
  double angle;            // rotation in degrees
  rClockPoint corners[4];  // the 3-D quadrilateral's corners in the clock control's order
  uint8_t use3d;

  // x, y, dx, dy -1, angle 0, corners 0, use3d off.
  void Init();
  void Done() {}
  // Every field from other; nil changes nothing.
  void Assign(const rClockState* other);
  // The block, each line after the indent and ended by CR LF:
  //   ~[ClockState] / ~<x=..> ~<y=..> ~<dx=..> ~<dy=..> / ~<angle=0.0000> / ~<arr3d=[8 numbers]> /
  //   ~<use3d=yes|no> / ~]
  // Raises 287 when the flow cannot take the text.
  void Write(pmk::cWriteFlow& flow, std::string_view indent) const;
  // The cursor must stand on a structure named "ClockState" (any label). Reads its properties up to
  // the structure's end and leaves the cursor on the end token (on the last token when the end is
  // missing); fields whose property is absent or malformed keep their values.
  bool Read(const mkp::rRMToken*& cursor);
};

}  // namespace dsn
