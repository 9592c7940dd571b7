#include "pipeline/k5_derived/shape_geometry.hpp"

namespace gtfs_pipeline::k5_derived {

void build_shape_geometry(const k2::EntityRecords& /*records*/,
                          const k3_entity_graph::EntityMap& /*entity_map*/,
                          DerivedData& /*derived*/, std::vector<gtfs_core::Notice>& /*notices*/,
                          std::uint32_t& /*counter*/) {}

}  // namespace gtfs_pipeline::k5_derived
