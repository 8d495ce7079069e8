// The clock's information pop-up: the entries around "now" (countdown or count-up, the alarm, the
// current time) and the links for the common actions, in nine colour styles, shown in a pin pop-up
// beside the tray icon or the clock's information button. The main window fills the facts from the
// host and the design and gives the actions; this module builds the lists and keeps one pop-up open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/com_distance_text.h"
#include "app/form_popup_window.h"
#include "gui/nrv_jobs.h"

namespace app {

// What the pop-up shows, read from the host and the design by the caller. Times are days since
// 30 December 1899; formatted texts come from the design's own formats.
struct rInfoPopupFacts {
  bool has_design = false;
  std::string product_caption = "Dialora";
  std::string design_name;  // empty: none
  double shown = 0;         // the clock's shown date and time
  std::string now_text;     // the shown hour and minute as the design formats them
  std::string zone_label;   // non-empty while the zone shift is active and shown
  // Alarm.
  bool alarm_is = false;
  bool allow_custom_alarm = false;
  double alarm_time = 0;        // time of day, fraction of a day
  std::string alarm_time_text;  // with its seconds, as the design formats it
  std::string alarm_tx;
  // Countdown record.
  bool countdown_enabled = false;
  bool countdown_dynamic = false;
  bool countdown_annual = false;  // the record's own flag
  bool use_cann = false;
  std::int32_t event_count = 1;
  std::int32_t countdown_year = 0, countdown_month = 1, countdown_day = 1;
  double countdown_time = 0;  // time of day
  std::string countdown_title;
  bool allow_custom_countdown = false;
  std::function<std::string(std::int32_t year, std::int32_t month, std::int32_t day)> format_date;
  // State.
  bool rings = false;  // state query 3
  bool sound_playing = false;
};

// The host's operations the entries call.
struct rInfoPopupActions {
  std::function<void()> start_event, open_set_alarm, open_event_sound, open_calendar, open_set_countdown,
      stop_alarm, stop_sound;
};

// Fills fresh lists; false without a design (nothing is added then).
bool info_popup_fill(const rInfoPopupFacts& facts, const rInfoPopupActions& actions, cPopupStyles& styles,
                     cPopupEntries& entries);

// One information pop-up at a time: a request while one is open closes it and shows the new one only
// once the old window has gone (retried every 50 ms).
class cInfoPopup {
 public:
  cInfoPopup(std::function<rInfoPopupFacts()> facts, rInfoPopupActions actions);
  ~cInfoPopup();
  cInfoPopup(const cInfoPopup&) = delete;
  cInfoPopup& operator=(const cInfoPopup&) = delete;

  // The host's operation: x, y the anchor on the screen, mode the pointer's side (0..3).
  void Show(std::int32_t x, std::int32_t y, std::int32_t mode);
  TFormPinPopup* Window() const { return mWindow; }
  cPopupEntries* Entries() const { return mEntries.get(); }
  cPopupStyles* Styles() const { return mStyles.get(); }

 private:
  void Retry();

  std::function<rInfoPopupFacts()> mFacts;
  rInfoPopupActions mActions;
  std::unique_ptr<cPopupStyles> mStyles;
  std::unique_ptr<cPopupEntries> mEntries;
  TFormPinPopup* mWindow = nullptr;
  gui::TDelayed* mDelayed = nullptr;
  std::int32_t mX = 0, mY = 0, mMode = 0;
};

}  // namespace app
