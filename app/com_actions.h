// Sound actions: every sound of the clock (alarm, countdown, the design's events, the dialogs' Test
// buttons) is played by an action that owns one worker thread, plays one file once or in a loop, can be
// paused and resumed from the main thread, and ends in a state the host reads. The host keeps at most one
// action and stops a sound by destroying its action.
//
//   cActionPlay play(service);
//   play.SetPath(file); play.mLoop = true; play.Validate();
//   if (play.Start()) ...  // state 2 while it plays, 3 after it, 4 after a failure
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "framework/pmk_exception.h"

namespace platform {
class sound_service;
class sound_player;
}  // namespace platform

namespace app {

// The states of an action and their texts.
// clang-format off
#define APP_ACTION_STATES(X)                          \
  X(0, asNotConfigured, "Not Configured")             \
  X(1, asReady, "Ready for Action")                   \
  X(2, asRunning, "Action is Running")                \
  X(3, asFinished, "Action finished OK")              \
  X(4, asFailed, "Failed to finish Action")           \
  X(5, asInterrupted, "Action interrupted by user.")

#define APP_ACTION_STATE_ENUM(n, name, text) name = n,
enum : uint8_t { APP_ACTION_STATES(APP_ACTION_STATE_ENUM) };
#undef APP_ACTION_STATE_ENUM

// The type codes actions report; the play action is 3.
#define APP_ACTION_TYPES(X) \
  X(1, "OPEN") X(2, "WALL") X(3, "PLAY") X(4, "POWER") X(5, "CLOCK") X(6, "CAPT") X(7, "MAIL") \
  X(8, "FTPUP") X(9, "DOWNL") X(10, "WAIT") X(11, "GROUP")

// The media steps of playing and the texts their failures are recorded with (error 294, the text, a
// blank and the file's path in double quotes).
#define APP_PLAY_STEPS(X)                                    \
  X(open, "Can't open multimedia device.")                   \
  X(length, "Can't retrieve media length.")                  \
  X(play, "Can't start playing.")                            \
  X(position, "Can't read now playing position.")            \
  X(stop, "Can't stop media play.")                          \
  X(pause, "Can't pause media play.")                        \
  X(resume, "Can't resume media play.")                      \
  X(rewind, "Can't rewind to beginning.")                    \
  X(close, "Can't close multimedia device.")

// clang-format on

const char* ActionStateText(uint8_t state);
const char* ActionTypeName(uint8_t code);

class cAction : public pmk::cException {
 public:
  cAction() = default;
  // Stops a running thread (see StopThread).
  ~cAction() override;
  cAction(const cAction&) = delete;
  cAction& operator=(const cAction&) = delete;

  // Clears the exception log; false unless the state is 1 (ready). Otherwise the state becomes 2 and
  // the action's thread starts. An action runs once.
  bool Start(uint8_t flag = 0);
  uint8_t State() const { return mState.load(); }
  const char* StateText() const { return ActionStateText(State()); }
  std::string StatusText() const;
  virtual uint8_t TypeCode() const { return 0; }
  // The thread is started and has not ended.
  bool Running() const { return mRunning.load(); }
  // Waits until the thread ended, at most timeout_ms; true when it has.
  bool WaitDone(int64_t timeout_ms);

  std::string mName;

 protected:
  // The work, on the action's thread. Sets the final state itself.
  virtual void Execute() = 0;
  // Wakes whatever the work waits in; called from the stopping thread after the stop request is set.
  virtual void Interrupt() {}
  // Sets the stop request, interrupts, and joins the thread: it is waited for 1000 ms; a thread still
  // busy then is logged and joined anyway (every wait of the work gives way to the request, so it ends
  // within a poll; killing it would leave the media device and the temporary file behind). Each derived
  // class calls it first in its destructor, while the members its work uses still exist.
  void StopThread();
  bool StopRequested() const { return mStopRequest.load(); }
  // Sleeps for the poll interval, returning early when a stop is requested.
  void PollPause(int64_t ms);
  void SetState(uint8_t state) { mState.store(state); }
  void SetStatus(std::string text);

 private:
  void Run();

  std::atomic<uint8_t> mState{asNotConfigured};
  std::atomic<bool> mStopRequest{false};
  std::atomic<bool> mRunning{false};
  std::thread mThread;
  mutable std::mutex mMutex;
  std::condition_variable mWake;
  bool mDone = false;
  std::string mStatus;
};

class cActionFile : public cAction {
 public:
  // Stores the path; the state becomes 1 when the path without trailing blanks is not empty, else 0.
  void SetPath(std::string_view path);
  const std::string& Path() const { return mPath; }
  std::string CurrentFile() const;

 protected:
  void SetCurrentFile(std::string file);

 private:
  std::string mPath;
  mutable std::mutex mFileMutex;
  std::string mCurrentFile;
};

class cActionPlay : public cActionFile {
 public:
  explicit cActionPlay(platform::sound_service& service);
  ~cActionPlay() override;

  // The state again from the path, as SetPath sets it.
  void Validate();
  uint8_t TypeCode() const override { return 3; }
  // The thread acts on these at its next poll.
  void RequestPause() { mPauseRequest.store(true); }
  void RequestResume() { mPauseRequest.store(false); }
  bool Paused() const { return mPaused.load(); }

  // Set before Start.
  bool mLoop = false;
  bool mDeleteAfterPlaying = false;

  // How long the thread sleeps between two position polls.
  static constexpr int64_t cnPollMs = 25;

 protected:
  void Execute() override;
  void Interrupt() override;

 private:
  void Play();
  void Finish(bool close_device);

  platform::sound_service& mService;
  std::mutex mPlayerMutex;
  std::unique_ptr<platform::sound_player> mPlayer;
  bool mOpen = false;
  std::atomic<bool> mPauseRequest{false};
  std::atomic<bool> mPaused{false};
};

}  // namespace app
