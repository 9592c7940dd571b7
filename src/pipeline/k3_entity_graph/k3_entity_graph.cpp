#include "pipeline/k3_entity_graph/k3_entity_graph.hpp"

namespace gtfs_pipeline::k3_entity_graph {

K3Result build(const k2::EntityRecords& /*records*/) { return {}; }

}  // namespace gtfs_pipeline::k3_entity_graph
