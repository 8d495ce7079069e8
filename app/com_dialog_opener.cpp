/*
 * Opens, reuses and frees the clock's dialogs and gathers the facts its information pop-up shows.
 * Attach stores the main window and wires the pop-up to it; until then Open returns 0 and
 * OpenCalendar does nothing. Settings, About and the calendar each have a slot filled on request,
 * and their close handlers hand that slot to FreeLater, which parks the dialog in mGoing until a
 * posted task drops it. The sound dialogs are left to mSound.
 */
#include "app/com_dialog_opener.h"

#include "app/com_calendar_view.h"
#include "app/form_about.h"
#include "app/form_calendar.h"
#include "app/form_settings.h"
#include "design/com_events.h"
#include "design/com_skins_model.h"
#include "platform/window_system.h"

namespace app {

namespace {

// The part of a day since midnight, milliseconds ignored: 06:30:00 gives 23400 / 86400, about
// 0.2708.
double time_fraction(const pmk::rTime& t) { return (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0; }

}  // namespace

rInfoPopupFacts info_popup_facts(const cHost& host, const cClock* control, std::string_view product_caption) {
  rInfoPopupFacts f;
  dsn::rSkinClock* d = host.Design();
  f.has_design = d != nullptr;
  // Without a design the remaining facts keep their defaults, so a reader has to check has_design
  // first.
  if (d == nullptr) return f;
  const rAppCommons& c = host.Commons();
  const rDesignFeatures& features = host.Features();
  f.product_caption = std::string(product_caption);
  f.design_name = d->settings.clock_name;

  pmk::rDate date{};
  pmk::rTime time{};
  if (control != nullptr) {
    date = control->ShownDate();
    time = control->ShownTime();
  } else {
    pmk::date_today(date);
    pmk::time_now(time);
  }
  // Cleared so that f.shown falls on a whole second.
  time.millisecond = 0;
  dsn::date_time_serial(date, time, f.shown);
  f.now_text = d->FormatTime(time.hour, time.minute, 0, false);
  // The label needs both conditions: zone_active tells that the design shows a zone, tz_using that
  // the user has the option on. The const_cast serves only to read the flag.
  if (control != nullptr && const_cast<cClock*>(control)->Tick().zone_active && c.tz_using != 0)
    f.zone_label = c.tz_label;

  f.alarm_is = c.alarm_is != 0;
  f.allow_custom_alarm = features.allow_custom_alarm != 0;
  f.alarm_time = time_fraction(c.alarm_tm);
  f.alarm_time_text = d->FormatTime(c.alarm_tm.hour, c.alarm_tm.minute, c.alarm_tm.second, false);
  f.alarm_tx = c.alarm_tx;

  // The design's own countdown stands in when no event is current, so every countdown fact below
  // comes from one and the same entry.
  const dsn::rEventEntry& e = d->current_event != nullptr ? *d->current_event : d->own_countdown;
  f.countdown_enabled = e.used != 0;
  // A countdown offers its event sound dialog when the design lets the user choose that sound.
  f.countdown_dynamic = d->settings.cdown_ev_sound != 0;
  f.countdown_annual = e.annual != 0;
  f.use_cann = c.use_cann != 0;
  f.event_count = std::int32_t(d->events.Count());
  f.countdown_year = e.date.year, f.countdown_month = e.date.month, f.countdown_day = e.date.day;
  f.countdown_time = time_fraction(e.time);
  f.countdown_title = e.name;
  f.allow_custom_countdown = features.allow_custom_cdown != 0;
  // Holds the bare design pointer, so the facts must not be used for formatting after that design
  // is gone.
  f.format_date = [d](std::int32_t year, std::int32_t month, std::int32_t day) {
    return d->FormatDate(year, month, day);
  };
  f.rings = d->StateQuery(3);
  f.sound_playing = host.SoundPlaying();
  return f;
}

cFormDialogs::cFormDialogs() = default;

cFormDialogs::~cFormDialogs() { Release(); }

void cFormDialogs::Attach(cMainWindow& window) {
  mWindow = &window;
  rInfoPopupActions actions;
  actions.start_event = [&window] { window.Host().StartEvent(); };
  actions.open_set_alarm = [&window] { window.OpenSetAlarm(); };
  actions.open_event_sound = [&window] { window.OpenEventSound(); };
  actions.open_calendar = [&window] { window.OpenCalendar(); };
  actions.open_set_countdown = [&window] { window.OpenSetCountdown(); };
  actions.stop_alarm = [&window] { window.Host().StopAlarm(); };
  actions.stop_sound = [&window] { window.Host().StopSound(); };
  // The facts come through a callback rather than as a copy, so each call reads the host and
  // control as they are then. Both lambda sets hold the window by reference.
  mInfo = std::make_unique<cInfoPopup>(
      [&window] {
        return info_popup_facts(window.Host(), window.Control(), window.Identity().product_caption);
      },
      std::move(actions));
}

template <typename T>
void cFormDialogs::FreeLater(std::unique_ptr<T>& slot) {
  // The dialog leaves its slot at once (a request meanwhile opens a new one); the old one is freed
  // outside its own handlers.
  std::shared_ptr<T> going(slot.release());
  // The list holds shared_ptr<void>, which still deletes each dialog as its real type, so one list
  // serves all kinds.
  mGoing.push_back(going);
  platform::current_window_system().post(
      [alive = std::weak_ptr<bool>(mAlive), self = this, raw = going.get()] {
        // The task may run after the opener is destroyed; mAlive has then expired and self must
        // not be touched. The raw pointer is only compared, never followed, so a list already
        // emptied by Release does no harm.
        if (alive.expired()) return;
        std::erase_if(self->mGoing, [raw](const std::shared_ptr<void>& p) { return p.get() == raw; });
      });
}

// Closing comes first because a close handler may move its dialog into mGoing, which is cleared
// next; the resets then free whatever is still in its slot.
void cFormDialogs::Release() {
  CloseAll();
  mGoing.clear();
  mInfo.reset();
  mCalendar.reset();
  mAbout.reset();
  mSettings.reset();
}

platform::window_id cFormDialogs::Open(eDialog dialog, bool simple, platform::point at, platform::point) {
  if (mWindow == nullptr) return 0;
  cHost& host = mWindow->Host();
  const rAppIdentity& id = mWindow->Identity();
  const auto window_of = [](platform::form& f) -> platform::window_id {
    return f.view() != nullptr ? f.view()->window() : 0;
  };
  switch (dialog) {
    case eDialog::settings:
      // The kind and position count only when the slot is empty: a request for the simple form
      // while the full one is open shows the full one.
      if (!mSettings) {
        mSettings = std::make_unique<cFormSettings>(simple ? eSettingsKind::simple : eSettingsKind::full,
                                                    mWindow->SettingsHost(), at.x, at.y);
        mSettings->on_closed = [this] { FreeLater(mSettings); };
      }
      mSettings->Show();
      return window_of(mSettings->Form());
    case eDialog::about:
      if (!mAbout) {
        mAbout = std::make_unique<cFormAbout>(simple ? eAboutKind::simple : eAboutKind::full, at.x, at.y,
                                              host.Design());
        mAbout->on_closed = [this] { FreeLater(mAbout); };
      }
      mAbout->Show();
      return window_of(mAbout->Form());
    case eDialog::set_alarm:
      return window_of(
          mSound.OpenAlarm({host, id.app_folder, nullptr, at.x, at.y, id.product_title_version}).Form());
    case eDialog::set_countdown:
      return window_of(
          mSound.OpenCountdown({host, id.app_folder, nullptr, at.x, at.y, id.product_title_version}).Form());
    case eDialog::event_sound:
      return window_of(
          mSound.OpenEvent({host, id.app_folder, nullptr, at.x, at.y, id.product_title_version}).Form());
    // No dialog is opened for this one here; the caller gets 0.
    case eDialog::exit_confirm:
      break;
  }
  return 0;
}

void cFormDialogs::ShowInfoPopup(std::int32_t x, std::int32_t y, std::int32_t mode) {
  if (mInfo) mInfo->Show(x, y, mode);
}

// The pop-up object lives from Attach to Release, so its window, not the pointer, tells whether it
// is open.
bool cFormDialogs::InfoPopupOpen() const { return mInfo && mInfo->Window() != nullptr; }

void cFormDialogs::CloseInfoPopup() {
  if (mInfo && mInfo->Window() != nullptr) mInfo->Window()->Close();
}

void cFormDialogs::OpenCalendar() {
  if (mWindow == nullptr) return;
  if (!mCalendar) {
    dsn::rSkinClock* d = mWindow->Host().Design();
    // The calendar gets the event list of the design present now, or null without one; a later
    // call with the calendar still open does not pass it again.
    mCalendar = std::make_unique<cFormCalendar>(
        mWindow->Host().Commons(), d != nullptr ? &d->events : nullptr, static_cast<cCalViewHost&>(*this));
    mCalendar->Form().on_close([this](platform::form&) { FreeLater(mCalendar); });
  }
  mCalendar->Show();
}

void cFormDialogs::RefreshCalendar() {
  if (mCalendar) mCalendar->Changed();
}

void cFormDialogs::RefreshOpenDialogs() {
  mSound.ApplySkinColours();
  if (mSettings) mSettings->ApplyColors();
}

void cFormDialogs::CloseAll() {
  CloseInfoPopup();
  mSound.CloseAll();
  if (mSettings) mSettings->Close();
  if (mAbout) mAbout->Close();
  if (mCalendar) mCalendar->Form().close(platform::modal_result::cancel);
}

void cFormDialogs::Today(std::int32_t& year, std::int32_t& month, std::int32_t& day) const {
  pmk::rDate date{};
  pmk::date_today(date);
  // The clock's shown date replaces the system date, so with a zone chosen the calendar marks the
  // same day as the clock, even across midnight.
  if (mWindow != nullptr && mWindow->Control() != nullptr) date = mWindow->Control()->ShownDate();
  year = date.year, month = date.month, day = date.day;
}

}  // namespace app
