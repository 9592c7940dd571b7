#pragma once
// Shape geometry: segment lengths, total length and bounding box per shape,
// with the shape findings SHP_005, SHP_006, SHP_010 and SHP_018.
#include <cstdint>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/common/notice_factory.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k3_entity_graph/entity_map.hpp"
#include "pipeline/k5_derived/derived_data.hpp"

namespace gtfs_pipeline::k5_derived {

// A K5 notice: stage "K5", tag "k5".
gtfs_core::Notice k5_notice(std::uint32_t& counter, notice_factory::Finding finding);

// Shapes are visited in the entity map's order: first appearance in shapes.txt.
void build_shape_geometry(const k2::EntityRecords& records,
                          const k3_entity_graph::EntityMap& entity_map, DerivedData& derived,
                          std::vector<gtfs_core::Notice>& notices, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k5_derived
