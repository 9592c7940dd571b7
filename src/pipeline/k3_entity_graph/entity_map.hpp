#pragma once
// Identifier tables across all files, read by the cross-reference stage and
// the shape geometry.
#include "pipeline/k1_parse/geojson/locations_geojson.hpp"

namespace gtfs_pipeline::k3_entity_graph {

struct EntityMap {
  // locations.geojson features, copied from the archive stage by the driver.
  k1_parse::LocationIds location_ids;
  k1_parse::LocationGeometries location_geometries;
};

}  // namespace gtfs_pipeline::k3_entity_graph
