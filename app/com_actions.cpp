/*
 * Plays one sound file on a worker thread while the main thread steers it. Start launches Run,
 * whose Execute calls Play; that creates the player, opens the file and polls the position until
 * the end, a stop or a failed step. Requests to pause or stop are flags that Play looks at once
 * per poll, and a stop also wakes the sleeping thread and interrupts the player. A normal end or a
 * stop passes through Finish, a raised error through the rest of Execute, and either way an open
 * device is closed and the last state set.
 */
#include "app/com_actions.h"

#include <chrono>

#include "framework/pmk_convert.h"
#include "framework/pmk_errors.h"
#include "framework/pmk_file_name.h"
#include "framework/pmk_file_system.h"
#include "platform/sound.h"

namespace app {

namespace {

enum class eStep : uint8_t {
#define APP_STEP_ENUM(name, text) name,
  APP_PLAY_STEPS(APP_STEP_ENUM)
#undef APP_STEP_ENUM
};

const char* step_text(eStep step) {
  switch (step) {
#define APP_STEP_TEXT(name, text) \
  case eStep::name:               \
    return text;
    APP_PLAY_STEPS(APP_STEP_TEXT)
#undef APP_STEP_TEXT
  }
  return "";
}

}  // namespace

const char* ActionStateText(uint8_t state) {
  switch (state) {
#define APP_STATE_TEXT(n, name, text) \
  case n:                             \
    return text;
    APP_ACTION_STATES(APP_STATE_TEXT)
#undef APP_STATE_TEXT
  }
  return "";
}

const char* ActionTypeName(uint8_t code) {
  switch (code) {
#define APP_TYPE_NAME(n, text) \
  case n:                      \
    return text;
    APP_ACTION_TYPES(APP_TYPE_NAME)
#undef APP_TYPE_NAME
  }
  return "NONE";
}

// ---- cAction ----

cAction::~cAction() { StopThread(); }

bool cAction::Start(uint8_t) {
  if (ExceptionLog() != nullptr) ExceptionLog()->Clear();
  // A finished thread stays joinable until StopThread joins it, so a second start is refused even
  // after SetPath has made the state ready again.
  if (State() != asReady || mThread.joinable()) return false;
  return pmk::guarded(this, [&] {
    // The state is set before the thread exists, since a short run could otherwise have its final
    // state overwritten by asRunning.
    SetState(asRunning);
    mStopRequest = false;
    {
      std::lock_guard lock(mMutex);
      mDone = false;
    }
    mRunning = true;
    mThread = std::thread([this] { Run(); });
  });
}

void cAction::Run() {
  Execute();
  {
    // Set under the mutex so that WaitDone cannot test mDone, miss the change and then sleep
    // through the notification.
    std::lock_guard lock(mMutex);
    mDone = true;
  }
  mRunning = false;
  mWake.notify_all();
}

bool cAction::WaitDone(int64_t timeout_ms) {
  if (!mThread.joinable()) return true;
  std::unique_lock lock(mMutex);
  return mWake.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return mDone; });
}

void cAction::StopThread() {
  if (!mThread.joinable()) return;
  {
    // The flag is atomic, yet set under the mutex: PollPause could otherwise read it as false and
    // fall asleep just after the notification.
    std::lock_guard lock(mMutex);
    mStopRequest = true;
  }
  mWake.notify_all();
  Interrupt();
  if (!WaitDone(1000))
    pmk::log_warning(this, [] { pmk::error_raise(pmk::errRunTime, "{action thread busy after 1000 ms}"); });
  mThread.join();
}

void cAction::PollPause(int64_t ms) {
  std::unique_lock lock(mMutex);
  mWake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return mStopRequest.load(); });
}

std::string cAction::StatusText() const {
  std::lock_guard lock(mMutex);
  return mStatus;
}

void cAction::SetStatus(std::string text) {
  std::lock_guard lock(mMutex);
  mStatus = std::move(text);
}

// ---- cActionFile ----

void cActionFile::SetPath(std::string_view path) {
  // The path is kept with its trailing blanks; the trimmed copy only decides the state.
  mPath = std::string(path);
  std::string trimmed;
  pmk::string_trim_right(mPath, trimmed);
  SetState(trimmed.empty() ? asNotConfigured : asReady);
}

