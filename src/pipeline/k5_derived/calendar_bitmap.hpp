#pragma once
// Active service dates per service_id from calendar and calendar_dates.
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"

namespace gtfs_pipeline::k5_derived {

void build_calendar_bitmap(const k2::EntityRecords& records, DerivedData& derived);

}  // namespace gtfs_pipeline::k5_derived
