// cWorkTasks: the day's task list. Once a day, and again after a task fired or a dialog changed the
// alarm, the countdown or the events, the host lists the moments of that day at which something must
// happen; the tick then asks only for the tasks due at the current second. One list for the whole run,
// guarded by the clock lock.
#pragma once

#include <cstdint>

#include "framework/pmk_array.h"

namespace app {

// What the tick does when a task is due.
enum : uint8_t {
  tkAlarm = 1,        // the alarm at its time of that day (only while it is armed)
  tkEventStart = 2,   // a design event starts (the user's countdown is the first event)
  tkEventEnd = 3,     // it ends: its start plus its duration
  tkEventWindow = 4,  // a boundary of an event's window of hours before or after it
};

// One entry. The chain of next pointers follows the list order.
struct rWorkTask {
  rWorkTask* next;
  double time;  // local date and time in days since 30 December 1899, whole seconds
  uint8_t kind;
  const void* event;  // the design's event entry that made the task (not owned); nil for the alarm
};

// Two times closer than this are the same moment: about 8.6 microseconds, far below a second and far
// above the rounding of a date-time double near the present (about 0.01 microseconds).
inline constexpr double cnTaskTimeTolerance = 1e-10;

// 0 when the times differ by less than the tolerance; 1 when a's time is later or equal, else -1.
int CompareTaskTimes(const void* a, const void* b);

class cWorkTasks : public pmk::cArray {
 public:
  // Empty, dated today.
  cWorkTasks();

  rWorkTask* Task(uint32_t index) const { return static_cast<rWorkTask*>(Get(index)); }
  // A new entry at the end with the time, kind and event.
  rWorkTask* Add(double time, uint8_t kind, const void* event);
  // Sorts by time and re-threads the chain.
  bool SortTasks();
  // The earliest entry (lowest position) at the time within the tolerance, or nil.
  rWorkTask* FindFirstAt(double time) const;

  void SetDate(uint8_t day, uint8_t month, uint16_t year);

  uint8_t mDay;
  uint8_t mMonth;
  uint16_t mYear;
};

}  // namespace app
