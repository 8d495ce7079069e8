/*
 * Checks the time zone table, the master volume, the stopwatch, the splitting of clock and file
 * times, and the program parameters. Tests that need exact times put a virtual clock in use for
 * their own scope, set or advance it, and then call the framework functions that read it. The
 * volume tests change a setting outside the test, so they save it first and write it back at the
 * end.
 */
#include "framework/pmk_platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "framework/pmk_errors.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/volume.h"

using namespace pmk;

namespace {

// The offset a display name shows, "(GMT)" as 0 and "(GMT+05:45)" as 345.
int displayed_offset(std::string_view display) {
  // The text must contain (GMT. The character 4 places after the bracket is either the closing
  // bracket or the sign; the hours start at 5 and the minutes at 8, past the colon.
  const size_t at = display.find("(GMT");
  if (display.substr(at + 4, 1) == ")") return 0;
  const int sign = display[at + 4] == '-' ? -1 : 1;
  // atoi needs a terminating zero, which a slice of a string_view does not have, hence the copy
  // into a string.
  const int hours = std::atoi(std::string(display.substr(at + 5, 2)).c_str());
  const int minutes = std::atoi(std::string(display.substr(at + 8, 2)).c_str());
  // The sign applies to hours and minutes together: -09:30 gives -(9 * 60 + 30) = -570, not -510.
  return sign * (hours * 60 + minutes);
}

TEST(TimeZones, TableHasItsNinetyTwoZonesAndNothingElse) {
  EXPECT_EQ(time_zone_count(), 92);
  // Rows are numbered from 1, so 0 and 93 lie just outside the table.
  for (int32_t i : {0, 93, -1, std::numeric_limits<int32_t>::min()}) EXPECT_EQ(time_zone(i), nullptr) << i;
  ASSERT_NE(time_zone(1), nullptr);
  ASSERT_NE(time_zone(92), nullptr);
  EXPECT_EQ(time_zone(1)->bias, -720);
  EXPECT_EQ(time_zone(92)->bias, 840);
}

TEST(TimeZones, ProbedRowsReadExactly) {
  struct Row {
    int32_t no;
    int32_t bias;
    uint8_t daylight;
    std::string_view display, region, city;
  };
  // The texts are compared to the last character, including the blank after America in row 33 and
  // the two different spellings in row 64.
  const Row rows[] = {
      {1, -720, 0, " (GMT-12:00) International Date Line West", "", "Date Line West"},
      {4, -570, 0, " (GMT-09:30) Marquesas Islands", "Pacific", "Marquesas"},
      {9, -480, 1, ":(GMT-08:00) Pacific Time (US & Canada) Los Angeles", "America", "Los Angeles"},
      {23, -240, 0, " (GMT-04:00) Faukland Islands (Stanley)", "Atlantic", "Stanley"},
      {26, -240, 1, ":(GMT-04:00) Atlantic Time (Canada)", "America", "Glace Bay"},
      {33, -180, 1, ":(GMT-03:00) Brasilia (Sao Paulo)", "America ", "Sao Paulo"},
      {37, 0, 0, " (GMT) Greenwich Mean Time (Casablanca)", "Europe", "Casablanca"},
      {43, 60, 1, ":(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", "Europe", "Vienna"},
      {47, 60, 1, ":(GMT+02:00) Windhoek", "Africa", "Windhoek"},
      {64, 345, 0, " (GMT+05:45) Kathmandu", "Asia", "Katmandu"},
      {73, 525, 0, " (GMT+08:45) Eucla", "Australia", "Eucla"},
      {83, 630, 0, " (GMT+10:30) Lord Howe Island", "Australia", "Lord Howe"},
      {90, 765, 0, " (GMT+12:45) Chatham Islands", "Pacific", "Chatham"},
      {91, 780, 0, " (GMT+13:00) Nuku'alofa (Tongatapu)", "Pacific", "Tongatapu"},
      {92, 840, 0, " (GMT+14:00) Kiritimati", "Pacific", "Kiritimati"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.no);
    const rTimeZone* z = time_zone(r.no);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->bias, r.bias);
    EXPECT_EQ(z->daylight, r.daylight);
    EXPECT_EQ(std::string_view(z->display), r.display);
    EXPECT_EQ(std::string_view(z->region), r.region);
    EXPECT_EQ(std::string_view(z->city), r.city);
  }
}

