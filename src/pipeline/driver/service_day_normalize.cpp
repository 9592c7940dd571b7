#include "pipeline/driver/service_day_normalize.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>

#include "pipeline/k2/stop_times/trip_rows.hpp"

namespace gtfs_pipeline::service_day_normalize {
namespace {

using k2::stop_times::CompactStopTime;
using k2::stop_times::kMaxTime;
using k2::stop_times::usable_time;

constexpr std::uint64_t kSecondsPerHour = 3600;
constexpr std::uint64_t kSecondsPerDay = 86400;

// A shifted time saturates below the two markers, so it stays a time.
std::uint32_t shifted(std::uint32_t time, std::uint64_t offset) {
  const std::uint64_t sum = std::uint64_t{time} + offset;
  return sum > kMaxTime ? kMaxTime : static_cast<std::uint32_t>(sum);
}

// Walks one trip's rows; returns whether any day was added.
bool normalize_trip(std::span<CompactStopTime> rows, std::uint64_t limit) {
  std::uint64_t offset = 0;
  bool has_previous = false;
  std::uint64_t previous = 0;
  for (auto& row : rows) {
    if (usable_time(row.arrival)) {
      // Only an early-morning arrival that falls back starts a new day.
      if (has_previous && std::uint64_t{row.arrival} + offset < previous && row.arrival < limit)
        offset += kSecondsPerDay;
      if (offset != 0) row.arrival = shifted(row.arrival, offset);
      previous = row.arrival;
      has_previous = true;
    }
    if (usable_time(row.departure)) {
      if (offset != 0) row.departure = shifted(row.departure, offset);
      previous = row.departure;
      has_previous = true;
    }
  }
  return offset != 0;
}

}  // namespace

void normalize_service_day(k2::stop_times::StopTimesIndex& index, std::uint32_t start_hour) {
  if (start_hour == 0) return;
  const std::uint64_t limit = std::uint64_t{start_hour} * kSecondsPerHour;
  std::uint64_t shifted_trips = 0;
  // Trips do not influence one another, so the map's order does not matter.
  for (const auto& [trip_id, range] : index.trip_ranges)
    if (normalize_trip(k2::stop_times::trip_rows(index, range, trip_id), limit)) ++shifted_trips;
  constexpr std::uint64_t kCountMax = std::numeric_limits<std::uint32_t>::max();
  index.shifted_trips = static_cast<std::uint32_t>(std::min(shifted_trips, kCountMax));
}

}  // namespace gtfs_pipeline::service_day_normalize
