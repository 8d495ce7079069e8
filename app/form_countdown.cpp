/*
 * Edits the user's countdown: Fill loads the shared options into the controls, and Ok stores them
 * and has the host refresh the clock from them. The design's feature switches decide which parts
 * are visible and how high the window is, but hidden controls exist all the same and are filled
 * and stored like the others. A test writes the dialog's current values into the design's own
 * countdown, and RestoreAfterTest puts the earlier entry back. Ok therefore ends a running test
 * before it stores anything.
 */
#include "app/form_countdown.h"

#include <algorithm>
#include <mutex>

#include "app/com_clock_lock.h"

namespace app {

namespace {

// The month indexes the table, so it must be 1 to 12; the caller checks this first. By the leap
// rule 2000 has a 29 February and 1900 has not.
int days_in_month(int year, int month) {
  static constexpr int cnDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : cnDays[month - 1];
}

}  // namespace

platform::date_time_value countdown_shown_date(const pmk::rDate& stored, int year, const pmk::rDate& today) {
  // A stored day and month that form no date in the year must still open the dialog. The nearest real
  // date is shown: 29 February of a common year shows the 28th (the day the design's annual events
  // take then too); a month or day of 0 (the all-zero date of a first start, before a design gave its
  // defaults) shows today, and a year of 0 today's year. Nothing is stored from it unless OK.
  platform::date_time_value d;
  // The year comes from the caller and not from stored.year, because Fill may have taken it from
  // the design's event.
  d.year = year > 0 ? year : today.year;
  if (stored.month < 1 || stored.month > 12 || stored.day < 1) {
    d.month = today.month;
    d.day = today.day;
    return d;
  }
  d.month = stored.month;
  // A day below 1 was dealt with above, so just the upper end is limited: 31 April becomes the
  // 30th, and 29 February with the year 2025 the 28th.
  d.day = std::min(int(stored.day), days_in_month(d.year, d.month));
  return d;
}

TFormCDown::TFormCDown(rSoundDialogParts parts, TFormCDown** reference)
    : TSoundDialog(
          std::move(parts),
          [reference] {
            // Clears the caller's pointer to this dialog; the caller may pass null if it keeps
            // none.
            if (reference != nullptr) *reference = nullptr;
          },
          "Countdown", cnWidth,
          // A moved record keeps its reference to the host.
          cnHeight - (parts.host.Features().allow_cdowndlg_sound == 0 ? cnSoundBlockHeight : 0) -
              (parts.host.Features().allow_cdowndlg_cann == 0 ? cnAnnualHeight : 0)) {
  using platform::control_kind;
  const rDesignFeatures& f = mParts.host.Features();
  mUse = &Add(control_kind::check_box, "Set Countdown", {12, 52, 200, 72}, true);
  mNameLabel = &Add(control_kind::label, "Event Name", {12, 80, 360, 96});
  mName = &Add(control_kind::edit, {}, {12, 98, 360, 122});
  mDateLabel = &Add(control_kind::label, "Event Date", {12, 130, 226, 146});
  mDate = &Add(control_kind::date_picker, {}, {12, 148, 226, 172});
  mTimeLabel = &Add(control_kind::label, "Event Time", {236, 130, 360, 146});
  mTime = &Add(control_kind::time_picker, {}, {236, 148, 360, 172});
  std::int32_t y = 180;
  mAnnual =
      &Add(control_kind::check_box, "Countdown to the nearest approaching future year", {12, y, 360, y + 18});
  // Without the annual box y stays at 180, so the sound block starts at 182 instead of 202,
  // matching the 20 pixels taken off the window's height.
  if (f.allow_cdowndlg_cann != 0)
    y += cnAnnualHeight;
  else
    mAnnual->set_visible(false);
  AddSoundBlock(y + 2, {});
  const bool sound = f.allow_cdowndlg_sound != 0;
  // The sound controls are created even when the design does not allow them, so Fill, Enabling and
  // Ok can use them without null checks.
  for (platform::control* c : {mSoundLabel, mSoundBox, mBrowse, mKeepPlay, mPlayLoop}) c->set_visible(sound);
  // Uses the form's height and not cnHeight, so the buttons move up with missing parts: without
  // the sound block and the annual box the height asked for is 356 - 70 - 20 = 266.
  AddButtons(mForm->options().height - 50);
  mUse->set_visible(f.allow_cdowndlg_onoff != 0);
  mTest->set_visible(f.allow_cdowndlg_test != 0);

  mUse->on_change([this](platform::control& c) {
    // Fill calls Enabling itself at its end, so changes made while mUpdating is set can be ignored
    // here without moving the focus.
    if (mUpdating) return;
    Enabling();
    if (c.checked()) mForm->focus(*mDate);
  });
  mForm->set_key_preview([this](platform::key_code key, std::uint32_t) {
    if (key != platform::key_code::enter) return false;
    return EnterWalks({{mName, mDate}, {mDate, mTime}, {mTime, mOk}});
  });
}

void TFormCDown::Fill() {
  const rAppCommons& c = Commons();
  const rDesignFeatures& f = mParts.host.Features();
  mUse->set_checked(c.cdown_is != 0);
  mName->set_text(c.cdown_tx);

  // Stands in when the host has no clock view: 1 January 2000, midnight.
  pmk::rDate today{1, 1, 2000, 0};
  pmk::rTime now{};
  if (const cClockView* view = mParts.host.ClockView()) {
    today = view->ShownDate();
    now = view->ShownTime();
  }
  int year = c.cdown_dt.year;
  const dsn::rSkinClock* design = mParts.host.Design();
  if (f.allow_cdowndlg_annsync != 0 && design != nullptr && design->current_event != nullptr) {
    const dsn::rEventEntry& e = *design->current_event;
    year = e.date.year;
    double at_now = 0;
    // Moves an annual event on to the first year in which it is not yet past. With 10 March 2025
    // shown and an event of 5 March 2024, the years 2024 and 2025 fail and 2026 ends the search.
    // An event due at this very moment keeps its year.
    if (e.annual != 0 && dsn::date_time_serial(today, now, at_now)) {
      // Eight years always hold a 29 February, so the search ends.
      for (int n = 0; n < 8; ++n) {
        double when = 0;
        const pmk::rDate day{e.date.day, e.date.month, std::uint16_t(year), 0};
        if (dsn::date_time_serial(day, e.time, when) && when >= at_now) break;
        ++year;
      }
    }
  }
  platform::date_time_value d = countdown_shown_date(c.cdown_dt, year, today);
  mDate->set_date_time(d);
  // Starts from the picker's own value, so its date part stays as it is.
  platform::date_time_value t = mTime->date_time();
  t.hour = c.cdown_tm.hour;
  t.minute = c.cdown_tm.minute;
  t.second = c.cdown_tm.second;
  mTime->set_date_time(t);
  mAnnual->set_checked(c.use_cann != 0);
  mSoundBox->set_text(sound_path_shown(c.event_sf));
  mKeepPlay->set_checked(c.event_af != 0);
  mPlayLoop->set_checked(c.event_sl != 0);
  Enabling();
}

void TFormCDown::Shown() { mForm->focus(*mName); }

// The check box itself is not in the list, so the user can switch the countdown on again.
void TFormCDown::Enabling() {
  const bool on = mUse->checked();
  for (platform::control* ctl : {mNameLabel, mName, mDateLabel, mDate, mTimeLabel, mTime, mAnnual,
                                 mSoundLabel, mSoundBox, mBrowse, mKeepPlay, mPlayLoop, mTest})
    ctl->set_enabled(on);
}

void TFormCDown::Ok() {
  // A test's restore writes mSaved into the design, so the test has to end before the new options
  // are pushed there.
  EndTest(true);
  rAppCommons& c = Commons();
  c.cdown_is = mUse->checked() ? 1 : 0;
  c.cdown_tx = mName->text();
  c.event_sf = sound_path_stored(mSoundBox->text());
  c.event_af = mKeepPlay->checked() ? 1 : 0;
  c.event_sl = mPlayLoop->checked() ? 1 : 0;
  const platform::date_time_value& d = mDate->date_time();
  // The weekday stays as it was.
  c.cdown_dt.day = std::uint8_t(d.day);
  c.cdown_dt.month = std::uint8_t(d.month);
  c.cdown_dt.year = std::uint16_t(d.year);
  const platform::date_time_value& t = mTime->date_time();
  c.cdown_tm.hour = std::uint16_t(t.hour);
  c.cdown_tm.minute = std::uint16_t(t.minute);
  c.cdown_tm.second = std::uint16_t(t.second);
  c.use_cann = mAnnual->checked() ? 1 : 0;
  cHost& host = mParts.host;
  host.PushOptionsToDesign();
  // The countdown's events again from the new date, at once.
  host.DateChanged();
  host.RebuildTodayTasks();
  host.UpdateDesignState(true);
  host.RedrawClock();
}

TSoundDialog::rTestSound TFormCDown::BeginTest(dsn::rSkinClock& design, rAppCommons& c) {
  // The whole entry is saved before the first field changes, because RestoreAfterTest copies it
  // back as a whole.
  mSaved = design.own_countdown;
  dsn::rEventEntry& own = design.own_countdown;
  own.used = 1;
  own.name = mName->text();
  const platform::date_time_value& d = mDate->date_time();
  own.date.day = std::uint8_t(d.day);
  own.date.month = std::uint8_t(d.month);
  own.date.year = std::uint16_t(d.year);
  const platform::date_time_value& t = mTime->date_time();
  own.time.hour = std::uint16_t(t.hour);
  own.time.minute = std::uint16_t(t.minute);
  own.time.second = std::uint16_t(t.second);
  own.annual = mAnnual->checked() ? 1 : 0;
  design.design_state = dsn::phaseEvent;
  c.event_af = mKeepPlay->checked() ? 1 : 0;
  c.event_sl = mPlayLoop->checked() ? 1 : 0;
  return {c.event_sl != 0, false};
}

void TFormCDown::RestoreAfterTest(dsn::rSkinClock* design, rAppCommons&) {
  // The design may be gone by the time a test ends; then there is nothing to restore.
  if (design != nullptr) design->own_countdown = mSaved;
}

}  // namespace app
