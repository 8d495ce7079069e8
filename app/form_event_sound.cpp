#include "app/form_event_sound.h"

#include <mutex>

#include "app/com_clock_lock.h"

namespace app {

TFormEvent::TFormEvent(rSoundDialogParts parts, TFormEvent** reference)
    : TSoundDialog(
          std::move(parts),
          [reference] {
            if (reference != nullptr) *reference = nullptr;
          },
          "Event Sound", cnWidth, cnHeight) {
  AddSoundBlock(52, {});
  AddButtons(cnHeight - 39);
  mForm->set_key_preview([this](platform::key_code key, std::uint32_t) {
    return key == platform::key_code::enter && EnterWalks({});
  });
}

void TFormEvent::Fill() {
  const rAppCommons& c = Commons();
  mSoundBox->set_text(sound_path_shown(c.event_sf));
  mKeepPlay->set_checked(c.event_af != 0);
  mPlayLoop->set_checked(c.event_sl != 0);
}

void TFormEvent::Ok() {
  EndTest(true);
  rAppCommons& c = Commons();
  c.event_sf = sound_path_stored(mSoundBox->text());
  c.event_af = mKeepPlay->checked() ? 1 : 0;
  c.event_sl = mPlayLoop->checked() ? 1 : 0;
}

void TFormEvent::Test() {
  dsn::rSkinClock* design = mParts.host.Design();
  if (design == nullptr) return;
  {
    std::lock_guard<rnd::TMutexLock> hold(gClockLock);
    rAppCommons& c = Commons();
    mSavedText = design->settings.alarm_text;
    mSavedState = design->design_state;
    mSavedEventAf = c.event_af;
    mSavedEventSl = c.event_sl;
    design->RestartAnimation();
    design->settings.alarm_text = current_event_name(*design);
    design->design_state = dsn::phaseEvent;
    c.event_af = mKeepPlay->checked() ? 1 : 0;
    c.event_sl = mPlayLoop->checked() ? 1 : 0;
    play_test_sound(mParts.host, sound_path_stored(mSoundBox->text()), c.event_sl != 0, false);
    SetTesting(true);
  }
  mParts.host.RedrawClock();
}

void TFormEvent::EndTest(bool stop_sound) {
  if (!mTesting) return;
  {
    std::lock_guard<rnd::TMutexLock> hold(gClockLock);
    rAppCommons& c = Commons();
    if (dsn::rSkinClock* design = mParts.host.Design()) {
      design->RestartAnimation();
      design->settings.alarm_text = mSavedText;
      design->design_state = mSavedState;
    }
    mTesting = false;
    c.event_af = mSavedEventAf;
    c.event_sl = mSavedEventSl;
    if (stop_sound) mParts.host.StopSound();
  }
  SetTesting(false);
  mParts.host.UpdateDesignState(true);
  mParts.host.RedrawClock();
}

}  // namespace app
