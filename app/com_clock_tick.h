// The clock control's tick without its window: the timer's interval, the shown time shifted to a chosen
// time zone (with that zone's daylight-saving time at the shown date), and the firing of the day's
// tasks. The clock control (painting, pointer, z-order) holds a cClockTick and calls Poll from its
// timer; the tests drive it with readings of a virtual clock.
//
// Where this differs from a tick that fires "the tasks of the current second": every task with
// last handled < time <= now fires, so a stall (a blocking call, a large load, a suspend) skips
// nothing and a one-shot alarm is never a day late; a clock stepped back fires nothing twice; a
// change of the system's zone, a clock step and a resume all show at the next tick.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/com_host.h"
#include "app/com_work_tasks.h"
#include "framework/pmk_datetime.h"
#include "platform/clock.h"

namespace app {

// 125 - clamp(int_anim, 0, 100) milliseconds: 40 with the default 85.
uint32_t tick_interval_ms(int32_t int_anim);

// The zone database name of a daylight-saving zone of the framework's table (1..92); empty for the
// zones without daylight-saving time and for any other index.
std::string_view zone_database_name(int32_t tz_index);

// The minutes the shown time differs from the local time with zone tz_index chosen: 0 when there is no
// such zone or its standard offset equals the local one; otherwise the zone's offset minus the local
// offset now, plus 60 while the zone is in daylight-saving time at that moment (the zone database says;
// a zone it does not know counts as in standard time).
int32_t zone_shift_minutes(int32_t tz_index, const platform::zone_info& local, platform::file_time universal);

// One reading of the clock for a tick.
struct rTickReading {
  platform::calendar_time local;
  platform::zone_info zone;
  platform::file_time universal = 0;
  int64_t counter_ms = 0;
};
rTickReading read_tick(const platform::clock& clock);

// Tells when the zone shift must be worked out again: at the first reading, when the hour changed, when
// the system's zone changed (TZ, the local-time link, a season change), and when the wall clock moved
// against the monotonic counter by more than 2 s (a clock step by hand or by NTP, a resume).
class cClockFollower {
 public:
  bool Changed(const rTickReading& now);

 private:
  bool first_ = true;
  int32_t bias_ = 0, daylight_bias_ = 0;
  platform::zone_state state_ = platform::zone_state::unknown;
  std::string id_;
  int64_t wall_minus_counter_ms_ = 0;
  uint8_t hour_ = 0;
};

// A task due between two ticks.
struct rDueTask {
  double time;
  uint8_t kind;
  const void* event;
};
// The tasks with after < time <= up_to (whole seconds since 30 December 1899), in list order.
std::vector<rDueTask> due_tasks(const cWorkTasks& tasks, int64_t after, int64_t up_to);

class cClockTick {
 public:
  explicit cClockTick(cHost& host) : host_(host) {}

  // Steps 1 and 2 of the tick: reads the clock, and once per second shifts the shown time, handles a
  // new day and fires the tasks due since the last second handled. True when a task fired (the layers
  // were redrawn through the host).
  bool Poll(const rTickReading& now);
  // The zone shift again (mZoneShift is 0 first, also when the zone equals the local one).
  void UpdateZoneShift(const rTickReading& now);
  // The shown date and time from the reading, shifted while the design shows a zone.
  void ApplyZoneShift(const rTickReading& now);
  // After the zone options changed: the shift again and the shown time from it; with tz_using off the
  // shown time is the local one. lock: take the clock lock.
  void RefreshZoneShift(bool lock, const rTickReading& now);
  // The next Poll acts even within the same second (the design was replaced, the zone chosen again).
  void ForgetTickTime() { tick_valid_ = false; }

  pmk::rDate shown_date{};
  pmk::rTime shown_time{};
  int32_t zone_shift = -1;
  bool zone_active = false;

 private:
  // Fires the tasks of the list due in (after, up_to]; true when one fired.
  bool Fire(int64_t after, int64_t up_to);

  cHost& host_;
  cClockFollower follower_;
  bool tick_valid_ = false;
  platform::calendar_time tick_{};
  bool has_handled_ = false;
  int64_t handled_ = 0;  // the last second whose tasks were fired
  // The tasks of the list's day that fired: a clock stepped back does not fire them again.
  struct rFired {
    int64_t second;
    uint8_t kind;
    const void* event;
    bool operator==(const rFired&) const = default;
  };
  std::vector<rFired> fired_;
};

}  // namespace app
