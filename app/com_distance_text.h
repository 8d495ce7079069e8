// Distance texts: how far a moment stands from now, as the information pop-up and the calendar's day
// pop-up write it ("in 3 days", a line break, "5 hours 12 minutes"). One helper over
// pmk::datetime_span (end - start), so that every distance text counts the same way.
#pragma once

#include <string>

namespace app {

// "~<b>in " when ahead, else "~<b>past ", the non-zero years, months and days, "~)", the hours when not
// 0, always the minutes, "~>": the span from `from` to `to` (days since 30 December 1899). The caller
// says which side counts as ahead (the pop-up: to > from; the calendar: to >= from). Every fixed piece
// passes through the caption hook.
std::string distance_span_text(double from, double to, bool ahead);

struct rDistanceText {
  std::string text;  // Runemark
  bool ahead = false;
};

// The calendar's day text: the span from now to the day's midnight, ahead when target is now or later,
// followed by "countdown to midnight" or "countup from midnight".
rDistanceText day_distance_text(double now, double target);

}  // namespace app
