#include "framework/pmk_datetime_span.h"

#include <cmath>

namespace pmk {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// Serial day numbers of 1 January 1 and 31 December 9999; serial 0 is 30 December 1899.
constexpr double kFirstSerial = -693593;
constexpr double kLastSerial = 2958465;
// Days from 1 January 1970 back to serial day 0.
constexpr std::int64_t kSerialEpoch = 25569;

struct Civil {
  std::int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Proleptic Gregorian calendar, days relative to serial day 0.
std::int64_t serial_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + kSerialEpoch;
}

Civil civil_from_serial(std::int64_t serial) {
  const std::int64_t z = serial - kSerialEpoch + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = int(doy - (153 * mp + 2) / 5 + 1);
  const int m = int(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

int days_in_month(std::int64_t y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// A date-time in milliseconds: exact integer steps and comparisons, so that a month step never
// lands a rounding error past the end.
std::int64_t add_months(std::int64_t ms, std::int64_t months) {
  const std::int64_t serial = floor_div(ms, kMsPerDay);
  const std::int64_t tod = ms - serial * kMsPerDay;
  const Civil c = civil_from_serial(serial);
  const std::int64_t index = c.year * 12 + (c.month - 1) + months;
  const std::int64_t y = floor_div(index, 12);
  const int m = int(index - y * 12) + 1;
  const int d = c.day < days_in_month(y, m) ? c.day : days_in_month(y, m);
  return serial_from_civil(y, m, d) * kMsPerDay + tod;
}

std::int64_t month_index(std::int64_t ms) {
  const Civil c = civil_from_serial(floor_div(ms, kMsPerDay));
  return c.year * 12 + c.month - 1;
}

// The most whole steps of `unit` months from base toward end that do not pass end.
std::int64_t whole_month_steps(std::int64_t base, std::int64_t end, std::int64_t unit, int sign) {
  std::int64_t k = (month_index(end) - month_index(base)) / unit;
  // The estimate from the month numbers is off by at most one step either way.
  while (sign > 0 ? add_months(base, k * unit) > end : add_months(base, k * unit) < end) k -= sign;
  while (sign > 0 ? add_months(base, (k + 1) * unit) <= end : add_months(base, (k - 1) * unit) >= end) k += sign;
  return k;
}

}  // namespace

void datetime_span_init(rDateTimeSpan& span) { span = rDateTimeSpan{}; }

void datetime_span(rDateTimeSpan& span, double start, double end) {
  datetime_span_init(span);
  if (!std::isfinite(start) || !std::isfinite(end)) return;
  const int sign = end >= start ? 1 : -1;
  span.sign_flag = sign > 0 ? 1 : 0;

  const bool in_calendar = start >= kFirstSerial && start < kLastSerial + 1 && end >= kFirstSerial &&
                           end < kLastSerial + 1;
  if (!in_calendar) {
    const double diff = end - start;
    const double abs_days = std::fabs(diff);
    span.years = sign * abs_days / 365.25;
    span.months = sign * abs_days / 30.4375;
    span.weeks = sign * abs_days / 7;
    span.days = std::trunc(diff);
    span.hours = sign * abs_days * 24;
    span.minutes = sign * abs_days * 1440;
    span.seconds = sign * abs_days * 86400;
    return;
  }

  // Whole milliseconds: a time such as 10:00 stored as a fraction of a day would otherwise split
  // into 9:59:59.
  const std::int64_t s = std::llround(start * double(kMsPerDay));
  const std::int64_t e = std::llround(end * double(kMsPerDay));
  const std::int64_t diff_ms = e - s;
  const std::int64_t abs_ms = diff_ms < 0 ? -diff_ms : diff_ms;
  const double abs_days = double(abs_ms) / double(kMsPerDay);
  span.years = sign * abs_days / 365.25;
  span.months = sign * abs_days / 30.4375;
  span.weeks = sign * abs_days / 7;
  span.days = double(diff_ms / kMsPerDay);
  span.hours = sign * abs_days * 24;
  span.minutes = sign * abs_days * 1440;
  span.seconds = sign * abs_days * 86400;

  const std::int64_t tod = abs_ms % kMsPerDay;
  span.hour = sign * std::int32_t(tod / 3600000);
  span.minute = sign * std::int32_t(tod / 60000 % 60);
  span.second = sign * std::int32_t(tod / 1000 % 60);

  // Years of twelve months, then months, from the start toward the end; then weeks and days.
  const std::int64_t years = whole_month_steps(s, e, 12, sign);
  const std::int64_t after_years = add_months(s, years * 12);
  const std::int64_t months = whole_month_steps(after_years, e, 1, sign);
  const std::int64_t rest = e - add_months(after_years, months);
  const std::int64_t weeks = rest / (7 * kMsPerDay);
  const std::int64_t days = (rest - weeks * 7 * kMsPerDay) / kMsPerDay;
  span.calendar_years = std::int32_t(years);
  span.calendar_months = std::int32_t(months);
  span.calendar_weeks = std::int32_t(weeks);
  span.calendar_days = std::int32_t(days);
  span.days_after_months = std::int32_t(weeks * 7 + days);
}

}  // namespace pmk
