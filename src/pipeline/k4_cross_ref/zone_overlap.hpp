#pragma once
// Whether two flexible-service zones of locations.geojson overlap.
#include <functional>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "pipeline/k1_parse/geojson/polygon_box_index.hpp"
#include "pipeline/k1_parse/geojson/polygon_rings.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// Crossing-number test of a point against one ring; NaN compares false.
bool point_in_ring(k1_parse::Point p, const std::vector<k1_parse::Point>& ring);

// Two zones overlap when an edge of one ring of each crosses the other
// properly, or when the first point of either ring lies inside the other.
// Each ring counts on its own: holes are not subtracted.
bool zones_overlap(const k1_parse::LocationGeometry& a, const k1_parse::LocationGeometry& b);

// Answers zones_overlap once per unordered pair of zones for a whole step,
// with the edges of each zone indexed once, so that a trip with many rows
// over large zones costs one test per pair of zones. Zones are told apart by
// address: each location id has its own geometry in the entity map, which
// does not change while the cache lives.
class ZoneOverlapCache {
 public:
  bool overlap(const k1_parse::LocationGeometry& a, const k1_parse::LocationGeometry& b);

 private:
  using Zone = const k1_parse::LocationGeometry*;
  // Edge boxes of every ring of a zone.
  const std::vector<k1_parse::BoxIndex>& edges(const k1_parse::LocationGeometry& zone);
  absl::flat_hash_map<std::pair<Zone, Zone>, bool> answers_;
  absl::flat_hash_map<Zone, std::vector<k1_parse::BoxIndex>> edges_;
};

}  // namespace gtfs_pipeline::k4_cross_ref
