// TFormCDown: the user's countdown (the first of the design's events): its name, date and time, whether
// it rolls to the nearest future year, and the event sound. The design decides through its switches
// which parts exist; a missing sound block makes the window 70 pixels lower, a missing annual box 20.
// Test shows the countdown reached on the clock until Test again or any way out. Modeless; the host
// keeps one.
#pragma once

#include <cstdint>
#include <string>

#include "app/form_alarm_shared.h"
#include "design/com_events.h"

namespace app {

class TFormCDown final : public TSoundDialog {
 public:
  static constexpr std::int32_t cnWidth = 372, cnHeight = 356;
  // How much lower the window is without the sound block and without the annual box.
  static constexpr std::int32_t cnSoundBlockHeight = 70, cnAnnualHeight = 20;

  TFormCDown(rSoundDialogParts parts, TFormCDown** reference);

  platform::control& UseCountdown() { return *mUse; }
  platform::control& NameBox() { return *mName; }
  platform::control& DatePicker() { return *mDate; }
  platform::control& TimePicker() { return *mTime; }
  platform::control& Annual() { return *mAnnual; }

 private:
  void Fill() override;
  void Shown() override;
  void Ok() override;
  rTestSound BeginTest(dsn::rSkinClock& design, rAppCommons& c) override;
  void RestoreAfterTest(dsn::rSkinClock* design, rAppCommons& c) override;
  void Enabling();

  platform::control* mUse = nullptr;
  platform::control* mNameLabel = nullptr;
  platform::control* mName = nullptr;
  platform::control* mDateLabel = nullptr;
  platform::control* mDate = nullptr;
  platform::control* mTimeLabel = nullptr;
  platform::control* mTime = nullptr;
  platform::control* mAnnual = nullptr;
  // What a test changed, as it was before.
  dsn::rEventEntry mSaved;
};

// The date the date picker shows for a stored day and month in a year: the day itself when the year
// has it; otherwise the nearest real date (see the definition).
platform::date_time_value countdown_shown_date(const pmk::rDate& stored, int year, const pmk::rDate& today);

}  // namespace app
