/*
 * Works out when a design's events occur and where a moment stands relative to them, and fills the
 * design's event list and event groups from layer '0'. Dates become day serials through
 * date_serial; moment_seconds turns these into whole seconds, in which event_place makes its
 * comparisons, while the list keeps fractional days. BuildEvents dates the own countdown and the
 * event elements with event_occurrence, sorts them and then picks the current event. The list
 * holds bare pointers to records and entries it does not own, so it must be rebuilt once those
 * have been removed.
 */
#include "design/com_events.h"

#include <algorithm>
#include <cmath>

#include "design/com_draw_entries.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_model.h"
#include "framework/pmk_convert.h"

namespace dsn {

namespace {

bool is_leap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1..12, since m - 1 indexes the table unchecked; date_serial tests the month
// first and relies on || stopping there.
int32_t days_in_month(int32_t y, int32_t m) {
  static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Milliseconds are left out, as in moment_seconds; 18:00:00 gives 64800 / 86400 = 0.75.
double time_fraction(const pmk::rTime& t) { return (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0; }

// Whole seconds since 30 December 1899. The place of a moment is worked out in integers, so that a
// moment exactly at a window's edge is inside it whatever rounding the day fractions would bring.
bool moment_seconds(int32_t year, int32_t month, int32_t day, const pmk::rTime& t, int64_t& out) {
  double days = 0;
  if (t.hour > 23 || t.minute > 59 || t.second > 59 || !date_serial(year, month, day, days)) return false;
  out = int64_t(days) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return true;
}

double seconds_serial(int64_t seconds) { return double(seconds) / 86400.0; }

}  // namespace

// Assigning a value-initialized record clears the flags and numbers, which have no initializers of
// their own, before the non-zero defaults are set.
void rEventEntry::Init() {
  *this = rEventEntry{};
  hours_before = 1;
  hours_after = 1;
  duration_minutes = 1;
}

bool date_serial(int32_t year, int32_t month, int32_t day, double& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
    return false;
  // Days from the civil date (proleptic Gregorian), counted from 1 March of year 0 so that the leap
  // day ends a year; 693899 moves the origin to 30 December 1899.
  const int64_t y = month <= 2 ? year - 1 : year;
  // For 1 March 2024 era is 5, yoe 24, mp 0 and doy 0, so doe is 8766 and the result 5 * 146097 +
  // 8766 - 693899 = 45352.
  const int64_t era = y / 400;
  const int64_t yoe = y - era * 400;
  // March becomes 0 and February 11; (153 * mp + 2) / 5 then gives the days before the month, such
  // as 31 for April and 61 for May.
  const int64_t mp = (month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  out = double(era * 146097 + doe - 693899);
  return true;
}

int32_t event_day_in_year(const rEventEntry& record, int32_t year) {
  if (record.date.month == 2 && record.date.day == 29 && !is_leap(year)) return 28;
  return record.date.day;
}

// An annual record of 25 December gives 2024 for the day 10 May 2024, but 2025 for 26 December
// 2024. The day itself counts as not past, and the time of day plays no part.
void event_occurrence(const rEventEntry& record, const pmk::rDate& day, int32_t& year, int32_t& month,
                      int32_t& out_day) {
  month = record.date.month;
  if (record.annual == 0) {
    year = record.date.year;
    out_day = record.date.day;
    return;
  }
  year = day.year;
  out_day = event_day_in_year(record, year);
  // A year later the day can no longer be past, so one step is all it ever takes.
  if (day.month > month || (day.month == month && day.day > out_day)) {
    ++year;
    // The day is worked out again because the leap rule may differ: 29 February asked for on 1
    // March 2023 is the 28th in 2023 but the 29th in 2024.
    out_day = event_day_in_year(record, year);
  }
}

bool date_time_serial(const pmk::rDate& date, const pmk::rTime& time, double& out) {
  int64_t seconds = 0;
  if (!moment_seconds(date.year, date.month, date.day, time, seconds)) return false;
  out = seconds_serial(seconds);
  return true;
}

rEventPlace event_place(const rEventEntry& record, const pmk::rDate& date, const pmk::rTime& time) {
  rEventPlace place;
  int64_t now = 0;
  if (!moment_seconds(date.year, date.month, date.day, time, now)) return place;
  // Hours are read from a document as any 32-bit number; in 64 bits their seconds cannot overflow.
  const int64_t before = int64_t(record.hours_before) * 3600;
  const int64_t after = int64_t(record.hours_after) * 3600;
  const int32_t month = record.date.month;
  int32_t year = record.date.year;
  int64_t when = 0;
  bool valid = moment_seconds(year, month, record.date.day, record.time, when);
  // An annual record whose own date is still ahead keeps that year, even several years off.
  // Otherwise the moment's year is tried, also when the stored date is no real one, such as one
  // with year 0.
  if (record.annual != 0 && (!valid || when < now)) {
    year = date.year;
    valid = moment_seconds(year, month, record.date.day, record.time, when);
    // A year later the day can no longer be before the moment, so one step is all it takes.
    if (valid && when < now && !(after > 0 && now <= when + after)) {
      // With 2 hours after, an old annual event of 1 January 00:00 stays in 2025 at 01:30 that
      // day; at 02:30 it moves to 2026 and counts as ahead.
      ++year;
      valid = moment_seconds(year, month, record.date.day, record.time, when);
    }
  }
  if (!valid) return place;
  place.valid = true;
  place.year = year;
  place.when = seconds_serial(when);
  // A moment equal to the occurrence takes the else branch. Both window edges are inclusive: with
  // 1 hour before, 11:00:00 already belongs to the hours before a 12:00:00 event.
  if (when > now) {
    place.state = phaseBefore;
    if (before > 0) {
      place.has_window_start = true;
      place.window_start = seconds_serial(when - before);
      if (now >= when - before) place.state = phaseHoursBefore;
    }
  } else {
    place.state = phaseAfter;
    if (after > 0) {
      place.has_window_end = true;
      place.window_end = seconds_serial(when + after);
      if (now <= when + after) place.state = phaseHoursAfter;
    }
  }
  return place;
}

// The sort is stable, so events of the same time keep the order in which BuildEvents appended
// them: the own countdown first, then the layer's order.
void cClockEvents::Sort() {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const rClockEvent& a, const rClockEvent& b) { return a.when < b.when; });
}

// Compares the owner entry's name, not e.name, which may be the record's own title. The result
// points into the vector, so do not keep it across Append, Sort or Clear.
rClockEvent* cClockEvents::FindElementEvent(std::string_view name) {
  for (rClockEvent& e : entries_)
    if (e.from_element != 0 && e.owner_entry != nullptr && draw_names_equal(e.owner_entry->name, name))
      return &e;
  return nullptr;
}

// BuildEvents appends at most one event with from_element 0, and none when the own countdown is
// not in use; the result is then null.
rClockEvent* cClockEvents::FindOwnCountdown() {
  for (rClockEvent& e : entries_)
    if (e.from_element == 0) return &e;
  return nullptr;
}

const rEventGroup* cEventGroups::FindById(int32_t id) const {
  for (const rEventGroup& g : entries_)
    if (g.id == id) return &g;
  return nullptr;
}

bool event_group_id(std::string_view name, int32_t& id) {
  static constexpr std::string_view kPrefix = "EVENT_GROUP_";
  if (name.size() < kPrefix.size()) return false;
  std::string head;
  pmk::string_upper(name.substr(0, kPrefix.size()), head);
  if (head != kPrefix) return false;
  // After the second "_" of the name, which the prefix holds.
  std::string digits;
  // Other characters are skipped rather than ending the number: "Event_Group_1a2" leaves "12".
  for (const char c : name.substr(kPrefix.size()))
    if (c == '-' || (c >= '0' && c <= '9')) digits += c;
  id = digits.empty() ? 0 : int32_t(pmk::text_to_int(digits, 1, 0));
  return true;
}

// --- the clock's event list

namespace {

void date_occurrence(rClockEvent& e, const rEventEntry& record, const pmk::rDate& day) {
  event_occurrence(record, day, e.year, e.month, e.day);
  double serial = 0;
  // A record dated to no real day (month 13, 31 April) sorts first, at day 0.
  if (date_serial(e.year, e.month, e.day, serial)) e.when = serial + time_fraction(record.time);
}

}  // namespace

void rSkinClock::BuildEvents(const pmk::rDate* date) {
  events.Clear();
  const pmk::rDate day = date != nullptr ? *date : date_record;
  if (own_countdown.used != 0) {
    rClockEvent& e = events.Append();
    e.record = &own_countdown;
    e.owner_design = this;
    e.name = own_countdown.name.empty() ? std::string("Default") : own_countdown.name;
    date_occurrence(e, own_countdown, day);
  }
  // The walk follows next and does not enter nested lists, so event elements inside groups are not
  // listed.
  if (const cDrawEntries* resources = LayerByChar('0')) {
    for (rDrawEntry* entry = resources->First(); entry != nullptr; entry = entry->next) {
      if (entry->kind != kindEvent || entry->name.empty() || !entry->element) continue;
      rEventEntry* record = entry->element->EventRecord();
      if (record == nullptr || record->used == 0) continue;
      rClockEvent& e = events.Append();
      e.record = record;
      e.from_element = 1;
      e.owner_entry = entry;
      e.name = record->name.empty() ? entry->name : record->name;
      date_occurrence(e, *record, day);
      const std::string_view target = entry->element->TargetId();
      // The record is changed as well as listed: each build overwrites its identifier with the
      // element's target, or with the entry's name when there is none.
      record->identifier = target.empty() ? entry->name : std::string(target);
    }
  }
  // Sorting must come before the lookup, since it moves events between slots and found points at a
  // slot.
  events.Sort();
  rClockEvent* found =
      !selected_event.empty() ? events.FindElementEvent(selected_event) : events.FindOwnCountdown();
  // The selection is set again just from an element event that was found. A name that matches
  // nothing falls back to the own countdown, even one not in use, so current_event is not left
  // null.
  selected_event.clear();
  if (found != nullptr) {
    if (found->from_element != 0) selected_event = found->owner_entry->name;
    current_event = found->record;
  } else {
    current_event = &own_countdown;
  }
}

void rSkinClock::BuildEventGroups() {
  event_groups.Clear();
  const cDrawEntries* resources = LayerByChar('0');
  if (resources == nullptr) return;
  for (const rDrawEntry* entry = resources->First(); entry != nullptr; entry = entry->next) {
    std::string text;
    int32_t id = 0;
    if (entry->kind != kindNamedValue || !entry->element || !entry->element->TextValue(text)) continue;
    if (!event_group_id(entry->name, id)) continue;
    // The first named value with an id wins; later ones with the same id are dropped.
    if (event_groups.FindById(id) == nullptr) event_groups.Append(id, text);
  }
}

}  // namespace dsn
