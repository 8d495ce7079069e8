// Jobs and one-shot timers, two small building blocks of the kit. cWorker is the base of a job: a unit
// of work with a life-cycle state, a status text with a change event and an exception log, which its
// starter starts once and then inspects (the design loader is one). TDelayed calls a method once after a
// delay and then frees itself; windows use it to run something after the current event (showing the
// clock again, opening a pop-up, refreshing a view). Both run on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "framework/pmk_exception.h"
#include "platform/window_system.h"

namespace gui {

// Job states, as the starter reads them after Start.
enum : std::uint8_t {
  wsNew = 0,
  wsReady = 1,
  wsStarted = 2,
  wsDone = 3,
  wsFailed = 4,
  wsKilled = 5,  // a job ended by force; nothing sets it yet
};

class cWorker : public pmk::cException {
 public:
  using tWorkerEvent = std::function<void(cWorker* sender)>;

  cWorker() = default;

  // The work itself, in the calling thread; a subclass ends it in state wsDone or wsFailed (with its
  // errors in the exception log).
  virtual void Work() {}
  // Clears the exception log; a job that is not ready answers false and changes nothing. Otherwise the
  // state becomes wsStarted, Work runs to its end, and the answer is whether the state is then wsDone.
  // Only in_thread = false is supported: the work runs in the caller's thread.
  virtual bool Start(bool in_thread);
  virtual bool Stop() { return true; }
  virtual void Pause() {}
  virtual void Resume() {}
  virtual bool IsRunning() { return false; }
  virtual void GetStatus(std::string& text) { text = mStatus; }
  virtual bool HasProgress() { return false; }
  virtual std::int32_t GetProgress() { return 0; }
  virtual void GetTitle(std::string& text) { text.clear(); }

  // Stores the text, then tells OnStatus. Called from Work to report progress in words.
  void SetStatus(std::string_view text);

  std::uint8_t State() const { return mState; }
  tWorkerEvent OnDone;
  tWorkerEvent OnStatus;

 protected:
  std::string mStatus;
  std::uint8_t mState = wsNew;
};

// A one-shot timer that frees itself after firing. The usual pattern keeps the new timer in a field and
// passes the field's address as the clear target, so that the field reads nil again once it has fired:
//   mShowLater = TDelayed::Create(100, [this](void*) { ShowClock(); }, &mShowLater);
class TDelayed {
 public:
  using tNotifyEvent = std::function<void(void* sender)>;

  // Starts at once; the caller keeps no obligation. Nil when no timer could be started (no window
  // system): the callback will not run and the clear target is left alone.
  static TDelayed* Create(std::uint32_t interval_ms, tNotifyEvent callback, TDelayed** clear_target);
  // Stops a timer that has not fired yet and frees it (the owner of the callback goes away); the clear
  // target is cleared as after a firing.
  void Cancel();

 private:
  TDelayed(tNotifyEvent callback, TDelayed** clear_target)
      : mCallback(std::move(callback)), mClear(clear_target) {}
  ~TDelayed() = default;
  void Fire();
  void ClearTarget();

  tNotifyEvent mCallback;
  TDelayed** mClear;
  platform::timer_id mTimer = 0;
};

}  // namespace gui
