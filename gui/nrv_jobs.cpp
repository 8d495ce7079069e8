#include "gui/nrv_jobs.h"

#include "framework/pmk_exception.h"

namespace gui {

bool cWorker::Start(bool) {
  if (pmk::cExceptionLog* log = ExceptionLog()) log->Clear();
  if (mState != wsReady) return false;
  mState = wsStarted;
  Work();
  return mState == wsDone;
}

void cWorker::SetStatus(std::string_view text) {
  mStatus.assign(text);
  if (OnStatus) OnStatus(this);
}

TDelayed* TDelayed::Create(std::uint32_t interval_ms, tNotifyEvent callback, TDelayed** clear_target) {
  auto* t = new TDelayed(std::move(callback), clear_target);
  // A one-shot call of the loop: it fires once however long the callback takes, so there is no second
  // firing to disable.
  t->mTimer = platform::current_window_system().call_once(interval_ms, [t] { t->Fire(); });
  if (t->mTimer == 0) {
    delete t;
    return nullptr;
  }
  return t;
}

void TDelayed::ClearTarget() {
  // Only while the target still names this timer: a callback that stored a new timer in the same field
  // keeps it.
  if (mClear != nullptr && *mClear == this) *mClear = nullptr;
}

void TDelayed::Fire() {
  mTimer = 0;
  if (mCallback) mCallback(nullptr);
  ClearTarget();
  delete this;
}

void TDelayed::Cancel() {
  if (mTimer != 0) platform::current_window_system().stop_timer(mTimer);
  ClearTarget();
  delete this;
}

}  // namespace gui
