/*
 * Takes one TMutexLock from two threads to show that its owner may lock it again, and that another
 * thread gets in once Unlock has been called as often as Lock.
 */
#include "render/mutex_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace rnd {
namespace {

TEST(MutexLock, ReentrantAndReleasedAfterAsManyUnlocks) {
  TMutexLock lock;
  std::atomic<int> stage{0};
  lock.Lock();
  lock.Lock();  // the holding thread may enter again
  std::thread other([&] {
    lock.Lock();
    stage = 2;
    lock.Unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(stage.load(), 0);
  lock.Unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(stage.load(), 0);  // one Lock is still held
  // Must come before the last Unlock: after it the other thread may already have stored 2.
  stage = 1;
  lock.Unlock();
  other.join();
  EXPECT_EQ(stage.load(), 2);
}

TEST(MutexLock, WorksWithStandardGuards) {
  TMutexLock lock;
  {
    std::lock_guard<TMutexLock> g(lock);
    std::lock_guard<TMutexLock> again(lock);
  }
  std::thread other([&] { std::lock_guard<TMutexLock> g(lock); });
  other.join();
}

}  // namespace
}  // namespace rnd
