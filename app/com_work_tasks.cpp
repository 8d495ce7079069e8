/*
 * Keeps a day's tasks in an array: entries are appended, sorted by time, then looked up by time.
 * The lookup halves a sorted range, so SortTasks must run after the last Add and before
 * FindFirstAt. Sorting also lays the next pointers, which Add leaves unset.
 */
#include "app/com_work_tasks.h"

#include <cmath>

#include "framework/pmk_datetime.h"

namespace app {

int CompareTaskTimes(const void* a, const void* b) {
  const double d = static_cast<const rWorkTask*>(a)->time - static_cast<const rWorkTask*>(b)->time;
  if (std::fabs(d) < cnTaskTimeTolerance) return 0;
  return d >= 0 ? 1 : -1;
}

cWorkTasks::cWorkTasks() : pmk::cArray(sizeof(rWorkTask), 6, 1) {
  pmk::rDate today{};
  pmk::date_today(today);
  SetDate(today.day, today.month, today.year);
}

rWorkTask* cWorkTasks::Add(double time, uint8_t kind, const void* event) {
  auto* t = static_cast<rWorkTask*>(Append(1));
  if (t == nullptr) return nullptr;
  t->time = time;
  t->kind = kind;
  t->event = event;
  return t;
}

bool cWorkTasks::SortTasks() {
  if (!Sort(CompareTaskTimes)) return false;
  // The sort moves entry bytes; the chain is laid again in the new order.
  for (uint32_t i = 1; i <= Count(); ++i) Task(i)->next = i < Count() ? Task(i + 1) : nullptr;
  return true;
}

rWorkTask* cWorkTasks::FindFirstAt(double time) const {
  if (Count() == 0) return nullptr;
  int64_t low = 0;
  int64_t high = int64_t(Count()) - 1;
  int64_t found = -1;
  while (low <= high) {
    const int64_t middle = low + (high - low) / 2;
    const double d = time - Task(uint32_t(middle + 1))->time;
    if (std::fabs(d) < cnTaskTimeTolerance) {
      found = middle;
      break;
    }
    if (d >= 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  // Positions here count from 0 but Task counts from 1, so Task(found) is the entry before the
  // hit. With equal times at Task(2) and Task(3) and a hit on the latter, found steps from 2 to 1
  // and Task(2) is returned.
  if (found < 0) return nullptr;
  while (found > 0 && std::fabs(time - Task(uint32_t(found))->time) < cnTaskTimeTolerance) --found;
  return Task(uint32_t(found + 1));
}

void cWorkTasks::SetDate(uint8_t day, uint8_t month, uint16_t year) {
  mDay = day;
  mMonth = month;
  mYear = year;
}

}  // namespace app
