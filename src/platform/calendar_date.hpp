#pragma once
// Gregorian calendar facts shared by the settings checks and the date parsers.
#include <cstdint>

namespace gtfs_platform {

constexpr bool is_leap_year(std::uint32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// True for an existing day of the Gregorian calendar (any year).
constexpr bool is_valid_calendar_date(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
  constexpr std::uint32_t kMonthsPerYear = 12;
  constexpr std::uint32_t kFebruary = 2;
  constexpr std::uint32_t kDaysInMonth[kMonthsPerYear] = {31, 28, 31, 30, 31, 30,
                                                          31, 31, 30, 31, 30, 31};
  if (month == 0 || month > kMonthsPerYear || day == 0) return false;
  if (month == kFebruary && is_leap_year(year)) return day <= kDaysInMonth[1] + 1;
  return day <= kDaysInMonth[month - 1];
}

}  // namespace gtfs_platform
