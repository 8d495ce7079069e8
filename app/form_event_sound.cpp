/*
 * Edits the shared options for the event sound: Fill shows them and Ok stores them after ending a
 * running test. BeginTest puts the design into its event phase with the values now in the dialog,
 * and RestoreAfterTest undoes the change to the alarm text.
 */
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

TSoundDialog::rTestSound TFormEvent::BeginTest(dsn::rSkinClock& design, rAppCommons& c) {
  // Saved before the current event's name replaces it, so that RestoreAfterTest can put it back if
  // a design is still there.
  mSavedText = design.settings.alarm_text;
  design.settings.alarm_text = current_event_name(design);
  design.design_state = dsn::phaseEvent;
  c.event_af = mKeepPlay->checked() ? 1 : 0;
  c.event_sl = mPlayLoop->checked() ? 1 : 0;
  return {c.event_sl != 0, false};
}

void TFormEvent::RestoreAfterTest(dsn::rSkinClock* design, rAppCommons&) {
  if (design != nullptr) design->settings.alarm_text = mSavedText;
}

}  // namespace app
