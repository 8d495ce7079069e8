// The distance texts of the calendar's day pop-up: counted by the calendar (years, months, days with
// the weeks in them), the time of day below a day, the minutes always written.
#include "app/com_distance_text.h"

#include <gtest/gtest.h>

#include "design/com_events.h"

namespace {

double at(int y, int mo, int d, int h = 0, int mi = 0) {
  double day = 0;
  EXPECT_TRUE(dsn::date_serial(y, mo, d, day));
  return day + (h * 60 + mi) / 1440.0;
}

TEST(DistanceText, Table) {
  struct Case {
    double now, target;
    bool ahead;
    const char* text;
  };
  const Case cases[] = {
      {at(2026, 12, 18, 18, 55), at(2026, 12, 22), true,
       "~<b>in 3 days ~)5 hours 5 minutes~>~)countdown to midnight"},
      {at(2026, 12, 21, 23, 59), at(2026, 12, 22), true, "~<b>in ~)1 minute~>~)countdown to midnight"},
      {at(2026, 12, 22), at(2026, 12, 22), true, "~<b>in ~)0 minutes~>~)countdown to midnight"},
      {at(2026, 12, 21, 23), at(2026, 12, 22), true, "~<b>in ~)1 hour 0 minutes~>~)countdown to midnight"},
      {at(2026, 12, 18, 10, 30), at(2026, 12, 15), false,
       "~<b>past 3 days ~)10 hours 30 minutes~>~)countup from midnight"},
      {at(2026, 12, 18), at(2028, 2, 19), true,
       "~<b>in 1 year 2 months 1 day ~)0 minutes~>~)countdown to midnight"},
      {at(2026, 12, 18), at(2026, 1, 4), false,
       "~<b>past 11 months 14 days ~)0 minutes~>~)countup from midnight"},
      {at(2026, 12, 18, 0, 1), at(2026, 12, 18), false, "~<b>past ~)1 minute~>~)countup from midnight"},
  };
  for (const Case& k : cases) {
    const app::rDistanceText t = app::day_distance_text(k.now, k.target);
    EXPECT_EQ(t.text, k.text);
    EXPECT_EQ(t.ahead, k.ahead) << k.text;
  }
}

}  // namespace
