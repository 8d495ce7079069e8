/*
 * Checks the conversion between calendar fields and file times, which count 100 ns units from
 * 1601, then the virtual clock that tests move by hand, the system clock with its time zone, and
 * the lookup of named zones. Expectations are fixed numbers where the input is fixed; where they
 * depend on the moment of the run, the system clock is held against the C library and against its
 * own other readings. The TZ variable belongs to the whole process, so the test that changes it
 * runs in a fixture that puts it back.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <climits>
#include <cmath>
#include <optional>
#include <string>

namespace {

using platform::calendar_time;
using platform::file_time;
using platform::zone_info;
using platform::zone_state;

struct split_row {
  file_time time;
  // In the order year, month, day, weekday, hour, minute, second, millisecond. The weekday stands
  // before the hour, which is easy to misread in the rows.
  calendar_time expected;
};

TEST(FileTime, SplitsIntoUniversalCalendarTime) {
  // The last seven digits of a file time are the fraction of a second. In 133170911999999999 they
  // are 9999999 units, or 999.9999 ms; the field must read 999, as rounding up would carry into 2
  // January.
  const split_row rows[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},                                  // a Monday
      {platform::file_time_posix_epoch, {1970, 1, 1, 4, 0, 0, 0, 0}},   // a Thursday
      {133536836967890000, {2024, 2, 29, 4, 12, 34, 56, 789}},           // leap day
      {133170911999990000, {2023, 1, 1, 0, 23, 59, 59, 999}},            // a Sunday is 0
      {133170911999999999, {2023, 1, 1, 0, 23, 59, 59, 999}},            // below a millisecond is cut
      {INT64_MAX, {30828, 9, 14, 4, 2, 48, 5, 477}},                     // the last representable time
  };
  for (const split_row& row : rows) {
    const std::optional<calendar_time> t = platform::split_file_time(row.time);
    ASSERT_TRUE(t.has_value()) << row.time;
    EXPECT_EQ(*t, row.expected) << row.time;
  }
  // Times before 1601 have no calendar form. INT64_MIN has no positive counterpart, so it also
  // catches code that negates the value first.
  EXPECT_FALSE(platform::split_file_time(-1).has_value());
  EXPECT_FALSE(platform::split_file_time(INT64_MIN).has_value());
}

TEST(FileTime, JoinInvertsSplitAndRefusesInvalidDates) {
  // Only whole milliseconds can make the round trip, because splitting cuts whatever is finer.
  for (const file_time t : {file_time{0}, platform::file_time_posix_epoch, file_time{133536836967890000}}) {
    const std::optional<file_time> back = platform::join_file_time(*platform::split_file_time(t));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, t);
  }
  // Years 32768 and 65535 would turn negative in a signed 16-bit number, so they show that the
  // year is not narrowed before it is checked.
  const calendar_time invalid[] = {
      {2023, 2, 29, 0, 0, 0, 0, 0},   // not a leap year
      {2024, 13, 1, 0, 0, 0, 0, 0},   {2024, 0, 1, 0, 0, 0, 0, 0},  {2024, 1, 0, 0, 0, 0, 0, 0},
      {2024, 1, 1, 0, 24, 0, 0, 0},   {2024, 1, 1, 0, 0, 60, 0, 0}, {2024, 1, 1, 0, 0, 0, 60, 0},
      {2024, 1, 1, 0, 0, 0, 0, 1000}, {1600, 12, 31, 0, 0, 0, 0, 0},
      {30828, 9, 14, 0, 2, 48, 6, 0},  // one second past the largest file time
      {32768, 1, 1, 0, 0, 0, 0, 0},   {65535, 12, 31, 0, 0, 0, 0, 0},
  };
  for (const calendar_time& t : invalid)
    EXPECT_FALSE(platform::join_file_time(t).has_value()) << t.year << "-" << int(t.month) << "-" << int(t.day);
}

// A bias is the number of minutes to add to local time to reach universal time, so zones east of
// Greenwich have negative ones. In the daylight state both biases count: -(-60 + -60) gives an
// offset of 120 minutes.
zone_info vienna_summer() {
  zone_info z;
  z.state = zone_state::daylight;
  z.observes_daylight = true;
  z.bias = -60;
  z.daylight_bias = -60;
  z.standard_name = "CET";
  z.daylight_name = "CEST";
  return z;
}

TEST(VirtualClock, StartsAtTheDocumentedMoment) {
  platform::virtual_clock c;
  // 1 January 2000 was a Saturday, weekday 6.
  EXPECT_EQ(c.local_now(), (calendar_time{2000, 1, 1, 6, 0, 0, 0, 0}));
  EXPECT_EQ(c.counter(), 0);
  EXPECT_EQ(c.counter_frequency(), 1'000'000'000);
  EXPECT_EQ(c.zone().bias, 0);
  EXPECT_EQ(c.zone().state, zone_state::standard);
}

TEST(VirtualClock, AdvanceMovesCounterAndDateAcrossMidnight) {
  platform::virtual_clock c;
  ASSERT_TRUE(c.set_local_time({2023, 12, 31, 0, 23, 59, 59, 250}));
  EXPECT_EQ(c.local_now().weekday, 0);  // 2023-12-31 is a Sunday, derived by the clock
  // 23:59:59.250 plus 1.5 s is 00:00:00.750 on the next day, a Monday; the counter gets the same
  // step as 1500 * 1,000,000 ns.
  c.advance_milliseconds(1500);
  EXPECT_EQ(c.local_now(), (calendar_time{2024, 1, 1, 1, 0, 0, 0, 750}));
  EXPECT_EQ(c.counter(), 1'500'000'000);
}

TEST(VirtualClock, SettingTheTimeLeavesTheCounter) {
  platform::virtual_clock c;
  c.advance_nanoseconds(42);
  ASSERT_TRUE(c.set_local_time({2010, 6, 15, 0, 8, 0, 0, 0}));
  EXPECT_EQ(c.counter(), 42);
  // A refused date must leave the earlier setting whole, so the day read next is still the 15th.
  EXPECT_FALSE(c.set_local_time({2010, 2, 30, 0, 8, 0, 0, 0}));
  EXPECT_EQ(c.local_now().day, 15);
}

TEST(VirtualClock, StepsBelowTheFileTimeUnitAccumulate) {
  platform::virtual_clock c;
  const file_time start = c.universal_now();
  // 60 ns are less than one 100 ns unit, so the date stands still, but the remainder must be kept:
  // the second step makes 120 ns, which is one unit with 20 ns left over.
  c.advance_nanoseconds(60);
  EXPECT_EQ(c.universal_now(), start);
  c.advance_nanoseconds(60);
  EXPECT_EQ(c.universal_now(), start + 1);
  c.advance_nanoseconds(-1000);  // ignored
  EXPECT_EQ(c.counter(), 120);
}

TEST(VirtualClock, HugeStepsSaturateInsteadOfOverflowing) {
  platform::virtual_clock c;
  // Turned into nanoseconds this step would be a million times INT64_MAX, so the multiplication
  // has to be guarded as well as the addition.
  c.advance_milliseconds(INT64_MAX);
  EXPECT_EQ(c.counter(), INT64_MAX);
  // The wall time counts 100 ns units and so runs a hundred times further before it saturates.
  for (int i = 0; i < 101; ++i) c.advance_nanoseconds(INT64_MAX);
  EXPECT_EQ(c.counter(), INT64_MAX);
  // Each step of the loop is worth a hundredth of INT64_MAX in 100 ns units, so 101 of them pass
  // the limit wherever the clock stood before. The year below is that of the largest file time, as
  // in the split table.
  EXPECT_EQ(c.universal_now(), INT64_MAX);
  EXPECT_EQ(c.local_now().year, 30828);
}

TEST(VirtualClock, ZoneShiftsLocalTimeAroundTheSameUniversalTime) {
  platform::virtual_clock c;
  c.set_zone(vienna_summer());
  EXPECT_EQ(c.zone().current_offset(), 120);
  ASSERT_TRUE(c.set_local_time({2024, 7, 1, 0, 12, 0, 0, 0}));
  // Local noon at +120 minutes is 10:00 universal time.
  EXPECT_EQ(platform::split_file_time(c.universal_now())->hour, 10);

  zone_info new_york;
  new_york.state = zone_state::standard;
  new_york.bias = 300;
  // Changing the zone must not move the universal time: 10:00 less 300 minutes reads 05:00. The
  // weekday is 1 although 0 was passed in above, since the clock derives it from the date.
  c.set_zone(new_york);
  EXPECT_EQ(c.local_now(), (calendar_time{2024, 7, 1, 1, 5, 0, 0, 0}));
}

TEST(CurrentClock, TestsCanSwapTheProcessClock) {
  platform::clock& system = platform::current_clock();
  EXPECT_NE(dynamic_cast<platform::system_clock*>(&system), nullptr);
  {
    platform::virtual_clock fake;
    // Declared after the clock it installs, so it is destroyed first and the process never keeps a
    // reference to a dead clock.
    platform::scoped_clock guard(fake);
    EXPECT_EQ(&platform::current_clock(), &fake);
    {
      platform::virtual_clock inner;
      platform::scoped_clock inner_guard(inner);
      EXPECT_EQ(&platform::current_clock(), &inner);
    }
    // Guards nest: the inner one gives back the clock it found, not the system clock.
    EXPECT_EQ(&platform::current_clock(), &fake);
  }
  EXPECT_EQ(&platform::current_clock(), &system);
}

TEST(SystemClock, CounterIsMonotonicInNanoseconds) {
  platform::system_clock c;
  EXPECT_EQ(c.counter_frequency(), 1'000'000'000);
  const std::int64_t a = c.counter();
  const std::int64_t b = c.counter();
  // Two readings may fall on the same tick, so equal values are allowed.
  EXPECT_LE(a, b);
  EXPECT_GT(a, 0);
}

// Local time, universal time and zone of the system clock must tell one story.
void expect_consistent_local_time(const platform::system_clock& c) {
  const file_time universal = c.universal_now();
  const calendar_time local = c.local_now();
  const zone_info zone = c.zone();
  // Joining the local fields as if they were universal gives a file time shifted by exactly the
  // zone's offset, which makes the two comparable.
  const std::optional<file_time> local_as_file_time = platform::join_file_time(local);
  // In a helper this returns to the calling test, which goes on after it; here it keeps the empty
  // result from being used.
  ASSERT_TRUE(local_as_file_time.has_value());
  // Minutes to 100 ns units: 120 minutes are 72,000,000,000 units. That does not fit 32 bits, so
  // the widening has to come before the multiplication.
  const std::int64_t offset_units = std::int64_t{zone.current_offset()} * 60 * 10'000'000;
  // Two seconds of slack for the calls in between (and a zone change at that instant).
  EXPECT_LT(std::llabs(*local_as_file_time - (universal + offset_units)), 20'000'000);
  EXPECT_EQ(local.weekday, platform::split_file_time(*local_as_file_time)->weekday);
}

// Keeps TZ as it was before the test, including the case that it was not set: unset means the
// machine's own zone, while an empty value means UTC.
class ZoneEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string, because the pointer from getenv need not survive a later setenv.
    if (const char* tz = getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    // Makes the C library drop the zone it loaded for the test's value.
    tzset();
  }
  static bool zone_database_has(const char* name) {
    struct stat st{};
    return stat((std::string("/usr/share/zoneinfo/") + name).c_str(), &st) == 0;
  }

 private:
  std::optional<std::string> saved_;
};

struct zone_row {
  const char* tz;
  // Such rows are passed over on a machine that lacks the zone's file, instead of failing there.
  bool needs_database;
  std::int32_t bias;
  bool observes_daylight;
  std::int32_t daylight_bias;
  const char* standard_name;
  const char* daylight_name;
  // The value of TZ without a leading colon; an empty TZ reports UTC.
  const char* id;
};

TEST_F(ZoneEnvironment, SystemZoneReportsBiasesNamesAndSeason) {
  const zone_row rows[] = {
      {"Europe/Vienna", true, -60, true, -60, "CET", "CEST", "Europe/Vienna"},
      {":America/New_York", true, 300, true, -60, "EST", "EDT", "America/New_York"},
      {"Asia/Tokyo", true, -540, false, 0, "JST", "", "Asia/Tokyo"},
      {"Asia/Kolkata", true, -330, false, 0, "IST", "", "Asia/Kolkata"},
      {"UTC", false, 0, false, 0, "UTC", "", "UTC"},
      {"", false, 0, false, 0, "UTC", "", "UTC"},
      // A rule written in the variable itself needs no database.
      {"XST5XDT,M3.2.0,M11.1.0", false, 300, true, -60, "XST", "XDT", "XST5XDT,M3.2.0,M11.1.0"},
  };
  platform::system_clock c;
  for (const zone_row& row : rows) {
    // The colon belongs to the syntax of TZ, not to the name of the zone's file.
    if (row.needs_database && !zone_database_has(row.tz[0] == ':' ? row.tz + 1 : row.tz)) continue;
    // One clock object serves all rows, so zone() has to notice a changed TZ on each call and must
    // not hold on to the first answer.
    setenv("TZ", row.tz, 1);
    const zone_info z = c.zone();
    EXPECT_EQ(z.bias, row.bias) << row.tz;
    EXPECT_EQ(z.observes_daylight, row.observes_daylight) << row.tz;
    EXPECT_EQ(z.daylight_bias, row.daylight_bias) << row.tz;
    EXPECT_EQ(z.standard_bias, 0) << row.tz;
    EXPECT_EQ(z.standard_name, row.standard_name) << row.tz;
    EXPECT_EQ(z.daylight_name, row.daylight_name) << row.tz;
    EXPECT_EQ(z.id, row.id) << row.tz;
    ASSERT_NE(z.state, zone_state::unknown) << row.tz;
    if (!row.observes_daylight) {
      EXPECT_EQ(z.state, zone_state::standard) << row.tz;
    }

    // The season in effect agrees with the system's own view of this moment.
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(z.state, local.tm_isdst > 0 ? zone_state::daylight : zone_state::standard) << row.tz;
    // tm_gmtoff counts seconds east of Greenwich, the offset counts minutes.
    EXPECT_EQ(z.current_offset() * 60, local.tm_gmtoff) << row.tz;
    expect_consistent_local_time(c);
  }
}

TEST(SystemClock, LocalTimeAgreesWithUniversalTimeAndZone) {
  expect_consistent_local_time(platform::system_clock{});
}

// The zone database's rules at a moment, worked out from the zones' published rules: New York is
// UTC-5, UTC-4 from the second Sunday of March 02:00 local to the first Sunday of November 02:00 local.
TEST(NamedZones, OffsetAtAMomentFollowsTheZonesRules) {
  // Takes universal time. The weekday is left 0, as joining works from the date alone, and the
  // result is used unchecked, so only valid dates may be passed.
  auto at = [](int y, int mo, int d, int h, int mi) {
    return *platform::join_file_time(
        platform::calendar_time{uint16_t(y), uint8_t(mo), uint8_t(d), 0, uint8_t(h), uint8_t(mi), 0, 0});
  };
  // On 10 March 06:59 universal is 01:59 in New York; one minute later it is 02:00 and daylight
  // time begins. Sydney's 660 minutes are ten hours plus one of daylight time, in January.
  const struct {
    const char* zone;
    platform::file_time when;
    int minutes;
    bool daylight;
    const char* why;
  } cases[] = {
      {"America/New_York", at(2024, 1, 15, 12, 0), -300, false, "winter"},
      {"America/New_York", at(2024, 7, 1, 12, 0), -240, true, "summer"},
      {"America/New_York", at(2024, 3, 10, 6, 59), -300, false, "a minute before 02:00 EST on 10 March"},
      {"America/New_York", at(2024, 3, 10, 7, 0), -240, true, "02:00 EST: daylight time"},
      {"Europe/Vienna", at(2024, 7, 1, 0, 0), 120, true, "summer"},
      {"Australia/Sydney", at(2024, 7, 1, 0, 0), 600, false, "the southern winter"},
      {"Australia/Sydney", at(2024, 1, 1, 0, 0), 660, true, "the southern summer"},
      {"Asia/Kolkata", at(2024, 7, 1, 0, 0), 330, false, "no daylight time"},
  };
  for (const auto& c : cases) {
    const std::optional<platform::zone_offset> o = platform::named_zone_offset(c.zone, c.when);
    ASSERT_TRUE(o.has_value()) << c.zone;
    EXPECT_EQ(o->minutes, c.minutes) << c.zone << ": " << c.why;
    EXPECT_EQ(o->daylight, c.daylight) << c.zone << ": " << c.why;
  }
  EXPECT_FALSE(platform::named_zone_offset("Nowhere/Atlantis", at(2024, 1, 1, 0, 0)).has_value());
  // An empty name is no zone here, although an empty TZ reads as UTC.
  EXPECT_FALSE(platform::named_zone_offset("", at(2024, 1, 1, 0, 0)).has_value());
  // File time 0 is the start of 1601; even a zone whose offset is constant gets no answer for it.
  EXPECT_FALSE(platform::named_zone_offset("UTC", 0).has_value()) << "before 1970";
}

}  // namespace