std::string cActionFile::CurrentFile() const {
  std::lock_guard lock(mFileMutex);
  return mCurrentFile;
}

void cActionFile::SetCurrentFile(std::string file) {
  std::lock_guard lock(mFileMutex);
  mCurrentFile = std::move(file);
}

// ---- cActionPlay ----

cActionPlay::cActionPlay(platform::sound_service& service) : mService(service) {}

// The base destructor calls StopThread again, which returns at once because the thread is already
// joined.
cActionPlay::~cActionPlay() { StopThread(); }

void cActionPlay::Validate() { SetPath(std::string(Path())); }

void cActionPlay::Interrupt() {
  std::lock_guard lock(mPlayerMutex);
  if (mPlayer != nullptr) mPlayer->interrupt();
}

void cActionPlay::Execute() {
  if (pmk::guarded(this, [&] { Play(); })) return;
  // The device is closed and a temporary file erased also after a failure, the open included: a sound
  // the device could not take must not stay behind in the temporary folder.
  if (mOpen) {
    mOpen = false;
    mPlayer->close();
  }
  if (mDeleteAfterPlaying) pmk::file_erase(CurrentFile());
  // A wait given up because the host asked to stop is the stop, not a failure of the sound.
  SetState(StopRequested() ? asFinished : asFailed);
}

void cActionPlay::Finish(bool close_device) {
  const std::string file = CurrentFile();
  bool closed = true;
  if (close_device && mOpen) {
    // Cleared before the close, so that a failed close, raised below, does not make Execute close
    // the device again.
    mOpen = false;
    closed = mPlayer->close().ok();
  }
  if (mDeleteAfterPlaying) pmk::file_erase(file);
  if (!closed) pmk::error_raise(pmk::errRunTime, std::string(step_text(eStep::close)) + " \"" + file + "\"");
  SetState(asFinished);
}

void cActionPlay::Play() {
  const std::string file = Path();
  SetCurrentFile(file);
  // A failed step raises, which leaves Play at once for the clean-up in Execute.
  auto check = [&](platform::status s, eStep step) {
    if (!s.ok()) pmk::error_raise(pmk::errRunTime, std::string(step_text(step)) + " \"" + file + "\"");
  };
  pmk::cFileName name(file);
  const std::string shown = "\"" + std::string(name.FileName()) + "\"";
  const std::string playing = "Playing " + shown + " ...";
  const std::string paused = shown + " paused ...";
  SetStatus(playing);
  {
    std::lock_guard lock(mPlayerMutex);
    mPlayer = mService.make_player();
    // A stop that came before the player existed found nothing to interrupt.
    if (StopRequested()) mPlayer->interrupt();
  }
  check(mPlayer->open(file), eStep::open);
  mOpen = true;
  const auto length = mPlayer->length();
  check(length.error, eStep::length);
  for (;;) {
    check(mPlayer->play(), eStep::play);
    // A pause requested before playback starts, or between two rounds of a loop, is dropped here.
    mPauseRequest = false;
    mPaused = false;
    for (;;) {
      const auto position = mPlayer->position();
      check(position.error, eStep::position);
      if (StopRequested()) {
        check(mPlayer->stop(), eStep::stop);
        Finish(true);
        return;
      }
      // Request and actual state are compared, so the player is told once per change; a pause and
      // a resume between two polls cancel out.
      if (mPauseRequest && !mPaused) {
        check(mPlayer->pause(), eStep::pause);
        mPaused = true;
        SetStatus(paused);
      } else if (!mPauseRequest && mPaused) {
        check(mPlayer->resume(), eStep::resume);
        mPaused = false;
        SetStatus(playing);
      }
      if (position.value >= length.value) break;
      // The device plays on its own; polling without a pause would only burn a processor core.
      PollPause(cnPollMs);
    }
    if (!mLoop) break;
    // A sound of no length would otherwise restart without ever yielding.
    PollPause(cnPollMs);
    if (StopRequested()) {
      check(mPlayer->stop(), eStep::stop);
      Finish(true);
      return;
    }
    check(mPlayer->rewind(), eStep::rewind);
  }
  Finish(true);
}

}  // namespace app
