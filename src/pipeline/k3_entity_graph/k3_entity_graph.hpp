#pragma once
// The entity graph stage: identifier tables and their duplicate findings.
#include <cstdint>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k3_entity_graph/entity_map.hpp"

namespace gtfs_pipeline::k3_entity_graph {

struct K3Result {
  std::vector<gtfs_core::Notice> notices;
  EntityMap entity_map;
};

// Builds every table but the two locations.geojson ones (the driver fills
// those) and reports identifiers declared twice, file by file in a fixed
// order and within a file in record order. Never fails.
K3Result build(const k2::EntityRecords& records);

}  // namespace gtfs_pipeline::k3_entity_graph
