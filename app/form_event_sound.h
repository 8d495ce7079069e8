// TFormEvent: the sound of the design's events (the settings the countdown dialog edits too: event_sf,
// event_af, event_sl), with a Test that rings the current event on the clock until Test again or any
// way out. Opened from the information pop-up's entry for the coming event; the host keeps one.
#pragma once

#include <cstdint>
#include <string>

#include "app/form_alarm_shared.h"

namespace app {

class TFormEvent final : public TSoundDialog {
 public:
  static constexpr std::int32_t cnWidth = 372, cnHeight = 171;

  TFormEvent(rSoundDialogParts parts, TFormEvent** reference);

 private:
  void Fill() override;
  void Ok() override;
  rTestSound BeginTest(dsn::rSkinClock& design, rAppCommons& c) override;
  void RestoreAfterTest(dsn::rSkinClock* design, rAppCommons& c) override;

  // What a test changed, as it was before.
  std::string mSavedText;
};

}  // namespace app