TEST(TimeZones, EveryRowIsConsistentExceptWindhoeksKnownOffset) {
  // Starts at the smallest value so that the first row passes the order check.
  int32_t previous = std::numeric_limits<int32_t>::min();
  for (int32_t i = 1; i <= time_zone_count(); ++i) {
    SCOPED_TRACE(i);
    const rTimeZone* z = time_zone(i);
    ASSERT_NE(z, nullptr);
    const std::string_view display = z->display;
    // The marker agrees with the flag.
    EXPECT_EQ(display.front(), z->daylight != 0 ? ':' : ' ');
    EXPECT_EQ(display.substr(1, 4), "(GMT");
    EXPECT_GE(z->bias, previous);  // ascending bias
    previous = z->bias;
    // Row 47 keeps the bias it has always had under a name that shows +02:00.
    if (i == 47) {
      EXPECT_EQ(displayed_offset(display), 120);
    } else {
      EXPECT_EQ(displayed_offset(display), z->bias);
    }
    EXPECT_NE(std::string_view(z->city), "");
    // Row 1 must have an empty region and all other rows a region with text.
    EXPECT_EQ(std::string_view(z->region).empty(), i == 1);
  }
}

// reported is what volume_get gives back. It can differ from percent because a channel holds whole
// steps: 1 percent is 655.35, stored as 655 and read back as about 0.9995.
struct VolumeCase {
  double percent;
  uint32_t channel;
  double reported;
};

TEST(Volume, ClampsRoundsAndWritesBothChannels) {
  const uint32_t saved = platform::master_volume();
  // Numbers outside 0 to 100 end at the nearer limit. NaN has no nearer limit, as it compares
  // false with every number, and must end at 0.
  const VolumeCase cases[] = {
      {150, 65535, 100},
      {100, 65535, 100},
      {-5, 0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {-std::numeric_limits<double>::infinity(), 0, 0},
      {50, 32768, 32768 / 655.35},  // 32767.5 rounds to the even neighbour
      {1, 655, 655 / 655.35},       // 655.35
      {0.001, 1, 1 / 655.35},       // 0.65535
  };
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(c.percent);
    volume_set(c.percent);
    // The left channel is in the low 16 bits and the right in the high 16, so 32768 in both reads
    // 0x80008000.
    EXPECT_EQ(platform::master_volume(), c.channel | (c.channel << 16));
    EXPECT_DOUBLE_EQ(volume_get(), c.reported);
  }
  platform::set_master_volume(saved);
}

TEST(Volume, ReportsTheLeftChannel) {
  const uint32_t saved = platform::master_volume();
  platform::set_master_volume(0xFFFF0000u);  // right full, left silent
  EXPECT_EQ(volume_get(), 0.0);
  platform::set_master_volume(saved);
}

