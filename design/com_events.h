// A design's events: rEventEntry describes one countdown (the design's own or an event element's),
// cClockEvents is the day's list of events in use dated to their next occurrence and sorted by time,
// cEventGroups the calendar's groups named by "event_group_N" values. The design model builds both
// lists; the host plans the day's alarms from the event list and the calendar reads the groups.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/pmk_datetime.h"

namespace mkp {
class cComplexText;
}

namespace dsn {

struct rDrawEntry;
class rSkinObject;

struct rEventEntry {
  std::string identifier;
  uint8_t used;    // "CDownUsed"
  uint8_t annual;  // "CDownCAnn"
  pmk::rTime time;
  pmk::rDate date;
  std::string name;
  std::string before_text, hours_before_text, event_text, hours_after_text, after_text;
  uint8_t show_before, show_hours_before, show_event, use_duration, show_hours_after, show_after;
  int32_t hours_before, hours_after;
  int32_t duration_hours, duration_minutes, duration_seconds;
  uint8_t use_link;
  std::string link;

  // Not in use, not annual, 0.0.0 00:00:00, empty texts, windows of one hour, a duration of one minute.
  void Init();
};

// Date-times are days since 30 December 1899 with the time of day as the fraction.
// False for a month outside 1..12 or a day outside its month.
bool date_serial(int32_t year, int32_t month, int32_t day, double& out);
// The day the event falls on in the given year: its own day, except 29 February in a common year,
// which falls on 28 February so that the occurrence stays a real day of the year it is counted in.
int32_t event_day_in_year(const rEventEntry& record, int32_t year);
// The first occurrence on or after the day: an annual record moves to the first year whose day is
// not before it; any other keeps its own date, in the past too.
void event_occurrence(const rEventEntry& record, const pmk::rDate& day, int32_t& year, int32_t& month,
                      int32_t& out_day);
// The date-time of a date and a time of day, milliseconds dropped; false for a date or a time that
// is not a real one (25:00, 31 April).
bool date_time_serial(const pmk::rDate& date, const pmk::rTime& time, double& out);

// Where a moment stands relative to an event: the occurrence that counts at that moment and the
// design state it gives. The design's state, the day's tasks and the countdown spans all ask here, so
// that they agree about when an annual event moves on to next year.
//
// The occurrence is the record's own date and time; an annual record whose date is before the moment
// takes its day in the moment's year instead and, unless the moment is still inside that occurrence's
// hours after, the next year's. An event has a window of hours before (after) it when its hours
// before (after) are above 0. A day that the chosen year lacks (29 February of a common year) gives
// no occurrence: the place is not valid and nothing is planned for it.
struct rEventPlace {
  bool valid = false;
  int32_t year = 0;   // the occurrence's year
  double when = 0;    // the occurrence, days since 30 December 1899, whole seconds
  uint8_t state = 0;  // a design state: 2 ahead, 3 inside the hours before, 5 inside the hours after, 6 past
  // The occurrence minus its hours before, when the occurrence is ahead and it has that window.
  bool has_window_start = false;
  double window_start = 0;
  // The occurrence plus its hours after, when the occurrence is not ahead and it has that window.
  bool has_window_end = false;
  double window_end = 0;
};
// Not valid either when the moment itself is no real date and time.
rEventPlace event_place(const rEventEntry& record, const pmk::rDate& date, const pmk::rTime& time);

struct rClockEvent {
  rEventEntry* record = nullptr;
  std::string name;
  double when = 0;  // the occurrence's date and time, milliseconds 0
  uint8_t from_element = 0;
  uint8_t shown = 0;
  int32_t day = 0, month = 0, year = 0;
  std::shared_ptr<mkp::cComplexText> rich_text;  // made by the calendar for the event's text
  rDrawEntry* owner_entry = nullptr;             // the event element's entry; nil for the own countdown
  rSkinObject* owner_design = nullptr;           // the design, for its own countdown
};

class cClockEvents {
 public:
  uint32_t Count() const { return uint32_t(entries_.size()); }
  rClockEvent* Get(uint32_t index) { return index < entries_.size() ? &entries_[index] : nullptr; }
  rClockEvent& Append() { return entries_.emplace_back(); }
  void Clear() { entries_.clear(); }
  // By when, ascending; two times within 1e-10 days compare equal (their order is not defined).
  void Sort();
  // The first element event whose owner entry has the name (trailing blanks off, case ignored).
  rClockEvent* FindElementEvent(std::string_view name);
  rClockEvent* FindOwnCountdown();
  std::vector<rClockEvent>::iterator begin() { return entries_.begin(); }
  std::vector<rClockEvent>::iterator end() { return entries_.end(); }

 private:
  std::vector<rClockEvent> entries_;
};

struct rEventGroup {
  int32_t id;
  std::string text;
};

class cEventGroups {
 public:
  uint32_t Count() const { return uint32_t(entries_.size()); }
  const rEventGroup* Get(uint32_t index) const {
    return index < entries_.size() ? &entries_[index] : nullptr;
  }
  void Append(int32_t id, std::string text) { entries_.push_back({id, std::move(text)}); }
  void Clear() { entries_.clear(); }
  const rEventGroup* FindById(int32_t id) const;

 private:
  std::vector<rEventGroup> entries_;
};

// The group id of a named value called "event_group_...": the part after the name's second "_" with
// everything but "-" and digits dropped, read as a number (0 when nothing is left). False for a name
// that does not begin with "event_group_" (case ignored).
bool event_group_id(std::string_view name, int32_t& id);

}  // namespace dsn
