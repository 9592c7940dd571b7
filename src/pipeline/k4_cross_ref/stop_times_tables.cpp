#include "pipeline/k4_cross_ref/stop_times_tables.hpp"

namespace gtfs_pipeline::k4_cross_ref {

std::optional<std::uint32_t> StopTimesTables::stop_time_count(std::string_view trip_id) const {
  if (index == nullptr) return std::nullopt;
  const auto it = index->trip_ranges.find(trip_id);
  if (it == index->trip_ranges.end()) return std::nullopt;
  const auto [start, end] = it->second;
  return end >= start ? end - start : 0;
}

StopTimesTables build_stop_times_tables(const k2::stop_times::StopTimesIndex& index) {
  StopTimesTables tables;
  tables.index = &index;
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
