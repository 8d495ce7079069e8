/*
 * Converts between file times, POSIX times and calendar fields, and serves the time through two
 * clocks. system_clock asks the operating system on each call; virtual_clock keeps a counter, a
 * universal time and a zone under one mutex and moves when told to. File times count 100 ns units
 * from 1601, which makes them the common form between the conversions. current_clock picks the
 * installed clock or, when none is set, the system one.
 */
#include "platform/clock.h"

#include <glib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>

namespace platform {
namespace {

constexpr std::int64_t units_per_second = 10'000'000;  // file_time counts 100 ns
constexpr std::int64_t units_per_day = 86'400 * units_per_second;
constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;

constexpr std::chrono::sys_days file_time_epoch_day =
    std::chrono::sys_days{std::chrono::year{1601} / std::chrono::January / 1};

// units_of_day must be at least 0 and less than units_per_day. 36'615'000'000 units are 3661 whole
// seconds, so 01:01:01, and the remaining 5'000'000 units give 500 ms. Finer parts are dropped.
calendar_time calendar_from_days(std::chrono::sys_days day, std::int64_t units_of_day) {
  const std::chrono::year_month_day ymd{day};
  calendar_time t;
  t.year = static_cast<std::uint16_t>(static_cast<int>(ymd.year()));
  t.month = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day()));
  t.weekday = static_cast<std::uint8_t>(std::chrono::weekday{day}.c_encoding());
  const std::int64_t seconds = units_of_day / units_per_second;
  t.hour = static_cast<std::uint8_t>(seconds / 3600);
  t.minute = static_cast<std::uint8_t>(seconds / 60 % 60);
  t.second = static_cast<std::uint8_t>(seconds % 60);
  t.millisecond = static_cast<std::uint16_t>(units_of_day % units_per_second / 10'000);
  return t;
}

// Adds without overflow; the sum stops at the largest value.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  // A sum can overflow only when both numbers have the same sign, so the sign of b tells which end
  // was passed.
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

file_time file_time_from_timespec(const timespec& ts) {
  // Times before 1601 have no file time; they read as its epoch.
  std::int64_t units;
  // Seconds too large to count in 100 ns units end at the limit on their side: INT64_MAX for the
  // far future, 0 for the far past.
  if (__builtin_mul_overflow(static_cast<std::int64_t>(ts.tv_sec), units_per_second, &units)) {
    return ts.tv_sec > 0 ? INT64_MAX : 0;
  }
  units = saturating_add(saturating_add(units, ts.tv_nsec / 100), file_time_posix_epoch);
  return units < 0 ? 0 : units;
}

calendar_time calendar_from_tm(const tm& local, long nanoseconds) {
  calendar_time t;
  t.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  t.month = static_cast<std::uint8_t>(local.tm_mon + 1);
  t.day = static_cast<std::uint8_t>(local.tm_mday);
  t.weekday = static_cast<std::uint8_t>(local.tm_wday);
  t.hour = static_cast<std::uint8_t>(local.tm_hour);
  t.minute = static_cast<std::uint8_t>(local.tm_min);
  // tm_sec may be 60 in a leap second; 59 keeps the result within what join_file_time accepts.
  t.second = static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  t.millisecond = static_cast<std::uint16_t>(nanoseconds / 1'000'000);
  return t;
}

// The zone's name in the zone database, from TZ or from where /etc/localtime points.
std::string zone_database_name() {
  auto after_zoneinfo = [](std::string path) {
    const std::string marker = "zoneinfo/";
    const std::size_t at = path.rfind(marker);
    // /usr/share/zoneinfo/Europe/Berlin gives Europe/Berlin; text without the marker, such as a
    // plain zone name, is returned as it stands.
    return at == std::string::npos ? path : path.substr(at + marker.size());
  };
  if (const char* tz = getenv("TZ"); tz != nullptr) {
    if (*tz == '\0') return "UTC";  // an empty TZ means universal time to the C library
    std::string name = tz[0] == ':' ? tz + 1 : tz;
    return after_zoneinfo(name);
  }
  char target[4096];
  // readlink adds no terminator, so the string is built from n. When /etc/localtime is a plain
  // file the call fails and /etc/timezone is tried next.
  const ssize_t n = readlink("/etc/localtime", target, sizeof target - 1);
  if (n > 0) return after_zoneinfo(std::string(target, static_cast<std::size_t>(n)));
  std::ifstream file("/etc/timezone");
  std::string line;
  if (std::getline(file, line)) return line;
  return {};
}

}  // namespace

