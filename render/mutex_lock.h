// TMutexLock: the lock object that guards what more than one thread can reach (the design, web-image
// timers and loaders, pop-up style lists, information scenes). Re-entrant for the holding thread; it is
// released after as many Unlock calls as Lock calls.
#pragma once

#include <mutex>

namespace rnd {

class TMutexLock {
 public:
  TMutexLock() = default;
  TMutexLock(const TMutexLock&) = delete;
  TMutexLock& operator=(const TMutexLock&) = delete;

  // Waits until no other thread holds the lock.
  void Lock() { mMutex.lock(); }
  // Must be called on the thread that locked, once per Lock.
  void Unlock() { mMutex.unlock(); }
  // So that std::lock_guard and std::unique_lock can hold it.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

 private:
  std::recursive_mutex mMutex;
};

}  // namespace rnd
