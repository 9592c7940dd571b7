#pragma once
// Every lookup the analytics jobs share, built before the jobs start: first
// those that only read the records, side by side, then those that read them.
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"
#include "pipeline/k6_analytics/analytics_indexes.hpp"
#include "pipeline/k6_analytics/measured_shapes.hpp"

namespace gtfs_pipeline::k6_analytics {

struct SharedIndexes {
  StopTimesIndex stop_times;
  ShapeIndex shapes;
  RailIndex rail;
  MeasuredShapes measured_shapes;
};

SharedIndexes build_shared_indexes(const k2::EntityRecords& records,
                                   const k5_derived::DerivedData& derived);

}  // namespace gtfs_pipeline::k6_analytics
