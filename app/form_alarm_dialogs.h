// The main window's part in the sound dialogs: one reference per dialog (each cleared when its dialog
// closes), opening or bringing to the front, and what the host asks of them (Stop Alarm ending their
// tests, a new dialog skin, closing them all on exit).
//
//   cSoundDialogs dialogs;
//   dialogs.OpenAlarm({host, id.app_folder, nullptr, x, y, id.product_title_version});
//   bool StopAlarmTestSound() override { return dialogs.StopAlarmTestSound(); }
#pragma once

#include <array>
#include <utility>

#include "app/form_alarm.h"
#include "app/form_countdown.h"
#include "app/form_event_sound.h"

namespace app {

class cSoundDialogs {
 public:
  cSoundDialogs() = default;
  ~cSoundDialogs() { CloseAll(); }
  cSoundDialogs(const cSoundDialogs&) = delete;
  cSoundDialogs& operator=(const cSoundDialogs&) = delete;

  TFormAlarm& OpenAlarm(rSoundDialogParts parts) { return *open_sound_dialog(mAlarm, std::move(parts)); }
  TFormCDown& OpenCountdown(rSoundDialogParts parts) {
    return *open_sound_dialog(mCountdown, std::move(parts));
  }
  TFormEvent& OpenEvent(rSoundDialogParts parts) { return *open_sound_dialog(mEvent, std::move(parts)); }
  TFormAlarm* Alarm() const { return mAlarm; }
  TFormCDown* Countdown() const { return mCountdown; }
  TFormEvent* Event() const { return mEvent; }
  bool NothingOpen() const { return mAlarm == nullptr && mCountdown == nullptr && mEvent == nullptr; }

  // Ends the alarm dialog's test and its sound; true when one was running.
  bool StopAlarmTestSound() { return EndTestOf(mAlarm); }
  // The same for the countdown and the event sound dialogs (both test the event state).
  bool StopCountdownTestSound() {
    const bool countdown = EndTestOf(mCountdown);
    const bool event = EndTestOf(mEvent);
    return countdown || event;
  }
  void ApplySkinColours() {
    for (TSoundDialog* d : All())
      if (d != nullptr) d->ApplySkinColours();
  }
  // Closes every open dialog (each ends its test and frees itself once the loop runs again).
  void CloseAll() {
    for (TSoundDialog* d : All())
      if (d != nullptr) d->Form().close(platform::modal_result::cancel);
  }

 private:
  static bool EndTestOf(TSoundDialog* d) {
    if (d == nullptr || !d->Testing()) return false;
    d->EndTest(true);
    return true;
  }
  std::array<TSoundDialog*, 3> All() const { return {mAlarm, mCountdown, mEvent}; }

  TFormAlarm* mAlarm = nullptr;
  TFormCDown* mCountdown = nullptr;
  TFormEvent* mEvent = nullptr;
};

}  // namespace app
