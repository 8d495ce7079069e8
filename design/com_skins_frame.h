// The frame state of a clock design: what one paint hands the design (surface, font engine, date,
// time, 3-D corners) and what the interpreter and the layer painters keep while they walk the draw
// lists (hand angles, the group rotation and translation, the spots, the hour counters, the
// countdown spans). rSkinClock holds one; BeginFrame fills it, the painters read and change it.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/pmk_datetime_span.h"

namespace rnd {
class cFontWinTT;
class cHitTest;
class cRendererSurface;
}  // namespace rnd

namespace dsn {

class cDrawEntries;
struct rDrawEntry;

// Bits of rSkinObject::transform_flags.
inline constexpr uint8_t cnTransformScene = 2;  // after TransformToScene
inline constexpr uint8_t cnTransformMoved = 4;  // after any other transform operation

// The design's own hit tests (rSkinClock::hit_tests): the clock area, then the six button looks and
// the six button zones in the order of the button flags (close, rotate, resize, perspective, stop,
// information).
enum : uint8_t { hitMHIT = 0, hitLookFirst = 1, hitZoneFirst = 7, cnHitTestCount = 13 };

struct rFrameState {
  rnd::cRendererSurface* surface = nullptr;  // not owned; valid until the next BeginFrame
  rnd::cFontWinTT* font_engine = nullptr;    // not owned
  uint8_t use_3d = 0;
  double quad[8] = {};  // x, y of the corners top-left, top-right, bottom-right, bottom-left
  // Degrees, counter-clockwise; hand groups turn by their negation.
  double hour_angle = 0, minute_angle = 0, second_angle = 0;
  // Not reset by BeginFrame: what the last transform operation left.
  double group_rotation = 0, tx = 0, ty = 0;
  double spot_x = 0, spot_y = 0;  // the current spot; origin entries move it
  int32_t current_number = 0;     // the hour an H360 group hands to its HOUR items
  int32_t hour_counter = 0;       // the loop counter of the hour and minute mark groups
  // The countdown: the instant it was computed for (-1: never), the span to the stored event time
  // and the span to its relevant occurrence, each from that instant (positive before the event).
  double countdown_instant = -1;
  pmk::rDateTimeSpan countdown_span{};
  pmk::rDateTimeSpan occurrence_span{};
  rnd::cHitTest* button_hit = nullptr;  // the look hit test of the button being drawn
  rDrawEntry* button_entry = nullptr;   // the button object being drawn
  std::vector<rDrawEntry*> hit_list;    // clickable CONTENT groups, in the order first drawn
};

}  // namespace dsn
