#pragma once
// Lookup structures derived from the records once, read by analytics,
// aggregation and reporting.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k5_derived/service_date_set.hpp"

namespace gtfs_pipeline::k5_derived {

// Geometry of one shape over its points with both coordinates; a shape
// without such a point keeps the start values of the bounding box.
struct ShapeSegments {
  std::vector<double> segment_km;
  double total_km = 0.0;
  double min_lat = std::numeric_limits<double>::max();
  double max_lat = -std::numeric_limits<double>::max();
  double min_lon = std::numeric_limits<double>::max();
  double max_lon = -std::numeric_limits<double>::max();
  // Every point has a shape_pt_sequence: the points come in the order the
  // analytics' shape index gives them, so later stages may reuse segment_km.
  bool sequenced = true;
};

// service_id (as read) -> active dates. Look services up; never emit by
// iterating the map (its order changes per process).
using ServiceDates =
    absl::flat_hash_map<std::string, ServiceDateSet, k2::common::TextHash, k2::common::TextEq>;
// (latitude cell, longitude cell) -> positions in the stop list.
using StopGrid =
    absl::flat_hash_map<std::pair<std::int32_t, std::int32_t>, std::vector<std::size_t>>;
// from stop_id -> (to stop_id, pathway position), as views of the pathway
// records' ids: valid while the records live.
using PathwayGraph =
    absl::flat_hash_map<std::string_view, std::vector<std::pair<std::string_view, std::size_t>>,
                        k2::common::TextHash, k2::common::TextEq>;

struct DerivedData {
  absl::flat_hash_map<std::string, ShapeSegments, k2::common::TextHash, k2::common::TextEq> shapes;
  // The keys of `shapes` in shapes.txt order of first appearance, for the
  // consumers that walk every shape.
  std::vector<std::string> shape_order;
  ServiceDates service_dates;
  StopGrid stop_grid;
  double grid_cell = 0.0;
  PathwayGraph pathway_graph;
  absl::flat_hash_map<std::string, std::vector<std::string>> fare_network;
  absl::flat_hash_set<std::string> fare_zone_ids;
};

}  // namespace gtfs_pipeline::k5_derived
