#pragma once
// Lookup structures derived from the records once, read by analytics,
// aggregation and reporting.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

namespace gtfs_pipeline::k5_derived {

struct ShapeSegments {
  std::vector<double> segment_km;
  double total_km = 0.0;
  double min_lat = 0.0;
  double max_lat = 0.0;
  double min_lon = 0.0;
  double max_lon = 0.0;
};

// service_id -> active dates (YYYYMMDD).
using ServiceDates = absl::flat_hash_map<std::string, absl::flat_hash_set<std::uint32_t>>;
// (latitude cell, longitude cell) -> positions in the stop list.
using StopGrid = absl::flat_hash_map<std::pair<std::int32_t, std::int32_t>, std::vector<std::size_t>>;
// from stop_id -> (to stop_id, pathway position).
using PathwayGraph =
    absl::flat_hash_map<std::string, std::vector<std::pair<std::string, std::size_t>>>;

struct DerivedData {
  absl::flat_hash_map<std::string, ShapeSegments> shapes;
  ServiceDates service_dates;
  StopGrid stop_grid;
  double grid_cell = 0.0;
  PathwayGraph pathway_graph;
  absl::flat_hash_map<std::string, std::vector<std::string>> fare_network;
  absl::flat_hash_set<std::string> fare_zone_ids;
};

}  // namespace gtfs_pipeline::k5_derived
