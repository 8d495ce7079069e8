#include "app/com_clock_tick.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "app/com_clock_lock.h"
#include "framework/pmk_platform.h"

namespace app {

namespace {

// The daylight-saving zones of the framework's table by their zone database names. The table knows
// only a flag; the database knows when each zone changes, and which of them stopped changing since.
// Belfast's row goes by London; the Mexican row by Mexico City, whose name it shows.
constexpr struct {
  int32_t index;
  std::string_view name;
} kZoneNames[] = {
    {6, "America/Anchorage"},   {7, "America/Tijuana"},
    {9, "America/Los_Angeles"}, {10, "America/Denver"},
    {11, "America/Chihuahua"},  {14, "America/Mexico_City"},
    {16, "America/Chicago"},    {17, "America/New_York"},
    {21, "America/Santiago"},   {26, "America/Halifax"},
    {27, "America/St_Johns"},   {29, "America/Montevideo"},
    {31, "America/Nuuk"},       {32, "America/Argentina/Buenos_Aires"},
    {33, "America/Sao_Paulo"},  {34, "America/Noronha"},
    {36, "Atlantic/Azores"},    {38, "Europe/London"},
    {39, "Europe/Dublin"},      {40, "Europe/Lisbon"},
    {41, "Europe/London"},      {43, "Europe/Vienna"},
    {44, "Europe/Belgrade"},    {45, "Europe/Paris"},
    {47, "Africa/Windhoek"},    {48, "Asia/Beirut"},
    {49, "Africa/Cairo"},       {52, "Asia/Jerusalem"},
    {53, "Europe/Minsk"},       {55, "Europe/Moscow"},
    {57, "Asia/Tehran"},        {59, "Asia/Yerevan"},
    {61, "Asia/Yekaterinburg"}, {66, "Asia/Novosibirsk"},
    {69, "Asia/Krasnoyarsk"},   {71, "Asia/Irkutsk"},
    {72, "Australia/Perth"},    {76, "Asia/Yakutsk"},
    {77, "Australia/Adelaide"}, {80, "Australia/Sydney"},
    {81, "Australia/Hobart"},   {82, "Asia/Vladivostok"},
    {88, "Pacific/Auckland"},
};

constexpr int64_t kUnitsPerMinute = 60 * 10'000'000;

int64_t day_seconds(const pmk::rDate& d) {
  double serial = 0;
  dsn::date_serial(d.year, d.month, d.day, serial);
  return int64_t(serial) * 86400;
}

bool same_day(const pmk::rDate& a, uint8_t day, uint8_t month, uint16_t year) {
  return a.day == day && a.month == month && a.year == year;
}

}  // namespace

uint32_t tick_interval_ms(int32_t int_anim) { return uint32_t(125 - std::clamp(int_anim, 0, 100)); }

std::string_view zone_database_name(int32_t tz_index) {
  for (const auto& z : kZoneNames)
    if (z.index == tz_index) return z.name;
  return {};
}

int32_t zone_shift_minutes(int32_t tz_index, const platform::zone_info& local,
                           platform::file_time universal) {
  int32_t base = 0, now = 0;
  if (local.state != platform::zone_state::unknown) {
    base = -local.bias;
    now = local.current_offset();
  }
  const pmk::rTimeZone* zone = pmk::time_zone(tz_index);
  if (zone == nullptr || zone->bias == base) return 0;
  int32_t offset = zone->bias;
  // The database's offset at this moment stands for the table's offset plus its daylight time: it is
  // an hour more only while the zone is in daylight time (and Dublin's negative "winter time" or a zone
  // that gave up changing come out right as well).
  if (zone->daylight != 0)
    if (const auto at = platform::named_zone_offset(zone_database_name(tz_index), universal))
      offset = at->minutes;
  return offset - now;
}

rTickReading read_tick(const platform::clock& clock) {
  rTickReading r;
  r.local = clock.local_now();
  r.zone = clock.zone();
  r.universal = clock.universal_now();
  const int64_t frequency = std::max<int64_t>(clock.counter_frequency(), 1);
  r.counter_ms = int64_t(double(clock.counter()) * 1000.0 / double(frequency));
  return r;
}

bool cClockFollower::Changed(const rTickReading& now) {
  const int64_t wall_minus_counter = now.universal / 10'000 - now.counter_ms;
  const bool changed = first_ || now.local.hour != hour_ || now.zone.bias != bias_ ||
                       now.zone.daylight_bias != daylight_bias_ || now.zone.state != state_ ||
                       now.zone.id != id_ || std::llabs(wall_minus_counter - wall_minus_counter_ms_) > 2000;
  first_ = false;
  hour_ = now.local.hour;
  bias_ = now.zone.bias;
  daylight_bias_ = now.zone.daylight_bias;
  state_ = now.zone.state;
  id_ = now.zone.id;
  wall_minus_counter_ms_ = wall_minus_counter;
  return changed;
}

std::vector<rDueTask> due_tasks(const cWorkTasks& tasks, int64_t after, int64_t up_to) {
  std::vector<rDueTask> due;
  for (uint32_t i = 1; i <= tasks.Count(); ++i) {
    const rWorkTask* t = tasks.Task(i);
    const int64_t at = std::llround(t->time * 86400.0);
    if (at > after && at <= up_to) due.push_back({t->time, t->kind, t->event});
  }
  return due;
}

void cClockTick::UpdateZoneShift(const rTickReading& now) {
  zone_shift = 0;
  zone_active = false;
  const dsn::rSkinClock* design = host_.Design();
  const dsn::cDrawEntries* back = design != nullptr ? design->LayerByChar('1') : nullptr;
  zone_active = back != nullptr && back->FindByKind(dsn::kindGroup, dsn::roleTZONE) != nullptr;
  if (!zone_active) return;
  zone_shift = zone_shift_minutes(host_.Commons().tz_index, now.zone, now.universal);
}

void cClockTick::ApplyZoneShift(const rTickReading& now) {
  platform::calendar_time shown = now.local;
  if (zone_active && zone_shift != 0) {
    if (const auto local = platform::join_file_time(now.local))
      if (const auto moved = platform::split_file_time(*local + int64_t(zone_shift) * kUnitsPerMinute))
        shown = *moved;
  }
  shown_date = pmk::rDate{shown.day, shown.month, shown.year, uint16_t(shown.weekday + 1)};
  shown_time = pmk::rTime{shown.hour, shown.minute, shown.second, now.local.millisecond};
}

void cClockTick::RefreshZoneShift(bool lock, const rTickReading& now) {
  std::unique_lock<rnd::TMutexLock> hold(gClockLock, std::defer_lock);
  if (lock) hold.lock();
  if (host_.Commons().tz_using != 0) {
    UpdateZoneShift(now);
  } else {
    zone_active = false;
  }
  ApplyZoneShift(now);
}

bool cClockTick::Fire(int64_t after, int64_t up_to) {
  bool fired = false;
  rAppCommons& c = host_.Commons();
  // Taken before firing: a handler may rebuild the list.
  for (const rDueTask& task : due_tasks(host_.Tasks(), after, up_to)) {
    const rFired key{std::llround(task.time * 86400.0), task.kind, task.event};
    if (std::find(fired_.begin(), fired_.end(), key) != fired_.end()) continue;
    switch (task.kind) {
      case tkAlarm: {
        if (c.alarm_is == 0) continue;
        c.alarm_is = 0;
        host_.ShowClock();
        const dsn::rSkinClock* d = host_.Design();
        if (c.use_eval != 0 && d != nullptr && d->current_event != nullptr && d->current_event->used != 0)
          host_.StartEvent();
        else
          host_.StartAlarm();
        break;
      }
      case tkEventStart:
        host_.ShowClock();
        host_.StartEvent();
        break;
      case tkEventEnd:
        host_.EndEvent();
        break;
      case tkEventWindow:
        host_.UpdateDesignState(false);
        break;
      default:
        continue;
    }
    fired = true;
    fired_.push_back(key);
  }
  return fired;
}

bool cClockTick::Poll(const rTickReading& now) {
  shown_time.millisecond = now.local.millisecond;
  if (host_.Design() == nullptr) return false;
  const platform::calendar_time& l = now.local;
  const bool same_second = tick_valid_ && l.hour == tick_.hour && l.minute == tick_.minute &&
                           l.second == tick_.second && l.day == tick_.day && l.month == tick_.month &&
                           l.year == tick_.year;
  if (same_second) return false;
  const rAppCommons& c = host_.Commons();
  if (follower_.Changed(now) && c.tz_using != 0) UpdateZoneShift(now);
  if (c.tz_using == 0) zone_active = false;
  tick_valid_ = true;
  tick_ = now.local;
  ApplyZoneShift(now);

  bool fired = false;
  {
    std::lock_guard<rnd::TMutexLock> hold(gClockLock);
    double serial = 0;
    const pmk::rTime second{shown_time.hour, shown_time.minute, shown_time.second, 0};
    if (!dsn::date_time_serial(shown_date, second, serial)) return false;
    const int64_t t = std::llround(serial * 86400.0);
    cWorkTasks& tasks = host_.Tasks();
    if (!same_day(shown_date, tasks.mDay, tasks.mMonth, tasks.mYear)) {
      double old_serial = 0;
      const bool old_valid = dsn::date_serial(tasks.mYear, tasks.mMonth, tasks.mDay, old_serial);
      const int64_t old_start = int64_t(old_serial) * 86400;
      if (has_handled_ && old_valid && old_start < day_seconds(shown_date)) {
        // Forward into a new day: what the old day still had after the last second handled fires
        // first (a stall across midnight); the new day's list then fires from its start.
        fired = Fire(handled_, std::min(t, old_start + 86400 - 1));
      } else if (has_handled_) {
        // Back to an earlier day: its tasks before now are past.
        handled_ = t - 1;
      }
      fired_.clear();
      host_.DateChanged();
      host_.UpdateDesignState(false);
      host_.BuildDayTasks(shown_date.day, shown_date.month, 0, false, shown_date.year);
    }
    // The first tick fires what is due at its own second. A clock stepped back lets the tasks ahead of
    // it fire when their time comes, except those that fired already.
    if (!has_handled_ || t < handled_) handled_ = t - 1;
    has_handled_ = true;
    fired = Fire(handled_, t) || fired;
    handled_ = t;
    if (fired) host_.BuildDayTasks(tasks.mDay, tasks.mMonth, 0, false, tasks.mYear);
  }
  if (fired) host_.RedrawClock();
  return fired;
}

}  // namespace app
