#include "framework/pmk_datetime.h"

#include "platform/clock.h"

namespace pmk {

// Both read the program's clock service, so a test that installs a virtual clock sees its own time in
// error records and wherever else the framework stamps a date.
void date_today(rDate& d) {
  const platform::calendar_time t = platform::current_clock().local_now();
  d.day = t.day;
  d.month = t.month;
  d.year = t.year;
  d.weekday = static_cast<uint16_t>(t.weekday + 1);  // 1 = Sunday .. 7 = Saturday
}

void time_now(rTime& t) {
  const platform::calendar_time now = platform::current_clock().local_now();
  t.hour = now.hour;
  t.minute = now.minute;
  t.second = now.second;
  t.millisecond = now.millisecond;
}

}  // namespace pmk
