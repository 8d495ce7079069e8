// Time for the whole program: a monotonic high-resolution counter, the local calendar time, the universal
// time and the time zone, behind one process-wide service that tests replace by a virtual clock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A universal time in 100 ns units since 1601-01-01 00:00 UTC: the unit and epoch of the file times the
// framework splits into dates (file enumeration reports its times this way).
using file_time = std::int64_t;

// 100 ns units from 1601-01-01 to the POSIX epoch 1970-01-01 (134774 days).
inline constexpr file_time file_time_posix_epoch = 116444736000000000;

struct calendar_time {
  std::uint16_t year = 0;        // the full year
  std::uint8_t month = 0;        // 1..12
  std::uint8_t day = 0;          // 1..31
  std::uint8_t weekday = 0;      // 0 = Sunday .. 6 = Saturday
  std::uint8_t hour = 0;         // 0..23
  std::uint8_t minute = 0;       // 0..59
  std::uint8_t second = 0;       // 0..59 (a leap second reads as 59)
  std::uint16_t millisecond = 0; // 0..999

  friend bool operator==(const calendar_time&, const calendar_time&) = default;
};

// Splits a file time into its universal calendar date and time, no zone applied. Empty for a negative
// value; every non-negative value has a date (the largest falls in the year 30828).
std::optional<calendar_time> split_file_time(file_time t);

// The inverse for a valid calendar date and time (the weekday is ignored); empty for an invalid date
// or one before 1601.
std::optional<file_time> join_file_time(const calendar_time& t);

enum class zone_state : std::uint8_t {
  unknown,   // the system could not tell
  standard,  // standard time now (also for zones that never change to daylight time)
  daylight,  // daylight-saving time now
};

// The local time zone as the clock arithmetic of the callers wants it. Biases are minutes that turn
// local time into universal time (UTC = local + bias + the bias of the current season), so they are
// positive west of Greenwich: Vienna has bias -60 and daylight bias -60, New York bias 300.
struct zone_info {
  zone_state state = zone_state::unknown;
  bool observes_daylight = false;  // a change to or from daylight time lies within the coming year
  std::int32_t bias = 0;           // the zone's standard offset
  std::int32_t standard_bias = 0;  // added in standard time; always 0 here
  std::int32_t daylight_bias = 0;  // added in daylight time, typically -60; 0 without daylight time
  std::string standard_name;       // abbreviation such as "CET"
  std::string daylight_name;       // such as "CEST"; empty without daylight time
  std::string id;                  // the zone's name: "Europe/Vienna", or TZ's rule text; empty if unknown

  // Minutes east of UTC in effect now (Vienna in summer: 120).
  std::int32_t current_offset() const {
    return -(bias + (state == zone_state::daylight ? daylight_bias : standard_bias));
  }
};

// The offset in effect in a zone of the zone database at a universal time: minutes east of universal
// time, and whether that is the zone's daylight-saving time.
struct zone_offset {
  std::int32_t minutes = 0;
  bool daylight = false;
};
// name: a zone database name ("America/New_York"). Empty for a name the database does not know and for
// a time before 1970 or after 9999. Reads the system's database (tzdata) through GLib's time zones;
// safe from any thread.
std::optional<zone_offset> named_zone_offset(std::string_view name, file_time universal);

// The clock service. Counter values only mean something as differences divided by the frequency.
class clock {
 public:
  virtual ~clock() = default;
  virtual std::int64_t counter() const = 0;
  virtual std::int64_t counter_frequency() const = 0;  // counts per second, constant for the process
  virtual calendar_time local_now() const = 0;
  virtual file_time universal_now() const = 0;
  virtual zone_info zone() const = 0;
};

// The production clock: the monotonic system counter in nanoseconds, the system's wall time, and the
// zone from the system's zone database (TZ or /etc/localtime), re-read when it changes.
class system_clock final : public clock {
 public:
  std::int64_t counter() const override;
  std::int64_t counter_frequency() const override;
  calendar_time local_now() const override;
  file_time universal_now() const override;
  zone_info zone() const override;
};

// A clock that stands still until a test moves it. It starts on Saturday 2000-01-01 00:00:00.000 UTC
// in a zone of bias 0 without daylight time, with the counter at 0 and a frequency of 10^9.
// The zone stays as set: advancing across a daylight-saving date does not switch the season.
class virtual_clock final : public clock {
 public:
  virtual_clock();

  std::int64_t counter() const override;
  std::int64_t counter_frequency() const override;
  calendar_time local_now() const override;
  file_time universal_now() const override;
  zone_info zone() const override;

  // Moves the counter and the wall time forward together (a negative step is ignored; both stop at the
  // largest value they can hold).
  void advance_nanoseconds(std::int64_t ns);
  void advance_milliseconds(std::int64_t ms);
  // Sets the wall time so that the local time reads t (the weekday is derived); the counter keeps its
  // value, as the system's counter does when a user sets the clock. False for an invalid date.
  bool set_local_time(const calendar_time& t);
  bool set_universal_time(file_time t);
  // Replaces the zone; the universal time stays, so the local time moves with the new offset.
  void set_zone(const zone_info& z);

 private:
  mutable std::mutex mutex_;
  std::int64_t counter_ = 0;
  file_time universal_ = 0;
  std::int64_t universal_rest_ns_ = 0;  // nanoseconds below the 100 ns unit of universal_, 0..99
  zone_info zone_;
};

// The clock every part of the program asks: the system clock unless a test installed another.
clock& current_clock();

// Installs c as the current clock (nullptr: the system clock again) and returns the one it replaces
// (nullptr when that was the system clock). The caller keeps c alive while it is installed.
clock* install_clock(clock* c);

// Installs a clock for the lifetime of the guard, then puts the previous one back.
class scoped_clock {
 public:
  explicit scoped_clock(clock& c) : previous_(install_clock(&c)) {}
  ~scoped_clock() { install_clock(previous_); }
  scoped_clock(const scoped_clock&) = delete;
  scoped_clock& operator=(const scoped_clock&) = delete;

 private:
  clock* previous_;
};

}  // namespace platform
