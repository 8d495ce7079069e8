// Date and time records of the framework and the local clock they are read from; error records,
// files and the clock's tick use them.
#pragma once

#include <cstdint>

namespace pmk {

struct rDate {
  uint8_t day;       // 1..31
  uint8_t month;     // 1..12
  uint16_t year;     // the full year
  uint16_t weekday;  // 1 = Sunday .. 7 = Saturday when made by date_today
};

struct rTime {
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t millisecond;
};

// Today's local date and the current local time.
void date_today(rDate& d);
void time_now(rTime& t);

}  // namespace pmk
