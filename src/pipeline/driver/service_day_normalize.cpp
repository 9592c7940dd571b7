#include "pipeline/driver/service_day_normalize.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "pipeline/k2/stop_times/trip_rows.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::service_day_normalize {
namespace {

using k2::stop_times::CompactStopTime;
using k2::stop_times::kMaxTime;
using k2::stop_times::usable_time;

constexpr std::uint64_t kSecondsPerHour = 3600;
constexpr std::uint64_t kSecondsPerDay = 86400;
// Trips one pool job normalises.
constexpr std::size_t kTripsPerBlock = 4096;

struct TripSpan {
  k2::stop_times::RowRange range;
  std::string_view trip_id;
};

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

// The trips of the index nearly in row order, by a counting sort on the
// first row (one bucket per trip; a bucket keeps the map's order): cheaper
// than a full sort, and the walk still reads the rows front to back.
std::vector<TripSpan> trips_in_row_order(const k2::stop_times::StopTimesIndex& index) {
  const std::size_t count = index.trip_ranges.size();
  const std::uint64_t rows = std::max<std::uint64_t>(index.rows.size(), 1);
  const auto bucket_of = [&](const k2::stop_times::RowRange& range) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(range.first, rows - 1) * count /
                                    rows);
  };
  std::vector<std::size_t> next(count + 1, 0);
  for (const auto& [trip_id, range] : index.trip_ranges) ++next[bucket_of(range) + 1];
  for (std::size_t b = 1; b <= count; ++b) next[b] += next[b - 1];
  std::vector<TripSpan> trips(count);
  for (const auto& [trip_id, range] : index.trip_ranges)
    trips[next[bucket_of(range)]++] = TripSpan{range, trip_id};
  return trips;
}

}  // namespace

void normalize_service_day(k2::stop_times::StopTimesIndex& index, std::uint32_t start_hour) {
  if (start_hour == 0) return;
  const std::uint64_t limit = std::uint64_t{start_hour} * kSecondsPerHour;
  // Trips do not influence one another and their row ranges are disjoint, so
  // the map's order does not matter (only the count of shifted trips is kept)
  // and blocks of trips run on the pool, each block walking its rows front to back.
  const std::vector<TripSpan> trips = trips_in_row_order(index);
  const std::size_t blocks = (trips.size() + kTripsPerBlock - 1) / kTripsPerBlock;
  std::vector<std::uint64_t> shifted_per_block(blocks, 0);
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
    const std::size_t end = std::min(trips.size(), (b + 1) * kTripsPerBlock);
    std::uint64_t shifted_trips = 0;
    for (std::size_t i = b * kTripsPerBlock; i < end; ++i) {
      const TripSpan& t = trips[i];
      if (normalize_trip(k2::stop_times::trip_rows(index, t.range, t.trip_id), limit))
        ++shifted_trips;
    }
    shifted_per_block[b] = shifted_trips;
  });
  std::uint64_t shifted_trips = 0;
  for (const std::uint64_t n : shifted_per_block) shifted_trips += n;
  constexpr std::uint64_t kCountMax = std::numeric_limits<std::uint32_t>::max();
  index.shifted_trips = static_cast<std::uint32_t>(std::min(shifted_trips, kCountMax));
}

}  // namespace gtfs_pipeline::service_day_normalize
