#include "pipeline/k4_cross_ref/stop_times_tables.hpp"

#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

// Trip records looked up per job of the worker pool.
constexpr std::size_t kTripLookupChunk = 16384;

// One lookup per trip record, in chunks on the worker pool: each job writes
// only its own slots, so the table is the same for any number of processors.
std::vector<const k2::stop_times::RowRange*> trip_rows_of(
    const k2::stop_times::StopTimesIndex& index, std::span<const k2::trips::TripRecord> trips) {
  std::vector<const k2::stop_times::RowRange*> rows(trips.size(), nullptr);
  if (index.trip_ranges.empty()) return rows;
  const std::size_t chunks = (trips.size() + kTripLookupChunk - 1) / kTripLookupChunk;
  gtfs_platform::worker_pool::for_each_index(chunks, [&](std::size_t chunk) {
    const std::size_t end = std::min(trips.size(), (chunk + 1) * kTripLookupChunk);
    for (std::size_t t = chunk * kTripLookupChunk; t < end; ++t) {
      if (trips[t].trip_id.empty()) continue;
      const auto it = index.trip_ranges.find(std::string_view(trips[t].trip_id));
      if (it != index.trip_ranges.end()) rows[t] = &it->second;
    }
  });
  return rows;
}

}  // namespace

std::optional<std::uint32_t> StopTimesTables::stop_time_count(std::string_view trip_id) const {
  if (index == nullptr) return std::nullopt;
  const auto it = index->trip_ranges.find(trip_id);
  if (it == index->trip_ranges.end()) return std::nullopt;
  const auto [start, end] = it->second;
  return end >= start ? end - start : 0;
}

StopTimesTables build_stop_times_tables(const k2::stop_times::StopTimesIndex& index,
                                        std::span<const k2::trips::TripRecord> trips) {
  StopTimesTables tables;
  tables.index = &index;
  tables.trip_rows = trip_rows_of(index, trips);
  if (index.flex.empty()) return tables;
  // Only feeds with flexible rows pay for this walk; the resulting set is
  // only tested for membership.
  const auto row_count = index.rows.size();
  for (const auto& [trip_id, range] : index.trip_ranges) {
    const auto end = std::min<std::size_t>(range.second, row_count);
    for (std::size_t r = range.first; r < end; ++r) {
      const auto flex = index.flex.find(index.rows[r].row);
      if (flex == index.flex.end() || !flex->second) continue;
      if (flex->second->start_pickup_drop_off_window || flex->second->end_pickup_drop_off_window) {
        tables.flexible_window_trips.insert(trip_id);
        break;
      }
    }
  }
  return tables;
}

}  // namespace gtfs_pipeline::k4_cross_ref
