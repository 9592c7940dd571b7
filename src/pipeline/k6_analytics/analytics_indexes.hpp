#pragma once
// The three lookups every analytics job shares: the trips' stop_times rows,
// the shapes' ordered points and the rail trips and shapes. Every text is a
// view of the records or of the stop-times index; the indexes live only while
// the analytics stage runs.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "pipeline/k2/frame/entity_records.hpp"

namespace gtfs_pipeline::k6_analytics {

using k2::stop_times::CompactStopTime;

struct TripRows {
  std::string_view trip_id;
  std::span<const CompactStopTime> rows;  // stop_sequence order
};

// Per trip and per stop views of the stop-times index. Jobs walk `trips` in
// its order (that of the trips' rows in the index), never a hash map.
struct StopTimesIndex {
  std::vector<TripRows> trips;
  absl::flat_hash_map<std::string_view, std::uint32_t> trip_positions;  // into trips
  absl::flat_hash_map<std::string_view, std::uint32_t> trip_first_departure;
  // By stops.txt record: the stop index of its stop_id, or kNoStop when no
  // row names it.
  std::vector<std::uint32_t> stop_of_record;
  // By position in `trips`: the shape_id that trips.txt gives the trip, if any.
  std::vector<std::optional<std::string_view>> trip_shapes;
  // Filled by add_shape_lookups:
  // The shapes of the trips calling at stop index s, sorted and without
  // repeats, are stop_shape_pool[stop_shape_begin[s], stop_shape_end[s]).
  std::vector<std::string_view> stop_shape_pool;
  std::vector<std::uint32_t> stop_shape_begin;
  std::vector<std::uint32_t> stop_shape_end;
  // Trips with a shape -> record number of their first row without distance.
  absl::flat_hash_map<std::string_view, std::uint64_t> trip_first_row_without_distance;
  const std::vector<k2::stop_times::UnsortedSequence>* row_order_findings = nullptr;
  const k2::stop_times::StopTimesIndex* source = nullptr;

  // Stop indexes run from 0 to this count (the stop ids of the rows, each once).
  std::size_t stop_count() const { return source == nullptr ? 0 : source->stop_intern.size(); }
  // The stop_id of a row's stop index; empty for no stop or an index past the pool.
  std::string_view stop_id_of(std::uint32_t stop_idx) const {
    if (source == nullptr || stop_idx >= source->stop_intern.size()) return {};
    return source->stop_intern[stop_idx];
  }
  // The stop index of a stop_id, or kNoStop when no row names it.
  std::uint32_t stop_idx_of(std::string_view stop_id) const {
    if (source == nullptr) return k2::stop_times::kNoStop;
    const auto it = source->stop_index.find(stop_id);
    return it == source->stop_index.end() ? k2::stop_times::kNoStop : it->second;
  }
  // The shapes at a stop index; none for an index without a stop_id.
  std::span<const std::string_view> shapes_at(std::uint32_t stop_idx) const;
  // The trip's rows, or nullptr when stop_times has none for it.
  const TripRows* find(std::string_view trip_id) const;
};

struct ShapeBox {
  double min_lat = 0;
  double max_lat = 0;
  double min_lon = 0;
  double max_lon = 0;
};

// Shapes with at least one point with both coordinates.
struct ShapeIndex {
  std::vector<std::string_view> shape_order;  // shapes.txt order of first appearance
  absl::flat_hash_map<std::string_view, std::vector<std::pair<double, double>>> shape_points;
  absl::flat_hash_map<std::string_view, ShapeBox> shape_bbox;
};

struct RailIndex {
  absl::flat_hash_set<std::string_view> trip_ids;
  absl::flat_hash_set<std::string_view> shape_ids;  // not empty texts
};

// Whether two trips call at the same stop indexes in the same order. Trips of
// one pattern tend to follow each other, and a walk that only records which
// stops a trip meets learns nothing new from a repeat of the previous trip.
inline bool same_stop_sequence(std::span<const CompactStopTime> a,
                               std::span<const CompactStopTime> b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return x.stop_idx == y.stop_idx;
         });
}

// Everything but the lookups add_shape_lookups fills.
StopTimesIndex build_stop_times_index(const k2::EntityRecords& records);
// Fills the stop shapes and trip_first_row_without_distance from `trips` and
// `trip_shapes`; it writes no other member, so others may read those meanwhile.
void add_shape_lookups(StopTimesIndex& index);
ShapeIndex build_shape_index(const k2::EntityRecords& records);
RailIndex build_rail_index(const k2::EntityRecords& records);

}  // namespace gtfs_pipeline::k6_analytics
