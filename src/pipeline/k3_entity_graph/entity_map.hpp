#pragma once
// Identifier tables across all files, read by the cross-reference stage and
// the shape geometry. Keys are the identifiers exactly as the per-file stage
// stored them (zone ids excepted, which are trimmed); a table's value is the
// 0-based position of the first record that declared the key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "pipeline/k1_parse/geojson/locations_geojson.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k3_entity_graph/sharded_id_rows.hpp"

namespace gtfs_pipeline::k3_entity_graph {

// Identifier -> row of its first record. Lookups only: never iterated to emit.
using IdRows =
    absl::flat_hash_map<std::string, std::size_t, k2::common::TextHash, k2::common::TextEq>;
// Identifiers only. Lookups only: never iterated to emit.
using IdSet = absl::flat_hash_set<std::string, k2::common::TextHash, k2::common::TextEq>;
// Identifiers only, as views of the records' own texts: valid while the
// records the set was built from live unchanged. Lookups only.
using IdViewSet =
    absl::flat_hash_set<std::string_view, k2::common::TextHash, k2::common::TextEq>;

// The points of one shape: positions in EntityRecords::shapes, sorted stably
// by shape_pt_sequence (equal sequences keep file order).
struct ShapePoints {
  std::string shape_id;
  std::vector<std::uint32_t> rows;
};

// shape_id -> its points. Iteration follows the first appearance of each
// shape_id in shapes.txt, so every consumer sees the same order in every run.
struct ShapePointTable {
  std::vector<ShapePoints> shapes;
  // shape_id -> position in `shapes`.
  IdRows position;

  const std::vector<std::uint32_t>* find(std::string_view shape_id) const {
    const auto it = position.find(shape_id);
    return it == position.end() ? nullptr : &shapes[it->second].rows;
  }
  bool contains(std::string_view shape_id) const { return position.contains(shape_id); }
  bool empty() const { return shapes.empty(); }
  std::size_t size() const { return shapes.size(); }
  auto begin() const { return shapes.begin(); }
  auto end() const { return shapes.end(); }
};

struct EntityMap {
  IdRows agency_ids;             // agency.txt, every agency_id present
  ShardedIdRows stop_ids;        // stops.txt, views of the stop records' ids
  IdRows route_ids;              // routes.txt
  ShardedIdRows trip_ids;        // trips.txt, views of the trip records' ids
  IdSet service_ids;             // calendar.txt, then calendar_dates.txt
  ShapePointTable shape_points;  // shapes.txt
  ShardedIdRows pathway_ids;     // pathways.txt, views of the pathway records' ids
  IdRows level_ids;              // levels.txt
  IdRows fare_ids;               // fare_attributes.txt
  IdSet zone_ids;                // stops.txt zone_id, trimmed
  IdRows area_ids;               // areas.txt
  IdSet network_ids;             // networks.txt, routes.txt, route_networks.txt
  IdSet rider_category_ids;      // rider_categories.txt
  IdRows fare_media_ids;         // fare_media.txt
  IdRows fare_product_ids;       // fare_products.txt, first row of each product
  ShardedIdRows leg_group_ids;   // fare_leg_rules.txt, views of the records' ids
  IdSet timeframe_group_ids;     // timeframes.txt
  IdSet location_group_ids;      // location_groups.txt
  // locations.geojson features, copied from the archive stage by the driver.
  k1_parse::LocationIds geojson_ids;
  k1_parse::LocationGeometries geojson_geometries;
};

}  // namespace gtfs_pipeline::k3_entity_graph
