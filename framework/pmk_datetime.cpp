#include "framework/pmk_datetime.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace {
// std::localtime shares one static result; errors may be raised on any thread, so reads are serialised.
std::mutex g_localtime_lock;

void local_now(std::tm& tm, int& millisecond) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const auto since = now.time_since_epoch();
  millisecond = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since - std::chrono::duration_cast<std::chrono::seconds>(since))
          .count());
  if (millisecond < 0) millisecond = 0;
  std::lock_guard<std::mutex> lock(g_localtime_lock);
  const std::tm* local = std::localtime(&secs);
  if (local != nullptr) {
    tm = *local;
  } else {
    tm = std::tm{};
    tm.tm_mday = 1;
    tm.tm_year = 70;
  }
}
}  // namespace

void date_today(rDate& d) {
  std::tm tm{};
  int ms = 0;
  local_now(tm, ms);
  d.day = static_cast<uint8_t>(tm.tm_mday);
  d.month = static_cast<uint8_t>(tm.tm_mon + 1);
  d.year = static_cast<uint16_t>(tm.tm_year + 1900);
  d.weekday = static_cast<uint16_t>(tm.tm_wday + 1);
}

void time_now(rTime& t) {
  std::tm tm{};
  int ms = 0;
  local_now(tm, ms);
  t.hour = static_cast<uint16_t>(tm.tm_hour);
  t.minute = static_cast<uint16_t>(tm.tm_min);
  t.second = static_cast<uint16_t>(tm.tm_sec);
  t.millisecond = static_cast<uint16_t>(ms);
}
