#pragma once
// Dates as YYYYMMDD values and their day numbers (Julian Day Numbers of the
// Gregorian date). Every count of days in the calendar analytics goes
// through these; all arithmetic is unsigned 32-bit, as the values are.
#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace gtfs_pipeline::k6_analytics {

inline constexpr std::uint32_t kDateDayFactor = 100;
inline constexpr std::uint32_t kDateYearFactor = 10000;
inline constexpr std::uint32_t kDaysPerWeek = 7;
inline constexpr std::uint32_t kSaturday = 5;  // weekday index, Monday = 0
inline constexpr std::uint32_t kSunday = 6;

// The day number of a date value; 0 for a value without a day, a month or a
// year. Months past 12 and days past the month's end run on into later
// dates; only `today` can bring such values.
constexpr std::uint32_t yyyymmdd_to_day_number(std::uint32_t value) {
  const std::uint32_t day = value % kDateDayFactor;
  if (day == 0 || value < kDateYearFactor) return 0;
  const std::uint32_t month = value / kDateDayFactor % kDateDayFactor;
  if (month == 0) return 0;
  const std::uint32_t year = value / kDateYearFactor;
  const std::uint32_t a = (14 - month) / 12;
  const std::uint32_t y = year + 4800 - a;
  const std::uint32_t m = month + 12 * a;
  return day + (153 * m - 457) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// The date value of a day number.
constexpr std::uint32_t day_number_to_yyyymmdd(std::uint32_t day_number) {
  const std::uint32_t a = day_number + 32044;
  const std::uint32_t b = (4 * a + 3) / 146097;
  const std::uint32_t c = a - 146097 * b / 4;
  const std::uint32_t d = (4 * c + 3) / 1461;
  const std::uint32_t e = c - 1461 * d / 4;
  const std::uint32_t m = (5 * e + 2) / 153;
  const std::uint32_t day = e - (153 * m + 2) / 5 + 1;
  const std::uint32_t month = m + 3 - 12 * (m / 10);
  const std::uint32_t year = 100 * b + d - 4800 + m / 10;
  return year * kDateYearFactor + month * kDateDayFactor + day;
}

constexpr std::uint32_t yyyymmdd_from_parts(std::uint32_t year, std::uint32_t month,
                                            std::uint32_t day) {
  return year * kDateYearFactor + month * kDateDayFactor + day;
}

// 0 = Monday ... 6 = Sunday.
constexpr std::uint32_t weekday_of(std::uint32_t day_number) { return day_number % kDaysPerWeek; }

// Days from a to b, floored at 0.
constexpr std::uint32_t days_from(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t da = yyyymmdd_to_day_number(a);
  const std::uint32_t db = yyyymmdd_to_day_number(b);
  return db > da ? db - da : 0;
}

// Days strictly between a and b (the length of the gap between two active
// dates): consecutive days give 0.
constexpr std::uint32_t days_strictly_between(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t diff = days_from(a, b);
  return diff > 0 ? diff - 1 : 0;
}

// "2024-03-01": the year unpadded, month and day on two digits.
inline std::string dashed_date_text(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
  return fmt::format("{}-{:02}-{:02}", year, month, day);
}

}  // namespace gtfs_pipeline::k6_analytics
