#pragma once
// Groups the points of shapes.txt by shape_id, each group in sequence order.
#include <span>

#include "pipeline/k2/streamed/shapes.hpp"
#include "pipeline/k3_entity_graph/entity_map.hpp"

namespace gtfs_pipeline::k3_entity_graph {

// Points of the empty shape_id (index 0) and points whose index lies outside
// the pool are left out. Shapes come in pool order, which is the order of
// first appearance in the file.
ShapePointTable build_shapes(std::span<const k2::shapes::ShapePointRecord> points,
                             const k2::shapes::ShapeIdPool& shape_ids);

}  // namespace gtfs_pipeline::k3_entity_graph
