// The distance from now to a day's midnight as the calendar's day pop-up writes it: "in 3 days", a line
// break, "5 hours 12 minutes", then "countdown to midnight" (or "past ..." and "countup from midnight").
// One helper over pmk::datetime_span, so that every distance text counts the same way.
#pragma once

#include <string>

namespace app {

struct rDistanceText {
  std::string text;  // Runemark
  bool ahead = false;
};

// now and target are date-times (days since 30 December 1899); the span counted is target - now, and
// target is ahead when it is now or later. Every fixed piece passes through the caption hook.
rDistanceText distance_text(double now, double target);

}  // namespace app