std::optional<calendar_time> split_file_time(file_time t) {
  if (t < 0) return std::nullopt;
  const std::chrono::sys_days day = file_time_epoch_day + std::chrono::days{t / units_per_day};
  return calendar_from_days(day, t % units_per_day);
}

// The reverse of split_file_time. Fields out of range, such as 30 February, are refused rather
// than carried over, and t.weekday is ignored.
std::optional<file_time> join_file_time(const calendar_time& t) {
  // The calendar types hold years up to 32767 only; file times end in 30828 anyway.
  if (t.year < 1601 || t.year > 30828) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{t.year}, std::chrono::month{t.month},
                                        std::chrono::day{t.day}};
  if (!ymd.ok() || t.hour > 23 || t.minute > 59 || t.second > 59 || t.millisecond > 999)
    return std::nullopt;
  // 1601-01-02 00:00:01 is 1 day and 10'000'000 units, so 864'010'000'000 in all.
  const std::int64_t days = (std::chrono::sys_days{ymd} - file_time_epoch_day).count();
  const std::int64_t in_day =
      ((t.hour * 60 + t.minute) * 60 + t.second) * units_per_second + t.millisecond * std::int64_t{10'000};
  std::int64_t units;
  // The year check admits all of 30828, but 64 bits run out within that year.
  if (__builtin_mul_overflow(days, units_per_day, &units) || __builtin_add_overflow(units, in_day, &units))
    return std::nullopt;
  return units;
}

// --- system clock ---

std::int64_t system_clock::counter() const {
  timespec ts{};
  // The monotonic clock does not jump when the wall clock is set, so the difference between two
  // readings measures elapsed time.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * nanoseconds_per_second + ts.tv_nsec;
}

std::int64_t system_clock::counter_frequency() const { return nanoseconds_per_second; }

calendar_time system_clock::local_now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // tzset re-reads the zone when /etc/localtime changed, so a running clock follows a zone change;
  // localtime_r alone would keep the zone it saw first.
  tzset();
  tm local{};
  if (localtime_r(&ts.tv_sec, &local) == nullptr) {
    return split_file_time(file_time_from_timespec(ts)).value_or(calendar_time{});
  }
  return calendar_from_tm(local, ts.tv_nsec);
}

file_time system_clock::universal_now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return file_time_from_timespec(ts);
}

zone_info system_clock::zone() const {
  zone_info z;
  tzset();
  const time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) == nullptr || local.tm_isdst < 0) return z;
  z.id = zone_database_name();

  // The seasons are found by sampling the coming year month by month (then the past year, for a zone
  // that stays in daylight time): enough to see the current rules without reading the database.
  std::optional<tm> standard, daylight;
  (local.tm_isdst > 0 ? daylight : standard) = local;
  constexpr time_t month = 30 * 86400;
  for (int direction : {1, -1}) {
    // Going forward, sampling stops once both seasons are known or after 12 steps of 30 days.
    // Going back, it looks just for standard time, so that pass is skipped when standard is
    // already known.
    for (int k = 1; k <= 12 && !(standard && (daylight || direction < 0)); ++k) {
      const time_t probe = now + direction * k * month;
      tm t{};
      if (localtime_r(&probe, &t) == nullptr || t.tm_isdst < 0) continue;
      if (t.tm_isdst == 0 && !standard) standard = t;
      // Daylight time seen only in the past year is not observed any more.
      if (t.tm_isdst > 0 && !daylight && direction > 0) daylight = t;
    }
  }
  if (!standard) {
    // Permanent daylight time: the zone's rules have no standard season left; report what is in effect.
    z.state = zone_state::standard;
    z.bias = static_cast<std::int32_t>(-local.tm_gmtoff / 60);
    z.standard_name = local.tm_zone ? local.tm_zone : "";
    return z;
  }
  z.state = local.tm_isdst > 0 ? zone_state::daylight : zone_state::standard;
  // tm_gmtoff counts seconds east of Greenwich, bias minutes with the sign turned: 3600 gives -60.
  z.bias = static_cast<std::int32_t>(-standard->tm_gmtoff / 60);
  z.standard_name = standard->tm_zone ? standard->tm_zone : "";
  if (daylight) {
    z.observes_daylight = true;
    // The extra shift relative to standard time: offsets of 7200 and 3600 give -60.
    z.daylight_bias = static_cast<std::int32_t>(-(daylight->tm_gmtoff - standard->tm_gmtoff) / 60);
    z.daylight_name = daylight->tm_zone ? daylight->tm_zone : "";
  }
  return z;
}

