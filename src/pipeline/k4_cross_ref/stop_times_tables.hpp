#pragma once
// Lookups over the stop-times index that the stop-time step hands to later
// steps. They borrow the index's own sets; when that step is skipped they
// stay empty and every lookup finds nothing.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "pipeline/k2/stop_times/stop_times_index.hpp"
#include "pipeline/k2/streamed/trips.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// Sets keyed by std::string hash with abseil's own string_view.
inline absl::string_view as_key(std::string_view text) {
  return absl::string_view(text.data(), text.size());
}

struct StopTimesTables {
  // The index, or nullptr when the stop-time step did not run.
  const k2::stop_times::StopTimesIndex* index = nullptr;
  // Per trips.txt record, at the record's position: its range in the index,
  // or nullptr when stop_times.txt has no row of its trip_id. Looked up once
  // here so that the per-trip steps need no lookup by text.
  std::vector<const k2::stop_times::RowRange*> trip_rows;
  // Trips with a stop_times row whose flexible record has a start or an end
  // of the pickup/drop-off window; views of the index's trip ids.
  absl::flat_hash_set<std::string_view> flexible_window_trips;

  // Distinct stop_ids of stop_times.txt.
  bool has_stop(std::string_view stop_id) const {
    return index != nullptr && index->stop_id_set.contains(stop_id);
  }
  bool stops_empty() const { return index == nullptr || index->stop_id_set.empty(); }
  // Distinct trip_ids of stop_times.txt.
  bool has_trip(std::string_view trip_id) const {
    return index != nullptr && index->trip_id_set.contains(trip_id);
  }
  bool trips_empty() const { return index == nullptr || index->trip_id_set.empty(); }
  // Trips with a row whose continuous_pickup or continuous_drop_off is 0, 2 or 3.
  bool stops_continuously(std::string_view trip_id) const {
    return index != nullptr && index->continuous.contains(trip_id);
  }
  bool has_flexible_window(std::string_view trip_id) const {
    return flexible_window_trips.contains(trip_id);
  }
  // Number of stop_times rows of the trip; nothing for a trip without rows.
  std::optional<std::uint32_t> stop_time_count(std::string_view trip_id) const;

  // The range of the trips.txt record at `trip_position`, nullptr when its
  // trip has no stop_times rows. Equivalent to has_trip on the record's id:
  // the index's trip_ranges and trip_id_set hold the same ids.
  const k2::stop_times::RowRange* rows_of(std::size_t trip_position) const {
    return trip_position < trip_rows.size() ? trip_rows[trip_position] : nullptr;
  }
  // Number of stop_times rows of the trips.txt record at `trip_position`, as
  // stop_time_count gives it for the record's trip_id.
  std::optional<std::uint32_t> stop_time_count_of(std::size_t trip_position) const {
    const auto* range = rows_of(trip_position);
    if (range == nullptr) return std::nullopt;
    return range->second >= range->first ? range->second - range->first : 0;
  }
};

// Builds the tables over `index` (the stop-time step ran) for the records of
// trips.txt.
StopTimesTables build_stop_times_tables(const k2::stop_times::StopTimesIndex& index,
                                        std::span<const k2::trips::TripRecord> trips);

}  // namespace gtfs_pipeline::k4_cross_ref
