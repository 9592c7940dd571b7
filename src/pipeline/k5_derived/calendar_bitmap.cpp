#include "pipeline/k5_derived/calendar_bitmap.hpp"

namespace gtfs_pipeline::k5_derived {

void build_calendar_bitmap(const k2::EntityRecords& /*records*/, DerivedData& /*derived*/) {}

}  // namespace gtfs_pipeline::k5_derived