// Answers for moments from 1970 to the end of 9999; others give nullopt. The offset is in minutes
// east, so Berlin in winter gives 60 where zone() would have a bias of -60.
std::optional<zone_offset> named_zone_offset(std::string_view name, file_time universal) {
  // GLib falls back to universal time for a name it cannot find; an unknown name must stay unknown.
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string id(name);
  constexpr std::int64_t last = 253402300799;  // 9999-12-31 23:59:59 in POSIX seconds
  const std::int64_t seconds = (universal - file_time_posix_epoch) / units_per_second;
  if (universal < file_time_posix_epoch || seconds > last) return std::nullopt;
  GTimeZone* zone = g_time_zone_new_identifier(id.c_str());
  if (zone == nullptr) return std::nullopt;
  const gint interval = g_time_zone_find_interval(zone, G_TIME_TYPE_UNIVERSAL, seconds);
  std::optional<zone_offset> result;
  if (interval >= 0) {
    result = zone_offset{static_cast<std::int32_t>(g_time_zone_get_offset(zone, interval) / 60),
                         g_time_zone_is_dst(zone, interval) != FALSE};
  }
  g_time_zone_unref(zone);
  return result;
}

// --- virtual clock ---

virtual_clock::virtual_clock() {
  // The clock starts at midnight on 1 January 2000; the date is valid, so the optional holds a
  // value.
  universal_ = *join_file_time(calendar_time{2000, 1, 1, 0, 0, 0, 0, 0});
  zone_.state = zone_state::standard;
  zone_.standard_name = "UTC";
  zone_.id = "UTC";
}

std::int64_t virtual_clock::counter() const {
  std::lock_guard lock(mutex_);
  return counter_;
}

std::int64_t virtual_clock::counter_frequency() const { return nanoseconds_per_second; }

calendar_time virtual_clock::local_now() const {
  std::lock_guard lock(mutex_);
  const std::int64_t local =
      saturating_add(universal_, std::int64_t{zone_.current_offset()} * 60 * units_per_second);
  return split_file_time(local < 0 ? 0 : local).value_or(calendar_time{});
}

file_time virtual_clock::universal_now() const {
  std::lock_guard lock(mutex_);
  return universal_;
}

zone_info virtual_clock::zone() const {
  std::lock_guard lock(mutex_);
  return zone_;
}

void virtual_clock::advance_nanoseconds(std::int64_t ns) {
  // Zero or negative steps are ignored, so the counter does not run backwards.
  if (ns <= 0) return;
  std::lock_guard lock(mutex_);
  counter_ = saturating_add(counter_, ns);
  // universal_ counts 100 ns units, so the nanoseconds left over are carried. With two steps of 60
  // ns, the first leaves 60; the second makes 120, adds one unit and keeps 20.
  const std::int64_t rest = universal_rest_ns_ + ns % 100;
  universal_ = saturating_add(saturating_add(universal_, ns / 100), rest / 100);
  universal_rest_ns_ = rest % 100;
}

void virtual_clock::advance_milliseconds(std::int64_t ms) {
  std::int64_t ns;
  advance_nanoseconds(__builtin_mul_overflow(ms, 1'000'000, &ns) ? INT64_MAX : ns);
}

// Moves the wall time alone; counter_ stays, as with a real monotonic clock. With an offset of 60
// minutes, local 12:00 is stored as 11:00. A refused time returns false and leaves the clock
// unchanged.
bool virtual_clock::set_local_time(const calendar_time& t) {
  const std::optional<file_time> local = join_file_time(t);
  if (!local) return false;
  std::lock_guard lock(mutex_);
  const std::int64_t universal =
      saturating_add(*local, -std::int64_t{zone_.current_offset()} * 60 * units_per_second);
  if (universal < 0) return false;
  universal_ = universal;
  // The new time is exact, so the remainder carried from earlier steps is dropped.
  universal_rest_ns_ = 0;
  return true;
}

bool virtual_clock::set_universal_time(file_time t) {
  if (t < 0) return false;
  std::lock_guard lock(mutex_);
  universal_ = t;
  universal_rest_ns_ = 0;
  return true;
}

// universal_ is left alone, so a new zone changes what local_now reports but not the moment
// itself.
void virtual_clock::set_zone(const zone_info& z) {
  std::lock_guard lock(mutex_);
  zone_ = z;
}

// --- the current clock ---

namespace {
std::atomic<clock*> installed_clock{nullptr};
}

clock& current_clock() {
  static system_clock system;
  clock* c = installed_clock.load(std::memory_order_acquire);
  return c != nullptr ? *c : system;
}

// Ownership is not taken: c must stay alive while it is installed. The previous clock is returned
// so the caller can restore it, and null stands for the system clock.
clock* install_clock(clock* c) { return installed_clock.exchange(c, std::memory_order_acq_rel); }

}  // namespace platform