TEST(Stopwatch, MeasuresTheClocksCounter) {
  platform::virtual_clock clock;
  // Declared after the clock and so destroyed before it, which keeps the clock alive for as long
  // as it is in use.
  platform::scoped_clock use(clock);
  int64_t start = 0;
  perf_counter(start);
  EXPECT_EQ(start, clock.counter());
  EXPECT_EQ(perf_elapsed_ms(start), 0.0);
  clock.advance_milliseconds(1500);
  EXPECT_DOUBLE_EQ(perf_elapsed_ms(start), 1500.0);
  // 250'000 nanoseconds are 0.25 milliseconds, so the elapsed time must keep its fraction.
  clock.advance_nanoseconds(250'000);
  EXPECT_DOUBLE_EQ(perf_elapsed_ms(start), 1500.25);
  // A start that is no counter value gives a large number, not an overflow.
  EXPECT_GT(perf_elapsed_ms(std::numeric_limits<int64_t>::min()), 0.0);
}

TEST(Stopwatch, SystemCounterAdvances) {
  int64_t start = 0;
  perf_counter(start);
  const double elapsed = perf_elapsed_ms(start);
  EXPECT_GE(elapsed, 0.0);
  // The wide limit leaves room for a slow machine but still catches a start value and a reading
  // that do not belong together.
  EXPECT_LT(elapsed, 60'000.0);
}

TEST(ClockReadings, TodayCountsSundayAsOneWhereAFileTimeCountsItAsZero) {
  platform::virtual_clock clock;
  platform::scoped_clock use(clock);
  // The fields run year, month, day, a 0 in fourth place, then the time of day down to the
  // milliseconds.
  ASSERT_TRUE(clock.set_local_time({2023, 1, 1, 0, 12, 34, 56, 789}));  // a Sunday
  rDate d{};
  rTime t{};
  date_today(d);
  time_now(t);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.year, 2023);
  EXPECT_EQ(d.weekday, 1);
  EXPECT_EQ(t.hour, 12);
  EXPECT_EQ(t.minute, 34);
  EXPECT_EQ(t.second, 56);
  EXPECT_EQ(t.millisecond, 789);

  rDateTime dt{};
  ASSERT_TRUE(filetime_to_datetime(dt, clock.universal_now()));
  EXPECT_EQ(dt.date.weekday, 0);
  EXPECT_EQ(dt.date.day, 1);
  EXPECT_EQ(dt.time.millisecond, 789);
}

TEST(ClockReadings, FileTimeSplitHasNoZone) {
  platform::virtual_clock clock;
  platform::zone_info vienna;
  vienna.state = platform::zone_state::standard;
  // This bias is added to local time to get universal time: 00:30 plus -60 minutes is 23:30 of the
  // day before. The sign is the reverse of rTimeZone, where the row for Vienna holds 60.
  vienna.bias = -60;
  clock.set_zone(vienna);
  platform::scoped_clock use(clock);
  ASSERT_TRUE(clock.set_local_time({2024, 2, 29, 0, 0, 30, 0, 0}));
  rDate d{};
  date_today(d);
  EXPECT_EQ(d.day, 29);
  rDateTime dt{};
  ASSERT_TRUE(filetime_to_datetime(dt, clock.universal_now()));
  // The universal time of half past midnight in Vienna is still the day before.
  EXPECT_EQ(dt.date.day, 28);
  EXPECT_EQ(dt.time.hour, 23);
  EXPECT_EQ(dt.time.minute, 30);
}

TEST(ClockReadings, ErrorRecordsCarryTheClocksDateAndTime) {
  platform::virtual_clock clock;
  platform::scoped_clock use(clock);
  ASSERT_TRUE(clock.set_local_time({2031, 7, 4, 0, 9, 8, 7, 6}));
  const exError e(errRunTime, error_message_base, "{x}", nullptr);
  EXPECT_EQ(e.Record().date.year, 2031);
  EXPECT_EQ(e.Record().date.month, 7);
  EXPECT_EQ(e.Record().date.day, 4);
  EXPECT_EQ(e.Record().time.hour, 9);
  EXPECT_EQ(e.Record().time.millisecond, 6);
}

TEST(ClockReadings, UnsplittableFileTimeGivesZeroRecord) {
  rDateTime dt{};
  // A day set beforehand shows that the failed call clears the record and does not just leave it
  // alone.
  dt.date.day = 9;
  EXPECT_FALSE(filetime_to_datetime(dt, -1));
  EXPECT_EQ(dt.date.day, 0);
  EXPECT_EQ(dt.date.year, 0);
  EXPECT_EQ(dt.time.hour, 0);
}

TEST(Parameters, ZeroIsTheProgramPathInFrameworkForm) {
  std::string path;
  param_str(0, path);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '\\');
  // Converting the path back checks all of it, where the test above sees only the leading
  // backslash.
  const platform::result<std::string> posix = platform::to_posix_path(path);
  ASSERT_TRUE(posix.ok());
  EXPECT_EQ(posix.value, platform::program_path());
  // Old text in the variable shows whether a number out of range really empties it.
  std::string text = "stale";
  param_str(-1, text);
  EXPECT_EQ(text, "");
  text = "stale";
  // Numbering starts at 0, so the count itself is the first number out of range.
  param_str(static_cast<int32_t>(platform::program_parameters().size()), text);
  EXPECT_EQ(text, "");
}

}  // namespace
