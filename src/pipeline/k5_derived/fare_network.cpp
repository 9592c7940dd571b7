#include "pipeline/k5_derived/fare_network.hpp"

namespace gtfs_pipeline::k5_derived {

void build_fare_network(const k2::EntityRecords& /*records*/, DerivedData& /*derived*/) {}

}  // namespace gtfs_pipeline::k5_derived
