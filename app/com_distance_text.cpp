/*
 * Words the distance between two moments as marked-up text for display, each phrase passed through
 * the framework's caption localization. day_distance_text picks the direction and adds the closing
 * line to what distance_span_text builds.
 */
#include "app/com_distance_text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/pmk_convert.h"
#include "framework/pmk_datetime_span.h"

namespace app {

namespace {

std::string caption(std::string_view text) {
  std::string out;
  pmk::localize_caption(text, 0, out);
  return out;
}

// "1 day " for one, "<v> days " otherwise (0 included: the minutes are always written).
std::string count_of(int32_t value, std::string_view one, std::string_view many) {
  // The sign is dropped because "in" or "past" already tells the direction.
  const int32_t v = std::abs(value);
  return v == 1 ? caption(one) : std::to_string(v) + caption(many);
}

}  // namespace

// Zero parts are left out except the minutes, and seconds are not written. Before localization, 1
// month, 2 days and 5 minutes ahead give "~<b>in 1 month 2 days ~)5 minutes~>".
std::string distance_span_text(double from, double to, bool ahead) {
  pmk::rDateTimeSpan span;
  pmk::datetime_span(span, from, to);
  std::string t = "~<b>" + caption(ahead ? "in " : "past ");
  if (span.calendar_years != 0) t += count_of(span.calendar_years, "1 year ", " years ");
  if (span.calendar_months != 0) t += count_of(span.calendar_months, "1 month ", " months ");
  if (span.days_after_months != 0) t += count_of(span.days_after_months, "1 day ", " days ");
  t += "~)";
  if (span.hour != 0) t += count_of(span.hour, "1 hour ", " hours ");
  t += count_of(span.minute, "1 minute", " minutes");
  t += "~>";
  return t;
}

rDistanceText day_distance_text(double now, double target) {
  rDistanceText out;
  // Equal moments count as ahead.
  out.ahead = target >= now;
  out.text = distance_span_text(now, target, out.ahead) + "~)" +
             caption(out.ahead ? "countdown to midnight" : "countup from midnight");
  return out;
}

}  // namespace app
