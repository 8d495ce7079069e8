// The host's events: the current event, the design's state, the day's task list, the alarm and the
// events starting and ending, and their sounds.
#include <climits>
#include <cmath>
#include <mutex>
#include <optional>

#include "app/com_clock_lock.h"
#include "app/com_host.h"
#include "framework/pmk_file_flow.h"
#include "framework/pmk_file_name.h"
#include "framework/pmk_file_system.h"

namespace app {

namespace {

// Date-times of the day plan are whole seconds; compared as such they never miss by a rounding.
int64_t serial_seconds(double serial) { return std::llround(serial * 86400.0); }

bool on_day(double when, double day) {
  const int64_t s = serial_seconds(when), d = serial_seconds(day);
  return s >= d && s < d + 86400;
}

std::optional<double> day_serial(uint8_t day, uint8_t month, uint16_t year) {
  double serial = 0;
  if (!dsn::date_serial(year, month, day, serial)) return std::nullopt;
  return serial;
}

}  // namespace

void cHost::SelectCurrentEvent(bool lock, const pmk::rDate& date, const pmk::rTime& time) {
  if (!mDesign) return;
  std::unique_lock<rnd::TMutexLock> hold(gClockLock, std::defer_lock);
  if (lock) hold.lock();
  double t = 0;
  if (!dsn::date_time_serial(date, time, t)) return;
  const int64_t now = serial_seconds(t);
  const dsn::rEventGroup* group = CurrentGroup();
  const dsn::rClockEvent* previous = nullptr;
  const dsn::rClockEvent* chosen = nullptr;
  for (dsn::rClockEvent& e : mDesign->events) {
    if (group != nullptr && event_group && e.from_element != 0 && event_group(e) != group->id) continue;
    if (serial_seconds(e.when) > now) {
      chosen = &e;
      break;
    }
    previous = &e;
  }
  // An event that has just been stays the current one while its hours after last, also when no later
  // event follows it (the last event of the list would otherwise hand over to the user's countdown).
  if (previous != nullptr && previous->record->hours_after > 0 &&
      now <= serial_seconds(previous->when) + int64_t(previous->record->hours_after) * 3600)
    chosen = previous;
  mDesign->current_event = chosen != nullptr ? chosen->record : &mDesign->own_countdown;
  // An element's event that names a group of the design is titled by it.
  mCurrentTitle.clear();
  const int32_t chosen_group =
      chosen != nullptr && chosen->from_element != 0 && event_group ? event_group(*chosen) : 0;
  if (const dsn::rEventGroup* named =
          chosen_group != 0 ? mDesign->event_groups.FindById(chosen_group) : nullptr)
    mCurrentTitle = named->text;
}

void cHost::UpdateDesignState(bool lock) {
  std::unique_lock<rnd::TMutexLock> hold(gClockLock, std::defer_lock);
  if (lock) hold.lock();
  UpdateDesignStateLocked();
}

void cHost::UpdateDesignStateLocked() {
  pmk::rDate date{};
  pmk::rTime time{};
  if (!mDesign || !ShownMoment(date, time)) return;
  SelectCurrentEvent(false, date, time);
  // A ringing alarm or event is left only by Stop Alarm or by the event's end: a window boundary or a
  // new day while it rings would otherwise end the ringing with its sound still playing, and Stop
  // Alarm, seeing no alarm, would leave that sound on.
  const uint8_t state = mDesign->design_state;
  if (state == dsn::phaseAlarm || state == dsn::phaseEvent) return;
  mDesign->design_state = dsn::phaseNone;
  const dsn::rEventEntry* e = mDesign->current_event;
  if (e == nullptr || e->used == 0) return;
  const dsn::rEventPlace place = dsn::event_place(*e, date, time);
  if (place.valid) mDesign->design_state = place.state;
}

void cHost::BuildDayTasks(uint8_t day, uint8_t month, int32_t /*reason*/, bool lock, uint16_t year) {
  std::unique_lock<rnd::TMutexLock> hold(gClockLock, std::defer_lock);
  if (lock) hold.lock();
  BuildDayTasksLocked(day, month, year);
}

void cHost::BuildDayTasksLocked(uint8_t day, uint8_t month, uint16_t year) {
  cWorkTasks& tasks = mParts.tasks;
  tasks.Clear();
  // A list that cannot be filled stays as far as it got: the tick fires what it holds.
  pmk::guarded_dropped(this, [&] {
    if (!mDesign) return;
    const rAppCommons& c = mParts.commons;
    const std::optional<double> list_day = day_serial(day, month, year);
    if (!list_day) return;
    double alarm = 0;
    if (c.alarm_is != 0 && dsn::date_time_serial(pmk::rDate{day, month, year, 0}, c.alarm_tm, alarm))
      tasks.Add(alarm, tkAlarm, nullptr);
    pmk::rDate date{};
    pmk::rTime time{};
    if (!ShownMoment(date, time)) return;
    for (dsn::rClockEvent& entry : mDesign->events) {
      const dsn::rEventEntry* e = entry.record;
      if (e == nullptr || e->used == 0) continue;
      const dsn::rEventPlace place = dsn::event_place(*e, date, time);
      if (!place.valid) continue;
      if (on_day(place.when, *list_day)) tasks.Add(place.when, tkEventStart, e);
      const int64_t length =
          int64_t(e->duration_hours) * 3600 + int64_t(e->duration_minutes) * 60 + e->duration_seconds;
      if (e->use_duration != 0 && length > 0) {
        const double end = double(serial_seconds(place.when) + length) / 86400.0;
        if (on_day(end, *list_day)) tasks.Add(end, tkEventEnd, e);
      }
      if (place.has_window_start && on_day(place.window_start, *list_day))
        tasks.Add(place.window_start, tkEventWindow, e);
      if (place.has_window_end && on_day(place.window_end, *list_day))
        tasks.Add(place.window_end, tkEventWindow, e);
    }
  });
  tasks.SetDate(day, month, year);
  tasks.SortTasks();
}

// --- alarm and events

void cHost::StartAlarm() {
  if (!mDesign) return;
  const rAppCommons& c = mParts.commons;
  mDesign->RestartAnimation();
  mDesign->settings.alarm_text = c.alarm_tx;
  mDesign->design_state = dsn::phaseAlarm;
  if (!pmk::file_exists(c.alarm_sf) && c.use_csnd != 0)
    StartSound(ExtractDesignSound("alarm_sound", {}), true, c.alarm_sl != 0);
  else
    StartSound(c.alarm_sf, false, c.alarm_sl != 0);
}

void cHost::StartEvent() {
  if (!mDesign || mDesign->current_event == nullptr || mDesign->current_event->used == 0) return;
  const rAppCommons& c = mParts.commons;
  const dsn::rEventEntry& e = *mDesign->current_event;
  mDesign->RestartAnimation();
  mDesign->settings.alarm_text = e.event_text;
  mDesign->design_state = dsn::phaseEvent;
  if (!pmk::file_exists(c.event_sf) && c.use_csnd != 0) {
    // The event's name as the list shows it: an element's event without a name of its own goes by its
    // entry's.
    std::string name = e.name;
    for (const dsn::rClockEvent& listed : mDesign->events)
      if (listed.record == &e) name = listed.name;
    StartSound(ExtractDesignSound("event_sound", name), true, c.event_sl != 0);
  } else {
    StartSound(c.event_sf, false, c.event_sl != 0);
  }
}

void cHost::EndEvent() {
  if (!mDesign) return;
  // Only a ringing event ends here: an alarm that rings meanwhile keeps its state and its sound.
  if (mDesign->design_state != dsn::phaseEvent) {
    UpdateDesignState(true);
    return;
  }
  if (mParts.commons.event_af == 0) StopSound();
  mDesign->design_state = dsn::phaseNone;
  mDesign->RestartAnimation();
  UpdateDesignState(true);
}

void cHost::StopAlarm() {
  if (!mDesign) return;
  const rAppCommons& c = mParts.commons;
  const uint8_t state = mDesign->design_state;
  if ((state == dsn::phaseAlarm && c.alarm_af == 0) || (state == dsn::phaseEvent && c.event_af == 0))
    StopSound();
  // Both dialogs are asked: a test sound of each may play at once.
  const bool alarm_test = mParts.windows.StopAlarmTestSound();
  const bool countdown_test = mParts.windows.StopCountdownTestSound();
  if (alarm_test || countdown_test) return;
  mDesign->design_state = dsn::phaseNone;
  mDesign->RestartAnimation();
  UpdateDesignState(true);
  pmk::rDate date{};
  pmk::rTime time{};
  if (ShownMoment(date, time)) BuildDayTasks(date.day, date.month, 0, true, date.year);
  if (mView != nullptr) {
    mView->InvalidateHands();
    mView->InvalidateControls();
  }
}

// --- sounds

bool cHost::StartSound(const std::string& path, bool delete_after, bool loop) {
  StopSound();
  if (path.empty() || !pmk::file_exists(path)) return false;
  const uint8_t state = mParts.sound.Start(path, delete_after, loop);
  if (state == 0) return false;
  if (state != asRunning) {
    mParts.sound.Stop();
    return state != asFailed;
  }
  return true;
}

void cHost::StopSound() {
  if (mParts.sound.Exists()) mParts.sound.Stop();
}

bool cHost::SoundPlaying() const { return mParts.sound.Exists() && mParts.sound.State() == asRunning; }

std::string cHost::ExtractDesignSound(std::string_view name, std::string_view alternative) {
  if (!mDesign || !design_sound) return {};
  rDesignSound sound;
  bool found = !alternative.empty() && design_sound(*mDesign, std::string(alternative) + "_sound", sound) &&
               !sound.data.empty();
  if (!found) {
    sound = rDesignSound{};
    found = design_sound(*mDesign, name, sound) && !sound.data.empty();
  }
  // A flow writes at most 2^31 - 1 bytes at once; no sound is near that.
  if (!found || sound.data.size() > size_t(INT32_MAX)) return {};
  std::string placeholder;
  pmk::file_temporary_name(placeholder);
  if (placeholder.empty()) return {};
  pmk::cFileName file_name(sound.file_name);
  const std::string path = placeholder + file_name.Extension();
  // The unique name was made as an empty file; with the extension added that one is not used.
  if (path != placeholder) pmk::file_erase(placeholder);
  pmk::cFileFlow flow(path, pmk::cnFileFlowReadWrite);
  const bool written =
      flow.CreateNew() && flow.Write(sound.data.data(), int32_t(sound.data.size())) && flow.Close();
  if (!written) {
    pmk::file_erase(path);
    return {};
  }
  return path;
}

}  // namespace app
