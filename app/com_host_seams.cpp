#include "app/com_host_seams.h"

#include "app/com_clock_lock.h"
#include "framework/pmk_file_system.h"
#include "platform/sound.h"

namespace app {

rnd::TMutexLock gClockLock;

uint8_t cActionSound::Start(const std::string& path, bool delete_after, bool loop) {
  Stop();
  mAction = std::make_unique<cActionPlay>(platform::current_sound_service());
  mAction->SetPath(path);
  mAction->mDeleteAfterPlaying = delete_after;
  mAction->mLoop = loop;
  mAction->Validate();
  if (!mAction->Start()) {
    // An action that never ran never erases its file: a temporary sound would be left behind.
    if (delete_after) pmk::file_erase(path);
    return 0;
  }
  return mAction->State();
}

void cActionSound::Stop() {
  if (!mAction) return;
  if (mAction->State() == asRunning) mAction->RequestPause();
  mAction.reset();
}

}  // namespace app
