/*
 * Puts framework-shaped calls in front of the platform layer: elapsed time, file times split into
 * date and time fields, a table of time zones, the program's parameters and the master volume. For
 * timing, a caller takes a start from perf_counter and later hands it to perf_elapsed_ms, which
 * reads the clock again and scales the difference by the counter frequency. That cached frequency
 * is the one value this code changes and keeps between calls; the zone table is constant. Lookups
 * that find nothing answer with nil, an empty text, zero or false.
 */
#include "framework/pmk_platform.h"

#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/volume.h"

namespace pmk {

namespace {

// Asked from the clock on the first measurement and kept for the process.
std::atomic<int64_t> g_counter_frequency{0};

// The zones in ascending bias. Kept exactly as the settings and designs know them: row 47 (Windhoek)
// carries bias 60 under a name showing +02:00, row 64 spells its city "Katmandu", and the region of
// row 33 ends in a blank.
constexpr rTimeZone kTimeZones[] = {
    {-720, 0, " (GMT-12:00) International Date Line West", "", "Date Line West"},  // 1
    {-660, 0, " (GMT-11:00) Midway Island, Samoa", "Pacific", "Midway"},  // 2
    {-600, 0, " (GMT-10:00) Hawaii", "America", "Hawaii"},  // 3
    {-570, 0, " (GMT-09:30) Marquesas Islands", "Pacific", "Marquesas"},  // 4
    {-540, 0, " (GMT-09:00) Gambier Islands", "Pacific", "Gambier"},  // 5
    {-540, 1, ":(GMT-09:00) Alaska (Anchorage)", "America", "Anchorage"},  // 6
    {-480, 1, ":(GMT-08:00) Tijuana, Baja California (Ensenada)", "America", "Ensenada"},  // 7
    {-480, 0, " (GMT-08:00) Pitcairn Islands", "Pacific", "Pitcairn"},  // 8
    {-480, 1, ":(GMT-08:00) Pacific Time (US & Canada) Los Angeles", "America", "Los Angeles"},  // 9
    {-420, 1, ":(GMT-07:00) Mountain Time (US & Canada) Denver", "America", "Denver"},  // 10
    {-420, 1, ":(GMT-07:00) Chihuahua, La Paz, Mazatlan", "America", "Chihuahua"},  // 11
    {-420, 0, " (GMT-07:00) Arizona (Dawson Creek)", "America", "Dawson Creek"},  // 12
    {-360, 0, " (GMT-06:00) Saskatchewan, Central America (Belize)", "America", "Belize"},  // 13
    {-360, 1, ":(GMT-06:00) Guadalajara, Mexico City, Monterrey (Cancun)", "America", "Cancun"},  // 14
    {-360, 0, " (GMT-06:00) Easter Island", "Chile", "Easter Island"},  // 15
    {-360, 1, ":(GMT-06:00) Central Time (US & Canada) Chicago", "America", "Chicago"},  // 16
    {-300, 1, ":(GMT-05:00) Eastern Time (US & Canada) New York", "America", "New York"},  // 17
    {-300, 0, " (GMT-05:00) Cuba (Havana)", "America", "Havana"},  // 18
    {-300, 0, " (GMT-05:00) Bogota, Lima, Quito, Rio Branco", "America", "Bogota"},  // 19
    {-270, 0, " (GMT-04:30) Caracas", "America", "Caracas"},  // 20
    {-240, 1, ":(GMT-04:00) Santiago", "America", "Santiago"},  // 21
    {-240, 0, " (GMT-04:00) La Paz", "America", "La Paz"},  // 22
    {-240, 0, " (GMT-04:00) Faukland Islands (Stanley)", "Atlantic", "Stanley"},  // 23
    {-240, 0, " (GMT-04:00) Brazil (Campo Grande)", "America", "Campo Grande"},  // 24
    {-240, 0, " (GMT-04:00) Atlantic Time (Goose Bay)", "America", "Goose Bay"},  // 25
    {-240, 1, ":(GMT-04:00) Atlantic Time (Canada)", "America", "Glace Bay"},  // 26
    {-210, 1, ":(GMT-03:30) Newfoundland (St Johns)", "America", "St Johns"},  // 27
    {-180, 0, " (GMT-03:00) Araguaina", "America", "Araguaina"},  // 28
    {-180, 1, ":(GMT-03:00) Montevideo", "America", "Montevideo"},  // 29
    {-180, 0, " (GMT-03:00) Miquelon, St. Pierre", "America", "Miquelon"},  // 30
    {-180, 1, ":(GMT-03:00) Greenland (Godthab)", "America", "Godthab"},  // 31
    {-180, 1, ":(GMT-03:00) Buenos Aires (Argentina)", "America", "Buenos Aires"},  // 32
    {-180, 1, ":(GMT-03:00) Brasilia (Sao Paulo)", "America ", "Sao Paulo"},  // 33
    {-120, 1, ":(GMT-02:00) Mid-Atlantic (Noronha)", "America", "Noronha"},  // 34
    {-60, 0, " (GMT-01:00) Cape Verde Is.", "Atlantic", "Cape Verde"},  // 35
    {-60, 1, ":(GMT-01:00) Azores", "Atlantic", "Azores"},  // 36
    {0, 0, " (GMT) Greenwich Mean Time (Casablanca)", "Europe", "Casablanca"},  // 37
    {0, 1, ":(GMT) Greenwich Mean Time (Belfast)", "Europe", "Belfast"},  // 38
    {0, 1, ":(GMT) Greenwich Mean Time (Dublin)", "Europe", "Dublin"},  // 39
    {0, 1, ":(GMT) Greenwich Mean Time (Lisbon)", "Europe", "Lisbon"},  // 40
    {0, 1, ":(GMT) Greenwich Mean Time (London)", "Europe", "London"},  // 41
    {0, 0, " (GMT) Monrovia, Reykjavik, Abidjan", "Africa", "Reykjavik"},  // 42
    {60, 1, ":(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", "Europe", "Vienna"},  // 43
    {60, 1, ":(GMT+01:00) Belgrade, Bratislava, Budapest, Ljubljana, Prague", "Europe", "Belgrade"},  // 44
    {60, 1, ":(GMT+01:00) Brussels, Copenhagen, Madrid, Paris", "Europe", "Paris"},  // 45
    {60, 0, " (GMT+01:00) West Central Africa (Algiers)", "Africa", "Algiers"},  // 46
    {60, 1, ":(GMT+02:00) Windhoek", "Africa", "Windhoek"},  // 47
    {120, 1, ":(GMT+02:00) Beirut", "Asia", "Beirut"},  // 48
    {120, 1, ":(GMT+02:00) Cairo", "Africa", "Cairo"},  // 49
    {120, 0, " (GMT+02:00) Gaza", "Asia", "Gaza"},  // 50
    {120, 0, " (GMT+02:00) Harare, Pretoria (Blantyre)", "Africa", "Blantyre"},  // 51
    {120, 1, ":(GMT+02:00) Jerusalem", "Asia", "Jerusalem"},  // 52
    {120, 1, ":(GMT+02:00) Minsk", "Europe", "Minsk"},  // 53
    {120, 0, " (GMT+02:00) Syria (Damascus)", "Asia", "Damascus"},  // 54
    {180, 1, ":(GMT+03:00) Moscow, St. Petersburg, Volgograd", "Europe", "Moscow"},  // 55
    {180, 0, " (GMT+03:00) Nairobi (Addis Ababa)", "Africa", "Addis Ababa"},  // 56
    {210, 1, ":(GMT+03:30) Tehran", "Asia", "Tehran"},  // 57
    {240, 0, " (GMT+04:00) Abu Dhabi, Muscat (Dubai)", "Asia", "Dubai"},  // 58
    {240, 1, ":(GMT+04:00) Yerevan", "Asia", "Yerevan"},  // 59
    {270, 0, " (GMT+04:30) Kabul", "Asia", "Kabul"},  // 60
    {300, 1, ":(GMT+05:00) Yekaterinburg", "Asia", "Yekaterinburg"},  // 61
    {300, 0, " (GMT+05:00) Tashkent", "Asia", "Tashkent"},  // 62
    {330, 0, " (GMT+05:30) Chennai, Kolkata, Mumbai, New Delhi", "Asia", "Kolkata"},  // 63
    {345, 0, " (GMT+05:45) Kathmandu", "Asia", "Katmandu"},  // 64
    {360, 0, " (GMT+06:00) Astana, Dhaka", "Asia", "Dhaka"},  // 65
    {360, 1, ":(GMT+06:00) Novosibirsk", "Asia", "Novosibirsk"},  // 66
    {390, 0, " (GMT+06:30) Yangon (Rangoon)", "Asia", "Rangoon"},  // 67
    {420, 0, " (GMT+07:00) Bangkok, Hanoi, Jakarta", "Asia", "Bangkok"},  // 68
    {420, 1, ":(GMT+07:00) Krasnoyarsk", "Asia", "Krasnoyarsk"},  // 69
    {480, 0, " (GMT+08:00) Beijing, Chongqing, Hong Kong, Urumqi", "Asia", "Hong Kong"},  // 70
    {480, 1, ":(GMT+08:00) Irkutsk, Ulaan Bataar", "Asia", "Irkutsk"},  // 71
    {480, 1, ":(GMT+08:00) Perth", "Australia", "Perth"},  // 72
    {525, 0, " (GMT+08:45) Eucla", "Australia", "Eucla"},  // 73
    {540, 0, " (GMT+09:00) Osaka, Sapporo, Tokyo", "Asia", "Tokyo"},  // 74
    {540, 0, " (GMT+09:00) Seoul", "Asia", "Seoul"},  // 75
    {540, 1, ":(GMT+09:00) Yakutsk", "Asia", "Yakutsk"},  // 76
    {570, 1, ":(GMT+09:30) Adelaide", "Australia", "Adelaide"},  // 77
    {570, 0, " (GMT+09:30) Darwin", "Australia", "Darwin"},  // 78
    {600, 0, " (GMT+10:00) Brisbane", "Australia", "Brisbane"},  // 79
    {600, 1, ":(GMT+10:00) Canberra, Melbourne, Sydney", "Australia", "Sydney"},  // 80
    {600, 1, ":(GMT+10:00) Hobart", "Australia", "Hobart"},  // 81
    {600, 1, ":(GMT+10:00) Vladivostok", "Asia", "Vladivostok"},  // 82
    {630, 0, " (GMT+10:30) Lord Howe Island", "Australia", "Lord Howe"},  // 83
    {660, 0, " (GMT+11:00) Solomon Is., New Caledonia", "Australia", "New Caledonia"},  // 84
    {660, 0, " (GMT+11:00) Magadan", "Asia", "Magadan"},  // 85
    {690, 0, " (GMT+11:30) Norfolk Island", "Pacific", "Norfolk Island"},  // 86
    {720, 0, " (GMT+12:00) Anadyr, Kamchatka", "Asia", "Anadyr"},  // 87
    {720, 1, ":(GMT+12:00) Auckland, Wellington", "Pacific", "Auckland"},  // 88
    {720, 0, " (GMT+12:00) Fiji, Kamchatka, Marshall Is.", "Pacific", "Fiji"},  // 89
    {765, 0, " (GMT+12:45) Chatham Islands", "Pacific", "Chatham"},  // 90
    {780, 0, " (GMT+13:00) Nuku'alofa (Tongatapu)", "Pacific", "Tongatapu"},  // 91
    {840, 0, " (GMT+14:00) Kiritimati", "Pacific", "Kiritimati"},  // 92
};
// A zone's number is its position in the table, counted from 1, so a row added or removed in the
// middle shifts the number of each later zone. Pinning the count makes such a change fail to
// compile. The check sees the count alone, so a changed order passes it.
static_assert(std::size(kTimeZones) == 92);

}  // namespace

// Gives raw ticks, whose length depends on the clock; a reading becomes meaningful as the start
// passed to perf_elapsed_ms.
void perf_counter(int64_t& value) { value = platform::current_clock().counter(); }

double perf_elapsed_ms(int64_t start) {
  const platform::clock& clock = platform::current_clock();
  // Relaxed order is enough because the number stands alone and announces no other data. Threads
  // that find 0 at the same time each ask the clock and store its answer, which agrees as long as
  // the clock reports one fixed frequency.
  int64_t frequency = g_counter_frequency.load(std::memory_order_relaxed);
  if (frequency == 0) {
    frequency = clock.counter_frequency();
    // Since 0 also means not asked yet, a clock that answers 0 is asked again on the next call,
    // while a negative answer is kept.
    g_counter_frequency.store(frequency, std::memory_order_relaxed);
  }
  // Without a usable frequency the elapsed time is 0, and the division below never meets a zero
  // divisor.
  if (frequency <= 0) return 0.0;
  // Read after the frequency is settled, so on the first call the cost of asking for it counts
  // into the elapsed time.
  const int64_t now = clock.counter();
  // A start that is not a counter value can lie so far off that the difference leaves 64 bits.
  int64_t ticks = 0;
  // The integer difference is preferred because a double holds whole numbers exactly only up to
  // 2^53, and converting two large readings first could lose the low ticks. Both are converted
  // first only when the subtraction overflows: now 5 and start INT64_MIN give about 9.22e18.
  const double elapsed = __builtin_sub_overflow(now, start, &ticks) ? static_cast<double>(now) - static_cast<double>(start)
                                                                    : static_cast<double>(ticks);
  // Multiplying as a double keeps ticks x 1000 from overflowing 64 bits.
  return elapsed * 1000.0 / static_cast<double>(frequency);
}

bool filetime_to_datetime(rDateTime& dt, int64_t filetime) {
  // Reset before the split, so a file time that cannot be split leaves a default date and time
  // instead of the caller's old values.
  dt = rDateTime{};
  const std::optional<platform::calendar_time> t = platform::split_file_time(filetime);
  if (!t) return false;
  // The fields are taken over as the split delivers them, with no shift between time zones here.
  dt.date.day = t->day;
  dt.date.month = t->month;
  dt.date.year = t->year;
  dt.date.weekday = t->weekday;
  dt.time.hour = t->hour;
  dt.time.minute = t->minute;
  dt.time.second = t->second;
  dt.time.millisecond = t->millisecond;
  return true;
}

// This is also the highest valid zone number, since numbering starts at 1.
int32_t time_zone_count() { return static_cast<int32_t>(std::size(kTimeZones)); }

// Number 1 is the first row, with bias -720, and number 92 the last; 0, negative numbers and 93
// give nil. The pointer leads into the constant table, so it stays valid while the program runs
// and must not be freed.
const rTimeZone* time_zone(int32_t i) {
  if (i < 1 || i > time_zone_count()) return nullptr;
  return &kTimeZones[i - 1];
}

// Index 0 gives the program's path in framework form; higher indexes give the parameters
// unchanged.
void param_str(int32_t index, std::string& text) {
  text.clear();
  const std::vector<std::string>& parameters = platform::program_parameters();
  // An empty list fails the size test even for index 0, so front() below always has an element to
  // read.
  if (index < 0 || static_cast<size_t>(index) >= parameters.size()) return;
  if (index > 0) {
    text = parameters[static_cast<size_t>(index)];
    return;
  }
  // The program's path is taken apart by cFileName, which reads framework paths. A path that has no
  // framework form stays empty rather than being misread.
  platform::result<std::string> path = platform::to_framework_path(parameters.front());
  if (path.ok()) text = std::move(path.value);
}

void volume_set(double percent) {
  // Written as "not at least 0" so that a not-a-number falls to 0 as well.
  if (!(percent >= 0.0)) percent = 0.0;
  // The upper limit keeps the level within 16 bits: 100 gives 65535, and a larger level would
  // spill into the high half when the two are combined below.
  if (percent > 100.0) percent = 100.0;
  // 655.35 = 65535 / 100; rounding to nearest, ties to even.
  const auto channel = static_cast<uint32_t>(std::nearbyint(percent * 655.35));
  // The same level goes into the low and the high 16 bits. For 20 percent it is 13107, or 0x3333,
  // and the combined value is 0x33333333.
  platform::set_master_volume(channel | (channel << 16));
}

// Reads the low 16 bits alone, so a different level in the high half does not show. Rounding in
// volume_set means the answer can differ slightly from the percentage set: 33 is stored as 21627
// and comes back as about 33.0007.
double volume_get() { return static_cast<double>(platform::master_volume() & 0xFFFFu) / 655.35; }

}  // namespace pmk
