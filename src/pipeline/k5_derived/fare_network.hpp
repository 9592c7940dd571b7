#pragma once
// Routes per fare and the zone ids named by fare_rules.
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"

namespace gtfs_pipeline::k5_derived {

void build_fare_network(const k2::EntityRecords& records, DerivedData& derived);

}  // namespace gtfs_pipeline::k5_derived
