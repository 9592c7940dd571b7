#pragma once
// Grid of stops in cells of half a degree.
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"

namespace gtfs_pipeline::k5_derived {

void build_spatial_index(const k2::EntityRecords& records, DerivedData& derived);

}  // namespace gtfs_pipeline::k5_derived
