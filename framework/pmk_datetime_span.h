// The difference of two date-times, as totals and split into calendar parts: the countdowns of the
// clock design and the distance texts of the pop-up window and the calendar read it.
#pragma once

#include <cstdint>

namespace pmk {

// Date-times are days since 30 December 1899 with the time of day as the fraction.
struct rDateTimeSpan {
  // Totals, signed: days / 365.25, / 30.4375, / 7; whole days (truncated); days x 24, x 1440, x 86400.
  double years = 0;
  double months = 0;
  double weeks = 0;
  double days = 0;
  double hours = 0;
  double minutes = 0;
  double seconds = 0;
  // Calendar parts, counted in the direction of the span (negative for a negative span).
  std::int32_t calendar_years = 0;
  std::int32_t calendar_months = 0;
  std::int32_t calendar_weeks = 0;
  std::int32_t days_after_months = 0;  // calendar_weeks x 7 + calendar_days
  std::int32_t calendar_days = 0;
  // The time of day of the absolute difference, times the sign; milliseconds dropped.
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  std::uint8_t sign_flag = 0;  // 1 when the end is not before the start
};

void datetime_span_init(rDateTimeSpan& span);
// Fills the span for end - start. Date-times outside the years 1 to 9999 give the totals and the
// sign only; a value that is not a finite number gives the all-zero span.
void datetime_span(rDateTimeSpan& span, double start, double end);

}  // namespace pmk
