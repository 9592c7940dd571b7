#pragma once
// The rule groups of the remaining analytics job, in the files that hold them.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <absl/container/node_hash_map.h>

#include "pipeline/k6_analytics/remaining_analytics/remaining_maps.hpp"
#include "pipeline/k6_analytics/shape_measures.hpp"

namespace gtfs_pipeline::k6_analytics {

// At least five capital letters and no other letter.
bool is_all_caps(std::string_view text);
// At least three lower-case letters and no other letter.
bool is_all_lower(std::string_view text);

// Distance in kilometres from a stop to a polyline, 0.0 as soon as a segment
// comes within the early-exit bound e (square kilometres).
double seg_min_dist_km(std::span<const LatLon> points, double lat, double lon, double kx, double e);
// The same, with the polyline's segment_blocks to pass over the segments that
// cannot be nearest, and the segments next to segment `hint` searched first
// (none for kNoSegmentHint): the answer does not depend on the hint.
inline constexpr std::size_t kNoSegmentHint = static_cast<std::size_t>(-1);
double seg_min_dist_km(std::span<const LatLon> points, std::span<const SegmentBlock> blocks,
                       double lat, double lon, double kx, double e,
                       std::size_t hint = kNoSegmentHint);

}  // namespace gtfs_pipeline::k6_analytics

namespace gtfs_pipeline::k6_analytics::remaining {

// shape_distances.cpp
void check_repeated_shape_distances(RemainingJob& job);
void check_missing_stop_time_distances(RemainingJob& job);
void check_shapes_missing_distances(RemainingJob& job);

// stops_against_shapes.cpp
struct ShapeUsage {
  TextMap<TextSet> routes;                       // shape_id -> route_ids of its trips
  TextMap<std::vector<std::string_view>> trips;  // shape_id -> its trips, trips.txt order
};
void check_critical_shape_jumps(RemainingJob& job);
ShapeUsage build_shape_usage(const RemainingJob& job);
void check_stops_far_from_shapes(RemainingJob& job, const ShapeUsage& usage);
void check_stop_distance_positions(RemainingJob& job);
void check_distances_beyond_shape(RemainingJob& job);

// stop_clusters.cpp
void check_stop_clusters(RemainingJob& job);
void report_stop_coordinates(RemainingJob& job);

// headway_outliers.cpp
void check_headway_outliers(RemainingJob& job);

// inventory.cpp
void check_one_way_routes(RemainingJob& job);
void check_feed_inventory(RemainingJob& job);
void check_unused_stops(RemainingJob& job);

// shape_direction.cpp: what the reversed-shape group leaves for the stop-order group.
// A shape of at least two points, and the great-circle distance of its first
// and last points.
struct ShapeAlong {
  const MeasuredShape* shape = nullptr;
  double ends_km = 0;
};
struct ShapeTravel {
  // Filled on first use; nothing for a shape without two points.
  absl::node_hash_map<std::string_view, std::optional<ShapeAlong>> shapes;
  TextSet reversed_shapes;
};
// The shape's measures and end distance; nothing for a shape that
// shapes.txt does not give with at least two points.
std::optional<ShapeAlong> measure_along(const JobInput& input, std::string_view shape_id);
// measure_along once per shape; nullptr for nothing.
const ShapeAlong* shape_along(ShapeTravel& travel, const JobInput& input,
                              std::string_view shape_id);
void check_reversed_shapes(RemainingJob& job, ShapeTravel& travel);

// stop_order_along_shapes.cpp
void check_stop_order_along_shapes(RemainingJob& job, ShapeTravel& travel);
void check_shape_ends(RemainingJob& job);

// station_children.cpp
void check_stops_far_from_parent(RemainingJob& job);
void check_stations_without_platforms(RemainingJob& job);

// letter_case.cpp
struct HeadsignCases {
  std::vector<std::pair<std::uint32_t, std::string_view>>
      upper;  // (row, text), first row of each text
  std::vector<std::pair<std::uint32_t, std::string_view>> lower;
};
HeadsignCases collect_headsign_cases(const RemainingJob& job);
void check_all_caps_texts(RemainingJob& job, const HeadsignCases& headsigns);
void check_all_lower_texts(RemainingJob& job, const HeadsignCases& headsigns);
void check_missing_headsigns(RemainingJob& job);

// night_trips.cpp, trip_distance.cpp, accessibility_policy.cpp
void check_night_trips(RemainingJob& job);
void check_very_short_trips(RemainingJob& job);
void check_mixed_route_policies(RemainingJob& job);

// transfer_times.cpp
void check_long_transfer_times(RemainingJob& job);
void check_far_transfers(RemainingJob& job);

// shape_point_quality.cpp
void check_sparse_shapes(RemainingJob& job);
void check_repeated_points(RemainingJob& job);
void check_self_crossings(RemainingJob& job);

}  // namespace gtfs_pipeline::k6_analytics::remaining
