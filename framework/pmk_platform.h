// Small services over the platform: the millisecond stopwatch, today's date and the current time, the
// split of a file time, the built-in table of 92 time zones, the program's parameters and the master
// volume. Error records, scenes, the design engine and the clock application use them.
#pragma once

#include <cstdint>
#include <string>

#include "framework/pmk_datetime.h"

namespace pmk {

// A date and a time together, as a file time splits into.
struct rDateTime {
  rDate date;
  rTime time;
};

// One zone of the built-in table. The display name starts with a marker, " " for a zone without
// daylight-saving time and ":" for one with it, then the offset as "(GMT-12:00)" and the places.
struct rTimeZone {
  int32_t bias;         // minutes east of universal time: the zone's standard offset
  uint8_t daylight;     // 1 when the zone observes daylight-saving time
  const char* display;  // texts as listed, trailing blanks included
  const char* region;
  const char* city;
};

// The high-resolution counter's current value.
void perf_counter(int64_t& value);
// Milliseconds since `start` (a value of perf_counter). The counter frequency is asked once per process.
double perf_elapsed_ms(int64_t start);

// date_today (weekday 1 = Sunday .. 7 = Saturday) and time_now are declared in pmk_datetime.h.

// Splits a file time (100 ns units since 1601-01-01) into its calendar parts without any zone
// conversion; the weekday here is 0 = Sunday .. 6 = Saturday. A time the platform cannot split (a
// negative one) leaves the record all zero and answers false.
bool filetime_to_datetime(rDateTime& dt, int64_t filetime);

// 92.
int32_t time_zone_count();
// Zone i of 1..92 in ascending bias; nil for any other i.
const rTimeZone* time_zone(int32_t i);

// The program's command-line parameter `index`; 0 is the program's own path in framework form
// ("\usr\bin\dialora"). Empty for an index without a parameter.
void param_str(int32_t index, std::string& text);

// Sets the master volume of both channels from a percentage clamped to 0..100 (not-a-number gives 0).
void volume_set(double percent);
// The left channel's volume as a percentage.
double volume_get();

}  // namespace pmk
