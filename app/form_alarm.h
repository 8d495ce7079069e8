// TFormAlarm: the one-shot alarm's dialog. Whether the alarm is armed, its time of day (typed, or "Now
// Plus" hours, minutes or seconds from the shown time, following the clock every 50 ms), its text, its
// sound with the keep-playing and loop options and whether it uses the design's event animation; Test
// rings it on the clock until Test again or any way out of the dialog. Modeless; the host keeps one.
//
//   TFormAlarm* alarm = nullptr;                     // the host's reference
//   open_sound_dialog(alarm, {host, app_folder});    // a second call brings it to the front
#pragma once

#include <cstdint>
#include <string>

#include "app/form_alarm_shared.h"
#include "design/com_skins_model.h"

namespace app {

class TFormAlarm final : public TSoundDialog {
 public:
  // Client size.
  static constexpr std::int32_t cnWidth = 372, cnHeight = 345;
  // The 50 ms timer that keeps "Now Plus" following the clock.
  static constexpr std::uint32_t cnFollowMs = 50;

  TFormAlarm(rSoundDialogParts parts, TFormAlarm** reference);
  ~TFormAlarm() override;

  platform::control& UseAlarm() { return *mUseAlarm; }
  platform::control& MoreAlarms() { return *mMore; }
  platform::control& TimeLabel() { return *mTimeLabel; }
  platform::control& AlarmTime() { return *mTime; }
  platform::control& NowPlus() { return *mAddNow; }
  platform::control& Amount() { return *mAmountSpin; }
  // 0 hours, 1 minutes, 2 seconds.
  platform::control& Unit(int index) { return *mUnits[index]; }
  platform::control& TextLabel() { return *mTextLabel; }
  platform::control& AlarmText() { return *mText; }
  platform::control& UseEvent() { return *mUseEvent; }
  bool EventAnimation() const { return mEventAnimation; }
  // The hidden message's step: 0 first, one more per letter in order, cnIdleStep once off the track.
  static constexpr int cnIdleStep = -1;
  int SecretStep() const { return mSecretStep; }

 private:
  void Fill() override;
  void Ok() override;
  rTestSound BeginTest(dsn::rSkinClock& design, rAppCommons& c) override;
  void RestoreAfterTest(dsn::rSkinClock* design, rAppCommons& c) override;
  void Hidden() override;
  void Enabling();
  void NowPlusChanged();
  void UnitChanged(int index);
  // The time picker set to the shown date and time plus the amount.
  void FollowClock();
  bool KeyPreview(platform::key_code key, std::uint32_t character);
  void SecretLetter(std::uint32_t character);
  void MoreAlarmsClicked();

  platform::control* mUseAlarm = nullptr;
  platform::control* mMore = nullptr;
  platform::control* mTimeLabel = nullptr;
  platform::control* mTime = nullptr;
  platform::control* mAddNow = nullptr;
  platform::control* mAmountSpin = nullptr;
  platform::control* mUnits[3] = {};
  platform::control* mTextLabel = nullptr;
  platform::control* mText = nullptr;
  platform::control* mUseEvent = nullptr;
  platform::timer_id mTimer = 0;
  std::int32_t mAmount = 0;
  bool mEventAnimation = false;
  int mSecretStep = 0;
  // What a test changed, as it was before.
  std::string mSavedText;
  std::uint8_t mSavedAlarmAf = 0, mSavedAlarmSl = 0;
};

// The "More Alarms ?" page's address, deciphered with the web-link token.
std::string more_alarms_address();
// The hidden message's letters and its five lines (deciphered, joined by CR LF).
std::string_view alarm_secret_letters();
std::string alarm_secret_message();

}  // namespace app
