/*
 * Checks how datetime_span splits the distance between two serial date-times into signed calendar
 * parts, totals and a sign flag. A helper turns calendar dates into serial numbers, which the
 * first two tests pass in to compare the filled record; the last test passes raw numbers that no
 * calendar can hold. Where one record serves several calls, values left over from an earlier call
 * would show up as failures.
 */
#include "framework/pmk_datetime_span.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

using namespace pmk;

namespace {

// Serial date-time: days since 30 December 1899, the time of day as fraction.
double serial(int y, unsigned m, unsigned d, int hour = 0, int minute = 0, int second = 0) {
  using namespace std::chrono;
  const auto days = sys_days(year(y) / month(m) / day(d)) - sys_days(year(1899) / December / day(30));
  // Noon gives exactly .5, but 10:30:15 is 37815 / 86400, which a double can't hold exactly, so
  // whole seconds have to survive rounding.
  return double(days.count()) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

struct CalendarCase {
  const char* name;
  double start, end;
  int years, months, weeks, days, hour, minute, second;
  int sign_flag;
};

TEST(DateTimeSpan, CalendarPartsStepFromTheStart) {
  // Years are stepped first, then months, then the remaining days: 1 Jan 2020 8:00 plus 2 years
  // and 3 months is 1 Apr 2022, leaving 19 days (2 weeks, 5 days) and 2:30:15. 31 Jan plus a month
  // stops at the last day of February, so 1 Mar is one day further in both kinds of year.
  const CalendarCase cases[] = {
      {"noon to next noon", serial(2021, 5, 3, 12), serial(2021, 5, 4, 12), 0, 0, 0, 1, 0, 0, 0, 1},
      {"reverse order", serial(2021, 5, 4, 12), serial(2021, 5, 3, 12), 0, 0, 0, -1, 0, 0, 0, 0},
      {"31 Jan to 1 Mar, common year", serial(2021, 1, 31), serial(2021, 3, 1), 0, 1, 0, 1, 0, 0, 0, 1},
      {"31 Jan to 1 Mar, leap year", serial(2020, 1, 31), serial(2020, 3, 1), 0, 1, 0, 1, 0, 0, 0, 1},
      {"leap day to next year", serial(2020, 2, 29), serial(2021, 3, 1), 1, 0, 0, 1, 0, 0, 0, 1},
      {"weeks and time", serial(2020, 1, 1, 8), serial(2022, 4, 20, 10, 30, 15), 2, 3, 2, 5, 2, 30, 15, 1},
      {"weeks and time backwards", serial(2022, 4, 20, 10, 30, 15), serial(2020, 1, 1, 8), -2, -3, -2, -5, -2,
       -30, -15, 0},
      {"equal", serial(2021, 5, 3, 9), serial(2021, 5, 3, 9), 0, 0, 0, 0, 0, 0, 0, 1},
      {"hour short of a day", serial(2021, 5, 3, 12), serial(2021, 5, 4, 11), 0, 0, 0, 0, 23, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rDateTimeSpan s;
    datetime_span(s, c.start, c.end);
    EXPECT_EQ(s.calendar_years, c.years);
    EXPECT_EQ(s.calendar_months, c.months);
    EXPECT_EQ(s.calendar_weeks, c.weeks);
    EXPECT_EQ(s.calendar_days, c.days);
    EXPECT_EQ(s.days_after_months, c.weeks * 7 + c.days);
    EXPECT_EQ(s.hour, c.hour);
    EXPECT_EQ(s.minute, c.minute);
    EXPECT_EQ(s.second, c.second);
    EXPECT_EQ(s.sign_flag, c.sign_flag);
  }
}

TEST(DateTimeSpan, TotalsCarryTheSignOfEndMinusStart) {
  rDateTimeSpan s;
  datetime_span(s, serial(2021, 1, 1), serial(2021, 1, 15, 12));
  // The days total is cut to whole days while the other totals keep the half day. A year counts as
  // 365.25 days and a month as a twelfth of that, 30.4375.
  EXPECT_DOUBLE_EQ(s.days, 14);
  EXPECT_DOUBLE_EQ(s.weeks, 14.5 / 7);
  EXPECT_DOUBLE_EQ(s.years, 14.5 / 365.25);
  EXPECT_DOUBLE_EQ(s.months, 14.5 / 30.4375);
  EXPECT_DOUBLE_EQ(s.hours, 14.5 * 24);
  EXPECT_DOUBLE_EQ(s.minutes, 14.5 * 1440);
  EXPECT_DOUBLE_EQ(s.seconds, 14.5 * 86400);
  datetime_span(s, serial(2021, 1, 15, 12), serial(2021, 1, 1));
  // Cut toward zero, so -14.5 gives -14 and not -15.
  EXPECT_DOUBLE_EQ(s.days, -14);
  EXPECT_DOUBLE_EQ(s.hours, -14.5 * 24);
  EXPECT_EQ(s.hour, -12);
}

TEST(DateTimeSpan, UnusableInputGivesNoCalendarParts) {
  rDateTimeSpan s;
  datetime_span(s, std::numeric_limits<double>::quiet_NaN(), 1);
  EXPECT_EQ(s.sign_flag, 0);
  EXPECT_EQ(s.days, 0);
  datetime_span(s, 0, 1e300);  // far beyond the calendar: totals only, and no endless stepping
  EXPECT_EQ(s.sign_flag, 1);
  EXPECT_GT(s.years, 1e290);
  EXPECT_EQ(s.calendar_years, 0);
  datetime_span_init(s);
  EXPECT_EQ(s.years, 0);
  EXPECT_EQ(s.sign_flag, 0);
}

}  // namespace
