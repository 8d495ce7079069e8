// The host's slots, design loading with the feature switches and the first-run countdown, and the
// display options into and out of the design. Events, tasks and sounds: com_host_events.cpp.
#include "app/com_host.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/com_clock_lock.h"
#include "app/com_dwm.h"
#include "app/com_host_adapters.h"
#include "framework/pmk_file_system.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_resources.h"
#include "gui/nrv_commons.h"
#include "platform/clock.h"
#include "platform/desktop_ui.h"
#include "platform/forms.h"
#include "platform/window_system.h"

namespace app {

namespace {

// Holds the design's own lock for a scope.
class cDesignHold {
 public:
  explicit cDesignHold(dsn::rSkinObject& design) : design_(design) { design_.Lock(); }
  ~cDesignHold() { design_.Unlock(); }
  cDesignHold(const cDesignHold&) = delete;
  cDesignHold& operator=(const cDesignHold&) = delete;

 private:
  // Only a reference: the design must outlive the hold, because the destructor unlocks it.
  dsn::rSkinObject& design_;
};

// False when the entry is missing, is of another kind or has no element that yields a number, so
// callers can tell an undefined switch from one set to 0.
bool named_number(const dsn::rSkinClock& design, std::string_view name, double& value) {
  const dsn::rDrawEntry* e = design.FindResource(name);
  return e != nullptr && e->kind == dsn::kindNamedValue && e->element && e->element->NumberValue(value);
}

// Named values are immutable elements: a new value is a new element in the same entry.
void set_named_number(dsn::rSkinClock& design, std::string_view name, double value) {
  dsn::rDrawEntry* e = design.FindResource(name);
  if (e == nullptr || e->kind != dsn::kindNamedValue) return;
  e->element = std::make_unique<dsn::rObjNamedValue>(true, value, std::string());
  e->element_flag = 1;
}

// A colour variable: the entry of that name and kind anywhere in the design's layers.
dsn::rDrawEntry* colour_entry(const dsn::rSkinClock& design, std::string_view name, uint8_t kind) {
  dsn::rDrawEntry* e = design.FindEntryByName(name);
  return e != nullptr && e->kind == kind ? e : nullptr;
}

// Milliseconds are left out, so times that differ only in them count as equal and cause no change.
bool same_time(const pmk::rTime& a, const pmk::rTime& b) {
  return a.hour == b.hour && a.minute == b.minute && a.second == b.second;
}

// The weekday takes part: the same day with another weekday counts as a different date.
bool same_date(const pmk::rDate& a, const pmk::rDate& b) {
  return a.day == b.day && a.month == b.month && a.year == b.year && a.weekday == b.weekday;
}

// Converts the setting to the design's type before comparing, so a value is written only when the
// stored form would differ. The flag is only ever raised, which lets one variable gather the
// result of a whole series of pushes.
template <class T, class U>
void push(T& design_value, const U& setting, bool& changed) {
  if (design_value == T(setting)) return;
  design_value = T(setting);
  changed = true;
}

// The setting's colour into a colour variable; the mode switch tells whether it is the design's own.
void push_colour(dsn::rSkinClock& design, std::string_view name, uint8_t kind, uint32_t colour, uint32_t own,
                 std::string_view mode_name, bool& changed) {
  dsn::rDrawEntry* e = colour_entry(design, name, kind);
  // A colour of 0 means that no colour is set, so the design keeps its own. An equal colour
  // returns here too and leaves the mode switch as it was.
  if (e == nullptr || colour == 0 || e->color == colour) return;
  e->color = colour;
  // The switch becomes 1 when the new colour is the design's own and 0 for any other. The shadow
  // colours pass an empty name because they have no such switch.
  if (!mode_name.empty()) set_named_number(design, mode_name, colour == own ? 1 : 0);
  changed = true;
}

// The display switches of the settings and the design's settings they show as.
// clang-format off
#define APP_DISPLAY_SWITCHES(X)                                                                  \
  X(prevbtns, use_bt_view) X(smoothsh, use_smooth_hands) X(smoothal, use_smooth_alarm)           \
  X(info_btn, use_info_button) X(sh_date, use_date) X(sh_shand, use_second) X(sh_ampm, use_ampm) \
  X(sh_d1324, use_1324_view) X(sh_dtime, use_digits) X(sh_24hrs, use_24_view)                    \
  X(sh_binfo, use_info_text) X(sh_climg, use_clock_image) X(alarm_is, alarm_used) X(tz_usetz, use_tzone)
// clang-format on

}  // namespace

// Both readers start with the defaults for a loaded design and can be replaced afterwards. The
// shared pointer holds the host's address for callbacks that may run after the host has gone.
cHost::cHost(rParts parts)
    : design_sound(read_embedded_sound),
      event_group(event_element_group),
      mParts(std::move(parts)),
      mAlive(std::make_shared<cHost*>(this)) {}

// Emptied first, so that a callback which still holds the shared pointer finds null instead of a
// dying host.
cHost::~cHost() { *mAlive = nullptr; }

platform::desktop_ui& cHost::Ui() const {
  return mParts.ui != nullptr ? *mParts.ui : platform::current_desktop_ui();
}

void cHost::SetClockView(cClockView* view) {
  mView = view;
  // The view gets null when no design is loaded yet; LoadDesign points it at the design later.
  if (mView != nullptr) mView->SetDesign(mDesign.get());
}

// False without a clock view, or when the view's date and time do not convert to a serial number.
// In the second case both outputs have already been written, so callers must go by the result.
bool cHost::ShownMoment(pmk::rDate& date, pmk::rTime& time) const {
  if (mView == nullptr) return false;
  date = mView->ShownDate();
  time = mView->ShownTime();
  // Cut to whole seconds, the precision at which the other moments in this code are compared.
  time.millisecond = 0;
  double serial = 0;
  return dsn::date_time_serial(date, time, serial);
}

void cHost::ShowClock() {
  // The flag decides, not the window: while it is non-zero, further calls do nothing.
  if (mParts.commons.is_visib != 0) return;
  mParts.commons.is_visib = 1;
  mParts.windows.ShowClockWindow();
}

void cHost::RedrawClock() {
  if (mView == nullptr) return;
  mView->InvalidateBack();
  mView->InvalidateHands();
  mView->InvalidateControls();
}

void cHost::DateChanged() {
  if (!mDesign) return;
  pmk::rDate date{};
  pmk::rTime time{};
  const bool shown = ShownMoment(date, time);
  // A null date tells the builder that no moment is shown; the calendar is refreshed either way.
  mDesign->BuildEvents(shown ? &date : nullptr);
  mParts.windows.RefreshCalendar();
}

void cHost::RebuildTodayTasks() {
  // The lock is taken here, hence the false passed for the lock argument below.
  std::lock_guard<rnd::TMutexLock> hold(gClockLock);
  BuildDayTasks(mParts.tasks.mDay, mParts.tasks.mMonth, 0, false, mParts.tasks.mYear);
}

void cHost::SetTickInterval(int32_t value) {
  // Clamping before the subtraction keeps the unsigned result from wrapping: 0 gives 125 ms, 40
  // gives 85, and 300 is cut to 100 and gives 25.
  if (mView != nullptr) mView->SetTickInterval(uint32_t(125 - std::clamp(value, 0, 100)));
}

void cHost::ApplyFlip3DPolicy(gui::tWindow window) {
  // Mode 1 is policy value 0, so the window returns to the default even when the option is off and
  // the second call is skipped.
  dwm_set_flip3d_policy(window, 1);
  if (mParts.commons.isinflip != 0)
    dwm_set_flip3d_policy(window, dwm_flip3d_mode(true, mParts.commons.clockpos));
}

// The order matters: the view is detached and the tasks, which refer to the design's events, are
// cleared before the design is destroyed. All of that happens under the clock lock.
void cHost::FreeClockParts() {
  StopSound();
  std::lock_guard<rnd::TMutexLock> hold(gClockLock);
  if (mView != nullptr) mView->SetDesign(nullptr);
  mHasGroup = false;
  mCurrentTitle.clear();
  mParts.tasks.Clear();
  mDesign.reset();
}

void cHost::NextEventGroup(bool callback) {
  if (!mDesign) return;
  const dsn::cEventGroups& groups = mDesign->event_groups;
  if (groups.Count() == 0) return;
  const dsn::rEventGroup* current = CurrentGroup();
  // Stays 0 when there is no current group or its id is no longer in the list, so the rotation
  // starts at the first group. With three groups, index 0 leads to 1 and index 2 back to 0.
  uint32_t next = 0;
  for (uint32_t i = 0; i < groups.Count(); ++i)
    if (groups.Get(i) == current) next = i + 1 < groups.Count() ? i + 1 : 0;
  mHasGroup = true;
  // The id is kept rather than the pointer, because CurrentGroup looks the group up again after
  // the list is rebuilt.
  mCurrentGroupId = groups.Get(next)->id;
  UpdateDesignState(true);
  // The countdown spans follow the new group's event now, not at the next second's frame.
  mDesign->UpdateCountdown(true);
  if (callback && mDesign->on_change) mDesign->on_change(this);
  // Counted even when a single group follows itself; a design without groups returns earlier and
  // is not counted.
  ++mGroupRestarts;
}

// --- loading

void cHost::ReadFeatures() {
  // Back to the initial values first, so that a switch the new design does not define is not
  // inherited from the previous design.
  mFeatures = rDesignFeatures{};
  double value = 0;
// The number is truncated before the test: 0.9 and -0.5 switch a feature off, 1.5 and -1 switch it
// on.
#define APP_FEATURE_READ(name, initial) \
  if (named_number(*mDesign, #name, value)) mFeatures.name = std::trunc(value) != 0 ? 1 : 0;
  APP_DESIGN_FEATURES(APP_FEATURE_READ)
#undef APP_FEATURE_READ
}

// Points the design's own countdown at its next occurrence, once, if the design asks for it. It
// needs the features already read, and must run before the events are built so that they see the
// new record.
void cHost::FirstRunNewYear() {
  if (mFeatures.allow_cdown_newyear_1strun == 0 || mParts.commons.str_nwyr != 0) return;
  // Set before the search, so the attempt is not repeated even when no suitable year is found.
  mParts.commons.str_nwyr = 1;
  pmk::rDate date{};
  pmk::rTime time{};
  if (!ShownMoment(date, time)) {
    // Without a shown moment the system's local time serves as the starting point.
    const platform::calendar_time now = platform::current_clock().local_now();
    date = pmk::rDate{now.day, now.month, now.year, 0};
    time = pmk::rTime{now.hour, now.minute, now.second, 0};
  }
  double now = 0;
  if (!dsn::date_time_serial(date, time, now)) return;
  dsn::rEventEntry& record = mDesign->own_countdown;
  // A day that some years lack (29 February) is looked for in the next years; four of them always hold it.
  for (int32_t year = date.year; year <= date.year + 8; ++year) {
    double when = 0;
    pmk::rDate day = record.date;
    day.year = uint16_t(year);
    // A record of 1 January 00:00 seen on 15 May 2024 has passed for 2024, so 2025 is taken. A
    // moment equal to now still counts. The trial date is a copy, so the record stays untouched
    // until a year fits.
    if (!dsn::date_time_serial(day, record.time, when) || when < now) continue;
    record.used = 1;
    // The year is fixed from here on, so the countdown no longer repeats.
    record.annual = 0;
    record.date.year = uint16_t(year);
    record.name = platform::translate_caption("Happy New Year ") + std::to_string(year);
    return;
  }
}

bool cHost::LoadDesign(const std::string* name, pmk::cFlow* stream) {
  // The stream takes precedence over the name. With neither, the size stays -1 and no wait form
  // appears; a design of exactly 3000000 bytes does not show it either.
  int64_t size = -1;
  if (stream != nullptr)
    size = stream->Size();
  else if (name != nullptr)
    size = pmk::file_size_by_name(*name);
  const bool wait = size > cnWaitFormBytes;
  if (wait) mParts.wait_form.Show("    Loading " + mParts.product_caption + " ... ");
  // The loader runs before the clock lock is taken, so the old design can go on ticking meanwhile.
  rDesignLoadResult job = mParts.loader.Run(name, stream, cnDesignHeader);
  if (wait) mParts.wait_form.Release();
  // Nothing of the host has changed up to this point, which is how a failed load keeps the
  // previous design.
  if (job.state != 3 || !job.design) return false;

  std::lock_guard<rnd::TMutexLock> hold(gClockLock);
  mPlacement.reset();
  mHasGroup = false;
  mCurrentTitle.clear();
  // The day's tasks refer to the old design's events, and the clock control to the old design: both
  // are let go with it, before the question below runs a modal loop in which the tick goes on.
  mParts.tasks.Clear();
  // Dated to no day, so that the next tick plans the day again if nothing below does.
  mParts.tasks.SetDate(0, 0, 0);
  mDesign = std::move(job.design);
  // The assignment above destroyed the old design, so the view is given the new one at once, still
  // under the lock.
  if (mView != nullptr) mView->SetDesign(mDesign.get());

  // mPlacement was reset above, so Placement() returns null for a design that carries no clock
  // state.
  if (const dsn::rClockState* state = mDesign->ClockState()) {
    mPlacement = std::make_unique<dsn::rClockState>();
    mPlacement->Assign(state);
  }
  // Web pictures arrive on their loaders' threads: the callback only hands the redraw to the main loop,
  // where a host that is gone by then is noticed.
  mDesign->on_change = [alive = std::weak_ptr<cHost*>(mAlive)](void*) {
    platform::current_window_system().post([alive] {
      if (const std::shared_ptr<cHost*> host = alive.lock(); host && *host != nullptr) (*host)->RedrawClock();
    });
  };
  mDesign->AfterLoad();

  rAppCommons& commons = mParts.commons;
  if (mDesign->NeedsWebImages()) {
    if (commons.ask_down != 0) {
      bool ask = true;
      // The check box starts ticked and its final state decides whether the question comes again.
      // Any answer other than yes counts as a refusal, and the stored answer applies to later
      // designs once asking is off.
      const platform::message_answer answer = gui::message_dialog_with_check(
          Ui(),
          mParts.product_caption + " needs download images from web.   \r\n" +
              "Will you allow internet connection for that ?   ",
          platform::message_kind::information, platform::message_buttons::yes_no, ask);
      commons.ask_down = ask ? 1 : 0;
      commons.yes_down = answer == platform::message_answer::yes ? 1 : 0;
    }
    if (commons.yes_down != 0) mDesign->AllowWebImages(true);
  }

  // The switches come first because the first-run countdown depends on one of them, and both
  // precede the building of events.
  ReadFeatures();
  FirstRunNewYear();

  pmk::rDate date{};
  pmk::rTime time{};
  const bool shown = ShownMoment(date, time);
  mDesign->BuildEvents(shown ? &date : nullptr);
  mDesign->BuildEventGroups();
  // An empty group list gives null here, and the host then stays without a current group.
  if (const dsn::rEventGroup* first = mDesign->event_groups.Get(0)) {
    mHasGroup = true;
    mCurrentGroupId = first->id;
  }
  // Set a second time, now that the design's events and groups exist.
  if (mView != nullptr) mView->SetDesign(mDesign.get());
  // The cleared list is planned again for the new design's events.
  if (shown) BuildDayTasks(date.day, date.month, 0, false, date.year);
  return true;
}

bool cHost::LoadEmbeddedDesign() {
  const pmk::rResourceEntry* entry = pmk::resource_find(cnEmbeddedDesign);
  if (entry == nullptr) return false;
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(entry->data, entry->size);
  // An open that fails is raised inside the guard, so the caller sees false rather than an
  // exception.
  if (!pmk::guarded(this, [&] {
        if (!flow.Open()) pmk::error_raise(pmk::errRunTime, "{Open}");
      }))
    return false;
  return LoadDesign(nullptr, &flow);
}

// --- display options

bool cHost::PushOptionsToDesign() {
  if (!mDesign) return false;
  // Held to the end, so that nobody who takes the design's lock sees half of the options applied.
  cDesignHold hold(*mDesign);
  const rAppCommons& c = mParts.commons;
  dsn::rClockSettings& s = mDesign->settings;
  dsn::rEventEntry& own = mDesign->own_countdown;
  bool changed = false;
// Any non-zero option is normalised to 1 before the comparison, so 2 in the settings and 1 in the
// design are no change.
#define APP_PUSH_SWITCH(key, field) push(s.field, c.key != 0 ? 1 : 0, changed);
  APP_DISPLAY_SWITCHES(APP_PUSH_SWITCH)
#undef APP_PUSH_SWITCH
  push(s.alarm_text, c.alarm_tx, changed);
  if (!same_time(s.alarm_time, c.alarm_tm)) {
    s.alarm_time = c.alarm_tm;
    changed = true;
  }
  if (own.annual != (c.use_cann != 0 ? 1 : 0)) {
    own.annual = c.use_cann != 0 ? 1 : 0;
    changed = true;
    DateChanged();
  }
  push(own.used, c.cdown_is != 0 ? 1 : 0, changed);
  push(own.name, c.cdown_tx, changed);
  if (!same_date(own.date, c.cdown_dt)) {
    own.date = c.cdown_dt;
    changed = true;
  }
  if (!same_time(own.time, c.cdown_tm)) {
    own.time = c.cdown_tm;
    changed = true;
  }
  // With the time zone off, the design gets an empty text while the label stays in the settings.
  push(mDesign->time_zone_text, c.tz_using != 0 ? c.tz_label : std::string(), changed);
  double shown = 0;
  // Applies only to a design that defines this number. Since the comparison is with exactly 1 or
  // 0, a design value of 2 with the option on is rewritten to 1.
  if (named_number(*mDesign, "iftrue_Show_Clock", shown) && shown != (c.sh_curtm != 0 ? 1.0 : 0.0)) {
    set_named_number(*mDesign, "iftrue_Show_Clock", c.sh_curtm != 0 ? 1.0 : 0.0);
    changed = true;
  }
  // The alarm and event texts share one colour setting; a variable the design lacks is skipped.
  push_colour(*mDesign, "alarm_text_color", dsn::kindTextColor, c.color_tx, mOwnTextColour, "alarm_text_mode",
              changed);
  push_colour(*mDesign, "event_text_color", dsn::kindTextColor, c.color_tx, mOwnTextColour, "event_text_mode",
              changed);
  push_colour(*mDesign, "alarm_shadow_color", dsn::kindShadowColor, c.color_sh, mOwnShadowColour, {},
              changed);
  push_colour(*mDesign, "event_shadow_color", dsn::kindShadowColor, c.color_sh, mOwnShadowColour, {},
              changed);
  return changed;
}

void cHost::PullOptionsFromDesign() {
  if (!mDesign) return;
  cDesignHold hold(*mDesign);
  rAppCommons& c = mParts.commons;
  const dsn::rClockSettings& s = mDesign->settings;
  const dsn::rEventEntry& own = mDesign->own_countdown;
// Uses the same list as the push, so each option is read from the very field it is written to.
#define APP_PULL_SWITCH(key, field) c.key = s.field != 0 ? 1 : 0;
  APP_DISPLAY_SWITCHES(APP_PULL_SWITCH)
#undef APP_PULL_SWITCH
  c.alarm_tx = s.alarm_text;
  c.alarm_tm = s.alarm_time;
  c.use_cann = own.annual != 0 ? 1 : 0;
  c.cdown_is = own.used != 0 ? 1 : 0;
  c.cdown_tx = own.name;
  c.cdown_dt = own.date;
  c.cdown_tm = own.time;
  c.tz_label = mDesign->time_zone_text;
  double shown = 0;
  // A design that does not define the number switches the option off.
  c.sh_curtm = named_number(*mDesign, "iftrue_Show_Clock", shown) && shown != 0 ? 1 : 0;
  // The alarm's colour is preferred and the event's is the fallback. With neither, the setting
  // keeps its colour; the shadow below follows the same rule.
  const dsn::rDrawEntry* text = colour_entry(*mDesign, "alarm_text_color", dsn::kindTextColor);
  if (text == nullptr) text = colour_entry(*mDesign, "event_text_color", dsn::kindTextColor);
  if (text != nullptr) c.color_tx = text->color;
  const dsn::rDrawEntry* shadow = colour_entry(*mDesign, "alarm_shadow_color", dsn::kindShadowColor);
  if (shadow == nullptr) shadow = colour_entry(*mDesign, "event_shadow_color", dsn::kindShadowColor);
  if (shadow != nullptr) c.color_sh = shadow->color;
}

// Remembers the design's own colours, then puts the settings' colours over them. The reading has
// to come first, because afterwards the entries hold the replaced colours.
void cHost::ApplyDesignColours() {
  if (!mDesign) return;
  const rAppCommons& c = mParts.commons;
  // Once per run: what a later design or a replaced variable shows is not the design's own colour.
  for (const char* name : {"alarm_text_color", "event_text_color"}) {
    const dsn::rDrawEntry* e = colour_entry(*mDesign, name, dsn::kindTextColor);
    // The first variable found wins: the event's colour is taken only when the design has no alarm
    // colour.
    if (e == nullptr || mOwnTextSeen) continue;
    mOwnTextColour = e->color;
    mOwnTextSeen = true;
  }
  for (const char* name : {"alarm_shadow_color", "event_shadow_color"}) {
    const dsn::rDrawEntry* e = colour_entry(*mDesign, name, dsn::kindShadowColor);
    if (e == nullptr || mOwnShadowSeen) continue;
    mOwnShadowColour = e->color;
    mOwnShadowSeen = true;
  }
  // Needed only as an argument for the pushes; this method reports no change to its caller.
  bool changed = false;
  push_colour(*mDesign, "alarm_text_color", dsn::kindTextColor, c.color_tx, mOwnTextColour, "alarm_text_mode",
              changed);
  push_colour(*mDesign, "event_text_color", dsn::kindTextColor, c.color_tx, mOwnTextColour, "event_text_mode",
              changed);
  push_colour(*mDesign, "alarm_shadow_color", dsn::kindShadowColor, c.color_sh, mOwnShadowColour, {},
              changed);
  push_colour(*mDesign, "event_shadow_color", dsn::kindShadowColor, c.color_sh, mOwnShadowColour, {},
              changed);
}

}  // namespace app
