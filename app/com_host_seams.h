// What the host's logic (com_host.h) reaches outside itself, each behind a small interface so that the
// logic runs without windows: the design loader job, the wait form, the playing sound, the clock control
// it shows through and the windows it opens. The program gives the production forms (below, and the main
// window for cHostWindows); the tests give recording fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/com_actions.h"
#include "design/com_skins_model.h"
#include "framework/pmk_datetime.h"

namespace pmk {
class cFlow;
}

namespace app {

// The design loader job run on the calling thread: a file name or a stream (one of them) and the header
// the container must start with. state is the job's end state (3 done, 4 failed); design is set only
// when it is done.
struct rDesignLoadResult {
  uint8_t state = 4;
  std::unique_ptr<dsn::rSkinClock> design;
};
class cDesignLoader {
 public:
  virtual ~cDesignLoader() = default;
  virtual rDesignLoadResult Run(const std::string* name, pmk::cFlow* stream, std::string_view header) = 0;
};

// The wait form shown while a large design loads.
class cWaitForm {
 public:
  virtual ~cWaitForm() = default;
  virtual void Show(std::string_view text) = 0;
  virtual void Release() = 0;
};

// The one sound the host plays at a time. Start answers the state the action is in right after its
// start (2 playing, 3 done, 4 failed), or 0 when it could not start at all; the action is kept either way
// until Stop.
class cHostSound {
 public:
  virtual ~cHostSound() = default;
  virtual uint8_t Start(const std::string& path, bool delete_after, bool loop) = 0;
  // The current action's state; 0 when there is none.
  virtual uint8_t State() const = 0;
  virtual bool Exists() const = 0;
  // Asks a playing action to pause, then frees it (its thread is joined).
  virtual void Stop() = 0;
};

// cHostSound over a cActionPlay of the current sound service.
class cActionSound final : public cHostSound {
 public:
  uint8_t Start(const std::string& path, bool delete_after, bool loop) override;
  uint8_t State() const override { return mAction ? mAction->State() : 0; }
  bool Exists() const override { return mAction != nullptr; }
  void Stop() override;

 private:
  std::unique_ptr<cActionPlay> mAction;
};

// The clock control as the host sees it: the time and date it shows, its reference to the design, its
// three layers and its tick. The clock control implements it; without one (before it is created) the
// host passes nil.
class cClockView {
 public:
  virtual ~cClockView() = default;
  virtual pmk::rDate ShownDate() const = 0;
  virtual pmk::rTime ShownTime() const = 0;
  virtual void SetDesign(dsn::rSkinClock* design) = 0;
  virtual void InvalidateBack() = 0;
  virtual void InvalidateHands() = 0;
  virtual void InvalidateControls() = 0;
  virtual void SetTickInterval(uint32_t ms) = 0;
};

// The host's slots that open or ask windows: the main window implements them; until their windows
// exist they are stubs the tests record.
class cHostWindows {
 public:
  virtual ~cHostWindows() = default;
  virtual void ShowClockWindow() = 0;
  virtual bool StopAlarmTestSound() = 0;
  virtual bool StopCountdownTestSound() = 0;
  virtual void ExitClock() = 0;
  virtual void ShowInfoPopup(int32_t x, int32_t y, int32_t mode) = 0;
  virtual void ShowContextMenu(int32_t x, int32_t y, bool from_tray, int32_t alignment) = 0;
  virtual bool NothingOpen() = 0;
  virtual void OpenSetAlarm() = 0;
  virtual void OpenSetCountdown() = 0;
  virtual void OpenCalendar() = 0;
  virtual void RefreshCalendar() = 0;
  virtual void RefreshOpenDialogs() = 0;
};

}  // namespace app
