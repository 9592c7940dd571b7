#pragma once
// One GeoJSON polygon of a locations.geojson feature: ring closure
// (LOC_004), validity (LOC_011) and plausible area (LOC_006), and the outer
// ring kept for the spatial checks of the cross-reference stage.
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k1_parse/geojson/polygon_primitives.hpp"
#include "platform/json_reader.hpp"

namespace gtfs_pipeline::k1_parse {

// The outer ring of each polygon of one feature as (lon, lat) points in file
// order, closing point included as written, and the box over all of them.
struct LocationGeometry {
  std::vector<std::vector<Point>> rings;
  double min_lon = std::numeric_limits<double>::max();
  double min_lat = std::numeric_limits<double>::max();
  double max_lon = -std::numeric_limits<double>::max();
  double max_lat = -std::numeric_limits<double>::max();
};

// First and last position of a ring further apart than this in either
// coordinate leave the ring open.
inline constexpr double kRingClosureTolerance = 1e-8;
// A service zone larger than this (km²) is implausible.
inline constexpr double kMaxZoneAreaKm2 = 500.0;

// Checks the polygon whose rings are `rings` (the elements of its
// "coordinates" array) for feature number `feature` of `file`, appends its
// notices (LOC_004, LOC_011, LOC_006, at most one each, in that order) and
// adds its outer ring to `geometry` when it has at least one ring.
void check_polygon_rings(std::uint32_t& counter, std::string_view file, std::uint64_t feature,
                         const gtfs_platform::JsonArray& rings,
                         std::vector<gtfs_core::Notice>& notices, LocationGeometry& geometry);

}  // namespace gtfs_pipeline::k1_parse
