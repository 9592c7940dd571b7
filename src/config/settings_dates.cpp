/*
 * Accepts YYYYMMDD numbers of the years 2000 to 2099 that name real dates: 20240229 splits into
 * 2024, 2, 29 and passes.
 */
#include "config/settings_dates.hpp"

#include "platform/calendar_date.hpp"

namespace gtfs_config {
namespace {

constexpr std::uint32_t kFirstDate = 20000000;  // 2000-00-00
constexpr std::uint32_t kDateSpan = 1000000;    // one hundred years of YYYYMMDD

}  // namespace

bool valid_yyyymmdd(std::uint32_t d) {
  if (d < kFirstDate || d - kFirstDate >= kDateSpan) return false;
  return gtfs_platform::is_valid_calendar_date(d / 10000, (d / 100) % 100, d % 100);
}

}  // namespace gtfs_config
