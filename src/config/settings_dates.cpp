#include "config/settings_dates.hpp"

namespace gtfs_config {
namespace {

constexpr std::uint32_t kFirstDate = 20000000;   // 2000-00-00
constexpr std::uint32_t kDateSpan = 1000000;     // one hundred years of YYYYMMDD
constexpr std::uint32_t kMonthsPerYear = 12;

bool is_leap_year(std::uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

bool valid_yyyymmdd(std::uint32_t d) {
  if (d < kFirstDate || d - kFirstDate >= kDateSpan) return false;
  const std::uint32_t year = d / 10000;
  const std::uint32_t month = (d / 100) % 100;
  const std::uint32_t day = d % 100;
  if (month == 0 || month > kMonthsPerYear || day == 0) return false;
  static constexpr std::uint32_t kDaysInMonth[kMonthsPerYear] = {31, 29, 31, 30, 31, 30,
                                                                 31, 31, 30, 31, 30, 31};
  if (day > kDaysInMonth[month - 1]) return false;
  return month != 2 || day <= 28 || is_leap_year(year);
}

}  // namespace gtfs_config
