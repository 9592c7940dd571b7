#include "pipeline/k5_derived/spatial_index.hpp"

namespace gtfs_pipeline::k5_derived {

void build_spatial_index(const k2::EntityRecords& /*records*/, DerivedData& /*derived*/) {}

}  // namespace gtfs_pipeline::k5_derived
