#include "pipeline/k5_derived/calendar_bitmap.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "platform/worker_pool.hpp"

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
constexpr std::uint32_t kFirstDayWeekday = 5;  // Monday = 0
using k2::calendar::kDaysPerWeek;

// A calendar row that gives its service an entry: a service_id and a date
// range that does not end before it starts.
bool has_span(const k2::calendar::CalendarRecord& record) {
  return !record.service_id.empty() && record.start_date && record.end_date &&
         julian_day(*record.end_date) >= julian_day(*record.start_date);
}

// The row's active weekdays inside the materialised window, for a row with a span.
void add_calendar_row(const k2::calendar::CalendarRecord& record, ServiceDateSet& set) {
  const std::int64_t start = julian_day(*record.start_date);
  const std::int64_t end = julian_day(*record.end_date);
  const auto days = k2::calendar::day_values(record);
  // Only the days inside the materialised window are written.
  const std::int64_t first = std::max<std::int64_t>(start - kFirstJulianDay, 0);
  const std::int64_t last = std::min<std::int64_t>(end - kFirstJulianDay, kServiceDayCount - 1);
  if (first > last) return;
  // Day d falls on weekday (d + kFirstDayWeekday) % 7.
  std::uint8_t phases = 0;
  for (std::uint32_t phase = 0; phase < kDaysPerWeek; ++phase)
    if (days[(phase + kFirstDayWeekday) % kDaysPerWeek] == 1u)
      phases |= static_cast<std::uint8_t>(1u << phase);
  set.insert_weekly(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last), phases);
}

// What is written into one service's dates, in this order.
struct ServiceWrites {
  ServiceDateSet* set = nullptr;
  std::vector<const k2::calendar::CalendarRecord*> rows;
  const std::vector<std::uint32_t>* added = nullptr;
  const std::vector<std::uint32_t>* removed = nullptr;
};

}  // namespace

void build_calendar_bitmap(const k2::EntityRecords& records, DerivedData& derived) {
  ServiceDates& dates = derived.service_dates;
  const auto& calendar_dates = records.calendar_dates;
  // Every entry first (a row without active weekday still has one): later
  // lookups add none, so the sets stay where they are.
  for (const auto& record : records.calendar)
    if (has_span(record)) dates[record.service_id];
  for (const auto& [service_id, added] : calendar_dates.added_dates) dates[service_id];

  // The writes grouped by service; each service's writes keep their order.
  absl::flat_hash_map<ServiceDateSet*, std::size_t> position;
  std::vector<ServiceWrites> writes;
  const auto writes_of = [&](ServiceDateSet& set) -> ServiceWrites& {
    const auto [it, fresh] = position.try_emplace(&set, writes.size());
    if (fresh) {
      writes.emplace_back();
      writes.back().set = &set;
    }
    return writes[it->second];
  };
  for (const auto& record : records.calendar)
    if (has_span(record)) writes_of(dates.find(record.service_id)->second).rows.push_back(&record);
  for (const auto& [service_id, added] : calendar_dates.added_dates)
    writes_of(dates.find(service_id)->second).added = &added;
  for (const auto& [service_id, removed] : calendar_dates.removed_dates) {
    const auto it = dates.find(service_id);
    if (it != dates.end()) writes_of(it->second).removed = &removed;
  }

  // Services do not share sets, so they are written side by side on the pool.
  gtfs_platform::worker_pool::for_each_index(writes.size(), [&](std::size_t w) {
    const ServiceWrites& service = writes[w];
    for (const auto* record : service.rows) add_calendar_row(*record, *service.set);
    if (service.added != nullptr)
      for (const auto date : *service.added) service.set->insert(date);
    // Removals after every addition: a date both added and removed is removed.
    if (service.removed != nullptr)
      for (const auto date : *service.removed) service.set->erase(date);
  });
}

}  // namespace gtfs_pipeline::k5_derived
