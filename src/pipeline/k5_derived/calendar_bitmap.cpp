#include "pipeline/k5_derived/calendar_bitmap.hpp"

#include <algorithm>
#include <cstdint>

namespace gtfs_pipeline::k5_derived {
namespace {

// Gregorian day count (Julian day number) of a date as written.
std::int64_t julian_day(const k2::common::ServiceDate& date) {
  const std::int64_t year = date.year;
  const std::int64_t month = date.month;
  const std::int64_t a = (14 - month) / 12;
  const std::int64_t y = year + 4800 - a;
  const std::int64_t m = month + 12 * a - 3;
  return std::int64_t{date.day} + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// Julian day number of 2000-01-01, day 0 of a ServiceDateSet; it is a Saturday.
constexpr std::int64_t kFirstJulianDay = 2451545;
constexpr std::uint32_t kDaysPerWeek = 7;
constexpr std::uint32_t kFirstDayWeekday = 5;  // Monday = 0

void add_calendar_row(const k2::calendar::CalendarRecord& record, ServiceDates& dates) {
  if (record.service_id.empty() || !record.start_date || !record.end_date) return;
  const std::int64_t start = julian_day(*record.start_date);
  const std::int64_t end = julian_day(*record.end_date);
  if (end < start) return;
  auto& set = dates[record.service_id];  // a row without active weekday still has an entry
  const auto days = k2::calendar::day_values(record);
  // Only the days inside the materialised window are walked.
  const std::int64_t first = std::max<std::int64_t>(start - kFirstJulianDay, 0);
  const std::int64_t last = std::min<std::int64_t>(end - kFirstJulianDay, kServiceDayCount - 1);
  for (std::int64_t day = first; day <= last; ++day) {
    const auto weekday = static_cast<std::size_t>((day + kFirstDayWeekday) % kDaysPerWeek);
    if (days[weekday] == 1u) set.insert_day(static_cast<std::uint32_t>(day));
  }
}

}  // namespace

void build_calendar_bitmap(const k2::EntityRecords& records, DerivedData& derived) {
  ServiceDates& dates = derived.service_dates;
  for (const auto& record : records.calendar) add_calendar_row(record, dates);
  for (const auto& [service_id, added] : records.calendar_dates.added_dates) {
    auto& set = dates[service_id];
    for (const auto date : added) set.insert(date);
  }
  // Removals after every addition: a date both added and removed is removed.
  for (const auto& [service_id, removed] : records.calendar_dates.removed_dates) {
    const auto it = dates.find(service_id);
    if (it == dates.end()) continue;
    for (const auto date : removed) it->second.erase(date);
  }
}

}  // namespace gtfs_pipeline::k5_derived
